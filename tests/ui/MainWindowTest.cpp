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
#include "ui/KestorUnit.h"
#include "ui/OptionsUnit.h"
#include "ui/RecordListView.h"
#include "ui/Unit2.h"

namespace orvenda {
namespace {

// Windows-1251 bytes of a UTF-8 literal, for building records in tests.
std::string cp(const char* utf8) {
    return ToCp1251(QString::fromUtf8(utf8));
}

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form1 = std::make_unique<TForm1>([this] { return now; });
        form2 = std::make_unique<TForm2>();
        options = std::make_unique<TOptionsForm>();
        form1->AttachWindows(form2.get(), options.get());
    }

    void showWindow() {
        form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form1.get()));
        form1->FormActivate();
    }

    // A left click on the list view at the given height inside its viewport.
    void clickAtY(int y, int x = 5) {
        QTest::mouseClick(form1->Memo1->viewport(), Qt::LeftButton, {}, QPoint(x, y));
    }
    void clickLine(int line) {
        const QRect r = form1->Memo1->visualRect(form1->Memo1Lines->index(line));
        ASSERT_TRUE(r.isValid()) << "line " << line << " is not visible";
        clickAtY(r.center().y());
    }
    QString lineShown(int line) {
        return form1->Memo1Lines->data(form1->Memo1Lines->index(line), Qt::DisplayRole).toString();
    }
    int highlighted() {
        const auto rows = form1->Memo1->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }

    testing::ScriptedDialogs dialogs;
    Moment now = EncodeMoment({2026, 12, 22, 8, 0, 0, 0});
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm2> form2;
    std::unique_ptr<TOptionsForm> options;
};

const std::string kRecordA = "07.03.2030     09:30     Theme A$$first\r\nsecond";
const std::string kRecordB = "08.03.2030     10:00     B$$";

TEST_F(MainWindowTest, StartsEmptyWithCaptionsAndNothingShownBeforeActivation) {
    EXPECT_EQ(form1->windowTitle(), QStringLiteral("Orvenda"));
    EXPECT_EQ(form1->centralWidget()->size(), QSize(516, 293));
    EXPECT_EQ(form1->Memo1Lines->rowCount(), 0);
    EXPECT_TRUE(form1->Memo2->toPlainText().isEmpty());
    EXPECT_TRUE(form1->StatusPanel0->text().isEmpty());
    EXPECT_TRUE(form1->StatusPanel1->text().isEmpty());
    EXPECT_EQ(form1->Label1->text(), QStringLiteral("Label1"));
    EXPECT_EQ(form1->Button2->text(), QStringLiteral("Показать все события"));
    EXPECT_EQ(form1->StatusPanel0->width(), 170);
    EXPECT_EQ(form1->StatusPanel1->width(), 150);
    EXPECT_TRUE(form1->EventList.empty());
    EXPECT_EQ(form1->SelectedLine, 0);
    EXPECT_EQ(form1->NextEvent.moment, 0.0);
    EXPECT_TRUE(form1->NextEvent.record.empty());
    EXPECT_TRUE(form1->Timer->isActive());
    EXPECT_EQ(form1->Timer->interval(), 1500);
    EXPECT_TRUE(form1->TextMsg->isChecked());
    EXPECT_FALSE(form1->MuzicMsg->isChecked());
    EXPECT_FALSE(form1->N19->isChecked());
    EXPECT_FALSE(form1->N20->isChecked());
    EXPECT_FALSE(form1->N21->isChecked());
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(MainWindowTest, FirstActivationWritesTheHeaderAsTheOnlyLine) {
    showWindow();
    ASSERT_EQ(form1->Memo1Lines->rowCount(), 1);
    EXPECT_EQ(form1->Memo1Lines->LineText(0), std::string(ListHeader));
    // The "c" of the last word is the Latin letter.
    EXPECT_EQ(lineShown(0), QString::fromUtf8("     Дата         Время     Тема c"
                                              "обытия            "));
    EXPECT_EQ(lineShown(0).size(), 52);
}

TEST_F(MainWindowTest, MenusToolbarAndKeysAreBound) {
    struct Item {
        QAction* action;
        const char* caption;
        QKeySequence key;
    };
    const Item items[] = {
        {form1->Open, "Открыть", {}},
        {form1->Save, "Сохранить", {}},
        {form1->SaveAs, "Сохранить как...", {}},
        {form1->Exit, "Выход", QKeySequence(Qt::Key_F10)},
        {form1->Add, "Добавить", {}},
        {form1->Edit, "Редактировать", {}},
        {form1->Delete, "Удалить", {}},
        {form1->Create, "OK", {}},
        {form1->Find, "Поиск", {}},
        {form1->N15, "Внешний вид", QKeySequence(Qt::Key_F8)},
        {form1->N17, "О программе", {}},
    };
    for (const Item& item : items) {
        EXPECT_EQ(item.action->text(), QString::fromUtf8(item.caption));
        EXPECT_EQ(item.action->shortcut(), item.key) << item.caption;
        EXPECT_TRUE(item.action->isEnabled()) << item.caption;
    }
    QStringList titles;
    for (QAction* a : form1->MainMenu1->actions()) {
        titles << a->text();
    }
    EXPECT_EQ(titles, (QStringList{"Файл", "Запись", "Настройки", "О программе"}));
    QStringList fileItems;
    for (QAction* a : form1->N1->actions()) {
        fileItems << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    EXPECT_EQ(fileItems, (QStringList{"Новая база", "Открыть", "Сохранить", "Сохранить как...", "-",
                                      "Выход"}));

    const QList<QAction*> toolbar = form1->ToolBar1->actions();
    const QList<QAction*> expected = {form1->Open, form1->Save, form1->Add, form1->Delete,
                                      form1->Edit, form1->Find, form1->Exit};
    EXPECT_EQ(toolbar, expected);
    for (QAction* a : toolbar) {
        EXPECT_FALSE(a->icon().pixmap(32, 32).isNull());
        EXPECT_EQ(form1->ToolBar1->widgetForAction(a)->size(), QSize(39, 38));
    }
}

TEST_F(MainWindowTest, ShowListGivesOneLinePerRecordEmptyHeadingsIncluded) {
    showWindow();
    form1->Memo2->setPlainText(QStringLiteral("old content"));
    const RecordList list = {kRecordA, "no separator at all", "", kRecordB};
    const RecordIdList ids = {1, 2, 3, 4};
    form1->ShowList(list, ids);
    ASSERT_EQ(form1->Memo1Lines->rowCount(), 5);
    EXPECT_EQ(form1->Memo1Lines->LineText(0), std::string(ListHeader));
    EXPECT_EQ(form1->Memo1Lines->LineText(1), "07.03.2030     09:30     Theme A");
    EXPECT_EQ(form1->Memo1Lines->LineText(2), "");
    EXPECT_EQ(form1->Memo1Lines->LineText(3), "");
    EXPECT_EQ(form1->Memo1Lines->LineText(4), "08.03.2030     10:00     B");
    EXPECT_TRUE(form1->Memo2->toPlainText().isEmpty());

    const EventBook nothing;
    form1->ShowList(nothing);
    EXPECT_EQ(form1->Memo1Lines->rowCount(), 1);
}

TEST_F(MainWindowTest, ClickingLinesSelectsThemAndShowsTheirContent) {
    showWindow();
    form1->EventList.assign({kRecordA, kRecordB, cp("01.01.2031     00:00     Тема$$Содержание")});
    form1->ShowList(form1->EventList);

    clickLine(1);
    EXPECT_EQ(form1->SelectedLine, 1);
    EXPECT_EQ(highlighted(), 1);
    EXPECT_EQ(form1->Memo2->toPlainText(), QStringLiteral("first\nsecond"));
    EXPECT_EQ(form1->Memo2->document()->blockCount(), 2);

    // The header: selected and highlighted, the content stays.
    clickLine(0);
    EXPECT_EQ(form1->SelectedLine, 0);
    EXPECT_EQ(highlighted(), 0);
    EXPECT_EQ(form1->Memo2->toPlainText(), QStringLiteral("first\nsecond"));

    // An empty content empties the content view.
    clickLine(2);
    EXPECT_EQ(form1->SelectedLine, 2);
    EXPECT_TRUE(form1->Memo2->toPlainText().isEmpty());

    // Cyrillic content shows decoded.
    clickLine(3);
    EXPECT_EQ(form1->Memo2->toPlainText(), QString::fromUtf8("Содержание"));

    // Right of a line's end still picks that line.
    const QRect r1 = form1->Memo1->visualRect(form1->Memo1Lines->index(1));
    clickAtY(r1.center().y(), form1->Memo1->viewport()->width() - 5);
    EXPECT_EQ(form1->SelectedLine, 1);

    // Below the last line: the last line.
    clickAtY(form1->Memo1->viewport()->height() - 2);
    EXPECT_EQ(form1->SelectedLine, 3);
    EXPECT_EQ(highlighted(), 3);
}

TEST_F(MainWindowTest, WithAnEmptyListEveryClickSelectsTheHeader) {
    showWindow();
    form1->SelectedLine = 5;
    clickAtY(form1->Memo1->viewport()->height() - 2);
    EXPECT_EQ(form1->SelectedLine, 0);
    EXPECT_TRUE(form1->Memo2->toPlainText().isEmpty());
}

TEST_F(MainWindowTest, KeysMoveNeitherTheSelectionNorTheContent) {
    showWindow();
    form1->EventList.assign({kRecordA, kRecordB});
    form1->ShowList(form1->EventList);
    clickLine(1);
    form1->Memo1->setFocus();
    QTest::keyClick(form1->Memo1, Qt::Key_Down);
    QTest::keyClick(form1->Memo1, Qt::Key_X);
    EXPECT_EQ(form1->SelectedLine, 1);
    EXPECT_EQ(form1->Memo2->toPlainText(), QStringLiteral("first\nsecond"));
    EXPECT_EQ(form1->Memo1Lines->LineText(1), "07.03.2030     09:30     Theme A");
}

TEST_F(MainWindowTest, ActivationClearsTheHighlightKeepsLinesAndSelectedLine) {
    showWindow();
    form1->EventList.assign({kRecordA, kRecordB});
    form1->ShowList(form1->EventList);
    clickLine(2);
    ASSERT_EQ(highlighted(), 2);
    form1->FormActivate();
    EXPECT_EQ(highlighted(), -1);
    EXPECT_EQ(form1->SelectedLine, 2);
    EXPECT_EQ(form1->Memo1Lines->rowCount(), 3);
    EXPECT_EQ(form1->Memo1Lines->LineText(0), std::string(ListHeader));
    EXPECT_EQ(form1->Memo1Lines->LineText(2), "08.03.2030     10:00     B");
}

TEST_F(MainWindowTest, ShowAllBringsTheWholeListBackAndChangesNothingElse) {
    showWindow();
    form1->EventList.assign({kRecordB, kRecordA});
    form1->FilteredList = {{kRecordA}, {form1->EventList.ids()[1]}};
    form1->ShowList(form1->FilteredList);
    clickLine(1);
    form1->Button2Click();
    EXPECT_EQ(form1->Memo1Lines->rowCount(), 3);
    EXPECT_EQ(form1->Memo1Lines->LineText(1), "08.03.2030     10:00     B");
    EXPECT_EQ(form1->EventList.records(), (RecordList{kRecordB, kRecordA}));
    EXPECT_EQ(form1->FilteredList.records, (RecordList{kRecordA}));
    EXPECT_EQ(form1->SelectedLine, 1);
    EXPECT_TRUE(form1->StatusPanel0->text().isEmpty());
}

TEST_F(MainWindowTest, StatusBarShowsTheCountAndTheOpenDialogsName) {
    form1->UpdateStatusBar();
    EXPECT_TRUE(form1->StatusPanel0->text().isEmpty());

    form1->EventList.assign({kRecordA});
    form1->UpdateStatusBar();
    EXPECT_EQ(form1->StatusPanel0->text(), QString::fromUtf8("Всего событий 1"));
    EXPECT_TRUE(form1->StatusPanel1->text().isEmpty());

    form1->EventList.append(kRecordB);
    form1->OpenDialog1.fileName = QStringLiteral("/home/u/list.ovd");
    form1->CurrentFileName = "/home/u/other.ovd";
    form1->UpdateStatusBar();
    EXPECT_EQ(form1->StatusPanel0->text(), QString::fromUtf8("Всего событий 2"));
    EXPECT_EQ(form1->StatusPanel1->text(), QStringLiteral("/home/u/list.ovd"));

    form1->EventList.clear();
    form1->UpdateStatusBar();
    EXPECT_TRUE(form1->StatusPanel0->text().isEmpty());
    EXPECT_TRUE(form1->StatusPanel1->text().isEmpty());
}

TEST_F(MainWindowTest, AboutShowsTheVersion) {
    form1->N17->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], QStringLiteral("Orvenda /version 0.2/"));
}

TEST_F(MainWindowTest, ExitAndF10CloseTheMainWindow) {
    showWindow();
    QSignalSpy closedSpy(form1.get(), &TForm1::closed);
    QTest::keyClick(form1.get(), Qt::Key_F10);
    EXPECT_EQ(closedSpy.count(), 1);
    EXPECT_FALSE(form1->isVisible());

    showWindow();
    form1->Exit->trigger();
    EXPECT_EQ(closedSpy.count(), 2);
}

TEST_F(MainWindowTest, ClosingEndsTheProgramWhileTheEditorIsOpen) {
    showWindow();
    form2->show();
    QSignalSpy closedSpy(form1.get(), &TForm1::closed);
    form1->close();
    EXPECT_EQ(closedSpy.count(), 1);
}

TEST_F(MainWindowTest, ChooseNextEventUsesTheWindowsClock) {
    form1->EventList.assign({"22.12.2026     07:00     past$$", "22.12.2026     09:30     soon$$",
                             "22.12.2026     10:00     later$$"});
    form1->ChooseNextEvent();
    EXPECT_EQ(form1->NextEvent.record, "22.12.2026     09:30     soon$$");
    now = EncodeMoment({2026, 12, 22, 9, 45, 0, 0});
    form1->ChooseNextEvent();
    EXPECT_EQ(form1->NextEvent.record, "22.12.2026     10:00     later$$");
}

TEST_F(MainWindowTest, AnErrorInAHandlerIsShownAndTheProgramGoesOn) {
    form1->EventList.assign({"31.04.2030     10:00     bad$$"});
    form1->Timer->stop();
    // The guard shows the message with the full stop added.
    Guarded([&] { form1->ChooseNextEvent(); });
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(dialogs.errors[0],
              QStringLiteral("'31.04.2030 10:00:00' is not a valid date and time."));
}

}  // namespace
}  // namespace orvenda
