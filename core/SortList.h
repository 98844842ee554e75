#pragma once
// The one ordering of record lists: by date, then hour and minute, stable, in place.

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/EventRecord.h"

namespace orvenda {

// Result and failure (which record fails first, its message, the exchanges already made) are
// those of repeated neighbour-exchange passes; healthy lists are sorted in O(n log n).
void SortList(RecordList& list);

// The same over any element type whose record text proj gives (used to keep a filtered
// view's link to the records it shows).
template <class T, class Proj>
void SortListBy(std::vector<T>& list, Proj proj);

// The passes exactly as written, quadratic; the reference the fast path is tested against.
void SortListByPasses(RecordList& list);

}  // namespace orvenda

#include "core/SortList.inl"
