/*
 * Pins down moments as doubles that count days from 30.12.1899, with the time of day as the
 * fraction. The encoding test fixes the numbers of known dates, the decoding tests turn such
 * numbers back into parts, and a round trip joins the two. The remaining tests check
 * SecondsBetween, which works on the difference of two moments, including differences too large
 * for 64 bits and NaN.
 */
#include "core/Moment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace orvenda {
namespace {

// Compares without tolerance, so one millisecond off is a mismatch. A failed EXPECT_TRUE shows
// only false, which is why the random test prints the parts it encoded.
bool sameParts(const DateTimeParts& a, const DateTimeParts& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second && a.millisecond == b.millisecond;
}

TEST(EncodeMoment, AddsTheTimeFromDayZeroOnAndSubtractsItBefore) {
    EXPECT_EQ(EncodeMoment({1899, 12, 30, 0, 0, 0, 0}), 0.0);
    EXPECT_EQ(EncodeMoment({1899, 12, 30, 18, 0, 0, 0}), 0.75);
    // 29.12.1899 is day -1 and 06:00 a quarter of a day that is taken off, not added: -1 - 0.25.
    // Adding it would give -0.75.
    EXPECT_EQ(EncodeMoment({1899, 12, 29, 6, 0, 0, 0}), -1.25);
    EXPECT_EQ(EncodeMoment({2010, 3, 7, 12, 0, 0, 0}), 40244.5);
    EXPECT_EQ(EncodeTime(0, 0, 0, 1), 1 / 86400000.0);
}

TEST(DecodeMoment, GivesThePartsOfKnownMoments) {
    EXPECT_TRUE(sameParts(DecodeMoment(0.0), {1899, 12, 30, 0, 0, 0, 0}));
    EXPECT_TRUE(sameParts(DecodeMoment(40244.5), {2010, 3, 7, 12, 0, 0, 0}));
    EXPECT_TRUE(sameParts(DecodeMoment(-1.25), {1899, 12, 29, 6, 0, 0, 0}));
    EXPECT_TRUE(sameParts(DecodeMoment(-693593.0), {1, 1, 1, 0, 0, 0, 0}));
    // A hair below a whole day rounds to it, not to 23:59:59.999 of the day before.
    EXPECT_TRUE(sameParts(DecodeMoment(40245.0 - 1e-10), {2010, 3, 8, 0, 0, 0, 0}));
    // The signed moment is rounded before it is split: -1.9999999999 becomes -2, midnight of the
    // 28th. Splitting first and carrying 24:00 of the 29th forward would land on the 30th.
    EXPECT_TRUE(sameParts(DecodeMoment(-2.0 + 1e-10), {1899, 12, 28, 0, 0, 0, 0}));
}

TEST(DecodeMoment, InvertsEncodeMomentAcrossTheCalendar) {
    std::mt19937 rng(7);
    for (int n = 0; n < 200000; ++n) {
        DateTimeParts p;
        p.year = 1 + static_cast<int>(rng() % 9999);
        p.month = 1 + static_cast<int>(rng() % 12);
        // Stops at 28 so that the day exists in every month; ends of months are among the edges
        // below.
        p.day = 1 + static_cast<int>(rng() % 28);
        p.hour = static_cast<int>(rng() % 24);
        p.minute = static_cast<int>(rng() % 60);
        p.second = static_cast<int>(rng() % 60);
        p.millisecond = static_cast<int>(rng() % 1000);
        // Near the year 9999 neighbouring doubles lie about 0.04 ms apart, so the encoded value is
        // slightly off and only rounding to the nearest millisecond brings the same parts back.
        const DateTimeParts back = DecodeMoment(EncodeMoment(p));
        ASSERT_TRUE(sameParts(back, p))
            << p.day << '.' << p.month << '.' << p.year << ' ' << p.hour << ':' << p.minute << ':'
            << p.second << '.' << p.millisecond;
    }
    // The ends of the calendar and of months, around day zero.
    const DateTimeParts edges[] = {
        {1, 1, 1, 0, 0, 0, 0},           {9999, 12, 31, 23, 59, 59, 999},
        {1899, 12, 29, 23, 59, 59, 999}, {1899, 12, 30, 0, 0, 0, 1},
        {1900, 2, 28, 12, 0, 0, 0},      {2000, 2, 29, 0, 0, 0, 0},
        {1, 1, 1, 23, 59, 59, 999},      {1600, 2, 29, 1, 2, 3, 4},
    };
    for (const auto& p : edges) {
        EXPECT_TRUE(sameParts(DecodeMoment(EncodeMoment(p)), p)) << p.year;
    }
}

TEST(DecodeMoment, PinsValuesOutsideTheCalendar) {
    EXPECT_EQ(DecodeMoment(1e300).year, 9999);
    EXPECT_EQ(DecodeMoment(-1e300).year, 1);
    EXPECT_EQ(DecodeMoment(std::numeric_limits<double>::infinity()).year, 9999);
    EXPECT_TRUE(sameParts(DecodeMoment(std::nan("")), {1899, 12, 30, 0, 0, 0, 0}));
}

struct SecondsCase {
    const char* name;
    double seconds;  // target - now, in seconds
    std::int64_t whole;
};

TEST(SecondsBetween, TruncatesTowardZero) {
    // Truncating differs from flooring below zero: -0.5 gives 0, not -1, and -1.2 gives -1, not
    // -2.
    const SecondsCase cases[] = {
        {"positive fraction", 2.9, 2},   {"small negative is zero", -0.5, 0},
        {"negative fraction", -1.2, -1}, {"five minutes and a bit", 300.4, 300},
        {"one day", 86400.25, 86400},
    };
    const Moment now = 40244.5;
    for (const auto& c : cases) {
        // The difference of the two moments is what gets multiplied, as the timer does.
        const Moment target = now + c.seconds / 86400.0;
        EXPECT_EQ(SecondsBetween(now, target), c.whole) << c.name;
    }
    EXPECT_EQ(SecondsBetween(0.0, 0.0), 0);
    EXPECT_EQ(SecondsBetween(1.0, 0.0), -86400);
}

TEST(SecondsBetween, MultipliesInTurnInDouble) {
    // (d * 24) * 60 * 60 can differ from d * 86400 in the last bit; the turn-by-turn product
    // is the one that counts.
    const Moment now = 40244.0;
    for (int k = 1; k < 2000; ++k) {
        const Moment target = now + k / 86400.0;
        // Not compared with k itself: the rounded target may lie a hair short of k seconds, and
        // truncation then gives k - 1.
        double expected = target - now;
        expected *= 24;
        expected *= 60;
        expected *= 60;
        ASSERT_EQ(SecondsBetween(now, target), static_cast<std::int64_t>(expected)) << k;
    }
}

TEST(SecondsBetween, IsSafeForValuesBeyondTheRange) {
    constexpr auto kMaxSeconds = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMinSeconds = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(SecondsBetween(0.0, 1e300), kMaxSeconds);
    EXPECT_EQ(SecondsBetween(0.0, -1e300), kMinSeconds);
    EXPECT_EQ(SecondsBetween(0.0, std::numeric_limits<double>::infinity()), kMaxSeconds);
    EXPECT_EQ(SecondsBetween(std::numeric_limits<double>::infinity(), 0.0), kMinSeconds);
    EXPECT_EQ(SecondsBetween(0.0, std::nan("")), kMinSeconds);  // counts as long past
    // Infinity minus infinity is NaN, so equal infinite moments end like the NaN target above, not
    // at 0.
    EXPECT_EQ(SecondsBetween(std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::infinity()),
              kMinSeconds);
}

}  // namespace
}  // namespace orvenda
