// The calendar sync against a local radicale and xandikos: the first sync of 10,000 events
// (1,000 on xandikos) beside one calendar-query of every event by a bare client that reads
// nothing of the answer, a sync with nothing changed beside one PROPFIND of the collection, and
// 1,000 new records written beside 1,000 bare PUTs with the same parallelism. The first sync
// also gives the longest the thread went without turning its event loop (stall_ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "core/CalendarSync.h"
#include "exchange/ICalendar.h"
#include "sync/CalendarSyncJob.h"
#include "sync/DavClient.h"
#include "sync/DavXml.h"
#include "tests/sync/DavServers.h"

namespace orvenda {
namespace {

using test::RunUntil;

constexpr int kEvents = 10000;

EventRecord benchRecord(int i) {
    char day[32];
    std::snprintf(day, sizeof day, "%02d.%02d.2030     %02d:%02d     ", 1 + i % 28, 1 + i / 28 % 12,
                  i % 24, i % 60);
    return std::string(day) + "Event " + std::to_string(i) + "$$content of event " +
           std::to_string(i);
}

// One server for the whole run, with a calendar of kEvents events written straight into its
// storage folder (a sync would take the time we want to measure).
// An event as other clients write them: its zone's VTIMEZONE, a zoned start, a DURATION, a
// room and an organizer.
std::string foreignEvent(int i) {
    char start[32];
    std::snprintf(start, sizeof start, "2030%02d%02dT%02d%02d00", 1 + i / 28 % 12, 1 + i % 28,
                  i % 24, i % 60);
    const std::string n = std::to_string(i);
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//peer//bench//EN\r\n"
           "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
           "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\n"
           "DTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
           "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\n"
           "DTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n"
           "END:VTIMEZONE\r\nBEGIN:VEVENT\r\nUID:foreign-" +
           n + "@peer\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;TZID=Europe/Berlin:" + start +
           "\r\nDURATION:PT1H\r\nSUMMARY:Meeting " + n +
           "\r\nLOCATION:Room 4\r\nORGANIZER:mailto:lead@example.org\r\n"
           "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

struct Server {
    test::Radicale radicale;
    QUrl big, small, foreign;
    Server() {
        big = radicale.MakeCalendar(QStringLiteral("big"));
        small = radicale.MakeCalendar(QStringLiteral("small"));
        foreign = radicale.MakeCalendar(QStringLiteral("foreign"));
        radicale.Stop();
        const QString foreignFolder = radicale.Folder() +
                                      QStringLiteral("/collections/collection-root/") +
                                      radicale.user + QStringLiteral("/foreign/");
        for (int i = 0; i < kEvents; ++i) {
            QFile f(foreignFolder + QStringLiteral("foreign-%1.ics").arg(i));
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray::fromStdString(foreignEvent(i)));
        }
        const QString folder = radicale.Folder() + QStringLiteral("/collections/collection-root/") +
                               radicale.user + QStringLiteral("/big/");
        RecordList all;
        for (int i = 0; i < kEvents; ++i) {
            all.push_back(benchRecord(i));
        }
        const auto uids = RecordUids(all);
        for (int i = 0; i < kEvents; ++i) {
            QFile f(folder + QString::fromStdString(HrefForUid(uids[i])));
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray::fromStdString(EventCalendarText(all[i], uids[i], 0)));
        }
        radicale.Start();
        // Radicale builds its cache of the items at their first reading; both the sync and its
        // floor are measured on a warm server.
        DavClient client;
        client.SetAccount(radicale.user, radicale.password);
        client.SetLimits(client.MaxBodyBytes(), 600000);
        const QUrl url = CollectionUrl(big.toString());
        QStringList paths;
        for (const std::string& uid : uids) {
            paths << url.path() + QString::fromStdString(HrefForUid(uid));
        }
        int left = 1;
        auto send = [&](const QByteArray& verb, const QByteArray& body, const QByteArray& depth) {
            ++left;
            client.Send(verb, url, body, {{"Depth", depth}}, [&](const DavReply&) { --left; });
        };
        send("PROPFIND", EtagPropfindBody(), "1");
        send("REPORT", CalendarQueryBody(), "1");
        send("PROPFIND", CollectionPropfindBody(), "0");  // the sync token, computed once
        for (int at = 0; at < paths.size(); at += CalendarSyncJob::kMultigetBatch) {
            send("REPORT", MultigetBody(paths.mid(at, CalendarSyncJob::kMultigetBatch)), "1");
        }
        const QUrl other = CollectionUrl(foreign.toString());
        ++left;
        client.Send("REPORT", other, CalendarQueryBody(), {{"Depth", "1"}},
                    [&](const DavReply&) { --left; });
        ++left;
        client.Send("PROPFIND", other, CollectionPropfindBody(), {{"Depth", "0"}},
                    [&](const DavReply&) { --left; });
        --left;
        RunUntil([&] { return left == 0; }, 900000);
    }
    CalendarAccount account(const QUrl& url) const {
        return {url, radicale.user, radicale.password};
    }
};

Server& server() {
    static Server s;
    return s;
}

struct Machine {
    EventBook book;
    SyncBinding binding;
    SyncState state;
    int requests = 0;
    // The longest the thread went without turning its event loop while the job ran: what a
    // window's tick or repaint would have waited.
    double stallMs = 0;
    bool Sync(const CalendarAccount& account) {
        CalendarSyncJob job(account, state, book, binding, SystemNow);
        job.SetListUnchanged(synced == book.Generation());
        // A server that reads 10,000 files for the first time may stay silent a while.
        job.Client().SetLimits(job.Client().MaxBodyBytes(), 300000);
        bool finished = false, ok = false;
        QObject::connect(&job, &CalendarSyncJob::Finished, [&](bool success, const QString& why) {
            finished = true;
            ok = success;
            if (!ok) {
                std::fprintf(stderr, "sync failed: %s\n", why.toUtf8().constData());
            }
        });
        QElapsedTimer sinceLast;
        QTimer beat;
        beat.setInterval(0);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            stallMs = std::max(stallMs, sinceLast.nsecsElapsed() / 1e6);
            sinceLast.restart();
        });
        if (watchStalls) {
            beat.start();  // a busy loop of its own: the CPU time then says nothing of ours
        }
        sinceLast.start();
        job.Start();
        RunUntil([&] { return finished; }, 600000);
        beat.stop();
        requests = job.RequestsSent();
        if (ok && !job.NothingChanged()) {
            state = ApplyPlan(job.Plan(), book, binding);
            book.Sort();
        }
        if (ok) {
            synced = book.Generation();
        }
        return ok;
    }
    std::optional<std::uint64_t> synced;  // the list as the last good sync left it
    bool watchStalls = true;
};

// The same request as the sync sends, answered and dropped.
void bare(DavClient& client, const QByteArray& verb, const QUrl& url, const QByteArray& body,
          const DavClient::Headers& headers) {
    bool done = false;
    client.Send(verb, url, body, headers, [&](const DavReply& r) {
        benchmark::DoNotOptimize(r.body.size());
        done = true;
    });
    RunUntil([&] { return done; }, 600000);
}

// A first sync of the calendar (Server's big one, or its foreign one), all of its events.
void firstSync(benchmark::State& state, const QUrl Server::*calendar) {
    Server& s = server();
    for (auto _ : state) {
        Machine m;
        if (!m.Sync(s.account(s.*calendar)) || m.book.Size() != kEvents) {
            state.SkipWithError("sync failed");
            return;
        }
        state.counters["requests"] = m.requests;
        state.counters["stall_ms"] = m.stallMs;
    }
}

// Floor of a first pull: the PROPFIND of the collection when the pull must know its token
// before its data, then one calendar-query of every event's data.
void firstSyncFloor(benchmark::State& state, const QUrl Server::*calendar, bool token) {
    Server& s = server();
    const QUrl url = CollectionUrl((s.*calendar).toString());
    DavClient client;
    client.SetAccount(s.radicale.user, s.radicale.password);
    client.SetLimits(client.MaxBodyBytes(), 300000);
    for (auto _ : state) {
        if (token) {
            bare(client, "PROPFIND", url, CollectionPropfindBody(),
                 {{"Depth", "0"}, {"Content-Type", "application/xml; charset=utf-8"}});
        }
        bare(client, "REPORT", url, CalendarQueryBody(),
             {{"Depth", "1"}, {"Content-Type", "application/xml; charset=utf-8"}});
    }
}

void BM_FirstSyncOf10000Events(benchmark::State& state) {
    firstSync(state, &Server::big);
}
BENCHMARK(BM_FirstSyncOf10000Events)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FirstSyncOf10000EventsFloor(benchmark::State& state) {
    firstSyncFloor(state, &Server::big, false);
}
BENCHMARK(BM_FirstSyncOf10000EventsFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FirstSyncOf10000EventsTokenAndDataFloor(benchmark::State& state) {
    firstSyncFloor(state, &Server::big, true);
}
BENCHMARK(BM_FirstSyncOf10000EventsTokenAndDataFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

// 10,000 events as other clients write them (a zone, a DURATION): what reading them costs
// beside the same requests' floor.
void BM_FirstSyncOf10000ForeignEvents(benchmark::State& state) {
    firstSync(state, &Server::foreign);
}
BENCHMARK(BM_FirstSyncOf10000ForeignEvents)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FirstSyncOf10000ForeignEventsTokenAndDataFloor(benchmark::State& state) {
    firstSyncFloor(state, &Server::foreign, true);
}
BENCHMARK(BM_FirstSyncOf10000ForeignEventsTokenAndDataFloor)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_SyncWithNothingChanged10000(benchmark::State& state) {
    Server& s = server();
    static Machine m;
    m.watchStalls = false;  // the CPU time is the figure: our own work beside the PROPFIND's
    if (m.book.Empty()) {
        m.Sync(s.account(s.big));
        m.Sync(s.account(s.big));
    }
    for (auto _ : state) {
        if (!m.Sync(s.account(s.big))) {
            state.SkipWithError("sync failed");
            return;
        }
        state.counters["requests"] = m.requests;
    }
}
BENCHMARK(BM_SyncWithNothingChanged10000)->Unit(benchmark::kMillisecond);

// Floor: the one PROPFIND of the collection.
void BM_SyncWithNothingChanged10000Floor(benchmark::State& state) {
    Server& s = server();
    const QUrl url = CollectionUrl(s.big.toString());
    DavClient client;
    client.SetAccount(s.radicale.user, s.radicale.password);
    for (auto _ : state) {
        bare(client, "PROPFIND", url, CollectionPropfindBody(), {{"Depth", "0"}});
    }
}
BENCHMARK(BM_SyncWithNothingChanged10000Floor)->Unit(benchmark::kMillisecond);

constexpr int kWrites = 1000;

void BM_Write1000NewRecords(benchmark::State& state) {
    Server& s = server();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QUrl url = s.radicale.MakeCalendar(QStringLiteral("w%1").arg(round++));
        Machine m;
        for (int i = 0; i < kWrites; ++i) {
            m.book.Append(benchRecord(i));
        }
        state.ResumeTiming();
        if (!m.Sync(s.account(url))) {
            state.SkipWithError("sync failed");
            return;
        }
    }
}
BENCHMARK(BM_Write1000NewRecords)->Unit(benchmark::kMillisecond)->Iterations(1);

// Floor: the same PUTs, as many at once as the sync sends, the answers dropped.
void BM_Write1000NewRecordsFloor(benchmark::State& state) {
    Server& s = server();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QUrl url =
            CollectionUrl(s.radicale.MakeCalendar(QStringLiteral("f%1").arg(round++)).toString());
        DavClient client;
        client.SetAccount(s.radicale.user, s.radicale.password);
        std::vector<QByteArray> bodies;
        for (int i = 0; i < kWrites; ++i) {
            bodies.push_back(QByteArray::fromStdString(
                EventCalendarText(benchRecord(i), RecordUid(benchRecord(i), 0), 0)));
        }
        state.ResumeTiming();
        int next = 0, inFlight = 0;
        std::function<void()> more = [&] {
            while (inFlight < CalendarSyncJob::kParallelWrites && next < kWrites) {
                ++inFlight;
                const int i = next++;
                client.Send(
                    "PUT", url.resolved(QUrl(QStringLiteral("f%1.ics").arg(i))), bodies[i],
                    {{"If-None-Match", "*"}, {"Content-Type", "text/calendar; charset=utf-8"}},
                    [&](const DavReply&) {
                        --inFlight;
                        more();
                    });
            }
        };
        more();
        RunUntil([&] { return next == kWrites && inFlight == 0; }, 600000);
    }
}
BENCHMARK(BM_Write1000NewRecordsFloor)->Unit(benchmark::kMillisecond)->Iterations(1);

// Xandikos keeps its calendars in git: its 1,000 events are written through it once.
constexpr int kXandikosEvents = 1000;

struct XandikosServer {
    test::Xandikos xandikos;
    QUrl calendar = CollectionUrl(xandikos.MakeCalendar(QStringLiteral("big")).toString());
    XandikosServer() {
        DavClient client;
        client.SetLimits(client.MaxBodyBytes(), 300000);
        int next = 0, inFlight = 0;
        std::function<void()> more = [&] {
            while (inFlight < 4 && next < kXandikosEvents) {
                ++inFlight;
                const EventRecord r = benchRecord(next++);
                const std::string uid = RecordUid(r, 0);
                client.Send("PUT", calendar.resolved(QUrl(QString::fromStdString(HrefForUid(uid)))),
                            QByteArray::fromStdString(EventCalendarText(r, uid, 0)),
                            {{"Content-Type", "text/calendar; charset=utf-8"}},
                            [&](const DavReply&) {
                                --inFlight;
                                more();
                            });
            }
        };
        more();
        RunUntil([&] { return next == kXandikosEvents && inFlight == 0; }, 900000);
    }
};

XandikosServer& xandikos() {
    static XandikosServer s;
    return s;
}

void BM_FirstSyncOf1000EventsXandikos(benchmark::State& state) {
    XandikosServer& s = xandikos();
    for (auto _ : state) {
        Machine m;
        if (!m.Sync({s.calendar, s.xandikos.user, s.xandikos.password}) ||
            m.book.Size() != kXandikosEvents) {
            state.SkipWithError("sync failed");
            return;
        }
        state.counters["requests"] = m.requests;
    }
}
BENCHMARK(BM_FirstSyncOf1000EventsXandikos)->Unit(benchmark::kMillisecond)->Iterations(3);

// Floor: one calendar-query of every event's data.
void BM_FirstSyncOf1000EventsXandikosFloor(benchmark::State& state) {
    XandikosServer& s = xandikos();
    DavClient client;
    client.SetLimits(client.MaxBodyBytes(), 300000);
    for (auto _ : state) {
        bare(client, "REPORT", s.calendar, CalendarQueryBody(),
             {{"Depth", "1"}, {"Content-Type", "application/xml; charset=utf-8"}});
    }
}
BENCHMARK(BM_FirstSyncOf1000EventsXandikosFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace orvenda

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
