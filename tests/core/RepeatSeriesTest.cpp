#include "core/RepeatSeries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Conversions.h"
#include "core/Moment.h"
#include "tests/core/TestText.h"

namespace orvenda {
namespace {

using test::RecordAt;

std::int32_t day(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

Moment at(int y, int m, int d, int hour, int minute) {
    return EncodeMoment({y, m, d, hour, minute, 0, 0});
}

// A mask of 0 names no weekday, and the rule then repeats on the weekday of the first record,
// which is how a start on 5 January 2026 gives Mondays. Set bits count from Monday as bit 0, so 2
// stands for Tuesday and 1 | 1 << 3 for Monday and Thursday.
RepeatRule weekly(unsigned weekdays = 0) {
    RepeatRule r;
    r.frequency = RepeatFrequency::Weekly;
    r.weekdays = weekdays;
    return r;
}

// The records of the book that carry this theme, in list order.
std::vector<std::string> withTheme(const EventBook& book, std::string_view theme) {
    std::vector<std::string> out;
    for (const std::string_view r : book.Records()) {
        if (RecordTheme(r) == theme) {
            out.emplace_back(r);
        }
    }
    return out;
}

// Compares the sort keys and not the texts, since dates are written day first and text order would
// put 01.06.2027 before 31.12.2026. Equal keys pass, so the order of records at the same minute is
// not checked here.
bool sorted(const EventBook& book) {
    const auto keys = book.Store().SortKeys();
    return std::is_sorted(keys.begin(), keys.end());
}

// A weekly meeting on Mondays at 10:00 made on Monday 5 January 2026, beside two plain records.
class SeriesTest : public ::testing::Test {
  protected:
    // The records go in out of date order with the meeting at index 1, so its id has to be taken
    // before the list is sorted. Assign replaces the whole book, but nothing here empties series_:
    // a test that calls SetUp again must clear it first.
    void SetUp() override {
        book_.Assign({RecordAt("06.01.2026", "09:00", "Plain"),
                      RecordAt("05.01.2026", "10:00", "Meet", "room 4"),
                      RecordAt("31.12.2026", "23:00", "Plain")});
        MakeSeries(series_, book_, book_.IdAt(1), weekly(), today_);
    }
    std::optional<SeriesPlace> placeOf(const std::string& record) const {
        return FindSeriesOf(series_, record);
    }
    std::optional<RecordId> idOf(const std::string& record) const {
        const RecordsView records = book_.Records();
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i] == record) {
                return book_.IdAt(i);
            }
        }
        return std::nullopt;
    }

    std::int32_t today_ = day(2026, 1, 5);
    EventBook book_;
    SeriesList series_;
};

TEST_F(SeriesTest, MakingOnePutsAYearOfOccurrencesIntoTheSortedList) {
    const auto meetings = withTheme(book_, "Meet");
    // Mondays from 5 January 2026 to 4 January 2027, the last day of the year ahead.
    ASSERT_EQ(meetings.size(), 53u);
    EXPECT_EQ(meetings.front(), RecordAt("05.01.2026", "10:00", "Meet", "room 4"));
    EXPECT_EQ(meetings.back(), RecordAt("04.01.2027", "10:00", "Meet", "room 4"));
    EXPECT_EQ(book_.Size(), 55u);
    EXPECT_TRUE(sorted(book_));
    ASSERT_EQ(series_.size(), 1u);
    EXPECT_EQ(series_[0].through, day(2027, 1, 5));
}

TEST_F(SeriesTest, ExtensionAddsOnlyTheDaysThatCameIntoTheYearAhead) {
    struct Row {
        const char* name;
        std::int32_t today;
        std::size_t added;
    };
    // The reach is a year from today, last day included. On 10 January 2026 it ends on Sunday 10
    // January 2027, so no Monday is added; a day later it takes in Monday the 11th. The nine of
    // the last row are 11, 18 and 25 January, 1, 8, 15 and 22 February, and 1 and 8 March 2027.
    for (const Row& r : {Row{"the same day again", day(2026, 1, 5), 0},
                         Row{"five days on: no Monday comes in", day(2026, 1, 10), 0},
                         Row{"Monday 11 January 2027 comes in", day(2026, 1, 11), 1},
                         Row{"nine weeks on, up to Monday 8 March 2027", day(2026, 3, 8), 9}}) {
        series_.clear();
        SetUp();
        const std::size_t before = book_.Size();
        EXPECT_EQ(ExtendSeries(series_, book_, r.today), r.added) << r.name;
        EXPECT_EQ(book_.Size(), before + r.added) << r.name;
        EXPECT_TRUE(sorted(book_)) << r.name;
        EXPECT_EQ(ExtendSeries(series_, book_, r.today), 0u) << r.name << ": twice adds nothing";
    }
}

// A series as a companion may bring it: first on 1 January 1900 at 10:00, put into the list
// up to reach.
RepeatSeries fromLongAgo(const RepeatRule& rule, std::int32_t reach) {
    RepeatSeries s;
    s.first = RecordAt("01.01.1900", "10:00", "Old");
    s.rule = rule;
    s.through = reach;
    return s;
}

RepeatRule daily(RepeatEnd end = RepeatEnd::Never, int count = 0) {
    RepeatRule r;
    r.frequency = RepeatFrequency::Daily;
    r.end = end;
    r.count = count;
    return r;
}

TEST(SeriesBoundTest, AReachLongPastAddsTheYearAheadOnlyNotTheDaysSinceIt) {
    const std::int32_t today = day(2027, 1, 4);
    const std::size_t yearAhead = static_cast<std::size_t>(RepeatHorizon(today) - today + 1);
    const RepeatRule mondays = weekly(1u);
    struct Row {
        const char* name;
        RepeatSeries series;
        std::size_t added;
    };
    const Row rows[] = {
        {"daily, reach in 1900: today and the year ahead", fromLongAgo(daily(), day(1900, 1, 1)),
         yearAhead},
        {"daily with a huge count", fromLongAgo(daily(RepeatEnd::Count, 2'000'000'000), 0),
         yearAhead},
        {"a count used up long ago", fromLongAgo(daily(RepeatEnd::Count, 10), day(1900, 1, 1)), 0},
        {"weekly, reach last month", fromLongAgo(mondays, day(2026, 12, 1)), 53},
        {"daily, reach yesterday: nothing is skipped", fromLongAgo(daily(), today - 1), yearAhead},
        {"daily, reach ahead: only what came into the year", fromLongAgo(daily(), today + 300),
         yearAhead - 301},
    };
    for (const Row& r : rows) {
        SeriesList series{r.series};
        EventBook book;
        EXPECT_EQ(OccurrencesComing(series, today, kMostOccurrencesAtOnce), r.added) << r.name;
        EXPECT_EQ(ExtendSeries(series, book, today), r.added) << r.name;
        EXPECT_EQ(book.Size(), r.added) << r.name;
        EXPECT_EQ(series[0].through, RepeatHorizon(today)) << r.name;
        for (const std::string_view record : book.Records()) {
            EXPECT_GE(DateFromText(RecordDateText(record)), today) << r.name << ": " << record;
        }
    }
}

TEST(SeriesBoundTest, AnExtensionOverTheCapAddsNothingAndLeavesTheSeries) {
    const std::int32_t today = day(2027, 1, 4);
    const std::size_t yearAhead = static_cast<std::size_t>(RepeatHorizon(today) - today + 1);
    // Whole daily series up to the cap, and one of a count that fills it to the last record.
    const std::size_t whole = kMostOccurrencesAtOnce / yearAhead;
    SeriesList series(whole, fromLongAgo(daily(), day(1900, 1, 1)));
    const auto rest = static_cast<int>(kMostOccurrencesAtOnce - whole * yearAhead);
    RepeatSeries last = fromLongAgo(daily(RepeatEnd::Count, 0), day(1900, 1, 1));
    last.first = OccurrenceRecord(last.first, today);
    last.rule.count = rest;
    series.push_back(last);
    EXPECT_EQ(OccurrencesComing(series, today, kMostOccurrencesAtOnce), kMostOccurrencesAtOnce);
    EXPECT_TRUE(ExtensionFits(series, today)) << "exactly the cap";

    series.back().rule.count = rest + 1;
    EXPECT_FALSE(ExtensionFits(series, today)) << "one occurrence more";
    EXPECT_EQ(OccurrencesComing(series, today, 10), yearAhead)
        << "the count stops at the first series past its limit";
    const SeriesList before = series;
    EventBook book;
    book.Assign({RecordAt("05.01.2027", "09:00", "Plain")});
    EXPECT_EQ(ExtendSeries(series, book, today), 0u);
    EXPECT_EQ(book.Size(), 1u);
    EXPECT_TRUE(series == before) << "no series was taken on";
}

TEST_F(SeriesTest, FindsOccurrencesButNotLookAlikes) {
    struct Row {
        const char* name;
        std::string record;
        bool found;
    };
    // A record belongs to the series if its date is a day of the rule between the first record and
    // through, and its text is what the series gives for that day. So 11 January 2027 is refused
    // although it is a Monday, because through is 5 January 2027, and 10:30 is refused although 13
    // April is a day of the rule.
    const Row rows[] = {
        {"the first record", RecordAt("05.01.2026", "10:00", "Meet", "room 4"), true},
        {"a later Monday", RecordAt("13.04.2026", "10:00", "Meet", "room 4"), true},
        {"the same text on a Tuesday", RecordAt("14.04.2026", "10:00", "Meet", "room 4"), false},
        {"a Monday beyond what was put into the list",
         RecordAt("11.01.2027", "10:00", "Meet", "room 4"), false},
        {"a Monday before the first", RecordAt("29.12.2025", "10:00", "Meet", "room 4"), false},
        {"another time", RecordAt("13.04.2026", "10:30", "Meet", "room 4"), false},
        {"a plain record", RecordAt("06.01.2026", "09:00", "Plain"), false},
    };
    for (const Row& r : rows) {
        const auto place = placeOf(r.record);
        EXPECT_EQ(place.has_value(), r.found) << r.name;
        if (place) {
            EXPECT_EQ(place->day, DateFromText(RecordDateText(r.record))) << r.name;
        }
    }
}

TEST_F(SeriesTest, OnlyThisEditAndDeleteKeepTheRestOfTheSeries) {
    const std::string monday = RecordAt("13.04.2026", "10:00", "Meet", "room 4");
    const std::string moved = RecordAt("14.04.2026", "11:00", "Meet", "room 5");
    const auto place = placeOf(monday);
    ASSERT_TRUE(place);
    ChangeOneOccurrence(series_, *place, moved);
    // The moved record is still that occurrence; the day it left is not one any more.
    const auto again = placeOf(moved);
    ASSERT_TRUE(again);
    // An edited occurrence keeps the day the rule gave it, 13 April, as its key, even though its
    // record now says 14 April. The delete below goes by that day.
    EXPECT_EQ(again->day, day(2026, 4, 13));
    EXPECT_FALSE(placeOf(monday));

    RemoveOneOccurrence(series_, *again);
    EXPECT_FALSE(placeOf(moved));
    // Deleting an edited occurrence takes its entry out of changed and puts the rule's day, not
    // the 14 April of the moved record, into removed, so the day is not held as both edited and
    // deleted.
    EXPECT_EQ(series_[0].removed, std::vector<std::int32_t>{day(2026, 4, 13)});
    EXPECT_TRUE(series_[0].changed.empty());
    EXPECT_TRUE(placeOf(RecordAt("20.04.2026", "10:00", "Meet", "room 4")));
}

TEST_F(SeriesTest, AllEditChangesTheComingOccurrencesAndLeavesThePastOnes) {
    // Now is Wednesday 4 March 2026; the edit moves the 16 March meeting to Tuesday 11:00.
    const Moment now = at(2026, 3, 4, 12, 0);
    const auto place = placeOf(RecordAt("16.03.2026", "10:00", "Meet", "room 4"));
    ASSERT_TRUE(place);
    // The 9 March one was edited on its own before: it goes with the coming ones.
    ChangeOneOccurrence(series_, *placeOf(RecordAt("09.03.2026", "10:00", "Meet", "room 4")),
                        RecordAt("09.03.2026", "15:00", "Meet", "room 4"));
    RecordList all = book_.Records().ToList();
    for (auto& r : all) {
        if (r == RecordAt("09.03.2026", "10:00", "Meet", "room 4")) {
            r = RecordAt("09.03.2026", "15:00", "Meet", "room 4");
        }
    }
    book_.Assign(all);

    // The edit acts as a shift from Monday 10:00 to Tuesday 11:00, applied from the first
    // occurrence after now and not from the one it was made on. So 9 March becomes 10 March, and
    // the last is 2 March 2027, since the next Tuesday, 9 March, lies beyond 4 March 2027.
    const RecordId edited = ChangeAllOccurrences(
        series_, book_, *place, RecordAt("17.03.2026", "11:00", "Meet", "room 5"), now);
    const auto old = withTheme(book_, "Meet");
    // Past Mondays (5 January .. 2 March: 9 of them) stay; from 10 March every Tuesday at 11:00.
    ASSERT_GE(old.size(), 9u);
    EXPECT_EQ(old[8], RecordAt("02.03.2026", "10:00", "Meet", "room 4"));
    EXPECT_EQ(old[9], RecordAt("10.03.2026", "11:00", "Meet", "room 5"));
    EXPECT_EQ(old[10], RecordAt("17.03.2026", "11:00", "Meet", "room 5"));
    EXPECT_EQ(old.back(), RecordAt("02.03.2027", "11:00", "Meet", "room 5")) << "a year after now";
    EXPECT_TRUE(sorted(book_));
    const auto index = book_.IndexOf(edited);
    ASSERT_TRUE(index);
    EXPECT_EQ(book_.Records()[*index], RecordAt("17.03.2026", "11:00", "Meet", "room 5"));

    ASSERT_EQ(series_.size(), 2u);
    // The old series is kept for its past and closed on its last past Monday, that day included.
    // Without this end a later extension would put Mondays back beside the new Tuesdays.
    EXPECT_EQ(series_[0].rule.end, RepeatEnd::Until);
    EXPECT_EQ(series_[0].rule.until, day(2026, 3, 2));
    EXPECT_TRUE(series_[0].changed.empty());
    EXPECT_EQ(series_[1].first, RecordAt("10.03.2026", "11:00", "Meet", "room 5"));
    EXPECT_EQ(series_[1].rule.weekdays, 2u) << "Tuesdays";
    EXPECT_TRUE(placeOf(RecordAt("02.03.2026", "10:00", "Meet", "room 4")));
    EXPECT_TRUE(placeOf(RecordAt("24.03.2026", "11:00", "Meet", "room 5")));
}

// What "all from here" must carry into the new part: what is left of a count, the chosen days
// moved as the edited one was, and the occurrences deleted on their own, also the one just
// before where it starts and the one on that day.
TEST(SeriesSplitTest, TheNewPartGoesOnWithTheOldOnesCountDaysAndDeletions) {
    struct Row {
        const char* name;
        RepeatRule rule;
        const char* first;  // the first record's date (10:00, "Meet")
        Moment now;
        std::vector<const char*> gone;      // deleted on their own before the edit
        const char* edited;                 // the occurrence edited "all"
        const char* movedTo;                // its new date (11:00, "Moved")
        std::vector<const char*> expected;  // the dates of every record after, in order
        unsigned newWeekdays;               // of the new part (0: not weekly)
    };
    RepeatRule fiveWeeks = weekly();
    fiveWeeks.end = RepeatEnd::Count;
    fiveWeeks.count = 5;
    RepeatRule friSat = weekly(1u << 4 | 1u << 5);
    friSat.end = RepeatEnd::Count;
    friSat.count = 6;
    RepeatRule tenWeeks = weekly();
    tenWeeks.end = RepeatEnd::Until;
    tenWeeks.until = day(2026, 3, 9);
    const Row rows[] = {
        // Mondays 5 January .. 2 February; two passed on 13 January: three are left.
        {"ACountKeepsWhatIsLeft",
         fiveWeeks,
         "05.01.2026",
         at(2026, 1, 13, 12, 0),
         {},
         "26.01.2026",
         "27.01.2026",
         {"05.01.2026", "12.01.2026", "20.01.2026", "27.01.2026", "03.02.2026"},
         1u << 1},
        // Fridays and Saturdays from 9 January, six of them; moved two days on they are Sundays
        // and Mondays.
        {"WeekdaysMoveWithTheEdit",
         friSat,
         "09.01.2026",
         at(2026, 1, 12, 12, 0),
         {},
         "16.01.2026",
         "18.01.2026",
         {"09.01.2026", "10.01.2026", "18.01.2026", "19.01.2026", "25.01.2026", "26.01.2026"},
         1u << 6 | 1u},
        {"WeekdaysMoveBackToo",
         friSat,
         "09.01.2026",
         at(2026, 1, 12, 12, 0),
         {},
         "16.01.2026",
         "14.01.2026",
         {"09.01.2026", "10.01.2026", "14.01.2026", "15.01.2026", "21.01.2026", "22.01.2026"},
         1u << 2 | 1u << 3},
        // Mondays to 9 March; on 13 January the one of 19 January, the first to come, was
        // deleted: the new part starts after it, and it comes back neither old nor moved.
        {"TheFirstToComeDeletedStaysDeleted",
         tenWeeks,
         "05.01.2026",
         at(2026, 1, 13, 12, 0),
         {"19.01.2026"},
         "02.02.2026",
         "03.02.2026",
         {"05.01.2026", "12.01.2026", "27.01.2026", "03.02.2026", "10.02.2026", "17.02.2026",
          "24.02.2026", "03.03.2026", "10.03.2026"},
         1u << 1},
        // On 27 January the one of 26 January, just before the first to come, had been deleted,
        // and one after it: the old part keeps the one, the new part the other.
        {"OneDeletedJustBeforeTheSplitStaysDeleted",
         tenWeeks,
         "05.01.2026",
         at(2026, 1, 27, 12, 0),
         {"26.01.2026", "16.02.2026"},
         "02.02.2026",
         "02.02.2026",
         {"05.01.2026", "12.01.2026", "19.01.2026", "02.02.2026", "09.02.2026", "23.02.2026",
          "02.03.2026", "09.03.2026"},
         0},
    };
    for (const Row& r : rows) {
        EventBook book;
        SeriesList series;
        book.Assign({RecordAt(r.first, "10:00", "Meet")});
        MakeSeries(series, book, book.IdAt(0), r.rule, day(2026, 1, 1));
        for (const char* g : r.gone) {
            const std::string record = RecordAt(g, "10:00", "Meet");
            RemoveOneOccurrence(series, *FindSeriesOf(series, record));
            const RecordsView records = book.Records();
            book.RemoveAt(static_cast<std::size_t>(
                std::find(records.begin(), records.end(), record) - records.begin()));
        }
        const std::string edited = RecordAt(r.edited, "10:00", "Meet");
        const auto place = FindSeriesOf(series, edited);
        ASSERT_TRUE(place) << r.name;
        const bool sameDay = std::string_view(r.edited) == r.movedTo;
        ChangeAllOccurrences(series, book, *place,
                             RecordAt(r.movedTo, sameDay ? "10:00" : "11:00", "Moved"), r.now);
        std::vector<std::string> dates;
        for (const std::string_view record : book.Records()) {
            dates.emplace_back(RecordDateText(record));
        }
        EXPECT_EQ(dates, std::vector<std::string>(r.expected.begin(), r.expected.end())) << r.name;
        // The series hold exactly what the list holds, and a day later still.
        std::size_t held = 0;
        for (const RepeatSeries& s : series) {
            held += SeriesOccurrences(s, s.Start(), day(2027, 1, 1)).size();
        }
        EXPECT_EQ(held, r.expected.size()) << r.name;
        EXPECT_EQ(ExtendSeries(series, book, day(2026, 6, 1)), 0u) << r.name;
        if (r.newWeekdays != 0) {
            EXPECT_EQ(series.back().rule.weekdays, r.newWeekdays) << r.name;
        }
        EXPECT_TRUE(sorted(book)) << r.name;
    }
}

// "All" of an edit gives every occurrence only what the user changed: one edited on its own
// before keeps its own edit of whatever "all" left alone, takes what "all" changed (its own
// edit of that too: the later edit of that field wins), moves with the series, and the deleted
// stay deleted. Six Mondays from 5 January 2026 at 10:00, "Meet" in room 4.
TEST(SeriesAllEditTest, OccurrencesEditedOnTheirOwnKeepWhatTheEditLeftAlone) {
    struct Own {
        const char* day;     // the occurrence
        std::string record;  // edited on its own to this
    };
    struct Row {
        const char* name;
        Moment now;
        std::vector<Own> own;
        std::vector<const char*> gone;
        const char* edited;  // the occurrence edited with "all"
        std::string typed;
        std::vector<std::string> expected;  // every record after, in list order
        std::size_t ownLeft;                // occurrences of the new part still edited on their own
    };
    const Moment before = at(2026, 1, 1, 8, 0);
    const auto m = [](const char* date, const char* time, const char* theme = "Meet",
                      const char* content = "room 4") {
        return RecordAt(date, time, theme, content);
    };
    const Row rows[] = {
        {"AThemeForAllKeepsAnOwnTime",
         before,
         {{"19.01.2026", m("19.01.2026", "15:00")}},
         {},
         "02.02.2026",
         m("02.02.2026", "10:00", "Sync"),
         {m("05.01.2026", "10:00", "Sync"), m("12.01.2026", "10:00", "Sync"),
          m("19.01.2026", "15:00", "Sync"), m("26.01.2026", "10:00", "Sync"),
          m("02.02.2026", "10:00", "Sync"), m("09.02.2026", "10:00", "Sync")},
         1},
        {"ATimeForAllKeepsAnOwnTheme",
         before,
         {{"19.01.2026", m("19.01.2026", "10:00", "Demo")}},
         {},
         "02.02.2026",
         m("02.02.2026", "11:00"),
         {m("05.01.2026", "11:00"), m("12.01.2026", "11:00"), m("19.01.2026", "11:00", "Demo"),
          m("26.01.2026", "11:00"), m("02.02.2026", "11:00"), m("09.02.2026", "11:00")},
         1},
        {"ATimeForAllWinsOverAnOwnTimeTheOwnContentStays",
         before,
         {{"19.01.2026", m("19.01.2026", "15:00", "Meet", "room 9")}},
         {},
         "02.02.2026",
         m("02.02.2026", "11:00"),
         {m("05.01.2026", "11:00"), m("12.01.2026", "11:00"),
          m("19.01.2026", "11:00", "Meet", "room 9"), m("26.01.2026", "11:00"),
          m("02.02.2026", "11:00"), m("09.02.2026", "11:00")},
         1},
        {"AnOwnEditOfOnlyTheFieldAllChangedIsAnOwnEditNoMore",
         before,
         {{"19.01.2026", m("19.01.2026", "15:00")}},
         {},
         "02.02.2026",
         m("02.02.2026", "11:00"),
         {m("05.01.2026", "11:00"), m("12.01.2026", "11:00"), m("19.01.2026", "11:00"),
          m("26.01.2026", "11:00"), m("02.02.2026", "11:00"), m("09.02.2026", "11:00")},
         0},
        {"ADeletedOneStaysDeleted",
         before,
         {},
         {"19.01.2026"},
         "02.02.2026",
         m("02.02.2026", "10:00", "Sync"),
         {m("05.01.2026", "10:00", "Sync"), m("12.01.2026", "10:00", "Sync"),
          m("26.01.2026", "10:00", "Sync"), m("02.02.2026", "10:00", "Sync"),
          m("09.02.2026", "10:00", "Sync")},
         0},
        // Two days on: Wednesdays; the own one keeps its time, the deleted one stays out.
        {"AShiftMovesOwnEditsAndDeletionsAlike",
         before,
         {{"19.01.2026", m("19.01.2026", "15:00")}},
         {"26.01.2026"},
         "02.02.2026",
         m("04.02.2026", "10:00"),
         {m("07.01.2026", "10:00"), m("14.01.2026", "10:00"), m("21.01.2026", "15:00"),
          m("04.02.2026", "10:00"), m("11.02.2026", "10:00")},
         1},
        {"AnOwnDayMovesByTheShiftToo",
         before,
         {{"19.01.2026", m("20.01.2026", "10:00")}},
         {},
         "02.02.2026",
         m("03.02.2026", "10:00"),
         {m("06.01.2026", "10:00"), m("13.01.2026", "10:00"), m("21.01.2026", "10:00"),
          m("27.01.2026", "10:00"), m("03.02.2026", "10:00"), m("10.02.2026", "10:00")},
         1},
        // The one edited was moved to Wednesday 15:00 on its own: a new theme for all moves
        // neither the day nor the time of the others.
        {"AllOfAnOwnOneGivesOnlyWhatChangedInTheEditor",
         before,
         {{"19.01.2026", m("21.01.2026", "15:00")}},
         {},
         "19.01.2026",
         m("21.01.2026", "15:00", "Sync"),
         {m("05.01.2026", "10:00", "Sync"), m("12.01.2026", "10:00", "Sync"),
          m("21.01.2026", "15:00", "Sync"), m("26.01.2026", "10:00", "Sync"),
          m("02.02.2026", "10:00", "Sync"), m("09.02.2026", "10:00", "Sync")},
         1},
        // Two have passed on 13 January: the own edit of the past one stays as it was.
        {"OnlyTheNewPartTakesTheEdit",
         at(2026, 1, 13, 12, 0),
         {{"05.01.2026", m("05.01.2026", "15:00")}, {"26.01.2026", m("26.01.2026", "15:00")}},
         {},
         "02.02.2026",
         m("02.02.2026", "10:00", "Sync"),
         {m("05.01.2026", "15:00"), m("12.01.2026", "10:00"), m("19.01.2026", "10:00", "Sync"),
          m("26.01.2026", "15:00", "Sync"), m("02.02.2026", "10:00", "Sync"),
          m("09.02.2026", "10:00", "Sync")},
         1},
    };
    RepeatRule sixWeeks = weekly();
    sixWeeks.end = RepeatEnd::Count;
    sixWeeks.count = 6;
    for (const Row& r : rows) {
        EventBook book;
        SeriesList series;
        book.Assign({m("05.01.2026", "10:00")});
        MakeSeries(series, book, book.IdAt(0), sixWeeks, day(2026, 1, 1));
        const auto replace = [&](const std::string& from, const std::string& to) {
            RecordList all = book.Records().ToList();
            std::replace(all.begin(), all.end(), from, to);
            book.Assign(all);
            book.Sort();
        };
        for (const Own& o : r.own) {
            const std::string record = m(o.day, "10:00");
            ChangeOneOccurrence(series, *FindSeriesOf(series, record), o.record);
            replace(record, o.record);
        }
        for (const char* g : r.gone) {
            const std::string record = m(g, "10:00");
            RemoveOneOccurrence(series, *FindSeriesOf(series, record));
            const RecordsView records = book.Records();
            book.RemoveAt(static_cast<std::size_t>(
                std::find(records.begin(), records.end(), record) - records.begin()));
        }
        std::string edited = m(r.edited, "10:00");
        for (const Own& o : r.own) {
            edited = std::string_view(o.day) == r.edited ? o.record : edited;
        }
        const auto place = FindSeriesOf(series, edited);
        ASSERT_TRUE(place) << r.name;
        const RecordId standing = ChangeAllOccurrences(series, book, *place, r.typed, r.now);

        EXPECT_EQ(book.Records().ToList(), r.expected) << r.name;
        const auto index = book.IndexOf(standing);
        ASSERT_TRUE(index) << r.name;
        EXPECT_EQ(book.Records()[*index], r.typed) << r.name << ": stands for the one edited";
        EXPECT_EQ(series.back().changed.size(), r.ownLeft) << r.name;
        // The series hold exactly what the list holds, each record found as theirs.
        RecordList held;
        for (const RepeatSeries& s : series) {
            for (EventRecord& e : SeriesOccurrences(s, s.Start(), day(2027, 1, 1))) {
                held.push_back(std::move(e));
            }
        }
        EXPECT_EQ(held, r.expected) << r.name;
        for (const std::string& e : r.expected) {
            EXPECT_TRUE(FindSeriesOf(series, e)) << r.name << ": " << e;
        }
        EXPECT_EQ(ExtendSeries(series, book, day(2026, 1, 20)), 0u) << r.name;
    }
}

// Where the move takes an occurrence edited on its own: past the last day the list held (it
// is held, and no later extension adds the rule's own record beside it), or onto a day the new
// rule does not have (a monthly one moved off a month's end: it stays as a plain record).
TEST(SeriesAllEditTest, AnOwnOneMovedPastTheReachOrOffTheRuleStaysInTheList) {
    struct Row {
        const char* name;
        RepeatRule rule;
        const char* first;
        const char* own;  // edited on its own to 15:00
        const char* edited;
        const char* movedTo;
        const char* expected;  // where the own one is after
        bool ofSeries;
    };
    RepeatRule monthly;
    monthly.frequency = RepeatFrequency::Monthly;
    monthly.end = RepeatEnd::Count;
    monthly.count = 4;
    const Row rows[] = {
        {"APastTheReach", daily(), "01.01.2026", "01.01.2027", "05.01.2026", "06.01.2026",
         "02.01.2027", true},
        {"OffTheRule", monthly, "01.01.2026", "01.03.2026", "01.01.2026", "31.12.2025",
         "28.02.2026", false},
    };
    for (const Row& r : rows) {
        EventBook book;
        SeriesList series;
        book.Assign({RecordAt(r.first, "10:00", "Meet")});
        MakeSeries(series, book, book.IdAt(0), r.rule, day(2026, 1, 1));
        const std::string own = RecordAt(r.own, "10:00", "Meet");
        ChangeOneOccurrence(series, *FindSeriesOf(series, own), RecordAt(r.own, "15:00", "Meet"));
        RecordList all = book.Records().ToList();
        std::replace(all.begin(), all.end(), own, RecordAt(r.own, "15:00", "Meet"));
        book.Assign(all);
        book.Sort();
        ChangeAllOccurrences(series, book,
                             *FindSeriesOf(series, RecordAt(r.edited, "10:00", "Meet")),
                             RecordAt(r.movedTo, "10:00", "Meet"), at(2025, 12, 31, 8, 0));
        const std::string moved = RecordAt(r.expected, "15:00", "Meet");
        const RecordsView records = book.Records();
        EXPECT_EQ(std::count(records.begin(), records.end(), moved), 1) << r.name;
        EXPECT_EQ(FindSeriesOf(series, moved).has_value(), r.ofSeries) << r.name;
        EXPECT_TRUE(sorted(book)) << r.name;
        ExtendSeries(series, book, day(2026, 1, 3));
        const RecordsView extended = book.Records();
        const auto sameDay =
            std::count_if(extended.begin(), extended.end(),
                          [&](std::string_view x) { return RecordDateText(x) == r.expected; });
        EXPECT_EQ(sameDay, 1) << r.name << ": nothing beside it";
    }
}

TEST_F(SeriesTest, AllEditBeforeTheFirstReplacesTheWholeSeries) {
    const Moment now = at(2026, 1, 1, 8, 0);
    const auto place = placeOf(RecordAt("05.01.2026", "10:00", "Meet", "room 4"));
    ASSERT_TRUE(place);
    // No occurrence lies before 1 January, so there is no past to keep and the old series goes
    // altogether. The 53 records run to 4 January 2027, which is later than a year after now: the
    // replacement reaches as far as the series it replaces.
    ChangeAllOccurrences(series_, book_, *place, RecordAt("05.01.2026", "10:00", "Standup"), now);
    EXPECT_TRUE(withTheme(book_, "Meet").empty());
    EXPECT_EQ(withTheme(book_, "Standup").size(), 53u);
    ASSERT_EQ(series_.size(), 1u);
}

TEST_F(SeriesTest, AllDeleteRemovesTheComingOccurrencesAndEndsTheSeries) {
    const Moment now = at(2026, 3, 4, 12, 0);
    const auto place = placeOf(RecordAt("30.03.2026", "10:00", "Meet", "room 4"));
    ASSERT_TRUE(place);
    // The place is 30 March, yet 9, 16 and 23 March go too: the delete starts at the first
    // occurrence after now, and the nine up to 2 March stay. The series stays in the list as well,
    // but with an end, so the extension below finds no more days for it.
    RemoveAllOccurrences(series_, book_, *place, now);
    const auto left = withTheme(book_, "Meet");
    ASSERT_EQ(left.size(), 9u);
    EXPECT_EQ(left.back(), RecordAt("02.03.2026", "10:00", "Meet", "room 4"));
    EXPECT_EQ(withTheme(book_, "Plain").size(), 2u);
    ASSERT_EQ(series_.size(), 1u);
    EXPECT_EQ(ExtendSeries(series_, book_, day(2026, 6, 1)), 0u) << "an ended series stays ended";

    // Deleting all before the first occurrence has come leaves no series at all.
    SeriesList other;
    EventBook fresh;
    fresh.Assign({RecordAt("05.01.2026", "10:00", "Meet")});
    MakeSeries(other, fresh, fresh.IdAt(0), weekly(), today_);
    RemoveAllOccurrences(other, fresh,
                         *FindSeriesOf(other, RecordAt("12.01.2026", "10:00", "Meet")),
                         at(2026, 1, 1, 0, 0));
    EXPECT_TRUE(other.empty());
    EXPECT_TRUE(fresh.Empty());
}

TEST_F(SeriesTest, ANewRuleTakesEffectFromTheDayTheAnswerSays) {
    // Now is Wednesday 4 March 2026: 9 March is the first Monday still to come. The 9 March one
    // was deleted on its own, the 23 March one edited on its own.
    const Moment now = at(2026, 3, 4, 12, 0);
    RemoveOneOccurrence(series_, *placeOf(RecordAt("09.03.2026", "10:00", "Meet", "room 4")));
    book_.Remove(*idOf(RecordAt("09.03.2026", "10:00", "Meet", "room 4")));
    ChangeOneOccurrence(series_, *placeOf(RecordAt("23.03.2026", "10:00", "Meet", "room 4")),
                        RecordAt("23.03.2026", "15:00", "Meet", "room 4"));
    RecordList all = book_.Records().ToList();
    std::replace(all.begin(), all.end(), RecordAt("23.03.2026", "10:00", "Meet", "room 4"),
                 RecordAt("23.03.2026", "15:00", "Meet", "room 4"));
    book_.Assign(all);
    const RepeatSeries before = series_.front();
    RepeatRule mondaysAndThursdays = weekly(1u | 1u << 3);

    struct Row {
        const char* name;
        const char* clicked;  // the occurrence "Повторять..." was given on
        bool thisOnward;
        std::int32_t from;   // the day the new rule starts on
        std::size_t series;  // series after the change
    };
    // From a coming occurrence, a change for all starts at the first coming one that was not
    // deleted: 9 March is in removed, so 16 March. From a past one it starts at that one, here 2
    // February. A change from the very first day leaves nothing for the old series, hence one
    // series instead of two.
    const Row rows[] = {
        {"ThisOnwardFromAComingOne", "30.03.2026", true, day(2026, 3, 30), 2},
        {"AllFromTheFirstToComeNotDeleted", "30.03.2026", false, day(2026, 3, 16), 2},
        {"AllFromAPastOneIsFromThatOne", "02.02.2026", false, day(2026, 2, 2), 2},
        {"ThisOnwardFromTheFirstReplacesTheWhole", "05.01.2026", true, day(2026, 1, 5), 1},
    };
    for (const Row& r : rows) {
        series_ = {before};
        book_.Assign(all);
        const auto place = placeOf(RecordAt(r.clicked, "10:00", "Meet", "room 4"));
        ASSERT_TRUE(place) << r.name;
        const std::int32_t from = RuleChangeDay(series_.front(), *place, r.thisOnward, now);
        EXPECT_EQ(from, r.from) << r.name;
        ChangeRuleFrom(series_, book_, *place, from, mondaysAndThursdays, now);
        ASSERT_EQ(series_.size(), r.series) << r.name;
        const RepeatSeries& next = series_.back();
        EXPECT_EQ(next.first, OccurrenceRecord(before.first, from)) << r.name;
        EXPECT_EQ(next.rule, mondaysAndThursdays) << r.name;
        EXPECT_TRUE(next.removed.empty() && next.changed.empty()) << r.name << ": given up";
        // In the last row the old rule has no occurrence before from, so there would be no value
        // to dereference. The day comes from the rule alone, without the removed days: for a start
        // on 16 March the old rule ends on 9 March, although that occurrence was deleted.
        if (r.series == 2) {
            EXPECT_EQ(series_.front().rule.until,
                      *LastOccurrenceBefore(before.rule, before.Start(), from))
                << r.name << ": the old rule ends before";
        }
        // Every Meet record is an occurrence of one of the series, and every day of the new
        // rule from its start up to a year after now is in the list.
        const auto meets = withTheme(book_, "Meet");
        for (const std::string& m : meets) {
            EXPECT_TRUE(placeOf(m)) << r.name << ": " << m;
        }
        for (const std::int32_t d :
             OccurrenceDays(next.rule, next.Start(), from, RepeatHorizon(day(2026, 3, 4)))) {
            EXPECT_TRUE(idOf(OccurrenceRecord(next.first, d))) << r.name << ": day " << d;
        }
        EXPECT_TRUE(sorted(book_)) << r.name;
    }
}

TEST_F(SeriesTest, NoRepeatTakesTheComingOccurrencesAndKeepsThePast) {
    struct Row {
        const char* name;
        Moment now;
        std::int32_t from;
        std::optional<std::int32_t> removedAlone;  // an occurrence deleted on its own before
        std::optional<int> count;                  // the series ends after this many
        std::int32_t cut;
        bool keepsCut;
        std::size_t removed;
        std::size_t left;  // Meet records after
    };
    const Row rows[] = {
        // Mondays 5 January 2026 .. 4 January 2027: 53; three have passed on 20 January.
        {"FromAComingOneTheRestGo",
         at(2026, 1, 20, 12, 0),
         day(2026, 1, 26),
         {},
         {},
         day(2026, 1, 26),
         false,
         50,
         3},
        {"FromAPastOneOnlyTheComingGo",
         at(2026, 1, 20, 12, 0),
         day(2026, 1, 12),
         {},
         {},
         day(2026, 1, 26),
         false,
         50,
         3},
        {"TodaysStillToComeGoesToo",
         at(2026, 1, 19, 9, 0),
         day(2026, 1, 12),
         {},
         {},
         day(2026, 1, 19),
         false,
         51,
         2},
        {"ACountEndsWithThePast",
         at(2026, 1, 20, 12, 0),
         day(2026, 1, 12),
         {},
         10,
         day(2026, 1, 26),
         false,
         7,
         3},
        {"NoneHasComeTheFirstStaysAlone",
         at(2026, 1, 1, 8, 0),
         day(2026, 1, 5),
         {},
         {},
         day(2026, 1, 5),
         true,
         52,
         1},
        {"TheFirstDeletedTheNextStaysAlone",
         at(2026, 1, 1, 8, 0),
         day(2026, 1, 5),
         day(2026, 1, 5),
         {},
         day(2026, 1, 12),
         true,
         51,
         1},
    };
    for (const Row& r : rows) {
        series_.clear();
        RepeatRule rule = weekly();
        if (r.count) {
            rule.end = RepeatEnd::Count;
            rule.count = *r.count;
        }
        book_.Assign({RecordAt("06.01.2026", "09:00", "Plain"),
                      RecordAt("05.01.2026", "10:00", "Meet", "room 4")});
        MakeSeries(series_, book_, book_.IdAt(1), rule, today_);
        if (r.removedAlone) {
            const std::string gone = OccurrenceRecord(series_[0].first, *r.removedAlone);
            RemoveOneOccurrence(series_, *placeOf(gone));
            book_.Remove(*idOf(gone));
        }
        const RepeatSeries before = series_[0];
        const SeriesStop stop = PlanSeriesStop(before, book_.Records(), r.from, r.now);
        ASSERT_TRUE(stop.cut) << r.name;
        EXPECT_EQ(*stop.cut, r.cut) << r.name;
        EXPECT_EQ(stop.keepsCut, r.keepsCut) << r.name;
        EXPECT_EQ(stop.removed, r.removed) << r.name;
        const std::size_t size = book_.Size();
        StopSeries(series_, book_, SeriesPlace{0, r.from}, stop);
        EXPECT_EQ(book_.Size(), size - r.removed) << r.name << ": as many as the question said";
        const auto meets = withTheme(book_, "Meet");
        EXPECT_EQ(meets.size(), r.left) << r.name;
        EXPECT_EQ(withTheme(book_, "Plain").size(), 1u) << r.name;
        if (r.keepsCut) {
            EXPECT_TRUE(series_.empty()) << r.name;
            EXPECT_EQ(meets, std::vector<std::string>{OccurrenceRecord(before.first, r.cut)})
                << r.name;
            continue;
        }
        ASSERT_EQ(series_.size(), 1u) << r.name;
        EXPECT_EQ(SeriesOccurrences(series_[0], before.Start(), day(2028, 1, 1)).size(), r.left)
            << r.name << ": the series holds the past ones alone";
        EXPECT_EQ(ExtendSeries(series_, book_, day(2026, 9, 1)), 0u) << r.name << ": ended";
    }

    // A series whose occurrences have all passed has nothing to stop.
    RepeatSeries ended;
    ended.first = RecordAt("05.01.2026", "10:00", "Meet");
    ended.rule = weekly();
    ended.rule.end = RepeatEnd::Count;
    ended.rule.count = 3;
    ended.through = day(2027, 1, 5);
    EXPECT_FALSE(PlanSeriesStop(ended, book_.Records(), day(2026, 1, 5), at(2026, 3, 1, 0, 0)).cut);
}

TEST(SeriesRuleTest, ACountGoesOnWithWhatIsLeftOfIt) {
    RepeatSeries s;
    s.first = RecordAt("05.01.2026", "10:00", "Meet");
    s.rule = weekly();
    s.rule.end = RepeatEnd::Count;
    s.rule.count = 10;
    // Occurrences before the given day use up the count: 5, 12 and 19 January are gone by 26
    // January, so 7 of the 10 are left. On the first day none is used up yet.
    EXPECT_EQ(RuleGoingOnFrom(s, day(2026, 1, 5)).count, 10);
    EXPECT_EQ(RuleGoingOnFrom(s, day(2026, 1, 26)).count, 7);
    s.rule.end = RepeatEnd::Until;
    s.rule.until = day(2026, 6, 1);
    EXPECT_EQ(RuleGoingOnFrom(s, day(2026, 1, 26)), s.rule) << "a date end stays as it was";
}

TEST(SeriesRecordsTest, OnlyFixedLayoutRecordsStartASeries) {
    EXPECT_TRUE(CanStartSeries(RecordAt("29.02.2028", "23:59", "T")));
    EXPECT_FALSE(CanStartSeries(RecordAt("29.02.2027", "10:00", "T"))) << "no such day";
    EXPECT_FALSE(CanStartSeries(RecordAt("1.02.2027", "10:00", "T"))) << "not in the fixed layout";
    EXPECT_FALSE(CanStartSeries("05.01.2026     10:00")) << "no theme";
    EXPECT_EQ(OccurrenceRecord(RecordAt("05.01.2026", "10:00", "T", "c$$d"), day(2027, 12, 31)),
              RecordAt("31.12.2027", "10:00", "T", "c$$d"));
    // A year ahead is the same calendar date, and 29 February, which 2029 doesn't have, falls back
    // to the 28th.
    EXPECT_EQ(RepeatHorizon(day(2028, 2, 29)), day(2029, 2, 28));
}

}  // namespace
}  // namespace orvenda

namespace orvenda {
namespace {

// However the records stood, the extension leaves the list exactly as appending the new
// occurrences and sorting the whole list would.
TEST(SeriesExtensionOrderTest, EndsAsSortListLeavesIt) {
    struct Row {
        const char* name;
        RecordList records;
        bool sortedFirst;  // sorted by the program before (known to be in order)
    };
    // The series reaches 5 January 2027 at first and 5 February 2027 after the extension. Far, on
    // 1 June 2027, comes after the new records, so they can't simply go at the end. Same shares 11
    // January at 10:00 with a new one, so the tie has to fall as the full sort would put it.
    const Row rows[] = {
        {"in order, every new one after the last", {RecordAt("01.02.2026", "09:00", "P")}, true},
        {"in order, a record beyond the year ahead",
         {RecordAt("01.02.2026", "09:00", "P"), RecordAt("01.06.2027", "09:00", "Far")},
         true},
        {"in order, a record at the same minute as a new one",
         {RecordAt("01.02.2026", "09:00", "P"), RecordAt("11.01.2027", "10:00", "Same")},
         true},
        {"in file order",
         {RecordAt("01.06.2027", "09:00", "Far"), RecordAt("01.02.2026", "09:00", "P")},
         false},
    };
    for (const Row& r : rows) {
        EventBook book;
        book.Assign(r.records);
        SeriesList series;
        const RecordId first = book.Append(RecordAt("05.01.2026", "10:00", "Meet"));
        RepeatRule rule;
        rule.frequency = RepeatFrequency::Weekly;
        MakeSeries(series, book, first, rule, EncodeDate(2026, 1, 5));
        if (!r.sortedFirst) {
            RecordList shuffled = book.Records().ToList();
            std::swap(shuffled.front(), shuffled.back());
            book.Assign(shuffled);
        }
        // Built before ExtendSeries changes the book: the records as they stand, then the Mondays
        // from the day after through, which are 11, 18 and 25 January and 1 February 2027, then
        // one full sort. The ids are there for the sort call, and their values are not compared.
        RecordList expected = book.Records().ToList();
        for (const std::int32_t d : OccurrenceDays(
                 rule, EncodeDate(2026, 1, 5), EncodeDate(2027, 1, 6), EncodeDate(2027, 2, 5))) {
            expected.push_back(OccurrenceRecord(series[0].first, d));
        }
        RecordIdList ids(expected.size());
        SortRecordsWithIds(expected, ids);
        EXPECT_EQ(ExtendSeries(series, book, EncodeDate(2026, 2, 5)), 4u) << r.name;
        EXPECT_EQ(book.Records().ToList(), expected) << r.name;
        EXPECT_TRUE(book.KnownOrdered()) << r.name;
    }
}

}  // namespace
}  // namespace orvenda
