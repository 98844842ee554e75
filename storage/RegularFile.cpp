#include "storage/RegularFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvenda {

RegularFile::RegularFile(const std::string& path, Links links) {
    const bool follow = links == Links::Followed;
    // A socket cannot even be opened: say what it is rather than what open says.
    if (struct stat named{};
        (follow ? ::stat(path.c_str(), &named) : ::lstat(path.c_str(), &named)) == 0 &&
        !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode) && !S_ISLNK(named.st_mode)) {
        notRegular_ = true;
        return;
    }
    // Without O_NONBLOCK a pipe put there since would wait for a writer that never comes.
    const int fd =
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        error_ = errno;
        return;
    }
    if (::fstat(fd, &info_) != 0) {
        error_ = errno;
        ::close(fd);
        return;
    }
    if (S_ISDIR(info_.st_mode)) {
        error_ = EISDIR;
        ::close(fd);
        return;
    }
    if (!S_ISREG(info_.st_mode)) {
        notRegular_ = true;
        ::close(fd);
        return;
    }
    // Reads of a regular file never wait anyway; plain blocking reads keep EAGAIN out.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::string RegularFile::Cause() const {
    if (notRegular_) {
        return kNotRegularFileCause;
    }
    return std::strerror(error_);
}

ssize_t RegularFile::Read(char* to, std::size_t size) {
    if (fd_ < 0) {
        return -1;
    }
    for (;;) {
        const ssize_t n = ::read(fd_, to, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error_ = errno;
        }
        return n;
    }
}

bool RegularFile::ReadRest(std::string& out) {
    char chunk[65536];
    for (;;) {
        const ssize_t n = Read(chunk, sizeof chunk);
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        out.append(chunk, static_cast<std::size_t>(n));
    }
}

}  // namespace orvenda
