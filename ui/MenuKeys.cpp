#include "ui/MenuKeys.h"

#include <QAction>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QShortcut>

#include "core/KeyboardLayout.h"

namespace orvenda {
namespace {

// Alt pressed and let go alone highlights the first menu, as the arrows and Enter then expect.
class AltKeyStyle final : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_MenuBar_AltKeyNavigation) {
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// In an open menu a Latin letter counts as the Cyrillic one on the same key, unless an item of
// that menu is underlined with the Latin letter itself.
class LatinLetters final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (menu == nullptr || event->type() != QEvent::KeyPress) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (key->text().size() != 1 ||
            (mods != Qt::NoModifier && mods != Qt::AltModifier && mods != Qt::ShiftModifier)) {
            return false;
        }
        const QChar typed = key->text().at(0).toUpper();
        const char32_t cyrillic = CyrillicOnKeyOf(typed.unicode());
        if (cyrillic == 0) {
            return false;
        }
        for (QAction* a : menu->actions()) {
            if (MnemonicOf(a->text()) == typed) {
                return false;
            }
        }
        QKeyEvent translated(QEvent::KeyPress, key->key(), key->modifiers(),
                             QString(QChar(cyrillic)).toUpper());
        QCoreApplication::sendEvent(menu, &translated);
        return true;
    }
};

}  // namespace

QString CaptionShown(const QString& caption) {
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) {
            ++i;
        }
        shown += caption[i];
    }
    return shown;
}

QChar MnemonicOf(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (caption[i + 1] != QLatin1Char('&')) {
                return caption[i + 1].toUpper();
            }
            ++i;
        }
    }
    return {};
}

void ReachMenusByKeys(QMainWindow* window, QMenuBar* bar) {
    auto* style = new AltKeyStyle;
    style->setParent(bar);
    bar->setStyle(style);

    // Alt and the Latin letter on the key of a menu's underlined letter (the Russian letter
    // itself the menu bar answers on its own).
    for (QAction* top : bar->actions()) {
        const QChar letter = MnemonicOf(top->text());
        const char32_t latin = letter.isNull() ? 0 : LatinOnKeyOf(letter.unicode());
        if (latin == 0) {
            continue;
        }
        const QKeySequence keys(Qt::ALT | QChar(latin).toUpper().unicode());
        auto* shortcut = new QShortcut(keys, window);
        QObject::connect(shortcut, &QShortcut::activated, bar, [bar, top] {
            if (QMenu* menu = top->menu()) {
                bar->setActiveAction(top);
                // As the Russian letter does (Qt's own mnemonic): the first item highlighted,
                // so Enter and the arrows start from it and a screen reader names it.
                for (QAction* item : menu->actions()) {
                    if (item->isVisible() && item->isEnabled() && !item->isSeparator()) {
                        menu->setActiveAction(item);
                        break;
                    }
                }
            } else {
                top->trigger();
            }
        });
    }

    auto* letters = new LatinLetters(window);
    for (QMenu* menu : window->findChildren<QMenu*>()) {
        menu->installEventFilter(letters);
    }
}

}  // namespace orvenda
