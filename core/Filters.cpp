#include "core/Filters.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

#include "core/Conversions.h"
#include "core/Moment.h"
#include "core/SortList.h"

namespace orvenda {

namespace {

// "На " and " заданий нет!"
constexpr std::string_view kNoTasksBefore = "\xCD\xE0 ";
constexpr std::string_view kNoTasksAfter = " \xE7\xE0\xE4\xE0\xED\xE8\xE9 \xED\xE5\xF2!";

// Sorts work (each kept record's ordering key above its place k in list order) into the order
// by date and time, stable, and gives that order as places in list order; order stays empty
// when no record moves. False where only the passes can tell the outcome.
bool orderByKeys(std::vector<std::uint64_t>& work, bool someDateFails,
                 std::vector<std::size_t>& order) {
    if (someDateFails || work.size() > (std::size_t{1} << kKeyPositionBits) ||
        !SortKeysWithPositions(work)) {
        return false;
    }
    for (std::size_t k = 0; k < work.size(); ++k) {
        if ((work[k] & kKeyPositionMask) != k) {
            order.resize(work.size());
            for (std::size_t j = 0; j < work.size(); ++j) {
                order[j] = static_cast<std::size_t>(work[j] & kKeyPositionMask);
            }
            break;
        }
    }
    return true;
}

template <class Keep>
FilteredView filter(const EventBook& book, Keep keep) {
    const RecordStore& store = book.Store();
    // Each kept record is copied, and its key and id taken, while the pass has it at hand: the
    // copies lie in list order in one block, where the order's moves then read them.
    const bool ready = store.SortKeysReady();
    FilteredView found;
    std::vector<std::uint64_t> work;
    bool someDateFails = false;
    for (std::size_t i = 0; i < store.Size(); ++i) {
        const std::string_view r = store[i];
        if (keep(r)) {
            char* to = found.records.RecordSpace(r.size());
            if (!r.empty()) {
                std::memcpy(to, r.data(), r.size());
            }
            found.records.CommitRecord(r.size());
            found.ids.push_back(book.IdAt(i));
            const std::uint64_t key = ready ? store.SortKeys()[i] : RecordSortKey(r);
            someDateFails = someDateFails || key == kNoSortDate;
            work.push_back((key << kKeyPositionBits) | (work.size() & kKeyPositionMask));
        }
    }
    std::vector<std::size_t> order;
    if (!orderByKeys(work, someDateFails, order)) {
        // The passes decide, over positions; their failure leaves no view behind.
        order.resize(found.records.Size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        SortListBy(order, [&found](std::size_t k) { return found.records[k]; });
    }
    found.records.ShrinkToFit();  // the block grew as the pass went
    if (order.empty()) {
        return found;
    }
    // The view is read line by line only: its bytes stay where the pass wrote them.
    found.records.ReorderSlots(order);
    RecordIdList ids(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        ids[k] = found.ids[order[k]];
    }
    found.ids = std::move(ids);
    return found;
}

}  // namespace

FindResult FindByTheme(const EventBook& book, std::string_view query) {
    FindResult result;
    result.view = filter(book, [query](std::string_view r) { return ThemePrefixMatch(r, query); });
    result.showNoRecord = !query.empty() && result.view.records.Empty();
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
