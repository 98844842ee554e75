// Repeating events through the real main window: "Повторять..." and its dialog, Edit and
// Delete of an occurrence, the companion file at Save and Open, the extension as days pass.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <set>

#include "core/Conversions.h"
#include "core/Moment.h"
#include "core/RecordStore.h"
#include "core/RepeatSeries.h"
#include "platform/Codec.h"
#include "storage/RepeatFile.h"
#include "tests/ui/ScriptedDialogs.h"
#include "tests/ui/TempFiles.h"
#include "tests/ui/WindowTest.h"
#include "ui/FileNames.h"
#include "ui/KestorUnit.h"
#include "ui/RecordListView.h"
#include "ui/RepeatDialog.h"
#include "ui/Unit2.h"

namespace orvenda {
namespace {

// Now is Tuesday 22 December 2026, 08:00 (the window fixture's clock).
const std::string kPlain = "23.12.2026     09:00     Plain$$";
// The layout is date, five spaces, time, five spaces, theme, "$$", content. Tests look records up
// by exact text, so one space more or less would make a lookup fail.
const std::string kMeet = "24.12.2026     10:00     Meet$$room 4";  // a Thursday

// Builds a record in the layout of kMeet, so that meetOn("24.12.2026") equals kMeet byte for byte.
// The defaults describe an unchanged occurrence; an edited one is found by passing the new time
// and theme as well.
std::string meetOn(const char* date, const char* time = "10:00", const char* theme = "Meet",
                   const char* content = "room 4") {
    return std::string(date) + "     " + time + "     " + theme + "$$" + content;
}

// A recorded choice is the question and its buttons joined by '|'. The scripted answers count the
// buttons from 0: 0 is this event alone, 1 the whole series, 2 cancel.
const QString kEditQuestion = QString::fromUtf8(
    "Изменить повторяющееся событие?|Только это событие|Все события серии|Отмена");
const QString kDeleteQuestion =
    QString::fromUtf8("Удалить повторяющееся событие?|Только это событие|Все события серии|Отмена");

// Each test starts from a shown main window with two records, kPlain and kMeet, and no series.
// Tests move the clock by assigning now_ and script the answers to dialogs through dialogs_.
class RepeatCommandsTest : public test::WindowTest {
  protected:
    void SetUp() override {
        // Set before the base SetUp, so that settings touched while the window is being built
        // belong to the temporary folder and not to the user. TearDown goes the other way round:
        // the window first, then the folder.
        SetSettingsFolder(files_.Folder());
        WindowTest::SetUp();
        // With the timer stopped, a tick happens when a test calls TimerTimer itself, so the daily
        // extension cannot slip in between two checks.
        stopTimer();
        showMainWindow();
        form1_->EventList.Assign({kPlain, kMeet});
        // The list was filled directly, so it is shown explicitly. Memo1Click selects by line
        // number, and the lines on screen have to match the positions in EventList that lineOf
        // computes.
        form1_->ShowList(form1_->EventList);
    }
    void TearDown() override {
        WindowTest::TearDown();
        SetSettingsFolder({});
    }

    // Returns the 1-based line that Memo1Click takes, or -1 if no record has exactly this text. Of
    // equal records the first is found. 0 is not used for "absent" because SelectedLine uses it
    // for no selection.
    int lineOf(const std::string& record) const {
        const RecordsView records = form1_->EventList.Records();
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i] == record) {
                return static_cast<int>(i) + 1;
            }
        }
        return -1;
    }
    // Counts by theme alone, whatever the date, time or content, so it gives the number of a
    // series' occurrences in the list as long as no other record shares the theme.
    std::size_t countOf(std::string_view theme) const {
        std::size_t n = 0;
        for (const std::string_view r : form1_->EventList.Records()) {
            n += RecordTheme(r) == theme ? 1 : 0;
        }
        return n;
    }
    // Checks the keys held by the store rather than the record texts. Equal neighbours pass, so
    // two events at the same moment are still in order.
    bool inOrder() const {
        const auto& keys = form1_->EventList.Store().SortKeys();
        return std::is_sorted(keys.begin(), keys.end());
    }
    // The dialog of "Повторять..." filled in by fill and confirmed, on the record shown on line.
    void repeat(const std::string& record, const std::function<void(RepeatDialog&)>& fill) {
        form1_->Memo1Click(lineOf(record));
        // Triggering the action blocks inside the modal dialog's own event loop, so the work on
        // the dialog is queued beforehand and runs once that loop turns. The captured references
        // stay valid because trigger() returns after the dialog has closed.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<RepeatDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            fill(*dialog);
            // fill may have closed the dialog itself, for example with ButtonCancel; OK is pressed
            // just when it is still open.
            if (dialog->isVisible()) {
                dialog->ButtonOk->click();
            }
        });
        form1_->RepeatAction->trigger();
    }
    // Accepts the dialog as it comes up: weekly, on the event's own weekday, without an end. For
    // kMeet that gives 52 Thursdays, 24.12.2026 to 16.12.2027, which the counts in the tests below
    // start from.
    void makeWeekly() {
        repeat(kMeet, [](RepeatDialog&) {});
    }
    // Edits a record through the editor window and confirms. The date has to be one DateFromText
    // reads, and time has to be exactly "hh:mm", since the hour is taken from characters 0-1 and
    // the minutes from 3-4.
    void editTo(const std::string& record, const char* date, const char* time, const char* theme,
                int answer) {
        form1_->Memo1Click(lineOf(record));
        form1_->EditExecute();
        const DateTimeParts p = DecodeMoment(static_cast<Moment>(DateFromText(date)));
        // The fields are filled with two digits, so day 8 is entered as "08", as it stands in a
        // record.
        form2_->DateDay->setEditText(QString::number(p.day).rightJustified(2, u'0'));
        form2_->DateMonth->setEditText(QString::number(p.month).rightJustified(2, u'0'));
        form2_->DateYear->setEditText(QString::number(p.year));
        form2_->TimeHour->setEditText(QString::fromLatin1(time, 2));
        form2_->TimeMin->setEditText(QString::fromLatin1(time + 3, 2));
        form2_->EditTheme->setText(QString::fromUtf8(theme));
        // The answer has to be in place before the click, because the question about the series is
        // asked while the click is being handled.
        dialogs_.choiceAnswers = {answer};
        form2_->BitBtn1->click();
    }
    // The file name is queued first, since SaveAsExecute asks for it before it returns.
    void saveAs(const QString& name) {
        dialogs_.fileAnswers.push_back(files_.Path(name));
        form1_->SaveAsExecute();
    }
    void open(const QString& name) {
        dialogs_.fileAnswers.push_back(files_.Path(name));
        form1_->OpenExecute();  // changes, if asked about, are dropped (the boxes answer No)
    }
    // Whether closing would ask about changes (the question is then cancelled).
    bool hasUnsavedChanges() {
        // The unsaved state is read from behaviour: if one more question was asked, there are
        // changes. Answering Cancel neither saves nor drops anything, so a test can go on with the
        // same list.
        const std::size_t asked = dialogs_.questions.size();
        dialogs_.questionAnswers = {Dialogs::Answer::Cancel};
        form1_->AskAboutUnsavedChanges();
        // When nothing was asked, the Cancel is still queued and would answer the next question of
        // the test.
        dialogs_.questionAnswers.clear();
        return dialogs_.questions.size() > asked;
    }

    test::TempFiles files_;
};

TEST_F(RepeatCommandsTest, TheCommandIsInTheRecordMenuAndTheContextMenu) {
    EXPECT_TRUE(form1_->N8->actions().contains(form1_->RepeatAction));
    EXPECT_TRUE(form1_->PopupMenu1->actions().contains(form1_->RepeatAction));
    // The '&' marking the keyboard mnemonic is taken out, so the check does not depend on which
    // letter carries it.
    EXPECT_EQ(form1_->RepeatAction->text().remove(u'&'), QString::fromUtf8("Повторять..."));
    // Nothing selected: nothing happens, no dialog.
    form1_->SelectedLine = 0;
    form1_->RepeatExecute();
    EXPECT_TRUE(form1_->Repeats.empty());
}

TEST_F(RepeatCommandsTest, OkAddsTheComingYearSortedAndTheRule) {
    // Weekdays counts from Monday as 0, so index 3 is Thursday. That box is checked and disabled:
    // the day of the first event cannot be taken out of the rule.
    repeat(kMeet, [](RepeatDialog& d) {
        EXPECT_TRUE(d.Weekdays[3]->isChecked()) << "Thursday, the first event's day";
        EXPECT_FALSE(d.Weekdays[3]->isEnabled());
        d.Weekdays[0]->setChecked(true);  // and Mondays
    });
    ASSERT_EQ(form1_->Repeats.size(), 1u);
    // One bit for each weekday, Monday being bit 0: Monday gives 1, Thursday gives 8, together 9.
    EXPECT_EQ(form1_->Repeats[0].rule.weekdays, 1u | 8u);
    // Thursdays 24.12.2026 .. 16.12.2027 and Mondays 28.12.2026 .. 20.12.2027.
    EXPECT_EQ(countOf("Meet"), 104u);
    // 52 Thursdays and 52 Mondays make 104, and kPlain is the 105th. The original kMeet is itself
    // the first occurrence and is not added a second time.
    EXPECT_EQ(form1_->EventList.Size(), 105u);
    EXPECT_TRUE(inOrder());
    EXPECT_EQ(form1_->Memo1Lines->RecordCount(), 105u);
    EXPECT_EQ(form1_->StatusPanel0->text(), QString::fromUtf8("Всего событий 105"));
    // kPlain, on 23.12 at 09:00, still comes before the first occurrence on 24.12, so the
    // additions must not displace it as the next event.
    EXPECT_EQ(form1_->NextEvent.record, kPlain);
    EXPECT_TRUE(hasUnsavedChanges()) << "the additions are changes";
}

TEST_F(RepeatCommandsTest, TheDialogRefusesAnEndBeforeTheStartAndCancelChangesNothing) {
    repeat(kMeet, [&](RepeatDialog& d) {
        d.Frequency->setCurrentIndex(static_cast<int>(RepeatFrequency::Monthly));
        EXPECT_TRUE(d.OnWeekday->isVisible());
        // The Thursdays of December 2026 are 3, 10, 17, 24 and 31, so the 24th is the fourth and a
        // fifth follows. The choice of the last weekday is therefore hidden.
        EXPECT_EQ(d.OnWeekday->text(), QString::fromUtf8("в четвёртый четверг"));
        EXPECT_FALSE(d.OnLastWeekday->isVisible()) << "24.12 is not the last Thursday";
        d.EndUntil->setChecked(true);
        d.UntilDate->setDate(QDate(2026, 12, 1));
        // OK is pressed here with an end of 1 December, before the event of the 24th. The dialog
        // has to stay open with a message; the Cancel that follows closes it, and repeat() then
        // presses nothing more.
        d.ButtonOk->click();
        EXPECT_TRUE(d.isVisible());
        ASSERT_EQ(dialogs_.messages.size(), 1u);
        EXPECT_EQ(dialogs_.messages[0],
                  QString::fromUtf8("Дата окончания повторений раньше первого события"));
        d.ButtonCancel->click();
    });
    EXPECT_TRUE(form1_->Repeats.empty());
    EXPECT_EQ(form1_->EventList.Size(), 2u);
}

// weekday counts from Monday as 0 and week -1 means the last one. The rows cover masculine,
// feminine and neuter endings, and "во" instead of "в" before the second.
TEST(RepeatDialogTextTest, SaysTheNthWeekdayAsRussianDoes) {
    struct Row {
        int week, weekday;
        const char* text;
    };
    for (const Row& r : {Row{2, 1, "во второй вторник"}, Row{1, 2, "в первую среду"},
                         Row{2, 2, "во вторую среду"}, Row{-1, 4, "в последнюю пятницу"},
                         Row{3, 6, "в третье воскресенье"}, Row{4, 0, "в четвёртый понедельник"}}) {
        EXPECT_EQ(WeekdayInMonthText(r.week, r.weekday), QString::fromUtf8(r.text));
    }
}

// Without a mouse: Tab reaches every field (the arrows the other choices of a group), and a
// screen reader says each field by what shows beside it.
TEST(RepeatDialogKeysTest, EveryFieldIsReachedAndNamedByWhatShowsBesideIt) {
    RepeatDialog d(EncodeDate(2026, 12, 31), QStringLiteral("Событие"));  // the last Thursday
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    d.activateWindow();
    const auto name = [](QWidget* w) {
        return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
    };
    const auto labelOf = [](QWidget* w) {
        QString label;
        for (const auto& [face, relation] :
             QAccessible::queryAccessibleInterface(w)->relations(QAccessible::Label)) {
            label = face->text(QAccessible::Name);
        }
        return label;
    };
    // The bridge reads a combo box's name as its text; its label is related to it.
    EXPECT_EQ(labelOf(d.Frequency), QString::fromUtf8("Повторять:"));
    EXPECT_EQ(name(d.Interval), QString::fromUtf8("Каждые:"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(d.Interval)->text(QAccessible::Description),
              d.IntervalUnit->text());
    EXPECT_EQ(name(d.UntilDate), d.EndUntil->text());
    EXPECT_EQ(name(d.Count), d.EndCount->text());
    for (QAbstractButton* b : d.findChildren<QAbstractButton*>()) {
        EXPECT_EQ(name(b), b->text()) << b->text().toStdString();
    }

    for (const RepeatFrequency f : {RepeatFrequency::Weekly, RepeatFrequency::Monthly}) {
        d.Frequency->setCurrentIndex(static_cast<int>(f));
        std::set<QWidget*> reached;
        d.Frequency->setFocus();
        for (int i = 0; i < 40; ++i) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            reached.insert(focus);
            if (auto* radio = qobject_cast<QRadioButton*>(focus)) {
                // The other choices of its group, by the arrows, and back.
                for (int step = 0; step < 3; ++step) {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
                    reached.insert(QApplication::focusWidget());
                }
                radio->setFocus();
            }
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        for (QWidget* w : d.findChildren<QWidget*>()) {
            const bool field = qobject_cast<QAbstractButton*>(w) ||
                               qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w);
            if (field && w->isVisible() && w->isEnabled()) {
                EXPECT_TRUE(reached.count(w) == 1)
                    << static_cast<int>(f) << ": " << name(w).toStdString() << " is not reached";
            }
        }
    }
}

// The end of a series: only the chosen end's field takes input, and a value typed there (after
// a click into its greyed field, or the arrows and Tab from the end's buttons) chooses it.
TEST(RepeatDialogEndTest, ATypedEndChoosesItsEndAndTheOthersAreGreyed) {
    RepeatDialog d(EncodeDate(2026, 12, 24), QStringLiteral("Событие"));
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    d.activateWindow();
    const auto ends = [&] {
        return std::make_pair(d.UntilDate->isEnabled(), d.Count->isEnabled());
    };
    EXPECT_TRUE(d.EndNever->isChecked());
    EXPECT_EQ(ends(), std::make_pair(false, false)) << "никогда: neither field";

    // By keys: the arrow chooses "до", Tab goes on into its date, the date typed is the end.
    d.EndNever->setFocus();
    QTest::keyClick(d.EndNever, Qt::Key_Down);
    EXPECT_TRUE(d.EndUntil->isChecked());
    EXPECT_EQ(ends(), std::make_pair(true, false));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), d.UntilDate);
    QTest::keyClicks(QApplication::focusWidget(), "31032027");
    EXPECT_EQ(d.UntilDate->date(), QDate(2027, 3, 31));
    RepeatChoice c = d.Choice();
    EXPECT_EQ(c.end, RepeatEnd::Until);
    EXPECT_EQ(c.until, EncodeDate(2027, 3, 31));
    d.EndUntil->setFocus();
    QTest::keyClick(d.EndUntil, Qt::Key_Down);
    EXPECT_TRUE(d.EndCount->isChecked());
    EXPECT_EQ(ends(), std::make_pair(false, true));
    QTest::keyClick(d.EndCount, Qt::Key_Up);
    QTest::keyClick(d.EndUntil, Qt::Key_Up);
    EXPECT_TRUE(d.EndNever->isChecked());
    EXPECT_EQ(ends(), std::make_pair(false, false));
    EXPECT_EQ(d.Choice().end, RepeatEnd::Never);

    // A click into a greyed field chooses its end and takes the typing.
    QTest::mouseClick(d.Count, Qt::LeftButton);
    EXPECT_TRUE(d.EndCount->isChecked());
    EXPECT_EQ(ends(), std::make_pair(false, true));
    EXPECT_TRUE(d.Count->hasFocus());
    QTest::keyClicks(d.Count, "7");
    EXPECT_EQ(d.Count->value(), 7) << "the number there is replaced";
    QTest::mouseClick(d.UntilDate, Qt::LeftButton);
    EXPECT_TRUE(d.EndUntil->isChecked());
    EXPECT_EQ(ends(), std::make_pair(true, false));
    QTest::keyClicks(d.UntilDate, "30042027");
    c = d.Choice();
    EXPECT_EQ(c.end, RepeatEnd::Until);
    EXPECT_EQ(c.until, EncodeDate(2027, 4, 30));

    // A value put into a field by any means (the calendar's pick, the spin box's arrows) chooses
    // it.
    d.EndNever->setChecked(true);
    d.Count->setValue(5);
    c = d.Choice();
    EXPECT_EQ(c.end, RepeatEnd::Count);
    EXPECT_EQ(c.count, 5);
    d.UntilDate->setDate(QDate(2027, 6, 1));
    EXPECT_EQ(d.Choice().end, RepeatEnd::Until);
    EXPECT_FALSE(d.ButtonStop->isVisible()) << "a new series has nothing to stop";
}

TEST_F(RepeatCommandsTest, ADateTypedIntoUntilEndsTheSeriesOnIt) {
    repeat(kMeet, [](RepeatDialog& d) {
        // By keys from the default end, "никогда".
        QApplication::setActiveWindow(&d);
        d.EndNever->setFocus();
        QTest::keyClick(d.EndNever, Qt::Key_Down);
        QTest::keyClick(d.EndUntil, Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), "31032027");
    });
    ASSERT_EQ(form1_->Repeats.size(), 1u);
    EXPECT_EQ(form1_->Repeats[0].rule.end, RepeatEnd::Until);
    EXPECT_EQ(form1_->Repeats[0].rule.until, EncodeDate(2027, 3, 31));
    // Thursdays 24.12.2026 .. 25.03.2027.
    EXPECT_EQ(countOf("Meet"), 14u);
    EXPECT_NE(lineOf(meetOn("25.03.2027")), -1);
    EXPECT_EQ(lineOf(meetOn("01.04.2027")), -1);
}

// "Не повторять" on an occurrence: the occurrences still to come go after a question that says
// how many, the earlier ones stay in the series ended before them; with none of them earlier,
// the event itself stays as a plain record.
TEST_F(RepeatCommandsTest, NoRepeatRemovesTheComingOccurrencesAfterSayingHowMany) {
    struct Row {
        const char* name;
        Moment now;
        const char* clicked;  // the occurrence "Повторять..." was given on
        int answer;         // Только это событие, Все события серии
        bool yes;           // the answer to how many go
        const char* asked;  // the question, which says how many go
        std::size_t left;   // Meet records left
        std::optional<std::int32_t> until;  // the series' end after; none: no series
    };
    const Moment january2 = EncodeMoment({2027, 1, 2, 12, 0, 0, 0});  // 24 and 31 Dec passed
    const Row rows[] = {
        {"AllFromTheFirstToCome", january2, "14.01.2027", 1, true,
         "Удалить 50 предстоящих повторений события? Прежние останутся.", 2,
         EncodeDate(2026, 12, 31)},
        {"ThisOnwardKeepsTheOnesBefore", january2, "14.01.2027", 0, true,
         "Удалить 49 предстоящих повторений события? Прежние останутся.", 3,
         EncodeDate(2027, 1, 7)},
        {"ThisOnwardAFewLeft", january2, "18.02.2027", 0, true,
         "Удалить 44 предстоящих повторения события? Прежние останутся.", 8,
         EncodeDate(2027, 2, 11)},
        {"NoneHasComeTheEventStaysAlone", now_, "07.01.2027", 1, true,
         "Удалить 51 предстоящее повторение события? Само событие останется.", 1, std::nullopt},
        {"NoChangesNothing", january2, "14.01.2027", 1, false,
         "Удалить 50 предстоящих повторений события? Прежние останутся.", 52, std::nullopt},
    };
    for (const Row& r : rows) {
        now_ = EncodeMoment({2026, 12, 22, 8, 0, 0, 0});
        form1_->EventList.Assign({kPlain, kMeet});
        form1_->Repeats.clear();
        form1_->ShowList(form1_->EventList);
        makeWeekly();
        const SeriesList before = form1_->Repeats;
        now_ = r.now;
        dialogs_.choices.clear();
        dialogs_.confirmations.clear();
        dialogs_.choiceAnswers = {r.answer};
        dialogs_.confirmAnswers = {r.yes};
        repeat(meetOn(r.clicked), [&](RepeatDialog& d) {
            ASSERT_TRUE(d.ButtonStop->isVisible()) << r.name;
            QTest::mouseClick(d.ButtonStop, Qt::LeftButton);
            EXPECT_FALSE(d.isVisible()) << r.name;
        });
        EXPECT_EQ(dialogs_.confirmations, std::vector<QString>{QString::fromUtf8(r.asked)})
            << r.name;
        EXPECT_EQ(countOf("Meet"), r.left) << r.name;
        EXPECT_NE(lineOf(kMeet), -1) << r.name << ": the first stays";
        EXPECT_TRUE(inOrder()) << r.name;
        if (!r.yes) {
            EXPECT_EQ(form1_->Repeats, before) << r.name;
            continue;
        }
        EXPECT_TRUE(hasUnsavedChanges()) << r.name;
        if (!r.until) {
            EXPECT_TRUE(form1_->Repeats.empty()) << r.name;
            // A plain record now: Delete asks as for any.
            form1_->Memo1Click(lineOf(kMeet));
            form1_->DeleteExecute();
            EXPECT_EQ(dialogs_.confirmations.back(), QString::fromUtf8("Удаляем, нет?")) << r.name;
            continue;
        }
        ASSERT_EQ(form1_->Repeats.size(), 1u) << r.name;
        EXPECT_EQ(form1_->Repeats[0].rule.end, RepeatEnd::Until) << r.name;
        EXPECT_EQ(form1_->Repeats[0].rule.until, *r.until) << r.name;
        // The series has ended: the days to come bring none of it back.
        now_ = EncodeMoment({2027, 3, 1, 0, 0, 5, 0});
        form1_->TimerTimer();
        EXPECT_EQ(countOf("Meet"), r.left) << r.name;
    }
}

TEST_F(RepeatCommandsTest, ARecordOutOfTheLayoutIsNotRepeated) {
    // A series is made first so that the refusal can be seen to leave it alone: one series
    // remains, and the list grows just by the record appended here.
    makeWeekly();
    const std::size_t size = form1_->EventList.Size();
    // Day and month have one digit each, so the date does not fit the dd.mm.yyyy layout of the
    // other records.
    form1_->EventList.Append("1.1.2027     10:00     Odd$$");
    form1_->ShowList(form1_->EventList);
    form1_->Memo1Click(lineOf("1.1.2027     10:00     Odd$$"));
    form1_->RepeatExecute();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_TRUE(dialogs_.messages[0].startsWith(QString::fromUtf8("Повторять можно только")));
    EXPECT_EQ(form1_->Repeats.size(), 1u);
    EXPECT_EQ(form1_->EventList.Size(), size + 1);
}

const QString kRuleQuestion =
    QString::fromUtf8("Изменить повторение события?|Только это событие|Все события серии|Отмена");

TEST_F(RepeatCommandsTest, RepeatOnAnOccurrenceChangesTheRuleFromWhereTheAnswerSays) {
    // Thursdays from 24.12.2026; "Повторять..." on 07.01.2027, then Mondays too.
    struct Row {
        const char* name;
        int answer;
        const char* shownFrom;    // the occurrence the dialog names
        std::size_t series;       // series after OK
        const char* firstMonday;  // the first Monday of the new rule in the list
    };
    const Row rows[] = {
        {"OnlyThisFromThatOneOn", 0, "07.01.2027", 2, "11.01.2027"},
        {"AllFromTheFirstStillToCome", 1, "24.12.2026", 1, "28.12.2026"},
    };
    for (const Row& r : rows) {
        form1_->EventList.Assign({kPlain, kMeet});
        form1_->Repeats.clear();
        form1_->ShowList(form1_->EventList);
        makeWeekly();
        dialogs_.choices.clear();
        dialogs_.choiceAnswers = {r.answer};
        repeat(meetOn("07.01.2027"), [&](RepeatDialog& d) {
            EXPECT_TRUE(d.Heading->text().contains(QString::fromLatin1(r.shownFrom))) << r.name;
            EXPECT_EQ(d.Frequency->currentIndex(), static_cast<int>(RepeatFrequency::Weekly));
            EXPECT_TRUE(d.EndNever->isChecked()) << r.name << ": the series' own rule";
            d.Weekdays[0]->setChecked(true);
        });
        EXPECT_EQ(dialogs_.choices, std::vector<QString>{kRuleQuestion}) << r.name;
        ASSERT_EQ(form1_->Repeats.size(), r.series) << r.name;
        EXPECT_EQ(form1_->Repeats.back().rule.weekdays, 1u | 8u) << r.name;
        EXPECT_GT(lineOf(meetOn("31.12.2026")), 0) << r.name << ": an old Thursday stays";
        EXPECT_GT(lineOf(meetOn(r.firstMonday)), 0) << r.name;
        EXPECT_EQ(lineOf(meetOn("04.01.2027")) > 0, r.answer == 1)
            << r.name << ": a Monday before the new rule only when all changed";
        EXPECT_TRUE(inOrder()) << r.name;
        EXPECT_TRUE(hasUnsavedChanges()) << r.name;
    }

    // Midnight while the dialog is open: the day's extension changes nothing the OK acts on.
    form1_->EventList.Assign({kPlain, kMeet});
    form1_->Repeats.clear();
    form1_->ShowList(form1_->EventList);
    makeWeekly();
    dialogs_.choiceAnswers = {0};
    repeat(meetOn("07.01.2027"), [&](RepeatDialog& d) {
        now_ = EncodeMoment({2026, 12, 23, 0, 0, 5, 0});
        form1_->TimerTimer();
        ASSERT_NE(lineOf(meetOn("23.12.2027")), -1) << "a Thursday a year on came in";
        d.Weekdays[0]->setChecked(true);
    });
    EXPECT_EQ(form1_->Repeats.size(), 2u);
    EXPECT_NE(lineOf(meetOn("11.01.2027")), -1) << "the new rule took effect";

    // "Отмена" asks nothing more and changes nothing.
    const RecordList before = form1_->EventList.Records().ToList();
    const SeriesList series = form1_->Repeats;
    dialogs_.choiceAnswers = {2};
    form1_->Memo1Click(lineOf(meetOn("07.01.2027")));
    form1_->RepeatExecute();
    EXPECT_EQ(form1_->EventList.Records().ToList(), before);
    EXPECT_EQ(form1_->Repeats, series);
    EXPECT_TRUE(dialogs_.messages.empty());
}

// The edit moves 07.01 at 10:00 to 08.01 at 11:00 under a new theme. At the fixture's clock no
// occurrence has passed, so the answer for all moves the full 52 and leaves none under the old
// theme.
TEST_F(RepeatCommandsTest, EditOfAnOccurrenceAsksAndDoesWhatTheAnswerSays) {
    struct Row {
        const char* name;
        int answer;
        std::size_t meetings, moved;  // records with the old theme and with the new
        bool editorOpen;
    };
    for (const Row& r :
         {Row{"Отмена: nothing, the editor stays", 2, 52, 0, true},
          Row{"only this one", 0, 51, 1, false}, Row{"all of the series", 1, 0, 52, false}}) {
        // Called by hand so that each row works on a freshly prepared window and not on the series
        // edited by the row before.
        SetUp();
        makeWeekly();
        editTo(meetOn("07.01.2027"), "08.01.2027", "11:00", "Moved", r.answer);
        ASSERT_EQ(dialogs_.choices.size(), 1u) << r.name;
        EXPECT_EQ(dialogs_.choices[0], kEditQuestion) << r.name;
        EXPECT_EQ(countOf("Meet"), r.meetings) << r.name;
        EXPECT_EQ(countOf("Moved"), r.moved) << r.name;
        EXPECT_EQ(form2_->isVisible(), r.editorOpen) << r.name;
        EXPECT_TRUE(inOrder()) << r.name;
        dialogs_.choices.clear();
    }
}

TEST_F(RepeatCommandsTest, AllOfTheSeriesKeepsThePastAndMovesTheRestByTheSameDays) {
    makeWeekly();
    // The clock moves on after the series was made, so two occurrences now lie in the past and the
    // answer for all may not touch them.
    now_ = EncodeMoment({2027, 1, 2, 12, 0, 0, 0});  // 24 and 31 December have passed
    // The edited occurrence is 14.01, but the shift of one day applies from the first one still to
    // come: 07.01 becomes 08.01.
    editTo(meetOn("14.01.2027"), "15.01.2027", "11:00", "Moved", 1);
    EXPECT_NE(lineOf(meetOn("24.12.2026")), -1);
    EXPECT_NE(lineOf(meetOn("31.12.2026")), -1);
    EXPECT_EQ(lineOf(meetOn("07.01.2027")), -1);
    EXPECT_NE(lineOf(meetOn("08.01.2027", "11:00", "Moved")), -1) << "Fridays from the next";
    EXPECT_EQ(countOf("Meet"), 2u);
    // Past and future are now two series. The old rule ends on 31.12.2026, its last occurrence, so
    // it cannot produce the moved Thursdays again.
    ASSERT_EQ(form1_->Repeats.size(), 2u);
    EXPECT_EQ(form1_->Repeats[0].rule.until, EncodeDate(2026, 12, 31));
}

// "Все события серии" through the editor's OK gives the others only what was changed in the
// editor: an occurrence moved to 15:00 on its own keeps its time, one deleted stays deleted,
// and both move with the series; kept so through Save and Open.
TEST_F(RepeatCommandsTest, AllOfTheSeriesKeepsWhatWasChangedOfOneOnItsOwn) {
    makeWeekly();
    editTo(meetOn("07.01.2027"), "07.01.2027", "15:00", "Meet", 0);
    form1_->Memo1Click(lineOf(meetOn("21.01.2027")));
    dialogs_.choiceAnswers = {0};
    form1_->DeleteExecute();

    editTo(meetOn("14.01.2027"), "14.01.2027", "10:00", "Review", 1);
    EXPECT_EQ(countOf("Meet"), 0u);
    EXPECT_NE(lineOf(meetOn("07.01.2027", "15:00", "Review")), -1) << "its own time, the theme";
    EXPECT_NE(lineOf(meetOn("14.01.2027", "10:00", "Review")), -1);
    EXPECT_EQ(lineOf(meetOn("21.01.2027", "10:00", "Review")), -1) << "still deleted";
    ASSERT_EQ(form1_->Repeats.size(), 1u);
    EXPECT_EQ(form1_->Repeats[0].changed.size(), 1u);

    // "All" edited from the one with its own time: only the theme goes to the others.
    editTo(meetOn("07.01.2027", "15:00", "Review"), "07.01.2027", "15:00", "Sync", 1);
    EXPECT_EQ(countOf("Review"), 0u);
    EXPECT_NE(lineOf(meetOn("31.12.2026", "10:00", "Sync")), -1) << "the series' time stays";
    EXPECT_NE(lineOf(meetOn("07.01.2027", "15:00", "Sync")), -1);

    // A day on: Fridays, the own time and the deletion moved with them.
    editTo(meetOn("28.01.2027", "10:00", "Sync"), "29.01.2027", "10:00", "Sync", 1);
    EXPECT_NE(lineOf(meetOn("25.12.2026", "10:00", "Sync")), -1);
    EXPECT_NE(lineOf(meetOn("08.01.2027", "15:00", "Sync")), -1);
    EXPECT_NE(lineOf(meetOn("15.01.2027", "10:00", "Sync")), -1);
    EXPECT_EQ(lineOf(meetOn("22.01.2027", "10:00", "Sync")), -1);
    EXPECT_EQ(lineOf(meetOn("07.01.2027", "15:00", "Sync")), -1);
    EXPECT_TRUE(inOrder());
    const std::size_t held = form1_->EventList.Size();

    saveAs(QStringLiteral("all.ovd"));
    open(QStringLiteral("all.ovd"));
    EXPECT_EQ(form1_->EventList.Size(), held);
    EXPECT_NE(lineOf(meetOn("08.01.2027", "15:00", "Sync")), -1);
    EXPECT_EQ(lineOf(meetOn("22.01.2027", "10:00", "Sync")), -1);
    ASSERT_EQ(form1_->Repeats.size(), 1u);
    EXPECT_EQ(form1_->Repeats[0].changed.size(), 1u);
    EXPECT_TRUE(FindSeriesOf(form1_->Repeats, meetOn("08.01.2027", "15:00", "Sync")));
}

TEST_F(RepeatCommandsTest, DeleteOfAnOccurrenceAsksWhichAndAPlainRecordAsksAsBefore) {
    makeWeekly();
    form1_->Memo1Click(lineOf(meetOn("07.01.2027")));
    dialogs_.choiceAnswers = {0};
    form1_->DeleteExecute();
    EXPECT_EQ(countOf("Meet"), 51u);
    EXPECT_EQ(lineOf(meetOn("07.01.2027")), -1);
    // The rule by itself still yields 07.01.2027, so the deleted date is kept with the series as
    // an exception.
    EXPECT_EQ(form1_->Repeats[0].removed, std::vector<std::int32_t>{EncodeDate(2027, 1, 7)});

    form1_->Memo1Click(lineOf(meetOn("14.01.2027")));
    dialogs_.choiceAnswers = {2};
    form1_->DeleteExecute();
    EXPECT_EQ(countOf("Meet"), 51u) << "Отмена";

    form1_->Memo1Click(lineOf(meetOn("14.01.2027")));
    dialogs_.choiceAnswers = {1};
    form1_->DeleteExecute();
    EXPECT_EQ(countOf("Meet"), 0u) << "none has come yet: the series goes";
    EXPECT_TRUE(form1_->Repeats.empty());
    EXPECT_EQ(dialogs_.choices,
              (std::vector<QString>{kDeleteQuestion, kDeleteQuestion, kDeleteQuestion}));
    // The question with three buttons replaces the yes/no confirmation for an occurrence; the
    // plain record below gets the confirmation and no choice.
    EXPECT_TRUE(dialogs_.confirmations.empty());

    form1_->Memo1Click(lineOf(kPlain));
    dialogs_.confirmAnswers = {true};
    form1_->DeleteExecute();
    EXPECT_EQ(dialogs_.confirmations, std::vector<QString>{QString::fromUtf8("Удаляем, нет?")});
    EXPECT_EQ(form1_->EventList.Size(), 0u);
}

// The question's box lets a sync end meanwhile; here one takes away another event's series
// and its records, so the list and the series no longer stand where they stood when asked.
TEST_F(RepeatCommandsTest, TheOccurrenceIsLookedForAgainAfterTheQuestion) {
    const std::string lunch = "25.12.2026     12:00     Lunch$$";
    form1_->EventList.Append(lunch);
    form1_->EventList.Sort();
    form1_->ShowList(form1_->EventList);
    repeat(kPlain, [](RepeatDialog&) {});
    makeWeekly();
    repeat(lunch, [](RepeatDialog&) {});
    ASSERT_EQ(form1_->Repeats.size(), 3u);
    const auto dropSeries = [this](std::string_view theme) {
        return [this, theme] {
            auto& series = form1_->Repeats;
            series.erase(std::find_if(series.begin(), series.end(), [&](const RepeatSeries& s) {
                return RecordTheme(s.first) == theme;
            }));
            for (std::size_t i = form1_->EventList.Size(); i-- > 0;) {
                if (RecordTheme(form1_->EventList.Records()[i]) == theme) {
                    form1_->EventList.RemoveAt(i);
                }
            }
        };
    };

    // "Только это событие" of an edit: Meet's series has moved from the second place to the first.
    dialogs_.duringChoice = dropSeries("Plain");
    editTo(meetOn("07.01.2027"), "08.01.2027", "11:00", "Moved", 0);
    ASSERT_EQ(form1_->Repeats.size(), 2u);
    ASSERT_EQ(RecordTheme(form1_->Repeats[0].first), "Meet");
    EXPECT_EQ(form1_->Repeats[0].changed.size(), 1u);
    EXPECT_TRUE(form1_->Repeats[1].changed.empty()) << "Lunch's series is not touched";
    EXPECT_EQ(countOf("Moved"), 1u);

    // "Только это событие" of Delete: three Lunches before it have gone from the list.
    dialogs_.duringChoice = dropSeries("Lunch");
    form1_->Memo1Click(lineOf(meetOn("14.01.2027")));
    dialogs_.choiceAnswers = {0};
    form1_->DeleteExecute();
    EXPECT_EQ(lineOf(meetOn("14.01.2027")), -1);
    EXPECT_EQ(countOf("Meet"), 50u) << "one moved, one deleted";
    EXPECT_EQ(countOf("Moved"), 1u);
    ASSERT_EQ(form1_->Repeats.size(), 1u);
    EXPECT_EQ(form1_->Repeats[0].removed, std::vector<std::int32_t>{EncodeDate(2027, 1, 14)});

    // The occurrence itself gone meanwhile: nothing else goes with it.
    dialogs_.duringChoice = [this] {
        form1_->EventList.RemoveAt(static_cast<std::size_t>(lineOf(meetOn("21.01.2027")) - 1));
    };
    form1_->Memo1Click(lineOf(meetOn("21.01.2027")));
    dialogs_.choiceAnswers = {0};
    form1_->DeleteExecute();
    EXPECT_EQ(countOf("Meet"), 49u);
    EXPECT_EQ(countOf("Moved"), 1u);
    EXPECT_EQ(form1_->Repeats[0].removed.size(), 1u);
}

// Each occurrence is a record of the list and reminds as one: five minutes before and at its
// time, edited at its new time, deleted not at all; one a year ahead as soon as the first
// tick of its day has put it into the list.
TEST_F(RepeatCommandsTest, EachOccurrenceRemindsAsAnyRecord) {
    makeWeekly();
    editTo(meetOn("07.01.2027"), "07.01.2027", "11:00", "Moved", 0);
    form1_->Memo1Click(lineOf(meetOn("14.01.2027")));
    dialogs_.choiceAnswers = {0};
    form1_->DeleteExecute();
    const auto boxes = [](std::initializer_list<const char*> texts) {
        std::vector<QString> out;
        for (const char* t : texts) {
            out.push_back(QString::fromUtf8(t));
        }
        return out;
    };
    const char* const first = "24.12.2026     10:00     Meet   room 4";
    const char* const next = "31.12.2026     10:00     Meet   room 4";
    const char* const moved = "07.01.2027     11:00     Moved   room 4";
    const char* const aYearOn = "23.12.2027     10:00     Meet   room 4";
    struct Row {
        const char* name;
        Moment from;
        std::vector<QString> reminded;  // the boxes shown, in order
    };
    const Row rows[] = {
        {"the first", EncodeMoment({2026, 12, 24, 9, 54, 0, 0}), boxes({first, first})},
        {"the next", EncodeMoment({2026, 12, 31, 9, 54, 0, 0}), boxes({next, next})},
        {"edited", EncodeMoment({2027, 1, 7, 10, 54, 0, 0}), boxes({moved, moved})},
        {"deleted", EncodeMoment({2027, 1, 14, 9, 54, 0, 0}), {}},
        // After the clock's jump the one chosen before, 21 January, is told once, late.
        {"a year on", EncodeMoment({2027, 12, 23, 9, 54, 0, 0}),
         boxes({"21.01.2027     10:00     Meet   room 4", aYearOn, aYearOn})},
    };
    for (const Row& r : rows) {
        dialogs_.messages.clear();
        for (int i = 0; i < 300; ++i) {  // seven and a half minutes, a tick each 1.5 s
            now_ = r.from + i * 1.5 / 86400.0;
            form1_->TimerTimer();
        }
        EXPECT_EQ(dialogs_.messages, r.reminded) << r.name;
    }
}

TEST_F(RepeatCommandsTest, SaveWritesTheCompanionAndOpenReadsAndExtendsIt) {
    makeWeekly();
    saveAs(QStringLiteral("plans.ovd"));
    ASSERT_TRUE(files_.Exists(files_.Path("plans.ovd-repeat")));
    const std::string companion = files_.Read(files_.Path("plans.ovd-repeat"));
    EXPECT_EQ(companion.rfind("orvenda-repeat 1\trecords=53\t", 0), 0u) << companion;
    EXPECT_FALSE(hasUnsavedChanges());
    const std::string list = files_.Read(files_.Path("plans.ovd"));
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 53) << "every occurrence in the list";

    // Three weeks later the list is opened again: three more Thursdays come in, as changes.
    now_ = EncodeMoment({2027, 1, 12, 9, 0, 0, 0});
    form1_->NewListActionExecute();
    open(QStringLiteral("plans.ovd"));
    EXPECT_TRUE(dialogs_.messages.empty());
    ASSERT_EQ(form1_->Repeats.size(), 1u);
    EXPECT_EQ(countOf("Meet"), 55u);
    EXPECT_NE(lineOf(meetOn("06.01.2028")), -1);
    EXPECT_TRUE(inOrder());
    EXPECT_TRUE(hasUnsavedChanges()) << "the extension is a change";

    // The next day, the first tick takes it on by a day (13.01.2028 is a Thursday).
    now_ = EncodeMoment({2027, 1, 13, 0, 0, 5, 0});
    form1_->TimerTimer();
    EXPECT_EQ(countOf("Meet"), 56u);
    form1_->TimerTimer();
    EXPECT_EQ(countOf("Meet"), 56u) << "once a day";

    // Saved: a day that brings no occurrence into the year ahead is no change, one that does is.
    form1_->SaveExecute();
    EXPECT_FALSE(hasUnsavedChanges());
    now_ = EncodeMoment({2027, 1, 14, 0, 0, 5, 0});
    form1_->TimerTimer();
    EXPECT_EQ(countOf("Meet"), 56u);
    EXPECT_FALSE(hasUnsavedChanges()) << "14.01.2028 is a Friday";
    now_ = EncodeMoment({2027, 1, 20, 0, 0, 5, 0});
    form1_->TimerTimer();
    EXPECT_EQ(countOf("Meet"), 57u);
    EXPECT_TRUE(hasUnsavedChanges()) << "the day's occurrence is a change";
}

TEST_F(RepeatCommandsTest, ACompanionThatCannotBeUsedIsToldAndTheListStillOpens) {
    makeWeekly();
    saveAs(QStringLiteral("plans.ovd"));
    // The second save gives other.ovd the same records and its own companion, which the rows
    // overwrite, while the companion of plans.ovd stays intact as the source of good.
    saveAs(QStringLiteral("other.ovd"));
    const std::string good = files_.Read(files_.Path("plans.ovd-repeat"));
    struct Row {
        const char* name;
        std::string companion;
        const char* told;
    };
    // The first companion keeps its header and breaks in the line after it. The second is a
    // readable header that belongs elsewhere: it says 3 records where the list has 53.
    const Row rows[] = {
        {"damaged", good.substr(0, good.size() - 20) + "\tjunk\n", "повреждён в строке 2"},
        {"of another list", "orvenda-repeat 1\trecords=3\tdigest=00000000000000aa\n",
         "записан с другим списком"},
    };
    for (const Row& r : rows) {
        files_.Write(files_.Path("other.ovd-repeat"), r.companion);
        dialogs_.messages.clear();
        open(QStringLiteral("other.ovd"));
        ASSERT_EQ(dialogs_.messages.size(), 1u) << r.name;
        EXPECT_TRUE(dialogs_.messages[0].contains(QString::fromUtf8(r.told))) << r.name;
        EXPECT_TRUE(dialogs_.messages[0].contains(files_.Path("other.ovd-repeat"))) << r.name;
        EXPECT_EQ(form1_->EventList.Size(), 53u) << r.name << ": every occurrence still there";
        EXPECT_TRUE(form1_->Repeats.empty()) << r.name;
        // Saved without series, the refused file is left as it was for the user to look at.
        form1_->SaveExecute();
        EXPECT_EQ(files_.Read(files_.Path("other.ovd-repeat")), r.companion) << r.name;
    }

    // A list without a companion opens as ever, without a word.
    files_.Write(files_.Path("bare.ovd"), kPlain + "\r\n");
    dialogs_.messages.clear();
    open(QStringLiteral("bare.ovd"));
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_EQ(form1_->EventList.Size(), 1u);
    form1_->SaveExecute();
    EXPECT_FALSE(files_.Exists(files_.Path("bare.ovd-repeat"))) << "no series, no companion";
}

TEST_F(RepeatCommandsTest, ACompanionReachingBackTo1900OpensBounded) {
    makeWeekly();
    saveAs(QStringLiteral("plans.ovd"));
    const std::string good = files_.Read(files_.Path("plans.ovd-repeat"));
    const std::string head = good.substr(0, good.find('\n') + 1);
    // Daily series begun in 1900 and put into the list then: each would bring 46,000 days.
    const std::string line =
        "first=01.01.1900     10:00     Old$$\trule=FREQ=DAILY\tthrough=1900-01-01\n";
    const std::int32_t today = EncodeDate(2026, 12, 22);
    const auto yearAhead = static_cast<std::size_t>(RepeatHorizon(today) - today + 1);
    const std::size_t overCap = kMostOccurrencesAtOnce / yearAhead + 1;
    struct Row {
        const char* name;
        std::size_t lines;
        std::size_t records;  // in the list after Open
        bool refused;
    };
    const Row rows[] = {
        {"a hundred lines: a year of each", 100, 53 + 100 * yearAhead, false},
        {"more than the cap: refused whole", overCap, 53, true},
    };
    for (const Row& r : rows) {
        std::string companion = good;
        for (std::size_t i = 0; i < r.lines; ++i) {
            companion += line;
        }
        files_.Write(files_.Path("plans.ovd-repeat"), companion);
        dialogs_.messages.clear();
        open(QStringLiteral("plans.ovd"));
        EXPECT_EQ(form1_->EventList.Size(), r.records) << r.name;
        EXPECT_EQ(countOf("Old"), r.refused ? 0 : r.lines * yearAhead) << r.name;
        if (r.refused) {
            ASSERT_EQ(dialogs_.messages.size(), 1u) << r.name;
            EXPECT_TRUE(dialogs_.messages[0].contains(QString::fromUtf8("больше миллиона событий")))
                << r.name;
            EXPECT_TRUE(dialogs_.messages[0].contains(files_.Path("plans.ovd-repeat"))) << r.name;
            EXPECT_TRUE(form1_->Repeats.empty()) << r.name;
            // The list is saved as it was read; the refused companion is left for the user.
            form1_->SaveExecute();
            EXPECT_EQ(files_.Read(files_.Path("plans.ovd-repeat")), companion) << r.name;
            EXPECT_EQ(form1_->EventList.Size(), 53u) << r.name;
        } else {
            EXPECT_TRUE(dialogs_.messages.empty()) << r.name;
            EXPECT_EQ(form1_->Repeats.size(), 1 + r.lines) << r.name;
            EXPECT_EQ(lineOf(meetOn("21.12.2026", "10:00", "Old", "")), -1)
                << r.name << ": no day already past";
            EXPECT_NE(lineOf(meetOn("22.12.2026", "10:00", "Old", "")), -1) << r.name;
        }
    }
}

TEST_F(RepeatCommandsTest, ExportAndImportCarryTheSeriesAsOneRule) {
    makeWeekly();
    dialogs_.fileAnswers.push_back(files_.Path("out.ics"));
    form1_->ExportICal->trigger();
    const std::string ics = files_.Read(files_.Path("out.ics"));
    std::size_t events = 0;
    // Each search starts one character after the last hit, so the loop moves on and ends when
    // nothing more is found.
    for (std::size_t at = ics.find("BEGIN:VEVENT"); at != std::string::npos;
         at = ics.find("BEGIN:VEVENT", at + 1)) {
        ++events;
    }
    EXPECT_EQ(events, 2u) << "the plain record and the series";
    EXPECT_NE(ics.find("RRULE:FREQ=WEEKLY;BYDAY=TH"), std::string::npos) << ics;

    form1_->NewListActionExecute();  // the changes are dropped (the box answers No)
    EXPECT_TRUE(form1_->Repeats.empty());
    // The same file is imported twice. The second round must recognise the series and its
    // occurrences, so the counts stay at one series and 52 records.
    for (int round = 0; round < 2; ++round) {
        dialogs_.fileAnswers.push_back(files_.Path("out.ics"));
        form1_->ImportICal->trigger();
        QElapsedTimer clock;
        clock.start();
        // The import finishes through the event loop, so events are processed here until none is
        // running. The limit of 30 seconds turns an import that never ends into failed checks
        // instead of a hang.
        while (form1_->RunningImport() != nullptr && clock.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // processEvents can leave objects given to deleteLater alive, so their deletion is
        // delivered by hand before the next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(form1_->Repeats.size(), 1u) << "round " << round << ": one series, not two";
        EXPECT_EQ(countOf("Meet"), 52u) << round;
    }
    EXPECT_TRUE(hasUnsavedChanges());
    // An occurrence of the imported series is one: Delete asks which.
    form1_->Memo1Click(lineOf(meetOn("07.01.2027")));
    form1_->DeleteExecute();
    EXPECT_EQ(dialogs_.choices.size(), 1u);
}

}  // namespace
}  // namespace orvenda
