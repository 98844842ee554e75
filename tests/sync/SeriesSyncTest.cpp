// Repeating events of the list through Debian's radicale: a series is one event there, with
// its rule, its overrides and its exclusions, and Python's caldav reads it as other calendars do.
#include <gtest/gtest.h>

#include <QDate>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cmath>

#include "DavServers.h"
#include "SyncBook.h"
#include "core/CalendarSync.h"
#include "core/RepeatSeries.h"
#include "exchange/ICalendar.h"
#include "sync/CalendarSyncJob.h"

namespace orvenda {
namespace {

using test::Radicale;
using test::RunUntil;

// Puts two lists in the same order before they are compared. The order is that of the text, which
// begins with the day of the month, so it is not chronological.
RecordList sortedList(RecordList r) {
    std::sort(r.begin(), r.end());
    return r;
}

// SystemNow() counts in days with the time of day as the fraction; rounding down leaves the day
// number.
std::int32_t today() {
    return static_cast<std::int32_t>(std::floor(SystemNow()));
}

// One machine with Orvenda: its EventList and series, the links of this run, the last state.
struct Machine {
    EventBook book;
    SeriesList series;
    SyncBinding binding;
    // Where the next run starts from; replaced only after a successful run, so a failed one is
    // repeated from the same point.
    SyncState state;
    // What the last applied plan did; a failed run leaves the earlier counts standing.
    SyncCounts counts;
    QString failure;
    int requests = 0;
    bool withSeries = true;  // false: synced as before series were, record by record

    bool Sync(const CalendarAccount& account) {
        CalendarSyncJob job(account, state, book, binding, SystemNow);
        if (withSeries) {
            job.SetSeries(&series);
        }
        bool finished = false, ok = false;
        QObject::connect(&job, &CalendarSyncJob::Finished, [&](bool success, const QString& why) {
            finished = true;
            ok = success;
            failure = why;
        });
        job.Start();
        EXPECT_TRUE(RunUntil([&] { return finished; }, 120000));
        requests = job.RequestsSent();
        if (ok) {
            state = ApplyPlan(job.Plan(), book, binding, &counts, withSeries ? &series : nullptr);
            book.Sort();
        }
        return ok;
    }
    RecordList Sorted() const { return sortedList(book.Records().ToList()); }
    std::optional<RecordId> IdOf(const EventRecord& text) const {
        return test::IdOfText(book, text);
    }
    // "Только это событие" of the editor's OK, as the window does it.
    void EditOne(const EventRecord& from, const EventRecord& to) {
        const auto place = FindSeriesOf(series, from);
        ASSERT_TRUE(place);
        ChangeOneOccurrence(series, *place, to);
        test::EditFollowed(book, binding, from, to);
    }
    // "Все события серии" of the editor's OK, as the window does it.
    void EditAll(const EventRecord& from, const EventRecord& to) {
        const auto place = FindSeriesOf(series, from);
        ASSERT_TRUE(place);
        const EventRecord oldFirst = series[place->series].first;
        ChangeAllOccurrences(series, book, *place, to, SystemNow());
        if (std::none_of(series.begin(), series.end(),
                         [&](const RepeatSeries& s) { return s.first == oldFirst; })) {
            binding.FollowSeries(oldFirst, series.back().first);
        }
    }
    void DeleteOne(const EventRecord& record) {
        const auto place = FindSeriesOf(series, record);
        ASSERT_TRUE(place);
        RemoveOneOccurrence(series, *place);
        book.Remove(*IdOf(record));
    }
};

// The script is found beside this source file, so the source tree has to be present when the tests
// run.
std::string PeerScript() {
    return QFileInfo(QString::fromUtf8(__FILE__)).absolutePath().toStdString() + "/caldav_peer.py";
}

// Blocks without running the event loop, which works because the calendar server is a process of
// its own. A failing script fails the test, but its output is still returned.
QString RunPeer(const QStringList& args) {
    QProcess peer;
    peer.start(QStringLiteral("/usr/bin/python3"),
               QStringList{QString::fromStdString(PeerScript())} + args);
    peer.waitForFinished(60000);
    EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
    return QString::fromUtf8(peer.readAllStandardOutput());
}

// The fixture on one server: Radicale, or each server in turn for SeriesSyncOn.
class SeriesSyncOnServer {
  protected:
    explicit SeriesSyncOnServer(test::ServerKind kind) : owned_(test::StartServer(kind)) {}
    std::unique_ptr<test::DavServer> owned_;
    test::DavServer& server_ = *owned_;
    QUrl calendar_ = server_.MakeCalendar(QStringLiteral("work"));
    CalendarAccount account_{calendar_, server_.user, server_.password};
    QString url_ = calendar_.toString();

    // Mondays at 10:00 from the week after next, every week, never ending.
    QDate monday_ = [] {
        // dayOfWeek() runs from 1 for Monday to 7, so the next line steps back to that week's
        // Monday. From Wednesday 7 January 2026, 14 days on is the 21st, and 1 - 3 = -2 gives
        // Monday the 19th. The result is 8 to 14 days ahead, so week 0 is always in the future,
        // while week -3 is always past.
        const QDate d = QDate::currentDate().addDays(14);
        return d.addDays(1 - d.dayOfWeek());
    }();
    // The exact text of a record, such as "19.01.2026     10:00     Planning$$Agenda". Lookups
    // compare whole texts, so the spacing must match. A negative week gives an earlier Monday.
    EventRecord occurrence(int week, const std::string& time = "10:00",
                           const std::string& theme = "Planning") const {
        return monday_.addDays(7 * week).toString(QStringLiteral("dd.MM.yyyy")).toStdString() +
               "     " + time + "     " + theme + "$$Agenda";
    }
    // The same day as iCalendar writes it, such as 20260119.
    QString ymd(int week) const {
        return monday_.addDays(7 * week).toString(QStringLiteral("yyyyMMdd"));
    }
    // Places the address and account between the command and its own arguments, in the order the
    // script is called with throughout.
    QString peer(const char* command, const QStringList& more = {}) {
        return RunPeer(
            QStringList{QString::fromLatin1(command), url_, server_.user, server_.password} + more);
    }
    // Only the first occurrence is appended by hand; MakeSeries fills in the others. The default
    // rule is weekly without an end.
    void makeWeekly(Machine& m, RepeatRule rule = {}) {
        const RecordId first = m.book.Append(occurrence(0));
        MakeSeries(m.series, m.book, first, rule, today());
    }
};

class SeriesSync : public ::testing::Test, public SeriesSyncOnServer {
  protected:
    SeriesSync() : SeriesSyncOnServer(test::ServerKind::Radicale) {}
};

class SeriesSyncOn : public ::testing::TestWithParam<test::ServerKind>, public SeriesSyncOnServer {
  protected:
    SeriesSyncOn() : SeriesSyncOnServer(GetParam()) {}
};

TEST_F(SeriesSync, ASeriesIsOneEventWithItsOverrideAndExdate) {
    Machine laptop;
    makeWeekly(laptop);
    ASSERT_GT(laptop.book.Size(), 50u);
    const QString uid = QString::fromStdString(SeriesUid(laptop.series.front()));

    ASSERT_TRUE(laptop.Sync(account_)) << laptop.failure.toStdString();
    EXPECT_EQ(laptop.counts.toServer, 1) << "one event, not one per occurrence";
    EXPECT_EQ(peer("resources"), uid + " 1\n");
    QString shown = peer("show", {uid});
    EXPECT_TRUE(shown.startsWith("DTSTART=floating;" + ymd(0) + "T100000")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("RRULE=FREQ=WEEKLY;BYDAY=MO")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("EXDATE"));

    ASSERT_TRUE(laptop.Sync(account_));  // learns the token our own write moved
    ASSERT_TRUE(laptop.Sync(account_));
    EXPECT_EQ(laptop.requests, 1) << "nothing changed: one request, no upload";
    EXPECT_EQ(laptop.counts, SyncCounts{});

    // Only this one: an override of occurrence 1, an exclusion of occurrence 3.
    laptop.EditOne(occurrence(1), occurrence(1, "11:30", "Planning moved"));
    laptop.DeleteOne(occurrence(3));
    ASSERT_TRUE(laptop.Sync(account_)) << laptop.failure.toStdString();
    EXPECT_EQ(laptop.counts.toServer, 1) << "one write of the series";
    EXPECT_EQ(peer("resources"), uid + " 2\n") << "the override is inside the same resource";
    shown = peer("show", {uid});
    EXPECT_TRUE(shown.contains("EXDATE=" + ymd(3) + "T1000")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("DTSTART=floating;" + ymd(1) + "T113000 RECURRENCE-ID=" + ymd(1) +
                               "T1000 SUMMARY=Planning moved"))
        << shown.toStdString();

    // A second list on the same calendar: the same occurrences, and the same series.
    Machine desktop;
    ASSERT_TRUE(desktop.Sync(account_)) << desktop.failure.toStdString();
    EXPECT_EQ(desktop.Sorted(), laptop.Sorted());
    ASSERT_EQ(desktop.series.size(), 1u) << "the event came in as a series of the list";
    EXPECT_EQ(SeriesSignature(desktop.series.front()), SeriesSignature(laptop.series.front()));
    ASSERT_TRUE(desktop.Sync(account_));
    EXPECT_EQ(desktop.counts, SyncCounts{}) << "and goes nowhere again";

    // Another client renames the series there: it comes down here as the same series renamed,
    // the override kept.
    peer("retitle", {uid, QStringLiteral("Review")});
    ASSERT_TRUE(laptop.Sync(account_)) << laptop.failure.toStdString();
    EXPECT_EQ(laptop.counts.toServer, 0);
    ASSERT_EQ(laptop.series.size(), 1u);
    EXPECT_EQ(laptop.series.front().first, occurrence(0, "10:00", "Review"));
    EXPECT_TRUE(laptop.IdOf(occurrence(2, "10:00", "Review")));
    EXPECT_FALSE(laptop.IdOf(occurrence(2)));
    EXPECT_TRUE(laptop.IdOf(occurrence(1, "11:30", "Planning moved")));
    EXPECT_FALSE(laptop.IdOf(occurrence(3, "10:00", "Review"))) << "still excluded";
    ASSERT_TRUE(laptop.Sync(account_));
    EXPECT_EQ(laptop.counts, SyncCounts{});
    EXPECT_EQ(peer("resources"), uid + " 2\n") << "nothing duplicated there";

    // "Все события серии" while none has come yet replaces the whole series: the same event
    // there gets the new time, the exclusion kept and the override given it beside its own
    // theme.
    const auto place = FindSeriesOf(laptop.series, occurrence(5, "10:00", "Review"));
    ASSERT_TRUE(place);
    const EventRecord oldFirst = laptop.series.front().first;
    ChangeAllOccurrences(laptop.series, laptop.book, *place, occurrence(5, "09:00", "Review"),
                         SystemNow());
    ASSERT_EQ(laptop.series.size(), 1u);
    laptop.binding.FollowSeries(oldFirst, laptop.series.front().first);
    ASSERT_TRUE(laptop.Sync(account_)) << laptop.failure.toStdString();
    EXPECT_EQ(laptop.counts.toServer, 1);
    EXPECT_EQ(peer("resources"), uid + " 2\n");
    shown = peer("show", {uid});
    EXPECT_TRUE(shown.startsWith("DTSTART=floating;" + ymd(0) + "T090000")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("EXDATE=" + ymd(3) + "T0900")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("DTSTART=floating;" + ymd(1) + "T090000 RECURRENCE-ID=" + ymd(1) +
                               "T0900 SUMMARY=Planning moved"))
        << shown.toStdString();

    ASSERT_TRUE(desktop.Sync(account_)) << desktop.failure.toStdString();
    EXPECT_EQ(desktop.Sorted(), laptop.Sorted()) << "the other list follows every step";
}

// An occurrence given another time and content with "Только это событие" stays an override
// there through the "Все события серии" edits after it: it takes the theme, the time and the
// day's move they make, and keeps its own time until one of them changes the time.
TEST_F(SeriesSync, AnOverrideOfOnlyThisOneOutlastsEditsOfAll) {
    const auto withContent = [](const EventRecord& r, const std::string& content) {
        return r.substr(0, r.find("$$") + 2) + content;
    };
    const auto tuesday = [&](int week, const std::string& time, const std::string& theme) {
        return monday_.addDays(7 * week + 1).toString(QStringLiteral("dd.MM.yyyy")).toStdString() +
               occurrence(week, time, theme).substr(10);
    };
    Machine laptop;
    makeWeekly(laptop);
    ASSERT_TRUE(laptop.Sync(account_)) << laptop.failure.toStdString();
    const QString uid = QString::fromStdString(SeriesUid(laptop.series.front()));
    laptop.EditOne(occurrence(2), withContent(occurrence(2, "11:30"), "Slides"));
    ASSERT_TRUE(laptop.Sync(account_)) << laptop.failure.toStdString();
    ASSERT_EQ(peer("resources"), uid + " 2\n");

    laptop.EditAll(occurrence(4), occurrence(4, "10:00", "Review"));
    ASSERT_TRUE(laptop.Sync(account_)) << laptop.failure.toStdString();
    EXPECT_EQ(laptop.counts.toServer, 1);
    EXPECT_EQ(peer("resources"), uid + " 2\n") << "the same event, its override kept";
    QString shown = peer("show", {uid});
    EXPECT_TRUE(shown.startsWith("DTSTART=floating;" + ymd(0) + "T100000")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("SUMMARY=Review DESCRIPTION=Agenda")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("DTSTART=floating;" + ymd(2) + "T113000 RECURRENCE-ID=" + ymd(2) +
                               "T1000 SUMMARY=Review DESCRIPTION=Slides"))
        << shown.toStdString();
    EXPECT_TRUE(laptop.IdOf(withContent(occurrence(2, "11:30", "Review"), "Slides")));
    EXPECT_TRUE(laptop.IdOf(occurrence(3, "10:00", "Review")));

    // The other list reads the same series back, the override in it.
    Machine desktop;
    ASSERT_TRUE(desktop.Sync(account_)) << desktop.failure.toStdString();
    EXPECT_EQ(desktop.Sorted(), laptop.Sorted());
    ASSERT_EQ(desktop.series.size(), 1u);
    EXPECT_EQ(desktop.series.front().changed, laptop.series.front().changed);

    // The whole series a day later and at 09:00: the override moves with it to the Tuesday and
    // takes the new time over its own, its content still its own.
    laptop.EditAll(occurrence(3, "10:00", "Review"), tuesday(3, "09:00", "Review"));
    ASSERT_TRUE(laptop.Sync(account_)) << laptop.failure.toStdString();
    EXPECT_EQ(peer("resources"), uid + " 2\n");
    shown = peer("show", {uid});
    EXPECT_TRUE(shown.startsWith(
        "DTSTART=floating;" + monday_.addDays(1).toString(QStringLiteral("yyyyMMdd")) + "T090000"))
        << shown.toStdString();
    const QString tuesday2 = monday_.addDays(15).toString(QStringLiteral("yyyyMMdd"));
    EXPECT_TRUE(shown.contains("DTSTART=floating;" + tuesday2 + "T090000 RECURRENCE-ID=" +
                               tuesday2 + "T0900 SUMMARY=Review DESCRIPTION=Slides"))
        << shown.toStdString();
    EXPECT_TRUE(laptop.IdOf(withContent(tuesday(2, "09:00", "Review"), "Slides")));
    ASSERT_TRUE(desktop.Sync(account_)) << desktop.failure.toStdString();
    ASSERT_EQ(desktop.series.size(), 1u);
    EXPECT_EQ(desktop.series.front().changed, laptop.series.front().changed);
    // The server's reading ends a day short of the list's year; the window's daily extension
    // fills in the last Tuesday.
    ExtendSeries(desktop.series, desktop.book, today());
    EXPECT_EQ(desktop.Sorted(), laptop.Sorted());
}

// The counterpart of the last step above: once part of a series has passed, changing all of it
// splits it in two instead of replacing it.
TEST_F(SeriesSync, AllFromTodayOnEndsTheEventThereAndDeletingTheRestDeletesItsEvent) {
    // Three weeks of it have passed.
    Machine m;
    // Week -5 lies 21 to 27 days back, so some occurrences are over whatever weekday the test runs
    // on.
    const RecordId first = m.book.Append(occurrence(-5));
    MakeSeries(m.series, m.book, first, RepeatRule{}, today());
    ASSERT_TRUE(m.Sync(account_)) << m.failure.toStdString();
    const QString uid = QString::fromStdString(SeriesUid(m.series.front()));

    const auto place = FindSeriesOf(m.series, occurrence(1));
    ASSERT_TRUE(place);
    ChangeAllOccurrences(m.series, m.book, *place, occurrence(1, "09:00", "Review"), SystemNow());
    ASSERT_EQ(m.series.size(), 2u);
    ASSERT_TRUE(m.Sync(account_)) << m.failure.toStdString();
    EXPECT_EQ(m.counts.toServer, 2) << "the old rule ended, the new series written";
    const QString newUid = QString::fromStdString(SeriesUid(m.series.back()));
    // The test cannot know which UID comes first, so the expected lines are sorted to match the
    // script's output.
    QStringList both{uid + " 1", newUid + " 1"};
    both.sort();
    EXPECT_EQ(peer("resources"), both.join(u'\n') + u'\n');
    const QString shown = peer("show", {uid});
    EXPECT_TRUE(shown.contains("UNTIL=")) << shown.toStdString();
    // The split falls at today, not at the occurrence that was edited, so the old rule must not
    // run on to week 1.
    EXPECT_FALSE(shown.contains("UNTIL=" + ymd(1))) << shown.toStdString();
    const QString later = peer("show", {newUid});
    EXPECT_TRUE(later.contains("RRULE=FREQ=WEEKLY")) << later.toStdString();
    EXPECT_TRUE(later.contains("SUMMARY=Review")) << later.toStdString();

    const auto next = FindSeriesOf(m.series, occurrence(2, "09:00", "Review"));
    ASSERT_TRUE(next);
    // The new series lies wholly ahead, so nothing of it remains; the one left is the older, ended
    // series.
    RemoveAllOccurrences(m.series, m.book, *next, SystemNow());
    ASSERT_EQ(m.series.size(), 1u);
    ASSERT_TRUE(m.Sync(account_)) << m.failure.toStdString();
    EXPECT_EQ(peer("resources"), uid + " 1\n") << "the deleted series' event is gone";
    ASSERT_TRUE(m.Sync(account_));
    // Only the second of the two runs is judged, since the first may still hear of this list's own
    // deletion.
    ASSERT_TRUE(m.Sync(account_));
    EXPECT_EQ(m.counts, SyncCounts{});

    // Renamed there by another client: every occurrence here follows, the past ones too.
    peer("retitle", {uid, QStringLiteral("Renamed")});
    ASSERT_TRUE(m.Sync(account_)) << m.failure.toStdString();
    EXPECT_TRUE(m.IdOf(occurrence(-5, "10:00", "Renamed")));
    EXPECT_TRUE(m.IdOf(occurrence(-3, "10:00", "Renamed")));
    EXPECT_FALSE(m.IdOf(occurrence(-5)));
    // Week -1 is 1 to 7 days ahead, past the point where the rule was cut. Week -2 can fall on
    // today itself, so it is not checked.
    EXPECT_FALSE(m.IdOf(occurrence(-1, "10:00", "Renamed"))) << "the rule still ends before it";
    ASSERT_EQ(m.series.size(), 1u);
    ASSERT_TRUE(m.Sync(account_));
    EXPECT_EQ(m.counts, SyncCounts{});
}

// Guards lists whose occurrences are already separate events on the server: uploading the series
// beside them would show each one twice.
TEST_F(SeriesSync, AListSyncedRecordByRecordStaysSoUntilTheSeriesChanges) {
    Machine m;
    RepeatRule sixWeeks;
    // A counted end gives exactly six records, so the events on the server can be counted as well.
    sixWeeks.end = RepeatEnd::Count;
    sixWeeks.count = 6;
    makeWeekly(m, sixWeeks);
    const std::size_t occurrences = m.book.Size();
    ASSERT_EQ(occurrences, 6u);
    m.withSeries = false;  // as the program synced before series were one event
    ASSERT_TRUE(m.Sync(account_)) << m.failure.toStdString();
    ASSERT_EQ(m.counts.toServer, static_cast<int>(occurrences));

    // From here the job knows of the series, yet each record is still linked to an event of its
    // own.
    m.withSeries = true;
    ASSERT_TRUE(m.Sync(account_)) << m.failure.toStdString();
    ASSERT_TRUE(m.Sync(account_));
    EXPECT_EQ(m.counts, SyncCounts{}) << "nothing rewritten, nothing duplicated";
    // Each resource takes one line of output, so counting line ends counts the events.
    EXPECT_EQ(peer("resources").count('\n'), static_cast<qsizetype>(occurrences));

    // An edit of one occurrence is still an edit of its own event.
    m.EditOne(occurrence(1), occurrence(1, "11:30"));
    ASSERT_TRUE(m.Sync(account_)) << m.failure.toStdString();
    EXPECT_EQ(m.counts.toServer, 1);
    // The edited event is rewritten in place: one upload, nothing removed, still six resources.
    EXPECT_EQ(m.counts.removed, 0);
    EXPECT_EQ(peer("resources").count('\n'), static_cast<qsizetype>(occurrences));

    // A new list that does know series reads the six separate events and must arrive at the same
    // records.
    Machine other;
    ASSERT_TRUE(other.Sync(account_));
    EXPECT_EQ(other.Sorted(), m.Sorted());
}

// Two lists and a phone change different occurrences of one series before they sync: it stays
// one event there, with every change of each, and every list ends with the same series.
TEST_P(SeriesSyncOn, TwoListsAndAPhoneChangingOneSeriesKeepOneSeriesWithEveryChange) {
    Machine laptop, desktop;
    makeWeekly(laptop);
    ASSERT_TRUE(laptop.Sync(account_)) << laptop.failure.toStdString();
    ASSERT_TRUE(desktop.Sync(account_)) << desktop.failure.toStdString();
    ASSERT_EQ(desktop.series.size(), 1u);
    const QString uid = QString::fromStdString(SeriesUid(laptop.series.front()));

    laptop.DeleteOne(occurrence(2));
    laptop.EditOne(occurrence(4), occurrence(4, "12:00", "Planning moved"));
    desktop.DeleteOne(occurrence(6));
    ASSERT_TRUE(laptop.Sync(account_)) << laptop.failure.toStdString();
    peer("exclude", {uid, ymd(5) + QStringLiteral("T100000")});
    ASSERT_TRUE(desktop.Sync(account_)) << desktop.failure.toStdString();
    ASSERT_TRUE(laptop.Sync(account_)) << laptop.failure.toStdString();

    EXPECT_EQ(peer("resources"), uid + " 2\n") << "one series with its one override";
    const QString shown = peer("show", {uid});
    EXPECT_TRUE(
        shown.contains("EXDATE=" + ymd(2) + "T1000," + ymd(5) + "T1000," + ymd(6) + "T1000"))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains("RECURRENCE-ID=" + ymd(4) + "T1000 SUMMARY=Planning moved"))
        << shown.toStdString();
    for (Machine* m : {&laptop, &desktop}) {
        ASSERT_EQ(m->series.size(), 1u);
        EXPECT_FALSE(m->IdOf(occurrence(2)));
        EXPECT_FALSE(m->IdOf(occurrence(5))) << "the phone's deletion is not undone";
        EXPECT_FALSE(m->IdOf(occurrence(6)));
        EXPECT_TRUE(m->IdOf(occurrence(4, "12:00", "Planning moved")));
        EXPECT_TRUE(m->IdOf(occurrence(7)));
    }
    EXPECT_EQ(desktop.Sorted(), laptop.Sorted());
    ASSERT_TRUE(desktop.Sync(account_));
    ASSERT_TRUE(desktop.Sync(account_));
    EXPECT_EQ(desktop.counts, SyncCounts{}) << "and nothing goes back and forth after";
}

INSTANTIATE_TEST_SUITE_P(Servers, SeriesSyncOn,
                         ::testing::Values(test::ServerKind::Radicale, test::ServerKind::Xandikos,
                                           test::ServerKind::SabreDav),
                         test::ServerName);

}  // namespace
}  // namespace orvenda
