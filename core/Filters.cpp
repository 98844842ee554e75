#include "core/Filters.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/Conversions.h"
#include "core/Moment.h"

namespace orvenda {

namespace {

// "На " and " заданий нет!"
constexpr std::string_view kNoTasksBefore = "\xCD\xE0 ";
constexpr std::string_view kNoTasksAfter = " \xE7\xE0\xE4\xE0\xED\xE8\xE9 \xED\xE5\xF2!";

// Orders the positions of the kept records by date and time, stable, from the ordering's keys
// (the store's own when it has them); false where only the passes can tell the outcome.
bool orderByKeys(const RecordStore& store, std::vector<std::size_t>& kept) {
    constexpr unsigned kIndexBits = 31;
    if (kept.size() < 2) {
        return true;
    }
    if (kept.size() > (std::size_t{1} << kIndexBits)) {
        return false;
    }
    const bool ready = store.SortKeysReady();
    std::vector<std::uint64_t> work(kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const std::uint64_t key = ready ? store.SortKeys()[kept[k]] : RecordSortKey(store[kept[k]]);
        if (key == kNoSortDate) {
            return false;
        }
        work[k] = (key << kIndexBits) | k;
    }
    std::sort(work.begin(), work.end());
    constexpr unsigned kDateShift = kIndexBits + kSortTimeBits;
    for (std::size_t k = 1; k < work.size(); ++k) {
        if ((work[k] >> kDateShift) == (work[k - 1] >> kDateShift) &&
            (((work[k] >> kIndexBits) & kBadSortTime) == kBadSortTime ||
             ((work[k - 1] >> kIndexBits) & kBadSortTime) == kBadSortTime)) {
            return false;
        }
    }
    constexpr std::uint64_t kIndexMask = (std::uint64_t{1} << kIndexBits) - 1;
    std::vector<std::size_t> ordered(kept.size());
    for (std::size_t k = 0; k < work.size(); ++k) {
        ordered[k] = kept[work[k] & kIndexMask];
    }
    kept.swap(ordered);
    return true;
}

template <class Keep>
FilteredView filter(const EventBook& book, Keep keep) {
    const RecordStore& store = book.Store();
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < store.Size(); ++i) {
        if (keep(store[i])) {
            kept.push_back(i);
        }
    }
    // Ordered before the copies are made, so the copies are made in list order and a pass
    // over the filtered list reads memory front to back.
    const bool ordered = orderByKeys(store, kept);
    FilteredView view;
    view.records.reserve(kept.size());
    view.ids.reserve(kept.size());
    for (const std::size_t i : kept) {
        view.records.emplace_back(store[i]);
        view.ids.push_back(book.Ids()[i]);
    }
    if (!ordered) {
        SortRecordsWithIds(view.records, view.ids);
    }
    return view;
}

}  // namespace

FindResult FindByTheme(const EventBook& book, std::string_view query) {
    FindResult result;
    result.view = filter(book, [query](std::string_view r) { return ThemePrefixMatch(r, query); });
    result.showNoRecord = !query.empty() && result.view.records.empty();
    return result;
}

FilteredView FilterByDay(const EventBook& book, std::int32_t day) {
    return filter(book,
                  [day](std::string_view r) { return DateFromText(RecordDateText(r)) == day; });
}

std::string NoTasksMessage(std::int32_t day) {
    const DateTimeParts parts = DecodeMoment(day);
    char date[32];
    std::snprintf(date, sizeof date, "%02d.%02d.%04d", parts.day, parts.month, parts.year);
    std::string message(kNoTasksBefore);
    message += date;
    message += kNoTasksAfter;
    return message;
}

}  // namespace orvenda
