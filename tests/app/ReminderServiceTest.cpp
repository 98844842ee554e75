// kestor --reminders as its own process on a private bus, its wall clock moved with libfaketime,
// answered by a notification server of the test's own: the answers no real server gives (keys
// it was never sent, a second answer to one notification) snooze nothing.
#include <gtest/gtest.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <ctime>

#include "storage/GivenReminders.h"
#include "tests/common/AnsweringNotices.h"
#include "tests/ui/PrivateBus.h"

namespace orvenda {
namespace {

const QString kNow = QStringLiteral("Orvenda: сейчас");
const QString kSnoozed = QStringLiteral("Orvenda: отложенное напоминание");
constexpr int kWaitMs = 20000;  // for the service's answers on a loaded machine

// 22.12.2026 08:10 UTC plus seconds, as seconds since 1970.
std::int64_t eventPlus(std::int64_t seconds) {
    using namespace std::chrono;
    const sys_seconds at = sys_days{year{2026} / 12 / 22} + hours{8} + minutes{10};
    return at.time_since_epoch().count() + seconds;
}

QString fakeTimeLibrary() {
    QProcess dpkg;
    dpkg.start(QStringLiteral("dpkg"), {QStringLiteral("-L"), QStringLiteral("libfaketime")});
    dpkg.waitForFinished(10000);
    for (const QString& line : QString::fromUtf8(dpkg.readAllStandardOutput()).split(u'\n')) {
        if (line.endsWith(QLatin1String("/libfaketime.so.1"))) {
            return line;
        }
    }
    return {};
}

class ReminderServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(bus_.Running()) << "dbus-daemon did not start";
        ASSERT_TRUE(dir_.isValid());
        library_ = fakeTimeLibrary();
        ASSERT_FALSE(library_.isEmpty()) << "libfaketime is not installed";
        state_ = dir_.filePath(QStringLiteral("state/orvenda"));
        ASSERT_TRUE(QDir().mkpath(state_));
        QFile::setPermissions(dir_.filePath(QStringLiteral("state")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(state_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        list_ = dir_.filePath(QStringLiteral("list.ovd"));
        QFile list(list_);
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("22.12.2026     08:10     test$$room 5\r\n");
        list.close();
        ASSERT_TRUE(FollowList(state_.toStdString(), list_.toStdString()));
    }
    void TearDown() override {
        service_.terminate();
        service_.waitForFinished(5000);
    }

    // The service's clock at 08:10 plus seconds, and the service made to look again (a faked
    // clock is no clock set the system tells of).
    void clockAt(std::int64_t seconds) {
        const QString path = dir_.filePath(QStringLiteral("clock"));
        QFile next(path + QStringLiteral(".new"));
        ASSERT_TRUE(next.open(QIODevice::WriteOnly));
        const qint64 offset = eventPlus(seconds) - std::time(nullptr);
        next.write((offset >= 0 ? QByteArray("+") : QByteArray()) + QByteArray::number(offset));
        next.close();
        QFile::remove(path);
        ASSERT_TRUE(QFile::rename(next.fileName(), path));
        if (service_.state() == QProcess::Running) {
            QFile touched(list_);
            ASSERT_TRUE(touched.open(QIODevice::Append));
            ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime(),
                                            QFileDevice::FileModificationTime));
        }
    }
    void startService() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.Address());
        env.insert(QStringLiteral("XDG_STATE_HOME"), dir_.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        env.insert(QStringLiteral("LD_PRELOAD"), library_);
        env.insert(QStringLiteral("FAKETIME_TIMESTAMP_FILE"),
                   dir_.filePath(QStringLiteral("clock")));
        env.insert(QStringLiteral("FAKETIME_NO_CACHE"), QStringLiteral("1"));
        env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
        service_.setProcessEnvironment(env);
        service_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service_.start(QStringLiteral(ORVENDA_KESTOR), {QStringLiteral("--reminders")});
        ASSERT_TRUE(service_.waitForStarted(kWaitMs));
    }

    test::PrivateBus bus_;
    QTemporaryDir dir_;
    QString library_;
    QString state_;
    QString list_;
    QProcess service_;
};

TEST_F(ReminderServiceTest, StrangeKeysAndASecondAnswerToOneNotificationSnoozeNothing) {
    test::AnsweringNotices server(bus_.Connect());
    ASSERT_TRUE(server.Register());
    clockAt(-3);
    startService();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Count(kNow) == 1; }, kWaitMs));
    const uint id = static_cast<uint>(server.Summaries().indexOf(kNow) + 1);
    QTest::qWait(500);  // the server's id comes back to the service
    // Keys it never sent, and its snooze key on an id that is not its notification's.
    ASSERT_TRUE(server.AnswerAsNoServerDoes(id));
    QTest::qWait(500);
    clockAt(5 * 60 + 30);
    QTest::qWait(2000);
    EXPECT_EQ(server.Count(kSnoozed), 0) << server.Summaries().join(u'|').toStdString();

    // The notification can still be answered; its second and third answers give nothing.
    ASSERT_TRUE(server.Answer(id, QStringLiteral("snooze-5")));
    QTest::qWait(500);
    ASSERT_TRUE(server.Answer(id, QStringLiteral("snooze-15")));
    ASSERT_TRUE(server.Answer(id, QStringLiteral("snooze-60")));
    QTest::qWait(500);
    clockAt(11 * 60 + 30);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Count(kSnoozed) == 1; }, kWaitMs));
    for (const std::int64_t later : {21 * 60 + 30, 66 * 60 + 30, 71 * 60 + 30}) {
        clockAt(later);
        QTest::qWait(2000);
    }
    EXPECT_EQ(server.Count(kSnoozed), 1) << server.Summaries().join(u'|').toStdString();
    EXPECT_EQ(server.Summaries().size(), 2) << server.Summaries().join(u'|').toStdString();
}

}  // namespace
}  // namespace orvenda
