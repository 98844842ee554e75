// The sync over the network against Debian's radicale: two lists as two machines on one
// calendar, Python's caldav as a third client, and the failures that must lose nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <QDate>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <memory>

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
using test::Radicale;
using test::RunUntil;
using test::ServerKind;

EventRecord rec(const std::string& day, const std::string& theme, const std::string& content = {}) {
    return day + ".01.2030     10:00     " + theme + "$$" + content;
}

RecordList sortedList(RecordList r) {
    std::sort(r.begin(), r.end());
    return r;
}

// One machine with Orvenda: its EventList, the links of this run and the last good state.
struct Machine {
    EventBook book;
    SyncBinding binding;
    SyncState state;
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
        QObject::connect(&job, &CalendarSyncJob::Finished, [&](bool success, const QString& why) {
            finished = true;
            ok = success;
            failure = why;
        });
        if (during) {
            during(job);
        }
        job.Start();
        EXPECT_TRUE(RunUntil([&] { return finished; }, 120000));
        requests = job.RequestsSent();
        keptLocal = job.KeptLocal();
        refused = job.Refused();
        if (ok) {
            state = ApplyPlan(job.Plan(), book, binding, &counts);
            book.Sort();
        }
        return ok;
    }
    RecordList Sorted() const { return sortedList(book.Records().ToList()); }
    std::optional<RecordId> IdOf(const EventRecord& text) const {
        return test::IdOfText(book, text);
    }
    void Edit(const EventRecord& from, const EventRecord& to) {
        test::EditFollowed(book, binding, from, to);
    }
};

// The events of the calendar as the server holds them, read back into records.
RecordList ServerRecords(const DavServer& server, const QUrl& calendar) {
    CalendarAccount account{calendar, server.user, server.password};
    Machine reader;
    EXPECT_TRUE(reader.Sync(account)) << reader.failure.toStdString();
    return reader.Sorted();
}

// The same journeys against each server.
class CalDavSync : public ::testing::TestWithParam<ServerKind> {
  protected:
    std::unique_ptr<DavServer> owned_ = test::StartServer(GetParam());
    DavServer& server_ = *owned_;
    QUrl calendar_ = server_.MakeCalendar(QStringLiteral("work"));
    CalendarAccount account_{calendar_, server_.user, server_.password};
};

INSTANTIATE_TEST_SUITE_P(Servers, CalDavSync,
                         ::testing::Values(ServerKind::Radicale, ServerKind::Xandikos),
                         test::ServerName);

// Journeys that need Radicale's passwords or rights.
class RadicaleSync : public ::testing::Test {
  protected:
    Radicale server_;
    QUrl calendar_ = server_.MakeCalendar(QStringLiteral("work"));
    CalendarAccount account_{calendar_, server_.user, server_.password};
};

TEST_P(CalDavSync, TwoListsAsTwoMachinesStayInStep) {
    Machine laptop, desktop;
    const EventRecord a = rec("10", "A", "first line\r\nsecond line");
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
    EXPECT_EQ(laptop.requests, 3) << "collection, one PUT over the same event, the new token";
    ASSERT_TRUE(desktop.Sync(account_));
    EXPECT_EQ(desktop.Sorted(), RecordList{b2}) << "an edit travels";

    const EventRecord fromLaptop = rec("13", "\xC2\xF1\xF2\xF0\xE5\xF7\xE0", "laptop");
    const EventRecord fromDesktop = rec("14", "\xC2\xF1\xF2\xF0\xE5\xF7\xE0", "desktop");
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
    EXPECT_EQ(m.requests, 1);
    EXPECT_EQ(m.counts, SyncCounts{});
}

std::string PeerScript() {
    return QFileInfo(QString::fromUtf8(__FILE__)).absolutePath().toStdString() + "/caldav_peer.py";
}

QString RunPeer(const QStringList& args) {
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
    server.MakeCalendar(calendar.path().section(u'/', -2, -2));
}

TEST_P(CalDavSync, AnEmptiedCalendarIsAQuestionAndBothAnswersHold) {
    const RecordList all = {rec("10", "A"), rec("11", "B"), rec("12", "C")};
    for (const bool remove : {false, true}) {
        Machine m;
        for (const EventRecord& r : all) {
            m.book.Append(r);
        }
        ASSERT_TRUE(m.Sync(account_)) << m.failure.toStdString();
        ResetCalendar(server_, calendar_);
        int asked = 0;
        ASSERT_TRUE(m.Sync(account_, [&](CalendarSyncJob& job) {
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
    const CalendarAccount boris{calendar, server.otherUser, server.password};
    Machine owner;
    owner.book.Append(rec("10", "A"));
    ASSERT_TRUE(owner.Sync(anna));

    Machine reader;
    reader.book.Append(rec("11", "Mine"));
    ASSERT_TRUE(reader.Sync(boris)) << reader.failure.toStdString();
    EXPECT_EQ(reader.Sorted(), sortedList({rec("10", "A"), rec("11", "Mine")}));
    EXPECT_EQ(reader.keptLocal, 1);

    reader.Edit(rec("10", "A"), rec("13", "A"));
    owner.book.Append(rec("12", "B"));
    ASSERT_TRUE(owner.Sync(anna));
    ASSERT_TRUE(reader.Sync(boris)) << reader.failure.toStdString();
    EXPECT_EQ(reader.keptLocal, 2) << "the new record and the edit";
    EXPECT_EQ(reader.Sorted(), sortedList({rec("12", "B"), rec("13", "A"), rec("11", "Mine")}))
        << "the owner's new event still comes in";
    EXPECT_EQ(ServerRecords(server, calendar), sortedList({rec("10", "A"), rec("12", "B")}));
}

// Local time of these tests: Moscow, UTC+3 all year, so every zone below converts.
class InMoscow {
  public:
    InMoscow() {
        const char* tz = std::getenv("TZ");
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
    const EventRecord berlin = "15.01.2030     12:00     Planning$$Agenda";
    const EventRecord newYork = "15.01.2030     18:00     Planning$$Agenda";
    ASSERT_EQ(m.Sorted(), sortedList({berlin, newYork}));

    m.Edit(berlin, "16.01.2030     13:00     Planning review$$Agenda");
    m.Edit(newYork, "15.01.2030     18:00     Planning$$Agenda, room changed");
    ASSERT_TRUE(m.Sync(account_)) << m.failure.toStdString();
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

    Machine other;
    ASSERT_TRUE(other.Sync(account_));
    EXPECT_EQ(other.Sorted(), m.Sorted());
}

TEST_P(CalDavSync, AnOccurrenceEditedAndOneDeletedBecomeAnOverrideAndAnExdate) {
    InMoscow zone;
    // Six Mondays from the week after next, 9:00 in New York (17:00 here).
    QDate first = QDate::currentDate().addDays(14);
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

    m.Edit(all[1], occurrence(1, "18:00", "Planning moved"));
    m.book.Remove(*m.IdOf(all[3]));
    ASSERT_TRUE(m.Sync(account_)) << m.failure.toStdString();
    EXPECT_EQ(m.counts.toServer, 1) << "one write of the series";

    const QString shown = RunPeer({"show", url, server_.user, server_.password, "w1@peer"});
    const QString ymd = day(3).toString(QStringLiteral("yyyyMMdd"));
    EXPECT_TRUE(shown.contains("RRULE=FREQ=WEEKLY;COUNT=6")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("EXDATE=" + ymd + "T0900")) << shown.toStdString();
    const QString moved = day(1).toString(QStringLiteral("yyyyMMdd"));
    EXPECT_TRUE(shown.contains("DTSTART=America/New_York;" + moved + "T100000 RECURRENCE-ID=" +
                               moved + "T0900 DURATION=PT1H SUMMARY=Planning moved"))
        << shown.toStdString();
    EXPECT_EQ(shown.count("LOCATION=Room 4"), 2) << "the override keeps the series' properties";

    Machine other;
    ASSERT_TRUE(other.Sync(account_));
    EXPECT_EQ(other.Sorted(), m.Sorted()) << "another reader sees the same five occurrences";
    EXPECT_EQ(other.book.Size(), 5u);
}

// A failed sync leaves the list and the state as they were, and the next one is right.
struct FailureRow {
    const char* name;
    std::function<CalendarAccount(const Radicale&, const QUrl&)> account;
    const char* says;  // part of the message
};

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
    {"NotHttp",
     [](const Radicale&, const QUrl&) {
         return CalendarAccount{QUrl("ftp://127.0.0.1/cal/"), "u", "p"};
     },
     "https://"},
};

class SyncFailure : public RadicaleSync, public ::testing::WithParamInterface<FailureRow> {};
using test::PrintTo;

TEST_P(SyncFailure, ChangesNothingAndTheNextSyncIsRight) {
    Machine m;
    m.book.Append(rec("10", "A"));
    ASSERT_TRUE(m.Sync(account_));
    m.book.Append(rec("11", "B"));
    const RecordList before = m.book.Records().ToList();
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
        all.push_back(rec(i % 2 ? "10" : "11", "E" + std::to_string(i)));
        m.book.Append(all.back());
    }
    const RecordList before = m.book.Records().ToList();
    EXPECT_FALSE(m.Sync(account_, [&](CalendarSyncJob& job) {
        QObject::connect(&job, &CalendarSyncJob::Progress, [&](const QString& text) {
            if (text.contains(QStringLiteral("записано 10 "))) {
                server_.Stop();
            }
        });
    }));
    EXPECT_NE(m.failure.indexOf(QStringLiteral("связи")), -1) << m.failure.toStdString();
    EXPECT_EQ(m.book.Records().ToList(), before);
    EXPECT_EQ(m.state, SyncState{});

    server_.Start();
    ASSERT_TRUE(m.Sync(account_)) << m.failure.toStdString();
    EXPECT_EQ(m.Sorted(), sortedList(all));
    EXPECT_EQ(ServerRecords(server_, calendar_), sortedList(all)) << "every event once";
}

// A server no real one imitates: answers each request with the same bytes, or never.
class HostileServer {
  public:
    explicit HostileServer(std::function<void(QTcpSocket*)> answer) : answer_(std::move(answer)) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    buffer_ += socket->readAll();
                    if (buffer_.contains("\r\n\r\n") && answer_) {
                        request_ = std::exchange(buffer_, {});
                        answer_(socket);
                    }
                });
            }
        });
    }
    QUrl Url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/cal/").arg(server_.serverPort()));
    }
    // The head of the request being answered, with any body left over from before.
    const QByteArray& Request() const { return request_; }
    // The verb of the request being answered (a body left over from before may lead it).
    QByteArray Verb() const {
        for (const char* verb : {"PROPFIND", "REPORT", "PUT", "DELETE", "GET"}) {
            if (request_.contains(QByteArray(verb) + " /")) {
                return verb;
            }
        }
        return {};
    }

  private:
    QTcpServer server_;
    QByteArray buffer_, request_;
    std::function<void(QTcpSocket*)> answer_;
};

void Reply(QTcpSocket* s, const QByteArray& headers, const QByteArray& body) {
    s->write("HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\n" + headers + "\r\n" +
             body);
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

const QByteArray kCollectionOk =
    "<d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:response>"
    "<d:href>/cal/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/><c:calendar/>"
    "</d:resourcetype></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>"
    "</d:multistatus>";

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
         static int calls = 0;
         // The collection is fine; its listing then is not a multistatus at all.
         const QByteArray body = calls++ % 2 == 0 ? kCollectionOk : QByteArray("<html/>");
         Reply(s, "Content-Length: " + QByteArray::number(body.size()) + "\r\n", body);
     },
     "не является списком"},
    {"CutMidBody",
     [](QTcpSocket* s) {
         Reply(s, "Content-Length: 4000\r\n", kCollectionOk.left(200));
         s->flush();
         s->disconnectFromHost();
     },
     "ответ сервера оборван"},
    {"NeverAnswers", {}, "не отвечает"},
    {"TricklesOneByteEveryFifthOfASecond",
     [](QTcpSocket* s) {
         Reply(s, "Content-Length: 100000\r\n", {});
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
    const QByteArray deflated = qCompress(listing, 9).mid(4);  // a zlib stream, as "deflate"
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
    EXPECT_EQ(puts, 2);
    EXPECT_EQ(m.keptLocal, 2);
    EXPECT_EQ(m.Sorted(), sortedList({rec("10", "A"), rec("11", "B")}));
    EXPECT_TRUE(m.state.events.empty()) << "nothing claims to be on the server";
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
    flood.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    flood.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("ANNOUNCE = %1\n%2").arg(GetParam() ? "True" : "False", kFloodServer)});
    ASSERT_TRUE(flood.waitForReadyRead(10000));
    const int port = flood.readLine().trimmed().toInt();
    Machine m;
    constexpr qint64 kCap = 4 << 20;
    // The failure is told as the window tells it: a box, whose own event loop runs while it
    // stands. The connection must close while it does.
    bool closedUnderTheBox = false;
    const auto box = [&](bool, const QString&) {
        closedUnderTheBox = RunUntil([&] { return flood.state() == QProcess::NotRunning; }, 30000);
    };
    EXPECT_FALSE(m.Sync({QUrl(QStringLiteral("http://127.0.0.1:%1/cal/").arg(port)), "u", "p"},
                        [&](CalendarSyncJob& job) {
                            job.Client().SetLimits(kCap, 5000, 60000);
                            QObject::connect(&job, &CalendarSyncJob::Finished, box);
                        }));
    EXPECT_NE(m.failure.indexOf(QStringLiteral("слишком велик")), -1) << m.failure.toStdString();
    // Qt's network thread reads ahead of us (tens of megabytes, more on a busy machine); what
    // matters is that the connection closes instead of being drained for ever.
    EXPECT_TRUE(closedUnderTheBox) << "the connection is still open while the box stands";
}

INSTANTIATE_TEST_SUITE_P(Length, SizeCap, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Announced" : "Streamed"; });

// A redirect to another origin is never followed: the password stays with the calendar's own.
TEST(Redirect, ToAnotherOriginIsNeitherFollowedNorSentThePassword) {
    for (const char* status : {"301 Moved Permanently", "307 Temporary Redirect"}) {
        int reached = 0;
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
        RunUntil([] { return false; }, 300);
        EXPECT_EQ(reached, 0) << status;
    }
}

// openssl's own test server with a certificate of a CA the system does not know.
TEST(Certificate, OfAnUnknownAuthorityIsRefusedWithItsReason) {
    QTemporaryDir dir;
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral("openssl"), args);
        p.waitForFinished(30000);
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    };
    run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
         "-days", "2", "-subj", "/CN=Orvenda Test CA"});
    run({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
         "-subj", "/CN=127.0.0.1"});
    QFile ext(dir.filePath("ext.cnf"));
    ASSERT_TRUE(ext.open(QIODevice::WriteOnly));
    ext.write("subjectAltName=IP:127.0.0.1\n");
    ext.close();
    run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
         "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"});
    const quint16 port = test::FreePort();
    QProcess server;
    server.setWorkingDirectory(dir.path());
    server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    server.start(QStringLiteral("openssl"), {"s_server", "-accept", QString::number(port), "-cert",
                                             "server.pem", "-key", "server.key", "-www", "-quiet"});
    ASSERT_TRUE(RunUntil(
        [&] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            return probe.waitForConnected(200);
        },
        15000));
    Machine m;
    EXPECT_FALSE(m.Sync({QUrl(QStringLiteral("https://127.0.0.1:%1/cal/").arg(port)), "u", "p"}));
    EXPECT_NE(m.failure.indexOf(QStringLiteral("сертификат сервера не принят")), -1)
        << m.failure.toStdString();
    server.kill();
    server.waitForFinished(5000);
}

}  // namespace
}  // namespace orvenda

namespace orvenda {
namespace {

// A server that refuses one event's body (Radicale's cap on a request, 413) among good ones.
class RefusingRadicale : public ::testing::Test {
  protected:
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
    const Row rows[] = {
        {"one day", "DTSTART;VALUE=DATE:20300115\r\nDTEND;VALUE=DATE:20300116\r\n"},
        {"three days", "DTSTART;VALUE=DATE:20300115\r\nDTEND;VALUE=DATE:20300118\r\n"},
        {"a duration", "DTSTART;VALUE=DATE:20300115\r\nDURATION:P1D\r\n"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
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
        Machine laptop;
        ASSERT_TRUE(laptop.Sync(account_)) << laptop.failure.toStdString();
        const EventRecord shown = rec("15", "Day" + std::to_string(n)).replace(15, 5, "00:00");
        ASSERT_TRUE(laptop.IdOf(shown)) << "the day as the list shows it";
        const EventRecord timed = rec("15", "Day" + std::to_string(n));
        laptop.Edit(shown, timed);
        ASSERT_TRUE(laptop.Sync(account_)) << laptop.failure.toStdString();
        EXPECT_TRUE(laptop.refused.empty())
            << "refused: " << laptop.refused.front().reason.toStdString();
        EXPECT_EQ(laptop.counts.toServer, 1);
        const RecordList there = ServerRecords(server_, calendar_);
        EXPECT_NE(std::find(there.begin(), there.end(), timed), there.end())
            << "the server holds it at its new time";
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
    const auto keepNone = [](CalendarSyncJob& job) { job.SetKeptCopiesBytes(0); };
    ASSERT_TRUE(m.Sync(account_, keepNone)) << m.failure.toStdString();
    ASSERT_EQ(m.state.events.size(), 1u);
    ASSERT_TRUE(m.state.events.front().serverCopy.empty()) << "over the bound: not kept";
    const EventRecord berlin = "15.01.2030     12:00     Planning$$Agenda";
    ASSERT_EQ(m.Sorted(), RecordList{berlin});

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
