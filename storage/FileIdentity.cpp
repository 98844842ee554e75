/*
 * Decides whether a file still holds what was last seen of it, at the least cost. A stat is
 * compared first, and the bytes are read and hashed only when the stat differs but the size is the
 * same. StreamHash does the hashing in fixed blocks, so a hash gathered during an earlier read or
 * write can be compared with one made here from the file.
 */
#include "storage/FileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "storage/RegularFile.h"

namespace orvenda {

// The old state goes into the mix, so the order of blocks counts. std::hash promises equal results
// only within one run of the program, so these hashes must not be stored for a later run.
void StreamHash::block(std::string_view b) {
    const std::uint64_t h = std::hash<std::string_view>{}(b);
    state_ = (state_ ^ (h + 0x9e3779b97f4a7c15u + (state_ << 6) + (state_ >> 2))) * 0x100000001b3u;
}

// Blocks are cut at multiples of kBlock in the stream, not at the ends of calls. Feeding 100000
// bytes and then 40000 hashes 65536 and keeps 34464; the second call adds 31072 to complete a
// block and keeps 8928, just as one call with 140000 would.
void StreamHash::Feed(std::string_view bytes) {
    size_ += bytes.size();
    if (!pending_.empty()) {
        const std::size_t take = std::min(kBlock - pending_.size(), bytes.size());
        pending_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (pending_.size() < kBlock) {
            return;
        }
        block(pending_);
        pending_.clear();
    }
    // Whole blocks straight from the caller's bytes; only a tail is copied.
    while (bytes.size() >= kBlock) {
        block(bytes.substr(0, kBlock));
        bytes.remove_prefix(kBlock);
    }
    pending_.assign(bytes);
}

// Mixes in the unfinished tail without changing the state, so more bytes may be fed afterwards.
std::uint64_t StreamHash::Value() const {
    std::uint64_t v = state_;
    if (!pending_.empty()) {
        v = (v ^ std::hash<std::string_view>{}(pending_)) * 0x100000001b3u;
    }
    return v ^ size_;
}

// Leaves hashed false; whoever has read or written the bytes must add the hash.
FileIdentity IdentityOfStat(const struct stat& info) {
    FileIdentity id;
    id.known = true;
    id.device = info.st_dev;
    id.inode = info.st_ino;
    id.size = static_cast<std::uint64_t>(info.st_size);
    id.modifiedSeconds = info.st_mtim.tv_sec;
    id.modifiedNanoseconds = info.st_mtim.tv_nsec;
    return id;
}

FileIdentity StatIdentity(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return {};
    }
    return IdentityOfStat(info);
}

// The hashes are left out of the comparison. Two unknown identities are equal.
bool SameLook(const FileIdentity& a, const FileIdentity& b) {
    return a.known == b.known && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modifiedSeconds == b.modifiedSeconds && a.modifiedNanoseconds == b.modifiedNanoseconds;
}

namespace {

// The hash of a regular file's bytes, or false when it cannot be read whole.
bool hashFile(const std::string& path, std::uint64_t& hash) {
    RegularFile file(path);
    if (!file.IsOpen()) {
        return false;
    }
    StreamHash h;
    std::string buffer(1 << 20, '\0');
    for (;;) {
        const ssize_t n = file.Read(buffer.data(), buffer.size());
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        h.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    hash = h.Value();
    return true;
}

}  // namespace

bool FileChangedSince(const std::string& path, const FileIdentity& seen) {
    if (!seen.known) {
        return false;
    }
    const FileIdentity now = StatIdentity(path);
    if (!now.known) {
        return false;
    }
    if (SameLook(now, seen)) {
        return false;
    }
    // Touched, copied back or replaced by the same bytes: nothing would be lost.
    std::uint64_t hash = 0;
    // The order saves work: another size settles it without opening the file. With equal sizes, a
    // missing hash or a failed read counts as changed, since sameness cannot be shown.
    if (now.size != seen.size || !seen.hashed || !hashFile(path, hash)) {
        return true;
    }
    return hash != seen.hash;
}

}  // namespace orvenda
