/*
 * Keeps the texts of a list in one block of bytes, with a slot per record that packs its offset
 * and length. Edits append text and rewrite slots; bytes of replaced or erased records count as
 * garbage until repack() copies the rest. Beside the slots stand sort keys, parsed when first
 * asked for, and two counts taken from them, loose joins and descents, which edits must adjust or
 * drop along with the keys. Changed content takes a new version, which tells whether the summary
 * is still current. Growing or repacking can move the bytes, which ends views of the records.
 */
#include "core/RecordStore.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "core/Conversions.h"
#include "core/MappedBlocks.h"
#include "core/SortList.h"

namespace orvenda {

namespace {

std::uint64_t nextVersion() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

constexpr std::uint64_t kMaxOffset = std::uint64_t{1} << 40;
constexpr std::size_t kCompactAbove = std::size_t{1} << 20;  // garbage worth a copy of the rest

constexpr double kNoMoment = std::numeric_limits<double>::quiet_NaN();

bool keyIsWhole(std::uint64_t key) {
    return key != kNoSortDate && (key & kBadSortTime) != kBadSortTime;
}

}  // namespace

// The date stands above the time bits, so comparing keys as numbers orders by day first and minute
// second. A failing time sets all the time bits but keeps the day; a failing date gives
// kNoSortDate whatever the time is.
std::uint64_t RecordSortKey(std::string_view r) {
    std::int32_t date = 0;
    if (!TryRecordSortDate(r, date)) {
        return kNoSortDate;
    }
    int minutes = 0;
    const std::uint64_t time =
        TryRecordSortMinutes(r, minutes) ? static_cast<std::uint64_t>(minutes) : kBadSortTime;
    return (static_cast<std::uint64_t>(date + kSortDateOffset) << kSortTimeBits) | time;
}

// Undoes RecordSortKey: the shift recovers the date, the mask the minutes. NaN stands for a date
// or time that failed; a <= with NaN is false, which the descent counts rely on.
double MomentOfSortKey(std::uint64_t key) {
    if (!keyIsWhole(key)) {
        return kNoMoment;
    }
    const auto date = static_cast<std::int32_t>(static_cast<std::int64_t>(key >> kSortTimeBits) -
                                                kSortDateOffset);
    return MomentOfDateAndMinutes(date, static_cast<int>(key & kBadSortTime));
}

RecordStore::RecordStore(const RecordList& list) : version_(nextVersion()) {
    std::size_t bytes = 0;
    for (const auto& r : list) {
        bytes += r.size();
    }
    Reserve(list.size(), bytes);
    dropParsed();  // parsed when a sort or a choice first asks
    for (const auto& r : list) {
        slots_.push_back(makeSlot(addBytes(r), r.size()));
    }
}

// Texts are copied record by record in list order, which leaves the other's garbage behind. The
// version is kept because the content is the same, and the parsed keys and counts are taken over
// instead of parsing again.
RecordStore::RecordStore(const RecordStore& other) : version_(other.version_) {
    Reserve(other.Size(), other.TextBytes());
    for (std::size_t i = 0; i < other.Size(); ++i) {
        const std::string_view r = other[i];
        slots_.push_back(makeSlot(addBytes(r), r.size()));
    }
    sortKeys_ = other.sortKeys_;
    sortKeysValid_ = other.sortKeysValid_;
    momentDescents_ = other.momentDescents_;
    looseJoins_ = other.looseJoins_;
    if (other.KnownOrdered()) {
        MarkOrdered();
    }
}

RecordStore::RecordStore(RecordStore&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)),
      used_(std::exchange(other.used_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      garbage_(std::exchange(other.garbage_, 0)),
      slots_(std::move(other.slots_)),
      longLengths_(std::move(other.longLengths_)),
      version_(other.version_),
      sortKeys_(std::move(other.sortKeys_)),
      sortKeysValid_(other.sortKeysValid_),
      momentDescents_(other.momentDescents_),
      looseJoins_(other.looseJoins_),
      orderedVersion_(other.orderedVersion_),
      summary_(other.summary_),
      summaryVersion_(other.summaryVersion_) {
    // other is left as an empty store that can be used again: with no records its keys count as
    // parsed, and the new version keeps it from passing for the list it gave away.
    other.slots_.clear();
    other.longLengths_.clear();
    other.sortKeys_.clear();
    other.sortKeysValid_ = true;
    other.momentDescents_ = 0;
    other.looseJoins_ = 0;
    other.version_ = nextVersion();
}

RecordStore& RecordStore::operator=(const RecordStore& other) {
    if (this != &other) {
        // The copy is made whole before this store changes, so running out of memory leaves the
        // old content in place.
        RecordStore copy(other);
        *this = std::move(copy);
    }
    return *this;
}

RecordStore& RecordStore::operator=(RecordStore&& other) noexcept {
    if (this != &other) {
        FreeBlock(bytes_, capacity_);
        bytes_ = std::exchange(other.bytes_, nullptr);
        used_ = std::exchange(other.used_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        garbage_ = std::exchange(other.garbage_, 0);
        slots_ = std::move(other.slots_);
        longLengths_ = std::move(other.longLengths_);
        version_ = other.version_;
        sortKeys_ = std::move(other.sortKeys_);
        sortKeysValid_ = other.sortKeysValid_;
        momentDescents_ = other.momentDescents_;
        looseJoins_ = other.looseJoins_;
        orderedVersion_ = other.orderedVersion_;
        summary_ = other.summary_;
        summaryVersion_ = other.summaryVersion_;
        other.slots_.clear();
        other.longLengths_.clear();
        other.sortKeys_.clear();
        other.sortKeysValid_ = true;
        other.momentDescents_ = 0;
        other.looseJoins_ = 0;
        other.version_ = nextVersion();
    }
    return *this;
}

RecordStore::~RecordStore() {
    FreeBlock(bytes_, capacity_);
}

RecordList RecordStore::ToList() const {
    RecordList list;
    list.reserve(Size());
    for (std::size_t i = 0; i < Size(); ++i) {
        list.emplace_back((*this)[i]);
    }
    return list;
}

// Grows by at least half, so adding records one by one does not resize each time: at capacity 1000
// a request for 1001 gives 1500. A failed resize throws with the old block still in place.
void RecordStore::grow(std::size_t atLeast) {
    if (atLeast <= capacity_) {
        return;
    }
    // Large blocks grow by remapping pages, so growing never holds two copies of the bytes.
    const std::size_t capacity = std::max({atLeast, capacity_ + capacity_ / 2, std::size_t{256}});
    void* grown = ResizeBlock(bytes_, capacity_, capacity);
    if (grown == nullptr) {
        throw std::bad_alloc();
    }
    bytes_ = static_cast<char*>(grown);
    capacity_ = capacity;
}

std::size_t RecordStore::addBytes(std::string_view record) {
    // The text may be one of this store's own records: find it again after growing.
    const auto base = reinterpret_cast<std::uintptr_t>(bytes_);
    const auto text = reinterpret_cast<std::uintptr_t>(record.data());
    const bool inside = bytes_ != nullptr && text >= base && text < base + capacity_;
    const std::size_t from = inside ? static_cast<std::size_t>(text - base) : 0;
    grow(used_ + record.size());
    const char* source = inside ? bytes_ + from : record.data();
    // memcpy must not get a null pointer even for 0 bytes, and an empty view or a store without a
    // block can have one.
    if (!record.empty()) {
        std::memcpy(bytes_ + used_, source, record.size());
    }
    const std::size_t offset = used_;
    used_ += record.size();
    return offset;
}

// A length of kLongLength or more does not fit the slot, which then holds kLongLength as a marker
// while the true length goes into longLengths_ under the offset. No two long records share an
// offset.
std::uint64_t RecordStore::makeSlot(std::size_t offset, std::size_t length) {
    if (offset >= kMaxOffset) {
        throw std::length_error("event list too large");
    }
    if (length >= kLongLength) {
        longLengths_[offset] = length;
        length = kLongLength;
    }
    return (static_cast<std::uint64_t>(offset) << kLengthBits) | length;
}

// Forgets the record without touching its bytes, so a view of its text still reads until repack().
// The bytes are only counted as garbage.
void RecordStore::dropSlot(std::uint64_t slot) {
    const std::uint64_t offset = slot >> kLengthBits;
    std::uint64_t length = slot & kLongLength;
    if (length == kLongLength) {
        const auto found = longLengths_.find(offset);
        length = found->second;
        longLengths_.erase(found);
    }
    garbage_ += static_cast<std::size_t>(length);
}

void RecordStore::changed() {
    version_ = nextVersion();
}

void RecordStore::Append(std::string_view record) {
    Insert(slots_.size(), record);
}

// Adds the text and slot, then mends the parsed values. Only the pairs next to i change, so the
// counts are adjusted there instead of over the whole list; with no keys parsed there is nothing
// to mend.
void RecordStore::Insert(std::size_t i, std::string_view record) {
    const std::size_t offset = addBytes(record);
    try {
        slots_.insert(i, makeSlot(offset, record.size()));
    } catch (...) {
        used_ = offset;  // the bytes just added belong to no record
        throw;
    }
    changed();
    if (!sortKeysValid_) {
        return;
    }
    try {
        // The pair the new record comes between no longer meets; the record after it stands
        // at i + 1 in the slots already and still at i in the keys.
        if (i + 1 < slots_.size()) {
            const double after = moment(i + 1, sortKeys_[i]);
            momentDescents_ -= i == 0 ? std::isnan(after) : !(MomentAt(i - 1) <= after);
        }
        // Parsed from the stored copy, because record may have been a view into bytes that
        // addBytes() moved. The loose count is raised before the descents are counted, as moment()
        // reads it.
        sortKeys_.insert(i, RecordSortKey((*this)[i]));
        looseJoins_ += looseAt(i);
        momentDescents_ += descentAt(i);
        if (i + 1 < slots_.size()) {
            momentDescents_ += descentAt(i + 1);
        }
    } catch (...) {  // out of memory for the parsed values: parse them again when asked
        dropParsed();
    }
}

// A record is loose when its key converts but RecordMomentJoinsHold() rejects its text; its moment
// is then NaN. While looseJoins_ is 0 the texts are not read at all, so that count must be right
// before any moment is asked for.
double RecordStore::moment(std::size_t i, std::uint64_t key) const {
    const double m = MomentOfSortKey(key);
    if (looseJoins_ != 0 && !std::isnan(m) && !RecordMomentJoinsHold((*this)[i])) {
        return kNoMoment;
    }
    return m;
}

double RecordStore::MomentAt(std::size_t i) const {
    return moment(i, SortKeys()[i]);
}

bool RecordStore::looseAt(std::size_t i) const {
    return keyIsWhole(sortKeys_[i]) && !RecordMomentJoinsHold((*this)[i]);
}

// True when record i breaks the ascent from the record before it. In the form !(a <= b) a NaN on
// either side counts too, so moments 1, NaN, 2 make two descents. Record 0 counts only when it is
// NaN itself.
bool RecordStore::descentAt(std::size_t i) const {
    const double m = moment(i, sortKeys_[i]);
    if (i == 0) {
        return std::isnan(m);
    }
    return !(moment(i - 1, sortKeys_[i - 1]) <= m);
}

void RecordStore::countDescents() const {
    std::size_t descents = 0;
    double before = 0.0;
    for (std::size_t i = 0; i < sortKeys_.size(); ++i) {
        const double m = moment(i, sortKeys_[i]);
        descents += i == 0 ? std::isnan(m) : !(before <= m);
        before = m;
    }
    momentDescents_ = descents;
}

bool RecordStore::MomentsAscending() const {
    // Called for its effect: it fills momentDescents_ when the keys are not parsed yet.
    SortKeys();
    return momentDescents_ == 0;
}

std::optional<std::size_t> RecordStore::OrderedPlace(std::string_view record) const {
    if (!KnownOrdered()) {
        return std::nullopt;
    }
    const std::uint64_t key = RecordSortKey(record);
    if (key == kNoSortDate) {
        return std::nullopt;
    }
    const TieredVector<std::uint64_t>& keys = SortKeys();
    return PlaceAmongSortKeys(keys, keys.size(), key);
}

// Each entry is a key with its position in the low kKeyPositionBits, so among equal keys the
// earlier position is the smaller number. work is left sorted in either case; false tells that two
// neighbours meet by SortKeysMeetAtFailingTime().
bool SortKeysWithPositions(std::vector<std::uint64_t>& work) {
    if (!std::is_sorted(work.begin(), work.end())) {
        if (work.size() < 4096) {  // the radix passes' tables outweigh the gain on short lists
            std::sort(work.begin(), work.end());
        } else {
            sortdetail::RadixSortKeys(work, kKeyPositionBits, 33);
        }
    }
    for (std::size_t i = 1; i < work.size(); ++i) {
        if (SortKeysMeetAtFailingTime(work[i - 1] >> kKeyPositionBits,
                                      work[i] >> kKeyPositionBits)) {
            return false;
        }
    }
    return true;
}

std::optional<std::size_t> PlaceAmongSortKeys(const TieredVector<std::uint64_t>& keys,
                                              std::size_t n, std::uint64_t key) {
    return PlaceAmongKeys(n, key, [&keys](std::size_t i) { return keys[i]; });
}

// An empty result means nothing was inserted. The order is marked after Insert(), since the mark
// goes with a version and Insert() takes a new one.
std::optional<std::size_t> RecordStore::InsertInOrder(std::string_view record) {
    const std::optional<std::size_t> place = OrderedPlace(record);
    if (place) {
        Insert(*place, record);
        MarkOrdered();
    }
    return place;
}

// Answers from the last record alone, without parsing the whole list into keys. A key equal to the
// last still belongs at the end. False also covers a list not known to be ordered and a date or
// time that fails.
bool RecordStore::PlaceIsAtEnd(std::string_view record) const {
    if (!KnownOrdered()) {
        return false;
    }
    const auto timeFails = [](std::uint64_t k) { return (k & kBadSortTime) == kBadSortTime; };
    const std::uint64_t key = RecordSortKey(record);
    if (key == kNoSortDate || timeFails(key)) {
        return false;
    }
    if (!Empty()) {
        const std::uint64_t last = RecordSortKey((*this)[Size() - 1]);
        if (last == kNoSortDate || timeFails(last) || last > key) {
            return false;
        }
    }
    return true;
}

void RecordStore::dropParsed() {
    sortKeys_.clear();
    sortKeysValid_ = false;
    momentDescents_ = 0;
    looseJoins_ = 0;
}

// The new text and slot are made first, so a failure there throws before the old record is given
// up. The order is not marked again, because the new text may stand out of order.
void RecordStore::Replace(std::size_t i, std::string_view record) {
    const std::size_t offset = addBytes(record);
    const std::uint64_t slot = makeSlot(offset, record.size());
    if (sortKeysValid_) {  // the pairs with the old record, while its text is still at hand
        momentDescents_ -= descentAt(i);
        if (i + 1 < slots_.size()) {
            momentDescents_ -= descentAt(i + 1);
        }
        // Lowered only after the descents are taken off: at 0, moment() would read a loose record
        // as a whole one, and descentAt() would not take back what it once added.
        looseJoins_ -= looseAt(i);
    }
    dropSlot(slots_[i]);
    slots_[i] = slot;
    if (sortKeysValid_) {
        sortKeys_[i] = RecordSortKey((*this)[i]);
        looseJoins_ += looseAt(i);
        momentDescents_ += descentAt(i);
        if (i + 1 < slots_.size()) {
            momentDescents_ += descentAt(i + 1);
        }
    }
    changed();
    maybeCompact();
}

void RecordStore::Erase(std::size_t i) {
    const bool ordered = KnownOrdered();
    bool loose = false;
    if (sortKeysValid_) {  // the pairs with the record, while its text is still at hand
        momentDescents_ -= descentAt(i);
        if (i + 1 < slots_.size()) {
            momentDescents_ -= descentAt(i + 1);
        }
        loose = looseAt(i);
    }
    dropSlot(slots_[i]);
    slots_.erase(i);
    if (sortKeysValid_) {
        sortKeys_.erase(i);
        looseJoins_ -= loose;
        // Moments 1, 5, 3 hold one descent, at 3. Erasing 5 takes it off above, and comparing 3
        // with 1 here adds none. Erasing the last record makes no new pair.
        if (i < slots_.size()) {  // the records on either side now meet
            momentDescents_ += descentAt(i);
        }
    }
    changed();
    if (ordered) {
        MarkOrdered();  // the others keep their order
    }
    maybeCompact();
}

void RecordStore::Clear() {
    *this = RecordStore();
}

void RecordStore::Reserve(std::size_t records, std::size_t bytes) {
    grow(used_ + bytes);
    slots_.reserve(slots_.size() + records);
}

// Gives room for n bytes that the caller fills; CommitRecord() then makes the first length of them
// a record. Nothing may be added in between, since it would take the same bytes.
char* RecordStore::RecordSpace(std::size_t n) {
    grow(used_ + n);
    return bytes_ + used_;
}

void RecordStore::CommitRecord(std::size_t length) {
    const std::uint64_t slot = makeSlot(used_, length);
    slots_.push_back(slot);
    used_ += length;
    // The keys are dropped, not extended, so records committed in a row cost no parsing until keys
    // are asked for.
    if (sortKeysValid_) {
        dropParsed();
    }
    changed();
}

void RecordStore::ShrinkToFit() {
    // A thirty-second more than the records hold stays: the records a repeating event adds
    // after Open then fit without the whole block being moved and its pages touched again.
    const std::size_t keep = used_ + std::min(capacity_ - used_, used_ / 32);
    // With 3200 bytes used of 4800, keep is 3300. A shrink that fails is no error: the larger
    // block stays in use.
    if (keep < capacity_ && used_ > 0) {
        if (void* shrunk = ResizeBlock(bytes_, capacity_, keep)) {
            bytes_ = static_cast<char*>(shrunk);
            capacity_ = keep;
        }
    }
    if (slots_.capacity() > slots_.size() + slots_.size() / 4 + 16) {
        slots_.shrink_to_fit();
    }
}

// from[i] is the old position of the record that comes to i. The slots move first; the texts
// follow only when the new order is scattered enough.
void RecordStore::Reorder(const std::vector<std::size_t>& from) {
    ReorderSlots(from);
    const std::size_t n = slots_.size();
    // Count the places where the next record's bytes do not follow on; when more than one
    // record in sixteen jumps, passes over the list would wait on memory at each record.
    std::size_t jumps = 0;
    // No offset has this value, so the first record counts as a jump, and so does one after a long
    // record, whose length is not looked up here. With 1600 records, up to 101 jumps leave the
    // bytes where they are.
    std::uint64_t expected = ~std::uint64_t{0};
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t offset = slots_[i] >> kLengthBits;
        jumps += offset != expected;
        const std::uint64_t length = slots_[i] & kLongLength;
        expected = length == kLongLength ? ~std::uint64_t{0} : offset + length;
    }
    if (jumps > n / 16 + 1) {
        repack();
    }
}

// Slots and keys are gathered aside and swapped in once both are complete. looseJoins_ stays,
// since the same records are held; descents depend on neighbours and are counted anew.
void RecordStore::ReorderSlots(const std::vector<std::size_t>& from) {
    const std::size_t n = slots_.size();
    TieredVector<std::uint64_t> slots;
    slots.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        slots.push_back(slots_[from[i]]);
    }
    TieredVector<std::uint64_t> keys;
    if (sortKeysValid_) {
        keys.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            keys.push_back(sortKeys_[from[i]]);
        }
    }
    slots_.swap(slots);
    sortKeys_.swap(keys);
    if (sortKeysValid_) {
        countDescents();
    }
    changed();
}

// keys must be in the new order already, with counts taken from them in that order.
void RecordStore::Reorder(const std::vector<std::size_t>& from, TieredVector<std::uint64_t> keys,
                          const MomentCounts& counts) {
    dropParsed();  // the old keys go before the new slots are made
    Reorder(from);
    AdoptSortKeys(std::move(keys), counts);
}

// Fills this store with other's records in the order of from, so that a pass over it reads the
// bytes straight on. other must be a different store, as this one is emptied first. After false
// only the first part of the records is here.
bool RecordStore::LayOutFrom(const RecordStore& other, const std::vector<std::uint32_t>& from,
                             const std::atomic<bool>& stop) {
    *this = RecordStore();
    const std::size_t n = from.size();
    // With the room ShrinkToFit leaves, so that the OK's record does not move the whole block.
    grow(std::max<std::size_t>(other.TextBytes() + other.TextBytes() / 32, 1));
    slots_.reserve(n);
    dropParsed();
    constexpr std::size_t kAhead = 8;  // start a few reads early so their misses overlap
    for (std::size_t i = 0; i < n; ++i) {
        if ((i & 4095) == 0 && stop.load(std::memory_order_relaxed)) {
            return false;
        }
#if defined(__GNUC__)
        if (i + kAhead < n) {
            __builtin_prefetch(other.bytes_ + (other.slots_[from[i + kAhead]] >> kLengthBits));
        }
#endif
        const std::string_view r = other[from[i]];
        grow(used_ + r.size());  // nothing to do for a permutation of other's records
        if (!r.empty()) {
            std::memcpy(bytes_ + used_, r.data(), r.size());
        }
        slots_.push_back(makeSlot(used_, r.size()));
        used_ += r.size();
    }
    changed();
    return true;
}

void RecordStore::maybeCompact() {
    // Garbage must also outweigh the live text, so a repack copies less than it frees: 3 MiB used
    // with 2 MiB of garbage moves 1 MiB.
    if (garbage_ > kCompactAbove && garbage_ > used_ / 2) {
        repack();
    }
}

// Copies the live texts in list order into a block of just their size. The content is the same, so
// version, keys and counts stay, but views taken before no longer hold.
void RecordStore::repack() {
    const std::size_t live = used_ - garbage_;
    // At least 1, because ResizeBlock gives null for 0 bytes, which the check below would take for
    // lack of memory.
    const std::size_t packedCapacity = std::max<std::size_t>(live, 1);
    char* packed = static_cast<char*>(ResizeBlock(nullptr, 0, packedCapacity));
    if (packed == nullptr) {
        throw std::bad_alloc();
    }
    std::unordered_map<std::uint64_t, std::uint64_t> longLengths;
    std::size_t at = 0;
    const std::size_t n = slots_.size();
    constexpr std::size_t kAhead = 8;  // start a few reads early so their misses overlap
    for (std::size_t i = 0; i < n; ++i) {
#if defined(__GNUC__)
        if (i + kAhead < n) {
            __builtin_prefetch(bytes_ + (slots_[i + kAhead] >> kLengthBits));
        }
#endif
        // Reads through the old slot, bytes_ and longLengths_, so the slot is rewritten only after
        // the copy and the other two are replaced after the loop.
        const std::string_view r = (*this)[i];
        if (!r.empty()) {
            std::memcpy(packed + at, r.data(), r.size());
        }
        std::uint64_t length = r.size();
        if (length >= kLongLength) {
            longLengths[at] = length;
            length = kLongLength;
        }
        slots_[i] = (static_cast<std::uint64_t>(at) << kLengthBits) | length;
        at += r.size();
    }
    FreeBlock(bytes_, capacity_);
    bytes_ = packed;
    used_ = at;
    capacity_ = packedCapacity;
    garbage_ = 0;
    longLengths_ = std::move(longLengths);
}

void RecordStore::AdoptSortKeys(TieredVector<std::uint64_t> keys, MomentCounts counts) {
    if (keys.size() == Size()) {
        sortKeysValid_ = false;
        OfferSortKeys(keys, counts);
    }
}

// Const because the parsed values are a cache. Keys are taken only when none are held, and only
// their number is checked, so they and counts must come from these records in this order. Taken or
// not, the caller's vector ends empty.
void RecordStore::OfferSortKeys(TieredVector<std::uint64_t>& keys, MomentCounts counts) const {
    if (!sortKeysValid_ && keys.size() == Size()) {
        sortKeys_.swap(keys);
        sortKeysValid_ = true;
        momentDescents_ = counts.descents;
        looseJoins_ = counts.looseJoins;
    }
    TieredVector<std::uint64_t>().swap(keys);
}

const TieredVector<std::uint64_t>& RecordStore::SortKeys() const {
    if (!sortKeysValid_) {
        TieredVector<std::uint64_t> keys;
        keys.reserve(Size());
        for (std::size_t i = 0; i < Size(); ++i) {
            keys.push_back(RecordSortKey((*this)[i]));
        }
        // Swapped in before the loop because looseAt() reads sortKeys_. looseJoins_ is then set
        // before countDescents(), whose moments depend on it.
        sortKeys_.swap(keys);
        sortKeysValid_ = true;
        std::size_t loose = 0;
        for (std::size_t i = 0; i < Size(); ++i) {
            loose += looseAt(i);
        }
        looseJoins_ = loose;
        countDescents();
    }
    return sortKeys_;
}

// Stops at the first moment that fails: 5, 9, NaN, 20 give firstFailure 2 and latest 9. With no
// failure firstFailure is the size, and an empty store has latest at minus infinity.
const RecordStore::MomentSummary& RecordStore::Summary() const {
    if (summaryVersion_ != version_) {
        const TieredVector<std::uint64_t>& keys = SortKeys();
        MomentSummary summary;
        summary.firstFailure = keys.size();
        summary.latest = -std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const double m = moment(i, keys[i]);
            if (std::isnan(m)) {
                summary.firstFailure = i;
                break;
            }
            summary.latest = std::max(summary.latest, m);
        }
        summary_ = summary;
        summaryVersion_ = version_;
    }
    return summary_;
}

std::string_view RecordsView::at(std::size_t i) const {
    if (i >= size()) {
        throw std::out_of_range("record index out of range");
    }
    return (*this)[i];
}

RecordList RecordsView::ToList() const {
    if (source_.store) {
        return source_.store->ToList();
    }
    if (source_.list) {
        return *source_.list;
    }
    return RecordList(source_.array, source_.array + source_.arraySize);
}

// Compares texts in order, so views over different kinds of source can be equal.
bool operator==(const RecordsView& a, const RecordsView& b) {
    const std::size_t n = a.size();
    if (n != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace orvenda
