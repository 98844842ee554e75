// The sound server's view of the reminder sound: a real PulseAudio server on a socket of its
// own, and the program's sounds played to it as streams of one client named "Orvenda" with the
// program's icon, each named for what it reminds of.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

#include "platform/DesktopIdentity.h"
#include "platform/ReminderOutlet.h"

namespace orvenda {
namespace {

constexpr char kChildMark[] = "ORVENDA_SOUND_CLIENT_CHILD";
// Folders the child must leave as it found them: empty.
constexpr char kScratchVariable[] = "ORVENDA_SOUND_CLIENT_SCRATCH";
// The process id of the child's sound server.
constexpr char kServerVariable[] = "ORVENDA_SOUND_CLIENT_SERVER";

QString pactl() {
    return QStandardPaths::findExecutable(QStringLiteral("pactl"));
}

// Runs pactl with the arguments, in the environment given or the caller's; whether it
// succeeded, its output in out.
bool runPactl(const QStringList& arguments, const QProcessEnvironment* env = nullptr,
              QString* out = nullptr) {
    QProcess p;
    if (env != nullptr) {
        p.setProcessEnvironment(*env);
    }
    p.start(pactl(), arguments);
    const bool ok = p.waitForFinished(30000) && p.exitCode() == 0;
    if (out != nullptr) {
        *out = QString::fromUtf8(p.readAllStandardOutput());
    }
    return ok;
}

// The output of a pactl list (sink-inputs, clients).
QString pactlList(const QString& what) {
    QString out;
    runPactl({QStringLiteral("list"), what}, nullptr, &out);
    return out;
}

// The blocks of a pactl list ("Sink Input #3" ... up to the next) that belong to this process.
QStringList ownBlocks(const QString& list, const QString& head) {
    const QString ourPid =
        QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
    QStringList own;
    const QStringList blocks = list.split(head, Qt::SkipEmptyParts);
    for (const QString& block : blocks) {
        if (block.contains(ourPid)) {
            own.append(block);
        }
    }
    return own;
}

// A PulseAudio server of its own on a socket in a fresh folder, whose only sink is a null sink,
// suspended: a stream stays listed however slowly a test looks at it. Stopped by its process id.
class PrivateSoundServer {
  public:
    // Empty when the server did not come up, else what went wrong.
    QString Start() {
        const QString server = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (server.isEmpty() || pactl().isEmpty()) {
            return QStringLiteral("pulseaudio or pactl is not installed");
        }
        if (!home_.isValid()) {
            return QStringLiteral("no folder for the server");
        }
        const QString socket = home_.filePath(QStringLiteral("native"));
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(QStringLiteral("HOME"), home_.path());
        env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.path());
        env_.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        pulse_.setProcessEnvironment(env_);
        pulse_.start(server,
                     {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                      QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disable-shm=yes"),
                      QStringLiteral("--use-pid-file=no"), QStringLiteral("-L"),
                      QStringLiteral("module-null-sink"), QStringLiteral("-L"),
                      QStringLiteral("module-native-protocol-unix socket=%1 "
                                     "auth-anonymous=1")
                          .arg(socket)});
        if (!pulse_.waitForStarted()) {
            return QStringLiteral("the sound server did not start");
        }
        env_.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
        bool up = false;
        for (int i = 0; i < 200 && !up; ++i) {
            up = runPactl({QStringLiteral("info")}, &env_);
            if (!up) {
                QTest::qWait(50);
            }
        }
        if (!up) {
            return QStringLiteral("the sound server does not answer");
        }
        if (!runPactl({QStringLiteral("suspend-sink"), QStringLiteral("null"), QStringLiteral("1")},
                      &env_)) {
            return QStringLiteral("the null sink cannot be suspended");
        }
        return QString();
    }
    ~PrivateSoundServer() {
        if (pulse_.state() != QProcess::NotRunning) {
            pulse_.terminate();
            pulse_.waitForFinished();
        }
    }

    // The environment of a client of this server.
    const QProcessEnvironment& Environment() const { return env_; }
    qint64 ProcessId() const { return pulse_.processId(); }

  private:
    QTemporaryDir home_;
    QProcessEnvironment env_;
    QProcess pulse_;
};

// Plays each child case of this program in a process of its own (the sound client connects once
// per process), each against a server of its own.
TEST(SoundClient, TheSoundServerNamesTheChimeOrvendaWithItsIcon) {
    struct Case {
        const char* name;
        const char* child;
    };
    const Case cases[] = {
        {"the chime, started from a folder that cannot be written",
         "SoundClientChild.ChimeFromAFolderThatCannotBeWrittenIsOrvendasStream"},
        {"the user's sound file", "SoundClientChild.SoundFileIsOrvendasStreamToo"},
        {"the server ends while the chime plays",
         "SoundClientChild.ServerThatEndsWhileTheChimePlaysGivesTheBeep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateSoundServer server;
        const QString trouble = server.Start();
        ASSERT_TRUE(trouble.isEmpty()) << trouble.toStdString();
        QTemporaryDir scratch;
        ASSERT_TRUE(scratch.isValid());
        QProcessEnvironment childEnv = server.Environment();
        // Where a program may put files of its own: both must stay empty.
        const QString tmp = scratch.filePath(QStringLiteral("tmp"));
        const QString runtime = scratch.filePath(QStringLiteral("runtime"));
        ASSERT_TRUE(QDir().mkpath(tmp));
        ASSERT_TRUE(QDir().mkpath(runtime));
        ASSERT_TRUE(
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        childEnv.insert(QStringLiteral("TMPDIR"), tmp);
        childEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        childEnv.insert(QString::fromLatin1(kScratchVariable), scratch.path());
        childEnv.insert(QString::fromLatin1(kServerVariable), QString::number(server.ProcessId()));
        childEnv.insert(QString::fromLatin1(kChildMark), QStringLiteral("1"));
        childEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess child;
        child.setProcessEnvironment(childEnv);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=") + QString::fromLatin1(c.child)});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString said = QString::fromLocal8Bit(child.readAll());
        // Its streams still play when it ends: the exit tears them down, and must not abort.
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << said.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("[  PASSED  ] 1 test"))) << said.toStdString();
        EXPECT_TRUE(QDir(tmp).isEmpty()) << QDir(tmp).entryList().join(u' ').toStdString();
        EXPECT_TRUE(QDir(runtime).isEmpty()) << QDir(runtime).entryList().join(u' ').toStdString();
    }
}

class SoundClientChild : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsSet(kChildMark)) {
            GTEST_SKIP() << "run by SoundClient.TheSoundServerNamesTheChimeOrvendaWithItsIcon";
        }
        scratch_ = qEnvironmentVariable(kScratchVariable);
    }

    // Waits for this process's one stream and checks it and its client as the desktop's sound
    // settings show them.
    void expectOneStreamNamed(const QString& title) {
        QStringList streams;
        for (int i = 0; i < 300 && streams.isEmpty(); ++i) {
            if (i > 0) {
                QTest::qWait(100);
            }
            streams =
                ownBlocks(pactlList(QStringLiteral("sink-inputs")), QStringLiteral("Sink Input #"));
        }
        ASSERT_EQ(streams.size(), 1) << streams.join(u'\n').toStdString();
        const QString& stream = streams.front();
        EXPECT_TRUE(stream.contains(QStringLiteral("application.name = \"Orvenda\"")))
            << stream.toStdString();
        EXPECT_TRUE(
            stream.contains(QStringLiteral("application.icon_name = \"%1\"").arg(DesktopId())))
            << stream.toStdString();
        EXPECT_TRUE(stream.contains(QStringLiteral("media.name = \"%1\"").arg(title)))
            << stream.toStdString();
        EXPECT_FALSE(stream.contains(QStringLiteral("QtPulseAudio"))) << stream.toStdString();
        EXPECT_FALSE(stream.contains(QStringLiteral("QtmPulseStream"))) << stream.toStdString();
        // One client of the program, the one that owns the stream.
        const QStringList clients =
            ownBlocks(pactlList(QStringLiteral("clients")), QStringLiteral("Client #"));
        ASSERT_EQ(clients.size(), 1) << clients.join(u'\n').toStdString();
        EXPECT_TRUE(clients.front().contains(QStringLiteral("application.name = \"Orvenda\"")))
            << clients.front().toStdString();
        // Programs this one starts later are not named for it.
        EXPECT_FALSE(qEnvironmentVariableIsSet("PULSE_PROP_OVERRIDE_application.name"));
        EXPECT_FALSE(qEnvironmentVariableIsSet("PULSE_PROP_application.name"));
    }

    QString scratch_;
};

TEST_F(SoundClientChild, ChimeFromAFolderThatCannotBeWrittenIsOrvendasStream) {
    // A folder that is gone cannot be written, not even by root.
    const QString gone = scratch_ + QStringLiteral("/gone");
    ASSERT_TRUE(QDir().mkpath(gone));
    ASSERT_TRUE(QDir::setCurrent(gone));
    ASSERT_TRUE(QDir().rmdir(gone));
    QtReminderOutlet outlet;
    const QString title = QStringLiteral("Напоминание: Планёрка");
    outlet.PlaySound(std::string(), title);  // no file: the chime
    EXPECT_EQ(outlet.LastSound(), QtReminderOutlet::Sound::Chime);
    expectOneStreamNamed(title);
    // While it plays, nothing of it lies in a folder of files.
    EXPECT_EQ(QDir(scratch_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({QStringLiteral("runtime"), QStringLiteral("tmp")}));
    EXPECT_TRUE(QDir(scratch_ + QStringLiteral("/tmp")).isEmpty());
    EXPECT_TRUE(QDir(scratch_ + QStringLiteral("/runtime")).isEmpty());
    EXPECT_EQ(outlet.LastSound(), QtReminderOutlet::Sound::Chime);
}

TEST_F(SoundClientChild, SoundFileIsOrvendasStreamToo) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("21.wav"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ChimeWave());
    }
    QtReminderOutlet outlet;
    const QString title = QStringLiteral("Напоминание: Обед");
    outlet.PlaySound(QFile::encodeName(file).toStdString(), title);
    EXPECT_EQ(outlet.LastSound(), QtReminderOutlet::Sound::File);
    expectOneStreamNamed(title);
    EXPECT_EQ(outlet.LastSound(), QtReminderOutlet::Sound::File);
}

// The connection lost with a sound still to play: the program says so the one way left, and
// neither the loss nor the exit after it aborts.
TEST_F(SoundClientChild, ServerThatEndsWhileTheChimePlaysGivesTheBeep) {
    QtReminderOutlet outlet;
    const QString title = QStringLiteral("Напоминание: Планёрка");
    outlet.PlaySound(std::string(), title);
    expectOneStreamNamed(title);
    ASSERT_EQ(::kill(static_cast<pid_t>(qEnvironmentVariableIntValue(kServerVariable)), SIGKILL),
              0);
    for (int i = 0; i < 200 && outlet.LastSound() != QtReminderOutlet::Sound::Beep; ++i) {
        QTest::qWait(50);
    }
    EXPECT_EQ(outlet.LastSound(), QtReminderOutlet::Sound::Beep);
}

}  // namespace
}  // namespace orvenda
