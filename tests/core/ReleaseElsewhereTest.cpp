// What the window's thread hands over is freed on another thread, and exactly once, also when
// many are handed over at once.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "core/ReleaseElsewhere.h"

namespace orvenda {
namespace {

TEST(ReleaseElsewhere, FreesEachOnceOffTheCallersThread) {
    std::atomic<int> freed{0};
    std::atomic<int> freedHere{0};
    const std::thread::id caller = std::this_thread::get_id();
    constexpr int kHandedOver = 50;
    for (int i = 0; i < kHandedOver; ++i) {
        std::shared_ptr<int> held(new int(i), [&](int* p) {
            freedHere += std::this_thread::get_id() == caller;
            ++freed;
            delete p;
        });
        ReleaseElsewhere(std::move(held), i % 2 == 0);
    }
    ReleaseElsewhere(nullptr);  // nothing to free
    WaitForReleases();
    EXPECT_EQ(freed.load(), kHandedOver);
    EXPECT_EQ(freedHere.load(), 0);
}

TEST(ReleaseElsewhere, AnotherOwnerKeepsTheValue) {
    auto held = std::make_shared<int>(7);
    ReleaseElsewhere(std::shared_ptr<void>(held));
    WaitForReleases();
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_EQ(*held, 7);
}

}  // namespace
}  // namespace orvenda
