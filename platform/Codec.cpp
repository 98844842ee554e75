#include "platform/Codec.h"

#include <array>

#include "core/Cp1251Text.h"

namespace orvenda {
namespace {

// The unassigned byte, 0x98, passes through as the control character of the same number, as
// Qt's own codec does, so every byte of a list survives a trip through the window.
constexpr char16_t kUnassigned = 0x98;

constexpr auto kToUnicode = [] {
    std::array<char16_t, 256> chars{};
    for (int b = 0; b < 256; ++b) {
        const char16_t u = Cp1251Char(static_cast<unsigned char>(b));
        chars[b] = b == kUnassigned ? kUnassigned : u;
    }
    return chars;
}();
static_assert(Cp1251Char(kUnassigned) == 0);

}  // namespace

QString FromCp1251(std::string_view bytes) {
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* d = out.data();
    for (unsigned char c : bytes) {
        *d++ = QChar(kToUnicode[c]);
    }
    return out;
}

std::string ToCp1251(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;  // one character outside the code page, one "?"
            out.push_back('?');
            continue;
        }
        const int byte = u == kUnassigned ? kUnassigned : Cp1251Byte(u);
        out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    }
    return out;
}

}  // namespace orvenda
