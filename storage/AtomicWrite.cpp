#include "storage/AtomicWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace orvenda {

namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string tempNameFor(const std::string& target, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    const auto slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // Hidden, and beside the target so that the rename stays within one file system.
    return folder + "." + name + "." + std::to_string(::getpid()) + "-" +
           std::to_string(counter++) + "-" + std::to_string(attempt) + ".tmp";
}

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);  // makes the rename itself durable; a failure here loses nothing written
        ::close(fd);
    }
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::string path) : path_(std::move(path)), target_(path_) {}

AtomicFileWriter::~AtomicFileWriter() {
    discard();
}

bool AtomicFileWriter::fail(WriteStage stage, int error) {
    failure_ = {stage, error};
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
}

bool AtomicFileWriter::Begin() {
    if (path_.empty()) {
        return fail(WriteStage::Create, ENOENT);
    }
    struct stat link {};
    if (::lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // Replace the file the link points to, not the link.
        if (char* real = ::realpath(path_.c_str(), nullptr)) {
            target_ = real;
            std::free(real);
        }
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
            // A device or pipe cannot be replaced by renaming; write into it as it is.
            fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd_ < 0) {
                return fail(WriteStage::Create, errno);
            }
            direct_ = true;
            return true;
        }
    }

    for (unsigned attempt = 0; fd_ < 0; ++attempt) {
        temp_ = tempNameFor(target_, attempt);
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            const int error = errno;
            temp_.clear();
            if (error != EEXIST || attempt >= 100) {
                return fail(WriteStage::Create, error);
            }
        }
    }
    if (exists) {
        // The new file takes the old one's owner and permissions where the system allows.
        if (::fchown(fd_, old.st_uid, old.st_gid) != 0) {
            // Not permitted for another owner's file: it then belongs to us, as a new file would.
        }
        ::fchmod(fd_, old.st_mode & 07777);
    }
    return true;
}

bool AtomicFileWriter::Write(std::string_view bytes) {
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

bool AtomicFileWriter::Commit() {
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
