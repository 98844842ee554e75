/*
 * Names, reads, writes and locks the per-list files of the state folder. Reading is bounded and
 * accepts only regular files of the effective user, while writing makes the folders and then hands
 * the text to AtomicFileWriter. AppendStateField produces the fields that StateFieldReader takes
 * back, so the two must agree byte for byte.
 */
#include "storage/StateFileFormat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/Fnv1a.h"
#include "storage/AtomicWrite.h"
#include "storage/FileError.h"
#include "storage/RegularFile.h"

namespace orvenda {

std::string ListStateFileName(std::string_view listFile, std::string_view folder,
                              std::string_view kind) {
    const std::uint64_t hash = Fnv1a(listFile);
    char name[32];
    // Sixteen digits, the dot and the NUL take 18 of the 32 bytes.
    std::snprintf(name, sizeof name, "%016llx.", static_cast<unsigned long long>(hash));
    return std::string(folder) + "/" + name + std::string(kind);
}

// The name "uid" with the bytes "ab" becomes "uid 2:ab\n". The length lets the bytes hold colons
// and newlines without escaping.
void AppendStateField(std::string& out, std::string_view name, std::string_view bytes) {
    out += name;
    out += ' ';
    out += std::to_string(bytes.size());
    out += ':';
    out += bytes;
    out += '\n';
}

std::optional<std::string> ReadStateFile(const std::string& path, std::size_t largest) {
    RegularFile file(path, RegularFile::Links::Refused);
    if (!file.IsOpen() || file.Info().st_uid != ::geteuid() || file.Info().st_size < 0 ||
        static_cast<std::uint64_t>(file.Info().st_size) > largest) {
        return std::nullopt;
    }
    std::string text;
    text.reserve(static_cast<std::size_t>(file.Info().st_size));
    char buffer[65536];
    // Read gives 0 at the end of the file and a negative number on failure, which discards what
    // was read so far.
    for (ssize_t got; (got = file.Read(buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > largest) {
            return std::nullopt;  // grown while read
        }
    }
    return text;
}

void WriteStateFile(const std::string& path, const std::string& text) {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        // mkdir -p, private to the user like the rest of the state folder.
        const std::string folder = path.substr(0, slash);
        // Makes each parent in turn: for "/a/b/c" the parts are "/a", "/a/b" and, when find gives
        // npos, the whole folder. A part that exists already is no error.
        for (std::size_t at = 1; at != std::string::npos;) {
            at = folder.find('/', at + 1);
            const std::string part = folder.substr(0, at);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
                throw FileError("Cannot create file \"" + path + "\". " + std::strerror(errno));
            }
        }
    }
    AtomicFileWriter writer(path);
    writer.InPrivateFolder();
    // The || stops at the first step that fails, so Commit is not reached after a failed Write.
    if (!writer.Begin() || !writer.Write(text) || !writer.Commit()) {
        throw FileError("Cannot create file \"" + path + "\". " +
                        std::strerror(writer.Failure().error));
    }
}

int OpenStateLock(const std::string& path, bool create) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A link, a pipe or anything else not ours at the name is no lock anyone holds: it goes,
        // and a file of our own takes its place. Nothing is followed, nothing waits.
        struct stat named {};
        if (::lstat(path.c_str(), &named) == 0 &&
            (!S_ISREG(named.st_mode) || named.st_uid != ::geteuid())) {
            // Without create nothing is removed, and a directory is left alone in either case.
            if (!create || S_ISDIR(named.st_mode) || ::unlink(path.c_str()) != 0) {
                return -1;
            }
        }
        const int fd =
            ::open(path.c_str(),
                   O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
        if (fd < 0) {
            if (errno == ELOOP || errno == EEXIST) {
                continue;  // put there between the look and the open
            }
            return -1;
        }
        struct stat info {};
        // The opened descriptor is checked as well, since the name may have changed hands after
        // lstat. The caller owns the descriptor returned.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

}  // namespace orvenda
