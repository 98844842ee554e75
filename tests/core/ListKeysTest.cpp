#include "core/ListKeys.h"

#include <gtest/gtest.h>

namespace orvenda {
namespace {

TEST(ListKeysTest, KeysMoveTheSelectedLineWithinTheLinesThereAre) {
    const struct {
        const char* name;
        ListKey key;
        // A page key moves by page - 1 lines but at least by one: from 2, PageDown gives 8 with
        // page 7 and 3 with page 1. A from past the end is pulled back first: 9 among 5 lines
        // counts as 4, so Up gives 3.
        int from, lines, page;
        int expected;
    } cases[] = {
        {"down from the header to the first record", ListKey::Down, 0, 5, 6, 1},
        {"up from the first record to the header", ListKey::Up, 1, 5, 6, 0},
        {"up on the header stays there", ListKey::Up, 0, 5, 6, 0},
        {"down on the last line stays there", ListKey::Down, 4, 5, 6, 4},
        {"page down keeps the old line in sight", ListKey::PageDown, 2, 100, 7, 8},
        {"page up", ListKey::PageUp, 50, 100, 7, 44},
        {"page up stops at the header", ListKey::PageUp, 3, 100, 7, 0},
        {"page down stops at the last line", ListKey::PageDown, 97, 100, 7, 99},
        {"a one-line page still moves", ListKey::PageDown, 2, 100, 1, 3},
        {"home", ListKey::Home, 40, 100, 7, 0},
        {"end", ListKey::End, 3, 100, 7, 99},
        {"a line past the end (a record deleted) counts as the last", ListKey::Up, 9, 5, 6, 3},
        {"the header alone", ListKey::Down, 0, 1, 6, 0},
        {"no lines at all", ListKey::Down, 0, 0, 6, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyedLine(c.key, c.from, c.lines, c.page), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace orvenda
