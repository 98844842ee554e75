#pragma once
// The rule of a repeating event and the days it falls on. Days are date values (whole days since
// 30.12.1899); an occurrence keeps the wall-clock time of the first one, so summer time moves
// nothing. The rule reads and writes as the RRULE value of iCalendar, the subset it can hold.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvenda {

enum class RepeatFrequency { Daily, Weekly, Monthly, Yearly };
enum class RepeatEnd { Never, Until, Count };

struct RepeatRule {
    RepeatFrequency frequency = RepeatFrequency::Weekly;
    int interval = 1;  // every n-th day, week, month or year
    // Weekly: the days of the week, bit 0 Monday ... bit 6 Sunday; 0 means the first day's.
    unsigned weekdays = 0;
    // Monthly: 0 on the first day's day of the month; otherwise on the n-th (1..5) or the last
    // (-1) of the first day's weekday. A month without that day has no occurrence.
    int weekOfMonth = 0;
    RepeatEnd end = RepeatEnd::Never;
    std::int32_t until = 0;  // the last day an occurrence may fall on
    int count = 0;           // occurrences in all, the first one included

    friend bool operator==(const RepeatRule&, const RepeatRule&) = default;
};

inline constexpr int kMaxRepeatInterval = 999;
inline constexpr int kMaxRepeatCount = 9999;

// Monday 0 ... Sunday 6.
int WeekdayOf(std::int32_t date);
// 1..5 for the first to the fifth of its weekday in its month.
int WeekOfMonthOf(std::int32_t date);
// Whether no later day of its month has its weekday (it is the last such day).
bool IsLastWeekdayOfMonth(std::int32_t date);
// The same day a year later; 29 February goes to 28 February.
std::int32_t SameDayNextYear(std::int32_t date);

// The occurrences from the first (start, always one) on, in order, that fall within from..to
// (both included), the rule's end kept. Days before from are walked over only as far as a count
// needs them.
std::vector<std::int32_t> OccurrenceDays(const RepeatRule& rule, std::int32_t start,
                                         std::int32_t from, std::int32_t to);
// Whether day is one of the occurrences (start included).
bool IsOccurrence(const RepeatRule& rule, std::int32_t start, std::int32_t day);
// The last occurrence before day, or nothing when start is not before it.
std::optional<std::int32_t> LastOccurrenceBefore(const RepeatRule& rule, std::int32_t start,
                                                 std::int32_t day);

// "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;UNTIL=20270131": the rule for a series starting on start,
// the days it takes from start written out as iCalendar expects. untilTime, when given, is
// written after the UNTIL date ("T093000"), as a rule of timed events wants it.
std::string RuleText(const RepeatRule& rule, std::int32_t start, std::string_view untilTime = {});
// The rule of that text for a series starting on start, or nothing when the text says what this
// rule cannot hold (BYSETPOS, several month days, hours ...) or is not a rule at all.
std::optional<RepeatRule> ParseRuleText(std::string_view text, std::int32_t start);

// What the repeat dialog offers, and its test; the message is UTF-8.
struct RepeatChoice {
    RepeatFrequency frequency = RepeatFrequency::Weekly;
    int interval = 1;
    unsigned weekdays = 0;     // weekly; the start's day is added
    bool byWeekday = false;    // monthly: on the n-th weekday rather than the day of the month
    bool lastWeekday = false;  // monthly by weekday: the last one rather than the n-th
    RepeatEnd end = RepeatEnd::Never;
    std::int32_t until = 0;
    int count = 0;
};
struct RepeatOutcome {
    std::optional<RepeatRule> rule;
    std::string message;  // when refused
};
RepeatOutcome CheckRepeatChoice(const RepeatChoice& choice, std::int32_t start);

}  // namespace orvenda
