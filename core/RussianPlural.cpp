/*
 * Picks the noun form from the count's last two digits, ignoring its sign.
 */
#include "core/RussianPlural.h"

namespace orvenda {

PluralForm RussianPlural(long long count) {
    // Negated as unsigned, since negating the lowest long long would overflow.
    const unsigned long long n = count < 0 ? 0ULL - static_cast<unsigned long long>(count)
                                           : static_cast<unsigned long long>(count);
    const unsigned long long lastTwo = n % 100;
    const unsigned long long last = n % 10;
    // Tested first: 112 ends in 2 yet takes Many.
    if (lastTwo >= 11 && lastTwo <= 14) {
        return PluralForm::Many;
    }
    if (last == 1) {
        return PluralForm::One;
    }
    if (last >= 2 && last <= 4) {
        return PluralForm::Few;
    }
    return PluralForm::Many;
}

}  // namespace orvenda
