#pragma once
// How the desktop knows the program: one reverse-DNS id for the desktop entry, the icon, the
// MIME rule, the metainfo and the autostart entry, and the window class they match.

#include <QString>

class QApplication;

namespace orvenda {

// "io.github.orvenda.Orvenda".
QString DesktopId();
// Names the application for the desktop (window class "kestor", desktop file name, version)
// and gives its windows the program's icon.
void IdentifyApplication(QApplication& app);

}  // namespace orvenda
