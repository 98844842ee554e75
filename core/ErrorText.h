#pragma once
// What the error box shows for an error's message.

#include <string>

namespace orvenda {

// The message with a "." added when its last byte sorts after "." (bytes compared unsigned).
std::string ErrorBoxText(std::string message);

}  // namespace orvenda
