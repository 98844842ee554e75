/*
 * Loops over pwrite, dropping the bytes each call took and moving the offset by the same amount,
 * so the descriptor's own file position is neither used nor moved.
 */
#include "storage/WriteAll.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace orvenda {

bool WriteAllAt(int fd, std::string_view bytes, off_t at) {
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

}  // namespace orvenda
