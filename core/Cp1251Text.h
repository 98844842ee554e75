#pragma once
// Windows-1251 bytes <-> UTF-8 without Qt, for the files and formats that speak UTF-8.

#include <string>
#include <string_view>

namespace orvenda {

// Every byte as its character; the one unassigned byte (0x98) becomes "?".
std::string Utf8FromCp1251(std::string_view bytes);
// A character that Windows-1251 cannot hold, or a malformed UTF-8 sequence, becomes "?";
// replaced counts the "?" written for them (may be null).
std::string Cp1251FromUtf8(std::string_view utf8, std::size_t* replaced = nullptr);

}  // namespace orvenda
