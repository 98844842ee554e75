#pragma once
// Moving the selected line of the record list view with the keys.

namespace orvenda {

enum class ListKey { Up, Down, PageUp, PageDown, Home, End };

// The line a key selects, coming from line `from` in a view of lineCount lines (the header line
// 0 included) that shows `page` lines at a time. A from outside the lines (a record deleted
// since) counts as the nearest line; the result is always a line there is, or -1 for no lines.
int KeyedLine(ListKey key, int from, int lineCount, int page);

}  // namespace orvenda
