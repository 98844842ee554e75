/*
 * Checks the schedule built from the bytes of an event list: which lines become events, in what
 * order, and when their reminders fall due. An event has an early mark, a lead time before its
 * moment, and an at-time mark at the moment itself. NextDue tells when to wake, and DueAt gives
 * the marks passed between two clock readings. The last test adds PassedBeforeLatest, which picks
 * from the record list the events that a long step has left behind.
 */
#include "core/EventSchedule.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/Moment.h"

namespace orvenda {
namespace {

// Moments are counted in days, so a second is 1/86400 and adding 1.0 moves a whole day.
constexpr double kSecond = 1.0 / 86400.0;
const Moment kTen = EncodeMoment({2030, 3, 7, 10, 0, 0, 0});
// Out of order, a line that does not convert, a content line break, lone CR and LF ends.
const std::string kFile =
    "07.03.2030     11:00     Later$$x\r\n"
    "garbage\r\n"
    "07.03.2030     10:00     A$$one\x0Btwo\r"
    "07.03.2030     10:00     Twin$$\n"
    "01.01.2001     10:00     Old$$\r\n";

TEST(EventScheduleTest, EventsComeInMomentOrderWithWhereTheirLinesStand) {
    // The cutoff, one day before 10:00, drops the 2001 event, and the garbage line is skipped
    // without an error. The two 10:00 events keep their file order; Later opens the file but sorts
    // last, hence its offset of 0 below.
    const EventSchedule s = EventSchedule::FromListBytes(kFile, kTen - 1.0);
    ASSERT_EQ(s.Size(), 3u);  // the old one and the garbage left out
    const auto passed = s.PassedBetween(kTen - 1.0, kTen + 1.0);
    ASSERT_EQ(passed.size(), 3u);
    EXPECT_EQ(kFile.substr(passed[0].Offset(), passed[0].Length()),
              "07.03.2030     10:00     A$$one\x0Btwo");
    EXPECT_EQ(kFile.substr(passed[1].Offset(), passed[1].Length()),
              "07.03.2030     10:00     Twin$$");
    EXPECT_EQ(passed[2].Offset(), 0u);
    // Read a piece at a time, the same.
    EventSchedule pieces;
    // base is the file offset of the first byte in rest. Append returns how many bytes it used up;
    // they leave rest and advance base, so a line cut between pieces waits for its remainder and
    // its place still counts from the start of the file.
    std::size_t base = 0;
    std::string rest;
    for (std::size_t at = 0; at < kFile.size(); at += 7) {
        rest += kFile.substr(at, 7);
        // The file has 144 bytes, so the last piece starts at 140 and holds 4. The flag tells
        // Append that nothing follows.
        const bool last = at + 7 >= kFile.size();
        const std::size_t taken = pieces.Append(rest, base, kTen - 1.0, last);
        rest.erase(0, taken);
        base += taken;
    }
    // Comes after the last Append and before the first query.
    pieces.Finish();
    const auto again = pieces.PassedBetween(kTen - 1.0, kTen + 1.0);
    ASSERT_EQ(again.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(again[i].place, passed[i].place) << i;
    }
}

TEST(EventScheduleTest, TheNextDueMomentAndWhatIsDueThere) {
    const EventSchedule s = EventSchedule::FromListBytes(kFile, kTen - 1.0);
    const ReminderSpan lead = LeadOfMinutes(15);
    struct Case {
        const char* name;
        Moment now;
        Moment next;
    };
    // A mark equal to now counts as passed: asked at 09:45, the answer is 10:00. Asked at 10:00 it
    // is 11:00 less 15 minutes, 2700 seconds on.
    const Case cases[] = {
        {"an hour before: the early mark of 10:00", kTen - 3600 * kSecond, kTen - 900 * kSecond},
        {"at that mark: 10:00 itself", kTen - 900 * kSecond, kTen},
        {"at 10:00: the early mark of 11:00", kTen, kTen + 2700 * kSecond},
        {"between it and 11:00", kTen + 2800 * kSecond, kTen + 3600 * kSecond},
    };
    for (const Case& c : cases) {
        const auto next = s.NextDue(c.now, lead);
        ASSERT_TRUE(next) << c.name;
        // The sums are floating-point fractions of a day, so they are compared within a thousandth
        // of a second.
        EXPECT_NEAR(*next, c.next, 0.001 * kSecond) << c.name;
        // Woken there, both events of 10:00 are due together.
        const auto due = s.DueAt(c.now, *next + 0.05 * kSecond, lead);
        EXPECT_FALSE(due.empty()) << c.name;
    }
    EXPECT_FALSE(s.NextDue(kTen + 3601 * kSecond, lead));
    const auto both = s.DueAt(kTen - 1000 * kSecond, kTen - 899.95 * kSecond, lead);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].when, ReminderWhen::Early);
    // A jump over 10:00 gives the at-time ones alone; a jump back gives nothing.
    const auto jumped = s.DueAt(kTen - 1000 * kSecond, kTen + 100 * kSecond, lead);
    ASSERT_EQ(jumped.size(), 2u);
    EXPECT_EQ(jumped[0].when, ReminderWhen::AtTime);
    EXPECT_TRUE(s.DueAt(kTen + 100 * kSecond, kTen - 1000 * kSecond, lead).empty());
}

TEST(EventScheduleTest, AStepOverSeveralEventsLeavesAllButTheLatestToTheMissedNotice) {
    const std::string a = "07.03.2030     10:00     A$$";
    const std::string b = "07.03.2030     10:30     B$$";
    const std::string c = "07.03.2030     11:00     C$$";
    const std::string twin = "07.03.2030     11:00     Twin$$";
    RecordStore list;
    for (const std::string& r : {c, a, b, twin, std::string("garbage")}) {
        list.Append(r);  // out of order: the moments decide, not the places
    }
    struct Row {
        const char* name;
        std::optional<Moment> before;
        Moment now;
        std::vector<std::string> passed;
    };
    const double minute = 60 * kSecond;
    // An event counts when before < moment <= now, and those sharing the latest such moment are
    // left out. From 09:55 to 11:01 the step crosses 10:00, 10:30 and 11:00; c and twin share the
    // last, which leaves a and b. From 10:00 to 10:35 it crosses 10:30 alone, so nothing is left.
    const Row rows[] = {
        {"no tick before", std::nullopt, kTen + 90 * minute, {}},
        {"an ordinary tick over one event", kTen - kSecond, kTen + 0.5 * kSecond, {}},
        {"a wake over all three moments", kTen - 5 * minute, kTen + 61 * minute, {a, b}},
        {"over the first two: the second is the late one",
         kTen - 5 * minute,
         kTen + 40 * minute,
         {a}},
        {"the tick before at an event's moment passed it already", kTen, kTen + 35 * minute, {}},
        {"the clock set back", kTen + 61 * minute, kTen - 5 * minute, {}},
    };
    for (const Row& row : rows) {
        std::vector<EventRecord> expected(row.passed.begin(), row.passed.end());
        EXPECT_EQ(PassedBeforeLatest(list, row.before, row.now), expected) << row.name;
    }
    // The schedule's marks of the same wake: the latest at-time one is at 11:00.
    const EventSchedule s = EventSchedule::FromListBytes(
        a + "\r\n" + b + "\r\n" + c + "\r\n" + twin + "\r\n", kTen - 1.0);
    const auto marks = s.DueAt(kTen - 5 * minute, kTen + 61 * minute, kDefaultLead);
    EXPECT_EQ(LatestAtTimeMark(marks), EncodeMoment({2030, 3, 7, 11, 0, 0, 0}));
    // Minus infinity lies below every finite moment, so having no at-time mark compares as earlier
    // than a real one.
    EXPECT_EQ(LatestAtTimeMark({}), -std::numeric_limits<Moment>::infinity());
}

}  // namespace
}  // namespace orvenda
