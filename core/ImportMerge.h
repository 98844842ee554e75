#pragma once
// Which records of an import the list takes: none twice. An import of the same file again, or
// of an event the list already holds from an earlier import or a sync, adds nothing.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/EventRecord.h"
#include "core/RecordStore.h"

namespace orvenda {

// The key of one occurrence of an event from outside: its UID and which occurrence it is
// (empty for an event that does not repeat); empty when the event has no UID.
std::string ImportKey(std::string_view uid, std::string_view occurrence);

struct ImportMerge {
    std::vector<std::size_t> taken;  // positions in the import of the records to add, in order
    std::size_t already = 0;         // left out: the list holds them already
    bool stopped = false;            // stop was set before the list was read through
};

// The records of an import without those the list already holds: a record whose text stands in
// list (each copy there answers for one record of the import), or whose key (keys[i], parallel
// to records) came earlier in the same import. A reader on another thread gives stop, looked at
// every few thousand records of the list.
ImportMerge MergeImported(RecordsView list, const RecordList& records,
                          const std::vector<std::string>& keys,
                          const std::atomic<bool>* stop = nullptr);

// What the imports of earlier runs brought into a list: each event's key and a hash of the text
// of the record it became, as the list was saved. Such an event is in the list while a record of
// that text is; an edit of the record carries it over to the new text.
class EarlierImports {
  public:
    using Entry = std::pair<std::string, std::uint64_t>;
    EarlierImports() = default;
    EarlierImports(const EarlierImports&) = delete;
    EarlierImports& operator=(const EarlierImports&) = delete;

    // The first entry of a key counts; the order is kept for Entries.
    void Assign(std::vector<Entry> entries);
    void Clear();
    bool Empty() const { return byKey_.empty(); }
    // The hash of the text the event of key became, or null.
    const std::uint64_t* Find(const std::string& key) const;
    // A record of the text hashed oldHash was replaced by one hashed newHash: one event of the
    // old text (each copy of a text answers for one) has the new text now. False when none had.
    bool FollowEdit(std::uint64_t oldHash, std::uint64_t newHash);
    std::vector<Entry> Entries() const;

  private:
    std::unordered_map<std::string, std::uint64_t> byKey_;
    std::unordered_multimap<std::uint64_t, std::uint64_t*> byHash_;  // into byKey_'s values
    std::vector<const decltype(byKey_)::value_type*> order_;  // byKey_'s nodes, in order given
};

}  // namespace orvenda
