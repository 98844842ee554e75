#pragma once
// The reminder deliveries that leave the window: a sound and the start of a program, behind one
// seam so tests can see what was asked. Neither call waits.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <string>

namespace orvenda {

class SoundPlayer;

class ReminderOutlet {
  public:
    virtual ~ReminderOutlet() = default;
    // Starts the sound file at path (native file name bytes) and returns at once; a file that is
    // missing or cannot be played gives the program's own chime instead, never silence. The
    // desktop lists the sound as title.
    virtual void PlaySound(const std::string& path, const QString& title) = 0;
    // Starts the program at path (native file name bytes) with no arguments and no shell, without
    // waiting for it; false when it could not be started.
    virtual bool StartProgram(const std::string& path) = 0;
};

// The outlet in force: the real one unless a test installed its own.
ReminderOutlet& CurrentReminderOutlet();
// nullptr puts the real one back.
void SetReminderOutlet(ReminderOutlet* outlet);
// Ends the real outlet, its sounds and its connection to the sound server; the program calls it
// before its application object goes.
void EndReminderOutlet();

// The real outlet, over the program's own sound client and QProcess.
class QtReminderOutlet final : public QObject, public ReminderOutlet {
  public:
    // What the latest PlaySound came to, as far as is known yet (the sound server answers later).
    enum class Sound { None, File, Chime, Beep };

    QtReminderOutlet();
    ~QtReminderOutlet() override;

    void PlaySound(const std::string& path, const QString& title) override;
    bool StartProgram(const std::string& path) override;

    Sound LastSound() const { return lastSound_; }  // for tests

  private:
    void playChime(const QString& title);
    void beep();

    std::unique_ptr<SoundPlayer> player_;
    Sound lastSound_ = Sound::None;
};

// A short two-tone chime as the bytes of a 16-bit mono PCM WAV file.
QByteArray ChimeWave();

}  // namespace orvenda
