#pragma once
// Template part of SortList.h.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Conversions.h"

namespace orvenda {

namespace sortdetail {

// Throw the ordering's own errors: the joined date text, or the record's time text.
[[noreturn]] void ThrowDateError(std::string_view r);
[[noreturn]] void ThrowTimeError(std::string_view r);

template <class T, class Proj>
void Passes(std::vector<T>& list, Proj& proj) {
    const std::size_t n = list.size();
    if (n < 2) {
        return;
    }
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        for (std::size_t i = 1; i < n; ++i) {
            bool exchange = false;
            {
                auto&& laterText = proj(std::as_const(list[i]));
                auto&& earlierText = proj(std::as_const(list[i - 1]));
                const std::string_view later = laterText;
                const std::string_view earlier = earlierText;
                std::int32_t laterDate = 0;
                std::int32_t earlierDate = 0;
                if (!TryRecordSortDate(later, laterDate)) {
                    ThrowDateError(later);
                }
                if (!TryRecordSortDate(earlier, earlierDate)) {
                    ThrowDateError(earlier);
                }
                if (laterDate < earlierDate) {
                    exchange = true;
                } else if (laterDate == earlierDate) {
                    int laterTime = 0;
                    int earlierTime = 0;
                    if (!TryRecordSortMinutes(later, laterTime)) {
                        ThrowTimeError(later);
                    }
                    if (!TryRecordSortMinutes(earlier, earlierTime)) {
                        ThrowTimeError(earlier);
                    }
                    exchange = laterTime < earlierTime;
                }
            }
            if (exchange) {
                using std::swap;
                swap(list[i - 1], list[i]);
                exchanged = true;
            }
        }
    }
}

// Sorts keys on their bits [low, low + width) by stable least-significant-digit radix passes;
// the bits below low already stand in ascending order, so the keys end fully sorted.
inline void RadixSortKeys(std::vector<std::uint64_t>& keys, unsigned low, unsigned width) {
    constexpr unsigned kDigitBits = 11;
    constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
    const unsigned passes = (width + kDigitBits - 1) / kDigitBits;
    std::vector<std::size_t> counts(kBuckets * passes, 0);
    for (const std::uint64_t key : keys) {
        for (unsigned p = 0; p < passes; ++p) {
            ++counts[p * kBuckets + ((key >> (low + p * kDigitBits)) & (kBuckets - 1))];
        }
    }
    std::vector<std::uint64_t> buffer(keys.size());
    for (unsigned p = 0; p < passes; ++p) {
        std::size_t* count = counts.data() + p * kBuckets;
        std::size_t total = 0;
        for (std::size_t b = 0; b < kBuckets; ++b) {
            const std::size_t c = count[b];
            count[b] = total;
            total += c;
        }
        const unsigned shift = low + p * kDigitBits;
        for (const std::uint64_t key : keys) {
            buffer[count[(key >> shift) & (kBuckets - 1)]++] = key;
        }
        keys.swap(buffer);
    }
}

// Sorts by keys computed once when the passes could only end in the stable date-and-time
// order: every date converts and no record whose time fails shares its date with another
// (such a record's time is never converted, so its date alone places it). Returns false,
// with the list untouched, when that does not hold.
template <class T, class Proj>
bool SortByKeys(std::vector<T>& list, Proj& proj) {
    const std::size_t n = list.size();
    constexpr std::size_t kIndexBits = 31;
    if (n > (std::size_t{1} << kIndexBits)) {
        return false;
    }
    // Key: date (shifted to be positive, 22 bits), minutes of the day (11 bits, badTime when
    // the time fails), position (31 bits). Positions make the keys unique, so sorting whole
    // keys gives the stable order by date and time.
    constexpr std::int64_t kDateOffset = 693594;  // the date value of 1 January 0001 is -693593
    constexpr std::uint64_t kBadTime = 2047;
    constexpr std::uint64_t kIndexMask = (std::uint64_t{1} << kIndexBits) - 1;
    std::vector<std::uint64_t> keys(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto&& text = proj(std::as_const(list[i]));
        const std::string_view r = text;
        std::int32_t date = 0;
        if (!TryRecordSortDate(r, date)) {
            return false;
        }
        int minutes = 0;
        const std::uint64_t time =
            TryRecordSortMinutes(r, minutes) ? static_cast<std::uint64_t>(minutes) : kBadTime;
        keys[i] = (static_cast<std::uint64_t>(date + kDateOffset) << (kIndexBits + 11)) |
                  (time << kIndexBits) | i;
    }
    if (n < 4096) {  // the radix passes' tables outweigh the gain on short lists
        std::sort(keys.begin(), keys.end());
    } else {
        RadixSortKeys(keys, kIndexBits, 33);
    }
    for (std::size_t i = 1; i < n; ++i) {
        const bool sameDate = (keys[i] >> (kIndexBits + 11)) == (keys[i - 1] >> (kIndexBits + 11));
        if (sameDate && (((keys[i] >> kIndexBits) & kBadTime) == kBadTime ||
                         ((keys[i - 1] >> kIndexBits) & kBadTime) == kBadTime)) {
            return false;
        }
    }
    // Gather into a new vector: independent reads overlap their cache misses, where following
    // the permutation's cycles in place would wait for each one. Moves only, no copies.
    std::vector<T> sorted;
    sorted.reserve(n);
    constexpr std::size_t kAhead = 16;  // fetch a few sources early so their misses overlap
    for (std::size_t i = 0; i < n; ++i) {
#if defined(__GNUC__)
        if (i + kAhead < n) {
            __builtin_prefetch(&list[keys[i + kAhead] & kIndexMask], 1);
        }
#endif
        sorted.push_back(std::move(list[keys[i] & kIndexMask]));
    }
    list = std::move(sorted);
    return true;
}

}  // namespace sortdetail

template <class T, class Proj>
void SortListBy(std::vector<T>& list, Proj proj) {
    if (list.size() < 2) {
        return;
    }
    if (!sortdetail::SortByKeys(list, proj)) {
        sortdetail::Passes(list, proj);
    }
}

}  // namespace orvenda
