/*
 * Counts each held block in a shared Pending before a detached thread is started for it, and
 * uncounts it once that thread has let go of it. The threads are never joined, so this count is
 * what WaitForReleases sleeps on. A failed start runs the same uncounting in the caller, which
 * keeps the count balanced.
 */
#include "core/ReleaseElsewhere.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orvenda {

namespace {

struct Pending {
    std::mutex mutex;
    std::condition_variable none;
    std::size_t count = 0;
};

// Never destroyed: a release may still run while the program ends.
Pending& pending() {
    static Pending* const p = new Pending;
    return *p;
}

void released(bool returnPages) {
    if (returnPages) {
        ReturnFreedPages();
    }
    Pending& p = pending();
    {
        const std::lock_guard<std::mutex> lock(p.mutex);
        --p.count;
    }
    p.none.notify_all();
}

}  // namespace

void ReleaseElsewhere(std::shared_ptr<void> held, bool returnPages) {
    if (!held) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(pending().mutex);
        ++pending().count;
    }
    try {
        std::thread([held = std::move(held), returnPages]() mutable {
            // Dropped before the count falls, or a waiter could wake with the block still held.
            held.reset();
            released(returnPages);
        }).detach();
    } catch (...) {  // no thread to be had: the block goes with the lambda, here
        released(returnPages);
    }
}

void ReturnFreedPages() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

void WaitForReleases() {
    Pending& p = pending();
    std::unique_lock<std::mutex> lock(p.mutex);
    p.none.wait(lock, [&p] { return p.count == 0; });
}

}  // namespace orvenda
