#pragma once
// The Windows-1251 code page, once: the list's bytes become Unicode and back through this table
// alone, in the window's codec as in the files and formats that speak UTF-8.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace orvenda {

// The characters of bytes 0x80..0xFF (the lower half is ASCII); 0 marks the one unassigned
// byte, 0x98.
inline constexpr std::array<char16_t, 128> kCp1251UpperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The character of a byte; 0 for the unassigned byte (byte 0 itself is also 0).
constexpr char16_t Cp1251Char(unsigned char byte) {
    return byte < 0x80 ? char16_t(byte) : kCp1251UpperHalf[byte - 0x80];
}

namespace cp1251_detail {
inline constexpr std::size_t kReverseSize = [] {
    std::size_t highest = 0;
    for (const char16_t u : kCp1251UpperHalf) {
        highest = u > highest ? u : highest;
    }
    return highest + 1;
}();
// Code point -> byte above ASCII, 0 where the code page has no such character.
inline constexpr auto kReverse = [] {
    std::array<unsigned char, kReverseSize> bytes{};
    for (std::size_t i = 0; i < kCp1251UpperHalf.size(); ++i) {
        if (kCp1251UpperHalf[i] != 0) {
            bytes[kCp1251UpperHalf[i]] = static_cast<unsigned char>(0x80 + i);
        }
    }
    return bytes;
}();
}  // namespace cp1251_detail

// The byte of a code point, or -1 where Windows-1251 cannot hold it.
constexpr int Cp1251Byte(char32_t u) {
    if (u < 0x80) {
        return static_cast<int>(u);
    }
    if (u >= cp1251_detail::kReverseSize || cp1251_detail::kReverse[u] == 0) {
        return -1;
    }
    return cp1251_detail::kReverse[u];
}

// Every byte as its character; the one unassigned byte (0x98) becomes "?".
std::string Utf8FromCp1251(std::string_view bytes);
// A character that Windows-1251 cannot hold, or a malformed UTF-8 sequence, becomes "?";
// replaced counts the "?" written for them (may be null).
std::string Cp1251FromUtf8(std::string_view utf8, std::size_t* replaced = nullptr);
// The same conversions appended to out, for readers that reuse one buffer.
void AppendUtf8FromCp1251(std::string& out, std::string_view bytes);
void AppendCp1251FromUtf8(std::string& out, std::string_view utf8, std::size_t* replaced = nullptr);

}  // namespace orvenda
