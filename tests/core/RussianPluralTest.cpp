/*
 * Checks that RussianPluralWord picks among three word forms by a count's last digits: 21 and 1001
 * take the first, 11 and 111 the third, and -1 goes as 1 does.
 */
#include <gtest/gtest.h>

#include "core/RussianPlural.h"

namespace orvenda {
namespace {

TEST(RussianPlural, TheFormFollowsTheLastDigitsAsRussianCountsThem) {
    struct Row {
        long long count;
        const char* word;
    };
    const Row rows[] = {
        {0, "событий"},    {1, "событие"},       {2, "события"},   {4, "события"},
        {5, "событий"},    {10, "событий"},      {11, "событий"},  {12, "событий"},
        {14, "событий"},   {15, "событий"},      {21, "событие"},  {22, "события"},
        {25, "событий"},   {101, "событие"},     {111, "событий"}, {112, "событий"},
        {1001, "событие"}, {1000000, "событий"}, {-1, "событие"},  {-3, "события"},
    };
    for (const Row& row : rows) {
        // The count is added because many rows expect the same word, which alone would not tell
        // them apart.
        EXPECT_STREQ(RussianPluralWord(row.count, "событие", "события", "событий"), row.word)
            << row.count;
    }
}

}  // namespace
}  // namespace orvenda
