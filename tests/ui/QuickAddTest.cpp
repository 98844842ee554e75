// "Быстрое добавление..." through the real main window: the menus, the preview as the phrase is
// typed, Enter adding as the editor's OK does, a repeat making its series, Esc and "Подробнее...".
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include <QFontMetrics>
#include "core/EditorRules.h"
#include "core/RepeatSeries.h"
#include "platform/Codec.h"
#include "tests/ui/ScriptedDialogs.h"
#include "tests/ui/WindowTest.h"
#include "ui/KestorUnit.h"

#include "ui/MenuKeys.h"
#include "ui/QuickAddDialog.h"
#include "ui/RecordListView.h"
#include "ui/Unit2.h"

namespace orvenda {
namespace {

using test::cp;

// Now is Tuesday 22 December 2026, 08:00 (the window fixture's clock).
const std::string kEarly = "22.12.2026     12:00     Early$$";
// Two days after the clock, so an event added for tomorrow, the 23rd, must land between the two
// records and shows whether order is kept.
const std::string kLate = "24.12.2026     09:00     Late$$";

// Opens the dialog by its command over a list of two known records. The tests act inside
// withDialog while the dialog is modal and check the list, the status bar and the editor form2_
// after it has closed.
class QuickAddTest : public test::WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        stopTimer();
        showMainWindow();
        form1_->EventList.Assign({kEarly, kLate});
        form1_->ShowList(form1_->EventList);
        form1_->UpdateStatusBar();
    }

    // The dialog opened by the command, handed to drive once it shows; whether it was still
    // open when drive returned.
    bool withDialog(const std::function<void(QuickAddDialog&)>& drive) {
        bool stayed = false;
        // Queued before the trigger, because the trigger does not return until the modal dialog
        // closes; the zero timer then fires inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QuickAddDialog*>(QApplication::activeModalWidget());
            // In a lambda this assertion leaves just the lambda, so stayed remains false.
            ASSERT_NE(dialog, nullptr);
            drive(*dialog);
            stayed = dialog->isVisible();
            // Without this a dialog that refused Enter would stay open and the trigger below would
            // not return.
            if (stayed) {
                dialog->reject();
            }
        });
        form1_->QuickAddAction->trigger();
        return stayed;
    }
    static void type(QuickAddDialog& dialog, const char* utf8) {
        // Replaces the whole phrase, so a second call in one test starts afresh and does not add
        // to the first.
        dialog.Phrase->setText(QString::fromUtf8(utf8));
    }
    static void enter(QuickAddDialog& dialog) { QTest::keyClick(dialog.Phrase, Qt::Key_Return); }
    // Copies the views that Records gives into strings, so a result stays valid when the list
    // changes later.
    std::vector<std::string> records() const {
        std::vector<std::string> out;
        for (const std::string_view r : form1_->EventList.Records()) {
            out.emplace_back(r);
        }
        return out;
    }
};

TEST_F(QuickAddTest, TheCommandStandsInBothMenusWithAKeyOfItsOwn) {
    QAction* quick = form1_->QuickAddAction;
    EXPECT_EQ(CaptionShown(quick->text()), QString::fromUtf8("Быстрое добавление..."));
    EXPECT_EQ(quick->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Insert));
    EXPECT_TRUE(form1_->N8->actions().contains(quick));
    EXPECT_TRUE(form1_->PopupMenu1->actions().contains(quick));
    // No other command of the window answers the same key, and no other item of either menu
    // the same letter.
    for (QAction* other : form1_->findChildren<QAction*>()) {
        if (other != quick && !other->shortcut().isEmpty()) {
            EXPECT_NE(other->shortcut(), quick->shortcut()) << other->text().toStdString();
        }
    }
    // Letters need to differ within one menu, so each menu is compared by itself.
    for (QMenu* menu : {form1_->N8, form1_->PopupMenu1}) {
        for (QAction* other : menu->actions()) {
            if (other != quick && !other->isSeparator()) {
                EXPECT_NE(MnemonicOf(other->text()), MnemonicOf(quick->text()))
                    << other->text().toStdString();
            }
        }
    }
}

TEST_F(QuickAddTest, ThePreviewFollowsThePhraseAndEnterAddsItInOrder) {
    QString preview;
    const bool stayed = withDialog([&](QuickAddDialog& dialog) {
        // With no number after it, "в" is not read as the start of a time: it becomes the theme
        // and the event lasts all day.
        type(dialog, "завтра в");
        EXPECT_EQ(dialog.Preview->text(),
                  QString::fromUtf8("Ср 23.12.2026 весь день — в (без времени — весь день)"));
        // Now "в 15" is a time, 15:00, and "врач" alone is left as the theme.
        type(dialog, "завтра в 15 врач");
        preview = dialog.Preview->text();
        enter(dialog);
    });
    EXPECT_FALSE(stayed);
    EXPECT_EQ(preview, QString::fromUtf8("Ср 23.12.2026 15:00 — врач"));
    // The new record ends in "$$" with nothing after it, since the phrase gave a theme but no
    // further text.
    EXPECT_EQ(records(),
              (std::vector<std::string>{kEarly, cp("23.12.2026     15:00     врач$$"), kLate}));
    EXPECT_EQ(form1_->Memo1Lines->LineText(2), std::string(RecordHeading(records()[1])));
    EXPECT_EQ(form1_->StatusPanel0->text(), QString::fromUtf8("Всего событий 3"));
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_FALSE(form2_->isVisible());
}

TEST_F(QuickAddTest, AnEventAlreadyPastIsRefusedAsOkRefusesItAndTheDialogStays) {
    const bool stayed = withDialog([&](QuickAddDialog& dialog) {
        // 07:00 today is an hour before the clock's 08:00, so the phrase is understood and it is
        // the adding that is refused.
        type(dialog, "сегодня в 7 утра зарядка");
        enter(dialog);
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(dialogs_.messages, (std::vector<QString>{FromCp1251(kEventPastMessage)}));
    EXPECT_EQ(records(), (std::vector<std::string>{kEarly, kLate}));
    EXPECT_EQ(form1_->StatusPanel0->text(), QString::fromUtf8("Всего событий 2"));
}

TEST_F(QuickAddTest, EscClosesAndAddsNothing) {
    const bool stayed = withDialog([&](QuickAddDialog& dialog) {
        type(dialog, "завтра в 15 врач");
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_FALSE(stayed);
    EXPECT_EQ(records(), (std::vector<std::string>{kEarly, kLate}));
    EXPECT_FALSE(form2_->isVisible());
}

TEST_F(QuickAddTest, ADayThatDoesNotExistIsSaidAndEnterAddsNothing) {
    QString preview;
    const bool stayed = withDialog([&](QuickAddDialog& dialog) {
        type(dialog, "31 февраля врач");
        preview = dialog.Preview->text();
        enter(dialog);
    });
    // The dialog stays so that the phrase can be corrected. Unlike a phrase without a date, an
    // impossible date does not lead on to the editor.
    EXPECT_TRUE(stayed);
    EXPECT_EQ(preview, QString::fromUtf8("Такой даты нет: «31 февраля»"));
    EXPECT_EQ(records(), (std::vector<std::string>{kEarly, kLate}));
    EXPECT_FALSE(form2_->isVisible());
}

TEST_F(QuickAddTest, APhraseNotUnderstoodSaysSoAndEnterOpensTheEditorWithTheTheme) {
    QString preview;
    withDialog([&](QuickAddDialog& dialog) {
        // The number 112 must not be taken for a time or a day.
        type(dialog, "позвонить 112");
        preview = dialog.Preview->text();
        enter(dialog);
    });
    EXPECT_TRUE(preview.startsWith(QString::fromUtf8("Дата и время не поняты")));
    ASSERT_TRUE(form2_->isVisible());
    EXPECT_EQ(form2_->windowTitle(), QString::fromUtf8("Новая запись"));
    // The editor's usual preset for a new record, with the whole phrase as the theme, number
    // included; comparing all the fields shows that nothing else was touched.
    EditorFields expected = AddPreset(now_);
    expected.theme = cp("позвонить 112");
    EXPECT_EQ(form2_->Fields(), expected);
    EXPECT_EQ(records(), (std::vector<std::string>{kEarly, kLate}));
}

TEST_F(QuickAddTest, MoreOpensTheEditorFilledWithWhatWasUnderstood) {
    withDialog([&](QuickAddDialog& dialog) {
        // The Friday after Tuesday the 22nd is the 25th. The second line of the phrase becomes the
        // event's text, not part of its theme.
        type(dialog, "врач в пятницу в 16:30\nвзять полис");
        dialog.ButtonMore->click();
    });
    ASSERT_TRUE(form2_->isVisible());
    EXPECT_EQ(form2_->Fields(),
              (EditorFields{"25", "12", "2026", "16", "30", cp("врач"), cp("взять полис")}));
    // Opening the editor adds nothing by itself; the record appears with the OK below.
    EXPECT_EQ(records(), (std::vector<std::string>{kEarly, kLate}));
    // The editor's own OK adds it then.
    form2_->BitBtn1->click();
    // The 25th comes after kLate on the 24th, so in date order the new record is the last.
    EXPECT_EQ(records().back(), cp("25.12.2026     16:30     врач$$взять полис"));
}

TEST_F(QuickAddTest, ARepeatInThePhraseMakesTheSeries) {
    withDialog([&](QuickAddDialog& dialog) {
        type(dialog, "по четвергам в 18 бассейн");
        // The first Thursday from Tuesday the 22nd is the 24th, and the preview names the repeat
        // after the theme.
        EXPECT_EQ(dialog.Preview->text(),
                  QString::fromUtf8("Чт 24.12.2026 18:00 — бассейн, каждый четверг"));
        enter(dialog);
    });
    // Stops here if no series was made, since front on an empty container is undefined.
    ASSERT_EQ(form1_->Repeats.size(), 1u);
    const RepeatSeries& series = form1_->Repeats.front();
    EXPECT_EQ(series.first, cp("24.12.2026     18:00     бассейн$$"));
    EXPECT_EQ(series.rule.frequency, RepeatFrequency::Weekly);
    // Every Thursday from 24.12.2026 to 16.12.2027 (the last before the same day a year ahead),
    // and the two plain records.
    EXPECT_EQ(form1_->EventList.Size(), 2u + 52u);
    EXPECT_EQ(form1_->StatusPanel0->text(), QString::fromUtf8("Всего событий 54"));
    // The series shares its first day with kLate, at 18:00 against 09:00, so its events have to be
    // merged in by time and not just by date.
    const auto& keys = form1_->EventList.Store().SortKeys();
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

}  // namespace
}  // namespace orvenda

namespace orvenda {
namespace {

// The dialog does not grow as one types: a preview of two or three lines is shown whole.
TEST_F(QuickAddTest, APreviewOfSeveralLinesIsShownWhole) {
    int needed = 0, given = 0;
    withDialog([&](QuickAddDialog& dialog) {
        type(dialog, "позвонить в регистратуру поликлиники номер один");
        // Lets the layout take in the new text before the heights are read.
        QApplication::processEvents();
        // The height the wrapped text needs at the label's present width, to set against the
        // height it really has.
        needed = dialog.Preview->heightForWidth(dialog.Preview->width());
        given = dialog.Preview->height();
    });
    // Makes sure the phrase really wraps: with a preview of one line the check below would prove
    // nothing.
    EXPECT_GT(needed, QFontMetrics(QApplication::font()).lineSpacing()) << "a preview of one line";
    EXPECT_GE(given, needed) << "the preview is cut";
}

}  // namespace
}  // namespace orvenda
