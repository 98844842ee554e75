#pragma once
// Windows kept inside the screen's available area, whatever its size and scale factor.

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

}  // namespace orvenda
