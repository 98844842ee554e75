#pragma once
// What a file was when the program last read or wrote it, to tell whether another program
// has changed it since.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvenda {

// A hash of a byte stream that does not depend on how the stream is cut into pieces.
class StreamHash {
  public:
    void Feed(std::string_view bytes);
    std::uint64_t Value() const;
    std::uint64_t Size() const { return size_; }

  private:
    static constexpr std::size_t kBlock = 64 * 1024;
    void block(std::string_view b);

    std::string pending_;
    std::uint64_t state_ = 0x84222325cbf29ce4u;
    std::uint64_t size_ = 0;
};

struct FileIdentity {
    bool known = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool hashed = false;  // the hash covers the whole file
    std::uint64_t hash = 0;
};

// The identity of the file at path now (symbolic links followed), without its hash; unknown
// when there is none.
FileIdentity StatIdentity(const std::string& path);
// The identity a stat of the file gave, without its hash.
FileIdentity IdentityOfStat(const struct stat& info);
// Two looks saw the same file (device, inode, size and time), or no file both times.
bool SameLook(const FileIdentity& a, const FileIdentity& b);
// Whether the file at path differs from what was seen: a file of another size, time or inode
// whose bytes also differ. A file that is gone, or nothing seen, counts as unchanged.
bool FileChangedSince(const std::string& path, const FileIdentity& seen);

}  // namespace orvenda
