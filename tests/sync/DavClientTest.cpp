// The HTTP client's size cap, against a server of the test that answers with the bytes it is
// told: where the cap falls, and that an announced length over it is refused before any body.
#include <gtest/gtest.h>

#include <QTcpSocket>

#include "DavServers.h"
#include "TableRows.h"
#include "sync/DavClient.h"

namespace orvenda {
namespace {

using test::HostileServer;
using test::PrintTo;
using test::RunUntil;

constexpr qint64 kCap = 4096;

struct CapRow {
    const char* name;
    bool announce;     // a Content-Length header; otherwise the body ends with the connection
    qint64 announced;  // what the header says
    qint64 sent;       // the body's bytes, after which the server closes or stays silent
    bool accepted;
};

const CapRow kCapRows[] = {
    {"ExactlyTheCapAnnounced", true, kCap, kCap, true},
    {"ExactlyTheCapStreamed", false, 0, kCap, true},
    {"OneByteMoreAnnounced", true, kCap + 1, kCap + 1, false},
    {"OneByteMoreStreamed", false, 0, kCap + 1, false},
    // Nothing of the body comes: only the headers can refuse it, not the silence timer.
    {"OneByteMoreAnnouncedAndNothingSent", true, kCap + 1, 0, false},
    {"GigabytesAnnouncedAndNothingSent", true, 1ll << 32, 0, false},
};

class SizeCapBoundary : public ::testing::TestWithParam<CapRow> {};

TEST_P(SizeCapBoundary, HoldsExactlyAtTheCap) {
    const CapRow row = GetParam();
    HostileServer server([row](QTcpSocket* s) {
        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/calendar\r\n" +
                 (row.announce ? "Content-Length: " + QByteArray::number(row.announced) + "\r\n"
                               : QByteArray("Connection: close\r\n")) +
                 "\r\n" + QByteArray(row.sent, 'x'));
        if (!row.announce) {
            s->disconnectFromHost();
        }
    });
    DavClient client;
    client.SetLimits(kCap, 3000, 10000);
    std::optional<DavReply> answer;
    client.Send("GET", server.Url(), {}, {}, [&](const DavReply& r) { answer = r; });
    ASSERT_TRUE(RunUntil([&] { return answer.has_value(); }));
    if (row.accepted) {
        EXPECT_EQ(answer->status, 200) << answer->failure.toStdString();
        EXPECT_EQ(answer->body, QByteArray(row.sent, 'x'));
        EXPECT_FALSE(answer->tooLarge);
    } else {
        EXPECT_EQ(answer->status, 0);
        EXPECT_TRUE(answer->tooLarge) << answer->failure.toStdString();
        EXPECT_EQ(answer->failure, QStringLiteral("ответ сервера слишком велик"));
        EXPECT_TRUE(answer->body.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SizeCapBoundary, ::testing::ValuesIn(kCapRows), test::RowName{});

}  // namespace
}  // namespace orvenda
