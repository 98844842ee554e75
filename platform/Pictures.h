#pragma once
// The program's own pictures for the actions, drawn in code so no icon theme is needed.

#include <QIcon>

namespace orvenda {

// Picture 0 to 8 of the image list (0 Open, 1 Add, 2 Delete, 3 Calendar, 4 Find, 5 Bell, 6 Save,
// 7 Exit, 8 Edit), sharp at 32 x 32 and at 24 x 24.
QIcon ActionPicture(int index);

}  // namespace orvenda
