#pragma once
// Every handler runs inside this guard: no exception crosses the Qt event loop.

#include <exception>
#include <utility>

namespace orvenda {

// Shows the error box for a message (Windows-1251 bytes), with the final "." rule applied.
void ShowErrorMessage(const char* message);
// The same box, returning at once: for the timer, whose ticks must go on while it is open.
void ShowErrorMessageNoWait(const char* message);

// Runs f; an error it throws ends it there, is shown in the error box, and the program goes on.
template <class F>
void Guarded(F&& f) noexcept {
    try {
        std::forward<F>(f)();
    } catch (const std::exception& e) {
        ShowErrorMessage(e.what());
    } catch (...) {
        ShowErrorMessage("Unknown error");
    }
}

}  // namespace orvenda
