// The reminder timer in the main window: countdown label, the three deliveries and the menus that
// pick them.
#include <gtest/gtest.h>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>

#include "core/Moment.h"
#include "core/ReminderRule.h"
#include "platform/Codec.h"
#include "platform/ProgramFolder.h"
#include "platform/ReminderOutlet.h"
#include "tests/ui/ScriptedDialogs.h"
#include "tests/ui/WindowTest.h"
#include "ui/KestorUnit.h"

namespace orvenda {
namespace {

constexpr double kSecond = 1.0 / 86400.0;

// Remembers the deliveries asked of it; program starts succeed unless told otherwise.
class ScriptedOutlet final : public ReminderOutlet {
  public:
    ScriptedOutlet() { SetReminderOutlet(this); }
    ~ScriptedOutlet() override { SetReminderOutlet(nullptr); }

    std::vector<std::string> sounds;
    std::vector<QString> titles;
    std::vector<std::string> programs;
    bool startSucceeds = true;

    void PlaySound(const std::string& path, const QString& title) override {
        sounds.push_back(path);
        titles.push_back(title);
    }
    bool StartProgram(const std::string& path) override {
        programs.push_back(path);
        return startSucceeds;
    }
};

// The scripted boxes, with a hook that runs while a message box "is open", as the nested loop
// of a real box runs the timer.
class NestingDialogs final : public Dialogs {
  public:
    explicit NestingDialogs(test::ScriptedDialogs& inner) : inner_(inner) { SetDialogs(this); }
    ~NestingDialogs() override { SetDialogs(&inner_); }

    std::function<void()> whileMessageOpen;

    void ShowMessage(const QString& text) override {
        inner_.ShowMessage(text);
        if (whileMessageOpen) {
            auto hook = std::exchange(whileMessageOpen, nullptr);
            hook();
        }
    }
    bool ConfirmYesNo(const QString& text) override { return inner_.ConfirmYesNo(text); }
    QString InputBox(const QString& c, const QString& p, const QString& d) override {
        return inner_.InputBox(c, p, d);
    }
    void ErrorBox(const QString& text) override { inner_.ErrorBox(text); }
    std::optional<QString> RunFileDialog(QWidget* parent, FileDialogState& state) override {
        return inner_.RunFileDialog(parent, state);
    }
    std::optional<std::int32_t> PickColor(QWidget* parent, std::int32_t current) override {
        return inner_.PickColor(parent, current);
    }

  private:
    test::ScriptedDialogs& inner_;
};

const Moment kStart = EncodeMoment({2026, 12, 22, 8, 0, 0, 0});
// Ten minutes after kStart.
const std::string kEvent = test::cp("22.12.2026     08:10     Совещание$$Комната 5\r\nвзять отчёт");
const QString kEventText =
    QString::fromUtf8("22.12.2026     08:10     Совещание   Комната 5\r\nвзять отчёт");

class ReminderTest : public test::WindowTest {
  protected:
    ReminderTest() { now_ = kStart; }
    void SetUp() override {
        WindowTest::SetUp();
        // The ticks are run by hand, each 1.5 s after the one before.
        stopTimer();
    }

    void tick() {
        form1_->TimerTimer();
        ++ticks_;
        now_ = start_ + ticks_ * 1.5 * kSecond;
    }
    void tickFor(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds / 1.5); ++i) {
            tick();
        }
    }
    void startAt(Moment m) {
        start_ = m;
        now_ = m;
        ticks_ = 0;
    }

    ScriptedOutlet outlet_;
    Moment start_ = kStart;
    int ticks_ = 0;
};

TEST_F(ReminderTest, CountdownFromTenMinutesGivesOneFiveMinuteAndOneAtTimeBoxAtAnyPhase) {
    for (int phase = 0; phase < 12; ++phase) {
        SCOPED_TRACE(phase);
        SetUp();
        dialogs_.messages.clear();
        startAt(kStart + phase * 0.125 * kSecond);
        form1_->EventList.Assign({kEvent});
        std::vector<std::int64_t> atBox;
        const std::size_t before = dialogs_.messages.size();
        for (int i = 0; i < 500; ++i) {  // 12.5 minutes, well past the event
            const std::size_t shown = dialogs_.messages.size();
            tick();
            if (dialogs_.messages.size() != shown) {
                atBox.push_back(form1_->SecondsLeft);
            }
            // The label always shows the tick's own count.
            ASSERT_EQ(form1_->Label1->text(), QString::number(form1_->SecondsLeft));
        }
        ASSERT_EQ(dialogs_.messages.size() - before, 2u);
        EXPECT_EQ(dialogs_.messages[before], kEventText);
        EXPECT_EQ(dialogs_.messages[before + 1], kEventText);
        ASSERT_EQ(atBox.size(), 2u);
        EXPECT_GE(atBox[0], 298);
        EXPECT_LE(atBox[0], 300);
        EXPECT_EQ(atBox[1], 0);
        EXPECT_TRUE(outlet_.sounds.empty());
        EXPECT_TRUE(outlet_.programs.empty());
        EXPECT_TRUE(dialogs_.errors.empty());
    }
}

TEST_F(ReminderTest, LabelShowsTheZeroMomentCountFirstThenCountsDown) {
    EXPECT_EQ(form1_->Label1->text(), QStringLiteral("Label1"));
    form1_->EventList.Assign({kEvent});
    tick();
    // Before any choice the count runs from the zero moment: a large negative number.
    EXPECT_EQ(form1_->Label1->text(), QString::number(SecondsBetween(kStart, 0.0)));
    EXPECT_LT(form1_->SecondsLeft, -1'000'000'000);
    EXPECT_EQ(form1_->NextEvent.record, kEvent);
    tick();
    EXPECT_EQ(form1_->SecondsLeft, 598);  // 600 s less the 1.5 s of one tick, truncated
    EXPECT_EQ(form1_->Label1->text(), QStringLiteral("598"));
    // The label is sized to its text.
    EXPECT_EQ(form1_->Label1->size(), form1_->Label1->sizeHint());
}

TEST_F(ReminderTest, EmptyListLeavesTheLabelAndRemindsOfNothing) {
    tickFor(900);
    EXPECT_EQ(form1_->Label1->text(), QStringLiteral("Label1"));
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_TRUE(dialogs_.errors.empty());

    // A list emptied while a choice lies ahead: the label stays as it was, no reminder comes.
    form1_->EventList.Assign({kEvent});
    tick();
    tick();
    const QString shown = form1_->Label1->text();
    form1_->EventList.Clear();
    tickFor(900);
    EXPECT_EQ(form1_->Label1->text(), shown);
    EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(ReminderTest, TicksInsideAnOpenBoxCountOnAndOpenTheNextBoxOnTop) {
    NestingDialogs nesting(dialogs_);
    form1_->EventList.Assign({kEvent});
    // The five-minute box stays open for six minutes; the ticks of its loop bring the at-time box.
    nesting.whileMessageOpen = [this] { tickFor(360); };
    tickFor(750);
    ASSERT_EQ(dialogs_.messages.size(), 2u);
    EXPECT_EQ(dialogs_.messages[0], kEventText);
    EXPECT_EQ(dialogs_.messages[1], kEventText);
    // Nothing of the outer tick was left to do after its box: no third box, no error.
    EXPECT_TRUE(dialogs_.errors.empty());
    EXPECT_EQ(form1_->Label1->text(), QString::number(form1_->SecondsLeft));
}

TEST_F(ReminderTest, DelayedTickPastTheEventRemindsOnceWithItsText) {
    const std::string later = "22.12.2026     09:00     later$$";
    form1_->EventList.Assign({kEvent, later});
    tickFor(30);
    // The machine slept through the event: the next tick is 20 minutes late.
    ticks_ += 800;
    now_ = start_ + ticks_ * 1.5 * kSecond;
    tick();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0], kEventText);
    EXPECT_EQ(form1_->NextEvent.record, later);
    EXPECT_LT(form1_->SecondsLeft, 0);
    tickFor(30);
    EXPECT_EQ(dialogs_.messages.size(), 1u);
}

TEST_F(ReminderTest, SoundKindPlaysTheProgramFoldersSoundAndShowsNoBox) {
    form1_->MuzicMsg->trigger();
    form1_->EventList.Assign({kEvent});
    tickFor(660);
    const std::string expected = ProgramFolder() + "21.wav";
    EXPECT_EQ(SoundFilePath(ProgramFolder()), expected);
    EXPECT_EQ(outlet_.sounds, (std::vector<std::string>{expected, expected}));
    // The desktop lists each sound by the event it reminds of.
    const QString title = QStringLiteral("Напоминание: Совещание");
    EXPECT_EQ(outlet_.titles, (std::vector<QString>{title, title}));
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_TRUE(outlet_.programs.empty());
}

TEST_F(ReminderTest, ProgramKindStartsTheExactPathOrFallsBackToTheTextBox) {
    // Blanks, quotes and ";" are characters of the name, handed over as one argument.
    const QString tricky = QString::fromUtf8("/opt/my tools/run \"now\"; rm -rf ~/напомни");
    const std::string trickyNative = QFile::encodeName(tricky).toStdString();
    struct Case {
        const char* name;
        std::optional<QString> picked;  // nullopt: the dialog is cancelled
        bool startSucceeds;
        std::size_t boxes;        // text boxes shown instead, of the two reminders
        std::size_t startsAsked;  // program starts asked of the outlet
    };
    const Case cases[] = {
        {"no program picked shows the text box", std::nullopt, true, 2, 0},
        {"a program that starts shows nothing", tricky, true, 0, 2},
        {"a program that fails to start shows the text box", tricky, false, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        startAt(kStart);
        dialogs_.messages.clear();
        outlet_.programs.clear();
        outlet_.startSucceeds = c.startSucceeds;
        dialogs_.fileAnswers = {c.picked};
        form1_->ExeMsg->trigger();
        ASSERT_TRUE(form1_->ExeMsg->isChecked());
        form1_->EventList.Assign({kEvent});
        tickFor(660);
        EXPECT_EQ(dialogs_.messages.size(), c.boxes);
        for (const QString& m : dialogs_.messages) {
            EXPECT_EQ(m, kEventText);
        }
        ASSERT_EQ(outlet_.programs.size(), c.startsAsked);
        for (const std::string& p : outlet_.programs) {
            EXPECT_EQ(p, trickyNative);
        }
        EXPECT_TRUE(outlet_.sounds.empty());
    }
}

TEST_F(ReminderTest, KindIsReadAtDeliveryInTheMenusOrder) {
    form1_->EventList.Assign({kEvent});
    tickFor(3);
    form1_->MuzicMsg->trigger();
    tickFor(330);  // the five-minute reminder, as a sound
    form1_->N19->trigger();
    tickFor(330);  // the at-time one, as a box
    EXPECT_EQ(outlet_.sounds.size(), 1u);
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0], kEventText);
}

TEST_F(ReminderTest, BadLineIsReportedOnceUntilTheListChanges) {
    const QString error = QStringLiteral("'31.04.2030 10:00:00' is not a valid date and time.");
    form1_->EventList.Assign({"31.04.2030     10:00     bad$$"});
    tickFor(60);
    ASSERT_EQ(dialogs_.errors.size(), 1u);
    EXPECT_EQ(dialogs_.errors[0], error);
    // A failed renewal skips the label.
    EXPECT_EQ(form1_->Label1->text(), QStringLiteral("Label1"));

    // Any change of the list may have mended it or not: the failure is told once more.
    form1_->EventList.Append(kEvent);
    tickFor(60);
    ASSERT_EQ(dialogs_.errors.size(), 2u);
    EXPECT_EQ(dialogs_.errors[1], error);

    // The bad line removed: the countdown starts and no further error comes.
    form1_->EventList.RemoveAt(0);
    tickFor(60);
    EXPECT_EQ(dialogs_.errors.size(), 2u);
    EXPECT_EQ(form1_->NextEvent.record, kEvent);
    EXPECT_EQ(form1_->Label1->text(), QString::number(form1_->SecondsLeft));
}

TEST_F(ReminderTest, MenuItemsAndTheirTwinsCarryTheCheckMarksTogether) {
    dialogs_.fileAnswers = {std::nullopt, std::nullopt};
    struct Step {
        const char* name;
        QAction* TForm1::*item;
        int checked;  // 0 TextMsg, 1 MuzicMsg, 2 ExeMsg
        std::size_t dialogsSoFar;
    };
    const Step steps[] = {
        {"Музыка in the main menu", &TForm1::MuzicMsg, 1, 0},
        {"Текстовое сообщение in the context menu", &TForm1::N19, 0, 0},
        {"Запуск программы in the context menu asks once", &TForm1::N21, 2, 1},
        {"Музыка in the context menu", &TForm1::N20, 1, 1},
        {"Запуск программы in the main menu asks again", &TForm1::ExeMsg, 2, 2},
        {"Текстовое сообщение in the main menu", &TForm1::TextMsg, 0, 2},
        {"Текстовое сообщение again stays checked", &TForm1::TextMsg, 0, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        (form1_.get()->*s.item)->trigger();
        QAction* const main[] = {form1_->TextMsg, form1_->MuzicMsg, form1_->ExeMsg};
        QAction* const twins[] = {form1_->N19, form1_->N20, form1_->N21};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(main[i]->isChecked(), i == s.checked) << i;
            EXPECT_EQ(twins[i]->isChecked(), i == s.checked) << i;
        }
        EXPECT_EQ(dialogs_.fileDialogs.size(), s.dialogsSoFar);
    }
}

TEST_F(ReminderTest, ProgramDialogKeepsTheOldPathWhenCancelled) {
    EXPECT_EQ(form1_->OpenDialog2.kind, FileDialogState::Kind::Open);
#ifdef _WIN32
    EXPECT_EQ(form1_->OpenDialog2.filter, QStringLiteral("Программа (*.exe)"));
#else
    EXPECT_EQ(form1_->OpenDialog2.filter, QStringLiteral("Программа (*)"));
#endif
    const QString picked = QString::fromUtf8("/home/u/мои программы/start it");
    dialogs_.fileAnswers = {picked, std::nullopt};
    form1_->ExeMsg->trigger();
    // The native file name, not Windows-1251: a Cyrillic name must still start.
    EXPECT_EQ(form1_->ReminderProgramPath, QFile::encodeName(picked).toStdString());
    EXPECT_EQ(QFile::decodeName(QByteArray::fromStdString(form1_->ReminderProgramPath)), picked);

    form1_->TextMsg->trigger();
    form1_->ExeMsg->trigger();  // cancelled
    EXPECT_EQ(dialogs_.fileDialogs.size(), 2u);
    EXPECT_TRUE(form1_->ExeMsg->isChecked());
    EXPECT_TRUE(form1_->N21->isChecked());
    EXPECT_EQ(form1_->ReminderProgramPath, QFile::encodeName(picked).toStdString());
    // The dialog offers the name picked last when it opens again.
    EXPECT_EQ(form1_->OpenDialog2.fileName, picked);
}

TEST_F(ReminderTest, CancelledAtFirstShowingLeavesNoProgramAndExeMsgChecked) {
    form1_->ExeMsg->trigger();
    EXPECT_TRUE(form1_->ExeMsg->isChecked());
    EXPECT_FALSE(form1_->TextMsg->isChecked());
    EXPECT_TRUE(form1_->ReminderProgramPath.empty());
}

}  // namespace
}  // namespace orvenda
