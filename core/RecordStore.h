#pragma once
// A list of record texts whose bytes lie in one block in list order, so that a pass over the
// list reads memory front to back, with what is parsed out of each record kept beside it until
// that record changes.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/EventRecord.h"
#include "core/IndexIterator.h"
#include "core/TieredVector.h"

namespace orvenda {

class RecordStore {
  public:
    RecordStore() = default;
    explicit RecordStore(const RecordList& list);
    RecordStore(const RecordStore& other);
    RecordStore(RecordStore&& other) noexcept;
    RecordStore& operator=(const RecordStore& other);
    RecordStore& operator=(RecordStore&& other) noexcept;
    ~RecordStore();

    std::size_t Size() const { return slots_.size(); }
    bool Empty() const { return slots_.empty(); }
    std::string_view operator[](std::size_t i) const {
        const std::uint64_t slot = slots_[i];
        const std::uint64_t offset = slot >> kLengthBits;
        std::uint64_t length = slot & kLongLength;
        if (length == kLongLength) [[unlikely]] {
            length = longLengths_.at(offset);
        }
        return {bytes_ + offset, static_cast<std::size_t>(length)};
    }
    RecordList ToList() const;

    // Changes; each one also drops or updates what was parsed out of the records.
    void Append(std::string_view record);
    // Record i becomes this one; records i and on move one place down.
    void Insert(std::size_t i, std::string_view record);
    void Replace(std::size_t i, std::string_view record);  // for tests and benchmarks
    void Erase(std::size_t i);
    void Clear();
    // Room for this many records and bytes, so that filling the store grows nothing.
    void Reserve(std::size_t records, std::size_t bytes);
    // Record i becomes the one that stood at from[i] (from is a permutation of 0..Size()-1). The
    // bytes are laid out again in the new order when the old layout would scatter the reads.
    void Reorder(const std::vector<std::size_t>& from);
    // The same with the bytes left where they are: for a store read line by line only (what a
    // filter keeps), where laying them out again would cost a second block for nothing.
    void ReorderSlots(const std::vector<std::size_t>& from);
    // The same, with the keys of the records in their new order worked out elsewhere.
    struct MomentCounts;
    void Reorder(const std::vector<std::size_t>& from, TieredVector<std::uint64_t> keys,
                 const MomentCounts& counts);
    // Becomes the records of other in the order from gives (record i is other's from[i]), their
    // bytes one after another and nothing parsed; false, and this store of no use, as soon as
    // stop is found set (asked every few thousand records). Other is only read.
    bool LayOutFrom(const RecordStore& other, const std::vector<std::uint32_t>& from,
                    const std::atomic<bool>& stop);

    // Builds a record in place: room for n more bytes at the end, filled by the caller, then
    // taken as a record of the given length (at most n) with CommitRecord.
    char* RecordSpace(std::size_t n);
    void CommitRecord(std::size_t length);
    // Gives back memory reserved beyond what the records hold, but for a thirty-second of them.
    void ShrinkToFit();

    // A number that no other content of any store has had: equal versions, equal contents.
    std::uint64_t Version() const { return version_; }

    // Whether the records are known to stand as SortList leaves them, so that SortList would
    // neither move nor fail on any of them. Erase and InsertInOrder keep this; every other
    // change drops it until MarkOrdered.
    bool KnownOrdered() const { return orderedVersion_ == version_; }
    // Called by the sort that has just put the records in order.
    void MarkOrdered() { orderedVersion_ = version_; }
    // Takes the ordering's keys of the records as they stand, worked out elsewhere, with the
    // counts SortKeys() keeps beside them (see MomentCounts).
    struct MomentCounts {
        std::size_t descents = 0;    // places where MomentAt(i) is NaN or below MomentAt(i - 1)
        std::size_t looseJoins = 0;  // records whose date and time convert but not their moment
    };
    void AdoptSortKeys(TieredVector<std::uint64_t> keys, MomentCounts counts);
    // The same for keys of the records as they stand, taken only where none are parsed yet
    // (they are what SortKeys() would parse): keys is left empty either way.
    void OfferSortKeys(TieredVector<std::uint64_t>& keys, MomentCounts counts) const;
    // Where SortList would put this record if it were appended to the known-ordered list:
    // after every record of an earlier or the same moment. Nothing when the list is not known
    // to be ordered, or when only the passes can tell (its date fails, or a failing time would
    // meet a record of the same date).
    std::optional<std::size_t> OrderedPlace(std::string_view record) const;
    // Inserts the record at OrderedPlace and returns that place; nothing (and nothing changed)
    // when it has none.
    std::optional<std::size_t> InsertInOrder(std::string_view record);
    // Whether the list is known to be ordered and SortList would leave this record where an
    // Append puts it: told from the last record alone, with no parse of the others.
    bool PlaceIsAtEnd(std::string_view record) const;
    // Bytes of the records; and those with the bytes still held for texts no longer in the list.
    std::size_t TextBytes() const { return used_ - garbage_; }
    std::size_t HeldBytes() const { return used_; }

    // The ordering's key of every record (RecordSortKey), parsed once per record.
    const TieredVector<std::uint64_t>& SortKeys() const;
    // Whether SortKeys() is at hand without parsing.
    bool SortKeysReady() const { return sortKeysValid_; }
    // RecordMoment of record i, NaN where it fails, worked out from its key (and, only where
    // some record's moment fails beside a whole date and time, its text): the store keeps no
    // moments of its own.
    double MomentAt(std::size_t i) const;
    struct MomentSummary {
        std::size_t firstFailure = 0;  // the first record whose moment fails, or Size()
        double latest = 0.0;           // the latest moment before it (records 0 .. firstFailure-1)
    };
    // Worked out once per version.
    const MomentSummary& Summary() const;
    // Whether no moment fails and each is at least the one before: then the next event is the
    // first one not past, found by halving.
    bool MomentsAscending() const;

  private:
    static constexpr unsigned kLengthBits = 24;
    static constexpr std::uint64_t kLongLength = (std::uint64_t{1} << kLengthBits) - 1;

    std::size_t addBytes(std::string_view record);
    std::uint64_t makeSlot(std::size_t offset, std::size_t length);
    void dropSlot(std::uint64_t slot);
    void grow(std::size_t atLeast);
    void repack();
    void changed();
    void dropParsed();
    void maybeCompact();
    // Whether the pair of moments at i - 1 and i breaks the ascent (a NaN breaks it).
    bool descentAt(std::size_t i) const;
    // The moment of record i, whose key this is (the keys may be one place behind the slots).
    double moment(std::size_t i, std::uint64_t key) const;
    // Whether record i's key is whole but its moment fails.
    bool looseAt(std::size_t i) const;
    void countDescents() const;

    char* bytes_ = nullptr;
    std::size_t used_ = 0;
    std::size_t capacity_ = 0;
    std::size_t garbage_ = 0;
    // Offset in bytes_ (high 40 bits) and length (low 24 bits); kLongLength sends the length
    // to longLengths_, keyed by offset.
    TieredVector<std::uint64_t> slots_;
    std::unordered_map<std::uint64_t, std::uint64_t> longLengths_;
    std::uint64_t version_ = 0;

    mutable TieredVector<std::uint64_t> sortKeys_;
    mutable bool sortKeysValid_ = true;
    // Kept with the keys: places i where moment i fails or is below moment i - 1 (record 0
    // counts when it fails), and the records whose moment fails though their key is whole.
    mutable std::size_t momentDescents_ = 0;
    mutable std::size_t looseJoins_ = 0;
    std::uint64_t orderedVersion_ = 0;
    mutable MomentSummary summary_;
    mutable std::uint64_t summaryVersion_ = ~std::uint64_t{0};
};

// The ordering's date and time of a record in one number that orders as they do: the date
// (shifted to be positive) above the minutes of the day, kBadSortTime in the minutes when the
// time fails; kNoSortDate when the date fails.
inline constexpr unsigned kSortTimeBits = 11;
inline constexpr std::uint64_t kBadSortTime = (std::uint64_t{1} << kSortTimeBits) - 1;
inline constexpr std::uint64_t kNoSortDate = ~std::uint64_t{0};
inline constexpr std::int64_t kSortDateOffset = 693594;  // the date value of 1.1.0001 is -693593
std::uint64_t RecordSortKey(std::string_view r);
// RecordMoment of a record with this key, NaN where its date or time fails; where they do not,
// the record's moment fails only where RecordMomentJoinsHold does not hold.
double MomentOfSortKey(std::uint64_t key);
// Whether two keys that stand side by side in the order share a date on which one's time
// fails: only the passes can tell what happens to such records.
inline bool SortKeysMeetAtFailingTime(std::uint64_t a, std::uint64_t b) {
    return (a >> kSortTimeBits) == (b >> kSortTimeBits) &&
           ((a & kBadSortTime) == kBadSortTime || (b & kBadSortTime) == kBadSortTime);
}
// Keys with positions: an ordering key (whose date converts) above its position in the list,
// so that sorting them as numbers gives the stable order.
inline constexpr unsigned kKeyPositionBits = 31;
inline constexpr std::uint64_t kKeyPositionMask = (std::uint64_t{1} << kKeyPositionBits) - 1;
// Sorts keys with positions into the stable date-and-time order; false where only the passes
// can tell it (SortKeysMeetAtFailingTime for a pair side by side).
bool SortKeysWithPositions(std::vector<std::uint64_t>& work);
// Where SortList would put a record with this key among the first n keys, which stand in its
// order: after every key of an earlier or the same moment. Nothing where only the passes can
// tell (the key's date fails, or a failing date or time of its date stands beside the place).
std::optional<std::size_t> PlaceAmongSortKeys(const TieredVector<std::uint64_t>& keys,
                                              std::size_t n, std::uint64_t key);
// The same, with the first n keys read through keyAt(i).
template <class KeyAt>
std::optional<std::size_t> PlaceAmongKeys(std::size_t n, std::uint64_t key, KeyAt keyAt) {
    if (key == kNoSortDate) {
        return std::nullopt;
    }
    std::size_t place = 0;  // the first key above key
    for (std::size_t count = n; count > 0;) {
        const std::size_t half = count / 2;
        if (keyAt(place + half) <= key) {
            place += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    // Records of one date stand together; a failing time among them is met by the passes.
    for (const std::size_t j : {place - 1, place}) {
        if (j < n) {
            const std::uint64_t near = keyAt(j);
            if (near == kNoSortDate || SortKeysMeetAtFailingTime(near, key)) {
                return std::nullopt;
            }
        }
    }
    return place;
}

// A read-only look at a list of records, either a RecordStore or a RecordList, that follows
// the list as it changes (like a reference to it). Its records read as std::string_view; it
// keeps the lower-case names of a standard container so that it reads like one.
class RecordsView {
    // What the view reads; copied into its iterators.
    struct Source {
        const RecordStore* store = nullptr;
        const RecordList* list = nullptr;
        const EventRecord* array = nullptr;  // a braced list given as an argument
        std::size_t arraySize = 0;

        std::size_t size() const { return store ? store->Size() : list ? list->size() : arraySize; }
        std::string_view operator[](std::size_t i) const {
            return store ? (*store)[i] : std::string_view(list ? (*list)[i] : array[i]);
        }
    };

  public:
    RecordsView() = default;
    RecordsView(const RecordStore& store) { source_.store = &store; }
    RecordsView(const RecordList& list) { source_.list = &list; }
    // For a braced list of records given as an argument; it lives as long as the call.
    RecordsView(std::initializer_list<EventRecord> records) {
        source_.array = records.begin();
        source_.arraySize = records.size();
    }

    std::size_t size() const { return source_.size(); }
    bool empty() const { return size() == 0; }
    std::string_view operator[](std::size_t i) const { return source_[i]; }
    std::string_view at(std::size_t i) const;
    std::string_view front() const { return (*this)[0]; }
    std::string_view back() const { return (*this)[size() - 1]; }
    // The store behind the view, when it is one (its parsed keys and moments can be used).
    const RecordStore* Store() const { return source_.store; }
    // A copy of the records.
    RecordList ToList() const;
    // Explicit: a RecordList made from a view is a copy, never a reference to the list.
    explicit operator RecordList() const { return ToList(); }

    using const_iterator = IndexIterator<Source, std::string_view, std::string_view>;
    using iterator = const_iterator;
    using value_type = std::string_view;
    using size_type = std::size_t;

    const_iterator begin() const { return {source_, 0}; }
    const_iterator end() const { return {source_, size()}; }

    friend bool operator==(const RecordsView& a, const RecordsView& b);

  private:
    Source source_;
};

}  // namespace orvenda
