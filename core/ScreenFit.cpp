#include "core/ScreenFit.h"

#include <algorithm>

namespace orvenda {
namespace {

// The least move that brings [start, start + length) into [from, from + room), given that
// length is no more than room.
int pullInto(int start, int length, int from, int room) {
    return std::clamp(start, from, from + room - length);
}

}  // namespace

ScreenRect FitWindow(ScreenRect wanted, ScreenRect frameExtra, ScreenRect area) {
    if (area.width <= 0 || area.height <= 0) {
        return wanted;  // nothing known of the screen: the place as asked
    }
    // The window's frame: the client rectangle grown by the title bar and the borders.
    int frameLeft = wanted.left - frameExtra.left;
    int frameTop = wanted.top - frameExtra.top;
    const int frameWidth = std::min(wanted.width + frameExtra.width, area.width);
    const int frameHeight = std::min(wanted.height + frameExtra.height, area.height);
    frameLeft = pullInto(frameLeft, frameWidth, area.left, area.width);
    frameTop = pullInto(frameTop, frameHeight, area.top, area.height);
    return {frameLeft + frameExtra.left, frameTop + frameExtra.top,
            std::max(1, frameWidth - frameExtra.width),
            std::max(1, frameHeight - frameExtra.height)};
}

ScreenRect PlaceOver(ScreenRect owner, int width, int height, ScreenRect frameExtra,
                     ScreenRect area) {
    const ScreenRect centred{owner.left + (owner.width - width) / 2,
                             owner.top + (owner.height - height) / 2, width, height};
    return FitWindow(centred, frameExtra, area);
}

}  // namespace orvenda
