#include "core/Cp1251Text.h"

#include <cstdint>

namespace orvenda {
namespace {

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
        const char16_t u = Cp1251Char(c);
        if (u == 0) {
            out += '?';
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

std::string Cp1251FromUtf8(std::string_view utf8, std::size_t* replaced) {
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
        const int byte = valid && u >= least ? Cp1251Byte(u) : -1;
        if (byte < 0) {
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
