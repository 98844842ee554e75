// The days of repeat rules against python3-dateutil's rrule (Debian's, under /usr/bin/python3),
// each rule given to it twice: built from the row's fields, and read from our RRULE text.
#include "core/RepeatRule.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TableRows.h"
#include "core/Moment.h"

namespace orvenda {
namespace {

using F = RepeatFrequency;

// Bits from Monday up, so MO | WE is 5. The Python program reads bit i as entry i of its own list
// from MO to SU, so both must keep this order.
constexpr unsigned MO = 1, TU = 2, WE = 4, TH = 8, FR = 16, SA = 32, SU = 64;

struct Day {
    int y, m, d;
    std::int32_t Value() const { return EncodeDate(y, m, d); }
};

// A row feeds both sides: our functions get day numbers, the Python program gets the same fields
// as text. The name is the key to the oracle's answer, so no two rows may share one.
struct RuleRow {
    const char* name;
    Day start;
    const char* time;  // of every occurrence, HH:MM
    RepeatRule rule;
    Day from, to;           // the window asked for
    const char* zone = "";  // the oracle's dtstart carries this time zone when given
};

// With the defaults a rule has no end and follows the start: weekdays 0 takes the start's weekday,
// weekOfMonth 0 its day of the month. A positive weekOfMonth picks the nth weekday of the month,
// -1 the last.
RepeatRule rule(F f, int interval, unsigned weekdays = 0, int weekOfMonth = 0,
                RepeatEnd end = RepeatEnd::Never, std::int32_t until = 0, int count = 0) {
    return {f, interval, weekdays, weekOfMonth, end, until, count};
}
RepeatRule counted(RepeatRule r, int count) {
    r.end = RepeatEnd::Count;
    r.count = count;
    return r;
}
// The last day belongs to the rule: every second year from 31 December 2023 until 31 December 2033
// gives six days, the last in 2033.
RepeatRule until(RepeatRule r, Day day) {
    r.end = RepeatEnd::Until;
    r.until = day.Value();
    return r;
}

// Days that a month or year lacks are skipped, not moved: every second month from 31 January gives
// January, March, May and July, then nothing in September and November. A skipped month doesn't
// use up the count, so six times on the 30th from January 2024 goes January, then March to July.
// Weeks begin on Monday, so every second week on Mo We Fr from Wednesday 31 January 2024 gives 31
// January, 2 February, then 12, 14 and 16 February. A start outside its own weekdays, as Friday 31
// December 1999 with MO | WE, is no occurrence.
const RuleRow kRows[] = {
    {"daily every 3rd across a leap day",
     {2024, 2, 27},
     "09:00",
     counted(rule(F::Daily, 3), 10),
     {2024, 1, 1},
     {2024, 12, 31}},
    {"every 2nd week Mo We Fr until April, from a Wednesday start",
     {2024, 1, 31},
     "18:30",
     until(rule(F::Weekly, 2, MO | WE | FR), {2024, 4, 30}),
     {2024, 1, 1},
     {2024, 12, 31}},
    {"weekly on the day of the start",
     {2028, 2, 29},
     "07:15",
     counted(rule(F::Weekly, 1), 8),
     {2028, 1, 1},
     {2028, 12, 31}},
    {"weekly Sa Su every 3rd week",
     {2025, 12, 27},
     "10:00",
     rule(F::Weekly, 3, SA | SU),
     {2025, 12, 1},
     {2026, 6, 30}},
    {"monthly on the 31st skips short months",
     {2025, 1, 31},
     "12:00",
     rule(F::Monthly, 1),
     {2025, 1, 1},
     {2026, 3, 31}},
    {"monthly on the 31st every 2nd month skips November",
     {2025, 1, 31},
     "12:00",
     rule(F::Monthly, 2),
     {2025, 1, 1},
     {2026, 12, 31}},
    {"monthly on the 30th skips February",
     {2024, 1, 30},
     "08:00",
     counted(rule(F::Monthly, 1), 6),
     {2024, 1, 1},
     {2024, 12, 31}},
    {"monthly on the 29th in a common and a leap February",
     {2023, 1, 29},
     "08:00",
     rule(F::Monthly, 1),
     {2023, 1, 1},
     {2024, 4, 30}},
    {"monthly on the 2nd Tuesday",
     {2024, 1, 9},
     "14:00",
     counted(rule(F::Monthly, 1, 0, 2), 12),
     {2024, 1, 1},
     {2025, 12, 31}},
    {"monthly on the last Friday",
     {2024, 1, 26},
     "17:00",
     counted(rule(F::Monthly, 1, 0, -1), 14),
     {2024, 1, 1},
     {2025, 12, 31}},
    {"monthly on the 5th Thursday only where there is one",
     {2024, 5, 30},
     "19:00",
     counted(rule(F::Monthly, 1, 0, 5), 5),
     {2024, 1, 1},
     {2027, 12, 31}},
    {"monthly on the last Sunday every 3rd month",
     {2024, 3, 31},
     "03:00",
     rule(F::Monthly, 3, 0, -1),
     {2024, 1, 1},
     {2026, 12, 31}},
    {"yearly on 29 February only in leap years",
     {2024, 2, 29},
     "00:00",
     rule(F::Yearly, 1),
     {2024, 1, 1},
     {2037, 12, 31}},
    {"yearly every 2nd year on 31 December",
     {2023, 12, 31},
     "23:59",
     until(rule(F::Yearly, 2), {2033, 12, 31}),
     {2023, 1, 1},
     {2040, 12, 31}},
    {"yearly across 2100, which is not leap",
     {2096, 2, 29},
     "10:00",
     rule(F::Yearly, 4),
     {2096, 1, 1},
     {2110, 12, 31}},
    {"weekly from 2001 seen in a window 25 years on",
     {2001, 1, 1},
     "09:00",
     rule(F::Weekly, 1, MO | TH),
     {2026, 12, 20},
     {2027, 2, 10}},
    {"daily every 7th from 2001 seen 25 years on",
     {2001, 1, 3},
     "09:00",
     rule(F::Daily, 7),
     {2026, 12, 20},
     {2027, 3, 10}},
    {"monthly every 5th on the 31st seen 10 years on",
     {2020, 1, 31},
     "09:00",
     rule(F::Monthly, 5),
     {2030, 1, 1},
     {2032, 12, 31}},
    {"monthly 4th Monday seen years on",
     {2019, 4, 22},
     "09:00",
     rule(F::Monthly, 2, 0, 4),
     {2026, 1, 1},
     {2027, 12, 31}},
    {"yearly every 3rd seen 30 years on",
     {2000, 3, 1},
     "09:00",
     rule(F::Yearly, 3),
     {2030, 1, 1},
     {2045, 12, 31}},
    {"a count used up before the window",
     {2024, 1, 1},
     "09:00",
     counted(rule(F::Daily, 1), 5),
     {2024, 2, 1},
     {2024, 12, 31}},
    {"a count reaching into the window",
     {2024, 1, 1},
     "09:00",
     counted(rule(F::Weekly, 1, MO | FR), 20),
     {2024, 2, 15},
     {2024, 12, 31}},
    // A window decades after the start: the walk passes over the occurrences before it and
    // must still know where the count ends.
    {"daily count ending in a window decades on",
     {1990, 1, 1},
     "09:00",
     counted(rule(F::Daily, 1), 9000),
     {2014, 1, 1},
     {2014, 12, 31}},
    {"every 3rd day, a count ending 32 years on",
     {2000, 1, 1},
     "09:00",
     counted(rule(F::Daily, 3), 4000),
     {2032, 6, 1},
     {2033, 6, 30}},
    {"every 2nd week Mo We Fr from a Wednesday, a count ending 25 years on",
     {2000, 1, 5},
     "09:00",
     counted(rule(F::Weekly, 2, MO | WE | FR), 2000),
     {2025, 1, 1},
     {2025, 12, 31}},
    {"weekly Mo We from a Friday, a count going on past the window",
     {1999, 12, 31},
     "09:00",
     counted(rule(F::Weekly, 1, MO | WE), 5000),
     {2030, 1, 1},
     {2030, 3, 31}},
    {"until before the start",
     {2024, 5, 1},
     "09:00",
     until(rule(F::Daily, 1), {2024, 4, 1}),
     {2024, 1, 1},
     {2024, 12, 31}},
    {"weekly at 02:30 across the spring change in Berlin",
     {2025, 3, 16},
     "02:30",
     counted(rule(F::Weekly, 1), 6),
     {2025, 3, 1},
     {2025, 5, 31},
     "Europe/Berlin"},
    {"daily at 02:30 across the autumn change in Berlin",
     {2025, 10, 24},
     "02:30",
     counted(rule(F::Daily, 1), 5),
     {2025, 10, 1},
     {2025, 11, 30},
     "Europe/Berlin"},
    {"monthly on the 31st at 01:30 across both changes in New York",
     {2025, 1, 31},
     "01:30",
     rule(F::Monthly, 1),
     {2025, 1, 1},
     {2025, 12, 31},
     "America/New_York"},
};

std::string dayText(std::int32_t day) {
    const DateTimeParts p = DecodeMoment(day);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", p.year, p.month, p.day);
    return buffer;
}

// One Python program for the whole table: for each row, "name|built|fromText" with the days
// (and times) that rrule gives, space-separated.
std::string oracleProgram() {
    std::ostringstream py;
    // The Python function row builds the rule twice: built takes the fields as arguments, parsed
    // reads the text that RuleText wrote. The window's last day and the until day both reach to
    // 23:59, so an occurrence late on that day is still inside. The numbers for freq and end are
    // enum values cast to int, so F must list the frequencies in enum order, and 1 and 2 must stay
    // Until and Count.
    py << "import datetime\n"
          "from dateutil import rrule, tz\n"
          "W = [rrule.MO, rrule.TU, rrule.WE, rrule.TH, rrule.FR, rrule.SA, rrule.SU]\n"
          "F = [rrule.DAILY, rrule.WEEKLY, rrule.MONTHLY, rrule.YEARLY]\n"
          "def show(r, a, b):\n"
          "    return ' '.join(d.strftime('%Y-%m-%d %H:%M') for d in r.between(a, b, inc=True))\n"
          "def row(name, start, zone, freq, interval, weekdays, week, end, until, count, text, a, "
          "b):\n"
          "    z = tz.gettz(zone) if zone else None\n"
          "    s = datetime.datetime.strptime(start, '%Y-%m-%d %H:%M').replace(tzinfo=z)\n"
          "    a = datetime.datetime.strptime(a, '%Y-%m-%d').replace(tzinfo=z)\n"
          "    b = datetime.datetime.strptime(b + ' 23:59', '%Y-%m-%d %H:%M').replace(tzinfo=z)\n"
          "    kw = dict(dtstart=s, interval=interval)\n"
          "    if freq == 1 and weekdays: kw['byweekday'] = [W[i] for i in range(7) if weekdays >> "
          "i & 1]\n"
          "    if freq == 2 and week: kw['byweekday'] = W[s.weekday()](week)\n"
          "    if end == 1: kw['until'] = datetime.datetime.strptime(until + ' 23:59', '%Y-%m-%d "
          "%H:%M').replace(tzinfo=z)\n"
          "    if end == 2: kw['count'] = count\n"
          "    built = rrule.rrule(F[freq], **kw)\n"
          "    parsed = rrule.rrulestr(text, dtstart=s)\n"
          "    print(name + '|' + show(built, a, b) + '|' + show(parsed, a, b))\n";
    for (const RuleRow& r : kRows) {
        const std::int32_t start = r.start.Value();
        // UNTIL of a rule with a time zone is in UTC; the end of its last day keeps the day.
        const std::string untilTime = *r.zone ? "T235900Z" : "T235900";
        // The texts stand in single quotes and the answer is split at bars, so a row name must
        // contain neither. A rule without an until day still passes a date for it, which Python
        // reads only when end is 1.
        py << "row('" << r.name << "', '" << dayText(start) << " " << r.time << "', '" << r.zone
           << "', " << static_cast<int>(r.rule.frequency) << ", " << r.rule.interval << ", "
           << r.rule.weekdays << ", " << r.rule.weekOfMonth << ", " << static_cast<int>(r.rule.end)
           << ", '" << dayText(r.rule.until) << "', " << r.rule.count << ", '"
           << RuleText(r.rule, start, untilTime) << "', '" << dayText(r.from.Value()) << "', '"
           << dayText(r.to.Value()) << "')\n";
    }
    return py.str();
}

// The oracle's answers by row name, run once for the whole table.
const std::map<std::string, std::pair<std::string, std::string>>& oracle() {
    // Filled by the first caller and shared afterwards, so a test process starts Python once.
    static const auto answers = [] {
        std::map<std::string, std::pair<std::string, std::string>> out;
        // mkstemps writes the random letters into this array, so it has to be writable; the 3
        // passed below is the length of .py, which stays in place.
        char path[] = "/tmp/orvenda-rrule-XXXXXX.py";
        const int fd = ::mkstemps(path, 3);
        const std::string program = oracleProgram();
        (void)!::write(fd, program.data(), program.size());
        ::close(fd);
        // Error output goes into the same pipe, so a Python traceback lands in the text and can be
        // shown by the failing test.
        FILE* pipe = ::popen(("/usr/bin/python3 " + std::string(path) + " 2>&1").c_str(), "r");
        std::string text;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            text.append(buffer, n);
        }
        ::pclose(pipe);
        ::unlink(path);
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            const auto a = line.find('|');
            const auto b = line.find('|', a + 1);
            if (a == std::string::npos || b == std::string::npos) {
                // A line with fewer than two bars is no answer. It is kept under a key that no row
                // uses, for the message of the rows left without one.
                out["(python)"].first += line + "\n";
                continue;
            }
            out[line.substr(0, a)] = {line.substr(a + 1, b - a - 1), line.substr(b + 1)};
        }
        return out;
    }();
    return answers;
}

// Builds the same text as show in the Python program. No days give an empty string, which matches
// an answer with nothing in the window.
std::string ours(const RuleRow& r, const std::vector<std::int32_t>& days) {
    std::string text;
    for (const std::int32_t d : days) {
        text += (text.empty() ? "" : " ") + dayText(d) + " " + r.time;
    }
    return text;
}

class RuleTable : public ::testing::TestWithParam<RuleRow> {};

TEST_P(RuleTable, GivesTheDaysOfTheReferenceExpansion) {
    const RuleRow& r = GetParam();
    const auto& answers = oracle();
    const auto it = answers.find(r.name);
    // Stops here because the iterator can't be read without an answer; the message shows what
    // Python wrote instead.
    ASSERT_NE(it, answers.end()) << (answers.count("(python)") ? answers.at("(python)").first
                                                               : std::string("no answer"));
    const std::int32_t start = r.start.Value();
    const auto days = OccurrenceDays(r.rule, start, r.from.Value(), r.to.Value());
    EXPECT_EQ(ours(r, days), it->second.first) << "against the rule built from the fields";
    // If just this one fails, the days are right and the text from RuleText says something else
    // than the fields.
    EXPECT_EQ(ours(r, days), it->second.second) << "against " << RuleText(r.rule, start);

    // Each day of the window is an occurrence exactly when the expansion has it, and the last
    // occurrence before it is the one the expansion has before it.
    const auto all = OccurrenceDays(r.rule, start, start, r.to.Value());
    for (std::int32_t d = r.from.Value(); d <= r.to.Value(); ++d) {
        // all reaches back to the start and not just to the window, so the occurrence before the
        // window's first day is in it. Both searches rely on its ascending order.
        const bool listed = std::binary_search(all.begin(), all.end(), d);
        ASSERT_EQ(IsOccurrence(r.rule, start, d), listed) << dayText(d);
        // The first occurrence on or after d, so the one in front of it lies strictly before d.
        // With 3, 10 and 17 and d = 10 it points at 10, and 3 is expected.
        const auto before = std::lower_bound(all.begin(), all.end(), d);
        const auto last = LastOccurrenceBefore(r.rule, start, d);
        // True up to and including the first occurrence, and for each day when until lies before
        // the start.
        if (before == all.begin()) {
            ASSERT_FALSE(last) << dayText(d);
        } else {
            ASSERT_EQ(last, *(before - 1)) << dayText(d);
        }
    }

    // The rule read back from its text gives the same days.
    const auto parsed = ParseRuleText(RuleText(r.rule, start), start);
    ASSERT_TRUE(parsed) << RuleText(r.rule, start);
    // Days are compared and not fields, since the text may spell out what the rule leaves to the
    // start, such as the weekday.
    EXPECT_EQ(OccurrenceDays(*parsed, start, r.from.Value(), r.to.Value()), days);
}

INSTANTIATE_TEST_SUITE_P(Rules, RuleTable, ::testing::ValuesIn(kRows), test::RowName());

struct TextRow {
    const char* name;
    const char* text;
    Day start;
    bool held;
};

// The start, 5 January 2026, is the first Monday of its month, so BYDAY=+1MO agrees with it, while
// 1TU, month day 15 and month 3 point elsewhere and are refused. COUNT together with UNTIL is
// refused because a rule holds one kind of end. A week start on Sunday can change which weeks an
// interval of 2 takes, so it is refused too, whereas WKST=MO fits the rule's own weeks.
const TextRow kTexts[] = {
    {"plain weekly", "FREQ=WEEKLY", {2026, 1, 5}, true},
    {"lower case and a week start on Monday",
     "freq=weekly;byday=mo,fr;wkst=MO",
     {2026, 1, 5},
     true},
    {"until with a UTC time", "FREQ=DAILY;UNTIL=20260301T060000Z", {2026, 1, 5}, true},
    {"nth weekday with a plus sign", "FREQ=MONTHLY;BYDAY=+1MO", {2026, 1, 5}, true},
    {"nth weekday of another day than the start's", "FREQ=MONTHLY;BYDAY=1TU", {2026, 1, 5}, false},
    {"month day other than the start's", "FREQ=MONTHLY;BYMONTHDAY=15", {2026, 1, 5}, false},
    {"several month days", "FREQ=MONTHLY;BYMONTHDAY=5,20", {2026, 1, 5}, false},
    {"set position", "FREQ=MONTHLY;BYDAY=MO,TU;BYSETPOS=-1", {2026, 1, 5}, false},
    {"hourly", "FREQ=HOURLY", {2026, 1, 5}, false},
    {"week start on Sunday", "FREQ=WEEKLY;INTERVAL=2;WKST=SU", {2026, 1, 5}, false},
    {"both count and until", "FREQ=DAILY;COUNT=3;UNTIL=20260301", {2026, 1, 5}, false},
    {"no frequency", "INTERVAL=2", {2026, 1, 5}, false},
    {"interval of zero", "FREQ=DAILY;INTERVAL=0", {2026, 1, 5}, false},
    {"yearly in another month", "FREQ=YEARLY;BYMONTH=3", {2026, 1, 5}, false},
};

class RuleTextTable : public ::testing::TestWithParam<TextRow> {};

TEST_P(RuleTextTable, IsHeldOnlyWhenTheRuleCanSayIt) {
    const TextRow& r = GetParam();
    EXPECT_EQ(ParseRuleText(r.text, r.start.Value()).has_value(), r.held);
}

INSTANTIATE_TEST_SUITE_P(Texts, RuleTextTable, ::testing::ValuesIn(kTexts), test::RowName());

TEST(RepeatChoiceTest, AddsTheStartsDayAndRefusesWhatCannotBe) {
    const std::int32_t wednesday = EncodeDate(2026, 1, 28);  // also the last Wednesday
    RepeatChoice weekly;
    weekly.weekdays = MO;
    // Wednesday is the start's own weekday and was not picked, so it is added: 1 | 4 gives 5.
    // Without it the start would be no occurrence of its rule.
    EXPECT_EQ(CheckRepeatChoice(weekly, wednesday).rule->weekdays, MO | WE);

    RepeatChoice lastOne;
    lastOne.frequency = F::Monthly;
    lastOne.byWeekday = true;
    lastOne.lastWeekday = true;
    EXPECT_EQ(CheckRepeatChoice(lastOne, wednesday).rule->weekOfMonth, -1);
    lastOne.lastWeekday = false;
    EXPECT_EQ(CheckRepeatChoice(lastOne, wednesday).rule->weekOfMonth, 4);
    lastOne.lastWeekday = true;
    // The 14th is the second Wednesday, so asking for the last one contradicts the start and no
    // rule comes back.
    EXPECT_FALSE(CheckRepeatChoice(lastOne, EncodeDate(2026, 1, 14)).rule);

    struct Refused {
        const char* name;
        RepeatChoice choice;
    };
    RepeatChoice zeroInterval;
    zeroInterval.interval = 0;
    RepeatChoice untilEarlier;
    untilEarlier.end = RepeatEnd::Until;
    untilEarlier.until = wednesday - 1;
    RepeatChoice noCount;
    noCount.end = RepeatEnd::Count;
    for (const Refused& r :
         {Refused{"interval 0", zeroInterval}, Refused{"until before the start", untilEarlier},
          Refused{"a count of 0", noCount}}) {
        const RepeatOutcome outcome = CheckRepeatChoice(r.choice, wednesday);
        EXPECT_FALSE(outcome.rule) << r.name;
        EXPECT_FALSE(outcome.message.empty()) << r.name;
    }
    // The until day is included, so the start's own day is the earliest that passes and leaves one
    // occurrence.
    untilEarlier.until = wednesday;
    EXPECT_TRUE(CheckRepeatChoice(untilEarlier, wednesday).rule) << "until on the start's day";
}

}  // namespace
}  // namespace orvenda
