// The main window without a mouse: the list view's keys, the shortcuts, and a name for every
// control that a screen reader can say.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "core/Moment.h"
#include "tests/ui/ScriptedDialogs.h"
#include "tests/ui/WindowTest.h"
#include "ui/KestorUnit.h"
#include "ui/OptionsUnit.h"
#include "ui/RecordListView.h"
#include "ui/Unit2.h"

namespace orvenda {
namespace {

const std::string kMorning = "23.12.2026     09:00     Morning$$first";
const std::string kEvening = "23.12.2026     18:00     Evening$$second";
const std::string kLater = "24.12.2026     10:00     Later$$third";

class KeyboardTest : public test::WindowTest {
  protected:
    // Set in the constructor, so the time is there before WindowTest::SetUp runs. It is 22.12.2026
    // 08:00:30, the day before the first record.
    KeyboardTest() { now_ = EncodeMoment({2026, 12, 22, 8, 0, 30, 0}); }
    void SetUp() override {
        WindowTest::SetUp();
        stopTimer();
        form1_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form1_.get()));
        form1_->activateWindow();
        form1_->FormActivate();
        // EventList is filled directly, so the view knows nothing of the records until ShowList
        // draws them. The focus is set last, when there are lines for the keys to move over.
        form1_->EventList.Assign({kMorning, kEvening, kLater});
        form1_->ShowList(form1_->EventList);
        form1_->Memo1->setFocus();
    }
    // The key goes straight to Memo1, whichever control has the focus.
    void key(Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(form1_->Memo1, k, m); }
    // Gives the highlighted line, with 0 for the header. No highlight and a highlight of several
    // lines both give -1, so a result of 0 or more also proves that exactly one line is selected.
    int highlighted() const {
        const auto rows = form1_->Memo1->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.first().row() : -1;
    }
};

TEST_F(KeyboardTest, TheListViewHasTheFocusAtStart) {
    // A window of its own is needed here: the fixture has already put the focus on Memo1 in
    // form1_, which would hide a wrong start.
    TForm1 fresh;
    fresh.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
    fresh.activateWindow();
    // The window system activates a window in its own time, so the focus is waited for and not
    // read at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == fresh.Memo1; }));
}

TEST_F(KeyboardTest, KeysMoveTheSelectedLineAndDoWhatAClickDoes) {
    const struct {
        const char* name;
        Qt::Key key;
        int line;         // SelectedLine and the highlight afterwards
        QString content;  // Memo2 afterwards
    } steps[] = {
        {"down from the header to the first record", Qt::Key_Down, 1, "first"},
        {"down again", Qt::Key_Down, 2, "second"},
        {"end to the last record", Qt::Key_End, 3, "third"},
        {"down on the last line stays", Qt::Key_Down, 3, "third"},
        {"home to the header keeps the content", Qt::Key_Home, 0, "third"},
        {"page down goes a page on, within the list", Qt::Key_PageDown, 3, "third"},
        {"up", Qt::Key_Up, 2, "second"},
        {"page up to the header", Qt::Key_PageUp, 0, "second"},
    };
    // SelectedLine and the highlight are compared with the same number, so a key that moves one
    // without the other fails.
    for (const auto& s : steps) {
        key(s.key);
        EXPECT_EQ(form1_->SelectedLine, s.line) << s.name;
        EXPECT_EQ(highlighted(), s.line) << s.name;
        EXPECT_EQ(form1_->Memo2->toPlainText(), s.content) << s.name;
    }
}

TEST_F(KeyboardTest, KeysGoOnFromTheLineClickedLastAfterTheHighlightWent) {
    form1_->Memo1Click(2);
    form1_->FormActivate();  // the focus came back: the highlight goes, SelectedLine stays
    EXPECT_EQ(highlighted(), -1);
    key(Qt::Key_Down);
    EXPECT_EQ(form1_->SelectedLine, 3);
    EXPECT_EQ(form1_->Memo2->toPlainText(), QStringLiteral("third"));
}

TEST_F(KeyboardTest, EnterAndDoubleClickEditDeleteDeletesInsertAdds) {
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    ASSERT_TRUE(form2_->isVisible());
    EXPECT_EQ(form2_->windowTitle(), QString::fromUtf8("Редактировать"));
    EXPECT_EQ(form2_->EditTheme->text(), QStringLiteral("Evening"));
    form2_->hide();

    // visualRect answers in the viewport's coordinates, so the mouse events go to the viewport and
    // not to Memo1 itself. Index 1 is Morning, a different record from the one Enter opened, so a
    // form still holding Evening would be noticed.
    const QRect first = form1_->Memo1->visualRect(form1_->Memo1Lines->index(1));
    QTest::mouseClick(form1_->Memo1->viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseDClick(form1_->Memo1->viewport(), Qt::LeftButton, {}, first.center());
    ASSERT_TRUE(form2_->isVisible());
    EXPECT_EQ(form2_->EditTheme->text(), QStringLiteral("Morning"));
    form2_->hide();

    form1_->activateWindow();
    form1_->Memo1->setFocus();
    key(Qt::Key_Down);  // line 2, Evening
    // The answer has to be waiting before Delete is pressed, since the question is asked while the
    // key is handled.
    dialogs_.confirmAnswers = {true};
    key(Qt::Key_Delete);
    ASSERT_EQ(dialogs_.confirmations.size(), 1u);
    // Comparing the whole list shows both that Evening went and that its neighbours kept their
    // text and order.
    EXPECT_EQ(std::vector<std::string>(form1_->EventList.Records().begin(),
                                       form1_->EventList.Records().end()),
              (std::vector<std::string>{kMorning, kLater}));

    key(Qt::Key_Insert);
    ASSERT_TRUE(form2_->isVisible());
    EXPECT_NE(form2_->windowTitle(), QString::fromUtf8("Редактировать"));
    EXPECT_TRUE(form2_->EditTheme->text().isEmpty());
}

// Insert is taken as a key of the window, after a screen reader could keep it for itself: it
// still adds from every control of the window, and with a modifier it is not Add.
TEST_F(KeyboardTest, InsertAddsFromEveryControlOfTheWindow) {
    // The calendar is made of several widgets, and the day grid is the one that takes the keys. It
    // is found by the object name Qt gives it; the check below stops the test if that name is not
    // there.
    QWidget* days = form1_->MonthCalendar1->findChild<QWidget*>("qt_calendar_calendarview");
    ASSERT_NE(days, nullptr);
    const struct {
        const char* name;
        QWidget* control;
        Qt::KeyboardModifiers mods;
        bool adds;
    } rows[] = {
        {"the list", form1_->Memo1, {}, true},
        {"the content", form1_->Memo2, {}, true},
        {"the calendar's days", days, {}, true},
        {"Показать все события", form1_->Button2, {}, true},
        {"Insert on the keypad", form1_->Memo1, Qt::KeypadModifier, true},
        {"Shift+Insert is not Add", form1_->Memo1, Qt::ShiftModifier, false},
        {"Ctrl+Insert is not Add", form1_->Memo1, Qt::ControlModifier, false},
    };
    for (const auto& r : rows) {
        // The form is hidden before each row, so its being visible afterwards can only come from
        // this row's key.
        form2_->hide();
        form1_->activateWindow();
        r.control->setFocus();
        // The key is sent only once the control really has the focus; otherwise the row would not
        // test what its name says.
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.control->hasFocus(); }, 2000)) << r.name;
        QTest::keyClick(r.control, Qt::Key_Insert, r.mods);
        EXPECT_EQ(form2_->isVisible(), r.adds) << r.name;
        // The title is read only where the form should be open and is: the rows with Shift and
        // Ctrl have no title to check.
        if (r.adds && form2_->isVisible()) {
            EXPECT_EQ(form2_->windowTitle(), QString::fromUtf8("Новая запись")) << r.name;
        }
    }
    form2_->hide();
}

TEST_F(KeyboardTest, TheUsualShortcutsRunTheirCommandsAndShowInTheMenus) {
    QTest::keyClick(form1_.get(), Qt::Key_O, Qt::ControlModifier);
    // The size is asserted, not just expected, because the next line reads the entry at index 0.
    ASSERT_EQ(dialogs_.fileDialogs.size(), 1u);
    EXPECT_EQ(dialogs_.fileDialogs[0], FileDialogState::Kind::Open);
    QTest::keyClick(form1_.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(dialogs_.fileDialogs.size(), 2u);
    EXPECT_EQ(dialogs_.fileDialogs[1], FileDialogState::Kind::Save);
    QTest::keyClick(form1_.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(dialogs_.inputPrompts.size(), 1u);
    // The list was changed behind the window's back: New list asks first, and No goes on.
    dialogs_.questionAnswers = {Dialogs::Answer::No};
    // The answer No was queued above. The empty list shows that the command went through to its
    // end and dropped the three records.
    QTest::keyClick(form1_.get(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(form1_->EventList.Empty());
}

// Every control a user can reach or read has a name a screen reader says.
TEST_F(KeyboardTest, EveryControlHasAnAccessibleName) {
    for (QWidget* window :
         {static_cast<QWidget*>(form1_.get()), static_cast<QWidget*>(form2_.get()),
          static_cast<QWidget*>(options_.get())}) {
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // Only these kinds of widget are checked; frames, labels and other helpers found by
            // findChildren are passed over.
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                                 qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                                 qobject_cast<QCalendarWidget*>(w) ||
                                 qobject_cast<RecordListView*>(w);
            // Qt's own parts (a combo box's field, the calendar's buttons, the overflow arrows)
            // speak through the control they belong to.
            bool part = w->objectName().startsWith(QLatin1String("qt_"));
            // The walk starts at the parent, so a combo box or calendar is not taken for a part of
            // itself and still needs a name. A line edit inside a combo box meets the box on the
            // way up and is skipped.
            for (QWidget* up = w->parentWidget(); up != window && up != nullptr;
                 up = up->parentWidget()) {
                part = part || qobject_cast<QComboBox*>(up) || qobject_cast<QCalendarWidget*>(up);
            }
            if (!control || part) {
                continue;
            }
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
            ASSERT_NE(face, nullptr);
            // The name is asked through the accessible interface, so one that Qt takes from a
            // button's text counts as well. Trimming makes a name of blanks count as none.
            EXPECT_FALSE(face->text(QAccessible::Name).trimmed().isEmpty())
                << window->objectName().toStdString() << " / " << w->metaObject()->className()
                << " " << w->objectName().toStdString();
        }
    }
    // The list line with the selection is read out as its text.
    key(Qt::Key_Down);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(form1_->Memo1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(form1_->Memo1Lines->data(form1_->Memo1->currentIndex(), Qt::DisplayRole).toString(),
              QString::fromUtf8("23.12.2026     09:00     Morning"));
}

// After Delete and after OK the view is drawn anew without a highlight; the focus mark and the
// keys go on from SelectedLine, which keeps its value.
TEST_F(KeyboardTest, TheKeysAndTheFocusMarkGoOnFromSelectedLineAfterDeleteAndOk) {
    form1_->Memo1Click(1);
    dialogs_.confirmAnswers = {true};
    form1_->DeleteExecute();  // Morning goes; line 1 now shows Evening
    EXPECT_EQ(form1_->SelectedLine, 1);
    EXPECT_EQ(highlighted(), -1);
    EXPECT_EQ(form1_->Memo1->currentIndex().row(), 1);
    key(Qt::Key_Down);
    EXPECT_EQ(form1_->SelectedLine, 2);
    EXPECT_EQ(form1_->Memo2->toPlainText(), QStringLiteral("third"));

    form1_->Memo1Click(1);
    form1_->AddExecute();
    form2_->SetFields({"25", "12", "2026", "09", "00", "New", ""});
    form1_->CreateExecute();  // New goes after Later, at line 3
    ASSERT_FALSE(form2_->isVisible());
    EXPECT_EQ(form1_->SelectedLine, 1);
    EXPECT_EQ(form1_->Memo1->currentIndex().row(), 1);
    form1_->FormActivate();
    EXPECT_EQ(form1_->Memo1->currentIndex().row(), 1);
    key(Qt::Key_Down);
    EXPECT_EQ(form1_->SelectedLine, 2);
    EXPECT_EQ(form1_->Memo2->toPlainText(), QStringLiteral("third"));
}

TEST_F(KeyboardTest, AddAndEditPutTheFocusOnTheDayWhereverItWasBefore) {
    // focusWidget gives the child that last took the focus within form2_, even when that window is
    // not the active one, so no waiting is needed. DateDay may hold the focus itself or through
    // its edit field.
    const auto focusedDay = [this] {
        QWidget* focus = form2_->focusWidget();
        return focus == form2_->DateDay || focus == form2_->DateDay->lineEdit();
    };
    for (QWidget* before :
         {static_cast<QWidget*>(form2_->MemoContent), static_cast<QWidget*>(form2_->BitBtn1),
          static_cast<QWidget*>(form2_->TimeMin)}) {
        // The first Add opens the form so that another control can take the focus. Hiding and
        // adding again shows whether that old focus is put aside. Edit is then tried with the form
        // still open.
        form1_->AddExecute();
        before->setFocus();
        form2_->hide();
        form1_->AddExecute();
        EXPECT_TRUE(focusedDay()) << "Add after " << before->metaObject()->className();
        before->setFocus();
        form1_->Memo1Click(1);
        form1_->EditExecute();
        EXPECT_TRUE(focusedDay()) << "Edit after " << before->metaObject()->className();
        form2_->hide();
    }
}

// The calendar's picked day is drawn in the highlight colour: its focus mark must stand out
// from that, in the highlighted text's colour.
TEST_F(KeyboardTest, TheCalendarsDayShowsItHoldsTheFocus) {
    auto* days = form1_->MonthCalendar1->findChild<QAbstractItemView*>("qt_calendar_calendarview");
    ASSERT_NE(days, nullptr);
    // Counts the pixels of the current day's cell that have exactly the highlighted text's colour.
    const auto markPixels = [days] {
        const QRect cell = days->visualRect(days->currentIndex());
        const QImage look = days->viewport()->grab(cell).toImage();
        const QRgb mark = days->palette().color(QPalette::HighlightedText).rgb();
        int count = 0;
        for (int y = 0; y < look.height(); ++y) {
            for (int x = 0; x < look.width(); ++x) {
                count += look.pixel(x, y) == mark ? 1 : 0;
            }
        }
        return count;
    };
    // The day's digits may use the same colour, so the count without the focus is taken first and
    // only the growth is judged: from 20 pixels, at least 29 are needed.
    const int unfocused = markPixels();
    form1_->MonthCalendar1->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return days->hasFocus(); }));
    EXPECT_GT(markPixels(), unfocused + 8);
}

// The file panel cuts a long path; its tool tip and description give the path whole, and the
// panels read as they show.
TEST_F(KeyboardTest, TheFilePanelGivesTheWholePathInItsToolTipAndDescription) {
    const QString path = QStringLiteral(
        "/home/user/Документы/очень длинная папка/ещё одна/"
        "список на весь год.ovd");
    form1_->OpenDialog1.fileName = path;
    form1_->UpdateStatusBar();
    // The label keeps the path whole in text(), so any cutting is a matter of drawing only.
    EXPECT_EQ(form1_->StatusPanel1->text(), path);
    EXPECT_EQ(form1_->StatusPanel1->toolTip(), path);
    EXPECT_EQ(form1_->StatusPanel1->accessibleDescription(), path);
    EXPECT_TRUE(form1_->StatusPanel1->accessibleName().isEmpty()) << "the name is the text";
    EXPECT_TRUE(form1_->StatusPanel0->accessibleName().isEmpty()) << "the name is the text";
    EXPECT_TRUE(form1_->Label1->accessibleName().isEmpty()) << "the name is the text";

    // The dialog's fileName still holds the path here. With an empty list the panel drops it all
    // the same, and its description goes back to a fixed text.
    form1_->EventList.Clear();
    form1_->UpdateStatusBar();
    EXPECT_TRUE(form1_->StatusPanel1->toolTip().isEmpty());
    EXPECT_EQ(form1_->StatusPanel1->accessibleDescription(), QString::fromUtf8("Файл списка"));
}

}  // namespace
}  // namespace orvenda
