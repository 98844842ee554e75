/*
 * Works out the days on which a repeating event falls and converts its rule to and from iCalendar
 * RRULE text. Days are plain integers, turned into std::chrono dates only where calendar
 * arithmetic is needed. The questions about occurrences all go through walk, which hands out days
 * in rising order, beginning with the start day, and leaves later ones to walkAfterStart. A rule
 * does not hold its own month day or ordinal's weekday: these are read from the start day, so a
 * rule means something only together with the start it was made for. Parsing and CheckRepeatChoice
 * therefore compare their input with that start and refuse what does not fit.
 */
#include "core/RepeatRule.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>

namespace orvenda {
namespace {

using namespace std::chrono;

// Day 0 is 30 December 1899, so 1 January 1900 is day 2. Changing this shifts the weekday and
// calendar date of every day number passed in.
constexpr sys_days kEpoch = sys_days{year{1899} / December / 30};
// Monday first, in the order of WeekdayOf and of the weekday mask bits; the index is used for all
// three.
constexpr std::array<std::string_view, 7> kDayNames = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

sys_days toDays(std::int32_t date) {
    return kEpoch + days{date};
}

std::int32_t fromDays(sys_days d) {
    return static_cast<std::int32_t>((d - kEpoch).count());
}

// Bit 0 is Monday and bit 6 is Sunday, so a Wednesday gives 4.
unsigned weekdayBit(std::int32_t date) {
    return 1u << WeekdayOf(date);
}

// The last day the walk may reach: to, or the rule's until when earlier.
std::int32_t lastDay(const RepeatRule& rule, std::int32_t to) {
    return rule.end == RepeatEnd::Until ? std::min(rule.until, to) : to;
}

// Calls take(day) for each occurrence after start in order until it returns false or the days
// pass last. The walk starts a period or two before the one holding from: a daily or weekly
// rule tells skip(n) how many occurrences it passed over, so a count is kept without walking
// them (a series begun centuries ago costs no more than one begun today); a monthly or yearly
// one, whose periods may hold none, walks them when a count needs them.
template <class Take, class Skip>
void walkAfterStart(const RepeatRule& rule, std::int32_t start, std::int32_t from,
                    std::int32_t last, Take take, Skip skip) {
    // An interval below 1 is taken as 1: zero would divide by zero in the jumps below and leave
    // the loops standing on one day.
    const long long interval = std::max(1, rule.interval);
    // Months and years may be without the day, so the occurrences jumped over cannot be had by
    // multiplication. A counted monthly or yearly rule therefore goes through each period from the
    // start.
    const bool mayJump = rule.end != RepeatEnd::Count;
    switch (rule.frequency) {
        case RepeatFrequency::Daily: {
            long long k = 1;
            if (from > start) {
                // With interval 3 and from = start + 10 this gives k = 2: one occurrence (start +
                // 3) is reported as skipped and the walk resumes at start + 6. The result lies
                // before from, so the caller still has to filter.
                k = std::max<long long>(1, (from - start) / interval - 1);
                skip(k - 1);  // start + interval ... start + (k - 1) * interval
            }
            for (long long d = start + k * interval; d <= last; d += interval) {
                if (!take(static_cast<std::int32_t>(d))) {
                    return;
                }
            }
            return;
        }
        case RepeatFrequency::Weekly: {
            // A zero mask means the weekday of start; RuleText reads it the same way, and the two
            // must agree.
            const unsigned mask = rule.weekdays != 0 ? rule.weekdays : weekdayBit(start);
            // Periods are counted from the Monday of start's week, not from start itself, so a
            // two-weekly rule keeps all its weekdays in the same calendar week.
            const long long firstWeek = start - WeekdayOf(start);  // its Monday
            long long p = 0;
            if (from > start) {
                p = std::max<long long>(0, (from - firstWeek) / (7 * interval) - 1);
            }
            if (p > 0) {
                // The first period's days after start, then every day of each whole period.
                long long passed = 0;
                for (int wd = 0; wd < 7; ++wd) {
                    passed += (mask & (1u << wd)) != 0 && firstWeek + wd > start ? 1 : 0;
                }
                // For a start on Wednesday with MO, WE, FR and p = 3, the first week adds only
                // Friday and the two whole weeks add 3 each: 7 passed. The start day is not among
                // them, as walk has counted it already.
                skip(passed + (p - 1) * std::popcount(mask & 0x7Fu));
            }
            for (;; ++p) {
                const long long monday = firstWeek + p * 7 * interval;
                if (monday > last) {
                    return;
                }
                for (int wd = 0; wd < 7; ++wd) {
                    const long long d = monday + wd;
                    // In period 0 the chosen weekdays up to and including start are passed over;
                    // start itself was handed out by walk.
                    if ((mask & (1u << wd)) == 0 || d <= start) {
                        continue;
                    }
                    if (d > last || !take(static_cast<std::int32_t>(d))) {
                        return;
                    }
                }
            }
        }
        case RepeatFrequency::Monthly: {
            const year_month_day s{toDays(start)};
            const weekday wd{toDays(start)};
            // Months are numbered in one run from year 0, so adding the interval carries over year
            // ends: November 2025 is 24310, two months on is 24312, which divides back into 2026
            // and remainder 0, January.
            const long long firstMonth =
                static_cast<long long>(int(s.year())) * 12 + unsigned(s.month()) - 1;
            long long p = 1;
            if (mayJump && from > start) {
                const year_month_day f{toDays(from)};
                const long long fromMonth =
                    static_cast<long long>(int(f.year())) * 12 + unsigned(f.month()) - 1;
                p = std::max<long long>(1, (fromMonth - firstMonth) / interval - 1);
            }
            for (;; ++p) {
                const long long m = firstMonth + p * interval;
                const year_month ym{year{static_cast<int>(m / 12)},
                                    month{static_cast<unsigned>(m % 12 + 1)}};
                // Tested on the first of the month, before the day is looked for, so that a run of
                // months lacking the day cannot carry the walk on past last.
                if (fromDays(sys_days{ym / 1}) > last) {
                    return;
                }
                std::optional<sys_days> day;
                if (rule.weekOfMonth == 0) {
                    // A start on the 31st has no occurrence in a 30-day month: the month is left
                    // out, not moved to its last day.
                    const year_month_day ymd = ym / s.day();
                    if (ymd.ok()) {
                        day = sys_days{ymd};
                    }
                } else if (rule.weekOfMonth < 0) {
                    // The parameter last hides std::chrono::last in this function, hence the
                    // spelled-out weekday_last. Every month has a last such weekday, so no ok()
                    // test is needed.
                    day = sys_days{ym / weekday_last{wd}};
                } else {
                    // A fifth weekday is missing from many months; those fail ok() and are left
                    // out as well.
                    const year_month_weekday ymw =
                        ym / weekday_indexed{wd, static_cast<unsigned>(rule.weekOfMonth)};
                    if (ymw.ok()) {
                        day = sys_days{ymw};
                    }
                }
                if (!day) {
                    continue;
                }
                const std::int32_t d = fromDays(*day);
                if (d > last) {
                    return;
                }
                if (d > start && !take(d)) {
                    return;
                }
            }
        }
        case RepeatFrequency::Yearly: {
            const year_month_day s{toDays(start)};
            long long p = 1;
            if (mayJump && from > start) {
                const year_month_day f{toDays(from)};
                // From 2020 with interval 3 and from in 2030, p is 10 / 3 - 1 = 2, so the walk
                // resumes in 2026, before from.
                p = std::max<long long>(1, (int(f.year()) - int(s.year())) / interval - 1);
            }
            for (;; ++p) {
                const long long y = int(s.year()) + p * interval;
                // Ends the walk by the year number, before the date is built, whatever last
                // allows.
                if (y > 9999) {
                    return;
                }
                const year_month_day ymd{year{static_cast<int>(y)}, s.month(), s.day()};
                if (!ymd.ok()) {
                    continue;  // 29 February outside leap years
                }
                const std::int32_t d = fromDays(sys_days{ymd});
                if (d > last) {
                    return;
                }
                if (!take(d)) {
                    return;
                }
            }
        }
    }
}

// Calls take(day) for every occurrence from start on, in order, up to last, the count kept.
template <class Take>
void walk(const RepeatRule& rule, std::int32_t start, std::int32_t from, std::int32_t to,
          Take take) {
    // An until earlier than start leaves nothing at all, not even the start day.
    const std::int32_t last = lastDay(rule, to);
    if (start > last) {
        return;
    }
    // The count includes the start day: with a count of 3, start is followed by two more. Other
    // rules get a limit that is never reached in practice.
    const long long limit =
        rule.end == RepeatEnd::Count ? rule.count : std::numeric_limits<long long>::max();
    if (limit <= 0) {
        return;
    }
    // The start day is handed out first whether or not it lies before from and whether or not the
    // weekday mask holds it. Callers that want only days from from on must drop the earlier ones
    // themselves.
    long long seen = 1;
    if (!take(start)) {
        return;
    }
    walkAfterStart(
        rule, start, from, last,
        [&](std::int32_t d) {
            // Tested before take, so no day beyond the count is handed out. After a jump seen may
            // already be above the limit, and then the first day offered ends the walk.
            if (seen >= limit) {
                return false;
            }
            ++seen;
            return take(d);
        },
        [&](long long passed) { seen += passed; });
}

// Succeeds only when the whole text is a number: an empty text, "5x" or a value too large for int
// fails. After a failure out may have been overwritten ("5x" leaves 5), so it is not to be used
// then. A minus is accepted, a leading plus is not.
bool parseInt(std::string_view text, int& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// "20270131", "20270131T093000", "20270131T063000Z": the date.
std::optional<std::int32_t> parseUntil(std::string_view text) {
    int y = 0, m = 0, d = 0;
    if (text.size() < 8 || !parseInt(text.substr(0, 4), y) || !parseInt(text.substr(4, 2), m) ||
        !parseInt(text.substr(6, 2), d)) {
        return std::nullopt;
    }
    // ok() turns away days the calendar lacks, such as 30 February, before they are converted to a
    // day number.
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(m)},
                             day{static_cast<unsigned>(d)}};
    if (!ymd.ok() || (text.size() > 8 && text[8] != 'T')) {
        return std::nullopt;
    }
    return fromDays(sys_days{ymd});
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

// Expects upper case, which ParseRuleText provides; -1 for anything else, including a name with an
// ordinal before it such as "2MO".
int dayIndex(std::string_view name) {
    for (int i = 0; i < 7; ++i) {
        if (kDayNames[i] == name) {
            return i;
        }
    }
    return -1;
}

}  // namespace

// The ISO number runs from 1 for Monday to 7 for Sunday; less one it fits the mask bits and
// kDayNames.
int WeekdayOf(std::int32_t date) {
    return static_cast<int>(weekday{toDays(date)}.iso_encoding()) - 1;
}

// Days 1 to 7 give 1, days 8 to 14 give 2, and so on: the 15th is (15 - 1) / 7 + 1 = 3. The result
// is 5 for days 29 to 31.
int WeekOfMonthOf(std::int32_t date) {
    return static_cast<int>((unsigned(year_month_day{toDays(date)}.day()) - 1) / 7 + 1);
}

// True when a week later is already the next month: in a month of 31 days the 25th passes (32 >
// 31), the 24th does not.
bool IsLastWeekdayOfMonth(std::int32_t date) {
    const year_month_day ymd{toDays(date)};
    return unsigned(ymd.day()) + 7 > unsigned((ymd.year() / ymd.month() / last).day());
}

std::int32_t SameDayNextYear(std::int32_t date) {
    const year_month_day ymd{toDays(date)};
    year_month_day next = ymd + years{1};
    // Only 29 February can fail here; it becomes 28 February. The yearly walk differs: it leaves
    // out years without that day.
    if (!next.ok()) {
        next = next.year() / next.month() / last;
    }
    return fromDays(sys_days{next});
}

// Both ends are included. The callback never stops the walk, so only to, the rule's until or its
// count ends it; with a rule that never ends, a distant to means a long result.
std::vector<std::int32_t> OccurrenceDays(const RepeatRule& rule, std::int32_t start,
                                         std::int32_t from, std::int32_t to) {
    std::vector<std::int32_t> days;
    walk(rule, start, from, to, [&](std::int32_t d) {
        if (d >= from) {
            days.push_back(d);
        }
        return true;
    });
    return days;
}

// Walks with from and to both at day, so the jump lands shortly before it. found is rewritten for
// each day seen and ends true only if the last one was day itself; a day before start, or after
// the count ran out, gives false.
bool IsOccurrence(const RepeatRule& rule, std::int32_t start, std::int32_t day) {
    bool found = false;
    walk(rule, start, day, day, [&](std::int32_t d) {
        found = d == day;
        return d < day;
    });
    return found;
}

// Keeps overwriting lastSeen, so the last day handed out remains. Nothing is returned when start
// is not before day. The cost grows with the number of occurrences since start.
std::optional<std::int32_t> LastOccurrenceBefore(const RepeatRule& rule, std::int32_t start,
                                                 std::int32_t day) {
    std::optional<std::int32_t> lastSeen;
    // Walked from the start: a period near day may hold no occurrence (a short month, an
    // until passed), so no jump can tell where the last one before it is.
    walk(rule, start, start, day - 1, [&](std::int32_t d) {
        lastSeen = d;
        return true;
    });
    return lastSeen;
}

// Writes only parts that ParseRuleText knows. A rule for every second week on Monday and
// Wednesday, ten times, gives "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;COUNT=10". untilTime goes
// straight after the UNTIL date as it stands, so it must bring its own "T".
std::string RuleText(const RepeatRule& rule, std::int32_t start, std::string_view untilTime) {
    static constexpr std::array<std::string_view, 4> kFrequencies = {"DAILY", "WEEKLY", "MONTHLY",
                                                                     "YEARLY"};
    std::string text = "FREQ=";
    // Indexed by the enum's value: the order of these names, and of kNames in ParseRuleText, must
    // stay that of RepeatFrequency.
    text += kFrequencies[static_cast<int>(rule.frequency)];
    if (rule.interval > 1) {
        text += ";INTERVAL=" + std::to_string(rule.interval);
    }
    switch (rule.frequency) {
        case RepeatFrequency::Daily:
        case RepeatFrequency::Yearly:
            break;
        case RepeatFrequency::Weekly: {
            const unsigned mask = rule.weekdays != 0 ? rule.weekdays : weekdayBit(start);
            text += ";BYDAY=";
            bool first = true;
            for (int wd = 0; wd < 7; ++wd) {
                if (mask & (1u << wd)) {
                    text += first ? "" : ",";
                    text += kDayNames[wd];
                    first = false;
                }
            }
            break;
        }
        case RepeatFrequency::Monthly:
            if (rule.weekOfMonth == 0) {
                text +=
                    ";BYMONTHDAY=" + std::to_string(unsigned(year_month_day{toDays(start)}.day()));
            } else {
                // The ordinal goes right before the day name, so the last Friday is written
                // "-1FR".
                text += ";BYDAY=" + std::to_string(rule.weekOfMonth) +
                        std::string(kDayNames[WeekdayOf(start)]);
            }
            break;
    }
    if (rule.end == RepeatEnd::Until) {
        const year_month_day u{toDays(rule.until)};
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%04d%02u%02u", int(u.year()), unsigned(u.month()),
                      unsigned(u.day()));
        text += ";UNTIL=";
        text += buffer;
        text += untilTime;
    } else if (rule.end == RepeatEnd::Count) {
        text += ";COUNT=" + std::to_string(rule.count);
    }
    return text;
}

// Accepts only rules this type can express exactly and returns nothing for others, so that an
// event is not repeated on the wrong days. Names and values are matched without regard to case,
// and empty parts between semicolons are ignored.
std::optional<RepeatRule> ParseRuleText(std::string_view text, std::int32_t start) {
    RepeatRule rule;
    bool haveFrequency = false;
    // Kept as text until the loop is over: what they may hold depends on FREQ, which can stand
    // anywhere in the rule.
    std::string byDay, byMonthDay, byMonth;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t semi = rest.find(';');
        const std::string_view part = rest.substr(0, semi);
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
        if (part.empty()) {
            continue;
        }
        const std::size_t eq = part.find('=');
        if (eq == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string name = upper(part.substr(0, eq));
        const std::string value = upper(part.substr(eq + 1));
        if (name == "FREQ") {
            static constexpr std::array<std::string_view, 4> kNames = {"DAILY", "WEEKLY", "MONTHLY",
                                                                       "YEARLY"};
            const auto it = std::find(kNames.begin(), kNames.end(), value);
            if (it == kNames.end()) {
                return std::nullopt;
            }
            rule.frequency = static_cast<RepeatFrequency>(it - kNames.begin());
            haveFrequency = true;
        } else if (name == "INTERVAL") {
            if (!parseInt(value, rule.interval) || rule.interval < 1 ||
                rule.interval > kMaxRepeatInterval) {
                return std::nullopt;
            }
        } else if (name == "COUNT") {
            // An end already set refuses the rule, so COUNT and UNTIL cannot stand together and
            // neither can be given twice.
            if (rule.end != RepeatEnd::Never || !parseInt(value, rule.count) || rule.count < 1) {
                return std::nullopt;
            }
            rule.end = RepeatEnd::Count;
        } else if (name == "UNTIL") {
            const auto until = parseUntil(value);
            if (rule.end != RepeatEnd::Never || !until) {
                return std::nullopt;
            }
            rule.end = RepeatEnd::Until;
            rule.until = *until;
        } else if (name == "BYDAY") {
            byDay = value;
        } else if (name == "BYMONTHDAY") {
            byMonthDay = value;
        } else if (name == "BYMONTH") {
            byMonth = value;
        } else if (name == "WKST") {
            if (value != "MO") {
                return std::nullopt;  // another week start moves the days of a 2-weekly rule
            }
        } else {
            return std::nullopt;  // BYSETPOS, BYYEARDAY, BYWEEKNO, BYHOUR ...
        }
    }
    if (!haveFrequency) {
        return std::nullopt;
    }
    const year_month_day s{toDays(start)};
    int number = 0;
    switch (rule.frequency) {
        case RepeatFrequency::Daily:
            if (!byDay.empty() || !byMonthDay.empty() || !byMonth.empty()) {
                return std::nullopt;
            }
            break;
        case RepeatFrequency::Weekly: {
            if (!byMonthDay.empty() || !byMonth.empty()) {
                return std::nullopt;
            }
            std::string_view days = byDay;
            while (!days.empty()) {
                const std::size_t comma = days.find(',');
                const int wd = dayIndex(days.substr(0, comma));
                if (wd < 0) {
                    return std::nullopt;
                }
                // Each name sets its bit, so "MO,WE" gives 1 + 4 = 5 and a repeated name changes
                // nothing.
                rule.weekdays |= 1u << wd;
                days =
                    comma == std::string_view::npos ? std::string_view() : days.substr(comma + 1);
            }
            break;
        }
        case RepeatFrequency::Monthly:
            if (!byMonth.empty() || (!byDay.empty() && !byMonthDay.empty())) {
                return std::nullopt;
            }
            if (!byMonthDay.empty()) {
                // The rule has no field for the month day, as the walk takes it from start; a
                // different number would be lost, so it is refused.
                if (!parseInt(byMonthDay, number) || number != int(unsigned(s.day()))) {
                    return std::nullopt;
                }
            } else if (!byDay.empty()) {
                const std::string_view name =
                    std::string_view(byDay).substr(byDay.size() >= 2 ? byDay.size() - 2 : 0);
                const std::string_view ordinal =
                    std::string_view(byDay).substr(0, byDay.size() - name.size());
                if (dayIndex(name) != WeekdayOf(start) ||
                    !parseInt(ordinal.front() == '+' ? ordinal.substr(1) : ordinal, number)) {
                    return std::nullopt;
                }
                // -1 and 1 to 5 are the ordinals the walk can follow; others, such as -2 for the
                // last but one, are refused.
                if (number == -1) {
                    rule.weekOfMonth = -1;
                } else if (number >= 1 && number <= 5) {
                    rule.weekOfMonth = number;
                } else {
                    return std::nullopt;
                }
            }
            break;
        case RepeatFrequency::Yearly:
            if (!byDay.empty()) {
                return std::nullopt;
            }
            // BYMONTH and BYMONTHDAY may only repeat the month and day of start. Nothing is stored
            // from them.
            if ((!byMonth.empty() &&
                 (!parseInt(byMonth, number) || number != int(unsigned(s.month())))) ||
                (!byMonthDay.empty() &&
                 (!parseInt(byMonthDay, number) || number != int(unsigned(s.day()))))) {
                return std::nullopt;
            }
            break;
    }
    return rule;
}

// Turns what the user chose into a rule, or gives a message and no rule. The checks run in the
// order interval, last weekday, end, and the first that fails decides the message.
RepeatOutcome CheckRepeatChoice(const RepeatChoice& choice, std::int32_t start) {
    const auto refuse = [](const char* message) { return RepeatOutcome{std::nullopt, message}; };
    if (choice.interval < 1 || choice.interval > kMaxRepeatInterval) {
        return refuse("Интервал повторения должен быть от 1 до 999");
    }
    RepeatRule rule;
    rule.frequency = choice.frequency;
    rule.interval = choice.interval;
    if (choice.frequency == RepeatFrequency::Weekly) {
        // The weekday of start is always added, since start is the first occurrence: Monday and
        // Wednesday (5) for a start on Thursday (8) become 13. Bits above Sunday are cleared.
        rule.weekdays = (choice.weekdays & 0x7Fu) | weekdayBit(start);
    }
    if (choice.frequency == RepeatFrequency::Monthly && choice.byWeekday) {
        if (choice.lastWeekday) {
            // The walk hands out start in any case, so a start that is not the last such weekday
            // would make a series whose first day breaks its own rule.
            if (!IsLastWeekdayOfMonth(start)) {
                return refuse("Первое событие не приходится на последний такой день месяца");
            }
            rule.weekOfMonth = -1;
        } else {
            // May give 5 for a start on the 29th or later; months without a fifth such weekday
            // then have no occurrence.
            rule.weekOfMonth = WeekOfMonthOf(start);
        }
    }
    rule.end = choice.end;
    if (choice.end == RepeatEnd::Until) {
        // An until equal to start is allowed and leaves a single occurrence.
        if (choice.until < start) {
            return refuse("Дата окончания повторений раньше первого события");
        }
        rule.until = choice.until;
    } else if (choice.end == RepeatEnd::Count) {
        if (choice.count < 1 || choice.count > kMaxRepeatCount) {
            return refuse("Число повторений должно быть от 1 до 9999");
        }
        rule.count = choice.count;
    }
    return {rule, {}};
}

}  // namespace orvenda
