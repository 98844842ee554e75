#pragma once
// The sound of a WAV file: where its samples lie and what they are, for a sound to be played.

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvenda {

enum class WaveSampleFormat { U8, S16LE, S24LE, S32LE, Float32LE };

struct WaveSound {
    WaveSampleFormat format = WaveSampleFormat::S16LE;
    int channels = 0;
    std::uint32_t rate = 0;
    std::string_view samples;  // whole frames, inside the bytes that were read
};

// The widest sound a sound server takes: channels and samples a second.
inline constexpr int kWaveMaxChannels = 32;
inline constexpr std::uint32_t kWaveMaxRate = 384000;

// The sound of bytes that hold a RIFF WAVE file of integer PCM (8, 16, 24 or 32 bits) or
// 32-bit float samples, plain or in the extensible format; nothing for anything else, a format
// past the limits above or no whole frame to play. A data chunk cut short plays what is there.
std::optional<WaveSound> ReadWave(std::string_view bytes);

}  // namespace orvenda
