// The sync over the network against Debian's radicale: two lists as two machines on one
// calendar, Python's caldav as a third client, and the failures that must lose nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <QDate>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <memory>
#include <optional>
#include <tuple>

#include "DavServers.h"
#include "SyncBook.h"
#include "TableRows.h"
#include "core/CalendarSync.h"
#include "exchange/ICalendar.h"
#include "sync/CalendarSyncJob.h"
#include "sync/DavClient.h"

namespace orvenda {
namespace {

using test::DavServer;
using test::HostileServer;
using test::Radicale;
using test::Reply;
using test::RunUntil;
using test::ServerKind;

// Builds a record in January 2030 at 10:00: rec("10", "A", "x") gives "10.01.2030     10:00
// A$$x". The day must have two digits, since the date takes a fixed ten characters and a test
// below replaces the time by its offset.
EventRecord rec(const std::string& day, const std::string& theme, const std::string& content = {}) {
    return day + ".01.2030     10:00     " + theme + "$$" + content;
}

// Lists are compared without regard to order, because the server may give events in another order
// than they were added. The sort keeps duplicates, so an event doubled by a sync makes the
// comparison fail.
RecordList sortedList(RecordList r) {
    std::sort(r.begin(), r.end());
    return r;
}

// One machine with Orvenda: its EventList, the links of this run and the last good state.
struct Machine {
    EventBook book;
    SyncBinding binding;
    // Empty until the first good run, and what each later run starts from. Sync replaces it only
    // on success, so after a failure the next run starts from the same point.
    SyncState state;
    // Filled by ApplyPlan, so after a failed run it still holds the numbers of the last good one.
    // requests, keptLocal and refused are taken from the job after either outcome.
    SyncCounts counts;
    QString failure;
    int requests = 0;
    int keptLocal = 0;
    std::vector<CalendarSyncJob::RefusedWrite> refused;

    // One whole sync, as the window runs it; `during` sees the job before it starts.
    bool Sync(const CalendarAccount& account,
              const std::function<void(CalendarSyncJob&)>& during = {}) {
        CalendarSyncJob job(account, state, book, binding, SystemNow);
        bool finished = false, ok = false;
        // Connected before `during` runs, so that a Finished handler a test adds there is called
        // after this one, when the outcome is already stored. Qt calls handlers in the order they
        // were connected.
        QObject::connect(&job, &CalendarSyncJob::Finished, [&](bool success, const QString& why) {
            finished = true;
            ok = success;
            failure = why;
        });
        if (during) {
            during(job);
        }
        job.Start();
        // A run that does not finish in 120 s is recorded as a failure and leaves ok false, so
        // Sync returns false and the plan is not applied.
        EXPECT_TRUE(RunUntil([&] { return finished; }, 120000));
        requests = job.RequestsSent();
        keptLocal = job.KeptLocal();
        refused = job.Refused();
        if (ok) {
            // The job leaves the book alone and hands over a plan; the book and the binding change
            // here, and the new state comes back from the same call. That is why a failed run
            // leaves the list as it was.
            state = ApplyPlan(job.Plan(), book, binding, &counts);
            book.Sort();
        }
        return ok;
    }
    RecordList Sorted() const { return sortedList(book.Records().ToList()); }
    std::optional<RecordId> IdOf(const EventRecord& text) const {
        return test::IdOfText(book, text);
    }
    // Changes the record through the binding, so it stays tied to its event on the server. The
    // next run then sends one PUT over that event instead of a delete and a create.
    void Edit(const EventRecord& from, const EventRecord& to) {
        test::EditFollowed(book, binding, from, to);
    }
};

// The events of the calendar as the server holds them, read back into records.
RecordList ServerRecords(const DavServer& server, const QUrl& calendar) {
    CalendarAccount account{calendar, server.user, server.password};
    // A reader with an empty book and no state has nothing to send and must fetch all there is, so
    // the result shows the server alone. A failed read is recorded, and the list that comes back
    // is then empty.
    Machine reader;
    EXPECT_TRUE(reader.Sync(account)) << reader.failure.toStdString();
    return reader.Sorted();
}

// A pass-through in front of a real server that keeps what the client sent, so a test sees
// which requests reached the server.
class RecordingProxy {
  public:
    explicit RecordingProxy(quint16 upstream) : upstream_(upstream) {
        listener_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&listener_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* client = listener_.nextPendingConnection()) {
                // The upstream socket is a child of the client's, so it goes away with it. Bytes
                // that arrive before the upstream connection stands are held in Qt's write buffer,
                // so forwarding need not wait for it.
                auto* server = new QTcpSocket(client);
                server->connectToHost(QHostAddress::LocalHost, upstream_);
                QObject::connect(client, &QTcpSocket::readyRead, server, [this, client, server] {
                    const QByteArray bytes = client->readAll();
                    sent_ += bytes;
                    server->write(bytes);
                });
                QObject::connect(server, &QTcpSocket::readyRead, client,
                                 [client, server] { client->write(server->readAll()); });
                QObject::connect(server, &QTcpSocket::disconnected, client,
                                 &QTcpSocket::disconnectFromHost);
                QObject::connect(client, &QTcpSocket::disconnected, server,
                                 &QTcpSocket::disconnectFromHost);
            }
        });
    }
    // The same address, through the proxy.
    QUrl Through(QUrl url) const {
        // Only the port changes, so the calendar must be on this machine: the proxy connects
        // upstream on the loopback address. The listener got its port from the system, by asking
        // for port 0.
        url.setPort(listener_.serverPort());
        return url;
    }
    // Requests of this verb that went to the server.
    int Requests(const QByteArray& verb) const {
        // A request line is the verb at the start of a line, followed by " /". The newline put in
        // front makes the very first request match too: a log that begins "PROPFIND /cal/" counts
        // as one PROPFIND. The log joins the bytes of all connections.
        return static_cast<int>(("\n" + sent_).count("\n" + verb + " /"));
    }

  private:
    quint16 upstream_;
    QTcpServer listener_;
    QByteArray sent_;
};

// Another client's request, made and waited for without running our event loop, so that it
// lands between two steps of a sync under way. Gives the HTTP status.
int AnotherClient(const QByteArray& verb, const QUrl& url, const DavServer& server,
                  const QByteArray& calendarText = {}) {
    // The answer's body goes to /dev/null and curl prints the status alone, so its output converts
    // straight to a number. When no answer came, the result is 0.
    QStringList args{"-s",
                     "-o",
                     "/dev/null",
                     "-w",
                     "%{http_code}",
                     "-X",
                     QString::fromLatin1(verb),
                     "-u",
                     server.user + u':' + server.password};
    if (!calendarText.isEmpty()) {
        args << "-H"
             << "Content-Type: text/calendar; charset=utf-8"
             << "--data-binary"
             << "@-";
    }
    QProcess curl;
    curl.start(QStringLiteral("curl"), args << url.toString());
    curl.write(calendarText);
    // With "@-" curl reads the body from its input up to the end, so the channel must be closed or
    // curl would wait for more. waitForFinished blocks this thread, which holds a sync under way
    // still until the other client is done.
    curl.closeWriteChannel();
    curl.waitForFinished(30000);
    return curl.readAllStandardOutput().toInt();
}

// The start has no zone, so it reads as the same clock time wherever the test runs:
// 20300120T080000 becomes "20.01.2030     08:00". The UID is the caller's, since writing over an
// existing event needs the UID it already has.
QByteArray PeerEvent(const QByteArray& uid, const QByteArray& summary) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//peer//test//EN\r\nBEGIN:VEVENT\r\nUID:" +
           uid +
           "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20300120T080000\r\nDURATION:PT1H\r\n"
           "SUMMARY:" +
           summary + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// What the collection says of itself now.
CalendarCheck CheckNow(const CalendarAccount& account) {
    // Asks with a client of its own, so no machine's state or token is touched. If no answer comes
    // in time, the failure is recorded and an empty check is returned.
    DavClient client;
    std::optional<CalendarCheck> check;
    CheckCalendar(client, account, [&](const CalendarCheck& c) { check = c; });
    EXPECT_TRUE(RunUntil([&] { return check.has_value(); }));
    return check.value_or(CalendarCheck{});
}

// The request of the event this run creates, once its plan is made.
SyncRequest Created(CalendarSyncJob& job) {
    // Gives the first create of the plan, which is the only one when a run adds a single event, as
    // in the WriteBetween test. Call it after the plan is made; with no create in it, the request
    // comes back empty.
    for (const EventDecision& d : job.Plan().decisions) {
        if (d.request && d.request->kind == SyncRequest::Kind::Create) {
            return *d.request;
        }
    }
    return {};
}

// Another client writes while our own write is answered, before the run confirms its token:
// the token the run keeps must not cover that write, so the next run reads it.
struct WriteBetweenRow {
    const char* name;
    // The other client's write, given the calendar and the member our run is creating.
    std::function<void(const DavServer&, const QUrl&, const SyncRequest&)> write;
    EventRecord seenNext;  // what the next run brings in
};

// The first row adds a member the run knows nothing of; the second replaces the very member the
// run has just created, under its href and UID. A token moved too far would hide either write from
// the next run.
const WriteBetweenRow kWritesBetween[] = {
    {"ANewEventOfItsOwn",
     [](const DavServer& server, const QUrl& calendar, const SyncRequest&) {
         EXPECT_EQ(AnotherClient("PUT", calendar.resolved(QUrl("peer.ics")), server,
                                 PeerEvent("peer-1@example.org", "Peer")),
                   201);
     },
     "20.01.2030     08:00     Peer$$"},
    {"OverTheEventWeJustWrote",
     [](const DavServer& server, const QUrl& calendar, const SyncRequest& ours) {
         // Servers differ in how they answer a PUT over an existing member, so 200, 201 and 204
         // all pass.
         const int status =
             AnotherClient("PUT", calendar.resolved(QUrl(QString::fromStdString(ours.href))),
                           server, PeerEvent(QByteArray::fromStdString(ours.uid), "Rewritten"));
         EXPECT_TRUE(status == 204 || status == 200 || status == 201) << status;
     },
     "20.01.2030     08:00     Rewritten$$"},
};

// The same journeys against each server.
class CalDavSync : public ::testing::TestWithParam<ServerKind> {
  protected:
    // The members are built in this order and each needs the one before: the server, a calendar on
    // it, then the account with the calendar's address. gtest makes a new fixture for each test,
    // so each starts with an empty calendar on a server of its own.
    std::unique_ptr<DavServer> owned_ = test::StartServer(GetParam());
    DavServer& server_ = *owned_;
    QUrl calendar_ = server_.MakeCalendar(QStringLiteral("work"));
    CalendarAccount account_{calendar_, server_.user, server_.password};
};

INSTANTIATE_TEST_SUITE_P(Servers, CalDavSync,
                         ::testing::Values(ServerKind::Radicale, ServerKind::Xandikos,
                                           ServerKind::SabreDav),
                         test::ServerName);

// Journeys that need Radicale's passwords or rights.
class RadicaleSync : public ::testing::Test {
  protected:
    // Held as a Radicale and not as a DavServer, so that tests can stop it, start it again and ask
    // for the address of its user's folder.
    Radicale server_;
    QUrl calendar_ = server_.MakeCalendar(QStringLiteral("work"));
    CalendarAccount account_{calendar_, server_.user, server_.password};
};

TEST_P(CalDavSync, TwoListsAsTwoMachinesStayInStep) {
    // Both machines start with no state. What one writes reaches the other only after a sync of
    // the first and then a sync of the second, which explains the order of the steps below.
    Machine laptop, desktop;
    const EventRecord a = rec("10", "A", "first line\r\nsecond line");
    // Seven bytes for seven letters: records hold a single-byte encoding, so the text must be
    // converted for the server and come back as the same bytes.
    const EventRecord b = rec("11", "\xC2\xF1\xF2\xF0\xE5\xF7\xE0");  // "Встреча"
    laptop.book.Append(a);
    laptop.book.Append(b);
    ASSERT_TRUE(laptop.Sync(account_)) << laptop.failure.toStdString();
    EXPECT_EQ(laptop.counts.toServer, 2);
    ASSERT_TRUE(desktop.Sync(account_));
    EXPECT_EQ(desktop.Sorted(), sortedList({a, b})) << "an add on one reaches the other";
    EXPECT_EQ(desktop.counts.fromServer, 2);

    desktop.book.Remove(*desktop.IdOf(a));
    ASSERT_TRUE(desktop.Sync(account_));
    ASSERT_TRUE(laptop.Sync(account_));
    EXPECT_EQ(laptop.Sorted(), RecordList{b}) << "a delete on the other is gone on the first";

    const EventRecord b2 = rec("12", "\xC2\xF1\xF2\xF0\xE5\xF7\xE0", "moved");
    laptop.Edit(b, b2);
    ASSERT_TRUE(laptop.Sync(account_));
    // SabreDAV keeps no sync token: there is no new one to learn after the write.
    EXPECT_EQ(laptop.requests, GetParam() == ServerKind::SabreDav ? 2 : 3)
        << "collection, one PUT over the same event, the new token";
    ASSERT_TRUE(desktop.Sync(account_));
    EXPECT_EQ(desktop.Sorted(), RecordList{b2}) << "an edit travels";

    const EventRecord fromLaptop = rec("13", "\xC2\xF1\xF2\xF0\xE5\xF7\xE0", "laptop");
    const EventRecord fromDesktop = rec("14", "\xC2\xF1\xF2\xF0\xE5\xF7\xE0", "desktop");
    // Both machines now change the same event from the same starting point. The laptop syncs
    // first, so the server holds its version when the desktop comes; the desktop takes that
    // version in and sends its own as a further event. The laptop needs one more sync to see it,
    // and both end with the records of the 13th and the 14th.
    laptop.Edit(b2, fromLaptop);
    desktop.Edit(b2, fromDesktop);
    ASSERT_TRUE(laptop.Sync(account_));
    ASSERT_TRUE(desktop.Sync(account_));
    EXPECT_EQ(desktop.counts.conflicts, 1);
    ASSERT_TRUE(laptop.Sync(account_));
    EXPECT_EQ(laptop.Sorted(), sortedList({fromLaptop, fromDesktop})) << "both kept";
    EXPECT_EQ(desktop.Sorted(), laptop.Sorted());
    EXPECT_EQ(ServerRecords(server_, calendar_), laptop.Sorted());
}

TEST_P(CalDavSync, NothingChangedCostsOneRequest) {
    Machine m;
    m.book.Append(rec("10", "A"));
    ASSERT_TRUE(m.Sync(account_));
    ASSERT_TRUE(m.Sync(account_));  // learns the token our own write moved
    ASSERT_TRUE(m.Sync(account_));
    // The one request is the check of the collection: when that matches the state, there is
    // nothing to list, fetch or write.
    EXPECT_EQ(m.requests, 1);
    EXPECT_EQ(m.counts, SyncCounts{});
}

TEST_P(CalDavSync, OurOwnWritesNeverKeepTheTagFromBeforeThem) {
    Machine m;
    // The tag of the empty calendar is the value that must not end up in the state. The assertion
    // after it makes sure there is a tag at all, as comparing two empty ones would prove nothing.
    const CalendarCheck empty = CheckNow(account_);
    ASSERT_FALSE(empty.ctag.isEmpty()) << "the server keeps a tag";
    m.book.Append(rec("10", "A"));
    ASSERT_TRUE(m.Sync(account_)) << m.failure.toStdString();
    const CalendarCheck now = CheckNow(account_);
    ASSERT_NE(now.ctag, empty.ctag);
    // A tag from before our write would let the next run skip a calendar put back as it was
    // then; only the tag as it is after our writes, or none, may be kept.
    EXPECT_TRUE(m.state.ctag.empty() || m.state.ctag == now.ctag.toStdString())
        << "kept " << m.state.ctag << ", before the write " << empty.ctag.toStdString() << ", now "
        << now.ctag.toStdString();
    // SabreDAV keeps no sync token, so there both sides of this comparison are empty.
    EXPECT_EQ(m.state.syncToken, now.syncToken.toStdString())
        << "with nobody else writing, the token covers our write";
}

class WriteBetween : public ::testing::TestWithParam<std::tuple<ServerKind, WriteBetweenRow>> {};

TEST_P(WriteBetween, TheTokenNeverMovesPastAnotherClientsWrite) {
    const auto& [kind, row] = GetParam();
    const auto server = test::StartServer(kind);
    const QUrl calendar = server->MakeCalendar(QStringLiteral("work"));
    const CalendarAccount account{calendar, server->user, server->password};
    Machine m;
    m.book.Append(rec("10", "A"));
    // This first run leaves a state with a token, so the run under test reads changes since that
    // token and has a token to move.
    ASSERT_TRUE(m.Sync(account)) << m.failure.toStdString();

    m.book.Append(rec("11", "B"));
    bool wrote = false;
    ASSERT_TRUE(m.Sync(account, [&](CalendarSyncJob& job) {
        QObject::connect(&job, &CalendarSyncJob::Progress, [&](const QString& text) {
            // The text says "written 1 of 1": our PUT has been answered and the token is not yet
            // confirmed. The handler runs inside the job's signal and blocks until the other
            // client is answered, so that write falls into the gap each time.
            if (text.contains(QStringLiteral("записано 1 из 1"))) {
                row.write(*server, calendar, Created(job));
                wrote = true;
            }
        });
    })) << m.failure.toStdString();
    ASSERT_TRUE(wrote);
    // The kept token must differ from the one the server gives now. Were they equal, the next run
    // would find nothing changed and would not read the other client's write.
    EXPECT_NE(m.state.syncToken, CheckNow(account).syncToken.toStdString())
        << "the token kept covers the other client's write";

    ASSERT_TRUE(m.Sync(account)) << m.failure.toStdString();
    const RecordList after = m.Sorted();
    EXPECT_NE(std::find(after.begin(), after.end(), row.seenNext), after.end())
        << "the next run reads the other client's write";
    EXPECT_EQ(m.Sorted(), ServerRecords(*server, calendar));
}

// Two servers by two rows make four tests, with names like Radicale_ANewEventOfItsOwn. SabreDAV
// keeps no sync token, so it has nothing to test here.
INSTANTIATE_TEST_SUITE_P(Rows, WriteBetween,
                         ::testing::Combine(::testing::Values(ServerKind::Radicale,
                                                              ServerKind::Xandikos),
                                            ::testing::ValuesIn(kWritesBetween)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == ServerKind::Radicale
                                                    ? "Radicale"
                                                    : "Xandikos") +
                                    "_" + std::get<1>(info.param).name;
                         });

TEST_P(CalDavSync, ADeleteOfAnEventAlreadyGoneIsDone) {
    Machine m;
    // One event more than the job writes at once, so one delete has to wait until another is
    // answered. The loop builds the days from "1" and i, which gives two digits as long as n is at
    // most 10.
    const int n = CalendarSyncJob::kParallelWrites + 1;
    for (int i = 0; i < n; ++i) {
        m.book.Append(rec("1" + std::to_string(i), "E" + std::to_string(i)));
    }
    ASSERT_TRUE(m.Sync(account_)) << m.failure.toStdString();
    std::vector<QUrl> members;
    for (const SyncedEvent& e : m.state.events) {
        members.push_back(calendar_.resolved(QUrl(QString::fromStdString(e.href))));
    }
    while (m.book.Size() > 0) {
        m.book.Remove(m.book.IdAt(0));
    }
    // Once the first of our deletes is answered, another client deletes them all: the last of
    // ours, not sent yet, finds its event gone.
    bool deleted = false;
    ASSERT_TRUE(m.Sync(account_, [&](CalendarSyncJob& job) {
        QObject::connect(&job, &CalendarSyncJob::Progress, [&](const QString& text) {
            // Progress is told more than once in a run, so the flag keeps the other client to one
            // round. This handler holds the thread while curl runs, and the job cannot send its
            // last delete until all the events are gone.
            if (!deleted && text.contains(QStringLiteral("записано 1 из %1").arg(n))) {
                for (const QUrl& member : members) {
                    AnotherClient("DELETE", member, server_);
                }
                deleted = true;
            }
        });
    })) << m.failure.toStdString();
    ASSERT_TRUE(deleted);
    EXPECT_TRUE(m.book.Records().ToList().empty());
    EXPECT_TRUE(m.state.events.empty());
    // SabreDAV answers a delete whose event is gone with 412, as If-Match asks (RFC 7232): the
    // event is looked at again and found gone on both sides, nothing left to remove.
    EXPECT_EQ(m.counts.removed, GetParam() == ServerKind::SabreDav ? n - 1 : n);
    EXPECT_TRUE(ServerRecords(server_, calendar_).empty());
    ASSERT_TRUE(m.Sync(account_));
    EXPECT_EQ(m.counts, SyncCounts{}) << "nothing is left to do";
}

std::string PeerScript() {
    // The peer scripts lie beside this source file and are found through __FILE__, so the tests
    // need the source folder at run time too.
    return QFileInfo(QString::fromUtf8(__FILE__)).absolutePath().toStdString() + "/caldav_peer.py";
}

QString RunPeer(const QStringList& args) {
    // Blocks until the script ends. An exit code other than 0 is recorded with what the script
    // wrote to its error output, and whatever it printed is still returned to the caller.
    QProcess peer;
    peer.start(QStringLiteral("/usr/bin/python3"),
               QStringList{QString::fromStdString(PeerScript())} + args);
    peer.waitForFinished(60000);
    EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
    return QString::fromUtf8(peer.readAllStandardOutput());
}

TEST_P(CalDavSync, PythonCaldavAndOrvendaReadEachOther) {
    const QString url = calendar_.toString();
    RunPeer({QStringLiteral("add"), url, server_.user, server_.password,
             QStringLiteral("peer-1@example.org"), QStringLiteral("Standup"),
             QStringLiteral("20300115T093000")});
    Machine m;
    ASSERT_TRUE(m.Sync(account_)) << m.failure.toStdString();
    EXPECT_EQ(m.Sorted(), RecordList{"15.01.2030     09:30     Standup$$"});

    m.book.Append(rec("20", "Dentist"));
    ASSERT_TRUE(m.Sync(account_));
    // The peer prints each event as start|title, so one comparison covers both the time and the
    // text of what the sync wrote.
    EXPECT_EQ(RunPeer({QStringLiteral("list"), url, server_.user, server_.password}),
              QStringLiteral("20300115T093000|Standup\n20300120T100000|Dentist\n"));

    // An edit here of the peer's event keeps its UID, so the peer sees the same event moved.
    m.Edit("15.01.2030     09:30     Standup$$", "16.01.2030     09:30     Standup$$");
    ASSERT_TRUE(m.Sync(account_));
    EXPECT_EQ(RunPeer({QStringLiteral("list"), url, server_.user, server_.password}),
              QStringLiteral("20300116T093000|Standup\n20300120T100000|Dentist\n"));
}

// Another client's "delete all": the collection removed and made again, empty.
void ResetCalendar(const DavServer& server, const QUrl& calendar) {
    test::SendAndWait("DELETE", calendar, {}, {}, server.user, server.password);
    // The name is the part before the closing slash: in a path that ends in "/work/" the last
    // section is empty, so -2 gives "work". The calendar is therefore made again at the address
    // the machines already use.
    server.MakeCalendar(calendar.path().section(u'/', -2, -2));
}

TEST_P(CalDavSync, AnEmptiedCalendarIsAQuestionAndBothAnswersHold) {
    const RecordList all = {rec("10", "A"), rec("11", "B"), rec("12", "C")};
    // Each answer gets a new machine on the same calendar; the reset at the end of the loop gives
    // the second round the empty calendar it needs.
    for (const bool remove : {false, true}) {
        Machine m;
        for (const EventRecord& r : all) {
            m.book.Append(r);
        }
        ASSERT_TRUE(m.Sync(account_)) << m.failure.toStdString();
        ResetCalendar(server_, calendar_);
        int asked = 0;
        ASSERT_TRUE(m.Sync(account_, [&](CalendarSyncJob& job) {
            // The callback gets the number of events that would be removed here, and its answer
            // decides. With false the three records stay and are sent again, so toServer is 3;
            // with true they are removed here and nothing is sent.
            job.SetRemovalQuestion([&](int events) {
                asked = events;
                return remove;
            });
        })) << m.failure.toStdString();
        EXPECT_EQ(asked, 3) << "right after the first sync of a new list, too";
        const RecordList expected = remove ? RecordList{} : all;
        EXPECT_EQ(m.Sorted(), expected);
        EXPECT_EQ(ServerRecords(server_, calendar_), expected);
        EXPECT_EQ(m.counts.toServer, remove ? 0 : 3);
        EXPECT_EQ(m.counts.removed, remove ? 3 : 0);
        ResetCalendar(server_, calendar_);
    }
}

TEST_F(RadicaleSync, AnEmptiedCalendarWithoutAQuestionKeepsTheList) {
    Machine m;
    m.book.Append(rec("10", "A"));
    m.book.Append(rec("11", "B"));
    ASSERT_TRUE(m.Sync(account_));
    ResetCalendar(server_, calendar_);
    // With no question set, the run acts as if the answer were no: the two records stay and go
    // back to the server.
    ASSERT_TRUE(m.Sync(account_));
    EXPECT_EQ(m.Sorted(), sortedList({rec("10", "A"), rec("11", "B")}));
    EXPECT_EQ(ServerRecords(server_, calendar_), m.Sorted());
}

// Boris may read Anna's calendars and write only his own.
const QString kBorisReadsAnna = QStringLiteral(
    "[boris-reads-anna]\nuser: boris\ncollection: anna(/.*)?\npermissions: Rr\n"
    "[owner]\nuser: .+\ncollection: {user}(/.*)?\npermissions: RrWw\n"
    "[root]\nuser: .+\ncollection:\npermissions: R\n");

TEST(ReadOnlyCalendar, IsPulledAndLocalChangesStayHere) {
    Radicale server(kBorisReadsAnna);
    const QUrl calendar = server.MakeCalendar(QStringLiteral("shared"));
    const CalendarAccount anna{calendar, server.user, server.password};
    // The reader goes through the proxy so that the test can count what was sent. The final
    // records alone would look the same if a write had been tried and refused.
    RecordingProxy proxy(server.Port());
    const CalendarAccount boris{proxy.Through(calendar), server.otherUser, server.password};
    Machine owner;
    owner.book.Append(rec("10", "A"));
    ASSERT_TRUE(owner.Sync(anna));

    Machine reader;
    reader.book.Append(rec("11", "Mine"));
    ASSERT_TRUE(reader.Sync(boris)) << reader.failure.toStdString();
    EXPECT_EQ(reader.Sorted(), sortedList({rec("10", "A"), rec("11", "Mine")}));
    EXPECT_EQ(reader.keptLocal, 1);

    // The reader moves the owner's event from the 10th to the 13th. The calendar keeps the 10th,
    // the reader keeps the 13th, and the owner's new event of the 12th must still arrive.
    reader.Edit(rec("10", "A"), rec("13", "A"));
    owner.book.Append(rec("12", "B"));
    ASSERT_TRUE(owner.Sync(anna));
    ASSERT_TRUE(reader.Sync(boris)) << reader.failure.toStdString();
    EXPECT_EQ(reader.keptLocal, 2) << "the new record and the edit";
    EXPECT_EQ(reader.Sorted(), sortedList({rec("12", "B"), rec("13", "A"), rec("11", "Mine")}))
        << "the owner's new event still comes in";
    EXPECT_EQ(ServerRecords(server, calendar), sortedList({rec("10", "A"), rec("12", "B")}));
    // Without this check the two zero counts below would also hold if no traffic had passed
    // through the proxy at all.
    EXPECT_GT(proxy.Requests("PROPFIND"), 0) << "the reader went through the proxy";
    EXPECT_EQ(proxy.Requests("PUT"), 0) << "the server says the calendar is read-only";
    EXPECT_EQ(proxy.Requests("DELETE"), 0);
}

// Local time of these tests: Moscow, UTC+3 all year, so every zone below converts.
class InMoscow {
  public:
    InMoscow() {
        const char* tz = std::getenv("TZ");
        // The old value is copied before it is replaced, since setenv may free the text getenv
        // pointed to. An empty optional means TZ was not set, and the destructor then unsets it
        // again. tzset makes the C library take up the new zone at once.
        old_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        ::setenv("TZ", "Europe/Moscow", 1);
        ::tzset();
    }
    ~InMoscow() {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

  private:
    std::optional<std::string> old_;
};

TEST_P(CalDavSync, AnEditOfAnotherClientsEventKeepsWhatThatClientStored) {
    InMoscow zone;
    const QString url = calendar_.toString();
    RunPeer({"meeting", url, server_.user, server_.password, "m1@peer", "Europe/Berlin",
             "20300115T100000"});
    RunPeer({"meeting", url, server_.user, server_.password, "m2@peer", "America/New_York",
             "20300115T100000"});
    Machine m;
    ASSERT_TRUE(m.Sync(account_)) << m.failure.toStdString();
    // Both meetings start at 10:00 in their own zone. Berlin is UTC+1 in January, so that is 09:00
    // UTC and 12:00 in Moscow; New York is UTC-5, so that is 15:00 UTC and 18:00 in Moscow.
    const EventRecord berlin = "15.01.2030     12:00     Planning$$Agenda";
    const EventRecord newYork = "15.01.2030     18:00     Planning$$Agenda";
    ASSERT_EQ(m.Sorted(), sortedList({berlin, newYork}));

    // The first edit changes the time and the title, the second the content alone. 13:00 in Moscow
    // is 10:00 UTC and 11:00 in Berlin, so the server must hold 20300116T110000 in the Berlin
    // zone, while the New York start must stay 20300115T100000.
    m.Edit(berlin, "16.01.2030     13:00     Planning review$$Agenda");
    m.Edit(newYork, "15.01.2030     18:00     Planning$$Agenda, room changed");
    ASSERT_TRUE(m.Sync(account_)) << m.failure.toStdString();
    // %1 takes the title and the content, the two properties that the edits change besides the
    // start. The rest is what the peer stored and must come back untouched. The comma in "Agenda,
    // room changed" is expected with a backslash before it, as iCalendar escapes commas in text.
    const QString kept =
        "DURATION=PT1H %1 LOCATION=Room 4 ORGANIZER=mailto:lead@example.org "
        "ATTENDEE=mailto:eva@example.org X-PEER-FLAG=kept CATEGORIES=WORK,TEAM ALARM=-PT30M\n";
    EXPECT_EQ(RunPeer({"show", url, server_.user, server_.password, "m1@peer"}).toStdString(),
              ("DTSTART=Europe/Berlin;20300116T110000 " +
               kept.arg("SUMMARY=Planning review DESCRIPTION=Agenda"))
                  .toStdString());
    EXPECT_EQ(RunPeer({"show", url, server_.user, server_.password, "m2@peer"}).toStdString(),
              ("DTSTART=America/New_York;20300115T100000 " +
               kept.arg("SUMMARY=Planning DESCRIPTION=Agenda\\, room changed"))
                  .toStdString())
        << "the start, untouched, stays in its zone";

    // vdirsyncer and khal read both at the right time here (Moscow), with the room kept.
    QProcess khal;
    khal.start(QStringLiteral("bash"),
               {QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + "/khal_peer.sh", url,
                server_.user, server_.password, "2030-01-14", "5"});
    khal.waitForFinished(60000);
    EXPECT_EQ(QString::fromUtf8(khal.readAllStandardOutput()).toStdString(),
              "2030-01-15 18:00 2030-01-15 19:00 Planning Room 4\n"
              "2030-01-16 13:00 2030-01-16 14:00 Planning review Room 4\n")
        << khal.readAllStandardError().toStdString();

    // A machine with no state reads the events afresh, so equal lists show that what was written
    // gives the same records as what was edited.
    Machine other;
    ASSERT_TRUE(other.Sync(account_));
    EXPECT_EQ(other.Sorted(), m.Sorted());
}

TEST_P(CalDavSync, AnOccurrenceEditedAndOneDeletedBecomeAnOverrideAndAnExdate) {
    InMoscow zone;
    // Six Mondays from the week after next, 9:00 in New York (17:00 here).
    QDate first = QDate::currentDate().addDays(14);
    // Qt counts Monday as 1 and Sunday as 7, so this steps back 0 to 6 days to the Monday of that
    // week. The first occurrence is then 8 to 14 days ahead, and the series lies in the future
    // whenever the test runs.
    first = first.addDays(1 - first.dayOfWeek());
    auto day = [&](int week) { return first.addDays(7 * week); };
    auto occurrence = [&](int week, const char* time, const std::string& theme) {
        return day(week).toString(QStringLiteral("dd.MM.yyyy")).toStdString() + "     " + time +
               "     " + theme + "$$Agenda";
    };
    const QString url = calendar_.toString();
    RunPeer({"weekly", url, server_.user, server_.password, "w1@peer", "America/New_York",
             first.toString(QStringLiteral("yyyyMMdd")) + "T090000"});
    Machine m;
    ASSERT_TRUE(m.Sync(account_)) << m.failure.toStdString();
    RecordList all;
    for (int week = 0; week < 6; ++week) {
        all.push_back(occurrence(week, "17:00", "Planning"));
    }
    ASSERT_EQ(m.Sorted(), sortedList(all));

    // Occurrence 1 gets a new title and moves one hour later; occurrence 3 is removed. Neither
    // becomes an event of its own on the server: both are changes to the one series, so a single
    // PUT carries them.
    m.Edit(all[1], occurrence(1, "18:00", "Planning moved"));
    m.book.Remove(*m.IdOf(all[3]));
    ASSERT_TRUE(m.Sync(account_)) << m.failure.toStdString();
    EXPECT_EQ(m.counts.toServer, 1) << "one write of the series";

    const QString shown = RunPeer({"show", url, server_.user, server_.password, "w1@peer"});
    const QString ymd = day(3).toString(QStringLiteral("yyyyMMdd"));
    // The rule still speaks of six occurrences: the series is not shortened or split, and the two
    // changes are added beside it.
    EXPECT_TRUE(shown.contains("RRULE=FREQ=WEEKLY;COUNT=6")) << shown.toStdString();
    // EXDATE names the removed occurrence by its original start in the zone of the series.
    // RECURRENCE-ID below does the same for the moved one: it keeps 0900 while DTSTART says 1000.
    EXPECT_TRUE(shown.contains("EXDATE=" + ymd + "T0900")) << shown.toStdString();
    const QString moved = day(1).toString(QStringLiteral("yyyyMMdd"));
    EXPECT_TRUE(shown.contains("DTSTART=America/New_York;" + moved + "T100000 RECURRENCE-ID=" +
                               moved + "T0900 DURATION=PT1H SUMMARY=Planning moved"))
        << shown.toStdString();
    EXPECT_EQ(shown.count("LOCATION=Room 4"), 2) << "the override keeps the series' properties";

    Machine other;
    ASSERT_TRUE(other.Sync(account_));
    EXPECT_EQ(other.Sorted(), m.Sorted()) << "another reader sees the same five occurrences";
    // Six occurrences less the deleted one. The moved one must count once, in its new place only.
    EXPECT_EQ(other.book.Size(), 5u);
}

// A failed sync leaves the list and the state as they were, and the next one is right.
struct FailureRow {
    const char* name;
    // Gives the account to try, built from the running server and its good calendar. A row that
    // needs neither, like NotHttp, ignores both.
    std::function<CalendarAccount(const Radicale&, const QUrl&)> account;
    const char* says;  // part of the message
};

// The last text in each row is a piece of the Russian message, enough to tell the faults apart: a
// wrong password, an address that is no calendar, one where there is nothing, a calendar for tasks
// alone, and a scheme other than HTTP.
const FailureRow kFailures[] = {
    {"WrongPassword",
     [](const Radicale& s, const QUrl& c) {
         return CalendarAccount{c, s.user, "wrong"};
     },
     "пароль"},
    {"UrlIsAFolderNotACalendar",
     [](const Radicale& s, const QUrl&) {
         return CalendarAccount{s.UserUrl(), s.user, s.password};
     },
     "нет календаря"},
    {"UrlNamesNothing",
     [](const Radicale& s, const QUrl&) {
         return CalendarAccount{s.UserUrl().resolved(QUrl("none/")), s.user, s.password};
     },
     "ничего нет"},
    {"CalendarOfTasksAlone",
     [](const Radicale& s, const QUrl&) {
         return CalendarAccount{s.MakeCalendar(QStringLiteral("tasks"), "VTODO"), s.user,
                                s.password};
     },
     "не принимает события"},
    {"NotHttp",
     [](const Radicale&, const QUrl&) {
         return CalendarAccount{QUrl("ftp://127.0.0.1/cal/"), "u", "p"};
     },
     "https://"},
};

// Takes the server and the calendar from RadicaleSync and adds the row, so the same good calendar
// serves the runs before and after the failing one.
class SyncFailure : public RadicaleSync, public ::testing::WithParamInterface<FailureRow> {};
using test::PrintTo;

TEST_P(SyncFailure, ChangesNothingAndTheNextSyncIsRight) {
    Machine m;
    m.book.Append(rec("10", "A"));
    ASSERT_TRUE(m.Sync(account_));
    m.book.Append(rec("11", "B"));
    const RecordList before = m.book.Records().ToList();
    // Copied before the failing run, to compare with afterwards. This state knows event A and not
    // B, so the good run that follows must send B and must not add A a second time.
    const SyncState stateBefore = m.state;

    EXPECT_FALSE(m.Sync(GetParam().account(server_, calendar_)));
    EXPECT_NE(m.failure.indexOf(QString::fromUtf8(GetParam().says)), -1) << m.failure.toStdString();
    EXPECT_EQ(m.book.Records().ToList(), before);
    EXPECT_EQ(m.state, stateBefore);

    ASSERT_TRUE(m.Sync(account_));
    EXPECT_EQ(ServerRecords(server_, calendar_), sortedList({rec("10", "A"), rec("11", "B")}));
}

INSTANTIATE_TEST_SUITE_P(Rows, SyncFailure, ::testing::ValuesIn(kFailures), test::RowName{});

// Radicale only: xandikos killed in the middle of a write leaves its git store locked, and
// answers 500 from then on.
TEST_F(RadicaleSync, ServerStoppedMidSyncLosesAndDuplicatesNothing) {
    Machine m;
    RecordList all;
    for (int i = 0; i < 40; ++i) {
        // The records fall on two days at the same hour and differ by title, E0 to E39, so a lost
        // or doubled one shows in the sorted lists.
        all.push_back(rec(i % 2 ? "10" : "11", "E" + std::to_string(i)));
        m.book.Append(all.back());
    }
    const RecordList before = m.book.Records().ToList();
    EXPECT_FALSE(m.Sync(account_, [&](CalendarSyncJob& job) {
        QObject::connect(&job, &CalendarSyncJob::Progress, [&](const QString& text) {
            // The text says "written 10", and the space after it ends the number, so "100" would
            // not match. The server goes away with ten writes answered and the forty not complete,
            // which leaves events there that no state has recorded.
            if (text.contains(QStringLiteral("записано 10 "))) {
                server_.Stop();
            }
        });
    }));
    EXPECT_NE(m.failure.indexOf(QStringLiteral("связи")), -1) << m.failure.toStdString();
    EXPECT_EQ(m.book.Records().ToList(), before);
    EXPECT_EQ(m.state, SyncState{});

    server_.Start();
    // The state is still empty, so nothing in it says which events reached the server before it
    // stopped. The run must recognise those as the list's own, or they would be there twice.
    ASSERT_TRUE(m.Sync(account_)) << m.failure.toStdString();
    EXPECT_EQ(m.Sorted(), sortedList(all));
    EXPECT_EQ(ServerRecords(server_, calendar_), sortedList(all)) << "every event once";
}

// 100 MB in pieces, as fast as the reader takes them; sent counts what went out.
void Flood(QTcpSocket* s, bool announceLength,
           std::shared_ptr<qint64> sent = std::make_shared<qint64>(0)) {
    constexpr qint64 kTotal = 100ll << 20;
    Reply(s,
          announceLength ? "Content-Length: " + QByteArray::number(kTotal) + "\r\n"
                         : QByteArray("Connection: close\r\n"),
          "<d:multistatus xmlns:d=\"DAV:\">");
    const QByteArray piece(1 << 20, ' ');
    QObject::connect(s, &QTcpSocket::bytesWritten, s, [s, sent, piece] {
        // A new piece of 1 MiB is added only while less than 4 MiB waits in the socket, so a slow
        // reader does not make the test hold the whole 100 MiB in memory. Each write brings
        // another bytesWritten, which keeps the chain going until the total is reached or the
        // socket is gone.
        if (*sent < kTotal && s->bytesToWrite() < (4 << 20)) {
            *sent += piece.size();
            s->write(piece);
        }
    });
    s->write(piece);
}

struct HostileRow {
    const char* name;
    std::function<void(QTcpSocket*)> answer;
    const char* says;
};

// A short answer that passes as a calendar: one response for /cal/ with the two resource types. It
// names no tag, no sync token and no rights, so the tests that use it also show how the job gets
// on without them.
const QByteArray kCollectionOk =
    "<d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:response>"
    "<d:href>/cal/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/><c:calendar/>"
    "</d:resourcetype></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>"
    "</d:multistatus>";

// The announced flood can be refused from its header, the streamed one only by counting what
// arrives. The entities are small, ten times ten letters, since the declaration itself is what
// must be refused. A row with no function sends no answer, which leaves it to a time limit to end
// the run.
const HostileRow kHostile[] = {
    {"HundredMegabytesAnnounced", [](QTcpSocket* s) { Flood(s, true); }, "слишком велик"},
    {"HundredMegabytesStreamed", [](QTcpSocket* s) { Flood(s, false); }, "слишком велик"},
    {"MalformedXml",
     [](QTcpSocket* s) {
         const QByteArray body = "<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>";
         Reply(s, "Content-Length: " + QByteArray::number(body.size()) + "\r\n", body);
     },
     "не удалось прочитать"},
    {"EntityBomb",
     [](QTcpSocket* s) {
         const QByteArray body =
             "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
             "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><d:multistatus xmlns:d=\"DAV:\">&b;"
             "</d:multistatus>";
         Reply(s, "Content-Length: " + QByteArray::number(body.size()) + "\r\n", body);
     },
     "объявление типа"},
    {"ListingOfAnotherKind",
     [](QTcpSocket* s) {
         // The counter is static and lives on between calls, so even calls get the good collection
         // and odd ones the wrong listing. It stays in step because a run makes these two requests
         // and then fails.
         static int calls = 0;
         // The collection is fine; its listing then is not a multistatus at all.
         const QByteArray body = calls++ % 2 == 0 ? kCollectionOk : QByteArray("<html/>");
         Reply(s, "Content-Length: " + QByteArray::number(body.size()) + "\r\n", body);
     },
     "не является списком"},
    {"CutMidBody",
     [](QTcpSocket* s) {
         // Announces 4000 bytes and closes after at most 200, so the client can tell a cut answer
         // from a finished one. The flush sends what is buffered before the connection is closed.
         Reply(s, "Content-Length: 4000\r\n", kCollectionOk.left(200));
         s->flush();
         s->disconnectFromHost();
     },
     "ответ сервера оборван"},
    {"NeverAnswers", {}, "не отвечает"},
    {"TricklesOneByteEveryFifthOfASecond",
     [](QTcpSocket* s) {
         Reply(s, "Content-Length: 100000\r\n", {});
         // A byte each 200 ms means the connection is not silent for 1500 ms, so the shorter limit
         // does not end it. The limit on the whole answer does, after 3000 ms or about 15 bytes of
         // the 100000 announced.
         auto* drip = new QTimer(s);
         QObject::connect(drip, &QTimer::timeout, s, [s] { s->write(" "); });
         drip->start(200);
     },
     "не прислал ответ за 3 с"},
};

class HostileAnswer : public ::testing::TestWithParam<HostileRow> {};

TEST_P(HostileAnswer, IsRefusedWithNothingChanged) {
    HostileServer hostile(GetParam().answer);
    Machine m;
    m.book.Append(rec("10", "A"));
    const RecordList before = m.book.Records().ToList();
    EXPECT_FALSE(m.Sync({hostile.Url(), "u", "p"}, [](CalendarSyncJob& job) {
        // Keeps the size cap as it is and shortens the two times to 1500 ms without data and 3000
        // ms for the whole answer, so that the rows that stall end soon. The 3 s in the last row's
        // message is this second number.
        job.Client().SetLimits(job.Client().MaxBodyBytes(), 1500, 3000);
    }));
    EXPECT_NE(m.failure.indexOf(QString::fromUtf8(GetParam().says)), -1) << m.failure.toStdString();
    EXPECT_EQ(m.book.Records().ToList(), before);
    EXPECT_EQ(m.state, SyncState{});
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileAnswer, ::testing::ValuesIn(kHostile), test::RowName{});

// A listing compressed as Radicale compresses it, past the 10 MiB Qt inflates by itself: read
// whole, every event taken.
TEST(CompressedAnswer, PastTenMegabytesInflatedIsReadWhole) {
    // 3000 events with 4000 letters each are 12000000 bytes before the markup, more than the
    // 11534336 of 11 << 20 asserted below. That assertion guards the fixture: with a shorter text
    // the listing would no longer pass the limit the test is about.
    constexpr int kEvents = 3000;
    const QByteArray description(4000, 'x');
    QByteArray listing =
        "<d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">";
    for (int i = 0; i < kEvents; ++i) {
        const QByteArray n = QByteArray::number(i);
        listing += "<d:response><d:href>/cal/e" + n +
                   ".ics</d:href><d:propstat><d:prop><d:getetag>\"" + n +
                   "\"</d:getetag><c:calendar-data>BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
                   "PRODID:-//peer//test//EN\r\nBEGIN:VEVENT\r\nUID:e" +
                   n +
                   "@peer\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20300115T100000\r\n"
                   "SUMMARY:Same\r\nDESCRIPTION:" +
                   description +
                   "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n</c:calendar-data></d:prop>"
                   "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
    }
    listing += "</d:multistatus>";
    ASSERT_GT(listing.size(), 11 << 20);
    // qCompress puts four bytes of length in front of its zlib stream. HTTP's "deflate" means the
    // zlib stream itself, so those four are cut off.
    const QByteArray deflated = qCompress(listing, 9).mid(4);  // a zlib stream, as "deflate"
    // The handler asks the server which request it is answering, but the server does not exist yet
    // when the handler is made. The pointer is set right after construction, before the event loop
    // can deliver a request, so the handler does not meet it null.
    HostileServer* self = nullptr;
    HostileServer compressing([&](QTcpSocket* s) {
        if (self->Verb() == "PROPFIND") {
            Reply(s, "Content-Length: " + QByteArray::number(kCollectionOk.size()) + "\r\n",
                  kCollectionOk);
            return;
        }
        Reply(s,
              "Content-Encoding: deflate\r\nContent-Length: " +
                  QByteArray::number(deflated.size()) + "\r\n",
              deflated);
    });
    self = &compressing;
    Machine m;
    ASSERT_TRUE(m.Sync({compressing.Url(), "u", "p"})) << m.failure.toStdString();
    EXPECT_EQ(m.book.Size(), static_cast<std::size_t>(kEvents));
}

// The listing of every event with its data cut short: the events are read again in pages,
// and the run says so.
TEST(CutAnswer, OfTheWholeListingFallsBackToPages) {
    // n serves both as the event's number and as the last digit of its day, so it must be a single
    // digit: "1" gives the UID e1@peer and the 11th of January.
    const auto event = [](const QByteArray& n) {
        return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//peer//test//EN\r\nBEGIN:VEVENT\r\n"
               "UID:e" +
               n + "@peer\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:2030011" + n +
               "T100000\r\nSUMMARY:E" + n + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    };
    const auto response = [](const QByteArray& n, const QByteArray& data) {
        return "<d:response><d:href>/cal/e" + n + ".ics</d:href><d:propstat><d:prop><d:getetag>\"" +
               n + "\"</d:getetag>" + data +
               "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
    };
    const QByteArray open =
        "<d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">";
    const QByteArray etags = open + response("1", {}) + response("2", {}) + "</d:multistatus>";
    const QByteArray data =
        open + response("1", "<c:calendar-data>" + event("1") + "</c:calendar-data>") +
        response("2", "<c:calendar-data>" + event("2") + "</c:calendar-data>") + "</d:multistatus>";
    HostileServer* self = nullptr;
    int reports = 0;
    HostileServer cutting([&](QTcpSocket* s) {
        const auto whole = [s](const QByteArray& body) {
            Reply(s, "Content-Length: " + QByteArray::number(body.size()) + "\r\n", body);
        };
        if (self->Verb() == "PROPFIND") {
            // The Depth header tells the two PROPFINDs apart: 1 asks for the members with their
            // tags, otherwise the question is about the collection itself. The first REPORT gets
            // half the bytes its header announces, and the later ones get them all.
            whole(self->Request().contains("Depth: 1") ? etags : kCollectionOk);
        } else if (reports++ == 0) {
            Reply(s, "Content-Length: " + QByteArray::number(data.size()) + "\r\n",
                  data.left(data.size() / 2));
            s->flush();
            s->disconnectFromHost();
        } else {
            whole(data);
        }
    });
    self = &cutting;
    Machine m;
    QStringList progress;
    ASSERT_TRUE(m.Sync({cutting.Url(), "u", "p"}, [&](CalendarSyncJob& job) {
        QObject::connect(&job, &CalendarSyncJob::Progress,
                         [&](const QString& text) { progress << text; });
    })) << m.failure.toStdString();
    EXPECT_EQ(m.book.Size(), 2u);
    // One REPORT was cut and one brought both events, so the two fit into a single page and the
    // cut listing was not simply asked for again and again.
    EXPECT_EQ(reports, 2) << "the listing, then the events in a page";
    EXPECT_TRUE(progress.join(u'\n').contains(QStringLiteral("ответ сервера оборван")))
        << progress.join(u'\n').toStdString();
}

// A calendar that says nothing of the user's rights and then refuses the write: the one fault
// here no real server shows (Radicale says what its rights file allows, Xandikos allows all).
TEST(ReadOnlyCalendar, AWriteRefusedWith403StaysHereAndTheRunGoesOn) {
    HostileServer* self = nullptr;
    int puts = 0;
    HostileServer refusing([&](QTcpSocket* s) {
        if (self->Verb() == "PUT") {
            ++puts;
            s->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        // The listing is empty, so both records are new and must be written. The collection's
        // answer says nothing of rights, so the client can learn of the refusal only from the PUT
        // itself.
        const QByteArray body = self->Verb() == "PROPFIND"
                                    ? kCollectionOk
                                    : QByteArray("<d:multistatus xmlns:d=\"DAV:\"/>");
        Reply(s, "Content-Length: " + QByteArray::number(body.size()) + "\r\n", body);
    });
    self = &refusing;
    Machine m;
    m.book.Append(rec("10", "A"));
    m.book.Append(rec("11", "B"));
    ASSERT_TRUE(m.Sync({refusing.Url(), "u", "p"})) << m.failure.toStdString();
    // Two PUTs show that the first refusal did not end the run. Both records are then counted as
    // kept here, and the run still succeeds.
    EXPECT_EQ(puts, 2);
    EXPECT_EQ(m.keptLocal, 2);
    EXPECT_EQ(m.Sorted(), sortedList({rec("10", "A"), rec("11", "B")}));
    EXPECT_TRUE(m.state.events.empty()) << "nothing claims to be on the server";
}

// How a multiget answer speaks of the second of the two events asked for.
struct MultigetRow {
    const char* name;
    QByteArray second;  // its response, or nothing
    bool ok;
    // Empty for a run that fails, although one of the two events did arrive: a plan that is not
    // whole is not applied in part.
    RecordList comesIn;
    std::size_t kept;  // events the state keeps
};

QByteArray MemberResponse(const QByteArray& name, const QByteArray& summary) {
    // The tag is the member's name in quotes, the same as in the listing the test server gives, so
    // the listing and the fetched data agree on the version.
    return "<d:response><d:href>/cal/" + name + "</d:href><d:propstat><d:prop><d:getetag>\"" +
           name +
           "\"</d:getetag><c:calendar-data>BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//t//EN"
           "\r\nBEGIN:VEVENT\r\nUID:" +
           name +
           "@example.org\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:"
           "20300110T100000\r\nSUMMARY:" +
           summary +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"
           "</c:calendar-data></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
           "</d:response>";
}

// The three answers to tell apart are the event itself, a plain word that it is gone, and silence.
// A 404 is an answer, so the run may go on without the event; silence leaves its fate open, so the
// run must fail.
const MultigetRow kMultigets[] = {
    {"BothAnswered", MemberResponse("b.ics", "B"), true, {rec("10", "A"), rec("10", "B")}, 2},
    {"SecondNotFound",
     "<d:response><d:href>/cal/b.ics</d:href><d:status>HTTP/1.1 404 Not Found</d:status>"
     "</d:response>",
     true,
     {rec("10", "A")},
     1},
    {"SecondLeftOut", {}, false, {}, 0},
};

class MultigetAnswer : public ::testing::TestWithParam<MultigetRow> {};

// No real server leaves an event out: taking such an answer as it is would let the run's token
// pass over that event for good.
TEST_P(MultigetAnswer, ThatLeavesOutAnEventAskedForFailsTheRun) {
    HostileServer* self = nullptr;
    int reports = 0;
    HostileServer server([&](QTcpSocket* s) {
        const QByteArray verb = self->Verb();
        QByteArray body;
        // The job's path here is a PROPFIND for the collection, a REPORT that is refused, a
        // PROPFIND for the list of members, then the REPORT that names both. The counter goes up
        // with each REPORT, so the first alone gets the 403 and the final count is 2.
        if (verb == "PROPFIND" && self->Request().contains("Depth: 0")) {
            body = kCollectionOk;
        } else if (verb == "PROPFIND") {
            body =
                "<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/cal/a.ics</d:href>"
                "<d:propstat><d:prop><d:getetag>\"a.ics\"</d:getetag><d:resourcetype/></d:prop>"
                "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response><d:response>"
                "<d:href>/cal/b.ics</d:href><d:propstat><d:prop><d:getetag>\"b.ics\""
                "</d:getetag><d:resourcetype/></d:prop><d:status>HTTP/1.1 200 OK</d:status>"
                "</d:propstat></d:response></d:multistatus>";
        } else if (verb == "REPORT" && reports++ == 0) {
            // No calendar-query here: the members are listed, then fetched.
            s->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
            return;
        } else {
            body = "<d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">" +
                   MemberResponse("a.ics", "A") + GetParam().second + "</d:multistatus>";
        }
        Reply(s, "Content-Length: " + QByteArray::number(body.size()) + "\r\n", body);
    });
    self = &server;
    Machine m;
    EXPECT_EQ(m.Sync({server.Url(), "u", "p"}), GetParam().ok) << m.failure.toStdString();
    EXPECT_EQ(reports, 2) << "the members were fetched by a multiget";
    EXPECT_EQ(m.Sorted(), sortedList(GetParam().comesIn));
    EXPECT_EQ(m.state.events.size(), GetParam().kept) << "an event not found is not kept";
    if (!GetParam().ok) {
        // The message is compared whole, as it must name the event that is missing. The state
        // stays empty, so the next run has to ask for both events again.
        EXPECT_EQ(m.failure, QStringLiteral("сервер не прислал событие b.ics"));
        EXPECT_EQ(m.state, SyncState{});
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, MultigetAnswer, ::testing::ValuesIn(kMultigets), test::RowName{});

// A write answered without an ETag (as a server that alters what it stores answers it) cannot
// be told apart from another client's write after it: the token is not moved over it, and the
// next run reads what the server holds. No real server here leaves the ETag out.
TEST(ConfirmedToken, NeverCoversAWriteAnsweredWithoutAnETag) {
    HostileServer* self = nullptr;
    QByteArray member, uid;
    HostileServer server([&](QTcpSocket* s) {
        const QByteArray& request = self->Request();
        // The token turns from t1 to t2 with the first PUT, as a server's token does after a
        // change; a filled `member` is the mark that the PUT has come.
        const QByteArray token = member.isEmpty() ? "t1" : "t2";
        QByteArray body;
        if (self->Verb() == "PUT") {
            // The request begins "PUT /cal/...", so the path starts at byte 4 and runs to the next
            // space. The UID is cut out of the body in the same way, up to the end of its line.
            // Both are kept so that the later answers speak of the event the job really made.
            member = request.mid(4, request.indexOf(' ', 4) - 4);
            const qsizetype at = request.indexOf("UID:") + 4;
            uid = request.mid(at, request.indexOf('\r', at) - at);
            s->write("HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        // Left open after the tag, so that the sync report can close it at once while the multiget
        // first adds the calendar data. The tag "theirs" is one the job did not get for its own
        // write.
        const QByteArray listed = "<d:response><d:href>" + member +
                                  "</d:href><d:propstat><d:prop><d:getetag>\"theirs\"</d:getetag>";
        if (self->Verb() == "PROPFIND") {
            body =
                "<d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
                "<d:response><d:href>/cal/</d:href><d:propstat><d:prop><d:resourcetype>"
                "<d:collection/><c:calendar/></d:resourcetype><d:sync-token>" +
                token +
                "</d:sync-token></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
                "</d:response></d:multistatus>";
        } else if (request.contains("sync-collection")) {
            body = "<d:multistatus xmlns:d=\"DAV:\">" + listed +
                   "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>"
                   "<d:sync-token>t2</d:sync-token></d:multistatus>";
        } else if (request.contains("calendar-multiget")) {
            // What the server holds: another client's edit of our event.
            body = "<d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">" +
                   listed +
                   "<c:calendar-data>BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//t//EN\r\n"
                   "BEGIN:VEVENT\r\nUID:" +
                   uid +
                   "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20300110T100000\r\nSUMMARY:Theirs\r\n"
                   "END:VEVENT\r\nEND:VCALENDAR\r\n</c:calendar-data></d:prop><d:status>HTTP/1.1 "
                   "200 OK</d:status></d:propstat></d:response></d:multistatus>";
        } else {
            body = "<d:multistatus xmlns:d=\"DAV:\"/>";  // the calendar, empty at first
        }
        Reply(s, "Content-Length: " + QByteArray::number(body.size()) + "\r\n", body);
    });
    self = &server;
    Machine m;
    m.book.Append(rec("10", "A"));
    ASSERT_TRUE(m.Sync({server.Url(), "u", "p"})) << m.failure.toStdString();
    ASSERT_FALSE(member.isEmpty()) << "the event was written";
    // After the write the server offers t2 and reports the member as changed, under the tag
    // "theirs". The job has no tag of its own to compare that with, so it stays at t1. The second
    // run then sees t2, asks for the changes since t1 and fetches the event.
    EXPECT_EQ(m.state.syncToken, "t1") << "the token from before the write stays";
    ASSERT_TRUE(m.Sync({server.Url(), "u", "p"})) << m.failure.toStdString();
    EXPECT_EQ(m.Sorted(), RecordList{rec("10", "Theirs")}) << "what the server holds is read";
}

// A server of its own process that writes without end as fast as the connection takes; it ends
// and says how much it sent only once we close the connection.
constexpr char kFloodServer[] = R"(
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(1)
print(s.getsockname()[1], flush=True)
c, _ = s.accept()
c.recv(65536)
c.sendall(b"HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\n" +
          (b"Content-Length: 2147483648\r\n" if ANNOUNCE else b"Connection: close\r\n") +
          b"\r\n<d:multistatus xmlns:d='DAV:'>")
sent, piece = 0, b" " * (1 << 20)
try:
    while True:
        c.sendall(piece)
        sent += len(piece)
except OSError:
    pass
print(sent, flush=True)
)";

class SizeCap : public ::testing::TestWithParam<bool> {};

TEST_P(SizeCap, ClosesTheConnectionTheMomentTheAnswerPassesIt) {
    QProcess flood;
    // Linux sends the child SIGKILL when its parent dies, so an aborted test does not leave a
    // server behind that writes without end.
    flood.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    flood.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("ANNOUNCE = %1\n%2").arg(GetParam() ? "True" : "False", kFloodServer)});
    // The script prints its port after it has begun to listen, so once that line is there the
    // client can connect.
    ASSERT_TRUE(flood.waitForReadyRead(10000));
    const int port = flood.readLine().trimmed().toInt();
    Machine m;
    constexpr qint64 kCap = 4 << 20;
    // The failure is told as the window tells it: a box, whose own event loop runs while it
    // stands. The connection must close while it does.
    bool closedUnderTheBox = false;
    const auto box = [&](bool, const QString&) {
        // Called from within Finished, after the handler that Sync connected first, so the failure
        // is stored already. RunUntil runs a nested event loop here. The connection has to close
        // in it, which shows as the flood process ending, before the job gets back from its
        // signal.
        closedUnderTheBox = RunUntil([&] { return flood.state() == QProcess::NotRunning; }, 30000);
    };
    EXPECT_FALSE(m.Sync({QUrl(QStringLiteral("http://127.0.0.1:%1/cal/").arg(port)), "u", "p"},
                        [&](CalendarSyncJob& job) {
                            // 5 s without data and 60 s in all are far more than a local server
                            // needs for 4 MiB, so the size cap is what ends the run.
                            job.Client().SetLimits(kCap, 5000, 60000);
                            QObject::connect(&job, &CalendarSyncJob::Finished, box);
                        }));
    EXPECT_NE(m.failure.indexOf(QStringLiteral("слишком велик")), -1) << m.failure.toStdString();
    // Qt's network thread reads ahead of us (tens of megabytes, more on a busy machine); what
    // matters is that the connection closes instead of being drained for ever.
    EXPECT_TRUE(closedUnderTheBox) << "the connection is still open while the box stands";
    // What the server got out in all, the kernel's socket buffers on both sides included.
    flood.waitForFinished(5000);
    const qint64 sent = flood.readAllStandardOutput().trimmed().toLongLong();
    // The amount is recorded and printed but not checked, since it depends on buffers and on how
    // busy the machine is.
    RecordProperty("sent_bytes", std::to_string(sent));
    std::printf("sent: %.1f MiB of a %.0f MiB cap\n", static_cast<double>(sent) / (1 << 20),
                static_cast<double>(kCap) / (1 << 20));
}

INSTANTIATE_TEST_SUITE_P(Length, SizeCap, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Announced" : "Streamed"; });

// A redirect to another origin is never followed: the password stays with the calendar's own.
TEST(Redirect, ToAnotherOriginIsNeitherFollowedNorSentThePassword) {
    for (const char* status : {"301 Moved Permanently", "307 Temporary Redirect"}) {
        int reached = 0;
        // Another port on the same host is already another origin. This server counts what reaches
        // its handler and sends no answer.
        HostileServer elsewhere([&](QTcpSocket*) { ++reached; });
        const QByteArray location = elsewhere.Url().toEncoded();
        HostileServer calendar([&](QTcpSocket* s) {
            s->write(QByteArray("HTTP/1.1 ") + status + "\r\nLocation: " + location +
                     "\r\nContent-Length: 0\r\n\r\n");
        });
        Machine m;
        EXPECT_FALSE(m.Sync({calendar.Url(), "u", "p"}));
        EXPECT_NE(m.failure.indexOf(QStringLiteral("перенаправляет")), -1)
            << status << ": " << m.failure.toStdString();
        // The condition cannot hold, so this just runs the event loop for 300 ms. That gives a
        // request which should not have been made time to arrive before the count is checked.
        RunUntil([] { return false; }, 300);
        EXPECT_EQ(reached, 0) << status;
    }
}

// A TLS server of its own process that says what reached it: each connection, and for each
// handshake that went through the request's head as it came (the password included).
constexpr char kTlsServer[] = R"(
import socket, ssl, sys
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain("server.pem", "server.key")
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(8)
print(s.getsockname()[1], flush=True)
while True:
    c, _ = s.accept()
    print("connection", flush=True)
    try:
        t = context.wrap_socket(c, server_side=True)
    except (ssl.SSLError, OSError):
        print("handshake refused", flush=True)
        c.close()
        continue
    t.settimeout(5)
    head = b""
    try:
        while b"\r\n\r\n" not in head:
            piece = t.recv(65536)
            if not piece:
                break
            head += piece
    except OSError:
        pass
    print("received " + repr(head), flush=True)
    try:
        t.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        t.close()
    except OSError:
        pass
)";

struct CertificateRow {
    const char* name;
    // How server.pem is made in a folder that holds ca.pem and ca.key, a CA of the test.
    QList<QStringList> make;
    bool trustTheCa;  // the test's CA among those the client trusts
    bool reaches;     // the request (and the password) get through to the server
    const char* says;
};

QStringList serverKey(const char* subject) {
    return {"req",        "-newkey", "rsa:2048",   "-nodes", "-keyout",
            "server.key", "-out",    "server.csr", "-subj",  subject};
}
QStringList signedByTheCa(const char* extensions) {
    return {"x509",       "-req",   "-in",    "server.csr",      "-CA",
            "ca.pem",     "-CAkey", "ca.key", "-CAcreateserial", "-out",
            "server.pem", "-days",  "2",      "-extfile",        extensions};
}

// The rows separate the two things a client checks: who signed the certificate and whom it names.
// The first two fail on the signer although the address fits, the third on the name although the
// CA is trusted, and the last passes both.
const CertificateRow kCertificates[] = {
    {"OfAnUnknownAuthority",
     {serverKey("/CN=127.0.0.1"), signedByTheCa("ip.cnf")},
     false,
     false,
     "сертификат сервера не принят"},
    {"SelfSigned",
     {{"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out",
       "server.pem", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
       "subjectAltName=IP:127.0.0.1"}},
     false,
     false,
     "сертификат сервера не принят"},
    {"OfATrustedAuthorityForAnotherName",
     {serverKey("/CN=other.example"), signedByTheCa("name.cnf")},
     true,
     false,
     "сертификат сервера не принят"},
    // The fixture itself: what a trusted certificate lets through is seen.
    {"OfATrustedAuthorityForThisAddress",
     {serverKey("/CN=127.0.0.1"), signedByTheCa("ip.cnf")},
     true,
     true,
     "ничего нет"},
};

class Certificate : public ::testing::TestWithParam<CertificateRow> {};
using test::PrintTo;

TEST_P(Certificate, NotTrustedGetsNoRequestAndNoPassword) {
    const CertificateRow& row = GetParam();
    QTemporaryDir dir;
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral("openssl"), args);
        p.waitForFinished(30000);
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    };
    for (const auto& [file, text] : {std::pair{"ip.cnf", "subjectAltName=IP:127.0.0.1\n"},
                                     std::pair{"name.cnf", "subjectAltName=DNS:other.example\n"}}) {
        QFile f(dir.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
         "-days", "2", "-subj", "/CN=Orvenda Test CA"});
    for (const QStringList& step : row.make) {
        run(step);
    }
    // The default configuration belongs to the whole process, so the old one is kept and put back
    // right after the sync. Otherwise the test's CA would stay trusted in the tests that follow.
    // It has to be added before Sync makes its client.
    const QSslConfiguration system = QSslConfiguration::defaultConfiguration();
    if (row.trustTheCa) {
        QSslConfiguration trusting = system;
        trusting.addCaCertificates(dir.filePath("ca.pem"));
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    QProcess server;
    server.setWorkingDirectory(dir.path());
    server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    server.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), kTlsServer});
    ASSERT_TRUE(server.waitForReadyRead(10000)) << server.readAllStandardError().toStdString();
    const int port = server.readLine().trimmed().toInt();
    QByteArray seen;
    // Connected after the port line was read, so `seen` holds only what the server says of
    // connections. It fills while an event loop runs, both during the sync and in the wait after
    // it.
    QObject::connect(&server, &QProcess::readyReadStandardOutput,
                     [&] { seen += server.readAllStandardOutput(); });

    Machine m;
    m.book.Append(rec("10", "A"));
    // False in the last row too: there the request gets through, and the server answers that it
    // has nothing at this address.
    EXPECT_FALSE(
        m.Sync({QUrl(QStringLiteral("https://127.0.0.1:%1/cal/").arg(port)), "anna", "pa55-w0rd"}));
    QSslConfiguration::setDefaultConfiguration(system);
    EXPECT_NE(m.failure.indexOf(QString::fromUtf8(row.says)), -1) << m.failure.toStdString();
    // The server's account of the connection it had, once it has given it.
    RunUntil([&] { return seen.contains("refused") || seen.contains("received"); }, 10000);
    EXPECT_TRUE(seen.contains("connection")) << "the client never tried: " << seen.toStdString();
    // Basic authentication sends the user and the password joined by a colon and encoded in
    // Base64, so this is the form to look for in what the server printed.
    const QByteArray password = QByteArray("anna:pa55-w0rd").toBase64();
    if (row.reaches) {
        EXPECT_TRUE(seen.contains("PROPFIND /cal/ HTTP/1.1")) << seen.toStdString();
        EXPECT_TRUE(seen.contains("Authorization: Basic " + password)) << seen.toStdString();
    } else {
        EXPECT_FALSE(seen.contains("received")) << seen.toStdString();
        EXPECT_FALSE(seen.contains("HTTP/1.")) << "a request line reached it";
        EXPECT_FALSE(seen.contains(password)) << "the password reached it";
    }
    EXPECT_EQ(m.state, SyncState{});
    // The script accepts connections in an endless loop, so it does not end by itself.
    server.kill();
    server.waitForFinished(5000);
}

INSTANTIATE_TEST_SUITE_P(Rows, Certificate, ::testing::ValuesIn(kCertificates), test::RowName{});

}  // namespace
}  // namespace orvenda

namespace orvenda {
namespace {

// A server that refuses one event's body (Radicale's cap on a request, 413) among good ones.
class RefusingRadicale : public ::testing::Test {
  protected:
    // The limit is on the size of a request's body. A short event stays under 4000 bytes, while
    // the text of 2 * kCap letters, 8000 in all, goes over it before any calendar lines are put
    // around it.
    static constexpr int kCap = 4000;
    Radicale server_{QString(),
                     {QStringLiteral("--server-max-content-length"), QString::number(kCap)}};
    QUrl calendar_ = server_.MakeCalendar(QStringLiteral("work"));
    CalendarAccount account_{calendar_, server_.user, server_.password};
};

TEST_F(RefusingRadicale, OneRefusedEventLeavesTheOthersSyncedAndGoesAgainNextRun) {
    const std::string tooLong(2 * kCap, 'x');
    const EventRecord a = rec("10", "A"), big = rec("11", "Big", tooLong), c = rec("12", "C");
    Machine laptop;
    laptop.book.Append(a);
    laptop.book.Append(big);
    laptop.book.Append(c);
    // One event refused with 413 does not fail the run: A and C go through, and Big is listed as
    // refused with the server's reason. It is not put into the count of events sent.
    ASSERT_TRUE(laptop.Sync(account_))
        << "a refused event fails the run: " << laptop.failure.toStdString();
    EXPECT_EQ(laptop.counts.toServer, 2);
    ASSERT_EQ(laptop.refused.size(), 1u);
    EXPECT_EQ(laptop.refused.front().record, big);
    EXPECT_TRUE(laptop.refused.front().reason.contains(QStringLiteral("413")))
        << laptop.refused.front().reason.toStdString();
    EXPECT_EQ(laptop.Sorted(), sortedList({a, big, c})) << "the refused event stays here";
    EXPECT_EQ(ServerRecords(server_, calendar_), sortedList({a, c}));

    // Still too long: refused again, nothing else sent twice.
    ASSERT_TRUE(laptop.Sync(account_)) << laptop.failure.toStdString();
    EXPECT_EQ(laptop.refused.size(), 1u);
    // A and C are in the state, so they are not sent again. Big has no event on the server and is
    // tried afresh each time.
    EXPECT_EQ(laptop.counts.toServer, 0);

    // Made shorter, it goes at the next run as a new event.
    const EventRecord shorter = rec("11", "Big", "short now");
    laptop.Edit(big, shorter);
    ASSERT_TRUE(laptop.Sync(account_)) << laptop.failure.toStdString();
    EXPECT_TRUE(laptop.refused.empty());
    EXPECT_EQ(laptop.counts.toServer, 1);
    EXPECT_EQ(ServerRecords(server_, calendar_), sortedList({a, shorter, c}));

    // A refused edit leaves the server's version there and the edit here, to go again.
    const EventRecord aTooLong = rec("10", "A", tooLong);
    // This event is already on the server, so now an edit is refused and not a new event. The link
    // to the server's version must survive the refusal; without it the shorter edit below would go
    // out as a new event, and A would be there twice.
    laptop.Edit(a, aTooLong);
    ASSERT_TRUE(laptop.Sync(account_)) << laptop.failure.toStdString();
    ASSERT_EQ(laptop.refused.size(), 1u);
    EXPECT_EQ(laptop.refused.front().record, aTooLong);
    EXPECT_EQ(ServerRecords(server_, calendar_), sortedList({a, shorter, c}));
    const EventRecord aEdited = rec("10", "A", "edited");
    laptop.Edit(aTooLong, aEdited);
    ASSERT_TRUE(laptop.Sync(account_)) << laptop.failure.toStdString();
    EXPECT_TRUE(laptop.refused.empty());
    EXPECT_EQ(ServerRecords(server_, calendar_), sortedList({aEdited, shorter, c}))
        << "an edit, not a second event";
}

}  // namespace
}  // namespace orvenda

namespace orvenda {
namespace {

// Another client's day-long events given a time here go back as events the server takes.
TEST_P(CalDavSync, ADayLongEventGivenATimeIsWrittenAsTheServerTakesIt) {
    struct Row {
        const char* name;
        const char* days;  // the event's start and end as the other client wrote them
    };
    // DTEND is the first day after the event, so 15 to 16 is one day and 15 to 18 is three.
    // iCalendar wants DTEND to be the same kind of value as DTSTART: once the start has a time, an
    // end left as a bare date no longer fits and must change with it.
    const Row rows[] = {
        {"one day", "DTSTART;VALUE=DATE:20300115\r\nDTEND;VALUE=DATE:20300116\r\n"},
        {"three days", "DTSTART;VALUE=DATE:20300115\r\nDTEND;VALUE=DATE:20300118\r\n"},
        {"a duration", "DTSTART;VALUE=DATE:20300115\r\nDURATION:P1D\r\n"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // n goes up first, so the rows give the UIDs day1@peer to day3@peer and the titles Day1 to
        // Day3.
        const QString uid = QStringLiteral("day%1@peer").arg(++n);
        const QByteArray text =
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//peer//test//EN\r\nBEGIN:VEVENT\r\n"
            "UID:" +
            uid.toUtf8() + "\r\nDTSTAMP:20260101T000000Z\r\n" + row.days + "SUMMARY:Day" +
            QByteArray::number(n) + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        const DavReply put = test::SendAndWait(
            "PUT", calendar_.resolved(QUrl(uid + QStringLiteral(".ics"))), text,
            {{"Content-Type", "text/calendar; charset=utf-8"}}, server_.user, server_.password);
        ASSERT_EQ(put.status / 100, 2) << put.status;
        // A new machine each round has no state, so it also reads the events of the earlier rows.
        // Those are unchanged here, and toServer still comes out as 1.
        Machine laptop;
        ASSERT_TRUE(laptop.Sync(account_)) << laptop.failure.toStdString();
        // Ten characters of date and five spaces put the time at offset 15. Replacing the five
        // characters there turns "10:00" into "00:00", the way the list shows a day-long event.
        const EventRecord shown = rec("15", "Day" + std::to_string(n)).replace(15, 5, "00:00");
        ASSERT_TRUE(laptop.IdOf(shown)) << "the day as the list shows it";
        const EventRecord timed = rec("15", "Day" + std::to_string(n));
        laptop.Edit(shown, timed);
        ASSERT_TRUE(laptop.Sync(account_)) << laptop.failure.toStdString();
        // The message reads refused.front(), which is evaluated only when the check fails, and
        // then there is an entry to read.
        EXPECT_TRUE(laptop.refused.empty())
            << "refused: " << laptop.refused.front().reason.toStdString();
        EXPECT_EQ(laptop.counts.toServer, 1);
        const RecordList there = ServerRecords(server_, calendar_);
        EXPECT_NE(std::find(there.begin(), there.end(), timed), there.end())
            << "the server holds it at its new time";
    }
    // vdirsyncer and khal, which no longer listed such an event at all, list each at its time.
    QProcess khal;
    khal.start(QStringLiteral("bash"),
               {QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + "/khal_peer.sh",
                calendar_.toString(), server_.user, server_.password, "2030-01-15", "1"});
    khal.waitForFinished(60000);
    const QString listed = QString::fromUtf8(khal.readAllStandardOutput());
    for (int day = 1; day <= n; ++day) {
        const QString title = QStringLiteral(" Day%1").arg(day);
        // One line must hold both the start at 10:00 and the title, since all three events fall on
        // the same day and a match of either alone could come from another row.
        bool atItsTime = false;
        for (const QString& line : listed.split(u'\n')) {
            atItsTime = atItsTime || (line.startsWith(QStringLiteral("2030-01-15 10:00 ")) &&
                                      line.contains(title));
        }
        EXPECT_TRUE(atItsTime) << "Day" << day << " in\n"
                               << listed.toStdString() << khal.readAllStandardError().toStdString();
    }
}

}  // namespace
}  // namespace orvenda

namespace orvenda {
namespace {

// In a calendar whose copies passed the bound one run keeps, an edit of an event whose copy was
// not kept fetches it first: nothing the other client stored is lost.
TEST_P(CalDavSync, AnEditOfAnEventWhoseCopyWasNotKeptFetchesItFirst) {
    InMoscow zone;
    const QString url = calendar_.toString();
    RunPeer({"meeting", url, server_.user, server_.password, "m1@peer", "Europe/Berlin",
             "20300115T100000"});
    Machine m;
    // A bound of 0 bytes lets no copy through, so one small event is enough to bring about the
    // case of a calendar over the bound. Both runs need it, as each has a job of its own.
    const auto keepNone = [](CalendarSyncJob& job) { job.SetKeptCopiesBytes(0); };
    ASSERT_TRUE(m.Sync(account_, keepNone)) << m.failure.toStdString();
    ASSERT_EQ(m.state.events.size(), 1u);
    // If a copy had been kept, the edit below would not need the fetch and the test would prove
    // nothing.
    ASSERT_TRUE(m.state.events.front().serverCopy.empty()) << "over the bound: not kept";
    const EventRecord berlin = "15.01.2030     12:00     Planning$$Agenda";
    ASSERT_EQ(m.Sorted(), RecordList{berlin});

    // The title alone changes. 12:00 in Moscow is 10:00 in Berlin, so the start must stay
    // 20300115T100000 in its own zone. With no copy in the state, the room, the guests, the
    // categories and the alarm can be there afterwards only if the run fetched the event before
    // its PUT.
    m.Edit(berlin, "15.01.2030     12:00     Planning renamed$$Agenda");
    ASSERT_TRUE(m.Sync(account_, keepNone)) << m.failure.toStdString();
    EXPECT_EQ(m.counts.toServer, 1);
    EXPECT_EQ(RunPeer({"show", url, server_.user, server_.password, "m1@peer"}).toStdString(),
              "DTSTART=Europe/Berlin;20300115T100000 DURATION=PT1H SUMMARY=Planning renamed "
              "DESCRIPTION=Agenda LOCATION=Room 4 ORGANIZER=mailto:lead@example.org "
              "ATTENDEE=mailto:eva@example.org X-PEER-FLAG=kept CATEGORIES=WORK,TEAM "
              "ALARM=-PT30M\n");
}

}  // namespace
}  // namespace orvenda
