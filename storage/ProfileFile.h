#pragma once
// An INI (profile) file held as its bytes, read and changed the way the settings need.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvenda {

// The bytes are split into lines once, when the file is taken; reads look up that index and
// writes keep it up to date, so a large file costs one pass, not one per key.
class ProfileFile {
  public:
    ProfileFile() = default;
    explicit ProfileFile(std::string bytes);

    // The whole number under section/key, 0 when missing, empty, malformed or out of range.
    std::int32_t ReadInteger(std::string_view section, std::string_view key) const;
    // The key stands in its section, whatever its value.
    bool HasKey(std::string_view section, std::string_view key) const;
    // Replaces the value in place; adds a missing key at the end of its section and a missing
    // section at the end of the file; every other line stays as it stands.
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);

    const std::string& Bytes() const { return bytes_; }

    // A line that can matter to a lookup: a section, a key or other text. Blank and comment
    // lines are left out of the index. Offsets are into Bytes().
    struct Line {
        std::size_t begin = 0;
        std::size_t textEnd = 0;  // where the line end starts
        std::size_t end = 0;      // after the line end
        enum class Kind { Section, Key, Other } kind = Kind::Other;
        std::size_t nameBegin = 0;  // section or key name, blanks cut off
        std::size_t nameSize = 0;
        std::size_t valueBegin = 0;  // a key's value: from here to textEnd, as it stands
    };

  private:
    void shiftAfter(std::size_t index, std::ptrdiff_t delta);

    std::string bytes_;
    std::vector<Line> lines_;
};

bool FileExists(const std::string& path);  // a regular file; a folder does not count
// The whole file, or empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Through a temporary file renamed over the old one; throws FileError "Unable to write to %s".
void WriteProfileBytes(const std::string& path, const std::string& bytes);

}  // namespace orvenda
