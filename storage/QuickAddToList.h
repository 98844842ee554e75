#pragma once
// `kestor --add PHRASE --list FILE`: the event a phrase says, added to a list file as the window
// would add it (Open, the editor's OK, Save), with no window: the list read, its repeating events
// read from the companion and extended, the record put in order (a repeat making its series),
// the list and its companion written by the safe save.

#include <string>
#include <string_view>

#include "core/Moment.h"

namespace orvenda {

struct QuickAddOutcome {
    // 0 added; 2 the phrase names no event that can be added (nothing written); 1 a file could
    // not be read or written (the old files untouched).
    int status = 0;
    // UTF-8: the preview's words of what was added, or why nothing was.
    std::string text;
};

// Whether the phrase names an event the editor's OK would take at now: status 0 and the
// preview's words, or 2 and why not. phrase is Windows-1251 bytes, as ParseQuickPhrase takes it.
QuickAddOutcome CheckPhrase(std::string_view phrase, Moment now);

// CheckPhrase, then the event added to the list file. A list file that does not exist
// yet is an empty list.
QuickAddOutcome AddPhraseToList(const std::string& listPath, std::string_view phrase, Moment now);

}  // namespace orvenda
