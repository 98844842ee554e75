// Files written by real calendar programs read by us, and ours read by them: calcurse and
// Python's icalendar package (Debian's, under /usr/bin/python3).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Conversions.h"
#include "core/Cp1251Text.h"
#include "core/RepeatSeries.h"
#include "exchange/ICalendar.h"
#include "tests/core/TestText.h"
#include "tests/storage/TempFolder.h"

namespace orvenda {
namespace {

using test::Cp1251;

// A status of -1 stands for "never got a normal exit": popen failed, or the shell was ended by a
// signal. Tests that compare the status with 0 therefore catch those cases as well as an ordinary
// non-zero exit code.
struct CommandRun {
    int status = -1;
    std::string out;
};

// Runs a shell command in the test's folder; the peers see the test's TZ.
CommandRun RunCommand(const std::string& folder, const std::string& command) {
    CommandRun run;
    // The cd makes relative names such as write.py and ours.ics resolve inside the test's folder.
    // The trailing redirect folds stderr into the captured text of a command that has no redirect
    // of its own, so a failed assertion can print a Python traceback.
    const std::string full = "cd '" + folder + "' && " + command + " 2>&1";
    FILE* pipe = ::popen(full.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    std::size_t n;
    // The pipe is read to its end before pclose, so a peer that prints more than the pipe can hold
    // does not block. Appending by length keeps whatever bytes come, zero bytes included.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.out.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    // pclose gives a wait status, not an exit code, so it has to be unpacked. A program the shell
    // cannot find comes out as 127 here.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

void WriteText(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the next command starts. Binary mode keeps the CRLF line ends that the calendar texts spell
    // out.
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty string, so the searches done on the result fail
// instead of throwing.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Records are held in CP1251 while the expected texts in this source are UTF-8. Converting the
// whole list, in its order, lets one vector comparison check text, count and order at once.
std::vector<std::string> Utf8Records(const RecordList& list) {
    std::vector<std::string> out;
    for (const auto& r : list) {
        out.push_back(Utf8FromCp1251(r));
    }
    return out;
}

class PeersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The expected hours rest on Moscow being UTC+3 with no summer time. The variable is set
        // before any command runs, so child processes inherit it, and tzset makes the C library of
        // this process take it up too.
        setenv("TZ", "Europe/Moscow", 1);
        tzset();
    }
    // calcurse keeps its data and settings in the test's folder, never in the user's.
    std::string calcurse(const std::string& arguments) const {
        const std::string dir = "'" + folder_.Path("calcurse") + "'";
        return "calcurse -D " + dir + " -C " + dir + " " + arguments;
    }

    test::TempFolder folder_;
    // A fixed "today" keeps the year of repeats taken on import, and so the expected records,
    // independent of the day the tests run.
    const Moment now_ = MomentFromText("23.12.2026 10:00:00");
};

// Each event in the script covers one path: a named zone with a two-line description, a UTC time
// with the field separator in its title, a date without a time, a repeat with an excluded day, a
// cancelled event and a task.
TEST_F(PeersTest, PythonIcalendarFileWithZonesRepeatsAndSkippedParts) {
    WriteText(folder_.Path("write.py"), R"PY(
import datetime, pytz, icalendar
utc = pytz.utc
cal = icalendar.Calendar()
cal.add('prodid', '-//test//python-icalendar//EN')
cal.add('version', '2.0')
def event(uid, start, summary, **more):
    e = icalendar.Event()
    e.add('uid', uid)
    e.add('dtstamp', datetime.datetime(2026, 1, 1, tzinfo=utc))
    e.add('dtstart', start)
    e.add('summary', summary)
    for key, value in more.items():
        e.add(key, value)
    cal.add_component(e)
ny = pytz.timezone('America/New_York')
event('zoned', ny.localize(datetime.datetime(2027, 7, 1, 12, 0)), 'Нью-Йорк',
      description='Первая строка\nвторая')
event('utc', datetime.datetime(2027, 1, 15, 6, 30, tzinfo=utc), 'Price 5$$ each')
event('allday', datetime.date(2027, 3, 10), 'Весь день')
event('weekly', datetime.datetime(2026, 12, 28, 9, 0), 'Планёрка',
      rrule={'freq': 'weekly', 'count': 4}, exdate=datetime.datetime(2027, 1, 4, 9, 0))
event('off', datetime.datetime(2027, 2, 1, 9, 0), 'Отменено', status='CANCELLED')
todo = icalendar.Todo()
todo.add('uid', 'task')
todo.add('summary', 'Задача')
cal.add_component(todo)
open('python.ics', 'wb').write(cal.to_ical())
)PY");
    const CommandRun run = RunCommand(folder_.Path(), "/usr/bin/python3 write.py");
    // This is a fatal check because without python.ics the comparisons below would only report
    // follow-on differences.
    ASSERT_EQ(run.status, 0) << run.out;

    const ImportResult r = ImportCalendarFile(folder_.Path("python.ics"), now_);
    // Noon in New York in July is 16:00 UTC and so 19:00 in Moscow; 06:30 UTC is 09:30. Since "$$"
    // parts title from content, a "$$" inside a title is split by a space. COUNT=4 includes the
    // excluded 4 January, which leaves 28 December, 11 January and 18 January. The records follow
    // the order of the events in the file.
    EXPECT_EQ(Utf8Records(r.records),
              (std::vector<std::string>{
                  "01.07.2027     19:00     Нью-Йорк$$Первая строка\r\nвторая",
                  "15.01.2027     09:30     Price 5$ $ each$$",
                  "10.03.2027     00:00     Весь день$$",
                  "28.12.2026     09:00     Планёрка$$",
                  "11.01.2027     09:00     Планёрка$$",
                  "18.01.2027     09:00     Планёрка$$",
              }));
    EXPECT_EQ(r.counts.fromRepeats, 3u);
    // The cancelled event and the task give no record, so these counts are what shows that they
    // were noticed and not lost silently.
    EXPECT_EQ(r.counts.cancelled, 1u);
    EXPECT_EQ(r.counts.notEvents, 1u);
    EXPECT_EQ(r.counts.changed, 1u);
}

TEST_F(PeersTest, PythonIcalendarZonesWithoutVtimezoneAreLookedUpOrSaid) {
    // python-icalendar writes no VTIMEZONE of its own and names the zone by its tzinfo: a pytz
    // zone by its name, a zoneinfo one by the abbreviation of that moment.
    WriteText(folder_.Path("write.py"), R"PY(
import datetime, icalendar, pytz, zoneinfo
cal = icalendar.Calendar()
cal.add('prodid', '-//test//python-icalendar//EN')
cal.add('version', '2.0')
start = datetime.datetime(2027, 7, 1, 12, 0)
for uid, value in (('abbrev', start.replace(tzinfo=zoneinfo.ZoneInfo('Europe/Berlin'))),
                   ('named', pytz.timezone('Europe/Berlin').localize(start))):
    e = icalendar.Event()
    e.add('uid', uid)
    e.add('dtstamp', datetime.datetime(2026, 1, 1, tzinfo=datetime.timezone.utc))
    e.add('dtstart', value)
    e.add('summary', uid)
    cal.add_component(e)
open('zones.ics', 'wb').write(cal.to_ical())
)PY");
    const CommandRun run = RunCommand(folder_.Path(), "/usr/bin/python3 write.py");
    ASSERT_EQ(run.status, 0) << run.out;
    // The test depends on the package really writing the abbreviation as the zone's name. If it
    // began to write something else, this stops the test before the unknown-zone checks lose their
    // meaning.
    ASSERT_NE(ReadText(folder_.Path("zones.ics")).find("TZID=CEST;"), std::string::npos);

    const ImportResult r = ImportCalendarFile(folder_.Path("zones.ics"), now_);
    // CEST is not resolved, so its 12:00 is kept as local time. Europe/Berlin is found by name:
    // 12:00 there is 10:00 UTC in July, hence 13:00 in Moscow. These records are plain ASCII, so
    // they need no conversion before the comparison.
    EXPECT_EQ(r.records, (RecordList{"01.07.2027     12:00     abbrev$$",
                                     "01.07.2027     13:00     named$$"}));
    EXPECT_EQ(r.counts.unknownZone, 1u);
    // The guess must also reach the user, so the wording of the report is checked along with the
    // count.
    EXPECT_NE(
        ImportReportText(r.counts).find("с неизвестным часовым поясом: 1, взяты как местное время"),
        std::string::npos);
}

TEST_F(PeersTest, CalcurseExportIsReadBack) {
    // calcurse takes these in and writes them out again in its own form (local floating times).
    WriteText(folder_.Path("in.ics"),
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
              "BEGIN:VEVENT\r\nUID:1\r\nDTSTAMP:20260101T000000Z\r\n"
              "DTSTART;TZID=America/New_York:20270701T120000\r\n"
              "DTEND;TZID=America/New_York:20270701T130000\r\n"
              "SUMMARY:Встреча\r\nDESCRIPTION:строка1\\nстрока2\r\nEND:VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:2\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20270115T063000Z\r\n"
              "DURATION:PT1H\r\nSUMMARY:UTC\r\nEND:VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:3\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:20270310\r\n"
              "SUMMARY:Весь день\r\nEND:VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:4\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20270104T100000\r\n"
              "DURATION:PT30M\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\nEXDATE:20270111T100000\r\n"
              "SUMMARY:Weekly\r\nEND:VEVENT\r\n"
              "BEGIN:VTODO\r\nUID:5\r\nSUMMARY:Task\r\nEND:VTODO\r\n"
              "END:VCALENDAR\r\n");
    const CommandRun in = RunCommand(folder_.Path(), calcurse("-i in.ics"));
    ASSERT_EQ(in.status, 0) << in.out;
    const CommandRun out = RunCommand(folder_.Path(), calcurse("--export=ical > calcurse.ics"));
    ASSERT_EQ(out.status, 0) << out.out;
    // The product name proves that the file about to be imported was written by calcurse and is
    // not the input under another name.
    ASSERT_NE(ReadText(folder_.Path("calcurse.ics")).find("PRODID:-//calcurse"), std::string::npos);

    const ImportResult r = ImportCalendarFile(folder_.Path("calcurse.ics"), now_);
    std::vector<std::string> records = Utf8Records(r.records);
    // The expected list does not depend on the order in which calcurse writes its entries. The
    // sort is by text, which begins with the day of the month, so 01.07.2027 comes before
    // 04.01.2027.
    std::sort(records.begin(), records.end());
    // calcurse writes the COUNT as an UNTIL that counts past the excluded day: four remain.
    EXPECT_EQ(records, (std::vector<std::string>{
                           "01.02.2027     10:00     Weekly$$",
                           "01.07.2027     19:00     Встреча$$строка1\r\nстрока2",
                           "04.01.2027     10:00     Weekly$$",
                           "10.03.2027     00:00     Весь день$$",
                           "15.01.2027     09:30     UTC$$",
                           "18.01.2027     10:00     Weekly$$",
                           "25.01.2027     10:00     Weekly$$",
                       }));
    EXPECT_EQ(r.counts.fromRepeats, 4u);
    // The task survives the trip through calcurse and is counted again on the way back.
    EXPECT_EQ(r.counts.notEvents, 1u);
}

// The first record has a comma and a semicolon, which iCalendar escapes, a line break, and a
// second "$$" that belongs to the content. The next two sit on the first and last minute of a day
// and have no content. The last has a date that does not exist, so it cannot be exported.
const std::vector<std::string> kOurs = {
    "07.03.2030     09:30     Встреча, важная; срочно$$строка 1\r\nстрока 2 $$ x",
    "07.03.2030     00:00     Полночь$$",
    "08.03.2030     23:59     Late$$",
    "31.04.2030     10:00     Нет такого дня$$",
};

TEST_F(PeersTest, CalcurseReadsOurExport) {
    RecordList list;
    for (const auto& r : kOurs) {
        list.push_back(Cp1251(r));
    }
    const ExportResult written = ExportCalendarFile(folder_.Path("ours.ics"), list, now_);
    // 31 April is the one left out, which is why calcurse is expected to report three appointments
    // below.
    EXPECT_EQ(written.leftOut, 1u);
    const CommandRun in = RunCommand(folder_.Path(), calcurse("-i ours.ics"));
    ASSERT_EQ(in.status, 0) << in.out;
    EXPECT_NE(in.out.find("3 apps"), std::string::npos) << in.out;
    EXPECT_NE(in.out.find("0 skipped"), std::string::npos) << in.out;

    // calcurse takes the date as month/day/year here. Four days from 6 March cover both dates in
    // use, with an empty day on either side that must print nothing.
    const CommandRun query = RunCommand(folder_.Path(), calcurse("-Q --from 03/06/2030 --days 4"));
    ASSERT_EQ(query.status, 0) << query.out;
    // Start and end are the same because our records have a moment and no length. calcurse orders
    // a day by time, so midnight comes first although it was exported second.
    EXPECT_EQ(query.out,
              "03/07/30:\n"
              " - 00:00 -> 00:00\n\tПолночь\n"
              " - 09:30 -> 09:30\n\tВстреча, важная; срочно\n\n"
              "03/08/30:\n"
              " - 23:59 -> 23:59\n\tLate\n");
    // The alarm comes through as calcurse's own notify mark, the content as its note.
    const std::string apts = ReadText(folder_.Path("calcurse/apts"));
    EXPECT_NE(apts.find("03/08/2030 @ 23:59 -> 03/08/2030 @ 23:59!Late"), std::string::npos)
        << apts;
    const CommandRun note = RunCommand(folder_.Path(), "cat calcurse/notes/*");
    // Just one record has content, so joining the note files gives that text alone. The CRLF
    // inside it has become a single line feed, and the later "$$" is intact because the first one
    // ended the title.
    EXPECT_EQ(note.out, "строка 1\nстрока 2 $$ x\n");
}

TEST_F(PeersTest, PythonIcalendarReadsOurExport) {
    RecordList list;
    for (const auto& r : kOurs) {
        list.push_back(Cp1251(r));
    }
    ExportCalendarFile(folder_.Path("ours.ics"), list, now_);
    // The script prints one line per event with the decoded values, so escaping, line folding and
    // time types are judged by the package's parser and not by comparing raw text. Only the part
    // of the UID after its first hyphen is printed.
    WriteText(folder_.Path("read.py"), R"PY(
import icalendar
cal = icalendar.Calendar.from_ical(open('ours.ics', 'rb').read())
print(cal['VERSION'], cal['PRODID'])
for e in cal.walk('VEVENT'):
    alarms = [a for a in e.walk('VALARM')]
    print('|'.join([e.decoded('DTSTART').isoformat(), str(e['SUMMARY']),
                    str(e.get('DESCRIPTION', '')).replace('\n', '/'),
                    str(e['UID']).split('-')[1],
                    ','.join(str(a['ACTION']) + ' ' + str(a.decoded('TRIGGER')) for a in alarms)]))
)PY");
    const CommandRun run = RunCommand(folder_.Path(), "/usr/bin/python3 read.py");
    ASSERT_EQ(run.status, 0) << run.out;
    // Python shows a negative interval as whole days plus a positive rest: "-1 day, 23:55:00" is
    // minus 300 seconds, an alarm five minutes ahead. The times carry no offset, which shows that
    // they were written as local time without a zone.
    EXPECT_EQ(run.out,
              "2.0 -//Orvenda//Orvenda 0.2//RU\n"
              "2030-03-07T09:30:00|Встреча, важная; срочно|строка 1/строка 2 $$ x|0@orvenda|"
              "DISPLAY -1 day, 23:55:00\n"
              "2030-03-07T00:00:00|Полночь||0@orvenda|DISPLAY -1 day, 23:55:00\n"
              "2030-03-08T23:59:00|Late||0@orvenda|DISPLAY -1 day, 23:55:00\n");
}

}  // namespace
}  // namespace orvenda

namespace orvenda {
namespace {

// A list with a weekly series on Mondays and Thursdays at 10:00 from 28.12.2026, whose 4 January
// occurrence was deleted on its own and whose 11 January one was moved to 12 January 11:00.
struct SeriesList_ {
    // The book holds the occurrences as ordinary records, while the series list holds the rule and
    // its exceptions. The two are tied by the text of the records, so an exception has to be made
    // in both.
    EventBook book;
    SeriesList series;
};
void weeklyWithExceptions(Moment now, SeriesList_& made) {
    // The unrelated record comes first so that the export has to tell plain records from those of
    // the series.
    made.book.Assign({Cp1251("24.12.2026     18:00     Ёлка$$")});
    const RecordId first = made.book.Append(Cp1251("28.12.2026     10:00     Планёрка$$комната 4"));
    RepeatRule rule;
    rule.frequency = RepeatFrequency::Weekly;
    // Each weekday is one bit counted from Monday: 1 is Monday and 8, the fourth bit, is Thursday.
    // The first record falls on a Monday, so it fits the rule itself.
    rule.weekdays = 1 | 8;
    MakeSeries(made.series, made.book, first, rule, static_cast<std::int32_t>(now));
    // The lookup needs the full text of the occurrence, content included. The result is used
    // without a check, so a change to the title, time or content above must be repeated in these
    // texts.
    const auto removed =
        FindSeriesOf(made.series, Cp1251("04.01.2027     10:00     Планёрка$$комната 4"));
    // This call is given only the series, so it notes the exception there and leaves the book's
    // record in place. The loop below drops that record; without it the list would still show the
    // deleted day.
    RemoveOneOccurrence(made.series, *removed);
    const auto moved =
        FindSeriesOf(made.series, Cp1251("11.01.2027     10:00     Планёрка$$комната 4"));
    // Time, title and content all differ from the rule's own, so the changed occurrence has to
    // carry a whole record and not just a new date.
    const EventRecord movedTo = Cp1251("12.01.2027     11:00     Планёрка (перенос)$$комната 5");
    ChangeOneOccurrence(made.series, *moved, movedTo);
    RecordList records;
    // The records are views into the book, so they are copied into a list of their own before
    // Assign replaces what the book holds.
    for (const std::string_view r : made.book.Records()) {
        if (r == Cp1251("04.01.2027     10:00     Планёрка$$комната 4")) {
            continue;
        }
        records.emplace_back(
            r == Cp1251("11.01.2027     10:00     Планёрка$$комната 4") ? movedTo : EventRecord(r));
    }
    made.book.Assign(records);
}

TEST_F(PeersTest, ASeriesGoesOutAsOneRuleThatPythonIcalendarAndDateutilExpandAsTheList) {
    SeriesList_ made;
    weeklyWithExceptions(now_, made);
    const ExportResult written = ExportCalendarFile(folder_.Path("ours.ics"), made.book.Records(),
                                                    now_, kDefaultLead, &made.series);
    // The count is of things in the list, not of VEVENT blocks: the series goes out as a master
    // and an override, yet counts once.
    EXPECT_EQ(written.written, 2u) << "the plain record and the series";
    // The script rebuilds the list from standard parts alone: dateutil expands the rule, the
    // EXDATE days are dropped, and an occurrence named by a RECURRENCE-ID takes its time and title
    // from the override. The window ends late on 23 December 2027 because the list has an
    // occurrence on that day.
    WriteText(folder_.Path("read.py"), R"PY(
import datetime, icalendar
from dateutil import rrule
cal = icalendar.Calendar.from_ical(open('ours.ics', 'rb').read())
events = [c for c in cal.walk('VEVENT')]
masters = [e for e in events if e.get('rrule')]
overrides = [e for e in events if e.get('recurrence-id')]
print('events', len(events), 'masters', len(masters), 'overrides', len(overrides))
m = masters[0]
start = m.decoded('dtstart')
r = rrule.rrulestr(m.get('rrule').to_ical().decode(), dtstart=start)
ex = m.get('exdate')
ex = ex if isinstance(ex, list) else [ex]
gone = set(d.dt for e in ex for d in e.dts)
moved = {o.decoded('recurrence-id'): o for o in overrides}
out = []
for d in r.between(datetime.datetime(2026, 12, 23), datetime.datetime(2027, 12, 23, 23, 59), inc=True):
    if d in gone:
        continue
    e = moved.get(d, m)
    when = e.decoded('dtstart') if d in moved else d
    out.append(when.strftime('%d.%m.%Y     %H:%M') + '     ' + str(e.get('summary')))
for line in sorted(out):
    print(line)
)PY");
    const CommandRun run = RunCommand(folder_.Path(), "/usr/bin/python3 read.py");
    ASSERT_EQ(run.status, 0) << run.out;

    std::vector<std::string> ours;
    for (const std::string_view r : made.book.Records()) {
        const std::string utf8 = Utf8FromCp1251(r);
        // The title word picks out the series, the moved occurrence included, and leaves the plain
        // record aside. The text is cut before "$$" because the script prints no descriptions.
        if (utf8.find("Планёрка") != std::string::npos) {
            ours.push_back(utf8.substr(0, utf8.find("$$")));
        }
    }
    // Python sorts by code point and this sort goes by byte; for UTF-8 the two orders agree, so
    // the lines can be compared directly.
    std::sort(ours.begin(), ours.end());
    // Three events are the plain record, the master and the override.
    std::string expected = "events 3 masters 1 overrides 1\n";
    for (const std::string& line : ours) {
        expected += line + "\n";
    }
    EXPECT_EQ(run.out, expected);
    // From 28 December 2026 to 23 December 2027 there are 52 Mondays and 52 Thursdays. One was
    // deleted, and the moved one still counts, which gives 103.
    EXPECT_EQ(ours.size(), 103u) << "a year of Mondays and Thursdays, one deleted";
}

TEST_F(PeersTest, ASeriesExportedComesBackAsTheSameSeries) {
    SeriesList_ made;
    weeklyWithExceptions(now_, made);
    ExportCalendarFile(folder_.Path("ours.ics"), made.book.Records(), now_, kDefaultLead,
                       &made.series);
    const ImportResult r = ImportCalendarFile(folder_.Path("ours.ics"), now_);
    ASSERT_EQ(r.series.size(), 1u);
    const RepeatSeries& back = r.series[0];
    const RepeatSeries& sent = made.series[0];
    EXPECT_EQ(back.first, sent.first);
    EXPECT_EQ(back.rule, sent.rule);
    EXPECT_EQ(back.removed, sent.removed);
    EXPECT_EQ(back.changed, sent.changed);
    // This is checked against a date and not against the sent series, because the import stops a
    // day earlier: a year that starts on 23 December 2026 ends on 22 December 2027.
    EXPECT_EQ(back.through, EncodeDate(2027, 12, 22)) << "the last day of the year imported";
    RecordList records = r.records;
    RecordList ours;
    for (const std::string_view record : made.book.Records()) {
        // The import takes a year from today; the list reaches the same day a year on too.
        if (DateFromText(record.substr(0, 10)) <= back.through) {
            ours.emplace_back(record);
        }
    }
    std::sort(records.begin(), records.end());
    std::sort(ours.begin(), ours.end());
    EXPECT_EQ(records, ours) << "today's copies are the series' occurrences";
}

TEST_F(PeersTest, ARecurringEventASeriesCannotHoldStaysCopies) {
    struct Row {
        const char* name;
        const char* event;
    };
    // Each row is the middle of an event and ends in CRLF, so it fits between the fixed header and
    // the SUMMARY line. In the first row twenty weeks run to 10 May 2027, past the American clock
    // change in March: 09:00 in New York is 17:00 in Moscow before it and 16:00 after, which one
    // local hour cannot express.
    const Row rows[] = {
        {"a zone whose summer time moves the local hour",
         "DTSTART;TZID=America/New_York:20261228T090000\r\nRRULE:FREQ=WEEKLY;COUNT=20\r\n"},
        {"a set position",
         "DTSTART:20261228T090000\r\nRRULE:FREQ=MONTHLY;BYDAY=MO,TU;BYSETPOS=-1\r\n"},
        {"two rules",
         "DTSTART:20261228T090000\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\n"
         "RRULE:FREQ=DAILY;COUNT=2\r\n"},
        {"an added date",
         "DTSTART:20261228T090000\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\n"
         "RDATE:20261230T090000\r\n"},
    };
    for (const Row& row : rows) {
        const std::string text = std::string(
                                     "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\n"
                                     "BEGIN:VEVENT\r\nUID:x\r\nDTSTAMP:20260101T000000Z\r\n") +
                                 row.event + "SUMMARY:S\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        const ImportResult r = ImportCalendarText(text, now_);
        EXPECT_TRUE(r.series.empty()) << row.name;
        // Refusing the series must not lose the event: its occurrences still arrive as separate
        // records, more than one in each row.
        EXPECT_GE(r.records.size(), 2u) << row.name;
    }
    // A plain weekly rule of another program does become one.
    const ImportResult plain = ImportCalendarText(
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\nBEGIN:VEVENT\r\nUID:w\r\n"
        "DTSTAMP:20260101T000000Z\r\nDTSTART:20261228T090000\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\n"
        "EXDATE:20270104T090000\r\nSUMMARY:W\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
        now_);
    ASSERT_EQ(plain.series.size(), 1u);
    // The rule keeps its count of 4 and the excluded day is held apart as removed, so three
    // records come in: 28 December, 11 January and 18 January. Lowering the count to 3 as well
    // would take the day off twice.
    EXPECT_EQ(plain.series[0].rule.count, 4);
    EXPECT_EQ(plain.series[0].removed, std::vector<std::int32_t>{EncodeDate(2027, 1, 4)});
    EXPECT_EQ(plain.records.size(), 3u);
}

// The four weeks end on 27 January 2025, long before now_, so no occurrence falls within the
// imported year. One record is still needed, since a series is found through the text of a record
// in the list.
TEST_F(PeersTest, ASeriesWhollyPastIsStillASeriesStoodForByItsFirstRecord) {
    const ImportResult past = ImportCalendarText(
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\nBEGIN:VEVENT\r\nUID:p\r\n"
        "DTSTAMP:20260101T000000Z\r\nDTSTART:20250106T090000\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\n"
        "SUMMARY:P\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
        now_);
    ASSERT_EQ(past.records, RecordList{"06.01.2025     09:00     P$$"}) << "the first alone";
    ASSERT_EQ(past.series.size(), 1u);
    EXPECT_EQ(past.series[0].first, past.records[0]);
    EXPECT_EQ(past.series[0].rule.count, 4);
    EXPECT_TRUE(FindSeriesOf(past.series, past.records[0])) << "the record is of the series";
}

TEST_F(PeersTest, CalcurseTakesOurSeriesAsOneRepeatingAppointment) {
    SeriesList_ made;
    weeklyWithExceptions(now_, made);
    ExportCalendarFile(folder_.Path("ours.ics"), made.book.Records(), now_, kDefaultLead,
                       &made.series);
    const CommandRun in = RunCommand(folder_.Path(), calcurse("-i ours.ics"));
    ASSERT_EQ(in.status, 0) << in.out;
    // Eleven days from 28 December end on 7 January. That takes in the deleted 4 January but stops
    // short of the occurrence moved from 11 to 12 January, so this query says nothing about the
    // move.
    const CommandRun query = RunCommand(folder_.Path(), calcurse("-Q --from 12/28/2026 --days 11"));
    ASSERT_EQ(query.status, 0) << query.out;
    // The Mondays and Thursdays, without the one deleted.
    EXPECT_EQ(query.out,
              "12/28/26:\n - 10:00 -> 10:00\n\tПланёрка\n\n"
              "12/31/26:\n - 10:00 -> 10:00\n\tПланёрка\n\n"
              "01/07/27:\n - 10:00 -> 10:00\n\tПланёрка\n")
        << in.out;
    const std::string apts = ReadText(folder_.Path("calcurse/apts"));
    // In calcurse's own file a repeat is written in braces, and "1W" means every week. The search
    // stops there, leaving the rest of the rule to calcurse's form.
    EXPECT_NE(apts.find("12/28/2026 @ 10:00 -> 12/28/2026 @ 10:00 {1W"), std::string::npos) << apts;
    // A single brace in the whole file shows that the occurrences were not stored as several
    // repeating entries; the plain record has no repeat and so adds none.
    EXPECT_EQ(std::count(apts.begin(), apts.end(), '{'), 1)
        << "one repeating appointment: " << apts;
}

}  // namespace
}  // namespace orvenda
