// kestor --reminders as its own process on a private bus, its wall clock moved with libfaketime,
// answered by a notification server of the test's own: the answers no real server gives (keys
// it was never sent, a second answer to one notification) snooze nothing; changes it did not
// make are all it wakes for, and a followed list is found again or let go as its file is.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "core/Moment.h"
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
        ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("lists"))));
        list_ = dir_.filePath(QStringLiteral("lists/list.ovd"));
        writeList("22.12.2026     08:10     test$$room 5\r\n");
        ASSERT_TRUE(FollowList(state_.toStdString(), list_.toStdString()));
    }
    void TearDown() override {
        service_.terminate();
        service_.waitForFinished(5000);
    }

    void writeList(const QByteArray& lines) {
        QFile list(list_);
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(lines);
    }

    // The service's clock at 08:10 plus seconds, and the service made to look again (a faked
    // clock is no clock set the system tells of) unless told not to.
    void clockAt(std::int64_t seconds, bool look = true) {
        const QString path = dir_.filePath(QStringLiteral("clock"));
        QFile next(path + QStringLiteral(".new"));
        ASSERT_TRUE(next.open(QIODevice::WriteOnly));
        const qint64 offset = eventPlus(seconds) - std::time(nullptr);
        next.write((offset >= 0 ? QByteArray("+") : QByteArray()) + QByteArray::number(offset));
        next.close();
        QFile::remove(path);
        ASSERT_TRUE(QFile::rename(next.fileName(), path));
        if (look && service_.state() == QProcess::Running) {
            QFile touched(list_);
            ASSERT_TRUE(touched.open(QIODevice::Append));
            ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime(),
                                            QFileDevice::FileModificationTime));
        }
    }
    // monotonic: its steady clock moved with the wall clock, so a timer's wait is over once
    // the clock has jumped past it and the loop wakes.
    void startService(bool monotonic = false) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.Address());
        env.insert(QStringLiteral("XDG_STATE_HOME"), dir_.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        env.insert(QStringLiteral("LD_PRELOAD"), library_);
        env.insert(QStringLiteral("FAKETIME_TIMESTAMP_FILE"),
                   dir_.filePath(QStringLiteral("clock")));
        env.insert(QStringLiteral("FAKETIME_NO_CACHE"), QStringLiteral("1"));
        // The files' times as they are: a moved clock changes no file the service looks at.
        env.insert(QStringLiteral("NO_FAKE_STAT"), QStringLiteral("1"));
        if (!monotonic) {
            env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
        }
        service_.setProcessEnvironment(env);
        service_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service_.start(QStringLiteral(ORVENDA_KESTOR), {QStringLiteral("--reminders")});
        ASSERT_TRUE(service_.waitForStarted(kWaitMs));
    }
    // Started, its record of reminders taken and its first look done.
    void startServiceAndWait() {
        startService();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(recordPath()); }, kWaitMs));
        QTest::qWait(1000);
    }
    QString recordPath() const { return state_ + QStringLiteral("/reminders-given"); }

    // The service's times awake, all its threads', as the system counts their context switches.
    std::int64_t wakeUps() const {
        std::int64_t n = 0;
        const std::string tasks = "/proc/" + std::to_string(service_.processId()) + "/task";
        for (const auto& task : std::filesystem::directory_iterator(tasks)) {
            std::ifstream status(task.path() / "status");
            for (std::string line; std::getline(status, line);) {
                if (line.find("ctxt_switches:") != std::string::npos) {
                    n += std::stoll(line.substr(line.find(':') + 1));
                }
            }
        }
        return n;
    }
    // Its CPU time so far, in clock ticks.
    std::int64_t cpuTicks() const {
        std::ifstream stat("/proc/" + std::to_string(service_.processId()) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        std::int64_t ticks = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i >= 14) {
                ticks += std::stoll(field);  // utime, stime
            }
        }
        return ticks;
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

// What a write of the record leaves: a new file renamed in, or new bytes in place.
std::string identityOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return "none";
    }
    return std::to_string(info.st_ino) + "/" + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec) + "/" + std::to_string(info.st_size);
}

TEST_F(ReminderServiceTest, ChangesItDidNotMakeWriteNothingAndWakeItNoMore) {
    test::AnsweringNotices server(bus_.Connect());
    ASSERT_TRUE(server.Register());
    // One event passed since the record last ran, told at start; one an hour ahead.
    writeList("22.12.2026     08:10     passed$$\r\n22.12.2026     09:10     ahead$$\r\n");
    GivenReminders(state_.toStdString()).MarkRan(EncodeMoment({2026, 12, 22, 8, 0, 0, 0}));
    clockAt(60, false);
    startService();
    const QString missed = QStringLiteral("Orvenda: пропущено событий: 1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Count(missed) == 1; }, kWaitMs))
        << server.Summaries().join(u'|').toStdString();
    QTest::qWait(1000);

    const auto touch = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        ASSERT_TRUE(
            file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime));
    };
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"the missed notice at start", [] {}},
        {"a file made beside the list",
         [&] { touch(dir_.filePath(QStringLiteral("lists/other"))); }},
        {"a file made in the state folder", [&] { touch(state_ + QStringLiteral("/other")); }},
        {"a file of the state folder changed", [&] { touch(state_ + QStringLiteral("/other")); }},
        {"the list touched, its bytes the same", [&] { touch(list_); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string record = identityOf(recordPath());
        c.change();
        QTest::qWait(1000);  // the change looked at
        const std::int64_t wakeUpsBefore = wakeUps();
        const std::int64_t cpuBefore = cpuTicks();
        QTest::qWait(3000);
        EXPECT_EQ(identityOf(recordPath()), record) << "the record of reminders was written";
        // A service that woke for its own writes woke some sixty times in this while.
        EXPECT_LE(wakeUps() - wakeUpsBefore, 6);
        EXPECT_LE(cpuTicks() - cpuBefore, 15) << "of " << 3 * sysconf(_SC_CLK_TCK) << " ticks";
    }
    EXPECT_EQ(server.Summaries().size(), 1) << server.Summaries().join(u'|').toStdString();
    EXPECT_EQ(service_.state(), QProcess::Running);
}

TEST_F(ReminderServiceTest, AnEventMoreThanTwentyFiveDaysAheadIsRemindedByTheTimer) {
    test::AnsweringNotices server(bus_.Connect());
    ASSERT_TRUE(server.Register());
    // 31 days from now (UTC), past what a timer's int of milliseconds holds.
    const QDateTime at = QDateTime::currentDateTimeUtc().addDays(31);
    writeList(at.toString(QStringLiteral("dd.MM.yyyy     HH:mm")).toLatin1() + "     far$$\r\n");
    const QString clock = dir_.filePath(QStringLiteral("clock"));
    const auto setClock = [&](qint64 offset) {
        QFile next(clock + QStringLiteral(".new"));
        ASSERT_TRUE(next.open(QIODevice::WriteOnly));
        next.write("+" + QByteArray::number(offset));
        next.close();
        QFile::remove(clock);
        ASSERT_TRUE(QFile::rename(next.fileName(), clock));
    };
    setClock(0);
    startService(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(recordPath()); }, kWaitMs));
    QTest::qWait(1000);
    // Both clocks a few seconds short of the event; the loop is woken by a change that makes
    // no look of its own, and only a timer that was set goes off.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const qint64 event =
        QDateTime(at.date(), QTime(at.time().hour(), at.time().minute()), QTimeZone::utc())
            .toSecsSinceEpoch();
    setClock(event - now.toSecsSinceEpoch() - 3);
    QFile unrelated(dir_.filePath(QStringLiteral("lists/unrelated")));
    ASSERT_TRUE(unrelated.open(QIODevice::WriteOnly));
    unrelated.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.Count(kNow) == 1; }, kWaitMs))
        << server.Summaries().join(u'|').toStdString();
}

TEST_F(ReminderServiceTest, AListWhoseWatchDiedWithItsFolderIsFoundAgainAndReminds) {
    test::AnsweringNotices server(bus_.Connect());
    ASSERT_TRUE(server.Register());
    const QString folder = dir_.filePath(QStringLiteral("lists"));
    const auto mount = [&] {
        ASSERT_EQ(QProcess::execute(QStringLiteral("mount"),
                                    {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                     QStringLiteral("none"), folder}),
                  0);
    };
    const auto unmount = [&] {
        ASSERT_EQ(QProcess::execute(QStringLiteral("umount"), {folder}), 0);
    };
    struct Case {
        const char* name;
        bool needsRoot;
        std::function<void()> before, away, back;
    };
    // Every watch on a folder ends when the folder goes: removed, or its mount taken away; the
    // one put on what is left under a mount point sees nothing of the mount that comes back.
    const Case cases[] = {
        {"its folder removed and made again", false, [] {},
         [&] { ASSERT_TRUE(QDir(folder).removeRecursively()); },
         [&] { ASSERT_TRUE(QDir().mkpath(folder)); }},
        {"its mount taken away and mounted again", true,
         [&] {
             // Nothing under the mount point: away, the list has no file.
             ASSERT_TRUE(QDir(folder).removeRecursively());
             ASSERT_TRUE(QDir().mkpath(folder));
             mount();
         },
         unmount, mount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) {
            std::cerr << c.name << ": needs root, not tried\n";
            continue;
        }
        c.before();
        writeList("22.12.2026     08:10     test$$room 5\r\n");
        QFile::remove(recordPath());
        const int reminded = server.Count(kNow);
        clockAt(-600, false);
        startServiceAndWait();
        c.away();
        QTest::qWait(1000);
        c.back();
        writeList("22.12.2026     07:00     earlier$$\r\n22.12.2026     08:10     again$$\r\n");
        clockAt(-3);
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.Count(kNow) == reminded + 1; }, kWaitMs))
            << server.Summaries().join(u'|').toStdString();
        EXPECT_TRUE(server.Bodies().value(server.Bodies().size() - 1).contains(u"again"));
        EXPECT_EQ(ReadFollowedLists(state_.toStdString()), std::vector{list_.toStdString()});
        service_.terminate();
        service_.waitForFinished(kWaitMs);
        if (c.needsRoot) {
            unmount();
        }
    }
}

TEST_F(ReminderServiceTest, AListWithNoFileForADayIsLetGoAndTheServiceEndsWithNothingLeft) {
    test::AnsweringNotices server(bus_.Connect());
    ASSERT_TRUE(server.Register());
    writeList("22.12.2026     08:10     one$$\r\n22.12.2026     09:10     two$$\r\n");
    clockAt(-600, false);
    startServiceAndWait();
    ASSERT_TRUE(QFile::remove(list_));
    QTest::qWait(1000);
    // Less than a day: still followed, and the service waits for it.
    clockAt(23 * 3600, false);
    QTest::qWait(12000);
    EXPECT_EQ(ReadFollowedLists(state_.toStdString()), std::vector{list_.toStdString()});
    ASSERT_EQ(service_.state(), QProcess::Running);
    EXPECT_TRUE(server.Summaries().isEmpty()) << server.Summaries().join(u'|').toStdString();

    clockAt(24 * 3600 + 60, false);
    // Waited for with the loop running: the notice goes to the test's own server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service_.state() == QProcess::NotRunning; }, kWaitMs))
        << "the service goes on with nothing to follow";
    EXPECT_EQ(service_.exitCode(), 0);
    EXPECT_TRUE(ReadFollowedLists(state_.toStdString()).empty());
    ASSERT_EQ(server.Summaries().join(u'|'), QStringLiteral("Orvenda: не найдено списков: 1"));
    EXPECT_EQ(server.Bodies().at(0),
              QStringLiteral("Список не найден и больше не отслеживается: ") + list_ +
                  QStringLiteral(" (событий впереди: 2)"));
}

TEST_F(ReminderServiceTest, AListGoneForADayBeforeTheStartIsToldOfAndTheServiceEnds) {
    test::AnsweringNotices server(bus_.Connect());
    ASSERT_TRUE(server.Register());
    ASSERT_TRUE(QFile::remove(list_));
    // Found missing by a service two days back, with three events to come then.
    ASSERT_TRUE(
        WriteMissingLists(state_.toStdString(),
                          {{list_.toStdString(), EncodeMoment({2026, 12, 20, 8, 0, 0, 0}), 3}}));
    clockAt(0, false);
    startService();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service_.state() == QProcess::NotRunning; }, kWaitMs));
    EXPECT_EQ(service_.exitCode(), 0);
    EXPECT_TRUE(ReadFollowedLists(state_.toStdString()).empty());
    EXPECT_TRUE(ReadMissingLists(state_.toStdString()).empty());
    ASSERT_EQ(server.Summaries().join(u'|'), QStringLiteral("Orvenda: не найдено списков: 1"));
    EXPECT_TRUE(server.Bodies().at(0).endsWith(list_ + QStringLiteral(" (событий впереди: 3)")));
}

TEST_F(ReminderServiceTest, AFollowedPathNeverReadableLeavesAtOnceAndOneWithNoFileYetStays) {
    test::AnsweringNotices server(bus_.Connect());
    ASSERT_TRUE(server.Register());
    const std::string folder = dir_.filePath(QStringLiteral("a folder.ovd")).toStdString();
    const std::string pipe = dir_.filePath(QStringLiteral("pipe.ovd")).toStdString();
    const std::string later =
        dir_.filePath(QStringLiteral("not mounted yet/list.ovd")).toStdString();
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {folder, pipe, later}) {
        ASSERT_TRUE(FollowList(state_.toStdString(), path));
    }
    clockAt(-600, false);
    startServiceAndWait();
    const std::vector<std::string> kept{list_.toStdString(), later};
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return ReadFollowedLists(state_.toStdString()) == kept; }, kWaitMs));
    QTest::qWait(1000);
    EXPECT_EQ(service_.state(), QProcess::Running);
    EXPECT_TRUE(server.Summaries().isEmpty()) << "they had no events to tell of";
    // The list still followed reminds.
    clockAt(-3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.Count(kNow) == 1; }, kWaitMs))
        << server.Summaries().join(u'|').toStdString();
}

}  // namespace
}  // namespace orvenda
