#pragma once
// Writing a whole buffer to a descriptor at a place, however the system cuts it into pieces.

#include <sys/types.h>

#include <string_view>

namespace orvenda {

// Writes every byte from at onward (EINTR retried); false with errno set otherwise, ENOSPC where
// the system wrote nothing and gave no cause.
bool WriteAllAt(int fd, std::string_view bytes, off_t at);

}  // namespace orvenda
