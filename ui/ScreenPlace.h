#pragma once
// Windows kept inside the screen's available area, whatever its size and scale factor.

#include <functional>

class QMainWindow;
class QWidget;

namespace orvenda {

// The main window stays where it is and as large as it is where that fits the available area of
// its screen; otherwise it is moved in and, when larger than the area, shrunk to it (its client
// area then scrolls).
void FitIntoScreen(QMainWindow* window);

// A window about to show stays where it is when it lies inside the available area of owner's
// screen; otherwise it is centred over owner, inside that area.
void KeepOverOwner(QWidget* window, const QWidget* owner);

// Runs fit again whenever what it depends on becomes known or changes: once the window manager has
// framed window (its title bar is known only after the window is shown), when the frame changes,
// and when the window's screen, that screen's available area or its scale changes. The watch
// lives as long as window.
void RefitWhenFramed(QWidget* window, std::function<void()> fit);

}  // namespace orvenda
