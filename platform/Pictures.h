#pragma once
// The program's own pictures for the actions, drawn in code so no icon theme is needed.

#include <QIcon>

namespace orvenda {

// Picture 0 to 8 of the image list (0 Open, 1 Add, 2 Delete, 3 Calendar, 4 Find, 5 Bell, 6 Save,
// 7 Exit, 8 Edit), sharp at 32 x 32 and at 24 x 24.
QIcon ActionPicture(int index);

// The glyph of an OK button (a green tick) or of a Cancel button (a red cross), at 16 x 16.
QIcon ButtonGlyph(bool ok);

// The month calendar's arrow to the next month (forward) or the one before, at 16 x 16.
QIcon MonthArrow(bool forward);

// The program's own icon (a page of the book with a bell), at 16 to 256 pixels: for the windows,
// the tray and notifications. The same drawing is installed for the desktop.
QIcon ProgramIcon();

}  // namespace orvenda
