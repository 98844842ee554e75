#pragma once
// Whether EventList holds changes that closing, New list or Open would lose: it differs from
// what was last read from or written to a file (or emptied by New list).

#include <cstddef>
#include <cstdint>

#include "core/EventBook.h"

namespace orvenda {

// A digest of the records in order; equal lists give equal digests.
std::uint64_t ListDigest(RecordsView records);

class ListBaseline {
  public:
    // The list as it stands is what the file holds (after Open, Save, Save As, New list).
    void Mark(const EventBook& book);
    // Whether the list differs from the marked one by its records. A change undone (an Add
    // then a Delete of that record, an Edit that changed nothing) is no change.
    bool Differs(const EventBook& book) const;
    // The marked list's size and ListDigest.
    std::size_t Size() const { return size_; }
    std::uint64_t Digest() const { return digest_; }

  private:
    std::uint64_t generation_ = 0;  // unchanged generation: no need to look at the records
    std::size_t size_ = 0;
    std::uint64_t digest_ = ListDigest({});
};

}  // namespace orvenda
