// Blocks below and above the size from which they are mapped keep their bytes across every
// kind of resize, and a block that grows in place of pages keeps what it held.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/MappedBlocks.h"

namespace orvenda {
namespace {

TEST(MappedBlocks, ResizesKeepTheBytesAcrossTheMappedSize) {
    const std::size_t small = 1000;
    const std::size_t big = kMappedFrom * 3 + 17;
    struct Step {
        const char* name;
        std::size_t to;
    } steps[] = {
        {"small to a little larger", small * 2},
        {"small to mapped", big},
        {"mapped to larger mapped", big * 4},
        {"mapped to smaller mapped", kMappedFrom},
        {"mapped to small", small},
        {"small to exactly the mapped size", kMappedFrom},
        {"exactly mapped to just below", kMappedFrom - 1},
    };
    std::size_t size = small;
    char* p = static_cast<char*>(ResizeBlock(nullptr, 0, size));
    ASSERT_NE(p, nullptr);
    const auto fill = [](char* q, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            q[i] = static_cast<char>(i * 7 + 3);
        }
    };
    fill(p, size);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        char* q = static_cast<char*>(ResizeBlock(p, size, s.to));
        ASSERT_NE(q, nullptr);
        const std::size_t kept = std::min(size, s.to);
        for (std::size_t i = 0; i < kept; ++i) {
            ASSERT_EQ(q[i], static_cast<char>(i * 7 + 3)) << "byte " << i;
        }
        fill(q, s.to);  // the whole new size is writable
        p = q;
        size = s.to;
    }
    EXPECT_EQ(ResizeBlock(p, size, 0), nullptr);  // freed
}

TEST(MappedBlocks, ABlockFreesItselfAndGrowsWithItsBytes) {
    Block block(kMappedFrom);
    std::memset(block.data(), 'x', block.size());
    block.resize(kMappedFrom * 2);
    EXPECT_EQ(block.size(), kMappedFrom * 2);
    EXPECT_EQ(std::string(block.data(), 4), "xxxx");
    EXPECT_EQ(block.data()[kMappedFrom - 1], 'x');
    block.data()[kMappedFrom * 2 - 1] = 'y';
}

}  // namespace
}  // namespace orvenda
