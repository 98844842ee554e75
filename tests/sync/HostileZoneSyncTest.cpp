// A calendar server holding an event whose time zone libical would expand without end: the sync
// ends within a bound and brings the event, in the system's zone of that name or as local time,
// read off the window's thread while its timer goes on ticking.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "DavServers.h"
#include "core/CalendarSync.h"
#include "exchange/ICalendar.h"
#include "platform/Clock.h"
#include "sync/CalendarSyncJob.h"

namespace orvenda {
namespace {

using test::Radicale;
using test::RunUntil;

QByteArray hostileEvent(const QByteArray& uid, const QByteArray& tzid) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//test//EN\r\n"
           "BEGIN:VTIMEZONE\r\nTZID:" +
           tzid +
           "\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\nRRULE:FREQ=SECONDLY\r\n"
           "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
           "BEGIN:VEVENT\r\nUID:" +
           uid + "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;TZID=" + tzid +
           ":20300115T120000\r\nSUMMARY:" + uid + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

TEST(HostileZoneSync, ASecondlyZoneOnTheServerEndsWithinABound) {
    setenv("TZ", "Europe/Moscow", 1);
    tzset();
    Radicale server;
    const QUrl calendar = server.MakeCalendar(QStringLiteral("work"));
    const struct {
        const char* name;
        QByteArray tzid;
    } events[] = {{"berlin", "Europe/Berlin"}, {"nowhere", "Hostile"}};
    for (const auto& e : events) {
        const DavReply put = test::SendAndWait(
            "PUT", calendar.resolved(QUrl(QString::fromLatin1(e.name) + QStringLiteral(".ics"))),
            hostileEvent(e.name, e.tzid), {{"Content-Type", "text/calendar"}}, server.user,
            server.password);
        ASSERT_EQ(put.status / 100, 2) << e.name;
    }

    EventBook book;
    SyncBinding binding;
    SyncState state;
    CalendarSyncJob job(CalendarAccount{calendar, server.user, server.password}, state, book,
                        binding, SystemNow);
    // Each reading waits for the window's timer to tick after it began: read on the window's
    // own thread, it would wait in vain.
    std::atomic<int> ticks{0};
    QTimer beat;
    beat.setInterval(0);
    QObject::connect(&beat, &QTimer::timeout, [&] { ++ticks; });
    beat.start();
    std::atomic<int> readings{0}, readingsThatSawATick{0}, readingsOnTheWindowsThread{0};
    QThread* const windowThread = QThread::currentThread();
    job.SetReader([&](std::string_view text, Moment now, const ImportLimits& limits) {
        ++readings;
        readingsOnTheWindowsThread += QThread::currentThread() == windowThread;
        const int before = ticks.load();
        for (int i = 0; i < 2000 && ticks.load() < before + 2; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        readingsThatSawATick += ticks.load() >= before + 2;
        return ImportCalendarText(text, now, limits);
    });
    bool finished = false, ok = false;
    QObject::connect(&job, &CalendarSyncJob::Finished, [&](bool success, const QString&) {
        ok = success;
        finished = true;
    });
    job.Start();
    // Without the bound the first reading alone runs for hours.
    ASSERT_TRUE(RunUntil([&] { return finished; }, 60000));
    ASSERT_TRUE(ok);
    EXPECT_EQ(readings.load(), 2);
    EXPECT_EQ(readingsThatSawATick.load(), 2);
    EXPECT_EQ(readingsOnTheWindowsThread.load(), 0);
    EXPECT_EQ(job.UnknownZone(), 1) << "Hostile is no zone the system knows";
    EXPECT_EQ(job.NotExpanded(), 0);
    ApplyPlan(job.Plan(), book, binding, nullptr);
    book.Sort();
    EXPECT_EQ(book.Records().ToList(), (RecordList{"15.01.2030     12:00     nowhere$$",
                                                   "15.01.2030     14:00     berlin$$"}));
}

// A run cancelled while its worker reads stops that reading and reads nothing more of the batch:
// neither a cancel nor the program's end waits for slow resources.
TEST(HostileZoneSync, ACancelStopsTheReadingUnderWay) {
    Radicale server;
    const QUrl calendar = server.MakeCalendar(QStringLiteral("work"));
    for (const char* name : {"one", "two"}) {
        const DavReply put = test::SendAndWait(
            "PUT", calendar.resolved(QUrl(QString::fromLatin1(name) + QStringLiteral(".ics"))),
            hostileEvent(name, "Europe/Berlin"), {{"Content-Type", "text/calendar"}}, server.user,
            server.password);
        ASSERT_EQ(put.status / 100, 2) << name;
    }
    EventBook book;
    SyncBinding binding;
    CalendarSyncJob job(CalendarAccount{calendar, server.user, server.password}, SyncState{}, book,
                        binding, SystemNow);
    std::atomic<int> readings{0};
    std::atomic<bool> sawTheCancel{false}, readerDone{false};
    job.SetReader([&](std::string_view text, Moment now, const ImportLimits& limits) {
        ++readings;
        for (int i = 0; i < 20000 && !limits.progress->cancel.load(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sawTheCancel = limits.progress->cancel.load();
        ImportResult read = ImportCalendarText(text, now);
        readerDone = true;
        return read;
    });
    bool finished = false;
    QObject::connect(&job, &CalendarSyncJob::Finished,
                     [&](bool, const QString&) { finished = true; });
    job.Start();
    ASSERT_TRUE(RunUntil([&] { return readings.load() == 1; }, 60000));
    job.Cancel();
    ASSERT_TRUE(RunUntil([&] { return readerDone.load(); }, 30000));
    EXPECT_TRUE(sawTheCancel);
    RunUntil([] { return false; }, 200);  // the worker's end reaches the loop
    EXPECT_EQ(readings.load(), 1) << "nothing more read after the cancel";
    EXPECT_FALSE(finished);
}

}  // namespace
}  // namespace orvenda
