#pragma once
// The record editor's decisions over the texts of its fields: presets, the OK tests in their
// order, composing the record, and how an accepted record enters EventList.

#include <optional>
#include <string>
#include <string_view>

#include "core/EventBook.h"
#include "core/EventRecord.h"
#include "core/Moment.h"

namespace orvenda {

// "Введите правильно все поля"
inline constexpr std::string_view kFieldsWrongMessage =
    "\xC2\xE2\xE5\xE4\xE8\xF2\xE5 \xEF\xF0\xE0\xE2\xE8\xEB\xFC\xED\xEE \xE2\xF1\xE5 "
    "\xEF\xEE\xEB\xFF";
// "Время события уже прошло"
inline constexpr std::string_view kEventPastMessage =
    "\xC2\xF0\xE5\xEC\xFF \xF1\xEE\xE1\xFB\xF2\xE8\xFF \xF3\xE6\xE5 \xEF\xF0\xEE\xF8\xEB\xEE";

// The texts of the editor's fields, Windows-1251 bytes; line breaks of the content as CR LF.
struct EditorFields {
    std::string day, month, year, hour, minute, theme, content;
    friend bool operator==(const EditorFields&, const EditorFields&) = default;
};

// The given moment's day, month, hour and minute in two digits and year in four, leading
// zeros kept; theme and content empty.
EditorFields AddPreset(Moment now);
// The fields read back out of a record: RecordDay ... RecordMinute, RecordTheme, RecordContent.
EditorFields EditPreset(std::string_view record);

// A day, month, hour or minute of exactly one decimal digit gets a leading zero; every other
// field text, the year included, stays as typed. In the content every vertical tab, lone CR,
// lone LF and CR LF becomes one CR LF.
EditorFields NormalizeFields(EditorFields fields);
// Each line break of a content (CR LF, a lone CR or LF, or the list file's 0x0B) as CR LF.
std::string NormalizeLineBreaks(std::string_view content);

struct OkOutcome {
    bool accepted = false;
    EventRecord record;   // the composed record, when accepted
    std::string message;  // the text for ShowMessage, when refused
};

// OK's tests on the normalised fields, in order: day <= 31, month <= 12, hour <= 23,
// minute <= 59 (each StrToInt made only when reached, its ConversionError propagating), a
// non-empty theme; then ComposeRecord, RecordMoment (its ConversionError propagating) and
// "not yet past": now < moment. The fields are taken through NormalizeFields first. Refusals come
// back as kFieldsWrongMessage or kEventPastMessage.
OkOutcome CheckFields(const EditorFields& fields, Moment now);

// What OK changed in EventList, so that the view redraws that alone.
struct OkChange {
    RecordId id = 0;                        // the new record's
    std::optional<std::size_t> removedAt;   // where the edited record stood, when removed
    std::optional<std::size_t> insertedAt;  // the new record's place; nothing after a whole sort
};

// The accepted record enters EventList: the record edited, when given and still in the book,
// is removed (wherever it now stands; nothing else ever is; editedHint is where it was last
// seen), the new one appended and the book sorted; on a list known to be in order that is one
// insertion with the same result. A SortList failure propagates with the record already
// appended (and the edited one removed) and the exchanges made kept.
OkChange ApplyOk(EventBook& book, std::optional<RecordId> editedId, EventRecord record,
                 std::size_t editedHint = EventBook::kNoHint);

}  // namespace orvenda
