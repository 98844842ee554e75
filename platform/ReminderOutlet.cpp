#include "platform/ReminderOutlet.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "core/WaveFile.h"
#include "platform/SoundPlayer.h"

namespace orvenda {
namespace {

ReminderOutlet* installed = nullptr;

// A reminder sound is read whole; a file past this (six minutes of CD sound) plays the chime.
constexpr qint64 kMaxSoundBytes = qint64{64} << 20;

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

// The bytes of a regular file of at most kMaxSoundBytes, or nothing.
std::optional<QByteArray> soundFileBytes(const std::string& path) {
    const QFileInfo info(nativeName(path));
    // Not a FIFO or a device, which would hold the window on the read.
    if (path.empty() || !info.isFile() || info.size() > kMaxSoundBytes) {
        return std::nullopt;
    }
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray bytes = file.read(kMaxSoundBytes + 1);
    if (bytes.size() > kMaxSoundBytes) {
        return std::nullopt;
    }
    return bytes;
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

QtReminderOutlet::QtReminderOutlet() : player_(std::make_unique<SoundPlayer>()) {}

// The player ends first: after it no failure can be posted to this object.
QtReminderOutlet::~QtReminderOutlet() {
    player_.reset();
}

void QtReminderOutlet::PlaySound(const std::string& path, const QString& title) {
    const std::optional<QByteArray> bytes = soundFileBytes(path);
    const std::optional<WaveSound> sound =
        bytes ? ReadWave(std::string_view(bytes->constData(), bytes->size())) : std::nullopt;
    if (!sound) {
        playChime(title);
        return;
    }
    lastSound_ = Sound::File;
    // A file the server refuses gives the chime, told on the window's thread.
    player_->Play(*sound, title.toStdString(), [this, title] {
        QMetaObject::invokeMethod(
            this, [this, title] { playChime(title); }, Qt::QueuedConnection);
    });
}

void QtReminderOutlet::playChime(const QString& title) {
    static const QByteArray wave = ChimeWave();
    lastSound_ = Sound::Chime;
    // Played from memory: no file of it is ever made.
    const std::optional<WaveSound> chime =
        ReadWave(std::string_view(wave.constData(), wave.size()));
    player_->Play(*chime, title.toStdString(), [this] {
        QMetaObject::invokeMethod(
            this, [this] { beep(); }, Qt::QueuedConnection);
    });
}

void QtReminderOutlet::beep() {
    lastSound_ = Sound::Beep;
    QApplication::beep();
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

// Made at first use and ended before the application goes, or with it at the latest.
QtReminderOutlet* realOutlet = nullptr;

}  // namespace

ReminderOutlet& CurrentReminderOutlet() {
    if (installed != nullptr) {
        return *installed;
    }
    if (realOutlet == nullptr) {
        realOutlet = new QtReminderOutlet;
        qAddPostRoutine(EndReminderOutlet);
    }
    return *realOutlet;
}

void SetReminderOutlet(ReminderOutlet* outlet) {
    installed = outlet;
}

void EndReminderOutlet() {
    delete realOutlet;
    realOutlet = nullptr;
}

}  // namespace orvenda
