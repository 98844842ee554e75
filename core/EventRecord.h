#pragma once
// One event as one line of Windows-1251 text: date, time, theme, "$$", content at fixed places.
// Positions are 1-based and count bytes; every reading by position goes through TakeChars.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvenda {

using EventRecord = std::string;
using RecordList = std::vector<EventRecord>;

inline constexpr std::string_view RecordSeparator = "$$";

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
std::string_view RecordDay(std::string_view r);
std::string_view RecordMonth(std::string_view r);
std::string_view RecordYear(std::string_view r);
std::string_view RecordHour(std::string_view r);
std::string_view RecordMinute(std::string_view r);
std::string_view RecordDateText(std::string_view r);
std::string RecordTimeText(std::string_view r);
// Day "." month "." year as the ordering builds it (equals RecordDateText in the fixed layout).
std::string RecordJoinedDateText(std::string_view r);
std::string ReminderText(std::string_view r);
bool ThemePrefixMatch(std::string_view r, std::string_view q);

}  // namespace orvenda
