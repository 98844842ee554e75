/*
 * Turns the editor's field texts into a composed record and puts that record into the book. A
 * preset fills the fields, CheckFields normalises and tests them against the current moment, and
 * the record it accepts goes on to ApplyOk. CheckFields leaves the book alone; ApplyOk is the step
 * that changes it.
 */
#include "core/EditorRules.h"

#include <cstdio>
#include <utility>

#include "core/Conversions.h"
#include "core/EventRecord.h"

namespace orvenda {

namespace {

// Width is a minimum: 7 at width 2 gives "07", while a value with more digits keeps them all.
std::string digits(int value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", width, value);
    return text;
}

// Empty, longer or non-digit text is left as typed, so "7" becomes "07" but "x" stays "x".
void padOneDigit(std::string& field) {
    if (field.size() == 1 && field[0] >= '0' && field[0] <= '9') {
        field.insert(field.begin(), '0');
    }
}

}  // namespace

std::string NormalizeLineBreaks(std::string_view content) {
    std::string out;
    out.reserve(content.size());
    for (std::size_t i = 0; i < content.size(); ++i) {
        const char c = content[i];
        if (c == '\r' || c == '\n' || c == '\v') {
            // The LF of a pair is consumed with its CR, or one break would become two. Text
            // already in CR LF therefore passes through unchanged.
            if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') {
                ++i;
            }
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

EditorFields AddPreset(Moment now) {
    const DateTimeParts parts = DecodeMoment(now);
    return {digits(parts.day, 2),
            digits(parts.month, 2),
            digits(parts.year, 4),
            digits(parts.hour, 2),
            digits(parts.minute, 2),
            {},
            {}};
}

EditorFields EditPreset(std::string_view record) {
    const RecordFields f(record);
    return {std::string(f.Day()),    std::string(f.Month()),  std::string(f.Year()),
            std::string(f.Hour()),   std::string(f.Minute()), std::string(f.Theme()),
            std::string(f.Content())};
}

EditorFields NormalizeFields(EditorFields fields) {
    padOneDigit(fields.day);
    padOneDigit(fields.month);
    padOneDigit(fields.hour);
    padOneDigit(fields.minute);
    fields.content = NormalizeLineBreaks(fields.content);
    return fields;
}

OkOutcome CheckFields(const EditorFields& typed, Moment now) {
    const EditorFields f = NormalizeFields(typed);
    const auto refuse = [](std::string_view message) {
        return OkOutcome{false, {}, std::string(message)};
    };
    if (StrToInt(f.day) > 31) {
        return refuse(kFieldsWrongMessage);
    }
    if (StrToInt(f.month) > 12) {
        return refuse(kFieldsWrongMessage);
    }
    if (StrToInt(f.hour) > 23) {
        return refuse(kFieldsWrongMessage);
    }
    if (StrToInt(f.minute) > 59) {
        return refuse(kFieldsWrongMessage);
    }
    if (f.theme.empty()) {
        return refuse(kFieldsWrongMessage);
    }
    EventRecord record =
        ComposeRecord(f.day, f.month, f.year, f.hour, f.minute, f.theme, f.content);
    // An event at exactly the current moment is refused too.
    if (now >= RecordMoment(record)) {
        return refuse(kEventPastMessage);
    }
    return OkOutcome{true, std::move(record), {}};
}

OkChange ApplyOk(EventBook& book, std::optional<RecordId> editedId, EventRecord record,
                 std::size_t editedHint) {
    OkChange change;
    // The order worked out after Open, applied first: the same result as removing, appending
    // and sorting, because the record has its place in it without the passes.
    book.TakePreparedOrder(record);
    if (editedId) {
        // Looked up only now, because taking the prepared order can move records; a hint that no
        // longer matches falls back to a search by id.
        change.removedAt = book.IndexOf(*editedId, editedHint);
        if (change.removedAt) {
            book.RemoveAt(*change.removedAt);
        }
    }
    // The place is counted with the edited record already gone: with removedAt 2, an insertedAt of
    // 5 is an index in the shortened list.
    change.insertedAt = book.AddInOrder(record, change.id);
    // No place means AddInOrder changed nothing, so the record is still to be added, and the sort
    // decides where it lands.
    if (!change.insertedAt) {
        change.id = book.Append(std::move(record));
        book.Sort();
    }
    return change;
}

}  // namespace orvenda
