// Reading a WAV file's sound: the formats a reminder sound may come in, and the files that are
// no sound, each read without going past its bytes.
#include "core/WaveFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TableRows.h"

namespace orvenda {
namespace {

// Builds small WAV files in memory and hands their bytes to ReadWave, which gives either a filled
// WaveSound or nothing. The builders nest: little-endian numbers go into format and data chunks,
// and the RIFF header goes in front of them. One table of files must yield an exact format,
// channel count, rate and sample bytes, and the other must yield no sound. Rows that need a wrong
// or overlong size write that header by hand, since the builders put in the true one.
std::string le16(std::uint32_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
std::string le32(std::uint32_t v) {
    // Low half first, so 48000 (0x0000BB80) becomes the bytes 80 BB 00 00.
    return le16(v & 0xFFFF) + le16(v >> 16);
}

// A "fmt " chunk: format tag, channels, rate, block align and bits, built by hand.
std::string fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                std::uint16_t align = 0) {
    // Zero asks for the natural frame size: 2 channels of 16 bits give 4. Rows whose bits are no
    // whole bytes, or that have no channels, pass their own value, because bits / 8 would round 12
    // down to 1 and 4 down to 0.
    if (align == 0) {
        align = static_cast<std::uint16_t>(channels * (bits / 8));
    }
    // The 16 counts the body alone: 2 + 2 + 4 + 4 + 2 + 2 bytes.
    return "fmt " + le32(16) + le16(tag) + le16(channels) + le32(rate) + le32(rate * align) +
           le16(align) + le16(bits);
}

// The extensible form: the real format in the sub-format's first two bytes.
std::string extensible(std::uint16_t subTag, std::uint16_t channels, std::uint16_t bits) {
    const std::uint16_t align = static_cast<std::uint16_t>(channels * (bits / 8));
    // The body is 40 bytes: the plain 16, then the extension's own size field and the 22 bytes it
    // counts (2 + 4 + 2 + 14). The closing bytes need their explicit length, since a string built
    // from them without it would stop at the first zero.
    return "fmt " + le32(40) + le16(0xFFFE) + le16(channels) + le32(48000) + le32(48000 * align) +
           le16(align) + le16(bits) + le16(22) + le16(bits) + le32(3) + le16(subTag) +
           std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
}

std::string chunk(std::string_view id, std::string_view body) {
    std::string c(id);
    c += le32(static_cast<std::uint32_t>(body.size()));
    c += body;
    // The pad byte is not counted in the size: "INFOx" is announced as 5 bytes but takes 6, and a
    // reader that forgets this looks for the next chunk one byte too early.
    if (body.size() % 2 == 1) {
        c += '\0';
    }
    return c;
}

std::string riff(std::string_view chunks) {
    // The size covers "WAVE" and the chunks, not the eight bytes of "RIFF" and the size itself.
    return "RIFF" + le32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" +
           std::string(chunks);
}

// A file and what must be read from it; samples holds whole frames only, so it can be shorter than
// the data in bytes.
struct PlayableRow {
    const char* name;
    std::string bytes;
    WaveSampleFormat format;
    int channels;
    std::uint32_t rate;
    std::string samples;
};
using test::PrintTo;

class PlayableWave : public ::testing::TestWithParam<PlayableRow> {};

TEST_P(PlayableWave, GivesItsFormatAndWholeFrames) {
    const PlayableRow& row = GetParam();
    const std::optional<WaveSound> sound = ReadWave(row.bytes);
    // Stops here when nothing was read, because the lines below look into the optional.
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->format, row.format);
    EXPECT_EQ(sound->channels, row.channels);
    EXPECT_EQ(sound->rate, row.rate);
    // Compared byte for byte: the samples come out as they stood in the file, not converted to
    // another format.
    EXPECT_EQ(sound->samples, row.samples);
}

const std::string kFrames = "abcdefgh";  // 8 bytes: whole frames of every format below

// In the row cut short, a frame is 2 channels of 2 bytes; the header promises 1000 bytes, 7 are
// there, and the one whole frame "abcd" stays. The last row sits on the upper limits, 32 channels
// and a rate of 384000; the refused rows 33 and 384001 go one past them.
INSTANTIATE_TEST_SUITE_P(
    Formats, PlayableWave,
    ::testing::Values(
        PlayableRow{"16 bit mono", riff(fmt(1, 1, 22050, 16) + chunk("data", kFrames)),
                    WaveSampleFormat::S16LE, 1, 22050, kFrames},
        PlayableRow{"8 bit stereo", riff(fmt(1, 2, 8000, 8) + chunk("data", kFrames)),
                    WaveSampleFormat::U8, 2, 8000, kFrames},
        PlayableRow{"24 bit mono", riff(fmt(1, 1, 48000, 24) + chunk("data", "abcdef")),
                    WaveSampleFormat::S24LE, 1, 48000, "abcdef"},
        PlayableRow{"32 bit integer", riff(fmt(1, 2, 44100, 32) + chunk("data", kFrames)),
                    WaveSampleFormat::S32LE, 2, 44100, kFrames},
        PlayableRow{"32 bit float", riff(fmt(3, 1, 44100, 32) + chunk("data", kFrames)),
                    WaveSampleFormat::Float32LE, 1, 44100, kFrames},
        PlayableRow{"extensible PCM", riff(extensible(1, 2, 16) + chunk("data", kFrames)),
                    WaveSampleFormat::S16LE, 2, 48000, kFrames},
        PlayableRow{"extensible float", riff(extensible(3, 2, 32) + chunk("data", kFrames)),
                    WaveSampleFormat::Float32LE, 2, 48000, kFrames},
        // Chunks a writer adds before and between, one of odd size with its pad byte.
        PlayableRow{"other chunks skipped",
                    riff(chunk("LIST", "INFOx") + fmt(1, 1, 22050, 16) + chunk("fact", "1234") +
                         chunk("data", kFrames)),
                    WaveSampleFormat::S16LE, 1, 22050, kFrames},
        // A wrong RIFF size, as some writers leave it, does not matter.
        PlayableRow{"RIFF size wrong",
                    "RIFF" + le32(4) + "WAVE" + fmt(1, 1, 22050, 16) + chunk("data", kFrames),
                    WaveSampleFormat::S16LE, 1, 22050, kFrames},
        // A file cut short plays the whole frames that are there.
        PlayableRow{"data cut short", riff(fmt(1, 2, 22050, 16) + "data" + le32(1000) + "abcdefg"),
                    WaveSampleFormat::S16LE, 2, 22050, "abcd"},
        PlayableRow{"odd bytes past the last frame",
                    riff(fmt(1, 1, 22050, 16) + chunk("data", "abcde")), WaveSampleFormat::S16LE, 1,
                    22050, "abcd"},
        PlayableRow{"widest the server takes",
                    riff(fmt(1, 32, 384000, 8) + chunk("data", std::string(32, 'x'))),
                    WaveSampleFormat::U8, 32, 384000, std::string(32, 'x')}),
    test::RowName{});

struct RefusedRow {
    const char* name;
    std::string bytes;
};

class RefusedWave : public ::testing::TestWithParam<RefusedRow> {};

TEST_P(RefusedWave, IsNoSound) {
    EXPECT_FALSE(ReadWave(GetParam().bytes));
}

// Rows keep the rest of the file valid where they can, so that one fault alone decides: 33
// channels come with 33 bytes, a whole frame, and 12 bits with a two-byte align. The size
// 0xFFFFFFF0 would, added to a 32-bit position, wrap round to 16 bytes earlier.
INSTANTIATE_TEST_SUITE_P(
    NoSound, RefusedWave,
    ::testing::Values(
        RefusedRow{"empty", ""}, RefusedRow{"text", "RIFF this is not a wave file at all"},
        RefusedRow{"not WAVE",
                   "RIFF" + le32(100) + "AVI " + fmt(1, 1, 22050, 16) + chunk("data", kFrames)},
        RefusedRow{"no data chunk", riff(fmt(1, 1, 22050, 16))},
        RefusedRow{"data before fmt", riff(chunk("data", kFrames) + fmt(1, 1, 22050, 16))},
        RefusedRow{"no samples", riff(fmt(1, 1, 22050, 16) + chunk("data", ""))},
        RefusedRow{"less than a frame", riff(fmt(1, 2, 22050, 16) + chunk("data", "abc"))},
        RefusedRow{"fmt cut short", riff("fmt " + le32(16) + le16(1) + le16(1))},
        RefusedRow{"compressed", riff(fmt(2, 1, 22050, 4, 256) + chunk("data", kFrames))},
        RefusedRow{"12 bit", riff(fmt(1, 1, 22050, 12, 2) + chunk("data", kFrames))},
        RefusedRow{"64 bit float", riff(fmt(3, 1, 22050, 64) + chunk("data", kFrames))},
        RefusedRow{"no channels", riff(fmt(1, 0, 22050, 16, 2) + chunk("data", kFrames))},
        RefusedRow{"33 channels", riff(fmt(1, 33, 22050, 8) + chunk("data", std::string(33, 'x')))},
        RefusedRow{"rate 0", riff(fmt(1, 1, 0, 16) + chunk("data", kFrames))},
        RefusedRow{"rate past the server's", riff(fmt(1, 1, 384001, 16) + chunk("data", kFrames))},
        RefusedRow{"block align not a frame",
                   riff(fmt(1, 2, 22050, 16, 2) + chunk("data", kFrames))},
        RefusedRow{"extensible cut short",
                   riff(fmt(0xFFFE, 1, 22050, 16) + chunk("data", kFrames))},
        // A chunk size past the end stops the walk; it never reads beyond the bytes.
        RefusedRow{"chunk past the end", riff(fmt(1, 1, 22050, 16) + "LIST" + le32(0xFFFFFFF0) +
                                              "x" + chunk("data", kFrames))}),
    test::RowName{});

}  // namespace
}  // namespace orvenda
