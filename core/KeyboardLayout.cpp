/*
 * Looks a character up in one table of key pairs, from either side. Each lookup first lowers its
 * argument, since the table holds lower case alone, then scans the pairs and gives 0 when none
 * matches.
 */
#include "core/KeyboardLayout.h"

#include <array>
#include <utility>

namespace orvenda {
namespace {

// Row by row, as the keys lie.
constexpr std::array<std::pair<char32_t, char32_t>, 33> kKeys = {{
    {U'`', U'ё'}, {U'q', U'й'}, {U'w', U'ц'}, {U'e', U'у'}, {U'r', U'к'}, {U't', U'е'},
    {U'y', U'н'}, {U'u', U'г'}, {U'i', U'ш'}, {U'o', U'щ'}, {U'p', U'з'}, {U'[', U'х'},
    {U']', U'ъ'}, {U'a', U'ф'}, {U's', U'ы'}, {U'd', U'в'}, {U'f', U'а'}, {U'g', U'п'},
    {U'h', U'р'}, {U'j', U'о'}, {U'k', U'л'}, {U'l', U'д'}, {U';', U'ж'}, {U'\'', U'э'},
    {U'z', U'я'}, {U'x', U'ч'}, {U'c', U'с'}, {U'v', U'м'}, {U'b', U'и'}, {U'n', U'т'},
    {U'm', U'ь'}, {U',', U'б'}, {U'.', U'ю'},
}};

char32_t lowerCyrillic(char32_t c) {
    if (c >= U'А' && c <= U'Я') {
        return c + (U'а' - U'А');
    }
    // Ё lies outside the run from А to Я in Unicode, so the range test above misses it.
    return c == U'Ё' ? U'ё' : c;
}

char32_t lowerLatin(char32_t c) {
    return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
}

}  // namespace

char32_t LatinOnKeyOf(char32_t c) {
    c = lowerCyrillic(c);
    for (const auto& [latin, cyrillic] : kKeys) {
        if (cyrillic == c) {
            return latin;
        }
    }
    return 0;
}

char32_t CyrillicOnKeyOf(char32_t c) {
    // Only A to Z are lowered: '[' finds х, but '{' is in no pair and gives 0.
    c = lowerLatin(c);
    for (const auto& [latin, cyrillic] : kKeys) {
        if (latin == c) {
            return cyrillic;
        }
    }
    return 0;
}

}  // namespace orvenda
