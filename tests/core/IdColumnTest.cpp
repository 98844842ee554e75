#include "core/IdColumn.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace orvenda {
namespace {

constexpr std::uint64_t kBase = 5'000'000'000;     // above four bytes itself
constexpr std::uint64_t kSpan = 4'294'967'296ULL;  // the first distance four bytes cannot hold

void expectSame(const IdColumn& column, const std::vector<std::uint64_t>& model) {
    ASSERT_EQ(column.size(), model.size());
    EXPECT_EQ(column.ToVector(), model);
    for (std::size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(column[i], model[i]) << "id " << i;
    }
}

// Each id comes back as it was given, whether it fits four bytes from the base or not; an id
// that does not fit turns the column to full ids without losing those before it.
TEST(IdColumn, GivesBackEveryIdAsGivenNearOrFarFromTheBase) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> ids;  // put in at the middle, one after another
        bool wide;
    } cases[] = {
        {"the base itself and the ids after it", {kBase, kBase + 1, kBase + 2}, false},
        {"the last distance four bytes hold", {kBase, kBase + kSpan - 1}, false},
        {"the first distance they cannot hold", {kBase + 3, kBase + kSpan, kBase + 7}, true},
        {"an id below the base", {kBase + 1, kBase - 1, kBase + 2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IdColumn column;
        column.Reset(kBase);
        std::vector<std::uint64_t> model;
        for (const std::uint64_t id : c.ids) {
            const std::size_t at = model.size() / 2;
            column.insert(at, id);
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), id);
            expectSame(column, model);
        }
        EXPECT_EQ(column.Wide(), c.wide);
        column.erase(0);
        model.erase(model.begin());
        expectSame(column, model);
        // A new base makes an empty column of near ids again.
        column.Reset(kBase);
        EXPECT_TRUE(column.empty());
        EXPECT_FALSE(column.Wide());
    }
}

TEST(IdColumn, AssignHoldsFarIdsInFull) {
    struct Case {
        const char* name;
        std::uint64_t step;
        bool wide;
    } cases[] = {
        {"ids close together", 1, false},
        {"the last of them past four bytes", kSpan / 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IdColumn column;
        column.Reset(kBase);
        const auto make = [&](std::size_t i) { return kBase + (2 - i) * c.step; };
        column.assign(3, make);
        expectSame(column, {make(0), make(1), make(2)});
        EXPECT_EQ(column.Wide(), c.wide);
    }
}

}  // namespace
}  // namespace orvenda
