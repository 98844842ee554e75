// Another client's event edited over its copy: what the record holds changes, in the event's
// own terms; nothing else does.
#include "exchange/EventEdit.h"

#include <gtest/gtest.h>
#include <libical/ical.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "core/EventRecord.h"
#include "core/Moment.h"
#include "exchange/ICalendar.h"

namespace orvenda {
namespace {

// Puts changes of list records through EditedServerCopy and SeriesWithChanges and searches the
// calendar text that comes back. The event's time lines vary, while its UID, summary and place are
// fixed here, so a test can tell what was changed from what had to survive. Single events are
// driven by a table; series have tests of their own, which look for overrides and excluded dates
// and read an edited series back through the importer. Records hold local time, so the tests run
// with the zone set to Moscow.
std::string calendarOf(const std::string& lines) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//peer//test//EN\r\nBEGIN:VEVENT\r\n"
           "UID:e1@peer\r\nDTSTAMP:20260101T000000Z\r\n" +
           lines + "SUMMARY:Talk\r\nLOCATION:Hall\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// Moscow is three hours ahead of UTC on the dates used, so an event at 09:00Z stands in its record
// as 12:00. The expected lines hold only under this zone.
class MoscowTime : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("TZ", "Europe/Moscow", 1);
        ::tzset();
    }
    void TearDown() override {
        ::unsetenv("TZ");
        ::tzset();
    }
};

// One edit of a single event: oldRecord must match the event as it reads in Moscow time, and the
// difference to newRecord is the change asked for.
struct EditRow {
    const char* name;
    std::string lines;             // the event's start and end as the other client wrote them
    std::string oldRecord;         // what the list showed
    std::string newRecord;         // what the user made of it
    std::vector<std::string> has;  // lines the edited copy holds
    // Pieces that must not occur anywhere in the copy, whole lines or just a property's name.
    std::vector<std::string> hasNot;
};

// In the Berlin row 10:00 there is 12:00 in Moscow; the record moves to 13:00, so the start
// becomes 11:00 and the end moves by the same hour, 11:30 to 12:30. A day-long event given a time
// keeps its length: the 15th to the 18th is three days, so a start on the 16th at 09:30 ends on
// the 19th at 09:30.
const EditRow kEdits[] = {
    {"UtcStaysUtc",
     "DTSTART:20300115T090000Z\r\nDTEND:20300115T100000Z\r\n",
     "15.01.2030     12:00     Talk$$",
     "15.01.2030     14:30     Talk$$",
     {"DTSTART:20300115T113000Z", "DTEND:20300115T123000Z", "LOCATION:Hall", "SUMMARY:Talk"},
     {}},
    {"FloatingStaysFloating",
     "DTSTART:20300115T120000\r\nDURATION:PT45M\r\n",
     "15.01.2030     12:00     Talk$$",
     "17.01.2030     09:00     Talk$$",
     {"DTSTART:20300117T090000", "DURATION:PT45M"},
     {"DTEND"}},
    {"ZonedMovesInItsZone",
     "DTSTART;TZID=Europe/Berlin:20300115T100000\r\nDTEND;TZID=Europe/Berlin:20300115T113000\r\n",
     "15.01.2030     12:00     Talk$$",
     "15.01.2030     13:00     Talk$$",
     {"DTSTART;TZID=Europe/Berlin:20300115T110000", "DTEND;TZID=Europe/Berlin:20300115T123000"},
     {}},
    {"RenameLeavesTheTimeAlone",
     "DTSTART;TZID=America/New_York:20300115T100000\r\nDURATION:PT1H\r\n",
     "15.01.2030     18:00     Talk$$",
     "15.01.2030     18:00     Keynote$$notes",
     {"DTSTART;TZID=America/New_York:20300115T100000", "SUMMARY:Keynote", "DESCRIPTION:notes",
      "SEQUENCE:1"},
     {"SUMMARY:Talk"}},
    {"DayLongStaysADay",
     "DTSTART;VALUE=DATE:20300115\r\nDTEND;VALUE=DATE:20300116\r\n",
     "15.01.2030     00:00     Talk$$",
     "20.01.2030     00:00     Talk$$",
     {"DTSTART;VALUE=DATE:20300120", "DTEND;VALUE=DATE:20300121"},
     {}},
    {"DayLongGivenATimeEndsAtThatTimeToo",
     "DTSTART;VALUE=DATE:20300115\r\nDTEND;VALUE=DATE:20300116\r\n",
     "15.01.2030     00:00     Talk$$",
     "15.01.2030     10:00     Talk$$",
     {"DTSTART:20300115T100000", "DTEND:20300116T100000"},
     {"VALUE=DATE"}},
    {"DaysLongGivenATimeKeepsItsDays",
     "DTSTART;VALUE=DATE:20300115\r\nDTEND;VALUE=DATE:20300118\r\n",
     "15.01.2030     00:00     Holiday$$",
     "16.01.2030     09:30     Holiday$$",
     {"DTSTART:20300116T093000", "DTEND:20300119T093000"},
     {"VALUE=DATE"}},
    {"DayLongWithADurationGivenATime",
     "DTSTART;VALUE=DATE:20300115\r\nDURATION:P1D\r\n",
     "15.01.2030     00:00     Talk$$",
     "15.01.2030     18:00     Talk$$",
     {"DTSTART:20300115T180000", "DURATION:P1D"},
     {"VALUE=DATE", "DTEND"}},
};

// Whether DTSTART and DTEND of every event in text are of one value type, as RFC 5545 asks.
bool StartAndEndAgree(const std::string& text) {
    icalcomponent* root = icalparser_parse_string(text.c_str());
    if (root == nullptr) {
        return false;
    }
    // Stays true for an event without DTEND, so the rows that use DURATION pass.
    bool agree = true;
    for (icalcomponent* e = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT);
         e != nullptr; e = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
        icalproperty* start = icalcomponent_get_first_property(e, ICAL_DTSTART_PROPERTY);
        icalproperty* end = icalcomponent_get_first_property(e, ICAL_DTEND_PROPERTY);
        if (start != nullptr && end != nullptr) {
            // Reads a plain date as well as a date with time; is_date then tells which of the two
            // it was.
            const icaltimetype s = icalvalue_get_datetimedate(icalproperty_get_value(start));
            const icaltimetype t = icalvalue_get_datetimedate(icalproperty_get_value(end));
            // An end equal to the start is accepted, an earlier one is not.
            agree = agree && s.is_date == t.is_date && icaltime_compare(s, t) <= 0;
        }
    }
    // The properties read above belong to this tree, so it is freed only after the last of them is
    // used.
    icalcomponent_free(root);
    return agree;
}

// MoscowTime already brings in ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring that base in a second time.
class EventEdit : public MoscowTime, public ::testing::WithParamInterface<EditRow> {};

TEST_P(EventEdit, ChangesOnlyWhatTheRecordHolds) {
    const EditRow& row = GetParam();
    const std::string edited =
        EditedServerCopy(calendarOf(row.lines), row.oldRecord, row.newRecord, 47000.0);
    // An empty text is how the edit says it was refused.
    ASSERT_FALSE(edited.empty());
    for (const std::string& line : row.has) {
        // The line end is part of the search: "DTSTART:20300117T090000" is then not found in a
        // line ending in Z, so a floating time turned into UTC fails.
        EXPECT_NE(edited.find(line + "\r\n"), std::string::npos) << line << " in\n" << edited;
    }
    for (const std::string& line : row.hasNot) {
        // Searched without a line end, so "DTEND" rules out the property whatever its value.
        EXPECT_EQ(edited.find(line), std::string::npos) << line << " in\n" << edited;
    }
    EXPECT_NE(edited.find("UID:e1@peer"), std::string::npos);
    EXPECT_TRUE(StartAndEndAgree(edited)) << "a start and an end of two kinds, or reversed\n"
                                          << edited;
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Rows, EventEdit, ::testing::ValuesIn(kEdits),
                         [](const auto& info) { return std::string(info.param.name); });

// Each function refuses the other's kind of event with an empty text. The old record does match
// the event in both calls, so the refusal comes from the rule being there or missing, not from a
// record that was not found.
TEST_F(MoscowTime, ASeriesIsNeverEditedAsOnePlainEvent) {
    const std::string series = calendarOf("DTSTART:20300115T120000\r\nRRULE:FREQ=WEEKLY\r\n");
    EXPECT_TRUE(EditedServerCopy(series, "15.01.2030     12:00     Talk$$",
                                 "15.01.2030     12:00     Other$$", 47000.0)
                    .empty());
    // A change without a new record asks for the occurrence to be removed.
    EXPECT_TRUE(SeriesWithChanges(calendarOf("DTSTART:20300115T120000\r\n"),
                                  {{"15.01.2030     12:00     Talk$$", std::nullopt}}, 47000.0)
                    .empty());
}

// A rename leaves the time where the rule put it: the override stands on the occurrence renamed,
// in the series' own terms, and the list read back shows that day renamed and the others not.
TEST_F(MoscowTime, ARenamedOccurrenceIsOverriddenOnItsOwnDay) {
    struct Row {
        const char* name;
        std::string lines;             // the series' start, end and rule
        std::string oldRecord;         // the second occurrence as the list showed it
        std::string newRecord;         // renamed
        std::vector<std::string> has;  // lines of the override
    };
    // Each series starts on 15.01 and repeats weekly, so the second occurrence is on 22.01.
    // RECURRENCE-ID must take the form of the series' own DTSTART: with its zone, in UTC, floating
    // or as a plain date.
    const Row rows[] = {
        {"Floating",
         "DTSTART:20300115T120000\r\nDTEND:20300115T130000\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\n",
         "22.01.2030     12:00     Talk$$",
         "22.01.2030     12:00     Keynote$$",
         {"RECURRENCE-ID:20300122T120000", "DTSTART:20300122T120000", "DTEND:20300122T130000"}},
        {"InItsZone",
         "DTSTART;TZID=Europe/Berlin:20300115T100000\r\n"
         "DTEND;TZID=Europe/Berlin:20300115T113000\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\n",
         "22.01.2030     12:00     Talk$$",
         "22.01.2030     12:00     Keynote$$notes",
         {"RECURRENCE-ID;TZID=Europe/Berlin:20300122T100000",
          "DTSTART;TZID=Europe/Berlin:20300122T100000", "DTEND;TZID=Europe/Berlin:20300122T113000",
          "DESCRIPTION:notes"}},
        {"Utc",
         "DTSTART:20300115T090000Z\r\nDURATION:PT1H\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\n",
         "22.01.2030     12:00     Talk$$",
         "22.01.2030     12:00     Keynote$$",
         {"RECURRENCE-ID:20300122T090000Z", "DTSTART:20300122T090000Z", "DURATION:PT1H"}},
        {"DayLong",
         "DTSTART;VALUE=DATE:20300115\r\nDTEND;VALUE=DATE:20300116\r\n"
         "RRULE:FREQ=WEEKLY;COUNT=4\r\n",
         "22.01.2030     00:00     Talk$$",
         "22.01.2030     00:00     Keynote$$",
         {"RECURRENCE-ID;VALUE=DATE:20300122", "DTSTART;VALUE=DATE:20300122",
          "DTEND;VALUE=DATE:20300123"}},
    };
    // Five days before the first occurrence, so all four lie ahead of it.
    const Moment now = EncodeMoment({2030, 1, 10, 12, 0, 0, 0});
    for (const Row& r : rows) {
        const std::string edited =
            SeriesWithChanges(calendarOf(r.lines), {{r.oldRecord, r.newRecord}}, now);
        ASSERT_FALSE(edited.empty()) << r.name;
        const std::size_t at = edited.find("RECURRENCE-ID");
        ASSERT_NE(at, std::string::npos) << r.name << "\n" << edited;
        // RECURRENCE-ID stands inside the override, so its beginning is searched backwards from
        // there. Cutting the event out keeps the series' own lines from answering for it:
        // "DURATION:PT1H" stands in both.
        const std::size_t from = edited.rfind("BEGIN:VEVENT", at);
        const std::string override = edited.substr(from, edited.find("END:VEVENT", at) - from);
        for (const std::string& line : r.has) {
            EXPECT_NE(override.find(line + "\r\n"), std::string::npos)
                << r.name << ": " << line << " in\n"
                << override;
        }
        EXPECT_NE(override.find("SUMMARY:Keynote"), std::string::npos) << r.name;

        // Reads the edited text back as a calendar, to show that the override takes the place of
        // its occurrence and does not add a fifth one.
        const ImportResult read = ImportCalendarText(edited, now);
        std::vector<std::string> shown;
        for (const EventRecord& record : read.records) {
            shown.push_back(std::string(RecordDateText(record)) + " " +
                            std::string(RecordTheme(record)));
        }
        EXPECT_EQ(shown, (std::vector<std::string>{"15.01.2030 Talk", "22.01.2030 Keynote",
                                                   "29.01.2030 Talk", "05.02.2030 Talk"}))
            << r.name;
    }
}

// One occurrence goes through three edits: moved to 15:00, moved on to the 23rd, then removed. It
// stays known by the time the rule gave it, 22.01 at 12:00, wherever it has been moved since.
TEST_F(MoscowTime, AnOverrideEditedAgainIsThatOverride) {
    const std::string series = calendarOf("DTSTART:20300115T120000\r\nRRULE:FREQ=WEEKLY\r\n");
    const std::string once = SeriesWithChanges(
        series, {{"22.01.2030     12:00     Talk$$", "22.01.2030     15:00     Talk$$"}}, 47000.0);
    // The old record is now the moved one, so the occurrence has to be found through its override;
    // the rule itself gives nothing at 15:00.
    const std::string twice = SeriesWithChanges(
        once, {{"22.01.2030     15:00     Talk$$", "23.01.2030     15:00     Talk$$"}}, 47000.0);
    // The ID's first place is also that of the last RECURRENCE-ID, so a second override added
    // after it would part the two.
    EXPECT_EQ(twice.find("RECURRENCE-ID:20300122T120000"), twice.rfind("RECURRENCE-ID"))
        << "one override of that occurrence\n"
        << twice;
    EXPECT_NE(twice.find("DTSTART:20300123T150000"), std::string::npos) << twice;
    const std::string removed =
        SeriesWithChanges(twice, {{"23.01.2030     15:00     Talk$$", std::nullopt}}, 47000.0);
    // Dropping the override alone would let the rule bring the occurrence back on the 22nd at
    // 12:00, so that time, not the 23rd, must be excluded as well.
    EXPECT_EQ(removed.find("RECURRENCE-ID"), std::string::npos) << removed;
    EXPECT_NE(removed.find("EXDATE:20300122T120000"), std::string::npos) << removed;
}

}  // namespace
}  // namespace orvenda
