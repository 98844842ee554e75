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
#include <memory>

#include "core/Moment.h"
#include "platform/Codec.h"
#include "tests/ui/ScriptedDialogs.h"
#include "ui/KestorUnit.h"
#include "ui/OptionsUnit.h"
#include "ui/RecordListView.h"
#include "ui/Unit2.h"

namespace orvenda {
namespace {

const QString kPast = QString::fromUtf8("Время события уже прошло");

class RecordCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form1 = std::make_unique<TForm1>([this] { return now; });
        form1->Timer->stop();
        form2 = std::make_unique<TForm2>();
        options = std::make_unique<TOptionsForm>();
        form1->AttachWindows(form2.get(), options.get());
        form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form1.get()));
        form1->FormActivate();
    }

    void load(const RecordList& records) {
        form1->EventList.assign(records);
        form1->ShowList(form1->EventList);
    }
    void clickLine(int line) {
        const QRect r = form1->Memo1->visualRect(form1->Memo1Lines->index(line));
        ASSERT_TRUE(r.isValid());
        QTest::mouseClick(form1->Memo1->viewport(), Qt::LeftButton, {}, r.center());
    }
    void typeFields(const char* day, const char* month, const char* year, const char* hour,
                    const char* minute, const char* theme, const char* content = "") {
        form2->DateDay->setEditText(QString::fromUtf8(day));
        form2->DateMonth->setEditText(QString::fromUtf8(month));
        form2->DateYear->setEditText(QString::fromUtf8(year));
        form2->TimeHour->setEditText(QString::fromUtf8(hour));
        form2->TimeMin->setEditText(QString::fromUtf8(minute));
        form2->EditTheme->setText(QString::fromUtf8(theme));
        form2->MemoContent->setPlainText(QString::fromUtf8(content));
    }
    void pressOk() { QTest::mouseClick(form2->BitBtn1, Qt::LeftButton); }
    const RecordList& records() { return form1->EventList.records(); }

    testing::ScriptedDialogs dialogs;
    Moment now = EncodeMoment({2026, 12, 22, 8, 0, 30, 0});
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm2> form2;
    std::unique_ptr<TOptionsForm> options;
};

const std::string kMorning = "23.12.2026     09:00     Morning$$m";
const std::string kEvening = "23.12.2026     18:00     Evening$$e";
const std::string kLater = "24.12.2026     10:00     Later$$l";

TEST_F(RecordCommandsTest, EditorHasItsFieldsItemsAndTabOrder) {
    EXPECT_EQ(form2->DateDay->count(), 31);
    EXPECT_EQ(form2->DateDay->itemText(0), QStringLiteral("01"));
    EXPECT_EQ(form2->DateMonth->count(), 12);
    EXPECT_EQ(form2->DateYear->itemText(0), QStringLiteral("2005"));
    EXPECT_EQ(form2->DateYear->itemText(15), QStringLiteral("2020"));
    EXPECT_EQ(form2->TimeHour->count(), 24);
    EXPECT_EQ(form2->TimeMin->count(), 12);
    EXPECT_EQ(form2->TimeMin->itemText(11), QStringLiteral("55"));
    EXPECT_EQ(form2->BitBtn1->text(), QStringLiteral("OK"));
    EXPECT_EQ(form2->BitBtn2->text(), QString::fromUtf8("Отмена"));
    form2->show();
    form2->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form2.get()));
    QWidget* order[] = {form2->DateDay,   form2->DateMonth,   form2->DateYear,
                        form2->EditTheme, form2->MemoContent, form2->TimeHour,
                        form2->TimeMin,   form2->BitBtn1,     form2->BitBtn2};
    form2->DateDay->setFocus();
    for (std::size_t i = 1; i < std::size(order); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        EXPECT_TRUE(focused == order[i] || order[i]->isAncestorOf(focused)) << "step " << i;
    }
    form2->hide();
    EXPECT_FALSE(form2->isVisible());
}

TEST_F(RecordCommandsTest, AddPresetsTheCurrentMinuteAndOkRightAwayIsRefusedAsPast) {
    now = EncodeMoment({2027, 3, 7, 9, 5, 40, 0});
    form1->Add->trigger();
    EXPECT_TRUE(form2->isVisible());
    EXPECT_EQ(form2->windowTitle(), QString::fromUtf8("Новая запись"));
    EXPECT_EQ(form2->DateDay->currentText(), QStringLiteral("07"));
    EXPECT_EQ(form2->DateMonth->currentText(), QStringLiteral("03"));
    EXPECT_EQ(form2->DateYear->currentText(), QStringLiteral("2027"));
    EXPECT_EQ(form2->TimeHour->currentText(), QStringLiteral("09"));
    EXPECT_EQ(form2->TimeMin->currentText(), QStringLiteral("05"));
    EXPECT_TRUE(form2->EditTheme->text().isEmpty());

    form2->EditTheme->setText(QStringLiteral("T"));
    pressOk();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], kPast);
    EXPECT_TRUE(records().empty());
    EXPECT_TRUE(form2->isVisible());

    // One minute later is accepted.
    form2->TimeMin->setEditText(QStringLiteral("06"));
    pressOk();
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0], "07.03.2027     09:06     T$$");
    EXPECT_FALSE(form2->isVisible());
    EXPECT_EQ(form1->Memo1Lines->LineText(1), "07.03.2027     09:06     T");
    EXPECT_EQ(form1->StatusPanel0->text(), QString::fromUtf8("Всего событий 1"));
    EXPECT_EQ(form1->NextEvent.record, records()[0]);
}

TEST_F(RecordCommandsTest, OkTestsTheFieldsInOrderWithTheirMessages) {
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
    form1->Add->trigger();
    for (const Case& c : cases) {
        dialogs.messages.clear();
        dialogs.errors.clear();
        typeFields(c.day, c.month, "2027", c.hour, c.minute, c.theme);
        pressOk();
        EXPECT_TRUE(records().empty()) << c.name;
        EXPECT_TRUE(form2->isVisible()) << c.name;
        if (*c.message) {
            ASSERT_EQ(dialogs.messages.size(), 1u) << c.name;
            EXPECT_EQ(dialogs.messages[0], QString::fromUtf8(c.message)) << c.name;
        } else {
            EXPECT_TRUE(dialogs.messages.empty()) << c.name;
        }
        if (*c.error) {
            ASSERT_EQ(dialogs.errors.size(), 1u) << c.name;
            EXPECT_EQ(dialogs.errors[0], QString::fromUtf8(c.error)) << c.name;
        } else {
            EXPECT_TRUE(dialogs.errors.empty()) << c.name;
        }
    }
}

TEST_F(RecordCommandsTest, ABlankThemeAndOneDigitFieldsAreAcceptedInTheFixedLayout) {
    form1->Add->trigger();
    typeFields("7", "3", "2027", "9", "5", " ", "line one\nline two");
    pressOk();
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0], "07.03.2027     09:05      $$line one\r\nline two");
}

TEST_F(RecordCommandsTest, EditShowsTheRecordAndOkWithoutChangesComposesItAgain) {
    const std::string dollars = "23.12.2026     09:00     a$$b$$content";
    load({kLater, dollars});
    clickLine(2);
    form1->Edit->trigger();
    EXPECT_TRUE(form2->isVisible());
    EXPECT_EQ(form2->windowTitle(), QString::fromUtf8("Редактировать"));
    EXPECT_EQ(form2->EditTheme->text(), QStringLiteral("a"));
    EXPECT_EQ(form2->MemoContent->toPlainText(), QStringLiteral("b$$content"));
    pressOk();
    // The edited record is replaced and the list put in order.
    EXPECT_EQ(records(), (RecordList{dollars, kLater}));
}

TEST_F(RecordCommandsTest, EditingAPastEventCannotBeSavedAgain) {
    load({"01.12.2026     10:00     gone$$"});
    clickLine(1);
    form1->Edit->trigger();
    pressOk();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], kPast);
    EXPECT_EQ(records().size(), 1u);
}

TEST_F(RecordCommandsTest, EditAndDeleteWithNothingSelectedDoNothingAndAskNothing) {
    load({kMorning, kEvening});
    for (int line : {0, 3}) {
        form1->SelectedLine = line;
        form1->Edit->trigger();
        form1->Delete->trigger();
        EXPECT_FALSE(form2->isVisible());
        EXPECT_TRUE(dialogs.confirmations.empty());
        EXPECT_EQ(records().size(), 2u);
    }
}

TEST_F(RecordCommandsTest, DeleteAsksThenASecondDeleteTakesTheRecordThatMovedUp) {
    load({kMorning, kEvening, kLater});
    clickLine(1);
    dialogs.confirmAnswers = {false, true, true};
    form1->Delete->trigger();
    EXPECT_EQ(records().size(), 3u);
    ASSERT_EQ(dialogs.confirmations.size(), 1u);
    EXPECT_EQ(dialogs.confirmations[0], QString::fromUtf8("Удаляем, нет?"));

    form1->Delete->trigger();
    EXPECT_EQ(records(), (RecordList{kEvening, kLater}));
    EXPECT_EQ(form1->SelectedLine, 1);
    form1->Delete->trigger();
    EXPECT_EQ(records(), (RecordList{kLater}));
    EXPECT_EQ(form1->Memo1Lines->rowCount(), 2);
    // Delete leaves the status bar alone.
    EXPECT_TRUE(form1->StatusPanel0->text().isEmpty());
    EXPECT_EQ(dialogs.confirmations.size(), 3u);
}

TEST_F(RecordCommandsTest, OkReplacesTheEditedRecordWhereverItNowStands) {
    load({kMorning, kEvening, kLater});
    clickLine(2);  // Evening
    form1->Edit->trigger();
    form2->EditTheme->setText(QStringLiteral("Evening changed"));
    // Meanwhile the record above it goes; the line clicked now shows another record.
    form1->SelectedLine = 1;
    dialogs.confirmAnswers = {true};
    form1->Delete->trigger();
    ASSERT_EQ(records(), (RecordList{kEvening, kLater}));
    form1->SelectedLine = 2;
    pressOk();
    EXPECT_EQ(records(), (RecordList{"23.12.2026     18:00     Evening changed$$e", kLater}));
}

TEST_F(RecordCommandsTest, OkAfterTheEditedRecordIsGoneAddsAndRemovesNothing) {
    load({kMorning, kEvening});
    clickLine(1);
    form1->Edit->trigger();
    // The list is replaced by another (as Open or New list do).
    form1->EventList.assign({kMorning, kLater});
    pressOk();
    EXPECT_EQ(records(), (RecordList{kMorning, kMorning, kLater}));
}

TEST_F(RecordCommandsTest, EditingOneOfTwoEqualRecordsReplacesOnlyThatOne) {
    load({kMorning, kMorning});
    clickLine(2);
    form1->Edit->trigger();
    form2->EditTheme->setText(QStringLiteral("Second"));
    pressOk();
    EXPECT_EQ(records(), (RecordList{kMorning, "23.12.2026     09:00     Second$$m"}));
}

TEST_F(RecordCommandsTest, AddWhileEditingSwitchesToAddMode) {
    load({kMorning});
    clickLine(1);
    form1->Edit->trigger();
    form1->Add->trigger();
    EXPECT_EQ(form2->windowTitle(), QString::fromUtf8("Новая запись"));
    typeFields("25", "12", "2026", "12", "00", "New");
    pressOk();
    EXPECT_EQ(records(), (RecordList{kMorning, "25.12.2026     12:00     New$$"}));
}

TEST_F(RecordCommandsTest, KeysOfTheEditorEnterIsOkExceptInTheContentEscCancels) {
    form1->Add->trigger();
    typeFields("25", "12", "2026", "12", "00", "Keys");
    form2->MemoContent->setFocus();
    QTest::keyClick(form2->MemoContent, Qt::Key_A);
    QTest::keyClick(form2->MemoContent, Qt::Key_Return);
    QTest::keyClick(form2->MemoContent, Qt::Key_B);
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(form2->MemoContent->toPlainText(), QStringLiteral("a\nb"));

    QTest::keyClick(form2->EditTheme, Qt::Key_Return);
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0], "25.12.2026     12:00     Keys$$a\r\nb");
    EXPECT_FALSE(form2->isVisible());

    form1->Add->trigger();
    QTest::keyClick(form2->DateDay->lineEdit(), Qt::Key_Escape);
    EXPECT_FALSE(form2->isVisible());
    form1->Add->trigger();
    form2->close();
    EXPECT_FALSE(form2->isVisible());
    EXPECT_EQ(records().size(), 1u);
}

TEST_F(RecordCommandsTest, FindShowsThemesBeginningWithTheQueryCaseCounting) {
    load({kLater, "23.12.2026     18:00     Meet$$x", "23.12.2026     09:00     meeting$$",
          "23.12.2026     07:00     Me$$et here"});
    struct Case {
        const char* name;
        std::optional<QString> answer;
        RecordList shown;
        bool noRecord;
    };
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
        dialogs.messages.clear();
        dialogs.inputAnswers = {c.answer};
        form1->Find->trigger();
        EXPECT_EQ(form1->FilteredList.records, c.shown) << c.name;
        EXPECT_EQ(form1->Memo1Lines->rowCount(), static_cast<int>(c.shown.size() + 1)) << c.name;
        EXPECT_EQ(dialogs.messages.size(), c.noRecord ? 1u : 0u) << c.name;
        if (c.noRecord && !dialogs.messages.empty()) {
            EXPECT_EQ(dialogs.messages[0], QString::fromUtf8("НЕТ ЗАПИСИ"));
        }
    }
    EXPECT_EQ(dialogs.inputPrompts.back(), QString::fromUtf8("Поиск записи|Введите тему события"));
    EXPECT_EQ(records().front(), kLater);  // EventList keeps its own order
}

TEST_F(RecordCommandsTest, AFilteredLineStandsForItsOwnRecordInClickEditAndDelete) {
    // EventList out of order (as after Open): the filtered view orders differently.
    load({kEvening, kLater, kMorning});
    dialogs.inputAnswers = {QStringLiteral("")};
    form1->Find->trigger();
    ASSERT_EQ(form1->FilteredList.records, (RecordList{kMorning, kEvening, kLater}));

    clickLine(1);
    EXPECT_EQ(form1->Memo2->toPlainText(), QStringLiteral("m"));
    form1->Edit->trigger();
    EXPECT_EQ(form2->EditTheme->text(), QStringLiteral("Morning"));
    form2->BitBtn2->click();

    dialogs.confirmAnswers = {true};
    form1->Delete->trigger();
    EXPECT_EQ(records(), (RecordList{kEvening, kLater}));
    // Delete draws EventList again.
    EXPECT_EQ(form1->Memo1Lines->LineText(1), "23.12.2026     18:00     Evening");
}

TEST_F(RecordCommandsTest, CalendarShowsTheDaysRecordsByTimeOrSaysThereAreNone) {
    load({kEvening, "23.12.2025     08:00     last year$$", kMorning, kLater});
    form1->MonthCalendar1->setSelectedDate(QDate(2026, 12, 23));
    form1->MonthCalendar1Click();
    EXPECT_EQ(form1->FilteredList.records, (RecordList{kMorning, kEvening}));
    EXPECT_TRUE(dialogs.messages.empty());

    form1->MonthCalendar1->setSelectedDate(QDate(2026, 1, 5));
    form1->MonthCalendar1Click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], QString::fromUtf8("На 05.01.2026 заданий нет!"));
    EXPECT_EQ(form1->Memo1Lines->rowCount(), 1);

    form1->Button2Click();
    EXPECT_EQ(form1->Memo1Lines->rowCount(), 5);
}

TEST_F(RecordCommandsTest, ABadDateEndsTheDayFilterAndTheViewStays) {
    load({kMorning, "31.04.2026     10:00     bad$$"});
    form1->MonthCalendar1->setSelectedDate(QDate(2026, 12, 23));
    emit form1->MonthCalendar1->clicked(QDate(2026, 12, 23));
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(dialogs.errors[0], QStringLiteral("'31.04.2026' is not a valid date."));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(form1->Memo1Lines->rowCount(), 3);
}

}  // namespace
}  // namespace orvenda
