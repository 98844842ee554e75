// Records to iCalendar and back through libical: mapping, identity, repeats, bad input, files.
#include <gtest/gtest.h>
#include <libical/ical.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "core/Conversions.h"
#include "core/Cp1251Text.h"
#include "core/EventRecord.h"
#include "exchange/ICalendar.h"
#include "storage/FileError.h"
#include "tests/core/TestText.h"
#include "tests/storage/TempFolder.h"

namespace orvenda {
namespace {

using test::Cp1251;

// Conversions must not depend on the machine the tests run on.
class ICalendarTest : public ::testing::Test {
  protected:
    // Runs before each test body. The expected times below count on Moscow being three hours ahead
    // of UTC: 06:30 UTC must come out as 09:30 in a record.
    void SetUp() override {
        setenv("TZ", "Europe/Moscow", 1);
        // The C library may go on using the zone it read earlier until tzset makes it look at TZ
        // again, so setenv alone would not be enough.
        tzset();
    }
    // The moment each test passes as the present. It is 07:00 UTC, which DTSTAMP must show, and it
    // places the year of repeats: that year starts at 00:00 of the 23rd, so an occurrence at 09:00
    // that day still counts though it is already past.
    const Moment now_ = MomentFromText("23.12.2026 10:00:00");
};

// The body is pasted in as it stands, so it must end with its own line break; otherwise
// END:VCALENDAR would run on from its last line.
std::string calendar(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//test//EN\r\n" + body +
           "END:VCALENDAR\r\n";
}

// Each event made here has the UID u1. An event with RECURRENCE-ID therefore belongs to the series
// next to it, and tests that need separate identities build their events with a helper of their
// own. The lines must end with a line break, or END:VEVENT joins the last of them.
std::string event(const std::string& lines) {
    return "BEGIN:VEVENT\r\nUID:u1\r\nDTSTAMP:20260101T000000Z\r\n" + lines + "END:VEVENT\r\n";
}

// Records are held in Windows-1251 while the literals in this source are UTF-8; comparing in UTF-8
// also keeps the Cyrillic readable when a check fails.
std::vector<std::string> utf8(const RecordList& list) {
    std::vector<std::string> out;
    for (const auto& r : list) {
        out.push_back(Utf8FromCp1251(r));
    }
    return out;
}

// Nine rows make the trip and four are left out. The import must report nothing skipped and
// nothing changed: a text that came from a record already fits one, even with further separators
// in its content, since only the first $$ divides theme from content.
TEST_F(ICalendarTest, ExportThenImportGivesTheSameRecordsAndCountsTheLeftOut) {
    struct Row {
        const char* name;
        std::string record;  // UTF-8, made Windows-1251 by iconv
        // False where the text has no usable date and time; such a record is counted as left out
        // and must not stop the export of the others.
        bool converts;
    };
    const Row rows[] = {
        {"Cyrillic theme and content", "07.03.2030     09:30     Встреча$$Обсудить план", true},
        {"separator inside content", "08.03.2030     10:00     Pay$$cost 5$$ or 6$$", true},
        {"empty content", "09.03.2030     11:15     Only theme$$", true},
        {"empty theme and content", "10.03.2030     12:00     $$", true},
        {"first minute of a day", "11.03.2030     00:00     Midnight$$x", true},
        {"last minute of a day", "11.03.2030     23:59     Late$$y", true},
        {"line breaks in content", "12.03.2030     08:05     Lines$$one\r\ntwo\r\n\r\nfour", true},
        {"escaped characters", "13.03.2030     07:00     a, b; c\\d$$e,f;g\\h", true},
        {"past date", "01.01.1990     06:00     Old$$", true},
        {"no such day", "31.04.2030     09:30     Bad day$$", false},
        {"hour 24", "12.03.2030     24:00     Bad hour$$", false},
        {"not a record", "hello", false},
        {"empty record", "", false},
    };
    RecordList list;
    // The expected result, kept in list order, because the import is compared with it element by
    // element.
    RecordList converting;
    for (const Row& row : rows) {
        list.push_back(Cp1251(row.record));
        if (row.converts) {
            converting.push_back(list.back());
        }
    }
    // Both counters are checked, so each record has to land in exactly one of them: written plus
    // leftOut equals the size of the list.
    const ExportResult exported = ExportCalendarText(list, now_);
    EXPECT_EQ(exported.written, converting.size());
    EXPECT_EQ(exported.leftOut, list.size() - converting.size());

    const ImportResult imported = ImportCalendarText(exported.text, now_);
    EXPECT_EQ(utf8(imported.records), utf8(converting));
    EXPECT_EQ(imported.counts.added, converting.size());
    EXPECT_EQ(imported.counts.Skipped(), 0u);
    EXPECT_EQ(imported.counts.changed, 0u);
    // The UIDs come back as written: a sync can match records to their events.
    const auto uids = RecordUids(converting);
    // RecordUids is called on the converting records alone, so the ranks of the exported UIDs must
    // not be shifted by records that were left out.
    EXPECT_EQ(imported.uids, uids);
}

// The lead is written in its largest whole unit: 60 minutes become PT1H and 1440 become P1D, while
// 30 stay PT30M. Comparing text pins that form, so an equal duration spelled in another way fails.
TEST_F(ICalendarTest, TheAlarmComesAtTheLeadInForce) {
    const RecordList list = {Cp1251("07.03.2030     09:30     Тема$$")};
    struct Case {
        std::int32_t minutes;
        const char* trigger;
    };
    const Case cases[] = {
        {5, "TRIGGER:-PT5M\r\n"},   {10, "TRIGGER:-PT10M\r\n"}, {15, "TRIGGER:-PT15M\r\n"},
        {30, "TRIGGER:-PT30M\r\n"}, {60, "TRIGGER:-PT1H\r\n"},  {1440, "TRIGGER:-P1D\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minutes);
        // The full text goes into the failure message, since a trigger that was not found says
        // nothing about what was written instead.
        const std::string t = ExportCalendarText(list, now_, LeadOfMinutes(c.minutes)).text;
        EXPECT_NE(t.find(c.trigger), std::string::npos) << t;
        // The single-event writer must obey the same lead as the whole export. The comparison
        // holds when the trigger is found: find then differs from npos, and the inner test is
        // false.
        EXPECT_EQ(EventCalendarText(list[0], "u@orvenda", now_, LeadOfMinutes(c.minutes))
                          .find(c.trigger) == std::string::npos,
                  false);
    }
}

// DTSTART carries neither Z nor a zone, so it is a floating local time, while DTSTAMP is in UTC:
// 10:00 in Moscow becomes 070000Z. The line break inside the content becomes the two characters
// \n, and with no lead given the alarm is set five minutes ahead.
TEST_F(ICalendarTest, ExportWritesTheAgreedPropertiesAndPassesLibicalValidation) {
    const RecordList list = {Cp1251("07.03.2030     09:30     Тема$$строка 1\r\nстрока 2")};
    const ExportResult exported = ExportCalendarText(list, now_);
    const std::string& t = exported.text;
    // Each string includes its CR LF, so a property with something extra at the end of its value
    // does not match.
    for (const char* line :
         {"BEGIN:VCALENDAR\r\n", "VERSION:2.0\r\n", "PRODID:-//Orvenda//Orvenda 0.2//RU\r\n",
          "DTSTART:20300307T093000\r\n", "SUMMARY:Тема\r\n", "DESCRIPTION:строка 1\\nстрока 2\r\n",
          "DTSTAMP:20261223T070000Z\r\n", "BEGIN:VALARM\r\n", "ACTION:DISPLAY\r\n",
          "TRIGGER:-PT5M\r\n", "END:VCALENDAR\r\n"}) {
        EXPECT_NE(t.find(line), std::string::npos) << line;
    }
    // The UID is built from the record as stored, in Windows-1251, and has rank 0 because the list
    // holds no second copy.
    EXPECT_NE(t.find("UID:" + RecordUid(list[0], 0) + "\r\n"), std::string::npos);
    // An event of no length: a DTSTART alone, which every peer reads.
    EXPECT_EQ(t.find("DURATION"), std::string::npos);
    // Checked beside DURATION, since either property would give the event a length.
    EXPECT_EQ(t.find("DTEND"), std::string::npos);

    // libical is called directly here, so the exported text is judged without the importer, which
    // might share a mistake with the exporter.
    icalcomponent* root = icalparser_parse_string(t.c_str());
    ASSERT_NE(root, nullptr);
    // Errors are counted twice: first those libical marked in the tree while parsing, then, after
    // icalrestriction_check, any that the check itself added.
    EXPECT_EQ(icalcomponent_count_errors(root), 0);
    EXPECT_EQ(icalrestriction_check(root), 1);
    EXPECT_EQ(icalcomponent_count_errors(root), 0);
    // The parsed tree belongs to the caller and must be released as a whole from its root.
    icalcomponent_free(root);
}

// The sizes make a cut at byte 75 fall inside a letter. "SUMMARY:" and forty a's take 48 bytes,
// then come letters of two bytes each: the thirteenth ends at byte 74 and the next takes bytes 75
// and 76. The line has to end at 74. The semicolons in the content do the same for escapes, each
// growing to two bytes.
TEST_F(ICalendarTest, ExportFoldsLongLinesWithoutCuttingACharacter) {
    // The count is in pieces, not bytes: a Cyrillic letter passed as a piece adds two bytes of
    // UTF-8 each time.
    const auto repeat = [](const std::string& piece, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) {
            out += piece;
        }
        return out;
    };
    const RecordList list = {Cp1251("07.03.2030     09:30     " + repeat("a", 40) + "Ж" +
                                    repeat("б", 60) + "$$" + repeat(";", 33) + "\r\n" +
                                    repeat("ё", 100))};
    const std::string text = ExportCalendarText(list, now_).text;
    std::size_t lines = 0;
    // Walks the physical lines; at stands on the first byte of a line. The step is made at the end
    // of the body, so a text whose last line has no CR LF stops at the assertion instead of
    // looping.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        // end points at the CR, so the line break is not counted in the 75 bytes.
        EXPECT_LE(end - at, 75u);
        // A continuation never starts inside a character.
        EXPECT_NE(static_cast<unsigned char>(text[at]) & 0xC0, 0x80);
        // The first byte of a folded line is the blank added by the fold, so the text itself goes
        // on at the next byte. A byte of the form 10xxxxxx there would mean that a character was
        // split between the two lines.
        if (text[at] == ' ') {
            EXPECT_NE(static_cast<unsigned char>(text[at + 1]) & 0xC0, 0x80);
        }
        at = end + 2;
        ++lines;
    }
    // The checks in the loop would also hold for a text with hardly any lines, so this makes sure
    // there was folding to look at.
    EXPECT_GT(lines, 15u);
    // Unfolding must restore the bytes exactly, with the CR LF of the content put back in place of
    // \n.
    EXPECT_EQ(ImportCalendarText(text, now_).records, list);
    icalcomponent* root = icalparser_parse_string(text.c_str());
    ASSERT_NE(root, nullptr);
    icalcomponent* e = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT);
    ASSERT_NE(e, nullptr);
    // libical gives the value unescaped, with a bare line feed. The semicolons come back without
    // their backslashes, which shows that folding did not separate an escape in a way another
    // reader would misread.
    EXPECT_EQ(std::string(icalcomponent_get_description(e)),
              repeat(";", 33) + "\n" + repeat("ё", 100));
    icalcomponent_free(root);
}

// The rank counts earlier records with the same bytes, in list order, and separately for each
// distinct record: A, B, A, A, B get ranks 0, 0, 1, 2, 1. Without it, identical records would
// share a UID and be taken for one event.
TEST_F(ICalendarTest, UidIsAHashOfTheBytesWithTheRankAmongIdenticalRecords) {
    // Fixed values: a change of hash would make every synced event look new.
    EXPECT_EQ(RecordUid("", 0), "cbf29ce484222325-0@orvenda");
    EXPECT_EQ(RecordUid("a", 2), "af63dc4c8601ec8c-2@orvenda");
    const std::string a = "07.03.2030     09:30     A$$";
    const std::string b = "07.03.2030     09:30     B$$";
    EXPECT_EQ(RecordUids({a, b, a, a, b}),
              (std::vector<std::string>{RecordUid(a, 0), RecordUid(b, 0), RecordUid(a, 1),
                                        RecordUid(a, 2), RecordUid(b, 1)}));
    EXPECT_NE(RecordUid(a, 0), RecordUid(b, 0));
}

// The UID here comes from the caller and is written unchanged, so an event can keep an identity
// given to it elsewhere.
TEST_F(ICalendarTest, EventCalendarTextHoldsOneEventUnderTheGivenUid) {
    const std::string text = EventCalendarText("07.03.2030     09:30     A$$b", "x-1@host", now_);
    const ImportResult back = ImportCalendarText(text, now_);
    EXPECT_EQ(back.records, RecordList{"07.03.2030     09:30     A$$b"});
    EXPECT_EQ(back.uids, std::vector<std::string>{"x-1@host"});
    // A record without a usable date gives an empty text, not an exception and not a calendar
    // without events; a caller has to test for it.
    EXPECT_TRUE(EventCalendarText("31.04.2030     09:30     A$$b", "x", now_).empty());
}

// Each row is one event and must give one record. Times with a zone or in UTC are moved to Moscow,
// and texts are altered only where the record format or its code page cannot hold them.
TEST_F(ICalendarTest, StartsBecomeLocalTimesAndTextsFitTheRecord) {
    // Both changes of the clock are defined, because the rows rely on the offset in force on the
    // day. Noon in July is 16:00 UTC and so 19:00 in Moscow; noon in January is 17:00 UTC and so
    // 20:00.
    const std::string newYork =
        "BEGIN:VTIMEZONE\r\nTZID:America/New_York\r\n"
        "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nTZNAME:EDT\r\n"
        "DTSTART:19700308T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\nEND:DAYLIGHT\r\n"
        "BEGIN:STANDARD\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nTZNAME:EST\r\n"
        "DTSTART:19701101T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\nEND:STANDARD\r\n"
        "END:VTIMEZONE\r\n";
    struct Row {
        const char* name;
        std::string lines;
        std::string record;  // UTF-8
        // Whether the text had to be altered. Moving a start to local time, or dropping its
        // seconds, does not count.
        bool changed;
    };
    const Row rows[] = {
        {"UTC moves to Moscow", "DTSTART:20300307T063000Z\r\nSUMMARY:u\r\n",
         "07.03.2030     09:30     u$$", false},
        {"zone of the file, summer time", "DTSTART;TZID=America/New_York:20300701T120000\r\n",
         "01.07.2030     19:00     $$", false},
        {"zone of the file, winter time", "DTSTART;TZID=America/New_York:20300107T120000\r\n",
         "07.01.2030     20:00     $$", false},
        {"zone known to libical only", "DTSTART;TZID=Asia/Tokyo:20300307T090000\r\n",
         "07.03.2030     03:00     $$", false},
        {"floating stays", "DTSTART:20300307T093015\r\n", "07.03.2030     09:30     $$", false},
        {"all-day at midnight", "DTSTART;VALUE=DATE:20300307\r\nSUMMARY:День\r\n",
         "07.03.2030     00:00     День$$", false},
        {"UTC across midnight", "DTSTART:20301231T220000Z\r\n", "01.01.2031     01:00     $$",
         false},
        {"separator in summary", "DTSTART:20300307T093000\r\nSUMMARY:a$$b$$$c\r\n",
         "07.03.2030     09:30     a$ $b$ $ $c$$", true},
        {"summary ending in $", "DTSTART:20300307T093000\r\nSUMMARY:5$\r\nDESCRIPTION:x\r\n",
         "07.03.2030     09:30     5$ $$x", true},
        {"line break in summary", "DTSTART:20300307T093000\r\nSUMMARY:a\\nb\r\n",
         "07.03.2030     09:30     a b$$", true},
        {"line break ending the summary", "DTSTART:20300307T093000\r\nSUMMARY:a\\n\r\n",
         "07.03.2030     09:30     a$$", true},
        {"outside the code page", "DTSTART:20300307T093000\r\nSUMMARY:日本 ok\r\n",
         "07.03.2030     09:30     ?? ok$$", true},
        {"description lines", "DTSTART:20300307T093000\r\nDESCRIPTION:a\\nb\\n\\nc $$ d\r\n",
         "07.03.2030     09:30     $$a\r\nb\r\n\r\nc $$ d", false},
        {"escapes and folding",
         "DTSTART:20300307T093000\r\nSUMMARY:Очень длинная тема\\, с запятой\\; и точкой с запя\r\n"
         " той\r\n",
         "07.03.2030     09:30     Очень длинная тема, с запятой; и точкой с запятой$$", false},
    };
    for (const Row& row : rows) {
        // Only rows that name New York get its definition. The Tokyo row must find its zone
        // without one in the file: 09:00 there is 00:00 UTC, 03:00 in Moscow.
        std::string body = row.lines.find("New_York") != std::string::npos ? newYork : "";
        const ImportResult r = ImportCalendarText(calendar(body + event(row.lines)), now_);
        EXPECT_EQ(utf8(r.records), std::vector<std::string>{row.record}) << row.name;
        // With one event per row the counter can only be 0 or 1; an event altered in several
        // places still counts once.
        EXPECT_EQ(r.counts.changed, row.changed ? 1u : 0u) << row.name;
        EXPECT_EQ(r.uids, std::vector<std::string>{"u1"}) << row.name;
    }
}

// Seven components go in and one record comes out. Every other component must be counted under
// exactly one cause, because the user is told the sum.
TEST_F(ICalendarTest, CancelledEventsTasksJournalsAndEventsWithoutStartAreSkippedAndCounted) {
    // The task has a DTSTART and is still counted by its kind, not read as an event. A start that
    // cannot be parsed is counted together with an absent one, while a well-formed date too far
    // ahead has a counter of its own.
    const std::string text = calendar(
        event("DTSTART:20300307T093000\r\nSUMMARY:kept\r\n") +
        event("DTSTART:20300308T093000\r\nSTATUS:CANCELLED\r\nSUMMARY:off\r\n") +
        "BEGIN:VTODO\r\nUID:t\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20300309T100000\r\n"
        "SUMMARY:task\r\nEND:VTODO\r\n"
        "BEGIN:VJOURNAL\r\nUID:j\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:note\r\nEND:VJOURNAL\r\n" +
        event("SUMMARY:no start\r\n") + event("DTSTART:garbage\r\nSUMMARY:bad start\r\n") +
        // Past the years libical holds.
        event("DTSTART:99991231T230000Z\r\nSUMMARY:too late\r\n"));
    const ImportResult r = ImportCalendarText(text, now_);
    EXPECT_EQ(r.records, RecordList{"07.03.2030     09:30     kept$$"});
    EXPECT_EQ(r.counts.cancelled, 1u);
    EXPECT_EQ(r.counts.notEvents, 2u);
    EXPECT_EQ(r.counts.noStart, 2u);
    EXPECT_EQ(r.counts.outOfRange, 1u);
    // The sum of the four causes above: 1 + 2 + 2 + 1.
    EXPECT_EQ(r.counts.Skipped(), 6u);
}

// The window runs from 00:00 of the present day up to, but not including, the same date a year
// later: 23.12.2026 00:00 is in and 23.12.2027 00:00 is out. A series with no occurrence inside
// still gives one record, its first, so that it does not vanish from the list.
TEST_F(ICalendarTest, RepeatsGiveOneRecordPerOccurrenceInTheComingYear) {
    struct Row {
        const char* name;
        std::string events;
        // Left empty where the rows would be too many to write out; then only the counters are
        // checked.
        std::vector<std::string> dates;  // "DD.MM.YYYY HH:MM" of the records, in order
        std::size_t fromRepeats;
        // Counts series cut short, not the occurrences lost, so an endless rule adds 1.
        std::size_t truncated;
    };
    // The weekly row has six dates from 9 December: two lie before the window and the 30th is
    // excluded, which leaves three. In the Berlin row 09:00 is 08:00 UTC and 11:00 in Moscow, so
    // four exclusions hit, while 09:00 UTC on the 8th is an hour off and that day stays. A
    // floating series is compared as written: 06:00Z does not remove a floating 09:00, though in
    // Moscow they are the same moment.
    const Row rows[] = {
        {"weekly with an exception, begun in the past",
         event("DTSTART:20261209T090000\r\nRRULE:FREQ=WEEKLY;COUNT=6\r\n"
               "EXDATE:20261230T090000\r\n"),
         {"23.12.2026 09:00", "06.01.2027 09:00", "13.01.2027 09:00"},
         3,
         0},
        {"endless daily rule bounded by the window",
         event("DTSTART:20260101T120000\r\nRRULE:FREQ=DAILY\r\n"),
         {},
         365,
         0},
        {"yearly without end from long ago",
         event("DTSTART:19500315T100000\r\nRRULE:FREQ=YEARLY\r\n"),
         {"15.03.2027 10:00"},
         1,
         0},
        {"all in the past gives the first only",
         event("DTSTART:20200106T080000\r\nRRULE:FREQ=WEEKLY;UNTIL=20200301T000000Z\r\n"),
         {"06.01.2020 08:00"},
         1,
         0},
        {"series wholly beyond the window gives its first",
         event("DTSTART:20300106T080000\r\nRRULE:FREQ=MONTHLY;COUNT=3\r\n"),
         {"06.01.2030 08:00"},
         1,
         0},
        {"extra dates and the window's edges",
         event("DTSTART:20261223T000000\r\nRDATE:20270101T100000,20271223T000000,"
               "20261222T235900\r\n"),
         {"23.12.2026 00:00", "01.01.2027 10:00"},
         2,
         0},
        {"UTC rule moved to local time",
         event("DTSTART:20261224T210000Z\r\nRRULE:FREQ=DAILY;COUNT=2\r\n"),
         {"25.12.2026 00:00", "26.12.2026 00:00"},
         2,
         0},
        {"all-day weekly",
         event("DTSTART;VALUE=DATE:20261225\r\nRRULE:FREQ=WEEKLY;COUNT=2\r\n"),
         {"25.12.2026 00:00", "01.01.2027 00:00"},
         2,
         0},
        {"exclusions as a date, in the zone, in UTC and in another zone; one a moment apart",
         event("DTSTART;TZID=Europe/Berlin:20270104T090000\r\nRRULE:FREQ=DAILY;COUNT=6\r\n"
               "EXDATE;VALUE=DATE:20270105\r\nEXDATE;TZID=Europe/Berlin:20270106T090000\r\n"
               "EXDATE:20270107T080000Z\r\nEXDATE:20270108T090000Z\r\n"
               "EXDATE;TZID=Europe/Moscow:20270109T110000\r\n"),
         {"04.01.2027 11:00", "08.01.2027 11:00"},
         2,
         0},
        {"floating exclusions match as written",
         event("DTSTART:20270104T090000\r\nRRULE:FREQ=DAILY;COUNT=3\r\n"
               "EXDATE:20270105T090000,20270106T060000Z\r\n"),
         {"04.01.2027 09:00", "06.01.2027 09:00"},
         2,
         0},
        {"minutely rule cut at the limit",
         event("DTSTART:20261223T000000\r\nRRULE:FREQ=MINUTELY\r\n"),
         {},
         kMaxOccurrences,
         1},
    };
    for (const Row& row : rows) {
        const ImportResult r = ImportCalendarText(calendar(row.events), now_);
        EXPECT_EQ(r.counts.fromRepeats, row.fromRepeats) << row.name;
        // Each row holds a single series, so every record added must also be counted as a repeat,
        // even when only the first occurrence was taken.
        EXPECT_EQ(r.counts.added, row.fromRepeats) << row.name;
        EXPECT_EQ(r.counts.truncated, row.truncated) << row.name;
        if (!row.dates.empty()) {
            std::vector<std::string> dates;
            for (const auto& record : r.records) {
                // A record starts with ten characters of date and five blanks; the time takes the
                // five characters from position 15.
                dates.push_back(record.substr(0, 10) + " " + record.substr(15, 5));
            }
            EXPECT_EQ(dates, row.dates) << row.name;
        }
    }
}

// RECURRENCE-ID names the occurrence by its original time, and DTSTART says where it went. The
// 25th is found by 09:00 but recorded at 15:00, and no record may remain at 09:00 that day.
TEST_F(ICalendarTest, AnOverriddenOccurrenceTakesItsOwnTextsAndACancelledOneIsDropped) {
    const std::string text = calendar(
        event("DTSTART:20261224T090000\r\nRRULE:FREQ=DAILY;COUNT=3\r\nSUMMARY:Daily\r\n") +
        event("RECURRENCE-ID:20261225T090000\r\nDTSTART:20261225T150000\r\nSUMMARY:Moved\r\n") +
        event("RECURRENCE-ID:20261226T090000\r\nDTSTART:20261226T090000\r\nSTATUS:CANCELLED\r\n"));
    const ImportResult r = ImportCalendarText(text, now_);
    EXPECT_EQ(r.records,
              (RecordList{"24.12.2026     09:00     Daily$$", "25.12.2026     15:00     Moved$$"}));
    // The moved occurrence still counts as one of the series; the cancelled one counts only as
    // cancelled.
    EXPECT_EQ(r.counts.fromRepeats, 2u);
    EXPECT_EQ(r.counts.cancelled, 1u);
}

// Here the override has the same start as the occurrence it replaces, so the start alone cannot
// tell which text belongs to the 25th. The day must appear once, with the override's summary.
TEST_F(ICalendarTest, AnOverrideAtItsOwnOccurrenceKeepsItsOwnSummary) {
    const std::string text = calendar(
        event("DTSTART:20261224T090000\r\nRRULE:FREQ=DAILY;COUNT=3\r\nSUMMARY:Daily\r\n") +
        event("RECURRENCE-ID:20261225T090000\r\nDTSTART:20261225T090000\r\nSUMMARY:Own\r\n"));
    const ImportResult r = ImportCalendarText(text, now_);
    EXPECT_EQ(r.records,
              (RecordList{"24.12.2026     09:00     Daily$$", "25.12.2026     09:00     Own$$",
                          "26.12.2026     09:00     Daily$$"}));
}

// The year after has no 29 February, so the window must end before 28.02.2029. From 29.02.2028 to
// 27.02.2029, both included, there are 365 days; ending at 1 March instead would give 366.
TEST_F(ICalendarTest, ADailySeriesReadOnTheTwentyNinthOfFebruaryEndsAYearOn) {
    const std::string text =
        calendar(event("DTSTART:20280201T090000\r\nRRULE:FREQ=DAILY\r\nSUMMARY:D\r\n"));
    const ImportResult r = ImportCalendarText(text, MomentFromText("29.02.2028 10:00:00"));
    // Fatal on purpose: front and back below are undefined on an empty list.
    ASSERT_EQ(r.records.size(), 365u);
    EXPECT_EQ(r.records.front(), "29.02.2028     09:00     D$$");
    EXPECT_EQ(r.records.back(), "27.02.2029     09:00     D$$");
}

TEST_F(ICalendarTest, ALineOfExactlyTheLimitIsReadAndOneByteMoreRefused) {
    // The limit counts the bytes before the line feed, the carriage return among them. Each
    // reader holds it alone: the fast one with no whole reading to fall back on, the whole one
    // on a text the fast one does not take apart (a lone CR in a summary).
    const auto withLine = [](std::size_t bytes, const char* end, bool damaged) {
        const std::string head = "X-LONG:";
        return calendar(event("DTSTART:20300307T093000\r\nSUMMARY:a" +
                              std::string(damaged ? "\r" : "") + "b\r\n" + head +
                              std::string(bytes - head.size() - std::strlen(end) + 1, 'x') + end));
    };
    // With a bound of one byte any attempt to read the text whole is refused, so a result proves
    // that the fast reader managed alone.
    ImportLimits fastOnly;
    fastOnly.wholeTextBytes = 1;
    ImportLimits libicalOnly;
    libicalOnly.fastPath = false;
    struct Row {
        const char* name;
        ImportLimits limits;
        // Puts a lone CR in the summary, which forces the text through the whole reading under the
        // default limits.
        bool damaged;
        const char* end;
    };
    const Row rows[] = {
        {"fast reader, CR LF", fastOnly, false, "\r\n"},
        {"fast reader, LF", fastOnly, false, "\n"},
        {"libical alone, CR LF", libicalOnly, false, "\r\n"},
        {"a text read whole, LF", {}, true, "\n"},
        {"a text read whole, CR LF", {}, true, "\r\n"},
    };
    for (const Row& row : rows) {
        const ImportResult r =
            ImportCalendarText(withLine(kMaxLineBytes, row.end, row.damaged), now_, row.limits);
        ASSERT_EQ(r.records.size(), 1u) << row.name;
        // Date, blanks, time and blanks take 25 characters, so 26 reach just the first letter of
        // the theme. What becomes of the lone CR after it is left open.
        EXPECT_EQ(r.records.front().substr(0, 26), "07.03.2030     09:30     a") << row.name;
        // The same text with one filler byte more. The refusal covers the whole text, not just the
        // event with the long line.
        EXPECT_THROW(
            ImportCalendarText(withLine(kMaxLineBytes + 1, row.end, row.damaged), now_, row.limits),
            ICalendarError)
            << row.name;
    }
}

// libical is the reference. Both readers must accept or refuse the same texts and, where they
// accept, give the same result in every part, including odd input for which no particular outcome
// is written down.
TEST_F(ICalendarTest, BothReadersAgreeOnWhatACalendarIs) {
    // libical takes BEGIN, END and a property's name in any case and with blanks after it; the
    // fast reader must nest components and pair series with overrides as it does.
    const std::string plain = event("DTSTART:20300307T093000\r\nSUMMARY:Plain\r\n");
    // Unlike the helper at the top, this takes the UID, so that a series and its override can be
    // paired while a plain event between them stays apart.
    const auto named = [](const std::string& uid, const std::string& lines) {
        return "BEGIN:VEVENT\r\nUID:" + uid + "\r\n" + lines + "END:VEVENT\r\n";
    };
    // The offset is the same before and after the only transition, so the zone has one offset all
    // year. Two zones of one name then differ in nothing but that offset, and picking another one
    // shifts the event by four hours.
    const auto fixedZone = [](const std::string& tzid, const std::string& offset) {
        return "BEGIN:VTIMEZONE\r\nTZID:" + tzid +
               "\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:" + offset +
               "\r\nTZOFFSETTO:" + offset + "\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    };
    struct Row {
        const char* name;
        std::string text;
        // Whether libical accepts the text at all. It says nothing about how many records come
        // out; the row with the bare end may lose its event and still counts as read.
        bool read;
    };
    const Row rows[] = {
        // 66 bytes the differential fuzzer found: libical opens a component at the bare
        // "begin:" and so never closes the calendar.
        {"a bare begin in a zone",
         "BEGIN:VCALENDAR\nBEGIN:VTIMEZONE\nbegin:\nEND:VTIMEZONE\nEND:VCALENDAR\n", false},
        {"a begin in another case", calendar("BEGIN:VTIMEZONE\r\nBegin:X\r\nEND:VTIMEZONE\r\n"),
         false},
        {"a begin with a blank after it",
         calendar("BEGIN:VTIMEZONE\r\nBEGIN :X\r\nEND:VTIMEZONE\r\n" + plain), false},
        // The calendar ends early for libical: the event after it is in none.
        {"a bare end in a zone", calendar("BEGIN:VTIMEZONE\r\nend:\r\nEND:VTIMEZONE\r\n" + plain),
         true},
        {"an alarm begun in another case",
         calendar(event("DTSTART:20300307T093000\r\nbegin:VALARM\r\nEND:VALARM\r\n") + plain),
         true},
        {"a rule's name with a blank after it, its override elsewhere",
         calendar(named("w", "DTSTART:20270104T100000\r\nRRULE :FREQ=WEEKLY;COUNT=3\r\n") + plain +
                  named("w",
                        "RECURRENCE-ID:20270111T100000\r\nDTSTART:20270111T150000\r\n"
                        "SUMMARY:Moved\r\n")),
         true},
        // Zones whose transitions are counted step by step, enough to spend the reading's
        // budget of steps in a calendar of plain events alone: the next calendar's zone is
        // past it for both readers.
        {"a calendar of plain events spends the zones' budget",
         [&] {
             // A monthly rule from 1940 on gives hundreds of transitions before 2027, although the
             // offset never changes. That makes each zone costly to work through without affecting
             // any time.
             const auto monthly = [](const std::string& tzid) {
                 return "BEGIN:VTIMEZONE\r\nTZID:" + tzid +
                        "\r\nBEGIN:STANDARD\r\nDTSTART:19400101T000000\r\n"
                        "RRULE:FREQ=MONTHLY;BYMONTHDAY=1\r\nTZOFFSETFROM:+0500\r\n"
                        "TZOFFSETTO:+0500\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
             };
             std::string costly;
             // The zones need different names, or they would not count as separate ones. None is
             // used by the event beside them: their cost alone matters.
             for (int i = 0; i < 60; ++i) {
                 costly += monthly("A" + std::to_string(i));
             }
             return calendar(costly + plain) +
                    calendar(monthly("B") + named("b", "DTSTART;TZID=B:20270315T120000\r\n"));
         }(),
         true},
        {"two zones of one name",
         calendar(fixedZone("Dup", "+0500") + fixedZone("Dup", "+0100") +
                  named("z", "DTSTART;TZID=Dup:20270104T100000\r\n") + plain),
         true},
    };
    for (const Row& row : rows) {
        ImportLimits libicalOnly;
        libicalOnly.fastPath = false;
        // Empty stands for a refusal, so an exception in one reader can be compared with the
        // outcome of the other instead of ending the test.
        std::optional<ImportResult> fast, slow;
        try {
            fast = ImportCalendarText(row.text, now_);
        } catch (const ICalendarError&) {
        }
        try {
            slow = ImportCalendarText(row.text, now_, libicalOnly);
        } catch (const ICalendarError&) {
        }
        // Checked on libical's side only; together with the next assertion it fixes the fast
        // reader too.
        EXPECT_EQ(slow.has_value(), row.read) << row.name;
        ASSERT_EQ(fast.has_value(), slow.has_value()) << row.name;
        // The assertion above has made sure that slow holds a result whenever fast does.
        if (fast) {
            EXPECT_EQ(fast->records, slow->records) << row.name;
            EXPECT_EQ(fast->uids, slow->uids) << row.name;
            EXPECT_EQ(fast->occurrences, slow->occurrences) << row.name;
            EXPECT_EQ(fast->flags, slow->flags) << row.name;
            // Comparing the finished report covers its counters in one step and shows any
            // difference in words.
            EXPECT_EQ(ImportReportText(fast->counts), ImportReportText(slow->counts)) << row.name;
        }
    }
}

// The fast path reads plain events itself and leaves the others to libical, so records could come
// out grouped by reader. The rows mix both kinds, and the comparison of records is by position:
// the order must be that of libical reading everything.
TEST_F(ICalendarTest, TheFastPathReadsWhatLibicalReadsInTheSameOrder) {
    // Plain events among those only libical reads; each row is one mix, read both ways.
    const std::string plain = event(
        "DTSTART:20300307T093000\r\nSUMMARY:Plain\\, one\r\n"
        "DESCRIPTION:a\\nb \\\\ c\\;\r\n"
        "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT5M\r\n"
        "END:VALARM\r\n");
    // The value holds a colon after the one that ends the property's name and parameters, so a
    // reader must divide the line at the right one.
    const std::string utc = event("DTSTART:20301231T220000Z\r\nSUMMARY:Утро\r\nX-A;B=1:c\r\n");
    // The fold falls inside a word: the line break and one blank go, and the summary reads Folded.
    const std::string folded = event("DTSTART:20300308T100000\r\nSUMMARY:Fol\r\n ded\r\n");
    const std::string zoned = event("DTSTART;TZID=Europe/Berlin:20300309T120000\r\n");
    const std::string series =
        event("DTSTART:20261224T090000\r\nRRULE:FREQ=DAILY;COUNT=2\r\nSUMMARY:S\r\n");
    const std::string allDay = event("DTSTART;VALUE=DATE:20300310\r\n");
    const std::string cancelled = event("DTSTART:20300311T090000\r\nSTATUS:CANCELLED\r\n");
    // The blank belongs to the value, not to the property's name, and both readers must treat it
    // alike.
    const std::string odd = event("DTSTART:20300312T090000\r\nSUMMARY: blank at the start\r\n");
    const std::string task = "BEGIN:VTODO\r\nUID:t\r\nEND:VTODO\r\n";
    // Events that libical reads one series at a time: a zone of the file's own, a weekly series
    // with an override elsewhere in the file, and an override whose series is not there.
    const auto named = [](const std::string& uid, const std::string& lines) {
        return "BEGIN:VEVENT\r\nUID:" + uid + "\r\n" + lines + "END:VEVENT\r\n";
    };
    const std::string own =
        "BEGIN:VTIMEZONE\r\nTZID:Own\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZOFFSETFROM:+0300\r\nTZOFFSETTO:+0200\r\n"
        "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0300\r\n"
        "END:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
    // Four Mondays from 4 January 2027 at 10:00. The second, the 11th, is the one the override
    // further down moves to 15:00.
    const std::string weekly = named(
        "w", "DTSTART;TZID=Own:20270104T100000\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\nSUMMARY:W\r\n");
    // Shares the UID of the series above but has another start, and its rule is in lower case.
    // With two candidates for one override, the readers must still agree on where it belongs.
    const std::string otherWeekly =
        named("w", "DTSTART:20270105T080000\r\nrrule:FREQ=WEEKLY;COUNT=2\r\nSUMMARY:W2\r\n");
    const std::string moved = named("w",
                                    "RECURRENCE-ID;TZID=Own:20270111T100000\r\n"
                                    "DTSTART;TZID=Own:20270111T150000\r\nSUMMARY:Moved\r\n");
    // An override with no series to replace anything in; both readers must do the same with it.
    const std::string lonely =
        named("l", "RECURRENCE-ID:20270111T100000\r\nDTSTART:20270112T100000\r\nSUMMARY:Alone\r\n");
    const std::pair<const char*, std::string> rows[] = {
        {"plain only", calendar(plain + utc + folded)},
        {"plain around others", calendar(zoned + plain + series + utc + allDay + folded)},
        {"others only", calendar(series + zoned + cancelled)},
        {"odd values and a task", calendar(odd + task + plain + cancelled)},
        {"two calendars", calendar(plain + series) + calendar(zoned + utc)},
        // libical joins no fold to an empty line: the task is not one for it.
        {"a fold after an empty line", calendar(plain + "\r\n " + task + zoned)},
        {"an override before its series, the zone last", calendar(moved + plain + weekly + own)},
        {"an override in another calendar", calendar(own + weekly + plain) + calendar(own + moved)},
        {"two series of one UID, an override without a series",
         calendar(own + weekly + lonely + plain + otherWeekly + moved)},
        {"lone line feeds",
         [&] {
             std::string text = calendar(plain + zoned + utc);
             // Removes every CR, so the same events come with bare line feeds. Folding and line
             // ends must be recognised in that form too.
             text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
             return text;
         }()},
    };
    for (const auto& [name, text] : rows) {
        ImportLimits libicalOnly;
        libicalOnly.fastPath = false;
        const ImportResult fast = ImportCalendarText(text, now_);
        const ImportResult slow = ImportCalendarText(text, now_, libicalOnly);
        // Two empty results would agree with each other and prove nothing.
        EXPECT_FALSE(fast.records.empty()) << name;
        EXPECT_EQ(fast.records, slow.records) << name;
        EXPECT_EQ(fast.uids, slow.uids) << name;
        EXPECT_EQ(fast.occurrences, slow.occurrences) << name;
        EXPECT_EQ(fast.flags, slow.flags) << name;
        EXPECT_EQ(ImportReportText(fast.counts), ImportReportText(slow.counts)) << name;
    }
    // And our own export, the shape the fast path is for.
    const RecordList list = {Cp1251("07.03.2030     09:30     Тема, с; запятой$$строка 1\r\n"
                                    "строка 2 " +
                                    std::string(200, 'x')),
                             "08.03.2030     10:00     A$$"};
    const std::string exported = ExportCalendarText(list, now_).text;
    // The long run of x forces folding and the theme holds characters that are escaped, so the
    // reader meets both in the exporter's own spelling.
    EXPECT_EQ(ImportCalendarText(exported, now_).records, list);
}

// An exclusion leaves its trace in three places: the records, the occurrences, and what the series
// keeps as removed. All three are compared, since records alone would not show exclusions outside
// the window.
TEST_F(ICalendarTest, ExclusionsReadApartFromTheirEventLeaveOutWhatLibicalLeavesOut) {
    // The fast reader hands libical an event without its EXDATE lines and the lines no record
    // reads, and the EXDATEs a chunk at a time; both readers leave out the same occurrences,
    // however the lines are written.
    const std::string own =
        "BEGIN:VTIMEZONE\r\nTZID:Own\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
        "TZOFFSETFROM:+0500\r\nTZOFFSETTO:+0500\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    // start begins with the colon or with a parameter, as in ;VALUE=DATE:20270101, because it is
    // pasted directly after DTSTART. By default the series has 40 days, so a row expects 40 less
    // the exclusions that hit.
    const auto series = [](const std::string& start, const std::string& lines,
                           const char* rule = "FREQ=DAILY;COUNT=40") {
        return "BEGIN:VEVENT\r\nUID:s\r\nDTSTART" + start + "\r\nRRULE:" + rule +
               "\r\nSUMMARY:S\r\n" + lines + "END:VEVENT\r\n";
    };
    // Several chunks of lines: thousands of days of the years after 2100, every one kept as
    // deleted by the series, then every other day of January 2027 from the 3rd, one folded.
    std::string many;
    // Counts in years of twelve months of 28 days, 336 in all, so that every date exists and none
    // repeats: i = 0 gives 21000101, i = 28 gives 21000201, i = 336 gives 21010101, and the last,
    // i = 5999, gives 21171108.
    for (int i = 0; i < 6000; ++i) {
        char line[48];
        std::snprintf(line, sizeof line, "EXDATE:%04d%02d%02dT090000Z\r\n", 2100 + i / 336,
                      i / 28 % 12 + 1, i % 28 + 1);
        many += line;
    }
    // Fourteen days, the 3rd to the 29th. For the 15th the line is broken within the time, so a
    // chunk must be unfolded before its values are read.
    for (int day = 3; day < 30; day += 2) {
        many += "EXDATE:202701" + std::string(day < 10 ? "0" : "") + std::to_string(day) +
                (day == 15 ? "T09\r\n 0000Z\r\n" : "T090000Z\r\n");
    }
    struct Row {
        const char* name;
        std::string text;
        std::size_t added;  // of 40 days from 01.01.2027
    };
    // In the calendar's own zone the second exclusion is at 10:00, misses the 09:00 series, and
    // leaves 39. An exclusion in an unknown zone still hits the floating start with the same
    // digits. The last row has no COUNT: from 1 January to the window's end on 22 December 2027
    // there are 356 days, and 14 exclusions leave 342.
    const Row rows[] = {
        {"UTC times, one a line",
         calendar(series(":20270101T090000Z",
                         "EXDATE:20270102T090000Z\r\n"
                         "EXDATE:20270104T090000Z\r\n")),
         38},
        {"a list on one line, folded",
         calendar(series(":20270101T090000Z",
                         "EXDATE:20270102T090000Z,\r\n 20270104T0900"
                         "00Z,20270105T090000Z\r\n")),
         37},
        {"dates, with other lines between",
         calendar(series(";VALUE=DATE:20270101",
                         "EXDATE;VALUE=DATE:20270102\r\n"
                         "LOCATION:x\r\n"
                         "EXDATE;VALUE=DATE:20270103\r\n")),
         38},
        {"in the calendar's own zone",
         calendar(own + series(";TZID=Own:20270101T090000",
                               "EXDATE;TZID=Own:20270102T090000\r\n"
                               "EXDATE;TZID=Own:20270103T100000\r\n")),
         39},
        {"in an unknown zone",
         calendar(series(":20270101T090000", "EXDATE;TZID=Nowhere:20270102T090000\r\n")), 39},
        {"a name in another case",
         calendar(series(":20270101T090000Z",
                         "exdate:20270102T090000Z\r\n"
                         "EXDATE:20270103T090000Z\r\n")),
         38},
        {"among lines no record reads",
         calendar(series(":20270101T090000Z",
                         "ATTENDEE;CN=A:mailto:a@example.org\r\nEXDATE:20270102T090000Z\r\n"
                         "X-ALT-DESC;FMTTYPE=text/html:<b>\r\n x</b>\r\n"
                         "DTEND;TZID=Nowhere:20270101T100000\r\nEXDATE:20270103T090000Z\r\n"
                         "x-lower:1\r\n")),
         38},
        {"an event of its own zone among lines no record reads",
         calendar(own + "BEGIN:VEVENT\r\nUID:z\r\nDTSTART;TZID=Own:20270101T090000\r\n" +
                  "LOCATION:Room\r\nX-A:1\r\nCOMMENT:c\r\nEND:VEVENT\r\n"),
         1},
        {"thousands of lines", calendar(series(":20270101T090000Z", many, "FREQ=DAILY")), 342},
    };
    // By default, in the one event of many such lines.
    const ImportResult kept = ImportCalendarText(rows[std::size(rows) - 1].text, now_);
    ASSERT_EQ(kept.series.size(), 1u);
    // The dates after 2100 lie far beyond the window but must still be kept with the series,
    // beside the fourteen that removed an occurrence.
    EXPECT_EQ(kept.series.front().removed.size(), 6000u + 14u);
    for (const Row& row : rows) {
        ImportLimits libicalOnly;
        libicalOnly.fastPath = false;
        ImportLimits everyLineApart;  // not only from events of many lines
        everyLineApart.apartBytes = 0;
        const ImportResult fast = ImportCalendarText(row.text, now_, everyLineApart);
        const ImportResult slow = ImportCalendarText(row.text, now_, libicalOnly);
        // Only the fast result is compared with the expected number; the equality of the records
        // then carries it over to libical's.
        EXPECT_EQ(fast.records.size(), row.added) << row.name;
        EXPECT_EQ(fast.records, slow.records) << row.name;
        EXPECT_EQ(fast.occurrences, slow.occurrences) << row.name;
        EXPECT_EQ(fast.flags, slow.flags) << row.name;
        EXPECT_TRUE(fast.series == slow.series) << row.name;
        EXPECT_EQ(ImportReportText(fast.counts), ImportReportText(slow.counts)) << row.name;
    }
}

// The bound is on the size of the text and includes its own value: size() is read and size() - 1
// is refused. It applies only when the whole text goes to libical at once.
TEST_F(ICalendarTest, ATextReadOnlyWholeIsRefusedAboveTheBoundAndReadUpToIt) {
    // Texts the fast reader cannot take apart event by event go to libical whole.
    const std::string plain = event("DTSTART:20300307T093000\r\nSUMMARY:Plain\r\n");
    const std::string zoned = event("DTSTART;TZID=Europe/Berlin:20300309T120000\r\n");
    const std::pair<const char*, std::string> rows[] = {
        {"a lone CR", calendar(event("DTSTART:20300308T100000\r\nSUMMARY:a\rb\r\n") + plain)},
        {"a line without a colon", calendar(plain + "NOCOLON\r\n" + zoned)},
        {"junk outside the calendars", "junk\r\n" + calendar(plain + zoned) + "X-JUNK:1\r\n"},
        {"a fold after an empty line", calendar(plain + "\r\n x\r\n" + zoned)},
    };
    for (const auto& [name, text] : rows) {
        ImportLimits libicalOnly;
        libicalOnly.fastPath = false;
        // Read with the fast path off, this is what the bounded reading must reproduce when it
        // falls back to libical.
        const ImportResult whole = ImportCalendarText(text, now_, libicalOnly);
        ASSERT_FALSE(whole.records.empty()) << name;
        ImportLimits bound;
        bound.wholeTextBytes = text.size();
        EXPECT_EQ(ImportCalendarText(text, now_, bound).records, whole.records) << name;
        bound.wholeTextBytes = text.size() - 1;
        EXPECT_THROW(ImportCalendarText(text, now_, bound), ICalendarError) << name;
    }
    // A well-formed calendar is read event by event, however far above the bound.
    ImportLimits tiny;
    tiny.wholeTextBytes = 1;
    const std::string good = calendar(plain + zoned + plain);
    EXPECT_EQ(ImportCalendarText(good, now_, tiny).records.size(), 3u);
}

// The same refusal as above, now under the default limits and through a file, where the message
// has to begin with the file's name.
TEST_F(ICalendarTest, ADamagedFileAboveTheWholeReadingBoundIsRefusedWithAMessage) {
    test::TempFolder folder;
    const std::string path = folder.Path("damaged.ics");
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    const std::string one = event("DTSTART:20300307T093000\r\nSUMMARY:Plain\r\n");
    // Grows the text one event at a time until it is just past the bound. All these events are
    // well formed; only the line without a colon near the end makes the text unfit for reading
    // event by event.
    while (text.size() <= kMaxWholeTextBytes) {
        text += one;
    }
    text += "BROKEN\r\nEND:VCALENDAR\r\n";
    test::WriteBytes(path, text);
    try {
        ImportCalendarFile(path, now_);
        // Reached only if the file was accepted; FAIL leaves the test at once.
        FAIL() << "read";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Файл \"" + path +
                      "\" повреждён и больше 16 МБ: такой календарь не разбирается по "
                      "событиям и не импортируется");
    }
}

TEST_F(ICalendarTest, ADamagedTextOfMoreZonesThanTheBoundIsRefusedAndOneOfAsManyRead) {
    // libical takes time in the square of a calendar's zones to free it. A zone's BEGIN is
    // counted however libical would take it: in any case, cut by a fold.
    const auto zones = [](std::size_t count, const std::string& begin) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            text += begin + "\r\nTZID:Z" + std::to_string(i) +
                    "\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0100\r\n"
                    "TZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
        }
        return text;
    };
    const std::string plain = event("DTSTART:20300307T093000\r\nSUMMARY:Plain\r\n");
    // The lone CR is what sends a text to the whole reading, and so under the bound on zones.
    const std::string damaged = event("DTSTART:20300308T100000\r\nSUMMARY:a\rb\r\n");
    struct Row {
        const char* name;
        std::string text;
        bool read;
    };
    // The bound includes its own value: kMaxWholeTextZones zones are read and one more is refused.
    // The folded spelling unfolds to Begin:vtimezone. The last row has just as many zones as the
    // refused ones but nothing damaged, so the bound does not apply to it.
    const Row rows[] = {
        {"as many as the bound", calendar(zones(kMaxWholeTextZones, "BEGIN:VTIMEZONE") + damaged),
         true},
        {"one more", calendar(zones(kMaxWholeTextZones + 1, "BEGIN:VTIMEZONE") + damaged), false},
        {"one more, in another case and folded",
         calendar(zones(kMaxWholeTextZones + 1, "Be\r\n gin:vtime\r\n zone") + damaged), false},
        {"one more, in a text read event by event",
         calendar(zones(kMaxWholeTextZones + 1, "BEGIN:VTIMEZONE") + plain), true},
    };
    for (const Row& row : rows) {
        try {
            const ImportResult r = ImportCalendarText(row.text, now_);
            // When a row that should be refused is read, this check fails; without it a reading
            // that never threw would pass unnoticed.
            EXPECT_TRUE(row.read) << row.name;
            EXPECT_EQ(r.records.size(), 1u) << row.name;
        } catch (const ICalendarError& e) {
            EXPECT_FALSE(row.read) << row.name;
            EXPECT_EQ(std::string(e.what()),
                      "повреждён и содержит больше 10000 часовых поясов: такой календарь не "
                      "разбирается по событиям и не импортируется")
                << row.name;
        }
    }
}

// A text may be refused with this one message or read as holding nothing, but it must not yield a
// record.
TEST_F(ICalendarTest, TextThatIsNotACalendarIsRefused) {
    std::string binary;
    for (int i = 0; i < 4096; ++i) {
        // The multiplier is odd, so each run of 256 steps meets every byte value once, zero
        // included. The data is the same in every run.
        binary += static_cast<char>((i * 7919) & 0xFF);
    }
    const std::pair<const char*, std::string> rows[] = {
        {"empty", ""},
        {"binary", binary},
        {"plain text", "just some words\nand more\n"},
        {"an event without a calendar", event("DTSTART:20300307T093000\r\n")},
        {"a list file", "07.03.2030     09:30     A$$b\r\n"},
        {"truncated calendar", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"},
    };
    for (const auto& [name, text] : rows) {
        try {
            const ImportResult r = ImportCalendarText(text, now_);
            // libical may take a truncated calendar; then it yields nothing.
            EXPECT_TRUE(r.records.empty()) << name;
        } catch (const ICalendarError& e) {
            EXPECT_STREQ(e.what(), "не является календарём iCalendar") << name;
        }
    }
    // For these three an empty result is not enough: they must be refused.
    EXPECT_THROW(ImportCalendarText("", now_), ICalendarError);
    EXPECT_THROW(ImportCalendarText(binary, now_), ICalendarError);
    EXPECT_THROW(ImportCalendarText("just some words\n", now_), ICalendarError);
}

// The same ten megabytes are judged in two ways. Folded into short lines they cost only their own
// event, which is skipped and counted; on one line they refuse the whole text.
TEST_F(ICalendarTest, AHugeDescriptionIsSkippedAndAHugeUnfoldedLineRefusesTheFile) {
    const std::string big(10u << 20, 'x');
    // Folded as every writer folds, by libical itself.
    icalproperty* description = icalproperty_new_description(big.c_str());
    // The _r form returns a buffer that the caller owns, released below with libical's own
    // function. The property is a separate object and is freed separately.
    char* folded = icalproperty_as_ical_string_r(description);
    const std::string text = calendar(event(std::string("DTSTART:20300307T093000\r\n") + folded) +
                                      event("DTSTART:20300308T093000\r\nSUMMARY:small\r\n"));
    icalmemory_free_buffer(folded);
    icalproperty_free(description);
    const ImportResult r = ImportCalendarText(text, now_);
    // The small event stands after the huge one, which shows that reading goes on past a skipped
    // event.
    EXPECT_EQ(r.records, RecordList{"08.03.2030     09:30     small$$"});
    EXPECT_EQ(r.counts.tooLong, 1u);
    EXPECT_EQ(r.counts.added, 1u);

    // One physical line that long would keep libical busy for seconds.
    try {
        ImportCalendarText(
            calendar(event("DTSTART:20300307T093000\r\nDESCRIPTION:" + big + "\r\n")), now_);
        ADD_FAILURE() << "no error";
    } catch (const ICalendarError& e) {
        EXPECT_STREQ(e.what(), "содержит строку длиннее 1048576 байт");
    }
}

// The second record has no such date, so the export also shows that a record left out does not
// keep the file from being written.
TEST_F(ICalendarTest, FilesAreWrittenWholeOrNotAtAllAndReadErrorsNameTheFile) {
    test::TempFolder folder;
    const std::string path = folder.Path("out.ics");
    const RecordList list = {"07.03.2030     09:30     A$$b", "31.04.2030     09:30     X$$"};
    const ExportResult written = ExportCalendarFile(path, list, now_);
    EXPECT_EQ(written.leftOut, 1u);
    EXPECT_EQ(ImportCalendarFile(path, now_).records, RecordList{list[0]});
    // Nothing but the target may remain in the folder, such as a temporary file from the writing.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.ics"});

    const std::string missing = folder.Path("no/such/folder/out.ics");
    try {
        ExportCalendarFile(missing, list, now_);
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        // rfind with position 0 tests for a prefix. The cause that follows comes from the system,
        // so its words are not fixed here.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + missing + "\". ", 0), 0u);
    }
    try {
        ImportCalendarFile(folder.Path("missing.ics"), now_);
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + folder.Path("missing.ics") +
                                             "\". No such file or directory");
    }
    const std::string text = folder.Path("list.ovd");
    {
        std::FILE* f = std::fopen(text.c_str(), "wb");
        std::fputs("07.03.2030     09:30     A$$b\r\n", f);
        std::fclose(f);
    }
    try {
        ImportCalendarFile(text, now_);
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        // The same cause as for a text, with the file's name put in front; that is why the text's
        // own message has no subject.
        EXPECT_EQ(std::string(e.what()), "Файл \"" + text + "\" не является календарём iCalendar");
    }
}

// The refusal has to come from the size alone, before any content is read.
TEST_F(ICalendarTest, AFileLargerThanTheBoundIsRefusedUnread) {
    test::TempFolder folder;
    const std::string path = folder.Path("huge.ics");
    // Sparse: no disk is spent, and a reading would take all of it.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Extending a file with ftruncate leaves a hole that reads as zero bytes, so the size is real
    // though almost nothing is stored. One byte above the bound is the smallest size that must be
    // refused.
    ASSERT_EQ(::ftruncate(::fileno(f), static_cast<off_t>(kMaxImportFileBytes + 1)), 0);
    std::fclose(f);
    ImportProgress progress;
    ImportLimits limits;
    limits.progress = &progress;
    try {
        ImportCalendarFile(path, now_, limits);
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Файл \"" + path + "\" больше 256 МБ: календарь такого размера не импортируется");
    }
    // A reading would have moved this counter; zero shows that none began.
    EXPECT_EQ(progress.done.load(), 0u);

    // Shrinks the file to exactly the bound, which must be let through: whatever refuses it now
    // has to be the content.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kMaxImportFileBytes)), 0);
    try {
        ImportCalendarFile(path, now_, limits);
    } catch (const FileError& e) {
        // Read, and refused for what it holds, not for its size.
        EXPECT_NE(std::string(e.what()).find("не является календарём"), std::string::npos);
    }
}

// Cancelling is not an error: the call returns normally, with no records. A caller has to look at
// its own flag to tell this from an empty calendar.
TEST_F(ICalendarTest, ACancelledReadingEndsWithNothing) {
    std::string events;
    for (int i = 0; i < 200; ++i) {
        events += event("DTSTART:20300307T093000\r\nSUMMARY:e\r\n");
    }
    ImportProgress progress;
    // Set before the call, so the outcome does not depend on timing between threads.
    progress.cancel = true;
    ImportLimits limits;
    limits.progress = &progress;
    const ImportResult r = ImportCalendarText(calendar(events), now_, limits);
    EXPECT_TRUE(r.records.empty());
    // Also shows that total is filled in even for a cancelled reading, since done can only be
    // below it if it is above zero.
    EXPECT_LT(progress.done.load(), progress.total.load());

    // The same object and limits serve a second reading, which must not be affected by the first
    // and must end with done equal to total.
    progress.cancel = false;
    EXPECT_EQ(ImportCalendarText(calendar(events), now_, limits).records.size(), 200u);
    EXPECT_EQ(progress.done.load(), progress.total.load());
}

// Opening a pipe for reading normally waits for a writer, and the device never ends, so a mistake
// here would show as a test that hangs or eats memory, not as a failed check.
TEST_F(ICalendarTest, OnlyRegularFilesAreRead) {
    test::TempFolder folder;
    const std::string fifo = folder.Path("pipe.ics");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Row {
        const char* name;
        std::string path;
        std::string cause;
    };
    // The folder gets the system's own words for the cause; the other two get the program's, since
    // the system would open them without complaint.
    const Row rows[] = {
        {"a pipe without writer", fifo, "Это не обычный файл"},
        {"an endless device", "/dev/zero", "Это не обычный файл"},
        {"a folder", folder.Path(), "Is a directory"},
    };
    for (const Row& row : rows) {
        try {
            ImportCalendarFile(row.path, now_);
            ADD_FAILURE() << row.name;
        } catch (const FileError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + row.path + "\". " + row.cause)
                << row.name;
        }
    }
}

// Counters at zero are left out of the texts, so a plain import gives one sentence and an export
// that left nothing out gives an empty string.
TEST_F(ICalendarTest, ReportsSayWhatWasAddedAndWhatWasLeft) {
    ExportResult exported;
    EXPECT_EQ(ExportReportText(exported), "");
    exported.leftOut = 2;
    EXPECT_EQ(ExportReportText(exported), "Не выгружено записей с неверной датой или временем: 2");

    struct Row {
        const char* name;
        ImportCounts counts;
        std::string text;
    };
    ImportCounts plain;
    plain.added = 3;
    // The counters differ in what they add to. Repeats are a part of the ten added, and the
    // skipped total is 1 + 2 + 1 + 1 + 1 = 6. Truncated, changed, not expanded and unknown zones
    // concern events that were added, so they stay out of that sum.
    ImportCounts all;
    all.added = 10;
    all.fromRepeats = 8;
    all.cancelled = 1;
    all.notEvents = 2;
    all.noStart = 1;
    all.outOfRange = 1;
    all.tooLong = 1;
    all.truncated = 1;
    all.changed = 2;
    all.notExpanded = 1;
    all.unknownZone = 2;
    // The last text fixes the order of the lines as well as the words, and the last line ends
    // without a line break.
    const Row rows[] = {
        {"nothing", ImportCounts{}, "Добавлено событий: 0."},
        {"plain", plain, "Добавлено событий: 3."},
        {"everything", all,
         "Добавлено событий: 10, из них повторений: 8; с неизвестным часовым поясом: 2, взяты как "
         "местное время.\n"
         "Пропущено: 6 (отменённых: 1, задач и заметок: 2, без даты начала: 1, с недопустимой "
         "датой: 1, слишком длинных: "
         "1).\n"
         "Повторений больше 1000 за год, взяты первые: 1.\n"
         "Правило повторения слишком сложное, взято только первое событие: 1.\n"
         "Изменено при переводе в кодировку и формат записи: 2."},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ImportReportText(row.counts), row.text) << row.name;
    }
}

// A character the target cannot hold becomes one question mark, in either direction, and the
// conversion goes on after it.
TEST(Cp1251TextTest, ConvertsBothWaysAndMarksWhatTheCodePageLacks) {
    std::string all;
    for (int b = 1; b < 256; ++b) {
        // 0x98 is the one byte that Windows-1251 leaves unassigned, so it could not survive the
        // trip; zero is left out by starting at 1.
        if (b != 0x98) {
            all += static_cast<char>(b);
        }
    }
    EXPECT_EQ(Cp1251FromUtf8(Utf8FromCp1251(all)), all);
    EXPECT_EQ(Utf8FromCp1251(Cp1251("Ёлка №5 — «ура»")), "Ёлка №5 — «ура»");
    EXPECT_EQ(Utf8FromCp1251("\x98"), "?");
    struct Row {
        const char* name;
        std::string utf8;
        std::string bytes;
        std::size_t replaced;
    };
    // The count is in characters, not bytes: a sequence of four bytes gives one mark, and so does
    // the overlong pair. The euro sign is in the code page, as 0x88, so in the first row only the
    // second character is replaced.
    const Row rows[] = {
        {"outside the code page", "a\xE2\x82\xAC\xE6\x97\xA5", "a\x88?", 1},
        {"four-byte character", "\xF0\x9F\x98\x80!", "?!", 1},
        {"lone continuation byte", "\x80z", "?z", 1},
        {"cut sequence", "\xD0", "?", 1},
        {"overlong form", "\xC0\xAF", "?", 1},
    };
    for (const Row& row : rows) {
        // Starts at a value no row expects, so a conversion that does not set the counter fails
        // the check.
        std::size_t replaced = 99;
        EXPECT_EQ(Cp1251FromUtf8(row.utf8, &replaced), row.bytes) << row.name;
        EXPECT_EQ(replaced, row.replaced) << row.name;
    }
}

}  // namespace
}  // namespace orvenda
