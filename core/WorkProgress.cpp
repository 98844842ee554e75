/*
 * Decides from elapsed time and byte counts whether work shows progress and how far its bar
 * stands.
 */
#include "core/WorkProgress.h"

#include <algorithm>

namespace orvenda {

bool ProgressWorthShowing(double elapsed, std::uint64_t done, std::uint64_t total) {
    if (elapsed >= kShowProgressAfterSeconds) {
        return true;
    }
    if (done == 0 || done >= total) {
        return false;
    }
    // 0.1 s for 10 of 100 bytes projects 1.0 s, so the work shows; done is above zero here.
    const double expected = elapsed * static_cast<double>(total) / static_cast<double>(done);
    return expected >= kShowProgressAfterSeconds;
}

int ProgressStep(std::uint64_t done, std::uint64_t total) {
    if (total == 0 || done >= total) {
        return kProgressSteps;
    }
    return static_cast<int>(static_cast<double>(done) / static_cast<double>(total) *
                            kProgressSteps);
}

}  // namespace orvenda
