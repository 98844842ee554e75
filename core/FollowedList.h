#pragma once
// What the reminder service decides about the lists it follows with the window closed: when a
// list that cannot be found stops being followed, and how long it sleeps before its next look.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Moment.h"

namespace orvenda {

// A list whose file is not there (its mount away, its folder made again) is looked for again
// this often, and followed no more once it has had no file this long.
inline constexpr std::int64_t kMissingListLookMs = 10'000;
inline constexpr double kMissingListKeptDays = 1.0;
// The longest the service sleeps at once: a wait that long is also the most a timer takes.
inline constexpr std::int64_t kLongestWaitMs = 86'400'000;

// What a look at a followed list's path found.
enum class ListSight {
    Read,        // a regular file it could open
    NoFile,      // nothing at the path
    Unreadable,  // something it cannot read as a list: a folder, a pipe, a file it may not open
};

// Whether the list leaves the followed lists: no file (or unreadable after it was read) since
// missingSince, a day or more before now; or unreadable and never read.
bool FollowedListGone(ListSight sight, std::optional<Moment> missingSince, bool everRead,
                      Moment now);

// The milliseconds to sleep from now until due, a little past it so the mark is reached on
// waking; never below zero, never above kLongestWaitMs, however far ahead due lies.
std::int64_t WaitMilliseconds(Moment now, Moment due);

}  // namespace orvenda
