// The WAV reader on arbitrary bytes: it never reads past them, and what it calls a sound is
// whole frames inside them, in a format the sound server takes.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/WaveFile.h"

using namespace orvenda;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<WaveSound> sound = ReadWave(bytes);
    if (!sound) {
        return 0;
    }
    const char* first = sound->samples.data();
    if (first < bytes.data() || first + sound->samples.size() > bytes.data() + bytes.size() ||
        sound->samples.empty() || sound->channels < 1 || sound->channels > kWaveMaxChannels ||
        sound->rate < 1 || sound->rate > kWaveMaxRate) {
        std::abort();
    }
    const std::size_t sampleBytes = sound->format == WaveSampleFormat::U8      ? 1
                                    : sound->format == WaveSampleFormat::S16LE ? 2
                                    : sound->format == WaveSampleFormat::S24LE ? 3
                                                                               : 4;
    if (sound->samples.size() % (sampleBytes * static_cast<std::size_t>(sound->channels)) != 0) {
        std::abort();
    }
    return 0;
}
