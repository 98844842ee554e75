#pragma once
// Which records of an import the list takes: none twice. An import of the same file again, or
// of an event the list already holds from an earlier import or a sync, adds nothing.

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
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

}  // namespace orvenda
