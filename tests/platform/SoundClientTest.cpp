// The sound server's view of the reminder sound: a real PulseAudio server on a socket of its
// own, and the program's chime played to it, named "Orvenda" with the program's icon.
#include <gtest/gtest.h>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "platform/DesktopIdentity.h"
#include "platform/ReminderOutlet.h"

namespace orvenda {
namespace {

constexpr char kChildMark[] = "ORVENDA_SOUND_CLIENT_CHILD";

// The sound client connects once per process, so the chime is played by a process of its own:
// this test program again, running only the child case below.
TEST(SoundClient, TheSoundServerNamesTheChimeOrvendaWithItsIcon) {
    const QString server = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    const QString pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
    ASSERT_FALSE(server.isEmpty()) << "pulseaudio is not installed";
    ASSERT_FALSE(pactl.isEmpty()) << "pactl is not installed";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString socket = home.filePath(QStringLiteral("native"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    QProcess pulse;
    pulse.setProcessEnvironment(env);
    pulse.start(
        server,
        {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
         QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disable-shm=yes"),
         QStringLiteral("--use-pid-file=no"), QStringLiteral("-L"),
         QStringLiteral("module-null-sink"), QStringLiteral("-L"),
         QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket)});
    ASSERT_TRUE(pulse.waitForStarted());
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
    bool up = false;
    for (int i = 0; i < 200 && !up; ++i) {
        QProcess info;
        info.setProcessEnvironment(env);
        info.start(pactl, {QStringLiteral("info")});
        up = info.waitForFinished() && info.exitCode() == 0;
        if (!up) {
            QTest::qWait(50);
        }
    }
    ASSERT_TRUE(up) << "the sound server did not start";

    QProcess child;
    env.insert(QString::fromLatin1(kChildMark), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SoundClientChild.*")});
    ASSERT_TRUE(child.waitForFinished(30000));
    const QString said = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("[  PASSED  ] 1 test"))) << said.toStdString();
    pulse.terminate();
    pulse.waitForFinished();
}

TEST(SoundClientChild, PlaysTheChimeAndFindsItselfNamed) {
    if (!qEnvironmentVariableIsSet(kChildMark)) {
        GTEST_SKIP() << "run by SoundClient.TheSoundServerNamesTheChimeOrvendaWithItsIcon";
    }
    QtReminderOutlet outlet;
    outlet.PlaySound(std::string());  // no file: the chime
    QTest::qWait(300);
    ASSERT_EQ(outlet.LastSound(), QtReminderOutlet::Sound::Chime);
    // Programs this one starts later do not carry the name.
    EXPECT_FALSE(qEnvironmentVariableIsSet("PULSE_PROP_OVERRIDE_application.name"));
    // On a loaded machine the client may connect well after the chime was asked for.
    const QString ourPid =
        QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
    QString list;
    qsizetype ours = -1;
    for (int i = 0; i < 100 && ours < 0; ++i) {
        if (i > 0) {
            QTest::qWait(100);
        }
        QProcess clients;
        clients.start(QStandardPaths::findExecutable(QStringLiteral("pactl")),
                      {QStringLiteral("list"), QStringLiteral("clients")});
        ASSERT_TRUE(clients.waitForFinished());
        list = QString::fromUtf8(clients.readAllStandardOutput());
        ours = list.indexOf(ourPid);
    }
    ASSERT_GE(ours, 0) << list.toStdString();
    // The properties of our client: from its "Client #" line to the next one.
    const qsizetype start = list.lastIndexOf(QStringLiteral("Client #"), ours);
    const QString client = list.mid(start, list.indexOf(QStringLiteral("Client #"), ours) - start);
    EXPECT_TRUE(client.contains(QStringLiteral("application.name = \"Orvenda\"")))
        << client.toStdString();
    EXPECT_TRUE(client.contains(QStringLiteral("application.icon_name = \"%1\"").arg(DesktopId())))
        << client.toStdString();
    EXPECT_FALSE(client.contains(QStringLiteral("QtPulseAudio"))) << client.toStdString();
}

}  // namespace
}  // namespace orvenda
