#pragma once
// EventList with a lasting identity for each record, so that a command begun on one record
// (Edit, a line of a filtered view) finds that same record later even when the list has
// changed, and two records with equal texts stay apart.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/EventRecord.h"

namespace orvenda {

using RecordId = std::uint64_t;
using RecordIdList = std::vector<RecordId>;

// SortList of records, with ids[i] moved along with records[i]. On a failure the exchanges
// already made stay made in both vectors (they stay parallel) and the error propagates.
void SortRecordsWithIds(RecordList& records, RecordIdList& ids);

class EventBook {
  public:
    // EventList itself: what is shown, saved and searched.
    const RecordList& Records() const { return records_; }
    // ids()[i] is the id of records()[i].
    const RecordIdList& Ids() const { return ids_; }
    std::size_t Size() const { return records_.size(); }
    bool Empty() const { return records_.empty(); }

    // Appends at the end under a new id, never one given before in this book.
    RecordId Append(EventRecord record);
    // Replaces the whole list (Open, New list): every record gets a new id, so ids taken
    // from the old list name nothing any more.
    void Assign(RecordList records);
    void Clear() { Assign({}); }
    // Position of the record with this id, or nothing when it is no longer in the list.
    std::optional<std::size_t> IndexOf(RecordId id) const;
    // Removes the record with this id; false (and nothing changed) when it is not there.
    bool Remove(RecordId id);
    void RemoveAt(std::size_t index);
    // SortList of the records with their ids (see SortRecordsWithIds).
    void Sort() {
        ++generation_;
        SortRecordsWithIds(records_, ids_);
    }
    // Changes with every change of the list, so a report about its contents can be made once.
    std::uint64_t Generation() const { return generation_; }

  private:
    RecordList records_;
    RecordIdList ids_;
    RecordId nextId_ = 1;
    std::uint64_t generation_ = 0;
};

// The id of the record that line selectedLine (1-based; 0 is the header) of a shown list
// stands for, given the shown list's ids; nothing when the line names no record.
std::optional<RecordId> LineRecordId(const RecordIdList& shownIds, std::int64_t selectedLine);

}  // namespace orvenda
