/*
 * Checks the schedule that reminders are looked up in. Records go in one by one with the place and
 * length of their lines, Finish closes the adding, and from then on the schedule answers which
 * events passed in a stretch, when the next mark comes and which marks fall between two moments;
 * scheduleOf runs these steps for a whole list. A moment is a count of days held in a double, so
 * the tests build theirs from one fixed 10:00 and fractions of a day. The last test also asks
 * PassedBeforeLatest, which reads a RecordStore instead.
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

constexpr double kSecond = 1.0 / 86400.0;
const Moment kTen = EncodeMoment({2030, 3, 7, 10, 0, 0, 0});
// Out of order, a record that does not convert, a content line break, an old one; each placed
// as if its line were followed by CR LF.
const std::vector<std::string> kRecords = {
    "07.03.2030     11:00     Later$$x",      "garbage",
    "07.03.2030     10:00     A$$one\r\ntwo", "07.03.2030     10:00     Twin$$",
    "01.01.2001     10:00     Old$$",
};

// The offset of a record is the sum of the sizes before it plus two bytes a line. A record that
// yields no event still moves it: "garbage" takes 7 + 2 = 9 bytes, and the expected offsets count
// them.
EventSchedule scheduleOf(const std::vector<std::string>& records, Moment from) {
    EventSchedule schedule;
    std::uint64_t offset = 0;
    for (const std::string& r : records) {
        schedule.Add(r, offset, r.size(), from);
        offset += r.size() + 2;
    }
    // The records may come in any order; questions are asked only after this call.
    schedule.Finish();
    return schedule;
}

TEST(EventScheduleTest, EventsComeInMomentOrderWithWhereTheirLinesStand) {
    const EventSchedule s = scheduleOf(kRecords, kTen - 1.0);
    ASSERT_EQ(s.Size(), 3u);  // the old one and the garbage left out
    const auto passed = s.PassedBetween(kTen - 1.0, kTen + 1.0);
    ASSERT_EQ(passed.size(), 3u);
    // The two of 10:00 in the order of the file, then 11:00 from the file's start.
    const std::uint64_t third = kRecords[0].size() + 2 + kRecords[1].size() + 2;
    const std::uint64_t fourth = third + kRecords[2].size() + 2;
    EXPECT_EQ(passed[0].Offset(), third);
    EXPECT_EQ(passed[0].Length(), kRecords[2].size());
    EXPECT_EQ(passed[1].Offset(), fourth);
    EXPECT_EQ(passed[1].Length(), kRecords[3].size());
    EXPECT_EQ(passed[2].Offset(), 0u);
    EXPECT_EQ(passed[2].Length(), kRecords[0].size());
    EXPECT_EQ(passed[0].moment, kTen);
    EXPECT_EQ(passed[2].moment, EncodeMoment({2030, 3, 7, 11, 0, 0, 0}));
}

TEST(EventScheduleTest, ALineOfSixteenMiBOrMoreIsKeptToBeReadOnToItsEnd) {
    const std::string r = "07.03.2030     10:00     A$$";
    EventSchedule s;
    // One byte under the limit the length comes back exactly. From the limit on it comes back as
    // kLongLine itself, as the 2^33 of the next line does.
    s.Add(r, 100, EventSchedule::Event::kLongLine - 1, kTen - 1.0);
    s.Add(r, 200, std::uint64_t{1} << 33, kTen - 1.0);
    // A line that starts at 2^40 gives no event although its record is good, so two of the three
    // remain.
    s.Add(r, std::uint64_t{1} << 40, r.size(), kTen - 1.0);
    s.Finish();
    const auto all = s.PassedBetween(kTen - 1.0, kTen + 1.0);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].Length(), EventSchedule::Event::kLongLine - 1);
    EXPECT_EQ(all[1].Offset(), 200u);
    EXPECT_EQ(all[1].Length(), EventSchedule::Event::kLongLine);  // read on to its end
}

TEST(EventScheduleTest, TheNextDueMomentAndWhatIsDueThere) {
    const EventSchedule s = scheduleOf(kRecords, kTen - 1.0);
    const ReminderSpan lead = LeadOfMinutes(15);
    struct Case {
        const char* name;
        Moment now;
        Moment next;
    };
    // With a lead of 15 minutes the marks are 09:45, 10:00, 10:45 and 11:00. A mark equal to now
    // is not the next one: asked at 10:00, the answer is 10:45, 2700 s on.
    const Case cases[] = {
        {"an hour before: the early mark of 10:00", kTen - 3600 * kSecond, kTen - 900 * kSecond},
        {"at that mark: 10:00 itself", kTen - 900 * kSecond, kTen},
        {"at 10:00: the early mark of 11:00", kTen, kTen + 2700 * kSecond},
        {"between it and 11:00", kTen + 2800 * kSecond, kTen + 3600 * kSecond},
    };
    for (const Case& c : cases) {
        const auto next = s.NextDue(c.now, lead);
        ASSERT_TRUE(next) << c.name;
        EXPECT_NEAR(*next, c.next, 0.001 * kSecond) << c.name;
        // Woken there, both events of 10:00 are due together.
        const auto due = s.DueAt(c.now, *next + 0.05 * kSecond, lead);
        EXPECT_FALSE(due.empty()) << c.name;
    }
    EXPECT_FALSE(s.NextDue(kTen + 3601 * kSecond, lead));
    // The stretch ends 0.05 s past 09:45, just enough to take in the early marks of both 10:00
    // events.
    const auto both = s.DueAt(kTen - 1000 * kSecond, kTen - 899.95 * kSecond, lead);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].when, ReminderWhen::Early);
    // A jump over 10:00 gives the at-time ones alone; a jump back gives nothing.
    const auto jumped = s.DueAt(kTen - 1000 * kSecond, kTen + 100 * kSecond, lead);
    // The early marks at 09:45 lie in this stretch too, yet each event gives one notice. The early
    // mark of 11:00, 2700 s on, is not reached.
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
        // Empty when there was no tick before; then nothing counts as passed.
        std::optional<Moment> before;
        Moment now;
        std::vector<std::string> passed;
    };
    const double minute = 60 * kSecond;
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
        // From 09:55 to 11:01 the latest moment is 11:00, so both of its records are left out and
        // A and B remain.
        EXPECT_EQ(PassedBeforeLatest(list, row.before, row.now), expected) << row.name;
    }
    // The schedule's marks of the same wake: the latest at-time one is at 11:00.
    const EventSchedule s = scheduleOf({a, b, c, twin}, kTen - 1.0);
    const auto marks = s.DueAt(kTen - 5 * minute, kTen + 61 * minute, kDefaultLead);
    EXPECT_EQ(LatestAtTimeMark(marks), EncodeMoment({2030, 3, 7, 11, 0, 0, 0}));
    // With no marks the answer lies below every finite moment.
    EXPECT_EQ(LatestAtTimeMark({}), -std::numeric_limits<Moment>::infinity());
}

}  // namespace
}  // namespace orvenda
