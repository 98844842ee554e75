#pragma once
// Small pieces the readers and writers of exchange/ share: an owning pointer to a libical
// component and a record's line breaks as iCalendar's. Internal to exchange/.

#include <libical/ical.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace orvenda {

struct ComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentFree>;

// Line breaks of a record (CR LF, or a lone CR or LF) as the one LF of iCalendar text.
inline std::string ICalendarLines(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '\r') {
            out += '\n';
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace orvenda
