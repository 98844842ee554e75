/*
 * Checks two decisions about followed lists: whether a list is to be dropped, and how many
 * milliseconds to wait for the next due moment. Both are worked out from the values handed in, now
 * included, so the tables need no files, timers or real clock.
 */
#include "core/FollowedList.h"

#include <gtest/gtest.h>

namespace orvenda {
namespace {

constexpr double kSecond = 1.0 / 86400.0;
const Moment kNow = EncodeMoment({2030, 3, 7, 10, 0, 0, 0});

// A list that was read stays, whatever missingSince says. One without a file goes once a full day
// has passed, the exact day included. An unreadable one goes at once if it was never read, and
// otherwise gets the same day.
TEST(FollowedListTest, AListLeavesWhenItHadNoFileForADayOrWasNeverReadable) {
    struct Case {
        const char* name;
        ListSight sight;
        std::optional<Moment> missingSince;
        bool everRead;
        bool gone;
    };
    const Case cases[] = {
        {"read: followed", ListSight::Read, std::nullopt, true, false},
        {"read again after a long absence: followed", ListSight::Read, kNow - 3.0, true, false},
        {"no file just now: kept, looked for again", ListSight::NoFile, kNow, true, false},
        {"no file since a second short of a day: kept", ListSight::NoFile, kNow - 1.0 + kSecond,
         true, false},
        {"no file for a day: gone", ListSight::NoFile, kNow - 1.0, true, true},
        {"no file for a day, never read here: gone", ListSight::NoFile, kNow - 2.0, false, true},
        {"no file at the service's start: kept (a mount not there yet)", ListSight::NoFile, kNow,
         false, false},
        {"never readable: gone at once", ListSight::Unreadable, std::nullopt, false, true},
        {"unreadable after it was read: kept a day", ListSight::Unreadable, kNow - 0.5, true,
         false},
        {"unreadable a day after it was read: gone", ListSight::Unreadable, kNow - 1.5, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FollowedListGone(c.sight, c.missingSince, c.everRead, kNow), c.gone);
    }
}

// The wait runs 50 ms past the moment: a second ahead gives 1000 + 50 = 1050. After a wait cut to
// a day the event is still ahead, so the wait has to be worked out again.
TEST(FollowedListTest, TheWaitIsNeverNegativeAndAtMostADayHoweverFarTheEvent) {
    struct Case {
        const char* name;
        Moment due;
        std::int64_t ms;
    };
    const Case cases[] = {
        {"a second ahead: a little past it", kNow + kSecond, 1050},
        {"passed: at once", kNow - 1.0, 0},
        {"an hour ahead", kNow + 1.0 / 24, 3600050},
        {"a day ahead: a day", kNow + 1.0, kLongestWaitMs},
        // Past 2^31 ms an int timer interval turns negative, and the timer is refused.
        {"24.9 days ahead: a day", kNow + 24.9, kLongestWaitMs},
        {"a year ahead: a day", kNow + 365.0, kLongestWaitMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Differences of day fractions are not exact to the millisecond, hence the tolerance of
        // one.
        EXPECT_NEAR(static_cast<double>(WaitMilliseconds(kNow, c.due)), static_cast<double>(c.ms),
                    1.0);
    }
}

}  // namespace
}  // namespace orvenda
