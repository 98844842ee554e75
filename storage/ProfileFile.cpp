/*
 * Keeps a profile's text as one string with an index of its section, key and other meaningful
 * lines, held as byte offsets in file order. Reads look a name up in the index and parse the value
 * straight from the text. A write splices only the bytes it needs and then corrects the offsets,
 * so comments, blank lines and spacing elsewhere survive unchanged. Text and index must therefore
 * change together. The free functions at the end load and store whole files and do not touch the
 * index.
 */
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
#include "storage/RegularFile.h"

namespace orvenda {

namespace {

// Hand-edited files are read the way Windows profiles are: names in any letter case and with
// blanks around them, ";" comment lines, CR LF, LF or CR line ends, the first of twice-given keys.

using Line = ProfileFile::Line;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The offsets of s with blanks cut off both ends, within the text that starts at base.
void trimmedRange(std::string_view text, std::size_t from, std::size_t to, std::size_t base,
                  std::size_t& begin, std::size_t& size) {
    // A range of nothing but blanks ends with from equal to to, which gives size 0.
    while (from < to && isBlank(text[from])) {
        ++from;
    }
    while (to > from && isBlank(text[to - 1])) {
        --to;
    }
    begin = base + from;
    size = to - from;
}

// Only A to Z are folded, whatever the locale; bytes above 127 have to match exactly.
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

// The line as the index keeps it, or false for a blank or comment line.
bool classify(std::string_view bytes, std::size_t begin, std::size_t textEnd, std::size_t end,
              Line& line) {
    const std::string_view text = bytes.substr(begin, textEnd - begin);
    std::size_t first = 0;
    while (first < text.size() && isBlank(text[first])) {
        ++first;
    }
    if (first == text.size() || text[first] == ';') {
        return false;
    }
    // The caller passes the same Line for each line of the text, so values left from the one
    // before are cleared first.
    line = Line{};
    line.begin = begin;
    line.textEnd = textEnd;
    line.end = end;
    // Tested before '=', so "[a=b]" is a section named a=b. Without a closing bracket the name
    // runs to the end of the line.
    if (text[first] == '[') {
        line.kind = Line::Kind::Section;
        const std::size_t close = text.find(']', first + 1);
        const std::size_t stop = close == std::string_view::npos ? text.size() : close;
        trimmedRange(text, first + 1, stop, begin, line.nameBegin, line.nameSize);
    } else if (const std::size_t eq = text.find('='); eq != std::string_view::npos) {
        // The first '=' divides the line: "a=b=c" is key a with value "b=c". The value keeps its
        // blanks; parseWholeNumber skips the leading ones.
        line.kind = Line::Kind::Key;
        trimmedRange(text, 0, eq, begin, line.nameBegin, line.nameSize);
        line.valueBegin = begin + eq + 1;
    } else {
        // Neither section nor key, yet indexed, because a new key must go after such a line too.
        line.kind = Line::Kind::Other;
    }
    return true;
}

std::vector<Line> indexLines(std::string_view bytes) {
    std::vector<Line> lines;
    std::size_t start = 0;
    Line line;
    const std::size_t size = bytes.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') {
            continue;
        }
        std::size_t end = i + 1;
        if (c == '\r' && end < size && bytes[end] == '\n') {
            ++end;
        }
        // An empty line has i equal to start and gets no entry.
        if (i > start && classify(bytes, start, i, end, line)) {
            lines.push_back(line);
        }
        start = end;
        i = end - 1;
    }
    if (start < size && classify(bytes, start, size, size, line)) {
        lines.push_back(line);
    }
    return lines;
}

struct Lookup {
    int keyLine = -1;     // the first line of the key in a section of that name
    int anchorLine = -1;  // in the first such section: its last line that is not blank or comment
};

// Walks all sections of the given name, so a key in a later one of them is still found. Both
// results stay -1 when the section is absent; lines before the first section header belong to
// none.
Lookup find(std::string_view bytes, const std::vector<Line>& lines, std::string_view section,
            std::string_view key) {
    Lookup found;
    bool inSection = false;
    bool inFirstSection = false;
    bool sectionSeen = false;
    const auto nameOf = [&](const Line& line) {
        return bytes.substr(line.nameBegin, line.nameSize);
    };
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        const Line& line = lines[static_cast<std::size_t>(i)];
        if (line.kind == Line::Kind::Section) {
            inSection = sameName(nameOf(line), section);
            inFirstSection = inSection && !sectionSeen;
            sectionSeen |= inSection;
        }
        if (!inSection) {
            continue;
        }
        if (line.kind == Line::Kind::Key && found.keyLine < 0 && sameName(nameOf(line), key)) {
            found.keyLine = i;
        }
        // The header counts as well, so a section without keys still has an anchor. The scan goes
        // on after the key is found.
        if (inFirstSection) {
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
    // With only blanks i equals the size, and substr gives an empty view rather than throwing.
    return TryStrToInt(s.substr(i));
}

}  // namespace

// The index is built from bytes_, since the parameter has been moved from by then; bytes_ must
// stay declared before lines_.
ProfileFile::ProfileFile(std::string bytes)
    : bytes_(std::move(bytes)), lines_(indexLines(bytes_)) {}

// Starts with the line at index itself, so callers pass the one after the edited line. A negative
// delta wraps in the unsigned offsets and still lands on the right smaller value.
void ProfileFile::shiftAfter(std::size_t index, std::ptrdiff_t delta) {
    for (std::size_t i = index; i < lines_.size(); ++i) {
        Line& line = lines_[i];
        line.begin += delta;
        line.textEnd += delta;
        line.end += delta;
        line.nameBegin += delta;
        line.valueBegin += delta;
    }
}

// A missing key and a value that is not a number both read as 0; HasKey tells a missing key apart.
std::int32_t ProfileFile::ReadInteger(std::string_view section, std::string_view key) const {
    const Lookup found = find(bytes_, lines_, section, key);
    if (found.keyLine < 0) {
        return 0;
    }
    const Line& line = lines_[static_cast<std::size_t>(found.keyLine)];
    const std::string_view value =
        std::string_view(bytes_).substr(line.valueBegin, line.textEnd - line.valueBegin);
    return parseWholeNumber(value).value_or(0);
}

bool ProfileFile::HasKey(std::string_view section, std::string_view key) const {
    return find(bytes_, lines_, section, key).keyLine >= 0;
}

// Three cases: replace the value of an existing key, add the key to an existing section, or append
// section and key at the end.
void ProfileFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    const std::string number = std::to_string(value);
    const Lookup found = find(bytes_, lines_, section, key);
    if (found.keyLine >= 0) {
        const auto index = static_cast<std::size_t>(found.keyLine);
        Line& line = lines_[index];
        const std::size_t old = line.textEnd - line.valueBegin;
        // Everything between '=' and the line end is replaced. For "Left=5" with CR LF at offset
        // 0, writing 120 replaces one byte at 5, so delta is 2, textEnd goes from 6 to 8 and end
        // from 8 to 10.
        bytes_.replace(line.valueBegin, old, number);
        const auto delta =
            static_cast<std::ptrdiff_t>(number.size()) - static_cast<std::ptrdiff_t>(old);
        line.textEnd += delta;
        line.end += delta;
        shiftAfter(index + 1, delta);
        return;
    }
    std::string keyLine;
    keyLine.append(key).append("=").append(number).append("\r\n");
    Line added;
    added.kind = Line::Kind::Key;
    added.nameSize = key.size();
    if (found.anchorLine >= 0) {
        const auto index = static_cast<std::size_t>(found.anchorLine);
        Line& anchor = lines_[index];
        // Blank and comment lines closing the section are not indexed, so the new key lands before
        // them: in "[A]", "x=1", blank line, "[B]" with CR LF ends it goes in at offset 10.
        std::size_t at = anchor.end;
        if (anchor.end == anchor.textEnd) {  // the file's last line, without line end
            keyLine.insert(0, "\r\n");
            anchor.end += 2;
        }
        bytes_.insert(at, keyLine);
        // Past the line end just given to the anchor, if it had none; otherwise the same place as
        // before.
        at = anchor.end;
        added.begin = at;
        added.nameBegin = at;
        added.valueBegin = at + key.size() + 1;
        added.textEnd = added.valueBegin + number.size();
        added.end = added.textEnd + 2;
        // Before the insert into lines_, as the new entry already holds its final offsets and must
        // not be shifted.
        shiftAfter(index + 1, static_cast<std::ptrdiff_t>(keyLine.size()));
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index) + 1, added);
        return;
    }
    if (!bytes_.empty() && bytes_.back() != '\r' && bytes_.back() != '\n') {
        // The added line end belongs to the last indexed line only if that line reaches the end of
        // the text; an unterminated comment there has no entry.
        if (!lines_.empty() && lines_.back().end == bytes_.size()) {
            lines_.back().end += 2;
        }
        bytes_ += "\r\n";
    }
    Line head;
    head.kind = Line::Kind::Section;
    head.begin = bytes_.size();
    head.nameBegin = head.begin + 1;
    head.nameSize = section.size();
    head.textEnd = head.nameBegin + section.size() + 1;
    head.end = head.textEnd + 2;
    bytes_.append("[").append(section).append("]\r\n");
    // Taken after the header is appended, so the key's offsets start where the header line ends.
    added.begin = bytes_.size();
    added.nameBegin = added.begin;
    added.valueBegin = added.begin + key.size() + 1;
    added.textEnd = added.valueBegin + number.size();
    added.end = added.textEnd + 2;
    bytes_.append(keyLine);
    lines_.push_back(head);
    lines_.push_back(added);
}

// Follows symbolic links; a folder, pipe or device counts as no file.
bool FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// An empty result stands for an empty file as well as for one that could not be opened or read.
std::string ReadWholeFile(const std::string& path) {
    RegularFile file(path);
    std::string bytes;
    if (!file.IsOpen() || !file.ReadRest(bytes)) {
        return {};
    }
    return bytes;
}

void WriteProfileBytes(const std::string& path, const std::string& bytes) {
    // A pipe, device or socket in the file's place is left alone rather than written into.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        throw FileError("Unable to write to " + path);
    }
    AtomicFileWriter file(path);
    // The steps run in this order and stop at the first failure; each gives the same error.
    if (!file.Begin() || !file.Write(bytes) || !file.Commit()) {
        throw FileError("Unable to write to " + path);
    }
}

}  // namespace orvenda
