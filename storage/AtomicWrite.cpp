#include "storage/AtomicWrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orvenda {

namespace {

constexpr const char* kTempSuffix = ".tmp";
constexpr std::size_t kNamePrefixMax = 80;  // bytes of the file's name kept in the temporary's
// Cause of a refused link, in the system's encoding like its own texts.
constexpr const char* kForeignLinkCause = "Ссылка в общей папке принадлежит другому пользователю";

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::uint64_t fnv1a(std::string_view s) {
    std::uint64_t h = 0xcbf29ce484222325u;
    for (const char c : s) {
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    }
    return h;
}

// ".NAME~HASH-" for target: the part that names the file, shared by all its temporaries.
std::string temporaryStem(const std::string& target) {
    const std::string name = nameOf(target);
    std::size_t keep = std::min(name.size(), kNamePrefixMax);
    // Never cut a UTF-8 character in two.
    while (keep > 0 && keep < name.size() &&
           (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
        --keep;
    }
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a(name)));
    return "." + name.substr(0, keep) + "~" + hash + "-";
}

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);  // makes the rename itself durable; a failure here loses nothing written
        ::close(fd);
    }
}

// Removes the temporaries of earlier saves of target left by processes that no longer run:
// only regular files of ours that follow our naming exactly.
void removeStaleTemporaries(const std::string& target) {
    const std::string folder = folderOf(target);
    const std::string stem = temporaryStem(target);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= stem.size() + 4 || name.compare(0, stem.size(), stem) != 0 ||
            name.compare(name.size() - 4, 4, kTempSuffix) != 0) {
            continue;
        }
        // PID-SERIAL.tmp
        const std::string rest = name.substr(stem.size(), name.size() - stem.size() - 4);
        const auto dash = rest.find('-');
        if (dash == std::string::npos || dash == 0 || dash + 1 == rest.size() ||
            rest.find_first_not_of("0123456789-") != std::string::npos ||
            rest.find('-', dash + 1) != std::string::npos) {
            continue;
        }
        const long pid = std::strtol(rest.substr(0, dash).c_str(), nullptr, 10);
        if (pid <= 0 || pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 ||
            errno != ESRCH) {
            continue;
        }
        const std::string path = folder + "/" + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::geteuid()) {
            ::unlink(path.c_str());
        }
    }
    ::closedir(dir);
}

// Copies the user.* attributes of the file at from onto the open file to.
void copyUserAttributes(const std::string& from, int to) {
    const ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
    if (size <= 0) {
        return;
    }
    std::vector<char> names(static_cast<std::size_t>(size));
    const ssize_t got = ::listxattr(from.c_str(), names.data(), names.size());
    for (ssize_t i = 0; i < got;) {
        const std::string name(names.data() + i);
        i += static_cast<ssize_t>(name.size()) + 1;
        if (name.rfind("user.", 0) != 0) {
            continue;
        }
        const ssize_t valueSize = ::getxattr(from.c_str(), name.c_str(), nullptr, 0);
        if (valueSize < 0) {
            continue;
        }
        std::vector<char> value(static_cast<std::size_t>(valueSize) + 1);
        const ssize_t n = ::getxattr(from.c_str(), name.c_str(), value.data(), value.size());
        if (n >= 0) {
            ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(n), 0);
        }
    }
}

bool writeAll(int fd, std::string_view bytes, off_t at) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        at += n;
    }
    return true;
}

bool readAll(int fd, std::string& out) {
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        out.append(chunk, static_cast<std::size_t>(n));
    }
}

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

std::string TemporaryNameFor(const std::string& target, long pid, unsigned serial) {
    const auto slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    return folder + temporaryStem(target) + std::to_string(pid) + "-" + std::to_string(serial) +
           kTempSuffix;
}

AtomicFileWriter::AtomicFileWriter(std::string path) : path_(std::move(path)), target_(path_) {}

AtomicFileWriter::~AtomicFileWriter() {
    discard();
}

bool AtomicFileWriter::fail(WriteStage stage, int error, std::string cause) {
    failure_ = {stage, error, std::move(cause)};
    discard();
    return false;
}

void AtomicFileWriter::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    bytes_.clear();
}

bool AtomicFileWriter::resolveLinks() {
    // Follows the links one by one, so that a link in a world-writable sticky folder owned by
    // neither the saver nor the folder's owner is refused, as the kernel refuses to follow it,
    // and a link that points nowhere gets its target created rather than being replaced.
    target_ = path_;
    for (int hops = 0;; ++hops) {
        struct stat link {};
        if (::lstat(target_.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            return true;
        }
        if (hops >= 40) {
            return fail(WriteStage::Create, ELOOP);
        }
        struct stat folder {};
        const std::string where = folderOf(target_);
        if (::stat(where.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 &&
            (folder.st_mode & S_IWOTH) != 0 && link.st_uid != ::geteuid() &&
            link.st_uid != folder.st_uid) {
            return fail(WriteStage::Create, EACCES, kForeignLinkCause);
        }
        std::string to(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(target_.c_str(), to.data(), to.size());
        if (n < 0) {
            return fail(WriteStage::Create, errno);
        }
        to.resize(static_cast<std::size_t>(n));
        target_ = to.empty() || to[0] == '/' ? to : where + "/" + to;
    }
}

bool AtomicFileWriter::Begin() {
    if (path_.empty()) {
        return fail(WriteStage::Create, ENOENT);
    }
    if (!resolveLinks()) {
        return false;
    }

    struct stat old {};
    const bool exists = ::stat(target_.c_str(), &old) == 0;
    if (exists) {
        if (S_ISDIR(old.st_mode)) {
            return fail(WriteStage::Create, EISDIR);
        }
        // A rename would replace a read-only file without complaint; keep its protection.
        if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
            return fail(WriteStage::Create, errno);
        }
        if (!S_ISREG(old.st_mode)) {
            // A device or pipe cannot be replaced by renaming; write into it as it is. A pipe
            // without a reader is refused at once instead of waiting for one.
            fd_ = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_TRUNC | O_CLOEXEC);
            if (fd_ < 0) {
                return fail(WriteStage::Create, errno);
            }
            ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
            direct_ = true;
            return true;
        }
        // Another name of the same file would keep the old bytes after a rename.
        if (old.st_nlink > 1) {
            inPlace_ = true;
            return true;
        }
    }
    removeStaleTemporaries(target_);
    return openTemporary(exists, old);
}

bool AtomicFileWriter::openTemporary(bool exists, const struct stat& old) {
    static std::atomic<unsigned> serial{0};
    for (unsigned attempt = 0; fd_ < 0; ++attempt) {
        temp_ = TemporaryNameFor(target_, ::getpid(), serial++);
        // Private from its first moment: nobody can open it before it has the old file's mode.
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            const int error = errno;
            temp_.clear();
            if (error == EEXIST && attempt < 100) {
                continue;
            }
            // A folder that cannot be written, holding a file that can: write the file itself.
            if (exists && (error == EACCES || error == EPERM || error == EROFS)) {
                inPlace_ = true;
                return true;
            }
            return fail(WriteStage::Create, error);
        }
    }
    if (!exists) {
        ::fchmod(fd_, 0666 & ~currentUmask());
        return true;
    }
    if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
        ::fchown(fd_, old.st_uid, old.st_gid) != 0) {
        // The saver cannot give the file its owner or group back: a rename would take it from
        // them. Write it in place instead.
        ::close(fd_);
        fd_ = -1;
        ::unlink(temp_.c_str());
        temp_.clear();
        inPlace_ = true;
        return true;
    }
    if (::fchmod(fd_, old.st_mode & 07777) != 0) {
        return fail(WriteStage::Create, errno);
    }
    copyUserAttributes(target_, fd_);
    return true;
}

bool AtomicFileWriter::Write(std::string_view bytes) {
    if (inPlace_) {
        bytes_.append(bytes);
        return true;
    }
    if (fd_ < 0) {
        return false;
    }
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(WriteStage::Write, errno);
        }
        if (n == 0) {
            return fail(WriteStage::Write, ENOSPC);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool AtomicFileWriter::commitInPlace() {
    const int fd = ::open(target_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return fail(WriteStage::Create, errno);
    }
    std::string oldBytes;
    if (!readAll(fd, oldBytes)) {
        const int error = errno;
        ::close(fd);
        return fail(WriteStage::Create, error);
    }
    // A copy of the old bytes beside the file while it is rewritten, where the folder takes
    // one; it is private unless it could be given the file's own group.
    const std::string backup = target_ + "~";
    bool backedUp = false;
    struct stat info {};
    ::fstat(fd, &info);
    const int b =
        ::open(backup.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (b >= 0) {
        const bool groupKept = info.st_gid == ::getegid() || ::fchown(b, -1, info.st_gid) == 0;
        ::fchmod(b, info.st_mode & (groupKept ? 0660 : 0600));
        backedUp = writeAll(b, oldBytes, 0) && ::fsync(b) == 0;
        ::close(b);
        if (!backedUp) {
            ::unlink(backup.c_str());
        }
    }
    const bool written = writeAll(fd, bytes_, 0) &&
                         ::ftruncate(fd, static_cast<off_t>(bytes_.size())) == 0 &&
                         ::fsync(fd) == 0;
    if (!written) {
        const int error = errno;
        // Put the old bytes back; the copy beside the file stays if even that fails.
        const bool restored = writeAll(fd, oldBytes, 0) &&
                              ::ftruncate(fd, static_cast<off_t>(oldBytes.size())) == 0 &&
                              ::fsync(fd) == 0;
        ::close(fd);
        if (restored && backedUp) {
            ::unlink(backup.c_str());
        }
        return fail(WriteStage::Write, error);
    }
    ::close(fd);
    if (backedUp) {
        ::unlink(backup.c_str());
    }
    bytes_.clear();
    return true;
}

bool AtomicFileWriter::Commit() {
    if (inPlace_) {
        inPlace_ = false;
        return commitInPlace();
    }
    if (fd_ < 0) {
        return false;
    }
    if (::fsync(fd_) != 0 && !(direct_ && (errno == EINVAL || errno == EROFS))) {
        return fail(WriteStage::Write, errno);
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        return fail(WriteStage::Write, errno);
    }
    if (direct_) {
        return true;
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        return fail(WriteStage::Create, errno);
    }
    temp_.clear();
    syncFolder(folderOf(target_));
    return true;
}

}  // namespace orvenda
