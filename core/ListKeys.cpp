#include "core/ListKeys.h"

#include <algorithm>

namespace orvenda {

int KeyedLine(ListKey key, int from, int lineCount, int page) {
    if (lineCount <= 0) {
        return -1;
    }
    const int last = lineCount - 1;
    from = std::clamp(from, 0, last);
    // A page step leaves the line it came from in sight, as text views do.
    const int step = std::max(1, page - 1);
    int to = from;
    switch (key) {
        case ListKey::Up:
            to = from - 1;
            break;
        case ListKey::Down:
            to = from + 1;
            break;
        case ListKey::PageUp:
            to = from - step;
            break;
        case ListKey::PageDown:
            to = from + step;
            break;
        case ListKey::Home:
            to = 0;
            break;
        case ListKey::End:
            to = last;
            break;
    }
    return std::clamp(to, 0, last);
}

}  // namespace orvenda
