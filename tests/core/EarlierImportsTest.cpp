// The events of earlier runs' imports, followed through edits by the texts of their records.
#include <gtest/gtest.h>

#include "core/ImportMerge.h"

namespace orvenda {
namespace {

TEST(EarlierImports, AnEditCarriesOneEventOfTheOldTextOver) {
    EarlierImports earlier;
    // Two events whose records had one text (each copy answers for one), a key given twice.
    earlier.Assign({{"twin-1", 7}, {"twin-2", 7}, {"one", 9}, {"twin-1", 5}});
    ASSERT_NE(earlier.Find("twin-1"), nullptr);
    EXPECT_EQ(*earlier.Find("twin-1"), 7u) << "the first entry of a key counts";
    EXPECT_EQ(earlier.Find("none"), nullptr);

    EXPECT_TRUE(earlier.FollowEdit(7, 8));
    EXPECT_EQ(*earlier.Find("twin-1") + *earlier.Find("twin-2"), 15u) << "one of the two moved";
    EXPECT_TRUE(earlier.FollowEdit(7, 8));
    EXPECT_EQ(*earlier.Find("twin-1"), 8u);
    EXPECT_EQ(*earlier.Find("twin-2"), 8u);
    EXPECT_FALSE(earlier.FollowEdit(7, 8)) << "no event of that text is left";
    // Edited again, and back to a text it had.
    EXPECT_TRUE(earlier.FollowEdit(9, 10));
    EXPECT_TRUE(earlier.FollowEdit(10, 9));
    EXPECT_EQ(earlier.Entries(),
              (std::vector<EarlierImports::Entry>{{"twin-1", 8}, {"twin-2", 8}, {"one", 9}}));

    earlier.Clear();
    EXPECT_TRUE(earlier.Empty());
    EXPECT_FALSE(earlier.FollowEdit(8, 1));
}

}  // namespace
}  // namespace orvenda
