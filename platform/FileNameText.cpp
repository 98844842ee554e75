#include "platform/FileNameText.h"

#include <dirent.h>

#include <QFile>
#include <QStringList>
#include <memory>

namespace orvenda {
namespace {

constexpr char16_t kEscape = 0xDC00;  // U+DC80..U+DCFF: the bytes 0x80..0xFF

// The length of the valid UTF-8 sequence at text[i], or 0: overlong forms, surrogates and
// code points past U+10FFFF are not valid, so their bytes are carried one by one.
std::size_t sequenceAt(std::string_view text, std::size_t i, char32_t& code) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char b = byte(0);
    std::size_t length = 0;
    char32_t least = 0;
    if (b < 0x80) {
        code = b;
        return 1;
    }
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        code = b & 0x1F;
        least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        code = b & 0x0F;
        least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        code = b & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(k) & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// A carried byte is an unpaired low surrogate: the low half of a real pair is text.
bool isEscape(const QString& text, qsizetype i) {
    const char16_t c = text[i].unicode();
    return c >= kEscape + 0x80 && c <= kEscape + 0xFF && (i == 0 || !text[i - 1].isHighSurrogate());
}

// The names of a folder's entries, as the system gives them.
std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "/" : folder.c_str()),
                                                  ::closedir);
    if (!dir) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        names.emplace_back(entry->d_name);
    }
    return names;
}

}  // namespace

QString FileNameText(std::string_view native) {
    QString text;
    text.reserve(static_cast<qsizetype>(native.size()));
    for (std::size_t i = 0; i < native.size();) {
        char32_t code = 0;
        const std::size_t length = sequenceAt(native, i, code);
        if (length == 0) {
            text += QChar(static_cast<char16_t>(kEscape + static_cast<unsigned char>(native[i])));
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            text += QChar(QChar::highSurrogate(code));
            text += QChar(QChar::lowSurrogate(code));
        } else {
            text += QChar(static_cast<char16_t>(code));
        }
        i += length;
    }
    return text;
}

std::string FileNameBytes(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    qsizetype from = 0;
    // Runs of ordinary text go through Qt's UTF-8; each carried byte comes back as itself.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isEscape(text, i)) {
            continue;
        }
        bytes += text.mid(from, i - from).toUtf8().toStdString();
        if (i < text.size()) {
            bytes += static_cast<char>(text[i].unicode() - kEscape);
        }
        from = i + 1;
    }
    return bytes;
}

QString ShownFileName(const QString& text) {
    QString shown = text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isEscape(text, i)) {
            shown[i] = QChar::ReplacementCharacter;
        }
    }
    return shown;
}

std::optional<QString> FileNameOnDisk(const QString& path) {
    if (!path.contains(QChar::ReplacementCharacter)) {
        return path;
    }
    // Part by part from the root: each part with U+FFFD is matched against its folder's entries
    // as Qt decodes them; an entry whose bytes are that very text is taken first.
    const QStringList parts = path.split(u'/');
    std::string folder;
    QString found;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        std::string bytes = FileNameBytes(part);
        if (part.contains(QChar::ReplacementCharacter)) {
            std::optional<std::string> match;
            int matches = 0;
            for (const std::string& entry : entriesOf(folder)) {
                if (entry == bytes) {
                    match = entry;
                    matches = 1;
                    break;
                }
                if (QFile::decodeName(QByteArray::fromStdString(entry)) == part) {
                    match = entry;
                    ++matches;
                }
            }
            if (matches != 1) {
                return std::nullopt;
            }
            bytes = *match;
        }
        if (i > 0) {
            folder += '/';
            found += u'/';
        }
        folder += bytes;
        found += FileNameText(bytes);
    }
    return found;
}

}  // namespace orvenda
