#include "platform/ReminderOutlet.h"

#include <QApplication>
#include <QAudioDevice>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QProcess>
#include <QSoundEffect>
#include <QTemporaryFile>
#include <QUrl>
#include <QtEndian>
#include <cmath>
#include <functional>
#include <numbers>
#include <utility>
#include <vector>

#include "platform/DesktopIdentity.h"

namespace orvenda {
namespace {

ReminderOutlet* installed = nullptr;

QString nativeName(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

void appendLe16(QByteArray& out, quint16 v) {
    const quint16 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), 2);
}

void appendLe32(QByteArray& out, quint32 v) {
    const quint32 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), 4);
}

// Plays the effect once it has loaded, or runs onError when it cannot; nothing while no play
// is pending, since the status also changes when a source is set without playing.
void playWhenLoaded(QSoundEffect& effect, bool& pending, const std::function<void()>& onError) {
    if (!pending) {
        return;
    }
    switch (effect.status()) {
        case QSoundEffect::Ready:
            pending = false;
            effect.play();
            break;
        case QSoundEffect::Error:
            pending = false;
            onError();
            break;
        default:
            break;
    }
}

// The desktop's sound settings name a sound by the client that plays it, and Qt calls its sound
// client "QtPulseAudio:<pid>". The sound server's client library takes a name and an icon from
// these variables when the client connects, which happens once, before the first sound;
// they are taken away again at once, so programs started later do not carry them. A value the
// user set stays.
class SoundClientName {
  public:
    SoundClientName() {
        for (const auto& [name, value] : kProperties) {
            if (!qEnvironmentVariableIsSet(name)) {
                qputenv(name, value);
                set_.push_back(name);
            }
        }
    }
    ~SoundClientName() {
        for (const char* name : set_) {
            qunsetenv(name);
        }
    }
    SoundClientName(const SoundClientName&) = delete;
    SoundClientName& operator=(const SoundClientName&) = delete;

  private:
    static inline const std::pair<const char*, QByteArray> kProperties[] = {
        {"PULSE_PROP_OVERRIDE_application.name", QByteArrayLiteral("Orvenda")},
        {"PULSE_PROP_OVERRIDE_application.icon_name", DesktopId().toUtf8()},
    };
    std::vector<const char*> set_;
};

std::unique_ptr<QSoundEffect> newSoundEffect() {
    const SoundClientName name;
    // Asking for the sound output makes the client connect now, while the name is set.
    (void)QMediaDevices::defaultAudioOutput();
    return std::make_unique<QSoundEffect>();
}

}  // namespace

QByteArray ChimeWave() {
    constexpr int kRate = 22050;
    constexpr double kToneSeconds = 0.18;
    constexpr double kTones[] = {880.0, 660.0};
    const int toneSamples = static_cast<int>(kRate * kToneSeconds);
    QByteArray samples;
    samples.reserve(toneSamples * 2 * 2);
    for (double frequency : kTones) {
        for (int i = 0; i < toneSamples; ++i) {
            const double t = static_cast<double>(i) / kRate;
            // A quick rise and a falling tail keep the tones from clicking.
            const double envelope =
                std::min(1.0, i / (kRate * 0.005)) * std::exp(-4.0 * t / kToneSeconds);
            const double value = 0.4 * envelope * std::sin(2.0 * std::numbers::pi * frequency * t);
            appendLe16(samples, static_cast<quint16>(static_cast<qint16>(value * 32767.0)));
        }
    }
    QByteArray wave;
    wave.append("RIFF");
    appendLe32(wave, static_cast<quint32>(36 + samples.size()));
    wave.append("WAVEfmt ");
    appendLe32(wave, 16);         // format chunk size
    appendLe16(wave, 1);          // PCM
    appendLe16(wave, 1);          // mono
    appendLe32(wave, kRate);      // sample rate
    appendLe32(wave, kRate * 2);  // bytes per second
    appendLe16(wave, 2);          // bytes per frame
    appendLe16(wave, 16);         // bits per sample
    wave.append("data");
    appendLe32(wave, static_cast<quint32>(samples.size()));
    wave.append(samples);
    return wave;
}

QtReminderOutlet::QtReminderOutlet() = default;
QtReminderOutlet::~QtReminderOutlet() = default;

void QtReminderOutlet::PlaySound(const std::string& path) {
    const QFileInfo info(nativeName(path));
    if (path.empty() || !info.isFile() || !info.isReadable()) {
        playChime();
        return;
    }
    if (!file_) {
        file_ = newSoundEffect();
        connect(file_.get(), &QSoundEffect::statusChanged, this, [this] { fileStatusChanged(); });
    }
    lastSound_ = Sound::File;
    const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    if (file_->source() != url) {
        file_->setSource(url);
    }
    // Loading runs in the background; the sound starts once it has loaded, or the chime when
    // it cannot be played.
    filePending_ = true;
    fileStatusChanged();
}

void QtReminderOutlet::fileStatusChanged() {
    playWhenLoaded(*file_, filePending_, [this] { playChime(); });
}

void QtReminderOutlet::playChime() {
    lastSound_ = Sound::Chime;
    if (!chime_) {
        chimeFile_ = std::make_unique<QTemporaryFile>(QStringLiteral("orvenda-chime-XXXXXX.wav"));
        const QByteArray wave = ChimeWave();
        if (!chimeFile_->open() || chimeFile_->write(wave) != wave.size() || !chimeFile_->flush()) {
            chimeFile_.reset();
            lastSound_ = Sound::Beep;
            QApplication::beep();
            return;
        }
        chimeFile_->close();
        chime_ = newSoundEffect();
        connect(chime_.get(), &QSoundEffect::statusChanged, this, [this] { chimeStatusChanged(); });
        chime_->setSource(QUrl::fromLocalFile(chimeFile_->fileName()));
    }
    chimePending_ = true;
    chimeStatusChanged();
}

void QtReminderOutlet::chimeStatusChanged() {
    playWhenLoaded(*chime_, chimePending_, [this] {
        lastSound_ = Sound::Beep;
        QApplication::beep();
    });
}

bool QtReminderOutlet::StartProgram(const std::string& path) {
    const QString program = nativeName(path);
    if (program.isEmpty()) {
        return false;
    }
#ifdef _WIN32
    // What is not a program is opened the way the desktop opens that kind of file.
    const QString suffix = QFileInfo(program).suffix().toLower();
    if (suffix != QLatin1String("exe") && suffix != QLatin1String("com")) {
        return QFileInfo::exists(program) &&
               QDesktopServices::openUrl(QUrl::fromLocalFile(program));
    }
#endif
    // One program with no arguments: no shell sees the path, so blanks, quotes and ";" in it
    // are just characters of a file name.
    return QProcess::startDetached(program, {});
}

namespace {

// Made at first use and ended with the application, while its sound system still stands.
QtReminderOutlet* realOutlet = nullptr;

void endRealOutlet() {
    delete realOutlet;
    realOutlet = nullptr;
}

}  // namespace

ReminderOutlet& CurrentReminderOutlet() {
    if (installed != nullptr) {
        return *installed;
    }
    if (realOutlet == nullptr) {
        realOutlet = new QtReminderOutlet;
        qAddPostRoutine(endRealOutlet);
    }
    return *realOutlet;
}

void SetReminderOutlet(ReminderOutlet* outlet) {
    installed = outlet;
}

}  // namespace orvenda
