#pragma once
// `kestor --add PHRASE [--list FILE]`: the event added to that list file, or handed to the
// running copy to add; what was added, or why nothing was, printed.

#include "app/CommandLine.h"

namespace orvenda {

// The exit status: 0 added, 2 the phrase names no event to add (nothing written or handed
// over), 1 a file or the running copy failed. argc and argv make the application the hand-over
// needs.
int RunQuickAdd(const CommandLine& line, int argc, char* argv[]);

}  // namespace orvenda
