#include "core/Cp1251Text.h"

#include <cstdint>

namespace orvenda {

std::string Utf8FromCp1251(std::string_view bytes) {
    std::string out;
    AppendUtf8FromCp1251(out, bytes);
    return out;
}

std::string Cp1251FromUtf8(std::string_view utf8, std::size_t* replaced) {
    std::string out;
    AppendCp1251FromUtf8(out, utf8, replaced);
    return out;
}

// Both write through a pointer into room made once: a character never takes more than three
// bytes of UTF-8, and never more bytes of Windows-1251 than of UTF-8.
void AppendUtf8FromCp1251(std::string& out, std::string_view bytes) {
    const std::size_t from = out.size();
    out.resize(from + 3 * bytes.size());
    char* w = out.data() + from;
    for (const unsigned char c : bytes) {
        if (c < 0x80) {
            *w++ = static_cast<char>(c);
            continue;
        }
        const char16_t u = Cp1251Char(c);
        if (u == 0) {
            *w++ = '?';
        } else if (u < 0x800) {
            *w++ = static_cast<char>(0xC0 | (u >> 6));
            *w++ = static_cast<char>(0x80 | (u & 0x3F));
        } else {
            *w++ = static_cast<char>(0xE0 | (u >> 12));
            *w++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *w++ = static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
}

void AppendCp1251FromUtf8(std::string& out, std::string_view utf8, std::size_t* replaced) {
    const std::size_t from = out.size();
    out.resize(from + utf8.size());
    char* w = out.data() + from;
    std::size_t unknown = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            *w++ = static_cast<char>(c);
            ++p;
            continue;
        }
        // Russian letters first: two bytes whose character the table holds.
        if ((c == 0xD0 || c == 0xD1) && p + 1 < end && (p[1] & 0xC0) == 0x80) {
            const int byte = Cp1251Byte(static_cast<char32_t>(((c & 0x1F) << 6) | (p[1] & 0x3F)));
            if (byte >= 0) {
                *w++ = static_cast<char>(byte);
                p += 2;
                continue;
            }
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
            *w++ = '?';
            ++unknown;
        } else {
            *w++ = static_cast<char>(byte);
        }
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
    if (replaced != nullptr) {
        *replaced = unknown;
    }
}

}  // namespace orvenda
