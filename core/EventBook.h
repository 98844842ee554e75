#pragma once
// EventList with a lasting identity for each record, so that a command begun on one record
// (Edit, a line of a filtered view) finds that same record later even when the list has
// changed, and two records with equal texts stay apart.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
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

// The list of a book lent to a reader on a thread of its own (EventBook::LendForReading), as it
// stood when lent. The reader holds Lock() while it reads the list, and what the book's owner
// keeps beside the list, and asks Stopped() at least every few thousand records: once it is true,
// the reader reads no more of either. The book stops it before any change of the list.
class ListReading {
  public:
    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }
    bool Stopped() const { return stop_.load(std::memory_order_relaxed); }
    const std::atomic<bool>& StopFlag() const { return stop_; }
    // On the book's thread, before what the reader reads changes: waits for the reader to stop at
    // its next check (or to have let go of the lock).
    void Stop() {
        stop_.store(true, std::memory_order_relaxed);
        const std::lock_guard<std::mutex> waited(mutex_);
    }

    const RecordStore& Store() const { return *store_; }
    std::size_t Size() const { return size_; }
    std::uint64_t IdAt(std::size_t i) const { return idsInRange_ ? firstId_ + i : (*ids_)[i]; }
    bool IdsInRange() const { return idsInRange_; }
    // When IdsInRange: the ids are FirstId(), FirstId() + 1, ... in list order.
    std::uint64_t FirstId() const { return firstId_; }

  private:
    friend class EventBook;
    friend bool MergeAppended(ListReading&, std::unique_lock<std::mutex>&, const RecordList&,
                              const std::vector<std::size_t>&, struct MergedList&);
    std::mutex mutex_;
    std::atomic<bool> stop_{false};
    const RecordStore* store_ = nullptr;
    const IdColumn* ids_ = nullptr;
    std::size_t size_ = 0;
    bool idsInRange_ = true;
    std::uint64_t firstId_ = 0;
    std::uint64_t nextId_ = 0;
    std::uint64_t generation_ = 0;
};

// The list as an Append of each of some records and then Sort would leave it, the ids and a
// failure of the sort included, made by a reader of the list (MergeAppended) for TakeMerged.
struct MergedList {
    std::uint64_t generation = 0;  // the book's, when lent
    RecordStore store;
    IdColumn ids;
    bool idsInRange = false;
    std::uint64_t nextId = 0;
    std::uint64_t firstNewId = 0;  // the id of the first record appended
    std::exception_ptr sortError;  // what Sort would throw, after leaving store as it stands
};

// In the reader, with reading's lock held (lock): the list with records[taken[j]] appended and
// sorted, into out. The lock is let go as soon as the list has been read. False, and out of no
// use, when the reading was stopped first.
bool MergeAppended(ListReading& reading, std::unique_lock<std::mutex>& lock,
                   const RecordList& records, const std::vector<std::size_t>& taken,
                   MergedList& out);

class EventBook {
  public:
    static constexpr std::size_t kNoHint = ~std::size_t{0};

    // EventList itself: what is shown, saved and searched. The view follows the book's changes.
    RecordsView Records() const {
        takePreparedKeys();
        return store_;
    }
    const RecordStore& Store() const {
        takePreparedKeys();
        return store_;
    }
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
    // The user is about to give the first OK (the editor is open): a list whose prepared order
    // moves its records has them laid out in that order on the preparation's thread meanwhile,
    // so that the OK only takes the new layout. Until then only the order is held, not a second
    // copy of the records. Nothing for a list in order or without a preparation.
    void PrepareFirstOk();
    // Whether that layout is at hand for the list as it stands.
    bool LayoutPrepared() const;
    // The editor closed without the first OK: a layout made or begun for it is dropped (the
    // order is worked out again), so that the list is not held twice while the user reads.
    void DropFirstOkLayout();

    // The list as it stands, lent to one reader on a thread of its own until the next change
    // (which first stops the reading, see ListReading); a new lending stops the one before.
    std::shared_ptr<ListReading> LendForReading();
    // The list becomes merged, in one step, when it has not changed since it was lent for the
    // merge; false and nothing changed otherwise. What the list held goes into merged, to be
    // freed elsewhere. A sortError in merged is the caller's to throw.
    bool TakeMerged(MergedList& merged);
    EventBook() = default;
    EventBook(const EventBook&) = delete;
    EventBook& operator=(const EventBook&) = delete;
    ~EventBook();

  private:
    struct Preparation;
    void holdIds() const;
    // Sort of a list in order but for its last record (an OK's Append to a list opened in
    // order), called only for such a list: that record moves to its place, with no scratch the
    // size of the list. False, nothing changed, where only the passes can tell.
    bool moveLastIntoPlace();
    // A list opened in order has its keys worked out by the preparation: the store takes them
    // (when it has parsed none itself) as soon as they are at hand, so they are held once.
    void takePreparedKeys() const;
    void prepare();
    // Lays the records out in the prepared order, once per preparation, when the order is at
    // hand, moves records and the layout is wanted.
    static void layOut(const std::shared_ptr<Preparation>& preparation, const RecordStore* store);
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
    std::shared_ptr<ListReading> lent_;
};

// The id of the record that line selectedLine (1-based; 0 is the header) of a shown list
// stands for, given the shown list's ids; nothing when the line names no record.
std::optional<RecordId> LineRecordId(const RecordIdList& shownIds, std::int64_t selectedLine);

}  // namespace orvenda
