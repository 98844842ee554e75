#pragma once
// The floors of opening and saving a list: plain reads, splits and writes of the same bytes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvenda::bench {

// A new folder under /tmp for one benchmark program's files.
inline std::string MakeBenchFolder(const char* name) {
    std::string pattern = std::string("/tmp/orvenda-") + name + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    return pattern;
}

// A folder made by MakeBenchFolder and removed with everything in it when this goes.
struct BenchFolder {
    std::filesystem::path path;

    explicit BenchFolder(const char* name) : path(MakeBenchFolder(name)) {}
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
};

inline std::string ReadAll(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    ::fstat(fd, &info);
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return bytes;
}

template <typename Line>
std::vector<Line> SplitOnLf(std::string_view text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const void* lf = std::memchr(text.data() + start, '\n', text.size() - start);
        const std::size_t end =
            lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
        const std::size_t cut = end > start && text[end - 1] == '\r' ? end - 1 : end;
        lines.emplace_back(text.substr(start, cut - start));
        start = end + 1;
    }
    return lines;
}

// The file read with 1 MiB reads, each line (cut at LF, a CR before it dropped) made one string
// of a list reserved for the given count: what any reader that keeps one string per line must do.
inline std::vector<std::string> ReadLinesInPieces(const std::string& path, std::size_t count) {
    std::vector<std::string> lines;
    lines.reserve(count);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::string buffer(kPiece, '\0');
    std::string partial;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), kPiece);
        if (n <= 0) {
            break;
        }
        std::string_view piece(buffer.data(), static_cast<std::size_t>(n));
        while (!piece.empty()) {
            const void* lf = std::memchr(piece.data(), '\n', piece.size());
            if (lf == nullptr) {
                partial.append(piece);
                break;
            }
            const auto end = static_cast<std::size_t>(static_cast<const char*>(lf) - piece.data());
            std::string_view line = piece.substr(0, end);
            if (!partial.empty()) {
                partial.append(line);
                line = partial;
            }
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            lines.emplace_back(line);
            partial.clear();
            piece.remove_prefix(end + 1);
        }
    }
    if (!partial.empty()) {
        lines.push_back(partial);
    }
    ::close(fd);
    return lines;
}

inline void WriteAll(const std::string& path, std::string_view bytes, bool sync) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0) {
            std::abort();
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (sync) {
        ::fsync(fd);
    }
    ::close(fd);
}

}  // namespace orvenda::bench
