#include "core/EventBook.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <utility>

#include "core/SortList.h"

namespace orvenda {

namespace {

// Puts the record and the id that stood at from[i] at position i, in place and only where
// something moved: a list that was already in order costs one scan of the permutation.
void applyPermutation(RecordList& records, RecordIdList& ids, std::vector<std::size_t>& from) {
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (from[i] == i) {
            continue;
        }
        EventRecord heldRecord = std::move(records[i]);
        const RecordId heldId = ids[i];
        std::size_t j = i;
        while (from[j] != i) {
            const std::size_t next = from[j];
            records[j] = std::move(records[next]);
            ids[j] = ids[next];
            from[j] = j;
            j = next;
        }
        records[j] = std::move(heldRecord);
        ids[j] = heldId;
        from[j] = j;
    }
}

}  // namespace

void SortRecordsWithIds(RecordList& records, RecordIdList& ids) {
    if (records.size() < 2) {
        return;
    }
    // The order is decided over positions, so the texts are never copied; both vectors
    // then follow the positions, also after a failure, which keeps the exchanges made.
    std::vector<std::size_t> order(records.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    try {
        SortListBy(order, [&records](std::size_t i) { return std::string_view(records[i]); });
    } catch (...) {
        applyPermutation(records, ids, order);
        throw;
    }
    applyPermutation(records, ids, order);
}

RecordId EventBook::Append(EventRecord record) {
    ++generation_;
    records_.push_back(std::move(record));
    ids_.push_back(nextId_);
    return nextId_++;
}

void EventBook::Assign(RecordList records) {
    ++generation_;
    records_ = std::move(records);
    ids_.resize(records_.size());
    for (RecordId& id : ids_) {
        id = nextId_++;
    }
}

std::optional<std::size_t> EventBook::IndexOf(RecordId id) const {
    const auto found = std::find(ids_.begin(), ids_.end(), id);
    if (found == ids_.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - ids_.begin());
}

bool EventBook::Remove(RecordId id) {
    const auto index = IndexOf(id);
    if (!index) {
        return false;
    }
    RemoveAt(*index);
    return true;
}

void EventBook::RemoveAt(std::size_t index) {
    ++generation_;
    records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(index));
    ids_.erase(ids_.begin() + static_cast<std::ptrdiff_t>(index));
}

std::optional<RecordId> LineRecordId(const RecordIdList& shownIds, std::int64_t selectedLine) {
    if (selectedLine < 1 || static_cast<std::uint64_t>(selectedLine) > shownIds.size()) {
        return std::nullopt;
    }
    return shownIds[static_cast<std::size_t>(selectedLine - 1)];
}

}  // namespace orvenda
