#pragma once
// What the ids of a book stand for, taken before changes so that the lines can be checked after.

#include <cstddef>
#include <map>

#include "core/EventBook.h"

namespace orvenda::test {

// Each record's text by its id, as the book holds them now.
inline std::map<RecordId, EventRecord> TextsById(const EventBook& book) {
    std::map<RecordId, EventRecord> textOf;
    for (std::size_t i = 0; i < book.Size(); ++i) {
        textOf[book.IdAt(i)] = EventRecord(book.Records()[i]);
    }
    return textOf;
}

}  // namespace orvenda::test
