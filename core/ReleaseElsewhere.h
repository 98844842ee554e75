#pragma once
// Large blocks handed back to the system cost the thread that frees them a walk of their pages:
// what the window's thread drops after a big change is freed on a thread of its own instead.

#include <memory>

namespace orvenda {

// Drops held on a thread of its own (here, when no thread can be started); with returnPages,
// the pages the C library keeps free go back to the system afterwards.
void ReleaseElsewhere(std::shared_ptr<void> held, bool returnPages = false);

// The pages the C library keeps in its free lists go back to the system (glibc; nothing
// elsewhere). It walks those lists, so it is for after large frees.
void ReturnFreedPages();

// Until everything given to ReleaseElsewhere so far is freed: for tests and benchmarks that
// read the memory held.
void WaitForReleases();

}  // namespace orvenda
