#pragma once
// Which form a Russian noun takes after a count: "1 событие", "3 события", "5 событий".

namespace orvenda {

enum class PluralForm { One, Few, Many };

// One for 1, 21, 101 (not 11, 111); Few for 2-4, 22-24 (not 12-14); Many for the rest.
PluralForm RussianPlural(long long count);

// The word of the three that fits count.
inline const char* RussianPluralWord(long long count, const char* one, const char* few,
                                     const char* many) {
    switch (RussianPlural(count)) {
        case PluralForm::One:
            return one;
        case PluralForm::Few:
            return few;
        default:
            return many;
    }
}

}  // namespace orvenda
