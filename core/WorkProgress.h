#pragma once
// When long file work shows that it is under way.

#include <cstdint>

namespace orvenda {

// Work expected to take longer than this shows a busy cursor and a progress bar.
inline constexpr double kShowProgressAfterSeconds = 0.5;

// Whether work that has done `done` of `total` bytes in `elapsed` seconds is worth showing:
// it has already run that long, or going on at its pace it will.
bool ProgressWorthShowing(double elapsed, std::uint64_t done, std::uint64_t total);

// The bar's value out of kProgressSteps for done of total (total 0 counts as finished).
inline constexpr int kProgressSteps = 1000;
int ProgressStep(std::uint64_t done, std::uint64_t total);

}  // namespace orvenda
