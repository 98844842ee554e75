#pragma once
// The program's one client of the desktop's sound server: it connects at the first sound, named
// for the program with its icon, and plays each sound as a stream named for what plays, so the
// desktop's sound settings list the reminder as the program's. Its own thread runs the
// connection; Close ends the streams and the connection under that thread's lock before the
// thread stops, the order the sound library needs for an exit that never aborts.

#include <functional>
#include <memory>
#include <string>

#include "core/WaveFile.h"

namespace orvenda {

struct SoundPlayerState;

class SoundPlayer {
  public:
    SoundPlayer();
    ~SoundPlayer();  // Close()
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Starts a copy of the sound's samples as a stream called title (UTF-8) and returns at once.
    // onFailed runs on the sound thread when the sound cannot be played: no sound server, a
    // connection lost, a stream refused.
    void Play(const WaveSound& sound, const std::string& title, std::function<void()> onFailed);
    // Cuts the sounds still playing, ends the connection and stops the sound thread; no onFailed
    // runs after it. A later Play connects anew.
    void Close();

  private:
    std::unique_ptr<SoundPlayerState> state_;
};

}  // namespace orvenda
