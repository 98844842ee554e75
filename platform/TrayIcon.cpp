/*
 * Hands out one shared tray object, built on first use unless another is installed, and creates
 * its desktop icon at the first Show() that finds a tray.
 */
#include "platform/TrayIcon.h"

#include <QCoreApplication>
#include <QSystemTrayIcon>

namespace orvenda {
namespace {

TrayIcon* installed = nullptr;
QtTrayIcon* realTray = nullptr;

void endRealTray() {
    // Called through qAddPostRoutine, so the icon goes with the application object rather than at
    // static destruction.
    delete realTray;
    realTray = nullptr;
}

}  // namespace

QtTrayIcon::QtTrayIcon(QObject* parent) : TrayIcon(parent) {}

QtTrayIcon::~QtTrayIcon() = default;

void QtTrayIcon::Show(const QIcon& icon, const QString& tip) {
    if (!icon_) {
        // A panel started after the program (a login where the program comes up first) still
        // gets the icon at a later tick.
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            return;
        }
        icon_ = std::make_unique<QSystemTrayIcon>(icon);
        connect(
            icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Trigger is a plain click; middle clicks and context menu requests are ignored.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    emit Clicked();
                }
            });
        icon_->setToolTip(tip);
        icon_->show();
        return;
    }
    // Once the icon exists only its tip can change: the icon argument of later calls is not used.
    if (icon_->toolTip() != tip) {
        icon_->setToolTip(tip);
    }
}

TrayIcon& CurrentTrayIcon() {
    if (installed != nullptr) {
        return *installed;
    }
    if (realTray == nullptr) {
        realTray = new QtTrayIcon;
        qAddPostRoutine(endRealTray);
    }
    return *realTray;
}

void SetTrayIcon(TrayIcon* tray) {
    installed = tray;
}

}  // namespace orvenda
