/*
 * Pins down when a progress bar appears and how far it is filled: the first table's results fit
 * projecting the whole time as elapsed * total / done and comparing it with half a second, and the
 * step checks map done out of total onto a bar of kProgressSteps.
 */
#include "core/WorkProgress.h"

#include <gtest/gtest.h>

namespace orvenda {
namespace {

TEST(WorkProgress, ShowsWorkThatHasTakenOrWillTakeHalfASecond) {
    struct Case {
        const char* name;
        double elapsed;
        std::uint64_t done, total;
        bool shown;
    } cases[] = {
        {"quick and nearly done", 0.01, 90, 100, false},
        {"first piece of a file that will take a second", 0.01, 1, 100, true},
        {"on pace for just under half a second", 0.0049, 1, 100, false},
        {"on pace for half a second exactly", 0.005, 1, 100, true},
        {"slower than it looked: half a second gone", 0.5, 99, 100, true},
        {"nothing done yet", 0.1, 0, 100, false},
        {"finished quickly", 0.2, 100, 100, false},
        {"a total that grew past its guess", 0.1, 120, 100, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgressWorthShowing(c.elapsed, c.done, c.total), c.shown) << c.name;
    }
}

TEST(WorkProgress, StepsRunFromNoneToAllOfTheBar) {
    EXPECT_EQ(ProgressStep(0, 200), 0);
    EXPECT_EQ(ProgressStep(100, 200), kProgressSteps / 2);
    EXPECT_EQ(ProgressStep(200, 200), kProgressSteps);
    EXPECT_EQ(ProgressStep(300, 200), kProgressSteps);
    EXPECT_EQ(ProgressStep(0, 0), kProgressSteps);
    // Both values are zero in their low 32 bits, so arithmetic narrowed to 32 bits would see the 0
    // of 0 case and give a full bar.
    EXPECT_EQ(ProgressStep(std::uint64_t{1} << 40, std::uint64_t{1} << 41), kProgressSteps / 2);
}

}  // namespace
}  // namespace orvenda
