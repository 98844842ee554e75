#pragma once
// Where a window goes so that it lies inside the screen's available area.

namespace orvenda {

struct ScreenRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The wanted place and size when the frame fits the area as it is; otherwise the frame is moved
// into the area by the least distance, and shrunk to the area where it is wider or higher.
// frameExtra is what the title bar and borders add to the window (its width and height; left
// and top are the border's left and top thickness).
ScreenRect FitWindow(ScreenRect wanted, ScreenRect frameExtra, ScreenRect area);

// A window of the given size centred over owner, then fitted into the area like FitWindow.
ScreenRect PlaceOver(ScreenRect owner, int width, int height, ScreenRect frameExtra,
                     ScreenRect area);

}  // namespace orvenda
