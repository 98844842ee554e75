#pragma once
// The error a failed conversion throws; its message is the program's own, in Windows-1251.

#include <stdexcept>
#include <string>

namespace orvenda {

class ConversionError : public std::runtime_error {
  public:
    explicit ConversionError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace orvenda
