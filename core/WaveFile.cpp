/*
 * Reads a RIFF/WAVE image from memory by walking its chunks: the format chunk is checked and kept,
 * then the first data chunk supplies the samples and ends the walk. The format must come before
 * the data, because the frame size it gives decides how much of the data is used. Input that is
 * malformed, unsupported or without a whole frame gives nullopt.
 */
#include "core/WaveFile.h"

#include <algorithm>

namespace orvenda {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

// Builds the value from the highest byte down, so bytes 44 AC give 0xAC44 whatever the host's byte
// order. The caller must first make sure that at + size lies within b.
std::uint32_t le(std::string_view b, std::size_t at, int size) {
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    }
    return v;
}

std::optional<WaveSampleFormat> sampleFormat(std::uint16_t tag, std::uint16_t bits) {
    if (tag == kFormatFloat) {
        return bits == 32 ? std::optional(WaveSampleFormat::Float32LE) : std::nullopt;
    }
    if (tag != kFormatPcm) {
        return std::nullopt;
    }
    switch (bits) {
        case 8:
            return WaveSampleFormat::U8;
        case 16:
            return WaveSampleFormat::S16LE;
        case 24:
            return WaveSampleFormat::S24LE;
        case 32:
            return WaveSampleFormat::S32LE;
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<WaveSound> ReadWave(std::string_view bytes) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
        return std::nullopt;
    }
    // The RIFF size is often wrong in files that players accept; the chunks are walked instead.
    std::optional<WaveSound> sound;
    std::size_t frameBytes = 0;
    std::size_t at = 12;
    while (bytes.size() - at >= 8) {
        const std::string_view id = bytes.substr(at, 4);
        const std::size_t size = le(bytes, at + 4, 4);
        at += 8;
        // A chunk may claim more bytes than remain; a data chunk cut short still gives what is
        // there.
        const std::size_t there = std::min(size, bytes.size() - at);
        if (id == "fmt " && !sound) {
            if (there < 16) {
                return std::nullopt;
            }
            std::uint16_t tag = static_cast<std::uint16_t>(le(bytes, at, 2));
            const std::uint32_t channels = le(bytes, at + 2, 2);
            const std::uint32_t rate = le(bytes, at + 4, 4);
            const std::uint32_t align = le(bytes, at + 12, 2);
            const std::uint16_t bits = static_cast<std::uint16_t>(le(bytes, at + 14, 2));
            if (tag == kFormatExtensible) {
                // The real format is the first two bytes of the sub-format's GUID.
                if (there < 40) {
                    return std::nullopt;
                }
                tag = static_cast<std::uint16_t>(le(bytes, at + 24, 2));
            }
            const std::optional<WaveSampleFormat> format = sampleFormat(tag, bits);
            // align must be one whole frame, as 2 channels of 16 bits make 4 bytes; being
            // non-zero, it can divide the data length below.
            if (!format || channels == 0 || channels > kWaveMaxChannels || rate == 0 ||
                rate > kWaveMaxRate || align != channels * (bits / 8u)) {
                return std::nullopt;
            }
            sound = WaveSound{*format, static_cast<int>(channels), rate, {}};
            frameBytes = align;
        } else if (id == "data") {
            if (!sound) {
                return std::nullopt;
            }
            // A partial last frame is dropped: 10 bytes in frames of 4 leave 8.
            sound->samples = bytes.substr(at, there - there % frameBytes);
            if (sound->samples.empty()) {
                return std::nullopt;
            }
            return sound;
        }
        // Chunks are padded to an even size.
        if (size >= bytes.size() - at) {
            break;
        }
        // An odd size of 5 steps 6. At least size + 1 bytes remain here, so at cannot pass the end
        // and the loop's subtraction cannot wrap.
        at += size + (size & 1);
    }
    return std::nullopt;
}

}  // namespace orvenda
