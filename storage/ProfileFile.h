#pragma once
// An INI (profile) file held as its bytes, read and changed the way the settings need.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvenda {

class ProfileFile {
  public:
    ProfileFile() = default;
    explicit ProfileFile(std::string bytes) : bytes_(std::move(bytes)) {}

    // The whole number under section/key, 0 when missing, empty, malformed or out of range.
    std::int32_t ReadInteger(std::string_view section, std::string_view key) const;
    // Replaces the value in place; adds a missing key at the end of its section and a missing
    // section at the end of the file; every other line stays as it stands.
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);

    const std::string& Bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

bool FileExists(const std::string& path);  // a regular file; a folder does not count
// The whole file, or empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Through a temporary file renamed over the old one; throws FileError "Unable to write to %s".
void WriteProfileBytes(const std::string& path, const std::string& bytes);

}  // namespace orvenda
