// The main window on the offscreen platform: start-up state, the list view, clicks, status bar.
#include <gtest/gtest.h>
#include <QAction>
#include <QCalendarWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <memory>

#include "core/ListHeader.h"
#include "core/Moment.h"
#include "platform/Codec.h"
#include "platform/Guard.h"
#include "tests/ui/ScriptedDialogs.h"
#include "tests/ui/WindowTest.h"
#include "ui/KestorUnit.h"
#include "ui/MenuKeys.h"
#include "ui/OptionsUnit.h"
#include "ui/RecordListView.h"
#include "ui/Unit2.h"

namespace orvenda {
namespace {

// Builds on the shared window fixture with helpers that click the list view at real positions, so
// hit testing is covered along with the handlers.
class MainWindowTest : public test::WindowTest {
  protected:
    void showWindow() { showMainWindow(); }

    // A left click on the list view at the given height inside its viewport.
    void clickAtY(int y, int x = 5) {
        QTest::mouseClick(form1_->Memo1->viewport(), Qt::LeftButton, {}, QPoint(x, y));
    }
    void clickLine(int line) {
        // The rectangle is in viewport coordinates, as the click needs. The check stops a click on
        // a line that has no place in the view.
        const QRect r = form1_->Memo1->visualRect(form1_->Memo1Lines->index(line));
        ASSERT_TRUE(r.isValid()) << "line " << line << " is not visible";
        clickAtY(r.center().y());
    }
    // Gives the line as the view displays it, decoded to a QString, whereas LineText gives the
    // bytes held.
    QString lineShown(int line) {
        return form1_->Memo1Lines->data(form1_->Memo1Lines->index(line), Qt::DisplayRole)
            .toString();
    }
    // The first selected row, or -1 when nothing is highlighted.
    int highlighted() {
        const auto rows = form1_->Memo1->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
};

// A has a content with a CR LF break, B has nothing after "$$"; between them they cover a content
// of two lines and an empty one.
const std::string kRecordA = "07.03.2030     09:30     Theme A$$first\r\nsecond";
const std::string kRecordB = "08.03.2030     10:00     B$$";

// The window is never shown here, so no activation has run: even the header is missing and Label1
// still has its starting text.
TEST_F(MainWindowTest, StartsEmptyWithCaptionsAndNothingShownBeforeActivation) {
    EXPECT_EQ(form1_->windowTitle(), QStringLiteral("Orvenda"));
    EXPECT_EQ(form1_->centralWidget()->size(), QSize(516, 293));
    EXPECT_EQ(form1_->Memo1Lines->rowCount(), 0);
    EXPECT_TRUE(form1_->Memo2->toPlainText().isEmpty());
    EXPECT_TRUE(form1_->StatusPanel0->text().isEmpty());
    EXPECT_TRUE(form1_->StatusPanel1->text().isEmpty());
    EXPECT_EQ(form1_->Label1->text(), QStringLiteral("Label1"));
    EXPECT_EQ(form1_->Button2->text(), QStringLiteral("Показать все события"));
    EXPECT_EQ(form1_->StatusPanel0->width(), 170);
    EXPECT_EQ(form1_->StatusPanel1->width(), 150);
    EXPECT_TRUE(form1_->EventList.Empty());
    EXPECT_EQ(form1_->SelectedLine, 0);
    // A zero moment together with an empty record is the state in which no event has been chosen.
    EXPECT_EQ(form1_->NextEvent.moment, 0.0);
    EXPECT_TRUE(form1_->NextEvent.record.empty());
    EXPECT_TRUE(form1_->Timer->isActive());
    EXPECT_EQ(form1_->Timer->interval(), 1500);
    EXPECT_TRUE(form1_->TextMsg->isChecked());
    EXPECT_FALSE(form1_->MuzicMsg->isChecked());
    EXPECT_FALSE(form1_->N19->isChecked());
    EXPECT_FALSE(form1_->N20->isChecked());
    EXPECT_FALSE(form1_->N21->isChecked());
    EXPECT_TRUE(dialogs_.errors.empty());
}

TEST_F(MainWindowTest, FirstActivationWritesTheHeaderAsTheOnlyLine) {
    showWindow();
    ASSERT_EQ(form1_->Memo1Lines->rowCount(), 1);
    // The header is compared twice: here as held bytes, below as decoded text.
    EXPECT_EQ(form1_->Memo1Lines->LineText(0), std::string(ListHeader));
    // The "c" of the last word is the Latin letter.
    EXPECT_EQ(lineShown(0), QString::fromUtf8("     Дата         Время     Тема c"
                                              "обытия            "));
    // Each of these characters is one UTF-16 unit, so the size counts characters and pins the
    // blanks at both ends too.
    EXPECT_EQ(lineShown(0).size(), 52);
}

TEST_F(MainWindowTest, MenusToolbarAndKeysAreBound) {
    struct Item {
        QAction* action;
        const char* caption;
        QKeySequence key;
    };
    // An empty key sequence means that the action has no shortcut. Edit is among these; in the
    // list view Enter does its work.
    const Item items[] = {
        {form1_->Open, "Открыть", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {form1_->Save, "Сохранить", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {form1_->SaveAs, "Сохранить как...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {form1_->Exit, "Выход", QKeySequence(Qt::Key_F10)},
        {form1_->Add, "Добавить", QKeySequence(Qt::Key_Insert)},
        {form1_->Edit, "Редактировать", {}},
        {form1_->Delete, "Удалить", QKeySequence(Qt::Key_Delete)},
        {form1_->Create, "OK", {}},
        {form1_->Find, "Поиск", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {form1_->N15, "Внешний вид", QKeySequence(Qt::Key_F8)},
        {form1_->N17, "О программе", {}},
        {form1_->ExportICal, "Экспорт в iCalendar...", QKeySequence(Qt::CTRL | Qt::Key_E)},
        {form1_->ImportICal, "Импорт из iCalendar...", QKeySequence(Qt::CTRL | Qt::Key_I)},
        {form1_->SyncAction, "Синхронизировать", QKeySequence(Qt::Key_F5)},
    };
    for (const Item& item : items) {
        EXPECT_EQ(CaptionShown(item.action->text()), QString::fromUtf8(item.caption));
        EXPECT_EQ(item.action->shortcut(), item.key) << item.caption;
        EXPECT_TRUE(item.action->isEnabled()) << item.caption;
    }
    // The titles are collected in menu order, so a menu that moved fails as well as one that was
    // renamed.
    QStringList titles;
    for (QAction* a : form1_->MainMenu1->actions()) {
        titles << CaptionShown(a->text());
    }
    EXPECT_EQ(titles, (QStringList{"Файл", "Запись", "Настройки", "О программе"}));
    const auto itemsOf = [](const QMenu* menu) {
        QStringList shown;
        for (QAction* a : menu->actions()) {
            // A separator has no caption, so it gets a dash here to make its place part of the
            // comparison.
            shown << (a->isSeparator() ? QStringLiteral("-") : CaptionShown(a->text()));
        }
        return shown;
    };
    EXPECT_EQ(itemsOf(form1_->N1),
              (QStringList{"Новая база", "Открыть", "Сохранить", "Сохранить как...",
                           "Экспорт в iCalendar...", "Импорт из iCalendar...", "Синхронизировать",
                           "-", "Выход"}));
    EXPECT_EQ(itemsOf(form1_->N14),
              (QStringList{"Внешний вид", "Напоминания", "Запускать при входе в систему",
                           "Календарь на сервере..."}));
    // New list is reached as the first entry of its menu.
    EXPECT_EQ(form1_->N1->actions().first()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));

    const QList<QAction*> toolbar = form1_->ToolBar1->actions();
    const QList<QAction*> expected = {form1_->Open, form1_->Save, form1_->Add, form1_->Delete,
                                      form1_->Edit, form1_->Find, form1_->Exit};
    // Compares pointers, so the tool bar must hold the very actions checked above, in this order,
    // and thus shares their captions, shortcuts and enabled state.
    EXPECT_EQ(toolbar, expected);
    for (QAction* a : toolbar) {
        EXPECT_FALSE(a->icon().pixmap(32, 32).isNull());
        EXPECT_EQ(form1_->ToolBar1->widgetForAction(a)->size(), QSize(39, 38));
    }
}

// The view reads the list it shows for as long as it shows it: a temporary list is refused.
template <class List>
concept Showable = requires(TForm1& form, List&& list) {
    // Forwarding keeps the kind of argument: a plain type arrives as a temporary, a reference type
    // as a named object.
    form.ShowList(std::forward<List>(list));
};
// Both lines are checked at compile time. An overload of ShowList that accepted a temporary would
// stop the build here, before a view could be left reading a list that is gone.
static_assert(!Showable<FilteredView> && !Showable<EventBook>);
static_assert(Showable<const FilteredView&> && Showable<EventBook&>);

TEST_F(MainWindowTest, ShowListGivesOneLinePerRecordEmptyHeadingsIncluded) {
    showWindow();
    // Some text is put there first, so that the empty content view below shows that ShowList
    // cleared it.
    form1_->Memo2->setPlainText(QStringLiteral("old content"));
    // A filtered view pairs the records with their ids, one for each record in the same order.
    const FilteredView list = {
        RecordStore(RecordList{kRecordA, "no separator at all", "", kRecordB}), {1, 2, 3, 4}};
    form1_->ShowList(list);
    ASSERT_EQ(form1_->Memo1Lines->rowCount(), 5);
    EXPECT_EQ(form1_->Memo1Lines->LineText(0), std::string(ListHeader));
    EXPECT_EQ(form1_->Memo1Lines->LineText(1), "07.03.2030     09:30     Theme A");
    EXPECT_EQ(form1_->Memo1Lines->LineText(2), "");
    EXPECT_EQ(form1_->Memo1Lines->LineText(3), "");
    EXPECT_EQ(form1_->Memo1Lines->LineText(4), "08.03.2030     10:00     B");
    EXPECT_TRUE(form1_->Memo2->toPlainText().isEmpty());

    // A named object, because a temporary would not compile. Of the five lines only the header may
    // remain.
    const EventBook nothing;
    form1_->ShowList(nothing);
    EXPECT_EQ(form1_->Memo1Lines->rowCount(), 1);
}

TEST_F(MainWindowTest, ClickingLinesSelectsThemAndShowsTheirContent) {
    showWindow();
    // The last record goes through test::cp because records are held as code page bytes, not as
    // the UTF-8 of the source.
    form1_->EventList.Assign(
        {kRecordA, kRecordB, test::cp("01.01.2031     00:00     Тема$$Содержание")});
    form1_->ShowList(form1_->EventList);

    clickLine(1);
    EXPECT_EQ(form1_->SelectedLine, 1);
    EXPECT_EQ(highlighted(), 1);
    // The CR LF counts as one break: two blocks, with no empty one between them.
    EXPECT_EQ(form1_->Memo2->toPlainText(), QStringLiteral("first\nsecond"));
    EXPECT_EQ(form1_->Memo2->document()->blockCount(), 2);

    // The header: selected and highlighted, the content stays.
    clickLine(0);
    EXPECT_EQ(form1_->SelectedLine, 0);
    EXPECT_EQ(highlighted(), 0);
    EXPECT_EQ(form1_->Memo2->toPlainText(), QStringLiteral("first\nsecond"));

    // An empty content empties the content view.
    clickLine(2);
    // The view still holds A's two lines at this point, so an empty text proves that it was
    // replaced.
    EXPECT_EQ(form1_->SelectedLine, 2);
    EXPECT_TRUE(form1_->Memo2->toPlainText().isEmpty());

    // Cyrillic content shows decoded.
    clickLine(3);
    EXPECT_EQ(form1_->Memo2->toPlainText(), QString::fromUtf8("Содержание"));

    // Right of a line's end still picks that line.
    const QRect r1 = form1_->Memo1->visualRect(form1_->Memo1Lines->index(1));
    clickAtY(r1.center().y(), form1_->Memo1->viewport()->width() - 5);
    EXPECT_EQ(form1_->SelectedLine, 1);

    // Below the last line: the last line.
    clickAtY(form1_->Memo1->viewport()->height() - 2);
    EXPECT_EQ(form1_->SelectedLine, 3);
    EXPECT_EQ(highlighted(), 3);
}

TEST_F(MainWindowTest, WithAnEmptyListEveryClickSelectsTheHeader) {
    showWindow();
    // A value beyond the list, so that the 0 below can only come from the click. The header is the
    // only line and therefore also the last, which a click underneath picks.
    form1_->SelectedLine = 5;
    clickAtY(form1_->Memo1->viewport()->height() - 2);
    EXPECT_EQ(form1_->SelectedLine, 0);
    EXPECT_TRUE(form1_->Memo2->toPlainText().isEmpty());
}

// The arrows select lines now (KeyboardTest); typing still changes nothing.
TEST_F(MainWindowTest, TypingMovesNeitherTheSelectionNorTheContent) {
    showWindow();
    form1_->EventList.Assign({kRecordA, kRecordB});
    form1_->ShowList(form1_->EventList);
    clickLine(1);
    form1_->Memo1->setFocus();
    // An item view would by default search for a typed letter, and Space acts on the current item;
    // neither may change the line or its content here.
    QTest::keyClick(form1_->Memo1, Qt::Key_X);
    QTest::keyClick(form1_->Memo1, Qt::Key_Space);
    EXPECT_EQ(form1_->SelectedLine, 1);
    EXPECT_EQ(form1_->Memo2->toPlainText(), QStringLiteral("first\nsecond"));
    EXPECT_EQ(form1_->Memo1Lines->LineText(1), "07.03.2030     09:30     Theme A");
}

TEST_F(MainWindowTest, ActivationClearsTheHighlightKeepsLinesAndSelectedLine) {
    showWindow();
    form1_->EventList.Assign({kRecordA, kRecordB});
    form1_->ShowList(form1_->EventList);
    clickLine(2);
    ASSERT_EQ(highlighted(), 2);
    // Only the highlight goes. SelectedLine stays at 2, so Edit, Delete and the arrow keys still
    // have a line to work from.
    form1_->FormActivate();
    EXPECT_EQ(highlighted(), -1);
    EXPECT_EQ(form1_->SelectedLine, 2);
    EXPECT_EQ(form1_->Memo1Lines->rowCount(), 3);
    EXPECT_EQ(form1_->Memo1Lines->LineText(0), std::string(ListHeader));
    EXPECT_EQ(form1_->Memo1Lines->LineText(2), "08.03.2030     10:00     B");
}

TEST_F(MainWindowTest, ShowAllBringsTheWholeListBackAndChangesNothingElse) {
    showWindow();
    form1_->EventList.Assign({kRecordB, kRecordA});
    // The filtered view holds A alone, under the id A has in the full list, where it is the second
    // record.
    form1_->FilteredList = {RecordStore(RecordList{kRecordA}), {form1_->EventList.Ids()[1]}};
    form1_->ShowList(form1_->FilteredList);
    clickLine(1);
    form1_->Button2Click();
    EXPECT_EQ(form1_->Memo1Lines->rowCount(), 3);
    EXPECT_EQ(form1_->Memo1Lines->LineText(1), "08.03.2030     10:00     B");
    EXPECT_EQ(form1_->EventList.Records(), (RecordList{kRecordB, kRecordA}));
    EXPECT_EQ(form1_->FilteredList.records.ToList(), (RecordList{kRecordA}));
    EXPECT_EQ(form1_->SelectedLine, 1);
    // The count stays empty although the list has two records: this handler does not touch the
    // status bar.
    EXPECT_TRUE(form1_->StatusPanel0->text().isEmpty());
}

TEST_F(MainWindowTest, StatusBarShowsTheCountAndTheOpenDialogsName) {
    // With an empty list the count panel stays blank and does not show a zero.
    form1_->UpdateStatusBar();
    EXPECT_TRUE(form1_->StatusPanel0->text().isEmpty());

    form1_->EventList.Assign({kRecordA});
    form1_->UpdateStatusBar();
    EXPECT_EQ(form1_->StatusPanel0->text(), QString::fromUtf8("Всего событий 1"));
    EXPECT_TRUE(form1_->StatusPanel1->text().isEmpty());

    form1_->EventList.Append(kRecordB);
    form1_->OpenDialog1.fileName = QStringLiteral("/home/u/list.ovd");
    // A different name on purpose: the panel must take the dialog's file name, not this one.
    form1_->CurrentFileName = "/home/u/other.ovd";
    form1_->UpdateStatusBar();
    EXPECT_EQ(form1_->StatusPanel0->text(), QString::fromUtf8("Всего событий 2"));
    EXPECT_EQ(form1_->StatusPanel1->text(), QStringLiteral("/home/u/list.ovd"));

    // Both names are still set, but an empty list blanks the file panel too.
    form1_->EventList.Clear();
    form1_->UpdateStatusBar();
    EXPECT_TRUE(form1_->StatusPanel0->text().isEmpty());
    EXPECT_TRUE(form1_->StatusPanel1->text().isEmpty());
}

TEST_F(MainWindowTest, AboutShowsTheVersion) {
    form1_->N17->trigger();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0], QStringLiteral("Orvenda /version 0.2/"));
}

TEST_F(MainWindowTest, ExitAndF10CloseTheMainWindow) {
    showWindow();
    // The spy counts each Closed signal, so one close that sent it twice would fail.
    QSignalSpy closedSpy(form1_.get(), &TForm1::Closed);
    QTest::keyClick(form1_.get(), Qt::Key_F10);
    EXPECT_EQ(closedSpy.count(), 1);
    EXPECT_FALSE(form1_->isVisible());

    // Closing hides the window without destroying it, so the same object can be shown and closed
    // again through the menu's action.
    showWindow();
    form1_->Exit->trigger();
    EXPECT_EQ(closedSpy.count(), 2);
}

TEST_F(MainWindowTest, ClosingEndsTheProgramWhileTheEditorIsOpen) {
    showWindow();
    form2_->show();
    // Qt's own signal for the last window closed would not come while the editor is visible, so
    // the main window's Closed has to be sent regardless of it.
    QSignalSpy closedSpy(form1_.get(), &TForm1::Closed);
    form1_->close();
    EXPECT_EQ(closedSpy.count(), 1);
}

TEST_F(MainWindowTest, ChooseNextEventUsesTheWindowsClock) {
    form1_->EventList.Assign({"22.12.2026     07:00     past$$", "22.12.2026     09:30     soon$$",
                              "22.12.2026     10:00     later$$"});
    // The record at 07:00 is already past on the fixture's clock, so the choice is the earliest
    // one still ahead.
    form1_->ChooseNextEvent();
    EXPECT_EQ(form1_->NextEvent.record, "22.12.2026     09:30     soon$$");
    // At 09:45 the 09:30 event has passed too, which leaves 10:00. The list is unchanged, so only
    // the clock can have moved the choice.
    now_ = EncodeMoment({2026, 12, 22, 9, 45, 0, 0});
    form1_->ChooseNextEvent();
    EXPECT_EQ(form1_->NextEvent.record, "22.12.2026     10:00     later$$");
}

TEST_F(MainWindowTest, AnErrorInAHandlerIsShownAndTheProgramGoesOn) {
    // April has 30 days, so this date has the right form but cannot be turned into a moment.
    form1_->EventList.Assign({"31.04.2030     10:00     bad$$"});
    // A tick of the timer could meet the same record and add an error of its own to the count.
    form1_->Timer->stop();
    // The guard shows the message with the full stop added.
    Guarded([&] { form1_->ChooseNextEvent(); });
    ASSERT_EQ(dialogs_.errors.size(), 1u);
    // The text names the moment with seconds, 10:00:00, although the record gives only hours and
    // minutes.
    EXPECT_EQ(dialogs_.errors[0],
              QStringLiteral("'31.04.2030 10:00:00' is not a valid date and time."));
}

}  // namespace
}  // namespace orvenda
