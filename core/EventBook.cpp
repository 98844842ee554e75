#include "core/EventBook.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <numeric>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "core/Conversions.h"
#include "core/ReleaseElsewhere.h"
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

// The stable date-and-time order of keys of any kind, as a list of sorted keys with positions
// (SortKeysWithPositions); false when some record's date fails or a record whose time fails
// shares its date with another, where only the passes can tell what happens.
template <class Keys>
bool orderByKeys(const Keys& keys, std::vector<std::uint64_t>& work) {
    const std::size_t n = keys.size();
    if (n > (std::size_t{1} << kKeyPositionBits)) {
        return false;
    }
    work.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (keys[i] == kNoSortDate) {
            return false;
        }
        work[i] = (keys[i] << kKeyPositionBits) | i;
    }
    return SortKeysWithPositions(work);
}

// How many of the first keys already stand in their stable order, with the keys alone giving it.
std::size_t keysInOrderUpTo(const TieredVector<std::uint64_t>& keys) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == kNoSortDate) {
            return i;
        }
        if (i > 0) {
            if (keys[i] < keys[i - 1]) {
                return i;
            }
            if (SortKeysMeetAtFailingTime(keys[i - 1], keys[i])) {
                return i;
            }
        }
    }
    return keys.size();
}

bool keysInOrder(const TieredVector<std::uint64_t>& keys) {
    return keysInOrderUpTo(keys) == keys.size();
}

// The counts the store keeps beside keys in this order: key(i) is the key at place i, at(i)
// the position in the list read that it comes from, loose the positions (ascending) whose
// moment fails though their key is whole.
template <class Key, class At>
RecordStore::MomentCounts countMoments(std::size_t n, Key key, At at,
                                       const std::vector<std::size_t>& loose) {
    RecordStore::MomentCounts counts;
    counts.looseJoins = loose.size();
    double before = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double m = MomentOfSortKey(key(i));
        if (!loose.empty() && std::binary_search(loose.begin(), loose.end(), at(i))) {
            m = std::numeric_limits<double>::quiet_NaN();
        }
        counts.descents += i == 0 ? std::isnan(m) : !(before <= m);
        before = m;
    }
    return counts;
}

// The same order from the keys the store keeps, as the position each record comes from.
bool orderByStoredKeys(const RecordStore& store, std::vector<std::size_t>& from) {
    std::vector<std::uint64_t> work;
    if (!orderByKeys(store.SortKeys(), work)) {
        return false;
    }
    from.resize(work.size());
    for (std::size_t i = 0; i < work.size(); ++i) {
        from[i] = static_cast<std::size_t>(work[i] & kKeyPositionMask);
    }
    return true;
}

// The stable date-and-time order of the keys as the position each comes from, as orderByKeys
// gives it, with no more scratch than a second list of positions (a list out of order is read
// while its order is worked out, so the order should not cost more than the keys). False where
// only the passes can tell, or once stopped() holds.
template <class Stopped>
bool orderPositions(const TieredVector<std::uint64_t>& keys, std::vector<std::uint32_t>& from,
                    Stopped stopped) {
    const std::size_t n = keys.size();
    if (n > (std::size_t{1} << kKeyPositionBits)) {
        return false;
    }
    constexpr unsigned kDigitBits = 11;
    constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
    constexpr unsigned kPasses = 3;  // the date and the minutes: 33 bits
    std::vector<std::size_t> counts(kBuckets * kPasses, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t key = keys[i];
        if (key >> (kPasses * kDigitBits) != 0) {  // a failing date, or none the digits hold
            return false;
        }
        for (unsigned d = 0; d < kPasses; ++d) {
            ++counts[d * kBuckets + ((key >> (d * kDigitBits)) & (kBuckets - 1))];
        }
    }
    from.resize(n);
    std::vector<std::uint32_t> buffer(n);
    for (unsigned d = 0; d < kPasses; ++d) {
        if (stopped()) {
            return false;
        }
        std::size_t* count = counts.data() + d * kBuckets;
        std::size_t total = 0;
        for (std::size_t b = 0; b < kBuckets; ++b) {
            total += std::exchange(count[b], total);
        }
        const unsigned shift = d * kDigitBits;
        // Each pass keeps the order of the one before among equal digits: stable, as the sort.
        for (std::size_t j = 0; j < n; ++j) {
            const std::uint32_t at = d == 0 ? static_cast<std::uint32_t>(j) : from[j];
            buffer[count[(keys[at] >> shift) & (kBuckets - 1)]++] = at;
        }
        from.swap(buffer);
    }
    for (std::size_t i = 1; i < n; ++i) {
        if (SortKeysMeetAtFailingTime(keys[from[i - 1]], keys[from[i]])) {
            return false;
        }
    }
    return true;
}

// A reorder of a long list frees its scratch and the columns it replaced. The C library serves
// large arrays from free room inside its heap when it has some (left there by earlier work), and
// freeing them there keeps their pages resident: about a quarter of the file after the first OK
// on a list opened out of order. Handing those pages back costs a walk of the free lists.
constexpr std::size_t kReturnPagesFrom = std::size_t{1} << 16;

void returnFreedPages(std::size_t records) {
    if (records >= kReturnPagesFrom) {
        ReturnFreedPages();
    }
}

void applyOrder(RecordStore& store, RecordIdList& ids, const std::vector<std::size_t>& from) {
    bool moved = false;
    for (std::size_t i = 0; i < from.size() && !moved; ++i) {
        moved = from[i] != i;
    }
    if (!moved) {
        return;
    }
    store.Reorder(from);
    RecordIdList reordered(from.size());
    for (std::size_t i = 0; i < from.size(); ++i) {
        reordered[i] = ids[from[i]];
    }
    ids.swap(reordered);
}

}  // namespace

void SortStoreWithIds(RecordStore& store, RecordIdList& ids) {
    if (store.KnownOrdered()) {
        return;  // one pass would find nothing to exchange and nothing that fails
    }
    if (store.Size() < 2 || keysInOrder(store.SortKeys())) {
        store.MarkOrdered();  // nothing moves and nothing fails: no scratch is needed
        return;
    }
    std::vector<std::size_t> from;
    if (orderByStoredKeys(store, from)) {
        applyOrder(store, ids, from);
        store.MarkOrdered();
        std::vector<std::size_t>().swap(from);
        returnFreedPages(store.Size());
        return;
    }
    // The passes decide over positions; the exchanges made before a failure stay made.
    from.resize(store.Size());
    std::iota(from.begin(), from.end(), std::size_t{0});
    auto text = [&store](std::size_t i) { return store[i]; };
    try {
        sortdetail::Passes(from, text);
    } catch (...) {
        applyOrder(store, ids, from);
        throw;
    }
    applyOrder(store, ids, from);
    store.MarkOrdered();
    std::vector<std::size_t>().swap(from);
    returnFreedPages(store.Size());
}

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

struct EventBook::Preparation {
    std::uint64_t version = 0;      // the store's version it is made for
    std::mutex reading;             // held while the records are read
    std::atomic<bool> stop{false};  // the book has changed: read no further
    std::atomic<bool> done{false};  // the fields below are final
    bool usable = false;            // the keys alone give the sort's result
    // The keys of the list as it stands, handed to the store (which then need not parse them);
    // empty once handed.
    TieredVector<std::uint64_t> keys;
    RecordStore::MomentCounts counts;  // of keys
    std::vector<std::uint32_t> from;   // where record i of the order comes from; empty: in order
    RecordId firstId = 0;              // the ids of the list, as a range from firstId
    IdColumn ids;                      // in order: the ids, held one by one
    // The records laid out in the order, with their ids (PrepareFirstOk), made by the first to
    // see both the order done and the layout wanted.
    std::atomic<bool> layoutWanted{false};
    std::atomic<bool> layoutStarted{false};
    std::atomic<bool> laidOut{false};  // laid and laidIds are final
    RecordStore laid;
    IdColumn laidIds;

    // The ids of the list in the order.
    void idsInOrder(IdColumn& out) const {
        out.Reset(firstId);
        out.assign(from.size(), [this](std::size_t i) { return firstId + from[i]; });
    }
};

EventBook::~EventBook() {
    settle();
}

void EventBook::prepare() {
    if (store_.Size() < kPrepareFrom) {
        return;
    }
    auto preparation = std::make_shared<Preparation>();
    preparation->version = store_.Version();
    preparation->firstId = firstId_;
    const RecordStore* store = &store_;
    std::thread([preparation, store] {
        Preparation& p = *preparation;
        TieredVector<std::uint64_t> keys;
        std::vector<std::size_t> loose;
        {
            // A change that came first has set stop before it took the lock.
            const std::lock_guard<std::mutex> reading(p.reading);
            if (p.stop.load(std::memory_order_relaxed)) {
                return;
            }
            const std::size_t n = store->Size();
            keys.reserve(n);
            for (std::size_t i = 0; i < n; ++i) {
                if ((i & 4095) == 0 && p.stop.load(std::memory_order_relaxed)) {
                    return;
                }
                const std::string_view r = (*store)[i];
                const std::uint64_t key = RecordSortKey(r);
                keys.push_back(key);
                if (!std::isnan(MomentOfSortKey(key)) && !RecordMomentJoinsHold(r)) {
                    loose.push_back(i);
                }
            }
        }
        // From here on only the thread's own values are read. Of the scratch, no more is held
        // at once than the keys with their positions and the sort's buffer; a change meanwhile
        // drops it at the next step rather than at the end.
        const auto stopped = [&p] { return p.stop.load(std::memory_order_relaxed); };
        if (stopped()) {
            return;
        }
        const std::size_t n = keys.size();
        p.ids.Reset(p.firstId);
        p.counts = countMoments(
            n, [&keys](std::size_t i) { return keys[i]; }, [](std::size_t i) { return i; }, loose);
        if (keysInOrder(keys)) {
            p.usable = true;
            p.keys.swap(keys);
            if (stopped()) {
                return;
            }
            // Held one by one here, so that the OK's insertion finds them made.
            p.ids.assign(n, [&p](std::size_t i) { return p.firstId + i; });
        } else {
            // Only the order is held: four bytes a record. The sorted keys, the ids in the order
            // and the layout come with the first OK (or while the editor is open for it).
            p.usable = orderPositions(keys, p.from, stopped);
            p.keys.swap(keys);
            if (stopped()) {
                return;
            }
            if (!p.usable) {
                std::vector<std::uint32_t>().swap(p.from);
            }
        }
        TieredVector<std::uint64_t>().swap(keys);
        p.done.store(true, std::memory_order_release);
        layOut(preparation, store);
    }).detach();
    preparation_ = std::move(preparation);
}

void EventBook::layOut(const std::shared_ptr<Preparation>& preparation, const RecordStore* store) {
    Preparation& p = *preparation;
    if (!p.layoutWanted.load(std::memory_order_acquire) ||
        !p.done.load(std::memory_order_acquire) || !p.usable || p.from.empty() ||
        p.layoutStarted.exchange(true)) {
        return;
    }
    {
        const std::lock_guard<std::mutex> reading(p.reading);
        if (p.stop.load(std::memory_order_relaxed) || !p.laid.LayOutFrom(*store, p.from, p.stop)) {
            return;
        }
    }
    // From here on only the preparation's own values are read.
    p.laid.SortKeys();
    p.laid.Summary();
    p.idsInOrder(p.laidIds);
    // Within the lock, so that an OK that has stopped the preparation sees it or never will.
    const std::lock_guard<std::mutex> reading(p.reading);
    if (!p.stop.load(std::memory_order_relaxed)) {
        p.laidOut.store(true, std::memory_order_release);
    }
}

void EventBook::PrepareFirstOk() {
    if (!preparation_ || preparation_->version != store_.Version()) {
        return;
    }
    preparation_->layoutWanted.store(true, std::memory_order_release);
    if (preparation_->done.load(std::memory_order_acquire) && !preparation_->from.empty() &&
        !preparation_->layoutStarted.load(std::memory_order_relaxed)) {
        std::shared_ptr<Preparation> preparation = preparation_;
        const RecordStore* store = &store_;
        try {
            std::thread([preparation, store] { layOut(preparation, store); }).detach();
        } catch (...) {  // no thread: the first OK lays the records out itself
        }
    }
}

void EventBook::DropFirstOkLayout() {
    if (!preparation_ || !preparation_->layoutWanted.load(std::memory_order_relaxed)) {
        return;
    }
    // The layout's thread may be writing it: the preparation goes as a whole, as at a change.
    preparation_->stop.store(true, std::memory_order_relaxed);
    { const std::lock_guard<std::mutex> waited(preparation_->reading); }
    ReleaseElsewhere(std::move(preparation_));
    prepare();
}

bool EventBook::LayoutPrepared() const {
    return OrderPrepared() && preparation_->laidOut.load(std::memory_order_acquire);
}

std::shared_ptr<ListReading> EventBook::LendForReading() {
    if (lent_) {
        lent_->Stop();
    }
    lent_ = std::make_shared<ListReading>();
    lent_->store_ = &store_;
    lent_->ids_ = &ids_;
    lent_->size_ = store_.Size();
    lent_->idsInRange_ = idsInRange_;
    lent_->firstId_ = firstId_;
    lent_->nextId_ = nextId_;
    lent_->generation_ = generation_;
    return lent_;
}

bool MergeAppended(ListReading& reading, std::unique_lock<std::mutex>& lock,
                   const RecordList& records, const std::vector<std::size_t>& taken,
                   MergedList& out) {
    if (reading.Stopped()) {
        return false;
    }
    const RecordStore& list = reading.Store();
    const std::size_t n = reading.Size();
    std::size_t bytes = list.TextBytes();
    for (const std::size_t i : taken) {
        bytes += records[i].size();
    }
    out.generation = reading.generation_;
    out.store = RecordStore();
    out.store.Reserve(n + taken.size(), bytes);
    RecordIdList ids;
    ids.reserve(n + taken.size());
    for (std::size_t i = 0; i < n; ++i) {
        if ((i & 4095) == 0 && reading.Stopped()) {
            return false;
        }
        out.store.Append(list[i]);
        ids.push_back(reading.IdAt(i));
    }
    lock.unlock();  // from here on only what is the reader's own
    out.firstNewId = reading.nextId_;
    out.nextId = reading.nextId_;
    // Stopped from here on, the merge could never be taken: its work would be thrown away.
    for (std::size_t j = 0; j < taken.size(); ++j) {
        if ((j & 4095) == 0 && reading.Stopped()) {
            return false;
        }
        out.store.Append(records[taken[j]]);
        ids.push_back(out.nextId++);
    }
    // As Append and Sort: the exchanges made before a failure stay made.
    try {
        SortStoreWithIds(out.store, ids);
    } catch (...) {
        out.sortError = std::current_exception();
    }
    if (reading.Stopped()) {
        return false;
    }
    const RecordId first = reading.firstId_;
    out.idsInRange = true;
    for (std::size_t i = 0; i < ids.size() && out.idsInRange; ++i) {
        out.idsInRange = ids[i] == first + i;
    }
    out.ids.Reset(first);
    if (!out.idsInRange) {
        out.ids.assign(ids.size(), [&ids](std::size_t i) { return ids[i]; });
    }
    // What the tick and the next OK ask of the list, parsed here rather than on the window's
    // thread.
    out.store.SortKeys();
    out.store.Summary();
    return true;
}

bool EventBook::TakeMerged(MergedList& merged) {
    if (merged.generation != generation_) {
        return false;
    }
    settle();
    ++generation_;
    std::swap(store_, merged.store);
    ids_.swap(merged.ids);
    idsInRange_ = merged.idsInRange;
    nextId_ = merged.nextId;
    return true;
}

void EventBook::settle() {
    if (lent_) {
        lent_->Stop();
        lent_.reset();
    }
    if (preparation_) {
        preparation_->stop.store(true, std::memory_order_relaxed);
        // Waits for the reading to stop (at most a few thousand records); the sort of the keys
        // read so far, if it has begun, ends on its own and is dropped.
        { const std::lock_guard<std::mutex> waited(preparation_->reading); }
        // Let go only once unlocked: the lock lives in what is freed. A layout made for a first
        // OK that did not come is as large as the list.
        ReleaseElsewhere(std::move(preparation_));
    }
}

bool EventBook::OrderPrepared() const {
    return preparation_ && preparation_->done.load(std::memory_order_acquire) &&
           preparation_->version == store_.Version() && preparation_->usable;
}

void EventBook::takePreparedKeys() const {
    if (preparation_ && preparation_->done.load(std::memory_order_acquire) &&
        preparation_->version == store_.Version() && !preparation_->keys.empty()) {
        store_.OfferSortKeys(preparation_->keys, preparation_->counts);
    }
}

bool EventBook::TakePreparedOrder(std::string_view record) {
    if (!OrderPrepared() || store_.KnownOrdered()) {
        return false;
    }
    takePreparedKeys();
    Preparation& p = *preparation_;
    const TieredVector<std::uint64_t>& keys = store_.SortKeys();
    // The record must have its place without the passes, as OrderedPlace asks; a list out of
    // order is searched through its order.
    const std::uint64_t key = RecordSortKey(record);
    const bool placed = p.from.empty() ? PlaceAmongSortKeys(keys, keys.size(), key).has_value()
                                       : PlaceAmongKeys(keys.size(), key, [&](std::size_t i) {
                                             return keys[p.from[i]];
                                         }).has_value();
    if (!placed) {
        return false;
    }
    std::shared_ptr<Preparation> taken = std::move(preparation_);
    settle();  // a reader lent the list stops before it moves
    // A layout under way stops reading the records before they move.
    taken->stop.store(true, std::memory_order_relaxed);
    { const std::lock_guard<std::mutex> waited(taken->reading); }
    const bool reordered = !taken->from.empty();
    const bool laidOut = taken->laidOut.load(std::memory_order_acquire);
    if (!reordered) {
        ids_.swap(taken->ids);
    } else if (laidOut) {
        ++generation_;
        std::swap(store_, taken->laid);  // the old layout goes with the preparation
        ids_.swap(taken->laidIds);
    } else {
        ++generation_;
        store_.Reorder(std::vector<std::size_t>(taken->from.begin(), taken->from.end()));
        taken->idsInOrder(taken->ids);
        ids_.swap(taken->ids);
    }
    idsInRange_ = false;
    store_.MarkOrdered();
    if (laidOut) {
        ReleaseElsewhere(std::move(taken), store_.Size() >= kReturnPagesFrom);
        return true;
    }
    taken.reset();  // the positions and the ids replaced go now, before their pages are handed back
    if (reordered) {
        returnFreedPages(store_.Size());
    }
    return true;
}

void EventBook::holdIds() const {
    if (idsInRange_) {
        ids_.assign(store_.Size(), [this](std::size_t i) { return firstId_ + i; });
        idsInRange_ = false;
    }
}

RecordIdList EventBook::Ids() const {
    holdIds();
    return ids_.ToVector();
}

bool EventBook::AppendInOrder(std::string_view record) {
    if (!store_.PlaceIsAtEnd(record)) {
        return false;
    }
    Append(record);
    store_.MarkOrdered();
    return true;
}

RecordId EventBook::Append(std::string_view record) {
    settle();
    ++generation_;
    if (idsInRange_ && nextId_ == firstId_ + store_.Size()) {
        store_.Append(record);  // the id still follows on from the range
        return nextId_++;
    }
    holdIds();
    ids_.push_back(nextId_);
    try {
        store_.Append(record);
    } catch (...) {
        ids_.pop_back();
        throw;
    }
    return nextId_++;
}

void EventBook::Assign(const RecordList& records) {
    AssignStore(RecordStore(records));
}

std::optional<std::size_t> EventBook::AddInOrder(std::string_view record, RecordId& id) {
    const std::optional<std::size_t> place = store_.OrderedPlace(record);
    if (!place) {
        return std::nullopt;
    }
    settle();
    ++generation_;
    if (idsInRange_ && *place == store_.Size() && nextId_ == firstId_ + store_.Size()) {
        store_.InsertInOrder(record);  // the id still follows on from the range
        id = nextId_++;
        return place;
    }
    holdIds();
    ids_.insert(*place, nextId_);
    try {
        store_.InsertInOrder(record);
    } catch (...) {
        ids_.erase(*place);
        throw;
    }
    id = nextId_++;
    return place;
}

void EventBook::AssignStore(RecordStore records) {
    settle();
    ++generation_;
    store_ = std::move(records);
    idsInRange_ = true;
    firstId_ = nextId_;
    ids_.Reset(firstId_);
    nextId_ += store_.Size();
    prepare();
}

std::optional<std::size_t> EventBook::IndexOf(RecordId id, std::size_t hint) const {
    if (hint < store_.Size() && IdAt(hint) == id) {
        return hint;
    }
    if (idsInRange_) {
        if (id >= firstId_ && id - firstId_ < store_.Size()) {
            return static_cast<std::size_t>(id - firstId_);
        }
        return std::nullopt;
    }
    for (std::size_t i = 0; i < ids_.size(); ++i) {
        if (ids_[i] == id) {
            return i;
        }
    }
    return std::nullopt;
}

bool EventBook::Remove(RecordId id, std::size_t hint) {
    const auto index = IndexOf(id, hint);
    if (!index) {
        return false;
    }
    RemoveAt(*index);
    return true;
}

void EventBook::RemoveAt(std::size_t index) {
    settle();
    ++generation_;
    if (idsInRange_ && index + 1 == store_.Size()) {
        store_.Erase(index);  // the rest of the range stays as it was
        return;
    }
    holdIds();
    store_.Erase(index);
    ids_.erase(index);
}

bool EventBook::moveLastIntoPlace() {
    const TieredVector<std::uint64_t>& keys = store_.SortKeys();
    const std::size_t last = keys.size() - 1;
    if (keys.size() < 2) {
        return false;
    }
    // The sort would put the last record after every one of an earlier or the same moment, as
    // OrderedPlace would over the others.
    const std::optional<std::size_t> found = PlaceAmongSortKeys(keys, last, keys[last]);
    if (!found) {
        return false;
    }
    const std::size_t place = *found;
    const std::string record(store_[last]);
    holdIds();
    const RecordId id = ids_[last];
    ids_.insert(place, id);
    try {
        store_.Insert(place, record);
    } catch (...) {
        ids_.erase(place);
        throw;
    }
    store_.Erase(last + 1);
    ids_.erase(last + 1);
    store_.MarkOrdered();
    return true;
}

void EventBook::Sort() {
    settle();
    ++generation_;
    if (store_.KnownOrdered()) {
        return;
    }
    // One scan of the keys tells both the list in order and the list in order but for its last.
    const std::size_t inOrder = keysInOrderUpTo(store_.SortKeys());
    if (inOrder == store_.Size()) {
        store_.MarkOrdered();  // as SortStoreWithIds would, without a copy of the ids
        return;
    }
    if (inOrder + 1 == store_.Size() && moveLastIntoPlace()) {
        return;
    }
    const bool wereInRange = idsInRange_;
    holdIds();
    RecordIdList ids = ids_.ToVector();
    // The ids go back with the exchanges made, also when the sort fails; a list that did not
    // move keeps its ids as a range.
    auto giveBack = [&] {
        bool moved = false;
        for (std::size_t i = 0; i < ids.size() && !moved; ++i) {
            moved = ids[i] != firstId_ + i;
        }
        if (wereInRange && !moved) {
            ids_.Reset(firstId_);
            idsInRange_ = true;
            return;
        }
        ids_.clear();
        for (const RecordId id : ids) {
            ids_.push_back(id);
        }
    };
    try {
        SortStoreWithIds(store_, ids);
    } catch (...) {
        giveBack();
        throw;
    }
    giveBack();
}

std::optional<RecordId> LineRecordId(const RecordIdList& shownIds, std::int64_t selectedLine) {
    if (selectedLine < 1 || static_cast<std::uint64_t>(selectedLine) > shownIds.size()) {
        return std::nullopt;
    }
    return shownIds[static_cast<std::size_t>(selectedLine - 1)];
}

}  // namespace orvenda
