#include "platform/Codec.h"

#include <QHash>
#include <QStringDecoder>
#include <array>

namespace orvenda {
namespace {

struct Cp1251Table {
    std::array<char16_t, 256> toUnicode{};
    QHash<char16_t, unsigned char> fromUnicode;

    Cp1251Table() {
        // The upper half comes from Qt's own codec once; the lower half is ASCII.
        QStringDecoder decoder("windows-1251");
        for (int b = 0; b < 256; ++b) {
            char16_t u = static_cast<char16_t>(b);
            if (b >= 0x80 && decoder.isValid()) {
                const char byte = static_cast<char>(b);
                const QString s = decoder.decode(QByteArrayView(&byte, 1));
                u = s.size() == 1 ? s.at(0).unicode() : char16_t(0xFFFD);
            }
            toUnicode[b] = u;
            if (u != 0xFFFD && !fromUnicode.contains(u)) {
                fromUnicode.insert(u, static_cast<unsigned char>(b));
            }
        }
    }
};

const Cp1251Table& table() {
    static const Cp1251Table kT;
    return kT;
}

}  // namespace

QString FromCp1251(std::string_view bytes) {
    const auto& t = table();
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* d = out.data();
    for (unsigned char c : bytes) {
        *d++ = QChar(t.toUnicode[c]);
    }
    return out;
}

std::string ToCp1251(const QString& text) {
    const auto& t = table();
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;  // one character outside the code page, one "?"
            out.push_back('?');
            continue;
        }
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
            continue;
        }
        auto it = t.fromUnicode.constFind(u);
        out.push_back(it == t.fromUnicode.constEnd() ? '?' : static_cast<char>(it.value()));
    }
    return out;
}

}  // namespace orvenda
