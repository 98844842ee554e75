// The menus from the keyboard: an underlined letter on every item, Alt and that letter in the
// Russian layout or on the same key in the Latin one, and the context menu from the keys.
#include <gtest/gtest.h>
#include <QCalendarWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>

#include "core/KeyboardLayout.h"
#include "tests/ui/WindowTest.h"
#include "ui/KestorUnit.h"
#include "ui/MenuKeys.h"
#include "ui/RecordListView.h"
#include "ui/Unit2.h"

namespace orvenda {
namespace {

// Sends key events to the real main window and checks which menu opens, which item runs and where
// the context menu appears; two plain tests check the letter tables and the captions without a
// window. The fixture shows form1_ and puts the focus in Memo1, where the Alt keys are sent. An
// open menu is recognised as the application's active popup. Since that is global state, the tests
// that open menus call closeMenus in each pass, so that a popup left over cannot satisfy the next
// check.
class MenuKeysTest : public test::WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        stopTimer();
        showMainWindow();
        form1_->activateWindow();
        form1_->Memo1->setFocus();
    }
    // Alt and a key as the keyboard reports it (Qt Test's keyClick takes ASCII only).
    void altKey(int key, const QString& text) {
        // A Cyrillic key code such as 0x424 is the capital's Unicode value and has no name in
        // Qt::Key, hence the cast; the text goes along separately.
        QTest::sendKeyEvent(QTest::Click, form1_->Memo1, static_cast<Qt::Key>(key), text,
                            Qt::AltModifier);
    }
    // The popup menu open now, if any.
    static QMenu* openMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
    void closeMenus() {
        // Closing a submenu uncovers its parent as the active popup, so the loop runs until no
        // popup is left.
        while (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
        // Drops the highlighted title as well, so the next Alt key starts with the menu bar at
        // rest.
        form1_->MainMenu1->setActiveAction(nullptr);
        form1_->activateWindow();
        form1_->Memo1->setFocus();
        // Activation and focus changes arrive through the event loop, so it gets a moment before
        // the next key.
        QTest::qWait(20);
    }
};

// Depth first, each menu before its submenus. A submenu reached from two places is listed twice,
// which does no harm to a check that takes each menu by itself.
void collectMenus(QMenu* menu, std::vector<QMenu*>& into) {
    into.push_back(menu);
    for (QAction* a : menu->actions()) {
        if (a->menu() != nullptr) {
            collectMenus(a->menu(), into);
        }
    }
}

TEST(KeyboardLayoutTest, TheLettersOnOneKeyAnswerEachOther) {
    const struct {
        const char* name;
        char32_t cyrillic, latin;
    } keys[] = {
        {"Ф is on A", U'ф', U'a'},
        {"З is on P", U'з', U'p'},
        {"Н is on Y", U'н', U'y'},
        {"О is on J", U'о', U'j'},
        {"Э is on the quote", U'э', U'\''},
        {"Ё is on the grave", U'ё', U'`'},
        {"Ю is on the full stop", U'ю', U'.'},
    };
    for (const auto& k : keys) {
        EXPECT_EQ(LatinOnKeyOf(k.cyrillic), k.latin) << k.name;
        EXPECT_EQ(CyrillicOnKeyOf(k.latin), k.cyrillic) << k.name;
    }
    // Capitals are accepted but the answer is the small letter: A gives ф, Ф gives a.
    EXPECT_EQ(CyrillicOnKeyOf(U'A'), U'ф') << "either case";
    EXPECT_EQ(LatinOnKeyOf(U'Ф'), U'a') << "either case";
    // Zero means no counterpart; the check of the menu items below relies on it.
    EXPECT_EQ(LatinOnKeyOf(U'Z'), 0u) << "a Latin letter has no Latin key of its own here";
    EXPECT_EQ(CyrillicOnKeyOf(U'1'), 0u) << "a digit is the same in both layouts";
}

TEST(CaptionShownTest, TheMarkOfTheUnderlinedLetterIsNotShown) {
    EXPECT_EQ(CaptionShown(QStringLiteral("Сохранить &как...")),
              QStringLiteral("Сохранить как..."));
    EXPECT_EQ(CaptionShown(QStringLiteral("A && B")), QStringLiteral("A & B"));
    // The letter comes back as a capital whatever its case in the caption, so к and К in one menu
    // count as the same. A doubled ampersand marks nothing and gives a null QChar.
    EXPECT_EQ(MnemonicOf(QStringLiteral("Сохранить &как...")), QChar(u'К'));
    EXPECT_EQ(MnemonicOf(QStringLiteral("A && B")), QChar());
}

// Every item of every menu can be picked by its letter: each has one, none twice in a menu.
TEST_F(MenuKeysTest, EveryItemHasAnUnderlinedLetterOfItsOwn) {
    std::vector<QMenu*> menus;
    QSet<QChar> topLetters;
    for (QAction* top : form1_->MainMenu1->actions()) {
        const QChar letter = MnemonicOf(top->text());
        EXPECT_FALSE(letter.isNull()) << CaptionShown(top->text()).toStdString();
        // Looked up before it is inserted, or each letter would collide with itself.
        EXPECT_FALSE(topLetters.contains(letter)) << CaptionShown(top->text()).toStdString();
        topLetters.insert(letter);
        if (top->menu() != nullptr) {
            collectMenus(top->menu(), menus);
        }
    }
    collectMenus(form1_->PopupMenu1, menus);
    for (QMenu* menu : menus) {
        // A new set for each menu: two menus may use the same letter, two items of one menu may
        // not.
        QSet<QChar> letters;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) {
                continue;
            }
            const QChar letter = MnemonicOf(a->text());
            const std::string item = CaptionShown(a->text()).toStdString();
            EXPECT_FALSE(letter.isNull()) << item;
            EXPECT_FALSE(letters.contains(letter)) << item << " shares its letter";
            // Zero also comes back for a Latin letter, as with Z above, so this asks for a letter
            // that has a Latin partner on its key.
            EXPECT_NE(LatinOnKeyOf(letter.unicode()), 0u) << item << ": no key in the Latin layout";
            letters.insert(letter);
        }
    }
}

// Either way the menu opens with its first item highlighted.
TEST_F(MenuKeysTest, AltAndTheLetterOpensTheMenuInEitherLayout) {
    const struct {
        const char* name;
        int key;  // as the keyboard reports it: the Cyrillic letter or the Latin one
        const char* text;
        QMenu* TForm1::*menu;
    } rows[] = {
        {"Alt+Ф", 0x424, "ф", &TForm1::N1},  {"Alt+A, the key of Ф", Qt::Key_A, "a", &TForm1::N1},
        {"Alt+З", 0x417, "з", &TForm1::N8},  {"Alt+P, the key of З", Qt::Key_P, "p", &TForm1::N8},
        {"Alt+Н", 0x41D, "н", &TForm1::N14}, {"Alt+Y, the key of Н", Qt::Key_Y, "y", &TForm1::N14},
    };
    for (const auto& r : rows) {
        QMenu* expected = form1_.get()->*r.menu;
        altKey(r.key, QString::fromUtf8(r.text));
        // Polls while running the event loop, for up to two seconds, and goes on as soon as the
        // menu is open.
        EXPECT_TRUE(QTest::qWaitFor([&] { return openMenu() == expected; }, 2000)) << r.name;
        EXPECT_EQ(expected->activeAction(), expected->actions().value(0))
            << r.name << ": the first item is not highlighted";
        // Neighbouring rows expect the same menu, so one left open would let the second row pass
        // without its key.
        closeMenus();
    }
}

TEST_F(MenuKeysTest, AltAndTheLetterOfAboutShowsIt) {
    // О, and J on the same key.
    for (const auto& [key, text] : {std::pair{0x41E, "о"}, std::pair{int(Qt::Key_J), "j"}}) {
        dialogs_.messages.clear();
        altKey(key, QString::fromUtf8(text));
        // There is no wait: the box must be recorded by the time the key event returns. The
        // assertion also guards the index below.
        ASSERT_EQ(dialogs_.messages.size(), 1u) << text;
        EXPECT_EQ(dialogs_.messages[0], QStringLiteral("Orvenda /version 0.2/"));
    }
}

// Inside an open menu the letter picks the item, the Latin one on the same key too.
TEST_F(MenuKeysTest, TheLetterInAnOpenMenuRunsItsItem) {
    const struct {
        const char* name;
        int key;
        QString text;
    } rows[] = {
        {"О opens a list", 0x41E, QStringLiteral("о")},
        {"J on the key of О", Qt::Key_J, QStringLiteral("j")},
    };
    for (const auto& r : rows) {
        dialogs_.fileDialogs.clear();
        // Opened through the menu bar's action, without a key, so that the letter inside the menu
        // is the one thing tried.
        form1_->MainMenu1->setActiveAction(form1_->N1->menuAction());
        ASSERT_TRUE(QTest::qWaitFor([&] { return openMenu() == form1_->N1; }, 2000)) << r.name;
        QKeyEvent press(QEvent::KeyPress, r.key, Qt::NoModifier, r.text);
        // sendEvent delivers at once and does not take ownership, so the event can live on the
        // stack.
        QApplication::sendEvent(form1_->N1, &press);
        QTest::qWait(50);
        closeMenus();
        EXPECT_FALSE(dialogs_.fileDialogs.empty()) << r.name;
        // The guard keeps an empty vector from being indexed and still lets the other row run
        // after a failure.
        if (!dialogs_.fileDialogs.empty()) {
            EXPECT_EQ(dialogs_.fileDialogs[0], FileDialogState::Kind::Open) << r.name;
        }
    }
}

TEST_F(MenuKeysTest, ShiftF10AndTheMenuKeyOpenTheContextMenuAtTheList) {
    for (const auto& [name, key, mods] :
         {std::tuple{"Shift+F10", Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)},
          std::tuple{"the Menu key", Qt::Key_Menu, Qt::KeyboardModifiers()}}) {
        bool shown = false;
        QPoint at;
        // Armed before the key, so it works even if the key click does not return while the menu
        // is open. It writes to locals by reference and must fire within this pass: 50 ms against
        // the wait of 100 ms below.
        QTimer::singleShot(50, [&] {
            shown = openMenu() == form1_->PopupMenu1;
            at = form1_->PopupMenu1->pos();
            closeMenus();
        });
        QTest::keyClick(form1_->Memo1, key, mods);
        QTest::qWait(100);
        EXPECT_TRUE(shown) << name;
        // A popup's position is in screen coordinates, so the list's rectangle is mapped to them
        // too.
        const QRect list(form1_->Memo1->mapToGlobal(QPoint(0, 0)), form1_->Memo1->size());
        EXPECT_TRUE(list.contains(at)) << name << " opens away from the list";
        EXPECT_TRUE(form1_->isVisible()) << name << " must not be F10's Exit";
    }
}

// Every control of the window that takes the focus opens the same context menu from the keys,
// at the control.
TEST_F(MenuKeysTest, ShiftF10AndTheMenuKeyOpenTheContextMenuFromEveryControl) {
    // The focus goes to the view inside the calendar, found by the object name Qt gives it; if no
    // such child exists the test stops here.
    QWidget* days = form1_->MonthCalendar1->findChild<QWidget*>("qt_calendar_calendarview");
    ASSERT_NE(days, nullptr);
    const struct {
        const char* name;
        QWidget* control;
    } controls[] = {
        {"the content", form1_->Memo2},
        {"the calendar's days", days},
        {"Показать все события", form1_->Button2},
    };
    for (const auto& c : controls) {
        for (const auto& [key, mods] :
             {std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)},
              std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()}}) {
            // closeMenus sends the focus back to Memo1, so each key needs it set again and
            // confirmed.
            c.control->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return c.control->hasFocus(); }, 2000)) << c.name;
            bool shown = false;
            QRect menu;
            QTimer::singleShot(50, [&] {
                shown = openMenu() == form1_->PopupMenu1;
                menu = form1_->PopupMenu1->geometry();
                closeMenus();
            });
            QTest::keyClick(c.control, key, mods);
            QTest::qWait(100);
            // Catches a menu that opened after the timer had fired, before it can reach the next
            // pass.
            closeMenus();
            EXPECT_TRUE(shown) << c.name << ", key " << key;
            const QRect control(c.control->mapToGlobal(QPoint(0, 0)), c.control->size());
            // Moved in where the screen ends, the menu still covers the control's corner.
            EXPECT_TRUE(control.intersects(menu)) << c.name << ": opens away from the control";
            EXPECT_TRUE(form1_->isVisible()) << c.name << ": must not be F10's Exit";
        }
    }
}

}  // namespace
}  // namespace orvenda
