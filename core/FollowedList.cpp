#include "core/FollowedList.h"

#include <algorithm>

namespace orvenda {

bool FollowedListGone(ListSight sight, std::optional<Moment> missingSince, bool everRead,
                      Moment now) {
    switch (sight) {
        case ListSight::Read:
            return false;
        case ListSight::Unreadable:
            if (!everRead && !missingSince) {
                return true;
            }
            break;
        case ListSight::NoFile:
            break;
    }
    return missingSince && now - *missingSince >= kMissingListKeptDays;
}

std::int64_t WaitMilliseconds(Moment now, Moment due) {
    // The clamp comes before any conversion: an event weeks ahead is more milliseconds than a
    // timer's int holds.
    const double ms =
        std::clamp((due - now) * 86400000.0 + 50.0, 0.0, static_cast<double>(kLongestWaitMs));
    return static_cast<std::int64_t>(ms);
}

}  // namespace orvenda
