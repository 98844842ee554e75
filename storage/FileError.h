#pragma once
// The error a file that cannot be read or written throws, with the program's message.

#include <stdexcept>
#include <string>

namespace orvenda {

class FileError : public std::runtime_error {
  public:
    explicit FileError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace orvenda
