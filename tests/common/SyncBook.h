#pragma once
// The list of a sync test's machine: a record found by its text, and the editor's OK on it.

#include <cstddef>
#include <optional>

#include "core/CalendarSync.h"
#include "core/EventBook.h"

namespace orvenda::test {

// The id of the first record with this text, or nothing when the list has none.
inline std::optional<RecordId> IdOfText(const EventBook& book, const EventRecord& text) {
    for (std::size_t i = 0; i < book.Size(); ++i) {
        if (book.Records()[i] == text) {
            return book.IdAt(i);
        }
    }
    return std::nullopt;
}

// The editor's OK in edit mode: the old record out, the new one in under a new id, and the
// link to the server's event carried over to it.
inline void EditFollowed(EventBook& book, SyncBinding& binding, const EventRecord& from,
                         const EventRecord& to) {
    const RecordId old = *IdOfText(book, from);
    book.Remove(old);
    binding.FollowEdit(old, book.Append(to));
}

}  // namespace orvenda::test
