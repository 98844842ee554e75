// The sync over the network against Debian's radicale: two lists as two machines on one
// calendar, Python's caldav as a third client, and the failures that must lose nothing.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <memory>

#include "Radicale.h"
#include "TableRows.h"
#include "core/CalendarSync.h"
#include "exchange/ICalendar.h"
#include "sync/CalendarSyncJob.h"
#include "sync/DavClient.h"

namespace orvenda {
namespace {

using test::Radicale;
using test::RunUntil;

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
        if (ok) {
            state = ApplyPlan(job.Plan(), book, binding, &counts);
            book.Sort();
        }
        return ok;
    }
    RecordList Sorted() const { return sortedList(book.Records().ToList()); }
    std::optional<RecordId> IdOf(const EventRecord& text) const {
        for (std::size_t i = 0; i < book.Size(); ++i) {
            if (book.Records()[i] == text) {
                return book.Ids()[i];
            }
        }
        return std::nullopt;
    }
    void Edit(const EventRecord& from, const EventRecord& to) {
        const RecordId old = *IdOf(from);
        book.Remove(old);
        binding.FollowEdit(old, book.Append(to));
    }
};

// The events of the calendar as the server holds them, read back into records.
RecordList ServerRecords(const Radicale& server, const QUrl& calendar) {
    CalendarAccount account{calendar, server.user, server.password};
    Machine reader;
    EXPECT_TRUE(reader.Sync(account)) << reader.failure.toStdString();
    return reader.Sorted();
}

class CalDavSync : public ::testing::Test {
  protected:
    Radicale server_;
    QUrl calendar_ = server_.MakeCalendar(QStringLiteral("work"));
    CalendarAccount account_{calendar_, server_.user, server_.password};
};

TEST_F(CalDavSync, TwoListsAsTwoMachinesStayInStep) {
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

TEST_F(CalDavSync, NothingChangedCostsOneRequest) {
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

TEST_F(CalDavSync, PythonCaldavAndOrvendaReadEachOther) {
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

class SyncFailure : public CalDavSync, public ::testing::WithParamInterface<FailureRow> {};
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

TEST_F(CalDavSync, ServerStoppedMidSyncLosesAndDuplicatesNothing) {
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
                        buffer_.clear();
                        answer_(socket);
                    }
                });
            }
        });
    }
    QUrl Url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/cal/").arg(server_.serverPort()));
    }

  private:
    QTcpServer server_;
    QByteArray buffer_;
    std::function<void(QTcpSocket*)> answer_;
};

void Reply(QTcpSocket* s, const QByteArray& headers, const QByteArray& body) {
    s->write("HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\n" + headers + "\r\n" +
             body);
}

// 100 MB in pieces, as fast as the reader takes them.
void Flood(QTcpSocket* s, bool announceLength) {
    constexpr qint64 kTotal = 100ll << 20;
    Reply(s,
          announceLength ? "Content-Length: " + QByteArray::number(kTotal) + "\r\n"
                         : QByteArray("Connection: close\r\n"),
          "<d:multistatus xmlns:d=\"DAV:\">");
    auto sent = std::make_shared<qint64>(0);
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
    {"NeverAnswers", {}, "не отвечает"},
};

class HostileAnswer : public ::testing::TestWithParam<HostileRow> {};

TEST_P(HostileAnswer, IsRefusedWithNothingChanged) {
    HostileServer hostile(GetParam().answer);
    Machine m;
    m.book.Append(rec("10", "A"));
    const RecordList before = m.book.Records().ToList();
    EXPECT_FALSE(m.Sync({hostile.Url(), "u", "p"}, [](CalendarSyncJob& job) {
        job.Client().SetLimits(job.Client().MaxBodyBytes(), 1500);
    }));
    EXPECT_NE(m.failure.indexOf(QString::fromUtf8(GetParam().says)), -1) << m.failure.toStdString();
    EXPECT_EQ(m.book.Records().ToList(), before);
    EXPECT_EQ(m.state, SyncState{});
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileAnswer, ::testing::ValuesIn(kHostile), test::RowName{});

}  // namespace
}  // namespace orvenda
