#pragma once
// EventList with a lasting identity for each record, so that a command begun on one record
// (Edit, a line of a filtered view) finds that same record later even when the list has
// changed, and two records with equal texts stay apart.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/EventRecord.h"
#include "core/IdColumn.h"
#include "core/RecordStore.h"

namespace orvenda {

using RecordId = std::uint64_t;
using RecordIdList = std::vector<RecordId>;

// SortList of records, with ids[i] moved along with records[i]. On a failure the exchanges
// already made stay made in both vectors (they stay parallel) and the error propagates.
void SortRecordsWithIds(RecordList& records, RecordIdList& ids);

// SortList of a store, with ids[i] moved along with record i, using the keys the store keeps.
void SortStoreWithIds(RecordStore& store, RecordIdList& ids);

class EventBook {
  public:
    static constexpr std::size_t kNoHint = ~std::size_t{0};

    // EventList itself: what is shown, saved and searched. The view follows the book's changes.
    RecordsView Records() const { return store_; }
    const RecordStore& Store() const { return store_; }
    // Ids()[i] is the id of Records()[i]; a copy, made anew at each call.
    RecordIdList Ids() const;
    // The same as Ids()[i], without making the list of ids.
    RecordId IdAt(std::size_t i) const { return idsInRange_ ? firstId_ + i : ids_[i]; }
    std::size_t Size() const { return store_.Size(); }
    bool Empty() const { return store_.Empty(); }

    // Appends at the end under a new id, never one given before in this book.
    RecordId Append(std::string_view record);
    // Replaces the whole list (Open, New list): every record gets a new id, so ids taken
    // from the old list name nothing any more.
    void AssignStore(RecordStore records);
    // The same from a plain list, for tests and benchmarks.
    void Assign(const RecordList& records);
    void Clear() { AssignStore(RecordStore()); }
    // Position of the record with this id, or nothing when it is no longer in the list. The
    // hint, where the caller last saw the record, is looked at first.
    std::optional<std::size_t> IndexOf(RecordId id, std::size_t hint = kNoHint) const;
    // Removes the record with this id; false (and nothing changed) when it is not there.
    bool Remove(RecordId id, std::size_t hint = kNoHint);
    void RemoveAt(std::size_t index);
    // SortList of the records with their ids (see SortRecordsWithIds).
    void Sort();
    // Append and then Sort, done as one insertion where the list is known to be in order and
    // the record has its place without the passes (RecordStore::OrderedPlace): the record's
    // new place, id set to its new id. Nothing, and nothing changed, where only Append and
    // Sort can tell.
    std::optional<std::size_t> AddInOrder(std::string_view record, RecordId& id);
    // Append where the record's place in the ordered list is at its end, known without
    // parsing the list (RecordStore::AppendInOrder); false and nothing changed otherwise.
    bool AppendInOrder(std::string_view record);
    // The caller knows the records stand as SortList leaves them (they are the very list that
    // was saved so), which lets AppendInOrder go on without a sort.
    void TakeAsOrdered() { store_.MarkOrdered(); }
    bool KnownOrdered() const { return store_.KnownOrdered(); }
    // Changes with every change of the list, so a report about its contents can be made once.
    std::uint64_t Generation() const { return generation_; }

    // After a list of at least kPrepareFrom records is assigned (Open), the order its first
    // sort will give is worked out on a thread of its own, while the list stays as it is. Every
    // change of the book first stops that work where it reads the records (within a few
    // thousand of them) and drops it; the work that no longer reads them ends on its own.
    static constexpr std::size_t kPrepareFrom = 4096;
    // OK's sort with the order prepared for the list as it stands, when that order is at hand
    // and the record would have its place in it without the passes; false, nothing changed,
    // otherwise. The result is the one OK's steps give (see ApplyOk).
    bool TakePreparedOrder(std::string_view record);
    // Whether the prepared order is at hand for the list as it stands.
    bool OrderPrepared() const;
    EventBook() = default;
    EventBook(const EventBook&) = delete;
    EventBook& operator=(const EventBook&) = delete;
    ~EventBook();

  private:
    struct Preparation;
    void holdIds() const;
    void prepare();
    // Stops the preparation's reading of the records; called before every change.
    void settle();

    RecordStore store_;
    // A list opened or replaced has the ids firstId_, firstId_ + 1, ... in order; they are
    // held one by one only once a change or a reader needs them so, which keeps a large Open
    // from holding them at all.
    mutable IdColumn ids_;
    mutable bool idsInRange_ = true;
    RecordId firstId_ = 1;
    RecordId nextId_ = 1;
    std::uint64_t generation_ = 0;
    std::shared_ptr<Preparation> preparation_;
};

// The id of the record that line selectedLine (1-based; 0 is the header) of a shown list
// stands for, given the shown list's ids; nothing when the line names no record.
std::optional<RecordId> LineRecordId(const RecordIdList& shownIds, std::int64_t selectedLine);

}  // namespace orvenda
