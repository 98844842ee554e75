#include "platform/DesktopIdentity.h"

#include <QApplication>
#include <QTimer>

#include "platform/Pictures.h"

namespace orvenda {

QString DesktopId() {
    return QStringLiteral(ORVENDA_DESKTOP_ID);
}

void IdentifyApplication(QApplication& app) {
    // The window class the desktop entry's StartupWMClass names, whatever the file is called.
    app.setApplicationName(QStringLiteral("kestor"));
    app.setApplicationVersion(QStringLiteral("0.2"));
    app.setDesktopFileName(DesktopId());
    // The icon's pictures are read once the loop runs, after the main window is on screen.
    QTimer::singleShot(0, &app, [] { QApplication::setWindowIcon(ProgramIcon()); });
}

}  // namespace orvenda
