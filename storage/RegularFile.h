#pragma once
// The one way our files are opened for reading: a regular file only, never a pipe that waits for
// a writer, a device that never ends or a socket.

#include <sys/stat.h>

#include <sys/types.h>
#include <cstddef>
#include <string>

namespace orvenda {

// The cause given, in the system's encoding like its own texts, for a path that names a pipe,
// device or socket.
inline constexpr char kNotRegularFileCause[] = "Это не обычный файл";

class RegularFile {
  public:
    // Whether a symbolic link at the path is followed: the files of the private state folder
    // are never read through one (ELOOP).
    enum class Links { Followed, Refused };

    // Opens path for reading without ever waiting; a folder gives EISDIR.
    explicit RegularFile(const std::string& path, Links links = Links::Followed);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // Why it is not open: the system's text for the error, or kNotRegularFileCause.
    std::string Cause() const;
    int Error() const { return error_; }               // errno, 0 for a file that is not regular
    const struct stat& Info() const { return info_; }  // as opened
    int Descriptor() const { return fd_; }

    // Up to size bytes (EINTR retried); 0 at the end, -1 on an error (Cause() tells it).
    ssize_t Read(char* to, std::size_t size);
    // The rest of the file appended to out; false on an error.
    bool ReadRest(std::string& out);

  private:
    int fd_ = -1;
    int error_ = 0;
    bool notRegular_ = false;
    struct stat info_ {};
};

}  // namespace orvenda
