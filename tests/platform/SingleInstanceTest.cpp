/*
 * Tests how copies of the program find each other through a Unix domain socket: one listens, a
 * later one hands over a file name and learns whether it was taken. The listening copy lives in
 * the test's thread and reports the name through its Requested signal, so the event loop has to
 * run while a second thread makes the hand-over. Further tests cover a leftover socket file, the
 * choice of folder, the modes and owners that are accepted, and the bytes of a request.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

#include "platform/FileNameText.h"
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
    // Joining at once would block the thread in which the first copy lives, so it could not
    // answer; qWait keeps its events running. The plain result is read after done is seen and the
    // thread joined.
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
    // bind creates the file and close does not remove it. Without a call to listen, connections to
    // it are refused.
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
    // In the last name 0xE4 opens a three-byte UTF-8 sequence but 0xE5 cannot continue it, so the
    // text form has to carry the raw bytes some other way.
    const Case cases[] = {
        {"a plain name", QStringLiteral("/home/u/week.ovd")},
        {"no file: only to the front", QString()},
        {"Cyrillic, blanks and a line break", QString::fromUtf8("/tmp/дела\nи заботы %20.ovd")},
        {"a name in Windows-1251, not UTF-8", FileNameText("/tmp/\xE4\xE5\xEB\xE0.ovd")},
    };
    for (const Case& c : cases) {
        spy.clear();
        EXPECT_EQ(handOverFromAnotherThread(name, c.file), Result::HandedOver) << c.name;
        // The signal may already have come during the hand-over; wait alone would then look for a
        // second one and time out.
        ASSERT_TRUE(spy.count() == 1 || spy.wait(2000)) << c.name;
        const QString taken = spy.takeFirst().at(0).toString();
        EXPECT_EQ(taken, c.file) << c.name;
        EXPECT_EQ(FileNameBytes(taken), FileNameBytes(c.file)) << c.name << ": the very bytes";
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
    // The dead file is still there and a plain bind on its path would fail with EADDRINUSE, so
    // Listen has to clear it before it can take the name.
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
        // The slash after the number makes it match whole: for user 100, orvenda-100/ is not found
        // in orvenda-1000/.
        EXPECT_TRUE(name.contains(QStringLiteral("orvenda-%1/").arg(::getuid())))
            << name.toStdString();
    }
}

// The environment of one test: variables set or cleared, put back afterwards.
class Environment {
  public:
    void Set(const char* name, const QByteArray& value) {
        keep(name);
        qputenv(name, value);
    }
    void Clear(const char* name) {
        keep(name);
        qunsetenv(name);
    }
    ~Environment() {
        for (const auto& [name, value] : old_) {
            value ? qputenv(name, *value) : qunsetenv(name);
        }
    }

  private:
    // Has to run before the variable changes. An unset variable is kept as nullopt, apart from one
    // set to an empty value, so that it ends up unset again.
    void keep(const char* name) {
        old_.emplace_back(name, qEnvironmentVariableIsSet(name)
                                    ? std::optional<QByteArray>(qgetenv(name))
                                    : std::nullopt);
    }
    // Put back front to back, so a name belongs here once: of two entries the later would win,
    // with a value the test itself had set. The name pointers have to outlive the object, as
    // string literals do.
    std::vector<std::pair<const char*, std::optional<QByteArray>>> old_;
};

mode_t ModeOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    // lstat looks at a link itself, not its target. The mask drops the file type: 040700 becomes
    // 0700. If lstat fails, the zeroed st gives 0, which does not pass for 0700.
    return st.st_mode & 07777;
}

TEST(SingleInstanceTest, WithoutARuntimeFolderTheSocketLivesInAFolderOfOurOwn) {
    struct Row {
        const char* name;
        std::function<void(const QString&)> before;  // what is at the shared name beforehand
        bool home;                                   // the home fallback is used
        bool asRootOnly;
    };
    // The umask cuts the mode given to mkdir, for example 0777 to 0755 under 022, so the open
    // folder gets its mode from chmod. Giving a folder to another user takes root, hence the flag
    // on the last row.
    const Row rows[] = {
        {"nothing there yet", [](const QString&) {}, false, false},
        {"our own private folder from an earlier start",
         [](const QString& p) { ::mkdir(QFile::encodeName(p).constData(), 0700); }, false, false},
        {"a folder others may write",
         [](const QString& p) {
             ::mkdir(QFile::encodeName(p).constData(), 0700);
             ::chmod(QFile::encodeName(p).constData(), 0777);
         },
         true, false},
        {"a link to a folder",
         [](const QString& p) { ::symlink("/", QFile::encodeName(p).constData()); }, true, false},
        {"a folder of another user",
         [](const QString& p) {
             ::mkdir(QFile::encodeName(p).constData(), 0700);
             (void)!::chown(QFile::encodeName(p).constData(), 20002, 20002);
         },
         true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.asRootOnly && ::getuid() != 0) {
            continue;
        }
        QTemporaryDir temp;
        QTemporaryDir home;
        // Declared after the two folders, so it is destroyed before them and the variables stop
        // naming them before they are deleted.
        Environment env;
        env.Clear("XDG_RUNTIME_DIR");
        env.Set("TMPDIR", QFile::encodeName(temp.path()));
        env.Set("HOME", QFile::encodeName(home.path()));
        const QString shared = temp.filePath(QStringLiteral("orvenda-%1").arg(::getuid()));
        // Has to come before InstanceSocketName, whose choice depends on what it finds there. The
        // chosen folder must exist with mode 0700 once that call returns, before any Listen.
        row.before(shared);
        const QString name = InstanceSocketName();
        const QString folder = QFileInfo(name).absolutePath();
        EXPECT_EQ(folder, row.home ? home.filePath(QStringLiteral(".cache/orvenda")) : shared);
        EXPECT_EQ(ModeOf(folder), 0700u);
        // The copy that takes the name is found by the next start.
        SingleInstance first(name);
        ASSERT_TRUE(first.Listen());
        EXPECT_EQ(handOverFromAnotherThread(name, QStringLiteral("/a.ovd")), Result::HandedOver);
    }
}

TEST(SingleInstanceTest, NothingIsSpokenToInAFolderOthersMayChangeOrOnAnotherUsersSocket) {
    struct Row {
        const char* name;
        std::function<void(const QString& folder, const QString& socket)> after;
        bool asRootOnly;
    };
    const Row rows[] = {
        {"the folder opened to others after the start",
         [](const QString& folder, const QString&) {
             ::chmod(QFile::encodeName(folder).constData(), 0777);
         },
         false},
        {"the socket given to another user",
         [](const QString&, const QString& socket) {
             (void)!::lchown(QFile::encodeName(socket).constData(), 20002, 20002);
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.asRootOnly && ::getuid() != 0) {
            continue;
        }
        QTemporaryDir folder;
        const QString name = folder.filePath(QStringLiteral("instance.socket"));
        SingleInstance first(name);
        ASSERT_TRUE(first.Listen());
        // The change comes after Listen: a copy is running, yet the later start has to report
        // NoneRunning, and a second Listen has to fail as well.
        row.after(folder.path(), name);
        QSignalSpy spy(&first, &SingleInstance::Requested);
        EXPECT_EQ(handOverFromAnotherThread(name, QStringLiteral("/secret.ovd")),
                  Result::NoneRunning);
        QTest::qWait(100);
        EXPECT_EQ(spy.count(), 0) << "a file name went to a socket that is not for sure ours";
        SingleInstance second(name);
        EXPECT_FALSE(second.Listen()) << "nor is it replaced";
        ::chmod(QFile::encodeName(folder.path()).constData(), 0700);
    }
}

TEST(SingleInstanceTest, RequestsSurviveTheirOwnBytes) {
    // The last name holds both a real line break and the literal text %0A, which have to come back
    // as different things.
    for (const QString& file :
         {QString(), QStringLiteral("/a b/c.ovd"), QString::fromUtf8("/п\nq%0A.ovd")}) {
        const QByteArray bytes = InstanceRequest(file);
        QString back;
        ASSERT_TRUE(ParseInstanceRequest(bytes, back));
        EXPECT_EQ(back, file);
        // One byte short must be refused, so that a request still arriving is not taken for a
        // whole one.
        EXPECT_FALSE(ParseInstanceRequest(bytes.left(bytes.size() - 1), back)) << "incomplete";
    }
    QString ignored;
    EXPECT_FALSE(ParseInstanceRequest("GET / HTTP/1.0\n", ignored));
}

}  // namespace
}  // namespace orvenda
