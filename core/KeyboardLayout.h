#pragma once
// The Russian and the Latin letter on the same key of a keyboard (ЙЦУКЕН over QWERTY), so a
// mnemonic answers the same key press in either layout.

namespace orvenda {

// The Latin character (lower case) on the key that carries the Cyrillic letter c (either case),
// or 0 when c is no letter of the Russian layout.
char32_t LatinOnKeyOf(char32_t c);
// The Cyrillic letter (lower case) on the key that carries the Latin character c (either case),
// or 0 when that key carries none.
char32_t CyrillicOnKeyOf(char32_t c);

}  // namespace orvenda
