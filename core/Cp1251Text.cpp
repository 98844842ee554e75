#include "core/Cp1251Text.h"

#include <array>
#include <cstdint>

namespace orvenda {
namespace {

// The upper half of the code page; 0 marks the unassigned byte.
constexpr std::array<char16_t, 128> kUpperHalf = {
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

// Code point -> byte for everything above ASCII, 0 where the code page has no such character.
struct ReverseTable {
    std::array<unsigned char, 0x2200> bytes{};
    ReverseTable() {
        for (int i = 0; i < 128; ++i) {
            if (kUpperHalf[i] != 0) {
                bytes[kUpperHalf[i]] = static_cast<unsigned char>(0x80 + i);
            }
        }
    }
};

const ReverseTable& reverseTable() {
    static const ReverseTable kTable;
    return kTable;
}

void appendUtf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

}  // namespace

std::string Utf8FromCp1251(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        const char16_t u = kUpperHalf[c - 0x80];
        if (u == 0) {
            out += '?';
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

std::string Cp1251FromUtf8(std::string_view utf8, std::size_t* replaced) {
    const auto& table = reverseTable();
    std::string out;
    out.reserve(utf8.size());
    std::size_t unknown = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++p;
            continue;
        }
        // The length a lead byte announces, and the least value that length may carry
        // (a longer form than needed is malformed).
        int length = 0;
        char32_t u = 0;
        char32_t least = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2, u = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, u = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, u = c & 0x07, least = 0x10000;
        }
        int taken = 1;
        bool valid = length != 0;
        for (; valid && taken < length; ++taken) {
            if (p + taken >= end || (p[taken] & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            u = (u << 6) | (p[taken] & 0x3F);
        }
        p += taken;
        unsigned char byte = 0;
        if (valid && u >= least && u < table.bytes.size()) {
            byte = table.bytes[u];
        }
        if (byte == 0) {
            out += '?';
            ++unknown;
        } else {
            out += static_cast<char>(byte);
        }
    }
    if (replaced != nullptr) {
        *replaced = unknown;
    }
    return out;
}

}  // namespace orvenda
