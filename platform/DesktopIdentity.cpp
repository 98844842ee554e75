#include "platform/DesktopIdentity.h"

#include <QApplication>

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
    app.setWindowIcon(ProgramIcon());
}

}  // namespace orvenda
