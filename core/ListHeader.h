#pragma once
// Line 0 of the record list view, 52 Windows-1251 bytes. The "c" of "cобытия" is the Latin one.

#include <string_view>

namespace orvenda {

// 5 spaces, "Дата", 9 spaces, "Время", 5 spaces, "Тема cобытия", 12 spaces.
inline constexpr std::string_view ListHeader =
    "     \xC4\xE0\xF2\xE0         \xC2\xF0\xE5\xEC\xFF     "
    "\xD2\xE5\xEC\xE0 \x63\xEE\xE1\xFB\xF2\xE8\xFF            ";

static_assert(ListHeader.size() == 52);

}  // namespace orvenda
