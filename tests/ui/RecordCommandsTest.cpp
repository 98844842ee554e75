// The record editor and the record commands driven through the real widgets.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

#include "core/EventBook.h"
#include "core/Moment.h"
#include "core/SortList.h"
#include "platform/Codec.h"
#include "tests/ui/ScriptedDialogs.h"
#include "tests/ui/WindowTest.h"
#include "ui/KestorUnit.h"
#include "ui/OptionsUnit.h"
#include "ui/RecordListView.h"
#include "ui/Unit2.h"

namespace orvenda {
namespace {

const QString kPast = QString::fromUtf8("Время события уже прошло");

class RecordCommandsTest : public test::WindowTest {
  protected:
    // Set in the constructor to be in place before SetUp runs. The sample records of 23 and 24
    // December 2026 lie after this moment and can be saved.
    RecordCommandsTest() { now_ = EncodeMoment({2026, 12, 22, 8, 0, 30, 0}); }
    void SetUp() override {
        WindowTest::SetUp();
        stopTimer();
        showMainWindow();
    }

    // The records are kept and drawn in the order given, without sorting; several tests depend on
    // starting out of order.
    void load(const RecordList& records) {
        form1_->EventList.Assign(records);
        form1_->ShowList(form1_->EventList);
    }
    // visualRect gives viewport coordinates, hence the click on the viewport. A line that doesn't
    // exist has an invalid rectangle; the ASSERT then leaves this helper but not the test that
    // called it.
    void clickLine(int line) {
        const QRect r = form1_->Memo1->visualRect(form1_->Memo1Lines->index(line));
        ASSERT_TRUE(r.isValid());
        QTest::mouseClick(form1_->Memo1->viewport(), Qt::LeftButton, {}, r.center());
    }
    // setEditText takes text that isn't among a box's items, so values such as "32" or "ab" can be
    // entered. Each call overwrites all the fields, and leaving out the content empties it.
    void typeFields(const char* day, const char* month, const char* year, const char* hour,
                    const char* minute, const char* theme, const char* content = "") {
        form2_->DateDay->setEditText(QString::fromUtf8(day));
        form2_->DateMonth->setEditText(QString::fromUtf8(month));
        form2_->DateYear->setEditText(QString::fromUtf8(year));
        form2_->TimeHour->setEditText(QString::fromUtf8(hour));
        form2_->TimeMin->setEditText(QString::fromUtf8(minute));
        form2_->EditTheme->setText(QString::fromUtf8(theme));
        form2_->MemoContent->setPlainText(QString::fromUtf8(content));
    }
    void pressOk() { QTest::mouseClick(form2_->BitBtn1, Qt::LeftButton); }
    RecordsView records() { return form1_->EventList.Records(); }
};

// A record is the date, five spaces, the time, five spaces, the theme, then $$ and the content.
// These three are in time order, so a sorted list holds them as they stand here.
const std::string kMorning = "23.12.2026     09:00     Morning$$m";
const std::string kEvening = "23.12.2026     18:00     Evening$$e";
const std::string kLater = "24.12.2026     10:00     Later$$l";

TEST_F(RecordCommandsTest, EditorHasItsFieldsItemsAndTabOrder) {
    EXPECT_EQ(form2_->DateDay->count(), 31);
    EXPECT_EQ(form2_->DateDay->itemText(0), QStringLiteral("01"));
    EXPECT_EQ(form2_->DateMonth->count(), 12);
    EXPECT_EQ(form2_->DateYear->itemText(0), QStringLiteral("2005"));
    EXPECT_EQ(form2_->DateYear->itemText(15), QStringLiteral("2020"));
    EXPECT_EQ(form2_->TimeHour->count(), 24);
    // The items go in steps of five, so item 11 is 55. Minutes between them can still be typed, as
    // 06 is in the next test.
    EXPECT_EQ(form2_->TimeMin->count(), 12);
    EXPECT_EQ(form2_->TimeMin->itemText(11), QStringLiteral("55"));
    EXPECT_EQ(form2_->BitBtn1->text(), QStringLiteral("OK"));
    EXPECT_EQ(form2_->BitBtn2->text(), QString::fromUtf8("Отмена"));
    form2_->show();
    form2_->activateWindow();
    // Tab moves the focus only in an active window, so the walk has to wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form2_.get()));
    QWidget* order[] = {form2_->DateDay,   form2_->DateMonth,   form2_->DateYear,
                        form2_->EditTheme, form2_->MemoContent, form2_->TimeHour,
                        form2_->TimeMin,   form2_->BitBtn1,     form2_->BitBtn2};
    form2_->DateDay->setFocus();
    // Starts at 1 because DateDay, item 0, was given the focus by hand.
    for (std::size_t i = 1; i < std::size(order); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        // An editable box may pass the focus to its inner line edit, so a focused descendant
        // counts as the field itself.
        EXPECT_TRUE(focused == order[i] || order[i]->isAncestorOf(focused)) << "step " << i;
    }
    form2_->hide();
    EXPECT_FALSE(form2_->isVisible());
}

TEST_F(RecordCommandsTest, AddPresetsTheCurrentMinuteAndOkRightAwayIsRefusedAsPast) {
    // The 40 seconds matter. The preset 09:05 means 09:05:00, which is already behind 09:05:40, so
    // OK at once is refused; 09:06:00 lies ahead and is accepted.
    now_ = EncodeMoment({2027, 3, 7, 9, 5, 40, 0});
    form1_->Add->trigger();
    EXPECT_TRUE(form2_->isVisible());
    EXPECT_EQ(form2_->windowTitle(), QString::fromUtf8("Новая запись"));
    EXPECT_EQ(form2_->DateDay->currentText(), QStringLiteral("07"));
    EXPECT_EQ(form2_->DateMonth->currentText(), QStringLiteral("03"));
    EXPECT_EQ(form2_->DateYear->currentText(), QStringLiteral("2027"));
    EXPECT_EQ(form2_->TimeHour->currentText(), QStringLiteral("09"));
    EXPECT_EQ(form2_->TimeMin->currentText(), QStringLiteral("05"));
    EXPECT_TRUE(form2_->EditTheme->text().isEmpty());

    form2_->EditTheme->setText(QStringLiteral("T"));
    pressOk();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0], kPast);
    EXPECT_TRUE(records().empty());
    // A refused OK leaves the editor open, so the user can correct the field and press again.
    EXPECT_TRUE(form2_->isVisible());

    // One minute later is accepted.
    form2_->TimeMin->setEditText(QStringLiteral("06"));
    pressOk();
    ASSERT_EQ(records().size(), 1u);
    // The $$ is written even when the content is empty.
    EXPECT_EQ(records()[0], "07.03.2027     09:06     T$$");
    EXPECT_FALSE(form2_->isVisible());
    EXPECT_EQ(form1_->Memo1Lines->LineText(1), "07.03.2027     09:06     T");
    EXPECT_EQ(form1_->StatusPanel0->text(), QString::fromUtf8("Всего событий 1"));
    // Saving also works out the next event again, here the one record there is.
    EXPECT_EQ(form1_->NextEvent.record, records()[0]);
}

TEST_F(RecordCommandsTest, OkTestsTheFieldsInOrderWithTheirMessages) {
    // The two expected texts exclude each other in the table: a row fills one, and the empty one
    // means that kind of box must not appear.
    struct Case {
        const char* name;
        const char* day;
        const char* month;
        const char* hour;
        const char* minute;
        const char* theme;
        const char* message;  // ShowMessage text, or empty
        const char* error;    // error box text, or empty
    };
    // The range rows use the first value beyond the limit: 32, 13, 24 and 60. The "ab" row has a
    // bad month, hour, minute and theme as well, yet one error is expected, so the first failure
    // must end the checks. Days 31 and 00 of April get past the ranges and fail when the date is
    // built.
    const Case cases[] = {
        {"day 32", "32", "12", "10", "00", "T", "Введите правильно все поля", ""},
        {"month 13", "01", "13", "10", "00", "T", "Введите правильно все поля", ""},
        {"hour 24", "01", "12", "24", "00", "T", "Введите правильно все поля", ""},
        {"minute 60", "01", "12", "10", "60", "T", "Введите правильно все поля", ""},
        {"day not a number, nothing said of the others", "ab", "13", "99", "99", "", "",
         "'ab' is not a valid integer value."},
        {"31 April", "31", "04", "10", "00", "T", "",
         "'31.04.2027 10:00:00' is not a valid date and time."},
        {"day 00 passes the tests and fails as a date", "00", "04", "10", "00", "T", "",
         "'00.04.2027 10:00:00' is not a valid date and time."},
        {"empty theme", "01", "04", "10", "00", "", "Введите правильно все поля", ""},
    };
    // One Add serves all rows, because no row is accepted and the editor stays open.
    form1_->Add->trigger();
    for (const Case& c : cases) {
        dialogs_.messages.clear();
        dialogs_.errors.clear();
        typeFields(c.day, c.month, "2027", c.hour, c.minute, c.theme);
        pressOk();
        EXPECT_TRUE(records().empty()) << c.name;
        EXPECT_TRUE(form2_->isVisible()) << c.name;
        if (*c.message) {
            ASSERT_EQ(dialogs_.messages.size(), 1u) << c.name;
            EXPECT_EQ(dialogs_.messages[0], QString::fromUtf8(c.message)) << c.name;
        } else {
            EXPECT_TRUE(dialogs_.messages.empty()) << c.name;
        }
        if (*c.error) {
            ASSERT_EQ(dialogs_.errors.size(), 1u) << c.name;
            EXPECT_EQ(dialogs_.errors[0], QString::fromUtf8(c.error)) << c.name;
        } else {
            EXPECT_TRUE(dialogs_.errors.empty()) << c.name;
        }
    }
}

TEST_F(RecordCommandsTest, ABlankThemeAndOneDigitFieldsAreAcceptedInTheFixedLayout) {
    form1_->Add->trigger();
    // The theme is a single space, which is not empty and so is accepted.
    typeFields("7", "3", "2027", "9", "5", " ", "line one\nline two");
    pressOk();
    ASSERT_EQ(records().size(), 1u);
    // One-digit fields are padded to two. Six spaces follow the time: five of the layout and one
    // that is the theme. The line break in the content is stored as \r\n.
    EXPECT_EQ(records()[0], "07.03.2027     09:05      $$line one\r\nline two");
}

TEST_F(RecordCommandsTest, EditShowsTheRecordAndOkWithoutChangesComposesItAgain) {
    // The theme ends at the first $$, so this one splits into "a" and "b$$content". Joining the
    // two with $$ gives the same record back.
    const std::string dollars = "23.12.2026     09:00     a$$b$$content";
    load({kLater, dollars});
    clickLine(2);
    form1_->Edit->trigger();
    EXPECT_TRUE(form2_->isVisible());
    EXPECT_EQ(form2_->windowTitle(), QString::fromUtf8("Редактировать"));
    EXPECT_EQ(form2_->EditTheme->text(), QStringLiteral("a"));
    EXPECT_EQ(form2_->MemoContent->toPlainText(), QStringLiteral("b$$content"));
    pressOk();
    // The edited record is replaced and the list put in order.
    EXPECT_EQ(records(), (RecordList{dollars, kLater}));
}

TEST_F(RecordCommandsTest, EditingAPastEventCannotBeSavedAgain) {
    // The event is three weeks before now_, so even an unchanged OK is refused as past, and the
    // stored record stays.
    load({"01.12.2026     10:00     gone$$"});
    clickLine(1);
    form1_->Edit->trigger();
    pressOk();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0], kPast);
    EXPECT_EQ(records().size(), 1u);
}

TEST_F(RecordCommandsTest, EditAndDeleteWithNothingSelectedDoNothingAndAskNothing) {
    load({kMorning, kEvening});
    for (int line : {0, 3}) {
        form1_->SelectedLine = line;
        form1_->Edit->trigger();
        form1_->Delete->trigger();
        EXPECT_FALSE(form2_->isVisible());
        EXPECT_TRUE(dialogs_.confirmations.empty());
        EXPECT_EQ(records().size(), 2u);
    }
}

TEST_F(RecordCommandsTest, DeleteAsksThenASecondDeleteTakesTheRecordThatMovedUp) {
    load({kMorning, kEvening, kLater});
    clickLine(1);
    // Answers are taken in order: the first Delete is refused and the next two are confirmed.
    dialogs_.confirmAnswers = {false, true, true};
    form1_->Delete->trigger();
    EXPECT_EQ(records().size(), 3u);
    ASSERT_EQ(dialogs_.confirmations.size(), 1u);
    EXPECT_EQ(dialogs_.confirmations[0], QString::fromUtf8("Удаляем, нет?"));

    form1_->Delete->trigger();
    EXPECT_EQ(records(), (RecordList{kEvening, kLater}));
    EXPECT_EQ(form1_->SelectedLine, 1);
    form1_->Delete->trigger();
    EXPECT_EQ(records(), (RecordList{kLater}));
    EXPECT_EQ(form1_->Memo1Lines->rowCount(), 2);
    // Delete leaves the status bar alone.
    EXPECT_TRUE(form1_->StatusPanel0->text().isEmpty());
    // One question for each Delete, the refused one included.
    EXPECT_EQ(dialogs_.confirmations.size(), 3u);
}

TEST_F(RecordCommandsTest, OkReplacesTheEditedRecordWhereverItNowStands) {
    load({kMorning, kEvening, kLater});
    clickLine(2);  // Evening
    form1_->Edit->trigger();
    form2_->EditTheme->setText(QStringLiteral("Evening changed"));
    // Meanwhile the record above it goes; the line clicked now shows another record.
    form1_->SelectedLine = 1;
    dialogs_.confirmAnswers = {true};
    form1_->Delete->trigger();
    ASSERT_EQ(records(), (RecordList{kEvening, kLater}));
    form1_->SelectedLine = 2;
    pressOk();
    EXPECT_EQ(records(), (RecordList{"23.12.2026     18:00     Evening changed$$e", kLater}));
}

TEST_F(RecordCommandsTest, OkAfterTheEditedRecordIsGoneAddsAndRemovesNothing) {
    load({kMorning, kEvening});
    clickLine(1);
    form1_->Edit->trigger();
    // The list is replaced by another (as Open or New list do).
    form1_->EventList.Assign({kMorning, kLater});
    pressOk();
    // The new list holds a record with the same text, but it isn't the one being edited. OK
    // therefore adds its record and leaves that twin alone, which gives Morning twice.
    EXPECT_EQ(records(), (RecordList{kMorning, kMorning, kLater}));
}

TEST_F(RecordCommandsTest, EditingOneOfTwoEqualRecordsReplacesOnlyThatOne) {
    load({kMorning, kMorning});
    clickLine(2);
    form1_->Edit->trigger();
    form2_->EditTheme->setText(QStringLiteral("Second"));
    pressOk();
    EXPECT_EQ(records(), (RecordList{kMorning, "23.12.2026     09:00     Second$$m"}));
}

TEST_F(RecordCommandsTest, AddWhileEditingSwitchesToAddMode) {
    load({kMorning});
    clickLine(1);
    form1_->Edit->trigger();
    form1_->Add->trigger();
    EXPECT_EQ(form2_->windowTitle(), QString::fromUtf8("Новая запись"));
    typeFields("25", "12", "2026", "12", "00", "New");
    pressOk();
    // Had the edit mode survived the Add, OK would have replaced Morning; both records must be
    // there.
    EXPECT_EQ(records(), (RecordList{kMorning, "25.12.2026     12:00     New$$"}));
}

TEST_F(RecordCommandsTest, KeysOfTheEditorEnterIsOkExceptInTheContentEscCancels) {
    form1_->Add->trigger();
    typeFields("25", "12", "2026", "12", "00", "Keys");
    form2_->MemoContent->setFocus();
    QTest::keyClick(form2_->MemoContent, Qt::Key_A);
    // In the content field Return starts a new line and must not reach OK, hence no record yet.
    QTest::keyClick(form2_->MemoContent, Qt::Key_Return);
    QTest::keyClick(form2_->MemoContent, Qt::Key_B);
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(form2_->MemoContent->toPlainText(), QStringLiteral("a\nb"));

    // From the one-line theme field the same key presses OK and saves.
    QTest::keyClick(form2_->EditTheme, Qt::Key_Return);
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0], "25.12.2026     12:00     Keys$$a\r\nb");
    EXPECT_FALSE(form2_->isVisible());

    form1_->Add->trigger();
    QTest::keyClick(form2_->DateDay->lineEdit(), Qt::Key_Escape);
    EXPECT_FALSE(form2_->isVisible());
    // Opened again to show that closing the window counts as a cancel, just as Esc does; the count
    // of records below covers both.
    form1_->Add->trigger();
    form2_->close();
    EXPECT_FALSE(form2_->isVisible());
    EXPECT_EQ(records().size(), 1u);
}

TEST_F(RecordCommandsTest, FindShowsThemesBeginningWithTheQueryCaseCounting) {
    // Loaded out of order, with themes that differ in case or break off at $$, so that each query
    // has near misses.
    load({kLater, "23.12.2026     18:00     Meet$$x", "23.12.2026     09:00     meeting$$",
          "23.12.2026     07:00     Me$$et here"});
    // An answer of nullopt means the question was cancelled, which differs from an empty answer.
    struct Case {
        const char* name;
        std::optional<QString> answer;
        RecordList shown;
        bool noRecord;
    };
    // "Meet" must pass over "meeting" because of its case and over "Me$$et here" because of the
    // $$. "Me$$e" finds the latter, as the comparison runs on past the end of the theme.
    const Case cases[] = {
        {"prefix, letter case counts",
         QStringLiteral("Meet"),
         {"23.12.2026     18:00     Meet$$x"},
         false},
        {"a query longer than the theme runs into the content",
         QStringLiteral("Me$$e"),
         {"23.12.2026     07:00     Me$$et here"},
         false},
        {"no match", QStringLiteral("Zzz"), {}, true},
        {"cancel shows all in order",
         std::nullopt,
         {"23.12.2026     07:00     Me$$et here", "23.12.2026     09:00     meeting$$",
          "23.12.2026     18:00     Meet$$x", kLater},
         false},
    };
    for (const Case& c : cases) {
        dialogs_.messages.clear();
        // Exactly one answer is queued for the one question that Find asks.
        dialogs_.inputAnswers = {c.answer};
        form1_->Find->trigger();
        EXPECT_EQ(form1_->FilteredList.records.ToList(), c.shown) << c.name;
        EXPECT_EQ(form1_->Memo1Lines->rowCount(), static_cast<int>(c.shown.size() + 1)) << c.name;
        EXPECT_EQ(dialogs_.messages.size(), c.noRecord ? 1u : 0u) << c.name;
        if (c.noRecord && !dialogs_.messages.empty()) {
            EXPECT_EQ(dialogs_.messages[0], QString::fromUtf8("НЕТ ЗАПИСИ"));
        }
    }
    // The prompt is noted as title and text joined by a bar.
    EXPECT_EQ(dialogs_.inputPrompts.back(), QString::fromUtf8("Поиск записи|Введите тему события"));
    EXPECT_EQ(records().front(), kLater);  // EventList keeps its own order
}

TEST_F(RecordCommandsTest, AFilteredLineStandsForItsOwnRecordInClickEditAndDelete) {
    // EventList out of order (as after Open): the filtered view orders differently.
    load({kEvening, kLater, kMorning});
    // An empty query begins every theme, so Find shows all the records, sorted, while EventList
    // keeps the order it was loaded in.
    dialogs_.inputAnswers = {QStringLiteral("")};
    form1_->Find->trigger();
    ASSERT_EQ(form1_->FilteredList.records.ToList(), (RecordList{kMorning, kEvening, kLater}));

    clickLine(1);
    EXPECT_EQ(form1_->Memo2->toPlainText(), QStringLiteral("m"));
    form1_->Edit->trigger();
    EXPECT_EQ(form2_->EditTheme->text(), QStringLiteral("Morning"));
    form2_->BitBtn2->click();

    dialogs_.confirmAnswers = {true};
    form1_->Delete->trigger();
    // Morning was last in EventList; the other two keep their unsorted order, as Delete doesn't
    // sort.
    EXPECT_EQ(records(), (RecordList{kEvening, kLater}));
    // Delete draws EventList again.
    EXPECT_EQ(form1_->Memo1Lines->LineText(1), "23.12.2026     18:00     Evening");
}

TEST_F(RecordCommandsTest, CalendarShowsTheDaysRecordsByTimeOrSaysThereAreNone) {
    // The record of 2025 has the same day and month, so the filter must compare the year too.
    load({kEvening, "23.12.2025     08:00     last year$$", kMorning, kLater});
    form1_->MonthCalendar1->setSelectedDate(QDate(2026, 12, 23));
    form1_->MonthCalendar1Click();
    EXPECT_EQ(form1_->FilteredList.records.ToList(), (RecordList{kMorning, kEvening}));
    EXPECT_TRUE(dialogs_.messages.empty());

    form1_->MonthCalendar1->setSelectedDate(QDate(2026, 1, 5));
    form1_->MonthCalendar1Click();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0], QString::fromUtf8("На 05.01.2026 заданий нет!"));
    EXPECT_EQ(form1_->Memo1Lines->rowCount(), 1);

    form1_->Button2Click();
    EXPECT_EQ(form1_->Memo1Lines->rowCount(), 5);
}

TEST_F(RecordCommandsTest, ABadDateEndsTheDayFilterAndTheViewStays) {
    // The first record fits the chosen day, but the second has a date that doesn't exist, and
    // reading it ends the filter with an error.
    load({kMorning, "31.04.2026     10:00     bad$$"});
    form1_->MonthCalendar1->setSelectedDate(QDate(2026, 12, 23));
    // Goes through the calendar's signal instead of calling the handler, so the connection is
    // tested too.
    emit form1_->MonthCalendar1->clicked(QDate(2026, 12, 23));
    ASSERT_EQ(dialogs_.errors.size(), 1u);
    EXPECT_EQ(dialogs_.errors[0], QStringLiteral("'31.04.2026' is not a valid date."));
    EXPECT_TRUE(dialogs_.messages.empty());
    // All three rows are still there: the match found before the error must not be shown as a
    // partial result.
    EXPECT_EQ(form1_->Memo1Lines->rowCount(), 3);
}

}  // namespace
}  // namespace orvenda

namespace orvenda {
namespace {

// A large list opened out of order: opening the editor lays the records out in their order
// meanwhile; a cancel drops that copy (the order is worked out again), and the OK that comes
// later still gives exactly the sorted list with the new record after its moment's twins.
TEST_F(RecordCommandsTest, AFirstOkAfterACancelledEditorStillSortsALargeListOpenedOutOfOrder) {
    RecordList list;
    // Days run from 1 to 28, so each date is valid in any month. A month takes 28 records and a
    // year 336 (28 × 12), so no date repeats. For i = 29 the record is "02.02.2030     10:00
    // R29$$".
    for (std::size_t i = 0; i < EventBook::kPrepareFrom + 300; ++i) {
        char record[64];
        std::snprintf(record, sizeof record, "%02zu.%02zu.%04zu     %02zu:00     R%zu$$",
                      1 + i % 28, 1 + (i / 28) % 12, 2030 + i / 336, 8 + i % 3, i);
        list.push_back(record);
    }
    // The fixed seed gives the same shuffle on each run with the same library.
    std::shuffle(list.begin(), list.end(), std::mt19937(11));
    load(list);
    // Polls for about five seconds at most (500 waits of 10 ms), and each wait lets the event loop
    // run. The condition is asked once more at the end, so success during the last wait still
    // counts.
    const auto waitFor = [](auto done) {
        for (int i = 0; i < 500 && !done(); ++i) {
            QTest::qWait(10);
        }
        return done();
    };
    EventBook& book = form1_->EventList;
    // The order must be ready before the editor opens, so that the next wait is for the layout
    // alone.
    ASSERT_TRUE(waitFor([&] { return book.OrderPrepared(); }));
    form1_->Add->trigger();
    ASSERT_TRUE(waitFor([&] { return book.LayoutPrepared(); }));
    QTest::mouseClick(form2_->BitBtn2, Qt::LeftButton);
    EXPECT_FALSE(form2_->isVisible());
    // Asserted without a wait: the cancel itself must drop the layout.
    EXPECT_FALSE(book.LayoutPrepared());
    ASSERT_TRUE(waitFor([&] { return book.OrderPrepared(); }));
    EXPECT_FALSE(book.LayoutPrepared());  // nothing laid out while only the list is read

    form1_->Add->trigger();
    ASSERT_TRUE(waitFor([&] { return book.LayoutPrepared(); }));
    // R116 has the same date at 10:00, so the new record has to land just before it, inside the
    // list and not at an end.
    typeFields("05", "05", "2030", "09", "00", "New");
    pressOk();
    // The expected result is made the plain way: append the new record to the shuffled list and
    // sort it all. The prepared route must give the same sequence.
    RecordList reference = list;
    reference.push_back("05.05.2030     09:00     New$$");
    SortList(reference);
    ASSERT_EQ(records(), reference);
    // Line n shows reference[n - 1] up to its first $$, so the view must have been redrawn from
    // the sorted list.
    for (int line = 1; line <= 3; ++line) {
        const std::string& r = reference[static_cast<std::size_t>(line - 1)];
        EXPECT_EQ(form1_->Memo1Lines->LineText(line), r.substr(0, r.find("$$")));
    }
}

}  // namespace
}  // namespace orvenda
