/*
 * Applies the same insertions and erasures to a TieredVector and to a plain std::vector, and
 * requires equal contents afterwards. Fixed cases aim at the chunk borders and compare after every
 * step; a long random run follows, and then copying aside, iteration, shrinking and resizing are
 * checked on what it built.
 */
#include "core/TieredVector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace orvenda {
namespace {

using Vector = TieredVector<std::uint64_t>;
constexpr std::size_t kChunk = Vector::kChunk;

// A failed ASSERT leaves only this helper, so the calling test goes on to its next step.
void expectSame(const Vector& v, const std::vector<std::uint64_t>& model) {
    ASSERT_EQ(v.size(), model.size());
    for (std::size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(v[i], model[i]) << "value " << i;
    }
}

// Insertions and erasures at the places where the chunks and their rings meet, and anywhere,
// against a flat array doing the same.
TEST(TieredVector, HoldsWhatAFlatArrayHoldsThroughInsertionsAndErasuresAnywhere) {
    // Positions are given in terms of kChunk so that they stay on the borders if the chunk size
    // changes. In the last row 7 is taken modulo the shrinking size: with 7 values left it erases
    // place 0, with 6 left place 1, until none remain.
    struct Case {
        const char* name;
        std::size_t startSize;
        std::vector<std::size_t> inserts;  // positions, taken modulo size + 1
        std::vector<std::size_t> erases;   // positions, taken modulo size
    } cases[] = {
        {"an empty array, values put in at the front", 0, {0, 0, 0, 0}, {0, 0}},
        {"a full last chunk, then one more", kChunk, {kChunk}, {kChunk}},
        {"at the first place of each chunk",
         3 * kChunk + 5,
         {0, kChunk, 2 * kChunk, 3 * kChunk},
         {kChunk, 0, 2 * kChunk}},
        {"at the last place of each chunk",
         3 * kChunk,
         {kChunk - 1, 2 * kChunk - 1, 3 * kChunk},
         {kChunk - 1, 3 * kChunk - 1, 2 * kChunk}},
        {"erasing down to nothing",
         2 * kChunk + 1,
         {},
         std::vector<std::size_t>(2 * kChunk + 1, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector v;
        std::vector<std::uint64_t> model;
        for (std::size_t i = 0; i < c.startSize; ++i) {
            v.push_back(i);
            model.push_back(i);
        }
        std::uint64_t next = 1000000;
        for (const std::size_t at : c.inserts) {
            // The extra one allows a position just past the end, which appends.
            const std::size_t i = at % (model.size() + 1);
            v.insert(i, next);
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(i), next++);
            expectSame(v, model);
        }
        for (const std::size_t at : c.erases) {
            // Needs a non-empty model, so a row may not erase more values than it has at that
            // point.
            const std::size_t i = at % model.size();
            v.erase(i);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
            expectSame(v, model);
        }
        Vector copy = v;
        expectSame(copy, model);
        EXPECT_EQ(copy.ToVector(), model);
    }

    // Many rings turned many times: every chunk's start away from zero.
    std::mt19937 rng(21);
    Vector v;
    std::vector<std::uint64_t> model;
    for (int step = 0; step < 30000; ++step) {
        // Three steps in five insert, so the array grows by about one value in five steps, to
        // roughly 6000 at the end. An empty model forces an insertion, as there is nothing to
        // erase.
        if (rng() % 5 < 3 || model.empty()) {
            const std::size_t i = rng() % (model.size() + 1);
            v.insert(i, step);
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(i), step);
        } else {
            const std::size_t i = rng() % model.size();
            v.erase(i);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    expectSame(v, model);
    EXPECT_TRUE(std::equal(v.begin(), v.end(), model.begin(), model.end()));
    // May change the storage but not the values or their order.
    v.shrink_to_fit();
    expectSame(v, model);
    // Cuts the array down to its first ten values.
    v.resize(10);
    model.resize(10);
    expectSame(v, model);
}

}  // namespace
}  // namespace orvenda
