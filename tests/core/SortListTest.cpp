/*
 * Checks SortList against SortListByPasses, which serves as the reference for both the resulting
 * order and the failure. A table of small lists pins down the rules, then seeded random lists run
 * through both sorts and must agree on the error message and on the state the list is left in. For
 * long healthy lists std::stable_sort over converted dates and times is the reference instead.
 * SortListBy is held to the same behaviour for elements that carry more than their text.
 */
#include "core/SortList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "TableRows.h"
#include "TestText.h"
#include "core/ConversionError.h"
#include "core/Conversions.h"
#include "tests/core/TestText.h"

namespace orvenda {
namespace {

using test::PrintTo;

using test::RecordAt;

using test::FailureOf;

// One row of the table. When failure is set, sorted holds the list as it stands at the moment of
// the error, with the exchanges made so far, and not a finished order.
struct SortCase {
    const char* name;
    RecordList given;
    RecordList sorted;
    std::optional<std::string> failure;
};

class SortCases : public ::testing::TestWithParam<SortCase> {};

// Both the fast path and the literal passes must give every row's result.
TEST_P(SortCases, GiveTheListAndTheFailure) {
    const SortCase& c = GetParam();
    RecordList fast = c.given;
    // FailureOf catches only ConversionError, and the list keeps whatever the sort did before
    // throwing, so the next check sees the partial result.
    EXPECT_EQ(FailureOf([&] { SortList(fast); }), c.failure);
    EXPECT_EQ(fast, c.sorted);
    RecordList passes = c.given;
    EXPECT_EQ(FailureOf([&] { SortListByPasses(passes); }), c.failure);
    EXPECT_EQ(passes, c.sorted);
}

// Strictly falling dates, so every pair is out of order: six exchanges of neighbours are needed
// for four records.
const RecordList kReversed = {RecordAt("04.01.2010", "10:00"), RecordAt("03.01.2010", "10:00"),
                              RecordAt("02.01.2010", "10:00"), RecordAt("01.01.2010", "10:00")};

INSTANTIATE_TEST_SUITE_P(
    SortList, SortCases,
    ::testing::Values(
        SortCase{"empty list", {}, {}, std::nullopt},
        SortCase{"one bad record is left alone", {"garbage"}, {"garbage"}, std::nullopt},
        SortCase{"same moment keeps its order",
                 {RecordAt("07.03.2010", "09:30", "B"), RecordAt("07.03.2010", "09:30", "A"),
                  RecordAt("07.03.2010", "09:00", "C")},
                 {RecordAt("07.03.2010", "09:00", "C"), RecordAt("07.03.2010", "09:30", "B"),
                  RecordAt("07.03.2010", "09:30", "A")},
                 std::nullopt},
        SortCase{"appended at the same moment ends last",
                 {RecordAt("08.03.2010", "09:30", "1"), RecordAt("07.03.2010", "09:30", "2"),
                  RecordAt("07.03.2010", "09:30", "3")},
                 {RecordAt("07.03.2010", "09:30", "2"), RecordAt("07.03.2010", "09:30", "3"),
                  RecordAt("08.03.2010", "09:30", "1")},
                 std::nullopt},
        SortCase{"reverse order",
                 kReversed,
                 {kReversed[3], kReversed[2], kReversed[1], kReversed[0]},
                 std::nullopt},
        SortCase{"hour then minute",
                 {RecordAt("07.03.2010", "10:00"), RecordAt("07.03.2010", "09:30"),
                  RecordAt("07.03.2010", "09:05")},
                 {RecordAt("07.03.2010", "09:05"), RecordAt("07.03.2010", "09:30"),
                  RecordAt("07.03.2010", "10:00")},
                 std::nullopt},
        SortCase{"by the calendar, not the text",
                 {RecordAt("05.01.2011", "09:00"), RecordAt("20.12.2010", "09:00")},
                 {RecordAt("20.12.2010", "09:00"), RecordAt("05.01.2011", "09:00")},
                 std::nullopt},
        SortCase{"before day zero",
                 {RecordAt("30.12.1899", "00:00"), RecordAt("29.12.1899", "23:59")},
                 {RecordAt("29.12.1899", "23:59"), RecordAt("30.12.1899", "00:00")},
                 std::nullopt},
        SortCase{"bad time on a date of its own is placed by its date",
                 {RecordAt("09.03.2010", "24:00", "X"), RecordAt("07.03.2010", "09:30"),
                  RecordAt("08.03.2010", "ab:cd", "Y")},
                 {RecordAt("07.03.2010", "09:30"), RecordAt("08.03.2010", "ab:cd", "Y"),
                  RecordAt("09.03.2010", "24:00", "X")},
                 std::nullopt},
        SortCase{"short record with a whole date sorts by it",
                 {RecordAt("09.03.2010", "10:00"), "08.03.2010"},
                 {"08.03.2010", RecordAt("09.03.2010", "10:00")},
                 std::nullopt},
        SortCase{"joined date ignores the record's own separators",
                 {RecordAt("09.03.2010", "10:00"), "08x03y2010     11:00     T$$"},
                 {"08x03y2010     11:00     T$$", RecordAt("09.03.2010", "10:00")},
                 std::nullopt},
        SortCase{"bad date fails at its first comparison, earlier exchanges stay",
                 {RecordAt("02.01.2011", "10:00"), RecordAt("01.01.2010", "10:00"),
                  RecordAt("31.04.2010", "10:00")},
                 {RecordAt("01.01.2010", "10:00"), RecordAt("02.01.2011", "10:00"),
                  RecordAt("31.04.2010", "10:00")},
                 "'31.04.2010' is not a valid date"},
        SortCase{"bad date met in a later pass",
                 {RecordAt("03.01.2010", "10:00"), RecordAt("02.01.2010", "10:00"), "00.01.2010",
                  RecordAt("01.01.2010", "10:00")},
                 {RecordAt("02.01.2010", "10:00"), RecordAt("03.01.2010", "10:00"), "00.01.2010",
                  RecordAt("01.01.2010", "10:00")},
                 "'00.01.2010' is not a valid date"},
        SortCase{"the later neighbour's date is converted first",
                 {"aa", "bb.cc.dddd"},
                 {"aa", "bb.cc.dddd"},
                 "'bb.cc.dddd' is not a valid date"},
        SortCase{"the first comparison that meets a bad date fails",
                 {RecordAt("01.01.2010", "10:00"), "31.04.2010", "00.01.2010"},
                 {RecordAt("01.01.2010", "10:00"), "31.04.2010", "00.01.2010"},
                 "'31.04.2010' is not a valid date"},
        SortCase{"short record names its joined date",
                 {RecordAt("01.01.2010", "10:00"), "07.0"},
                 {RecordAt("01.01.2010", "10:00"), "07.0"},
                 "'07.0.' is not a valid date"},
        SortCase{"bad time beside the same date fails",
                 {RecordAt("07.03.2010", "24:00"), RecordAt("07.03.2010", "09:00")},
                 {RecordAt("07.03.2010", "24:00"), RecordAt("07.03.2010", "09:00")},
                 "'24:00' is not a valid time"},
        SortCase{"the later neighbour's time is converted first",
                 {RecordAt("07.03.2010", "24:00"), RecordAt("07.03.2010", "12:60")},
                 {RecordAt("07.03.2010", "24:00"), RecordAt("07.03.2010", "12:60")},
                 "'12:60' is not a valid time"},
        SortCase{"bad time met after it moved next to its date",
                 {RecordAt("07.03.2010", "24:00"), RecordAt("08.03.2010", "09:00"),
                  RecordAt("07.03.2010", "10:00")},
                 {RecordAt("07.03.2010", "24:00"), RecordAt("07.03.2010", "10:00"),
                  RecordAt("08.03.2010", "09:00")},
                 "'24:00' is not a valid time"},
        SortCase{"short record's time",
                 {"07.03.2010", RecordAt("07.03.2010", "09:00")},
                 {"07.03.2010", RecordAt("07.03.2010", "09:00")},
                 "':' is not a valid time"}),
    test::RowName());

// A record drawn from a small pool so that equal dates, duplicates and every kind of failure
// meet often.
EventRecord randomRecord(std::mt19937& rng, int badDatePercent, int badTimePercent,
                         bool wideDates = false) {
    // 07x03-2010 means the same day as 07.03.2010, so records can tie on date while their texts
    // differ. The pool also holds a date before day zero, a leap day and the dates 01.01.0001 and
    // 31.12.9999.
    static constexpr std::string_view kGoodDates[] = {"07.03.2010", "20.12.2010", "05.01.2011",
                                                      "29.02.2012", "29.12.1899", "01.01.0001",
                                                      "31.12.9999", "07x03-2010"};
    // The last entry is one character short, so in the finished record everything after the date
    // moves one place to the left.
    static constexpr std::string_view kBadDates[] = {"31.04.2010", "00.01.2010", "29.02.2010",
                                                     "ab.cd.efgh", "01.13.2010", "07.03.201"};
    static constexpr std::string_view kGoodTimes[] = {"09:05", "09:30", "10:00", "00:00", "23:59"};
    // Each is five characters long, like a good time, so the theme still starts at its usual
    // place.
    static constexpr std::string_view kBadTimes[] = {"24:00", "12:60", "ab:cd", "9:30 "};
    static constexpr std::string_view kThemes[] = {"A", "B", "C", "", "D$$E"};
    // About one draw in forty, whatever the percentages say, so a list drawn with no bad dates or
    // times can still fail. The entry with only a whole date sorts by it and fails only when its
    // time is needed.
    if (rng() % 40 == 0) {  // short or empty lines
        static constexpr std::string_view kShorts[] = {
            "", "0", "07.03", "07.03.2010", "garbage", "07.03.2010     09:3"};
        return EventRecord(kShorts[rng() % std::size(kShorts)]);
    }
    const auto pick = [&](const auto& pool) { return pool[rng() % std::size(pool)]; };
    // Declared outside the branch because date below may be a view into it; it has to live until
    // RecordAt has copied the characters.
    std::string wide;
    if (wideDates) {  // mostly dates of their own, so a bad time rarely meets its date
        // Days run from 10 to 27, so the date exists in any month; with months 1 to 9 and years
        // 1900 to 2099 there are 18 * 9 * 200 = 32400 of them.
        wide = std::to_string(10 + rng() % 18) + ".0" + std::to_string(1 + rng() % 9) + "." +
               std::to_string(1900 + rng() % 200);
    }
    // A bad date wins over a wide one. With 15 percent the draws 0 to 14 out of 0 to 99 pick a bad
    // date, and with 0 percent none does.
    const std::string_view date = static_cast<int>(rng() % 100) < badDatePercent ? pick(kBadDates)
                                  : wideDates                                    ? wide
                                                                                 : pick(kGoodDates);
    const std::string_view time =
        static_cast<int>(rng() % 100) < badTimePercent ? pick(kBadTimes) : pick(kGoodTimes);
    return RecordAt(date, time, pick(kThemes));
}

TEST(SortList, FastPathAgreesWithThePasses) {
    int failures = 0;
    int fastOutcomes = 0;
    // The seed alone decides the list, so a failing seed can be replayed. Adding or removing a
    // draw anywhere in randomRecord changes the lists of the seeds.
    for (unsigned seed = 1; seed <= 6000; ++seed) {
        std::mt19937 rng(seed);
        const int size = static_cast<int>(rng() % 61);
        // Mostly healthy lists, some with rare faults, some full of them.
        const int mix = static_cast<int>(seed % 4);
        // Percentages of bad dates and bad times by mix: 0 and 0, 1 and 2, 0 and 10, 15 and 15.
        const int badDates = mix == 0 ? 0 : mix == 1 ? 1 : mix == 2 ? 0 : 15;
        const int badTimes = mix == 0 ? 0 : mix == 1 ? 2 : mix == 2 ? 10 : 15;
        RecordList given;
        for (int i = 0; i < size; ++i) {
            // A seed with remainder 2 by 8 always has mix 2, so half of that mix gets wide dates.
            // There a bad time mostly stands alone on its date and the sort can succeed; in the
            // other half it soon meets an equal date.
            given.push_back(randomRecord(rng, badDates, badTimes, mix == 2 && seed % 8 == 2));
        }
        if (mix == 0 && size > 0) {  // duplicates of whole records
            given.push_back(given[rng() % given.size()]);
        }

        // Both sorts work in place, so each needs its own copy of the same list.
        RecordList expected = given;
        const auto expectedFailure = FailureOf([&] { SortListByPasses(expected); });
        RecordList actual = given;
        const auto actualFailure = FailureOf([&] { SortList(actual); });
        ASSERT_EQ(actualFailure, expectedFailure) << "seed " << seed;
        // Compared after failures as well: the fast path must leave the same half-sorted list as
        // the passes.
        ASSERT_EQ(actual, expected) << "seed " << seed;
        failures += expectedFailure.has_value();
        fastOutcomes += !expectedFailure.has_value();
    }
    // The mix reaches both the healthy and the failing ends.
    EXPECT_GT(failures, 600);
    // These floors catch a change to the pools or percentages that would leave one outcome hardly
    // tested.
    EXPECT_GT(fastOutcomes, 1200);
}

// Draws until count records have passed. With both percentages at zero only the short lines can be
// rejected, among them the bare 07.03.2010, whose date converts but whose time does not.
RecordList healthyRecords(std::mt19937& rng, std::size_t count, bool wideDates) {
    RecordList list;
    while (list.size() < count) {
        EventRecord r = randomRecord(rng, 0, 0, wideDates);
        std::int32_t date = 0;
        int minutes = 0;
        if (TryRecordSortDate(r, date) && TryRecordSortMinutes(r, minutes)) {
            list.push_back(std::move(r));
        }
    }
    return list;
}

// Long lists take the radix path; the stable order by the converted date and time is the
// reference there (the passes would take too long).
TEST(SortList, LongListsEndInTheStableDateAndTimeOrder) {
    // Odd seeds use the small pool: seven distinct days and five times give 35 moments for 20000
    // records, so long runs of ties put stability to the test. Even seeds spread the records over
    // the wide dates.
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::mt19937 rng(seed);
        RecordList given = healthyRecords(rng, 20000, seed % 2 == 0);
        // Bad times on dates of their own are placed by the date alone.
        given.push_back(RecordAt("01.01.3000", "24:00", "lone"));
        // No generated record falls in the year 3000, so the two lone records meet no equal date.
        // This one starts at the front although it belongs near the end, so it has to travel.
        given.insert(given.begin(), RecordAt("02.01.3000", "ab:cd", "lone"));
        RecordList expected = given;
        std::stable_sort(
            expected.begin(), expected.end(), [](const EventRecord& a, const EventRecord& b) {
                const auto da = DateFromText(RecordJoinedDateText(a));
                const auto db = DateFromText(RecordJoinedDateText(b));
                if (da != db) {
                    return da < db;
                }
                // Reached only when the dates are equal, so the bad times of the lone records are
                // not converted here.
                return TimeFromText(RecordTimeText(a)) < TimeFromText(RecordTimeText(b));
            });
        RecordList actual = given;
        SortList(actual);
        ASSERT_EQ(actual, expected) << "seed " << seed;
    }
}

TEST(SortList, LongListWithAMeetingBadTimeFailsAsThePassesDo) {
    std::mt19937 rng(99);
    RecordList given = healthyRecords(rng, 6000, false);
    // Two of the eight pool dates mean this day, so about a quarter of the 6000 records share it
    // and the bad time is bound to meet one of them.
    given[2000] = RecordAt("07.03.2010", "24:00", "bad");
    RecordList expected = given;
    const auto expectedFailure = FailureOf([&] { SortListByPasses(expected); });
    // Makes sure the reference really failed; otherwise two successful sorts would agree and the
    // test would prove nothing.
    ASSERT_EQ(expectedFailure, "'24:00' is not a valid time");
    RecordList actual = given;
    EXPECT_EQ(FailureOf([&] { SortList(actual); }), expectedFailure);
    EXPECT_EQ(actual, expected);
}

// position is the element's index before sorting, which tells whether the rest of an element
// travelled with its text.
struct Shown {
    int position;
    EventRecord text;
    bool operator==(const Shown&) const = default;
};

TEST(SortListBy, SortsAnyElementByItsRecordText) {
    for (unsigned seed = 1; seed <= 500; ++seed) {
        std::mt19937 rng(seed);
        std::vector<Shown> shown;
        RecordList plain;
        const int size = static_cast<int>(rng() % 40);
        for (int i = 0; i < size; ++i) {
            // Every third seed has 3 percent bad dates and every odd one 5 percent bad times, so
            // seeds such as 2 and 4 have only short lines to fail on.
            shown.push_back({i, randomRecord(rng, seed % 3 == 0 ? 3 : 0, seed % 2 ? 5 : 0)});
            // The text is copied from the element just made, since a second draw would give
            // another record.
            plain.push_back(shown.back().text);
        }
        const auto plainFailure = FailureOf([&] { SortListByPasses(plain); });
        // The stated return type makes the key a view into the element; without it the lambda
        // would return a copy of the text.
        const auto shownFailure = FailureOf(
            [&] { SortListBy(shown, [](const Shown& s) -> std::string_view { return s.text; }); });
        ASSERT_EQ(shownFailure, plainFailure) << "seed " << seed;
        // Has to hold before the loop, which indexes both lists by the same i.
        ASSERT_EQ(shown.size(), plain.size());
        for (std::size_t i = 0; i < plain.size(); ++i) {
            ASSERT_EQ(shown[i].text, plain[i]) << "seed " << seed;
        }
    }
}

TEST(SortListBy, MovesElementsWithTheirPayload) {
    std::vector<Shown> shown = {{0, RecordAt("09.03.2010", "10:00")},
                                {1, RecordAt("07.03.2010", "10:00")},
                                {2, RecordAt("08.03.2010", "10:00")}};
    SortListBy(shown, [](const Shown& s) -> std::string_view { return s.text; });
    // The dates run 9, 7, 8 March, so the sorted order takes the elements from places 1, 2 and 0.
    EXPECT_EQ(shown[0].position, 1);
    EXPECT_EQ(shown[1].position, 2);
    EXPECT_EQ(shown[2].position, 0);
}

}  // namespace
}  // namespace orvenda
