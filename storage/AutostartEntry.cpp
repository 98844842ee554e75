#include "storage/AutostartEntry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "storage/AtomicWrite.h"
#include "storage/FileError.h"
#include "storage/ProfileFile.h"

namespace orvenda {
namespace {

// The string-value escapes of a desktop entry for the characters a line cannot hold.
void appendValueChar(std::string& out, char c) {
    switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
    }
}

// Whether the bytes are UTF-8, which every value of a desktop entry must be.
bool isUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t length = c < 0x80         ? 1
                                   : (c >> 5) == 6  ? 2
                                   : (c >> 4) == 14 ? 3
                                   : (c >> 3) == 30 ? 4
                                                    : 0;
        if (length == 0 || i + length > s.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        // Overlong forms and surrogates, which no UTF-8 reader takes.
        const auto d = static_cast<unsigned char>(length > 1 ? s[i + 1] : 0);
        if ((c == 0xC0 || c == 0xC1) || (c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0) ||
            (c == 0xF0 && d < 0x90) || c > 0xF4 || (c == 0xF4 && d >= 0x90)) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

std::string FileUrl(std::string_view path) {
    std::string url = "file://";
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            url += ch;
        } else {
            url += '%';
            url += "0123456789ABCDEF"[c >> 4];
            url += "0123456789ABCDEF"[c & 15];
        }
    }
    return url;
}

std::string ListArgument(std::string_view listFile) {
    return isUtf8(listFile) ? std::string(listFile) : FileUrl(listFile);
}

std::string ExecArgument(std::string_view argument) {
    std::string out = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            appendValueChar(out, '\\');
        }
        if (c == '%') {
            out += "%%";  // a field code otherwise
            continue;
        }
        appendValueChar(out, c);
    }
    out += '"';
    return out;
}

std::string AutostartEntryText(std::string_view program, std::string_view listFile,
                               std::string_view desktopId) {
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=Orvenda\n";
    text += "Comment=Open the appointment book at login\n";
    text += "Comment[ru]=Открыть ежедневник при входе в систему\n";
    // Without the program, the desktop skips the entry instead of failing at every login.
    std::string tryExec;
    for (const char c : program) {
        appendValueChar(tryExec, c);
    }
    text += "TryExec=" + tryExec + '\n';
    // GLib looks for the Exec line's first word before it turns "%%" into "%": a program whose
    // path holds a percent is started through env, which GLib finds, with the path escaped.
    const std::string start = program.find('%') == std::string_view::npos ? "" : "env ";
    text +=
        "Exec=" + start + ExecArgument(program) + ' ' + ExecArgument(ListArgument(listFile)) + '\n';
    text += "Icon=" + std::string(desktopId) + '\n';
    text += "Terminal=false\n";
    text += "X-GNOME-Autostart-enabled=true\n";
    return text;
}

bool AutostartEntryActive(const std::string& path) {
    if (!FileExists(path)) {
        return false;
    }
    // The desktop's own "off" for an entry it finds: Hidden=true.
    const std::string text = ReadWholeFile(path);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view line(text.data() + start, end - start);
        if (line == "Hidden=true") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

void WriteAutostartEntry(const std::string& path, const std::string& text) {
    AtomicFileWriter writer(path);
    if (!writer.Begin() || !writer.Write(text) || !writer.Commit()) {
        const WriteFailure& failure = writer.Failure();
        const std::string cause =
            failure.cause.empty() ? std::strerror(failure.error) : failure.cause;
        throw FileError("Cannot create file \"" + path + "\". " + cause);
    }
}

void RemoveAutostartEntry(const std::string& path) {
    if (std::remove(path.c_str()) != 0 && errno != ENOENT) {
        throw FileError("Cannot delete file \"" + path + "\". " + std::strerror(errno));
    }
}

}  // namespace orvenda
