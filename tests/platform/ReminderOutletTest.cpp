// The real reminder outlet with real files: the program start, the sound file and the chime that
// stands in for a sound that cannot play.
#include "platform/ReminderOutlet.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace orvenda {
namespace {

class RealOutletTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    // Waits up to 10 s for a file to appear, letting the event loop run.
    static bool appears(const QString& path) {
        for (int i = 0; i < 200; ++i) {
            if (QFileInfo::exists(path)) {
                return true;
            }
            QTest::qWait(50);
        }
        return false;
    }

    QTemporaryDir folder_;
    QtReminderOutlet outlet_;
};

#ifndef _WIN32
TEST_F(RealOutletTest, StartsAProgramWhosePathHoldsBlanksQuotesAndSemicolons) {
    const QString dir = folder_.filePath(QStringLiteral("my tools; echo x"));
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString script = dir + QStringLiteral("/run 'me'; touch injected \"now\"");
    const QString marker = folder_.filePath(QStringLiteral("marker"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho started > '" + QFile::encodeName(marker) + "'\n");
    }
    ASSERT_TRUE(
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(folder_.path());
    const bool started = outlet_.StartProgram(QFile::encodeName(script).toStdString());
    QDir::setCurrent(oldCwd);
    ASSERT_TRUE(started);
    EXPECT_TRUE(appears(marker));
    // A shell would have split the name at ";" and run "touch injected".
    EXPECT_FALSE(QFileInfo::exists(folder_.filePath(QStringLiteral("injected"))));
}

TEST_F(RealOutletTest, ReportsAProgramThatCannotStart) {
    const QString plain = folder_.filePath(QStringLiteral("notes.txt"));
    {
        QFile f(plain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a program\n");
    }
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        {"empty path", ""},
        {"missing file",
         QFile::encodeName(folder_.filePath(QStringLiteral("no such; x"))).toStdString()},
        {"not executable", QFile::encodeName(plain).toStdString()},
        {"a folder", QFile::encodeName(folder_.path()).toStdString()},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(outlet_.StartProgram(c.path)) << c.name;
    }
}
#endif

// Whether a file can be played is known before PlaySound returns, so what it came to is seen at
// once, however long the sound server takes to answer.
TEST_F(RealOutletTest, MissingOrBrokenSoundFileGivesTheChimeNeverSilence) {
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(folder_.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QByteArray noData = ChimeWave().left(36);
    const QString big = write("big.wav", ChimeWave());
    {
        // Past the size a reminder sound is read at: sparse, so nothing is written.
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(qint64{65} << 20));
    }
#ifndef _WIN32
    const QString fifo = folder_.filePath(QStringLiteral("fifo.wav"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
#endif
    struct Case {
        const char* name;
        QString path;
    };
    const Case cases[] = {
        {"no path", QString()},
        {"missing file", folder_.filePath(QStringLiteral("21.wav"))},
        {"a folder", folder_.path()},
        {"not a wave", write("broken.wav", "RIFF this is not a wave file at all")},
        {"empty file", write("empty.wav", QByteArray())},
        {"a wave without samples", write("nodata.wav", noData)},
        {"larger than a reminder sound is read", big},
#ifndef _WIN32
        // Opening a FIFO would wait for a writer and hold the window.
        {"a FIFO", fifo},
#endif
    };
    for (const Case& c : cases) {
        outlet_.PlaySound(QFile::encodeName(c.path).toStdString(), QStringLiteral("Напоминание"));
        EXPECT_EQ(outlet_.LastSound(), QtReminderOutlet::Sound::Chime) << c.name;
    }
}

TEST_F(RealOutletTest, PlayableFileIsPlayedItself) {
    const QString good = folder_.filePath(QStringLiteral("21.wav"));
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ChimeWave());
    }
    outlet_.PlaySound(QFile::encodeName(good).toStdString(), QStringLiteral("Напоминание"));
    EXPECT_EQ(outlet_.LastSound(), QtReminderOutlet::Sound::File);
}

// Without a sound server the file, then the chime, cannot play: the beep is the one way left.
TEST_F(RealOutletTest, NoSoundServerGivesTheBeepNeverSilence) {
    const QString good = folder_.filePath(QStringLiteral("21.wav"));
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ChimeWave());
    }
    const QByteArray server = qgetenv("PULSE_SERVER");
    const bool serverSet = qEnvironmentVariableIsSet("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(folder_.filePath(QStringLiteral("none"))));
    outlet_.PlaySound(QFile::encodeName(good).toStdString(), QStringLiteral("Напоминание"));
    EXPECT_EQ(outlet_.LastSound(), QtReminderOutlet::Sound::File);
    for (int i = 0; i < 200 && outlet_.LastSound() != QtReminderOutlet::Sound::Beep; ++i) {
        QTest::qWait(50);
    }
    EXPECT_EQ(outlet_.LastSound(), QtReminderOutlet::Sound::Beep);
    if (serverSet) {
        qputenv("PULSE_SERVER", server);
    } else {
        qunsetenv("PULSE_SERVER");
    }
}

TEST(ChimeWaveTest, IsAShortPcmWave) {
    const QByteArray wave = ChimeWave();
    ASSERT_GT(wave.size(), 44);
    EXPECT_EQ(wave.left(4), QByteArray("RIFF"));
    EXPECT_EQ(wave.mid(8, 8), QByteArray("WAVEfmt "));
    EXPECT_EQ(wave.mid(36, 4), QByteArray("data"));
    const auto le32 = [&](int at) {
        return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(wave.constData() + at));
    };
    EXPECT_EQ(le32(4), static_cast<quint32>(wave.size() - 8));
    EXPECT_EQ(le32(40), static_cast<quint32>(wave.size() - 44));
    // Under half a second at 22050 Hz, 16-bit mono.
    EXPECT_EQ(le32(24), 22050u);
    EXPECT_LT(le32(40), 22050u);
}

}  // namespace
}  // namespace orvenda
