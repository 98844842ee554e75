#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cstring>
#include <thread>

#include "platform/SingleInstance.h"

namespace orvenda {
namespace {

using Result = SingleInstance::HandOverResult;

// A later start, run beside the event loop of the first copy as another process would.
Result handOverFromAnotherThread(const QString& name, const QString& file) {
    std::atomic<bool> done{false};
    Result result = Result::NoAnswer;
    std::thread later([&] {
        SingleInstance other(name);
        result = other.HandOver(file, 3000);
        done = true;
    });
    while (!done) {
        QTest::qWait(10);
    }
    later.join();
    return result;
}

// Leaves a socket file that nobody listens on, as a copy killed with SIGKILL does.
void leaveDeadSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    std::memcpy(address.sun_path, bytes.constData(), bytes.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path));
}

TEST(SingleInstanceTest, ASecondStartHandsItsFileToTheFirst) {
    QTemporaryDir folder;
    const QString name = folder.filePath(QStringLiteral("instance.socket"));
    SingleInstance first(name);
    ASSERT_TRUE(first.Listen());
    QSignalSpy spy(&first, &SingleInstance::Requested);
    struct Case {
        const char* name;
        QString file;
    };
    const Case cases[] = {
        {"a plain name", QStringLiteral("/home/u/week.ovd")},
        {"no file: only to the front", QString()},
        {"Cyrillic, blanks and a line break", QString::fromUtf8("/tmp/дела\nи заботы %20.ovd")},
    };
    for (const Case& c : cases) {
        spy.clear();
        EXPECT_EQ(handOverFromAnotherThread(name, c.file), Result::HandedOver) << c.name;
        ASSERT_TRUE(spy.count() == 1 || spy.wait(2000)) << c.name;
        EXPECT_EQ(spy.takeFirst().at(0).toString(), c.file) << c.name;
    }
    // While the first copy holds the name nobody else can take it.
    SingleInstance second(name);
    EXPECT_FALSE(second.Listen());
}

TEST(SingleInstanceTest, ASocketLeftByAKilledCopyDoesNotStopTheNextStart) {
    QTemporaryDir folder;
    const QString name = folder.filePath(QStringLiteral("instance.socket"));
    leaveDeadSocket(name);
    SingleInstance next(name);
    EXPECT_EQ(next.HandOver(QStringLiteral("/x.ovd"), 1000), Result::NoneRunning);
    ASSERT_TRUE(next.Listen());
    QSignalSpy spy(&next, &SingleInstance::Requested);
    EXPECT_EQ(handOverFromAnotherThread(name, QStringLiteral("/y.ovd")), Result::HandedOver);
    EXPECT_TRUE(spy.count() == 1 || spy.wait(2000));
}

TEST(SingleInstanceTest, NothingRunningMeansNoHandOver) {
    QTemporaryDir folder;
    SingleInstance alone(folder.filePath(QStringLiteral("none.socket")));
    EXPECT_EQ(alone.HandOver(QStringLiteral("/x.ovd"), 1000), Result::NoneRunning);
}

TEST(SingleInstanceTest, TheNameIsPerUserAndDisplay) {
    const QString name = InstanceSocketName();
    EXPECT_TRUE(name.startsWith(u'/')) << name.toStdString();
    EXPECT_TRUE(name.endsWith(QLatin1String(".socket")));
    // Under the offscreen platform the display part is the platform's name.
    EXPECT_TRUE(name.contains(QLatin1String("offscreen"))) << name.toStdString();
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) {
        EXPECT_TRUE(name.contains(QStringLiteral("-%1-").arg(::getuid()))) << name.toStdString();
    }
}

TEST(SingleInstanceTest, RequestsSurviveTheirOwnBytes) {
    for (const QString& file :
         {QString(), QStringLiteral("/a b/c.ovd"), QString::fromUtf8("/п\nq%0A.ovd")}) {
        const QByteArray bytes = InstanceRequest(file);
        QString back;
        ASSERT_TRUE(ParseInstanceRequest(bytes, back));
        EXPECT_EQ(back, file);
        EXPECT_FALSE(ParseInstanceRequest(bytes.left(bytes.size() - 1), back)) << "incomplete";
    }
    QString ignored;
    EXPECT_FALSE(ParseInstanceRequest("GET / HTTP/1.0\n", ignored));
}

}  // namespace
}  // namespace orvenda
