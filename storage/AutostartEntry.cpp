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

}  // namespace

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
    text += "Exec=" + ExecArgument(program) + ' ' + ExecArgument(listFile) + '\n';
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
