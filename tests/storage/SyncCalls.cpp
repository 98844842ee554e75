/*
 * Replaces fsync so that a living SyncWatch sees each call. OnSync records what the descriptor and
 * the watched path hold at that moment, then fails with the chosen errno or passes the call to the
 * kernel. With no watch alive, calls go straight to the kernel.
 */
#include "SyncCalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

namespace orvenda::test {
namespace {

// Holds one watch at a time: the constructor overwrites it and the destructor clears it.
SyncWatch* watch = nullptr;

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string descriptorBytes(int fd) {
    std::string bytes;
    char piece[65536];
    for (off_t at = 0;; at += static_cast<off_t>(sizeof piece)) {
        const ssize_t n = ::pread(fd, piece, sizeof piece, at);
        if (n <= 0) {
            return bytes;
        }
        bytes.append(piece, static_cast<std::size_t>(n));
    }
}

}  // namespace

SyncWatch::SyncWatch(std::string watchedPath, int failWith)
    : watchedPath_(std::move(watchedPath)), failWith_(failWith) {
    watch = this;
}

SyncWatch::~SyncWatch() {
    watch = nullptr;
}

int OnSync(int fd) {
    // Zeroed, so after a failed fstat the mode matches neither a folder nor a regular file.
    struct stat info {};
    SyncCall call;
    call.folder = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    if (S_ISREG(info.st_mode)) {
        // The writer's descriptor may be write-only: read the file through a descriptor of our own.
        const int reader = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY);
        if (reader >= 0) {
            call.bytes = descriptorBytes(reader);
            ::close(reader);
        }
    }
    call.watchedBytes = fileBytes(watch->watchedPath_);
    // Recorded before the outcome is decided, so refused calls are listed too.
    watch->calls_.push_back(std::move(call));
    if (watch->failWith_ != 0) {
        errno = watch->failWith_;
        return -1;
    }
    // Calling fsync here would land in the replacement below and recurse.
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

}  // namespace orvenda::test

// Takes the place of the C library's fsync for the whole test program.
extern "C" int fsync(int fd) {
    if (orvenda::test::watch != nullptr) {
        return orvenda::test::OnSync(fd);
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}
