#include "storage/ProfileFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "core/Conversions.h"
#include "storage/AtomicWrite.h"
#include "storage/FileError.h"

namespace orvenda {

namespace {

// Hand-edited files are read the way Windows profiles are: names in any letter case and with
// blanks around them, ";" comment lines, CR LF, LF or CR line ends, the first of twice-given keys.

enum class LineKind { Blank, Comment, Section, Key, Other };

struct ProfileLine {
    std::size_t begin = 0;
    std::size_t textEnd = 0;  // where the line end starts
    std::size_t end = 0;      // after the line end
    LineKind kind = LineKind::Blank;
    std::string_view name;       // section or key name, blanks cut off
    std::size_t valueBegin = 0;  // a key's value: from here to textEnd, as it stands
};

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

ProfileLine classify(std::string_view bytes, std::size_t begin, std::size_t textEnd,
                     std::size_t end) {
    ProfileLine line;
    line.begin = begin;
    line.textEnd = textEnd;
    line.end = end;
    const std::string_view text = bytes.substr(begin, textEnd - begin);
    std::size_t first = 0;
    while (first < text.size() && isBlank(text[first])) {
        ++first;
    }
    if (first == text.size()) {
        line.kind = LineKind::Blank;
    } else if (text[first] == ';') {
        line.kind = LineKind::Comment;
    } else if (text[first] == '[') {
        line.kind = LineKind::Section;
        const std::size_t close = text.find(']', first + 1);
        const std::size_t stop = close == std::string_view::npos ? text.size() : close;
        line.name = trimBlanks(text.substr(first + 1, stop - first - 1));
    } else if (const std::size_t eq = text.find('='); eq != std::string_view::npos) {
        line.kind = LineKind::Key;
        line.name = trimBlanks(text.substr(0, eq));
        line.valueBegin = begin + eq + 1;
    } else {
        line.kind = LineKind::Other;
    }
    return line;
}

std::vector<ProfileLine> splitLines(std::string_view bytes) {
    std::vector<ProfileLine> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n') {
            continue;
        }
        std::size_t end = i + 1;
        if (bytes[i] == '\r' && end < bytes.size() && bytes[end] == '\n') {
            ++end;
        }
        lines.push_back(classify(bytes, start, i, end));
        start = end;
        i = end - 1;
    }
    if (start < bytes.size()) {
        lines.push_back(classify(bytes, start, bytes.size(), bytes.size()));
    }
    return lines;
}

struct Lookup {
    std::vector<ProfileLine> lines;
    int keyLine = -1;     // the first line of the key in a section of that name
    int anchorLine = -1;  // in the first such section: its last line that is not blank or comment
};

Lookup find(std::string_view bytes, std::string_view section, std::string_view key) {
    Lookup found;
    found.lines = splitLines(bytes);
    bool inSection = false;
    bool inFirstSection = false;
    bool sectionSeen = false;
    for (int i = 0; i < static_cast<int>(found.lines.size()); ++i) {
        const ProfileLine& line = found.lines[static_cast<std::size_t>(i)];
        if (line.kind == LineKind::Section) {
            inSection = sameName(line.name, section);
            inFirstSection = inSection && !sectionSeen;
            sectionSeen |= inSection;
        }
        if (!inSection) {
            continue;
        }
        if (line.kind == LineKind::Key && found.keyLine < 0 && sameName(line.name, key)) {
            found.keyLine = i;
        }
        if (inFirstSection && line.kind != LineKind::Blank && line.kind != LineKind::Comment) {
            found.anchorLine = i;
        }
    }
    return found;
}

// Optional blanks (spaces or tabs), then a whole number as StrToInt takes it, nothing after.
std::optional<std::int32_t> parseWholeNumber(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i])) {
        ++i;
    }
    return TryStrToInt(s.substr(i));
}

}  // namespace

std::int32_t ProfileFile::ReadInteger(std::string_view section, std::string_view key) const {
    const Lookup found = find(bytes_, section, key);
    if (found.keyLine < 0) {
        return 0;
    }
    const ProfileLine& line = found.lines[static_cast<std::size_t>(found.keyLine)];
    const std::string_view value =
        std::string_view(bytes_).substr(line.valueBegin, line.textEnd - line.valueBegin);
    return parseWholeNumber(value).value_or(0);
}

void ProfileFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    const std::string number = std::to_string(value);
    const Lookup found = find(bytes_, section, key);
    if (found.keyLine >= 0) {
        const ProfileLine& line = found.lines[static_cast<std::size_t>(found.keyLine)];
        bytes_.replace(line.valueBegin, line.textEnd - line.valueBegin, number);
        return;
    }
    std::string keyLine;
    keyLine.append(key).append("=").append(number).append("\r\n");
    if (found.anchorLine >= 0) {
        const ProfileLine& anchor = found.lines[static_cast<std::size_t>(found.anchorLine)];
        if (anchor.end == anchor.textEnd) {  // the file's last line, without line end
            keyLine.insert(0, "\r\n");
        }
        bytes_.insert(anchor.end, keyLine);
        return;
    }
    if (!bytes_.empty() && bytes_.back() != '\r' && bytes_.back() != '\n') {
        bytes_ += "\r\n";
    }
    bytes_.append("[").append(section).append("]\r\n").append(keyLine);
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ReadWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode)) {
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                bytes.clear();
                break;
            }
            if (n == 0) {
                break;
            }
            bytes.append(chunk, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return bytes;
}

void WriteProfileBytes(const std::string& path, const std::string& bytes) {
    AtomicFileWriter file(path);
    if (!file.Begin() || !file.Write(bytes) || !file.Commit()) {
        throw FileError("Unable to write to " + path);
    }
}

}  // namespace orvenda
