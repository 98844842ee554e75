/*
 * Keeps a small text record of an in-place save, so that a save cut short can be found and undone
 * later. The record holds the file's real path, the path of a copy of its old bytes, and the size
 * and hash of the old and the new contents. FindInterruptedSave reads it, checks that no save
 * holds the locks, and compares the file with both contents. A file that matches neither is
 * reported if its copy still matches. RestoreInterruptedSave then puts the copy's bytes back, and
 * ForgetSave clears away copy and record.
 */
#include "storage/SaveJournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Fnv1a.h"
#include "storage/FileError.h"
#include "storage/FileIdentity.h"
#include "storage/RegularFile.h"
#include "storage/UserFolders.h"
#include "storage/WriteAll.h"

namespace orvenda {

namespace {

// The newline is part of the match: without it a text beginning "orvenda save 12" would pass as
// well.
constexpr std::string_view kHeader = "orvenda save 1\n";
constexpr std::size_t kLargestRecord = 64 * 1024;

// "/a/b.tmp" gives "/a" and "b.tmp" gives ".". For "/b.tmp" the slash is at 0, where substr would
// give an empty name that cannot be opened, hence "/".
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Syncing a file does not cover its name, so a rename or unlink needs its folder synced to survive
// a power cut.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Sixteen digits and the closing NUL fill the 17 bytes exactly; the padding keeps names and
// records of one width.
std::string hex(std::uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

// A name with a part nobody can guess.
std::string randomPart() {
    unsigned char bytes[8];
    // A short or failed read gives an empty string, which WriteSaveRecord takes as a failure.
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        return {};
    }
    std::string out;
    for (const unsigned char b : bytes) {
        out += "0123456789abcdef"[b >> 4];
        out += "0123456789abcdef"[b & 15];
    }
    return out;
}

// The whole bytes of a regular file of the saver's own, and its descriptor kept open in file.
bool readOwn(RegularFile& file, std::string& bytes, std::size_t limit) {
    // The size is checked before the bytes are read, so an oversized file costs no memory.
    // SIZE_MAX as limit means no bound.
    return file.IsOpen() && file.Info().st_uid == ::geteuid() &&
           static_cast<std::uint64_t>(file.Info().st_size) <= limit && file.ReadRest(bytes);
}

std::uint64_t hashOf(std::string_view bytes) {
    StreamHash h;
    h.Feed(bytes);
    return h.Value();
}

// Eats the text from the front. A failed Field may have eaten part of its input already, so a
// caller has to give up after the first failure.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}
    bool Literal(std::string_view s) {
        // substr stops at the end of the text, so a text shorter than s compares unequal and is
        // not read past its end.
        if (text_.substr(0, s.size()) != s) {
            return false;
        }
        text_.remove_prefix(s.size());
        return true;
    }
    // "name LENGTH\nBYTES\n"
    std::optional<std::string> Field(std::string_view name) {
        std::uint64_t length = 0;
        // The length is held against what is left after its newline, so a cut record is refused.
        // Since bytes are counted, a path may itself hold spaces or newlines: "file 4\n/a/b\n"
        // gives "/a/b".
        if (!Literal(name) || !Literal(" ") || !Number(length, 10) || !Literal("\n") ||
            length > text_.size()) {
            return std::nullopt;
        }
        std::string value(text_.substr(0, length));
        text_.remove_prefix(length);
        if (!Literal("\n")) {
            return std::nullopt;
        }
        return value;
    }
    bool Number(std::uint64_t& v, int base) {
        const auto [end, error] =
            std::from_chars(text_.data(), text_.data() + text_.size(), v, base);
        // from_chars skips no blanks and reports a value too big for 64 bits as an error. It stops
        // at the first character that is no digit: "1250 0f" in base 10 gives 1250 and leaves "
        // 0f".
        if (error != std::errc() || end == text_.data()) {
            return false;
        }
        text_.remove_prefix(static_cast<std::size_t>(end - text_.data()));
        return true;
    }
    bool AtEnd() const { return text_.empty(); }

  private:
    std::string_view text_;
};

}  // namespace

// One path gives one name, so a newer record replaces the older. Two paths could share a hash,
// which is why FindInterruptedSave also compares the path inside the record.
std::string SaveRecordPath(std::string_view realFile, const std::string& folder) {
    return folder + "/save-" + hex(Fnv1a(realFile)) + ".record";
}

// ParseSaveRecord expects these lines in just this order and spelling; change both together.
std::string FormatSaveRecord(const InterruptedSave& save) {
    std::string text(kHeader);
    text += "file " + std::to_string(save.file.size()) + "\n" + save.file + "\n";
    text += "copy " + std::to_string(save.copy.size()) + "\n" + save.copy + "\n";
    text += "old " + std::to_string(save.oldSize) + " " + hex(save.oldHash) + "\n";
    text += "new " + std::to_string(save.newSize) + " " + hex(save.newHash) + "\n";
    return text;
}

std::optional<InterruptedSave> ParseSaveRecord(std::string_view text) {
    Reader in(text);
    if (!in.Literal(kHeader)) {
        return std::nullopt;
    }
    InterruptedSave save;
    auto file = in.Field("file");
    auto copy = file ? in.Field("copy") : std::nullopt;
    // copy is only tried once file was read, so a missing file field shows here as a missing copy,
    // and file is not dereferenced while empty.
    if (!copy || file->empty() || copy->empty()) {
        return std::nullopt;
    }
    save.file = std::move(*file);
    save.copy = std::move(*copy);
    // The || chain stops at the first mismatch, which keeps the reads in written order. AtEnd
    // refuses any bytes after the last newline.
    if (!in.Literal("old ") || !in.Number(save.oldSize, 10) || !in.Literal(" ") ||
        !in.Number(save.oldHash, 16) || !in.Literal("\nnew ") || !in.Number(save.newSize, 10) ||
        !in.Literal(" ") || !in.Number(save.newHash, 16) || !in.Literal("\n") || !in.AtEnd()) {
        return std::nullopt;
    }
    return save;
}

// The new record gets its final name only by the rename, so a reader at path finds the old record
// or the new one, not half of either.
bool WriteSaveRecord(const std::string& path, const InterruptedSave& save) {
    const std::string text = FormatSaveRecord(save);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string random = randomPart();
        if (random.empty()) {
            return false;
        }
        // "save-HASH-RANDOM.tmp", which the next save of the file removes if a kill leaves it.
        const std::string temp = path.substr(0, path.rfind('.')) + "-" + random + ".tmp";
        const int fd = ::open(
            temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Only a taken name is worth another random part; other errors end the attempts at
            // once.
            if (errno == EEXIST) {
                continue;
            }
            return false;
        }
        ::flock(fd, LOCK_EX | LOCK_NB);
        // Synced before the rename, or a crash could leave the final name on bytes that never
        // reached the disk.
        const bool written = WriteAllAt(fd, text, 0) && ::fsync(fd) == 0;
        ::close(fd);
        if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
            ::unlink(temp.c_str());
            return false;
        }
        syncFolder(folderOf(path));
        return true;
    }
    return false;
}

std::optional<InterruptedSave> ReadSaveRecord(const std::string& path) {
    RegularFile file(path, RegularFile::Links::Refused);
    std::string text;
    if (!readOwn(file, text, kLargestRecord)) {
        return std::nullopt;
    }
    return ParseSaveRecord(text);
}

std::string RealPathOf(const std::string& path) {
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real) == nullptr) {
        return path;
    }
    return real;
}

bool CopyIsWhole(const InterruptedSave& save) {
    RegularFile copy(save.copy, RegularFile::Links::Refused);
    std::string bytes;
    // The cheap size comparison comes first, so bytes of another length are not hashed.
    return readOwn(copy, bytes, SIZE_MAX) && bytes.size() == save.oldSize &&
           hashOf(bytes) == save.oldHash;
}

bool SaveRunning(const InterruptedSave& save) {
    // A save holds its copy locked from before its record is written until after it is gone,
    // and the file itself while it writes it.
    const auto held = [](const std::string& path, int how) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        // A shared lock is refused only while someone holds an exclusive one, so two askers do not
        // take each other for a save. This open has a lock of its own, so a save in this same
        // process is noticed too. If the lock is granted, the close gives it back.
        const bool busy = ::flock(fd, how | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        return busy;
    };
    return held(save.copy, LOCK_SH) || held(save.file, LOCK_SH);
}

std::optional<InterruptedSave> FindInterruptedSave(const std::string& path) {
    const std::string folder = ExistingPrivateStateFolder();
    if (folder.empty()) {
        return std::nullopt;  // no records kept, or none that could be trusted
    }
    const std::string real = RealPathOf(path);
    const std::string recordPath = SaveRecordPath(real, folder);
    std::optional<InterruptedSave> save = ReadSaveRecord(recordPath);
    if (!save || save->file != real) {
        return std::nullopt;
    }
    // A save still going on, in another process or this one, is no save cut short.
    if (SaveRunning(*save)) {
        return std::nullopt;
    }
    RegularFile file(real);
    std::string bytes;
    if (!file.IsOpen() || !file.ReadRest(bytes)) {
        return std::nullopt;  // asked again once the file can be read
    }
    // Asked a second time because a save may have started after the first look; its half-written
    // bytes would otherwise pass for an interrupted save.
    if (SaveRunning(*save)) {
        return std::nullopt;  // began while the file was read: what was read is its work
    }
    const std::uint64_t hash = hashOf(bytes);
    // With an old size of 100 and a new one of 120, a file of 110 bytes is neither. One of 120
    // bytes with an old tail has the right size, and the hash tells it apart.
    const bool whole = (bytes.size() == save->oldSize && hash == save->oldHash) ||
                       (bytes.size() == save->newSize && hash == save->newHash);
    // Either nothing needs restoring or nothing is left to restore from, so the record has no more
    // use.
    if (whole || !CopyIsWhole(*save)) {
        ForgetSave(*save);
        return std::nullopt;
    }
    return save;
}

void RestoreInterruptedSave(const InterruptedSave& save) {
    RegularFile copy(save.copy, RegularFile::Links::Refused);
    std::string bytes;
    // Checked again here, since the copy may have changed after FindInterruptedSave saw it, and
    // before the damaged file is opened for writing.
    if (!readOwn(copy, bytes, SIZE_MAX) || bytes.size() != save.oldSize ||
        hashOf(bytes) != save.oldHash) {
        throw FileError("Cannot open file \"" + save.copy + "\". " +
                        (copy.IsOpen() ? "Копия прежнего содержимого повреждена" : copy.Cause()));
    }
    // Opened without O_TRUNC, so the file keeps its bytes until the lock and type checks below
    // have passed.
    const int fd = ::open(save.file.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw FileError("Cannot create file \"" + save.file + "\". " + std::strerror(errno));
    }
    // Never while a save writes the file (it holds it locked so).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        throw FileError("Cannot create file \"" + save.file + "\". " + std::strerror(EBUSY));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw FileError("Cannot create file \"" + save.file + "\". " + kNotRegularFileCause);
    }
    // The truncation cuts what a longer new content left behind: 100 old bytes over a file of 120
    // leave 20 to drop. The sync must succeed before ForgetSave removes the only copy.
    const bool written = WriteAllAt(fd, bytes, 0) &&
                         ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        throw FileError("Stream write error");
    }
    ForgetSave(save);
}

void ForgetSave(const InterruptedSave& save) {
    // The copy goes first: a record left without its copy is dropped when next looked at (the
    // file is whole by then), while a copy left without its record would be a stray file.
    struct stat info {};
    // The path comes from a record, so only a regular file of the user's own is removed; lstat
    // looks at a link itself, not at its target.
    if (::lstat(save.copy.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_uid == ::geteuid() && ::unlink(save.copy.c_str()) == 0) {
        syncFolder(folderOf(save.copy));
    }
    const std::string folder = ExistingPrivateStateFolder();
    const std::string recordPath = SaveRecordPath(save.file, folder);
    // With an empty folder the path would begin "/save-", in the root folder, so nothing is
    // removed then.
    if (!folder.empty() && ::unlink(recordPath.c_str()) == 0) {
        syncFolder(folderOf(recordPath));
    }
}

}  // namespace orvenda
