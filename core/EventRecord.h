#pragma once
// One event as one line of Windows-1251 text: date, time, theme, "$$", content at fixed places.
// Positions are 1-based and count bytes; every reading by position goes through TakeChars.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvenda {

using EventRecord = std::string;
using RecordList = std::vector<EventRecord>;

inline constexpr std::string_view RecordSeparator = "$$";

// Where a field stands in the fixed layout "DD.MM.YYYY     HH:MM     theme$$content": a 1-based
// position and a length in bytes, as TakeChars takes them.
struct RecordSpan {
    std::int64_t pos;
    std::int64_t length;
    // The 0-based index of its first byte, and of the byte after its last.
    constexpr std::size_t Begin() const { return static_cast<std::size_t>(pos - 1); }
    constexpr std::size_t End() const { return static_cast<std::size_t>(pos - 1 + length); }
};

inline constexpr RecordSpan kRecordDay{1, 2};
inline constexpr RecordSpan kRecordMonth{4, 2};
inline constexpr RecordSpan kRecordYear{7, 4};
inline constexpr RecordSpan kRecordDate{1, 10};  // day "." month "." year
inline constexpr RecordSpan kRecordHour{16, 2};
inline constexpr RecordSpan kRecordMinute{19, 2};
inline constexpr RecordSpan kRecordTime{16, 5};  // hour ":" minute
// RecordMoment reads the time with the last blank of the gap before it: "DD.MM.YYYY HH:MM".
inline constexpr RecordSpan kRecordBlankAndTime{15, 6};
// The theme runs from here to the first "$$"; everything before it is the fixed part.
inline constexpr std::int64_t kRecordThemePos = 26;
inline constexpr std::size_t kRecordFixedLength = kRecordThemePos - 1;

// n characters from 1-based position s: empty when text is empty, n < 0 or s > length;
// s below 1 counts as 1; fewer than n when the text ends first.
std::string_view TakeChars(std::string_view text, std::int64_t s, std::int64_t n);

// 1-based position of the first "$$", 0 when there is none.
std::int64_t SeparatorPos(std::string_view r);

EventRecord ComposeRecord(std::string_view day, std::string_view month, std::string_view year,
                          std::string_view hour, std::string_view minute, std::string_view theme,
                          std::string_view content);

std::string_view RecordHeading(std::string_view r);
std::string_view RecordContent(std::string_view r);
std::string_view RecordTheme(std::string_view r);

// One field of the fixed layout, taken by TakeChars.
inline std::string_view RecordSpanText(std::string_view r, RecordSpan span) {
    return TakeChars(r, span.pos, span.length);
}
// The fields read by name: RecordDay(r) is RecordSpanText(r, kRecordDay), and so on.
struct RecordFieldReader {
    RecordSpan span;
    std::string_view operator()(std::string_view r) const { return RecordSpanText(r, span); }
};
inline constexpr RecordFieldReader RecordDay{kRecordDay};
inline constexpr RecordFieldReader RecordMonth{kRecordMonth};
inline constexpr RecordFieldReader RecordYear{kRecordYear};
inline constexpr RecordFieldReader RecordHour{kRecordHour};
inline constexpr RecordFieldReader RecordMinute{kRecordMinute};
inline constexpr RecordFieldReader RecordDateText{kRecordDate};
std::string RecordTimeText(std::string_view r);
// Day "." month "." year as the ordering builds it (equals RecordDateText in the fixed layout).
std::string RecordJoinedDateText(std::string_view r);
std::string ReminderText(std::string_view r);
bool ThemePrefixMatch(std::string_view r, std::string_view q);

// A record's fields by name, over its bytes: each reads what the function of the same name
// above reads. The record must outlive the view.
class RecordFields {
  public:
    explicit RecordFields(std::string_view record) : r_(record) {}

    std::string_view Day() const { return RecordDay(r_); }
    std::string_view Month() const { return RecordMonth(r_); }
    std::string_view Year() const { return RecordYear(r_); }
    std::string_view Hour() const { return RecordHour(r_); }
    std::string_view Minute() const { return RecordMinute(r_); }
    std::string_view Date() const { return RecordDateText(r_); }
    // Bytes 16-20 as they stand ("HH:MM" in the fixed layout).
    std::string_view Time() const { return RecordSpanText(r_, kRecordTime); }
    std::string_view Theme() const { return RecordTheme(r_); }
    std::string_view Content() const { return RecordContent(r_); }
    // Everything after the date: the time, the theme and the content.
    std::string_view AfterDate() const {
        return TakeChars(r_, kRecordDate.pos + kRecordDate.length,
                         static_cast<std::int64_t>(r_.size()));
    }
    // The text RecordMoment converts: date, blank and time, ":00" ("DD.MM.YYYY HH:MM:00").
    std::string MomentText() const;

  private:
    std::string_view r_;
};

}  // namespace orvenda
