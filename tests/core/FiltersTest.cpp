/*
 * Checks the two ways of narrowing an event book to a view: by the beginning of the theme and by
 * calendar day. A view pairs record texts with the ids of the book records they stand for, in
 * order of moment, while the book keeps its own order. Dates and times are converted as the work
 * needs them, so a malformed record may raise ConversionError or pass unnoticed. The tests on
 * shuffled lists compare a filter's result with a plain selection followed by SortList or
 * SortListByPasses.
 */
#include "core/Filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "TestText.h"
#include "core/ConversionError.h"
#include "core/Moment.h"
#include "core/SortList.h"
#include "tests/core/TestText.h"

namespace orvenda {
namespace {

using test::Cp1251;

using test::RecordAt;

// Every line of the view must show the text of the book record its id names.
void expectLinesStandForTheirRecords(const EventBook& book, const FilteredView& view) {
    // ids and records run in parallel, so their sizes must agree before one index serves both. A
    // failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_EQ(view.ids.size(), view.records.Size());
    for (std::size_t i = 0; i < view.ids.size(); ++i) {
        const auto index = book.IndexOf(view.ids[i]);
        ASSERT_TRUE(index) << "line " << i;
        EXPECT_EQ(book.Records()[*index], view.records[i]) << "line " << i;
    }
}

class FindTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Stored out of date order so that a sorted view differs from the list. Two records share
        // 1 March 10:00, which shows how ties are placed.
        book_.Assign({
            RecordAt("05.03.2030", "10:00", "Meeting room", "B"),
            RecordAt("01.03.2030", "10:00", "meet", "lower"),
            RecordAt("03.03.2030", "10:00", "Mars"),
            "01.03.2030     10:00",  // too short to have a theme
            RecordAt("02.03.2030", "10:00", "Me", "eting"),
            RecordAt("04.03.2030", "10:00", "Meeting"),
        });
    }
    EventBook book_;
};

TEST_F(FindTest, KeepsThemesBeginningWithTheQueryInDateOrder) {
    struct Case {
        const char* name;
        std::string query;
        RecordList expected;
    } cases[] = {
        {"one letter",
         "M",
         {RecordAt("02.03.2030", "10:00", "Me", "eting"), RecordAt("03.03.2030", "10:00", "Mars"),
          RecordAt("04.03.2030", "10:00", "Meeting"),
          RecordAt("05.03.2030", "10:00", "Meeting room", "B")}},
        {"letter case counts", "me", {RecordAt("01.03.2030", "10:00", "meet", "lower")}},
        {"a longer query runs into the separator and the content",
         "Me$$et",
         {RecordAt("02.03.2030", "10:00", "Me", "eting")}},
        {"a trailing blank needs a blank in the theme",
         "Meeting ",
         {RecordAt("05.03.2030", "10:00", "Meeting room", "B")}},
        {"whole theme and separator", "Meeting$$", {RecordAt("04.03.2030", "10:00", "Meeting")}},
    };
    for (const Case& c : cases) {
        // Matching runs from position 26 to the end of the record, so "Me$$et" finds the theme
        // "Me" with the content "eting", and "Meeting " passes over "Meeting$$". The record that
        // ends at position 20 matches none of these queries.
        const FindResult result = FindByTheme(book_, c.query);
        EXPECT_EQ(result.view.records.ToList(), c.expected) << c.name;
        EXPECT_FALSE(result.showNoRecord) << c.name;
        expectLinesStandForTheirRecords(book_, result.view);
    }
}

TEST_F(FindTest, EmptyQueryShowsEveryRecordInOrderAndLeavesEventListAlone) {
    // Copied before the search, so the last check can show that the sort reordered the view and
    // not the book.
    const RecordList before = book_.Records().ToList();
    const FindResult result = FindByTheme(book_, "");
    EXPECT_FALSE(result.showNoRecord);
    ASSERT_EQ(result.view.records.Size(), before.size());
    // Equal moments keep EventList's order: "meet" stood before the short record.
    EXPECT_EQ(result.view.records[0], RecordAt("01.03.2030", "10:00", "meet", "lower"));
    EXPECT_EQ(result.view.records[1], "01.03.2030     10:00");
    EXPECT_EQ(result.view.records[result.view.records.Size() - 1],
              RecordAt("05.03.2030", "10:00", "Meeting room", "B"));
    expectLinesStandForTheirRecords(book_, result.view);
    EXPECT_EQ(book_.Records(), before);
}

TEST_F(FindTest, NoMatchAsksForTheMessageOnce) {
    const FindResult result = FindByTheme(book_, "Zebra");
    EXPECT_TRUE(result.view.records.Empty());
    EXPECT_TRUE(result.view.ids.empty());
    EXPECT_TRUE(result.showNoRecord);
    EXPECT_EQ(kNoRecordMessage, Cp1251("НЕТ ЗАПИСИ"));
}

TEST(Find, OnAnEmptyListNonEmptyQueryGivesTheMessageAndEmptyQueryDoesNot) {
    EventBook book;
    // The message needs both a non-empty query and an empty result. An empty query on an empty
    // book gives an empty view without it.
    EXPECT_TRUE(FindByTheme(book, "x").showNoRecord);
    EXPECT_FALSE(FindByTheme(book, "").showNoRecord);
    EXPECT_TRUE(FindByTheme(book, "").view.records.Empty());
}

TEST(Find, LinesOfDuplicatesStandForDistinctRecords) {
    EventBook book;
    book.Assign({RecordAt("02.03.2030", "10:00", "Dup"), RecordAt("01.03.2030", "10:00", "Other"),
                 RecordAt("02.03.2030", "10:00", "Dup")});
    const FindResult result = FindByTheme(book, "Dup");
    ASSERT_EQ(result.view.ids.size(), 2u);
    // Equal texts cannot be told apart, so the ids are checked: the first and third list entries,
    // in list order.
    EXPECT_EQ(result.view.ids, (RecordIdList{book.Ids()[0], book.Ids()[2]}));
}

TEST(Find, ConvertsOnlyTheRecordsItKeeps) {
    EventBook book;
    // April has 30 days, so 31.04.2030 cannot convert. The query "Good" drops that record before
    // the sort and succeeds; the empty query keeps it and fails.
    book.Assign({RecordAt("31.04.2030", "10:00", "Bad"), RecordAt("02.03.2030", "10:00", "Good"),
                 RecordAt("01.03.2030", "10:00", "Good")});
    EXPECT_EQ(FindByTheme(book, "Good").view.records.ToList(),
              (RecordList{RecordAt("01.03.2030", "10:00", "Good"),
                          RecordAt("02.03.2030", "10:00", "Good")}));
    try {
        FindByTheme(book, "");
        // Reached only when nothing was thrown. An exception of another type passes this handler,
        // and gtest reports it as a failure.
        FAIL() << "no error";
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "'31.04.2030' is not a valid date");
    }
}

TEST(DayFilter, KeepsTheDayInTimeOrderAndIgnoresOtherYears) {
    EventBook book;
    book.Assign(
        {RecordAt("05.03.2030", "18:00", "Evening"), RecordAt("05.03.2031", "09:00", "Next year"),
         RecordAt("06.03.2030", "08:00", "Next day"), RecordAt("05.03.2030", "09:00", "Morning"),
         RecordAt("05.03.2029", "12:00", "Last year")});
    const FilteredView view = FilterByDay(book, EncodeDate(2030, 3, 5));
    EXPECT_EQ(view.records.ToList(), (RecordList{RecordAt("05.03.2030", "09:00", "Morning"),
                                                 RecordAt("05.03.2030", "18:00", "Evening")}));
    // Evening stands first in the list and Morning fourth, so the ids come back as entries 3 and
    // 0: they follow the sorted lines, not the list.
    EXPECT_EQ(view.ids, (RecordIdList{book.Ids()[3], book.Ids()[0]}));
    EXPECT_TRUE(FilterByDay(book, EncodeDate(2030, 3, 7)).records.Empty());
}

TEST(DayFilter, FirstBadDateInListOrderEndsIt) {
    EventBook book;
    // Unlike the theme search, the day filter has to convert a date to decide whether to keep the
    // record, so a bad date stops it even though it is not of the wanted day. 31.04 stands before
    // 30.02 in the list and is the one reported.
    book.Assign({RecordAt("05.03.2030", "18:00", "Good"), RecordAt("31.04.2030", "10:00", "Bad"),
                 RecordAt("30.02.2030", "10:00", "Also bad")});
    try {
        FilterByDay(book, EncodeDate(2030, 3, 5));
        FAIL() << "no error";
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "'31.04.2030' is not a valid date");
    }
}

TEST(DayFilter, ABadTimeFailsOnlyBesideAnotherRecordOfTheDay) {
    EventBook book;
    book.Assign({RecordAt("05.03.2030", "24:00", "Bad time")});
    // A single kept record needs no ordering, so its time is not converted. A second record of the
    // same day makes the times matter, and the same call then fails on 24:00.
    EXPECT_EQ(FilterByDay(book, EncodeDate(2030, 3, 5)).records.Size(), 1u);
    book.Append(RecordAt("05.03.2030", "09:00", "Morning"));
    try {
        FilterByDay(book, EncodeDate(2030, 3, 5));
        FAIL() << "no error";
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "'24:00' is not a valid time");
    }
}

// A list as a file written elsewhere may hold it: records out of order, many sharing a moment,
// some sharing their whole text, enough of them kept that the order is worked out by radix.
RecordList shuffledList(std::size_t n) {
    RecordList list;
    for (std::size_t i = 0; i < n; ++i) {
        char date[16];
        // Days cycle through 1 to 28, so the dates are valid and 29 March stays free for a later
        // test. The text takes 10 characters and a terminator, within the 16 bytes.
        std::snprintf(date, sizeof date, "%02zu.03.2030", 1 + i % 28);
        // The 28 days are a multiple of the 4 times, so a given day gets one time throughout. The
        // 5th has i % 28 == 4, hence times[0], 09:00.
        const char* times[] = {"09:00", "09:00", "18:30", "07:15"};
        const std::string theme = (i % 3 == 0 ? "Other " : "Meet ") + std::to_string(i % 7);
        // Empty contents at multiples of five let whole records repeat: i = 10 and i = 430 both
        // give 11 March, 18:30, "Meet 3" and no content.
        list.push_back(RecordAt(date, times[i % 4], theme, i % 5 == 0 ? "" : std::to_string(i)));
    }
    // The fixed seed repeats the same order on each run with a given standard library.
    std::shuffle(list.begin(), list.end(), std::mt19937(21));
    return list;
}

TEST(FilterOnAShuffledList, GivesTheSortOfTheKeptRecordsWithTwinsInListOrder) {
    EventBook book;
    // Of the 9000 records, 6000 have a theme beginning with "Meet" and 322 fall on 5 March. Those
    // 322 share 09:00, so the day filter's order there rests on list order alone.
    book.Assign(shuffledList(9000));
    const RecordIdList listIds = book.Ids();
    // keeps states independently which records belong in the view, and run calls the filter under
    // test. The run lambdas hold book by reference and read it at the time of the call.
    struct Case {
        const char* name;
        std::function<bool(std::string_view)> keeps;
        std::function<FilteredView()> run;
    };
    const Case cases[] = {
        {"Find", [](std::string_view r) { return ThemePrefixMatch(r, "Meet"); },
         [&book] { return FindByTheme(book, "Meet").view; }},
        {"Find of everything", [](std::string_view) { return true; },
         [&book] { return FindByTheme(book, "").view; }},
        {"day filter", [](std::string_view r) { return RecordDateText(r) == "05.03.2030"; },
         [&book] { return FilterByDay(book, EncodeDate(2030, 3, 5)); }},
    };
    for (const Case& c : cases) {
        // The described result: the kept records in list order, then the sort.
        RecordList expected;
        std::vector<std::size_t> positions;
        for (std::size_t i = 0; i < book.Size(); ++i) {
            if (c.keeps(book.Records()[i])) {
                expected.emplace_back(book.Records()[i]);
                positions.push_back(i);
            }
        }
        SortList(expected);
        const FilteredView view = c.run();
        ASSERT_EQ(view.records.ToList(), expected) << c.name;
        expectLinesStandForTheirRecords(book, view);
        // Records of one moment, equal texts included, keep the order they had in the list.
        for (std::size_t k = 1; k < view.ids.size(); ++k) {
            // Comparing neighbours is enough: after the sort, records of one moment stand
            // together, so a list index rising from line to line proves the order of the whole
            // group.
            if (RecordDateText(view.records[k]) == RecordDateText(view.records[k - 1]) &&
                RecordMinute(view.records[k]) == RecordMinute(view.records[k - 1]) &&
                RecordHour(view.records[k]) == RecordHour(view.records[k - 1])) {
                EXPECT_LT(*book.IndexOf(view.ids[k - 1]), *book.IndexOf(view.ids[k]))
                    << c.name << ", line " << k;
            }
        }
    }
    // Ids are compared because equal texts could trade places unnoticed.
    EXPECT_EQ(book.Ids(), listIds) << "EventList keeps its order";
}

TEST(FilterOnAShuffledList, ABadRecordLeavesTheOutcomeToThePasses) {
    RecordList list = shuffledList(40);
    // The list of 40 already has two "Meet" records on 5 March, from i = 4 and i = 32, so a 25:00
    // added there has neighbours whose times must be compared. No generated record falls on 29
    // March, so there the bad time stands alone.
    struct Case {
        const char* name;
        std::vector<EventRecord> added;
    } cases[] = {
        {"a date that fails", {RecordAt("31.04.2030", "10:00", "Meet bad")}},
        {"two failing dates: the passes meet one first",
         {RecordAt("30.02.2030", "10:00", "Meet bad"),
          RecordAt("31.04.2030", "10:00", "Meet bad")}},
        {"a failing time beside a record of its day",
         {RecordAt("05.03.2030", "25:00", "Meet late")}},
        {"a failing time alone on its day is placed by its date",
         {RecordAt("29.03.2030", "25:00", "Meet late")}},
    };
    for (const Case& c : cases) {
        RecordList withBad = list;
        for (std::size_t k = 0; k < c.added.size(); ++k) {
            // The additions go to indexes 7 and 20, the second counted after the first is in. This
            // puts them among the other records, and their order in the list is known.
            withBad.insert(withBad.begin() + static_cast<std::ptrdiff_t>(7 + 13 * k), c.added[k]);
        }
        EventBook book;
        book.Assign(withBad);
        RecordList kept;
        for (const std::string_view r : book.Records()) {
            if (ThemePrefixMatch(r, "Meet")) {
                kept.emplace_back(r);
            }
        }
        RecordList expected = kept;
        // The pass-by-pass sort is the reference. Whether it fails, and with which error, decides
        // what the search must do on the same records.
        const auto expectedFailure = test::FailureOf([&] { SortListByPasses(expected); });
        std::optional<FilteredView> view;
        const auto failure = test::FailureOf([&] { view = FindByTheme(book, "Meet").view; });
        EXPECT_EQ(failure, expectedFailure) << c.name;
        // After a failed sort the contents of expected are no result to compare with, and view
        // stays empty if the search threw. Only the failures are compared then.
        if (!expectedFailure && view) {
            EXPECT_EQ(view->records.ToList(), expected) << c.name;
            expectLinesStandForTheirRecords(book, *view);
        }
    }
}

TEST(NoTasksMessage, WritesTheDayInFixedWidths) {
    // Day and month are padded with a zero to two digits: 7 March gives 07.03, while 31.12 is
    // already full width.
    EXPECT_EQ(NoTasksMessage(EncodeDate(2030, 3, 7)), Cp1251("На 07.03.2030 заданий нет!"));
    EXPECT_EQ(NoTasksMessage(EncodeDate(2011, 12, 31)), Cp1251("На 31.12.2011 заданий нет!"));
}

}  // namespace
}  // namespace orvenda
