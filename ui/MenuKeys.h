#pragma once
// The menus from the keyboard: Alt alone steps into the menu bar, Alt and a menu's underlined
// letter opens it, and inside a menu the letter picks the item, in the Russian layout and on
// the same keys in the Latin one.

#include <QObject>
#include <QString>

class QMainWindow;
class QMenuBar;

namespace orvenda {

// A caption as it is shown: the "&" that marks the underlined letter taken out ("&&" stays one).
QString CaptionShown(const QString& caption);

// The underlined letter of a caption in upper case, or nothing.
QChar MnemonicOf(const QString& caption);

// Call once every menu of the window exists: menus made later answer their letters in the
// Russian layout only.
void ReachMenusByKeys(QMainWindow* window, QMenuBar* bar);

}  // namespace orvenda
