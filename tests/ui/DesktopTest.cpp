// Reminders on the desktop: notifications beside the kind in force, their snooze and open
// answers, a desktop without a server, the remembered item, the tray icon and waking up.
#include <gtest/gtest.h>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <memory>

#include "core/Conversions.h"
#include "core/Moment.h"
#include "platform/Codec.h"
#include "platform/ReminderOutlet.h"
#include "tests/ui/ScriptedDesktop.h"
#include "tests/ui/ScriptedDialogs.h"
#include "tests/ui/TempFiles.h"
#include "tests/ui/WindowTest.h"
#include "ui/FileNames.h"
#include "ui/KestorUnit.h"
#include "ui/MenuKeys.h"
#include "ui/RecordListView.h"

namespace orvenda {
namespace {

// Drives the main window through reminders while the clock, dialogs, notifier, tray and wake
// signal are scripted doubles. The fixture points the settings at a temporary folder, builds the
// windows and stops their timer, so time moves when a test calls tick() or adds to now_. A tick
// lets the window look at its event list, and what falls due is recorded: boxes in dialogs_,
// notifications in notifier_.sent, sounds and programs in outlet_. Tests answer a notification by
// its index in sent and compare the records. Calling start() again plays a new program start, with
// close() before it when settings must carry over. Moments count in days, hence this fraction for
// a second.
constexpr double kSecond = 1.0 / 86400.0;

// Installs itself as the reminder outlet for as long as it lives and clears the outlet when it
// goes, so a sound or program reminder leaves a path in a vector instead of playing or starting
// something on the machine that runs the tests.
class QuietOutlet final : public ReminderOutlet {
  public:
    QuietOutlet() { SetReminderOutlet(this); }
    ~QuietOutlet() override { SetReminderOutlet(nullptr); }
    std::vector<std::string> sounds;
    std::vector<std::string> programs;
    void PlaySound(const std::string& path, const QString&) override { sounds.push_back(path); }
    // Answers as if the program had started, although nothing is run.
    bool StartProgram(const std::string& path) override {
        programs.push_back(path);
        return true;
    }
};

// With kEvent at 08:10 and the default lead of five minutes, the reminders fall due 300 s and 600
// s after this moment, which is 200 and 400 ticks. The usual tickFor(750) makes 500 ticks and so
// passes both.
const Moment kStart = EncodeMoment({2026, 12, 22, 8, 0, 0, 0});
// Ten minutes after kStart.
const std::string kEvent =
    test::cp("22.12.2026     08:10     Совещание$$Комната <5> & \"зал\"\r\nотчёт");
// The text a box shows for kEvent: the $$ between theme and content turns into three spaces, while
// the column spacing and the CR LF stay.
const QString kEventText =
    QString::fromUtf8("22.12.2026     08:10     Совещание   Комната <5> & \"зал\"\r\nотчёт");
// The same record as a notification body: each run of five spaces shrinks to one, $$ becomes a
// line break and CR LF becomes a plain LF. The angle brackets, ampersand and quotes are there to
// show that they arrive unescaped.
const QString kEventBody =
    QString::fromUtf8("22.12.2026 08:10 Совещание\nКомната <5> & \"зал\"\nотчёт");
const std::string kLater = test::cp("22.12.2026     09:00     Обед$$столовая");
// Already past at kStart. Placed first in a list, it keeps the event's position from being the
// first one.
const std::string kEarlier = test::cp("21.12.2026     09:00     Вчера$$было");

// What a close writes when no reminder setting was ever touched. The comparison is exact, so the
// order of the keys and the CR LF line ends count.
const QString kFirstRunFile = QStringLiteral(
    "[1.1]\r\nColor=-16777211\r\nFontColor=-16777208\r\nFontSize=8\r\n"
    "[1.2]\r\nColor2=-16777211\r\nFontColor2=-16777208\r\nFontSize2=8\r\n");

// Members are destroyed only after TearDown() has run, so the temporary folder and the doubles
// still exist while the base class takes its windows down.
class DesktopTest : public test::WindowTest {
  protected:
    DesktopTest() { now_ = kStart; }
    void SetUp() override {
        // The folder must be set before start(), because the window takes its settings from there
        // as it is built.
        SetSettingsFolder(files_.Folder());
        start();
    }
    void TearDown() override {
        // The base goes first, so that the temporary settings folder is still in force during its
        // teardown.
        WindowTest::TearDown();
        SetSettingsFolder({});
    }

    // Builds the windows anew. Tests also call it in mid-run, either to give a case a fresh window
    // or to check what a new start reads back from the settings file.
    void start() {
        makeWindows();
        // The ticks are run by hand, each 1.5 s after the one before.
        stopTimer();
    }
    // The clock moves after the window has looked at it, so once a tick returns, now_ is 1.5 s
    // later than the time that tick saw. Bounds on elapsed time have to allow for this.
    void tick() {
        form1_->TimerTimer();
        now_ += 1.5 * kSecond;
    }
    // The number of ticks is rounded down: 250 s gives 166 ticks, or 249 s on the clock.
    void tickFor(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds / 1.5); ++i) {
            tick();
        }
    }
    // Ticks until the notification count reaches n, at most for the given seconds.
    void tickUntilSent(std::size_t n, double seconds = 900) {
        // Stops right after the tick that brought the count to n, so now_ is then 1.5 s past the
        // moment of sending. The default of 900 s allows 600 ticks.
        for (int i = 0; i < static_cast<int>(seconds / 1.5) && notifier_.sent.size() < n; ++i) {
            tick();
        }
        ASSERT_EQ(notifier_.sent.size(), n);
    }
    // The trigger toggles the item, so it must be off beforehand; the check catches a call made
    // while it was on.
    void turnOn() {
        form1_->NoticeMsg->trigger();
        ASSERT_TRUE(form1_->NoticeMsg->isChecked());
    }
    QString settingsPath() const { return files_.Path(QStringLiteral("kestor.ini")); }
    // Gives -1 when no row is selected. It reads the view's own selection, which is separate from
    // the form's SelectedLine.
    int highlighted() {
        const auto rows = form1_->Memo1->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }

    test::TempFiles files_;
    test::ScriptedNotifier notifier_;
    test::ScriptedTray tray_;
    test::ScriptedSleep sleep_;
    QuietOutlet outlet_;
};

TEST_F(DesktopTest, WithTheItemOffNothingIsSentAndTheBoxesComeAsBefore) {
    EXPECT_FALSE(form1_->NoticeMsg->isChecked());
    EXPECT_FALSE(form1_->N22->isChecked());
    form1_->EventList.Assign({kEvent});
    tickFor(750);
    EXPECT_TRUE(notifier_.sent.empty());
    // With the item off, the desktop is not even asked whether it has a notification server.
    EXPECT_EQ(notifier_.probes, 0);
    EXPECT_EQ(dialogs_.messages, (std::vector<QString>{kEventText, kEventText}));
}

TEST_F(DesktopTest, EachReminderAlsoGoesOutAsANotificationWhateverTheKind) {
    struct Case {
        const char* name;
        // A pointer to member lets the table name the menu item of a window that does not exist
        // yet; it is applied to form1_ after each start().
        QAction* TForm1::*kind;
        std::size_t boxes;
        std::size_t sounds;
        std::size_t programs;
    };
    const Case cases[] = {
        {"text message", &TForm1::TextMsg, 2, 0, 0},
        {"sound", &TForm1::MuzicMsg, 0, 2, 0},
        {"program", &TForm1::ExeMsg, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs_.messages.clear();
        outlet_.sounds.clear();
        outlet_.programs.clear();
        notifier_.sent.clear();
        now_ = kStart;
        start();
        // The answer has to be waiting before the kind is triggered, since picking a sound or a
        // program asks for a file.
        dialogs_.fileAnswers = {QStringLiteral("/usr/bin/true")};
        (form1_.get()->*c.kind)->trigger();
        // No case here calls close(), so the item is not stored as on and each new window starts
        // with it off, as turnOn() needs.
        turnOn();
        form1_->EventList.Assign({kEvent});
        tickFor(750);
        ASSERT_EQ(notifier_.sent.size(), 2u);
        const DesktopNotice& five = notifier_.sent[0];
        const DesktopNotice& atTime = notifier_.sent[1];
        EXPECT_EQ(five.summary, QStringLiteral("Orvenda: через 5 минут"));
        EXPECT_FALSE(five.critical);
        EXPECT_EQ(atTime.summary, QStringLiteral("Orvenda: сейчас"));
        EXPECT_TRUE(atTime.critical);
        for (const DesktopNotice& n : notifier_.sent) {
            // Plain text here: the notifier escapes it for a server that reads markup.
            EXPECT_EQ(n.body, kEventBody);
            EXPECT_FALSE(n.desktopEntry.isEmpty());
            EXPECT_FALSE(n.icon.isNull());
        }
        // The ticket ties an answer to its own reminder, so two reminders of one event must not
        // share it.
        EXPECT_NE(five.ticket, atTime.ticket);
        EXPECT_EQ(dialogs_.messages.size(), c.boxes);
        EXPECT_EQ(outlet_.sounds.size(), c.sounds);
        EXPECT_EQ(outlet_.programs.size(), c.programs);
    }
}

TEST_F(DesktopTest, NotificationGoesOutBeforeTheBoxHoldsTheTick) {
    turnOn();
    form1_->EventList.Assign({kEvent});
    // A box that is open at the time of the five-minute reminder sees its notification sent.
    std::size_t sentWhileBoxOpen = 0;
    // Wraps the scripted dialogs and looks at the notifier at the instant a box would open.
    // Everything is passed on, so the messages are still recorded as usual. The destructor puts
    // the inner dialogs back at the end of the test body, before TearDown().
    class Peeking final : public Dialogs {
      public:
        Peeking(test::ScriptedDialogs& inner, std::function<void()> peek)
            : inner_(inner), peek_(std::move(peek)) {
            SetDialogs(this);
        }
        ~Peeking() override { SetDialogs(&inner_); }
        void ShowMessage(const QString& text) override {
            peek_();
            inner_.ShowMessage(text);
        }
        bool ConfirmYesNo(const QString& t) override { return inner_.ConfirmYesNo(t); }
        QString InputBox(const QString& c, const QString& p, const QString& d) override {
            return inner_.InputBox(c, p, d);
        }
        void ErrorBox(const QString& t) override { inner_.ErrorBox(t); }
        std::optional<QString> RunFileDialog(QWidget* w, FileDialogState& s) override {
            return inner_.RunFileDialog(w, s);
        }
        std::optional<std::int32_t> PickColor(QWidget* w, std::int32_t c) override {
            return inner_.PickColor(w, c);
        }

      private:
        test::ScriptedDialogs& inner_;
        std::function<void()> peek_;
    } peeking(dialogs_, [&] { sentWhileBoxOpen = notifier_.sent.size(); });
    tickUntilSent(1);
    // If the box came first, the count taken inside ShowMessage() would be 0, although a
    // notification followed within the same tick.
    EXPECT_EQ(sentWhileBoxOpen, 1u);
    EXPECT_EQ(dialogs_.messages.size(), 1u);
}

TEST_F(DesktopTest, SnoozeGivesExactlyOneMoreReminderAsLongAfterAsAskedByKindAndNotification) {
    turnOn();
    form1_->EventList.Assign({kEvent});
    tickUntilSent(2);  // five minutes before, then at the time
    // Taken after the sending tick, so this is the clock reading at which Snooze() is called.
    const Moment pressedAt = now_;
    notifier_.Snooze(1, 60);
    // Had this second answer counted, the third notification would come after 300 s and miss the
    // lower bound below.
    notifier_.Snooze(1, 5);  // the same notification answered twice counts once
    const std::size_t boxesBefore = dialogs_.messages.size();
    tickUntilSent(3, 4000);
    EXPECT_GE(now_ - pressedAt, 3600 * kSecond);
    // The sending tick sees a clock of about 3600 s after the press, and now_ is moved on by 1.5 s
    // before it is read here; 3603 leaves room for one more tick.
    EXPECT_LT(now_ - pressedAt, 3603 * kSecond);
    const DesktopNotice& snoozed = notifier_.sent[2];
    // An hour after the event, it says it is a snoozed reminder, not "now".
    EXPECT_EQ(snoozed.summary, QStringLiteral("Orvenda: отложенное напоминание"));
    EXPECT_TRUE(snoozed.critical);
    EXPECT_EQ(snoozed.body, kEventBody);
    ASSERT_EQ(dialogs_.messages.size(), boxesBefore + 1);
    EXPECT_EQ(dialogs_.messages.back(), kEventText);

    // Nothing more comes of that press; the snoozed notification can be snoozed once more.
    tickFor(3700);
    EXPECT_EQ(notifier_.sent.size(), 3u);
    notifier_.Snooze(2, 15);
    // 890 s makes 593 ticks, or 889.5 s, just short of the 900 s asked for. The next 15 s are ten
    // ticks and carry the clock over it.
    tickFor(890);
    EXPECT_EQ(notifier_.sent.size(), 3u);
    tickFor(15);
    EXPECT_EQ(notifier_.sent.size(), 4u);
    EXPECT_EQ(notifier_.sent[3].summary, QStringLiteral("Orvenda: отложенное напоминание"));
    EXPECT_EQ(dialogs_.messages.size(), boxesBefore + 2);
}

// Each case snoozes a reminder, changes the list before the snoozed one is due and counts what
// arrives in the stretch around its due time. Opening an equal list again still yields the
// reminder, so what matters is that the record is still there unchanged, not that the list was
// left alone.
TEST_F(DesktopTest, SnoozedReminderOfADeletedOrChangedRecordIsDropped) {
    const std::string changed = test::cp("22.12.2026     08:10     Совещание$$Комната 6");
    struct Case {
        const char* name;
        std::function<void(TForm1&)> change;
        std::size_t more;
    };
    const Case cases[] = {
        {"nothing changed", [](TForm1&) {}, 1},
        {"the record deleted", [](TForm1& f) { f.EventList.RemoveAt(0); }, 0},
        {"the record edited",
         [&](TForm1& f) {
             f.EventList.Assign({changed, kLater});
         },
         0},
        {"the list made new", [](TForm1& f) { f.EventList.Clear(); }, 0},
        {"the same list opened again",
         [](TForm1& f) {
             f.EventList.Assign({kEvent, kLater});
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notifier_.sent.clear();
        dialogs_.messages.clear();
        now_ = kStart;
        start();
        turnOn();
        form1_->EventList.Assign({kEvent, kLater});
        tickUntilSent(1);  // the five-minute one
        // Snoozed a minute later, so the snoozed one falls a minute after the at-time one.
        tickFor(60);
        // No minutes are given, so the default applies. Pressed at about 08:06, it comes due at
        // about 08:11.
        notifier_.Snooze(0);
        c.change(*form1_);
        // Runs to about 08:10:10, past the at-time reminder. The counts are taken only after that,
        // so ordinary reminders, including those of an edited record, do not mix with the snoozed
        // one.
        tickFor(250);
        const std::size_t sent = notifier_.sent.size();
        const std::size_t boxes = dialogs_.messages.size();
        // 46 ticks, or 69 s, reach about 08:11:19 and so cover the due time.
        tickFor(70);
        EXPECT_EQ(notifier_.sent.size() - sent, c.more);
        EXPECT_EQ(dialogs_.messages.size() - boxes, c.more);
        if (c.more == 1) {
            EXPECT_EQ(notifier_.sent.back().body, kEventBody);
        }
    }
}

TEST_F(DesktopTest, DismissedNotificationCanNoLongerBeSnoozed) {
    turnOn();
    form1_->EventList.Assign({kEvent});
    tickUntilSent(1);
    notifier_.Dismiss(0);
    // The notification is still in the sent list, so it can be answered by index, but its
    // dismissal has already used up the reminder.
    notifier_.Snooze(0);
    tickFor(600);
    // The at-time one only.
    EXPECT_EQ(notifier_.sent.size(), 2u);
}

TEST_F(DesktopTest, OpenShowsTheRecordSelectedWithItsContentEvenWhenAFilterHidIt) {
    form1_->show();
    // Activation and highlighting are checked further down, so the window has to be on screen
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form1_.get()));
    turnOn();
    form1_->EventList.Assign({kEarlier, kEvent, kLater});
    form1_->ShowList(form1_->EventList);
    tickUntilSent(1);

    struct Case {
        const char* name;
        const char* findTheme;  // nullptr: the whole list is shown
        std::size_t shownLines;
        // One more than the record's place among those shown, counted from zero: kEvent is second
        // of three, giving 2, and alone under a find it gives 1.
        int line;
    };
    const Case cases[] = {
        {"the whole list shown", nullptr, 3, 2},
        {"a find that shows it", "Сов", 1, 1},
        {"a find that hides it", "Обед", 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form1_->ShowList(form1_->EventList);
        if (c.findTheme != nullptr) {
            // Find asks for its theme through the input box, so the answer is queued before the
            // trigger.
            dialogs_.inputAnswers = {QString::fromUtf8(c.findTheme)};
            form1_->Find->trigger();
        }
        // Content and selection left by the case before would let the checks pass without Open()
        // doing anything.
        form1_->Memo2->clear();
        form1_->SelectedLine = 0;
        notifier_.sent.push_back(notifier_.sent.at(0));
        // Each case gets a ticket of its own, so one case's answer does not depend on what an
        // earlier one did with its ticket.
        notifier_.sent.back().ticket = form1_->Snoozes.Remember(kEvent);
        notifier_.Open(notifier_.sent.size() - 1);
        EXPECT_EQ(form1_->Memo1Lines->RecordCount(), c.shownLines);
        EXPECT_EQ(form1_->SelectedLine, c.line);
        // The first 25 characters are the date and time columns: 10 for the date, 5 spaces, 5 for
        // the time and 5 spaces.
        EXPECT_EQ(form1_->Memo1Lines->LineText(c.line).substr(0, 25), kEvent.substr(0, 25));
        EXPECT_EQ(form1_->Memo2->toPlainText(), QString::fromUtf8("Комната <5> & \"зал\"\nотчёт"));
        QTest::qWait(20);  // the window's activation, which clears a highlight, comes first
        EXPECT_EQ(highlighted(), c.line);
        EXPECT_TRUE(form1_->isVisible());
    }

    // A record that went since: the window comes up and nothing else changes.
    const std::size_t gone = notifier_.sent.size();
    notifier_.sent.push_back(notifier_.sent.at(0));
    // The ticket itself is valid, but its record is not in the list, as if it had been deleted
    // after the notification went out.
    notifier_.sent.back().ticket =
        form1_->Snoozes.Remember(test::cp("01.01.2027     10:00     x$$"));
    // The last case left 2 here, so a stray selection of that line would show up as a change.
    form1_->SelectedLine = 1;
    notifier_.Open(gone);
    EXPECT_EQ(form1_->SelectedLine, 1);
    EXPECT_TRUE(dialogs_.errors.empty());
}

TEST_F(DesktopTest, WithoutAServerTheUserIsToldOnceAndTheKindsGoOn) {
    notifier_.serverAnswers = false;
    turnOn();
    // Turning the item on is what asks the desktop, before any reminder is due.
    EXPECT_EQ(notifier_.probes, 1);
    const std::vector<QString> told = {QStringLiteral("Рабочий стол не показывает уведомления")};
    EXPECT_EQ(dialogs_.messages, told);
    form1_->EventList.Assign({kEvent});
    tickFor(750);
    // Both reminders were still offered to the desktop, and came as boxes; nothing told again.
    EXPECT_EQ(notifier_.sent.size(), 2u);
    EXPECT_EQ(dialogs_.messages, (std::vector<QString>{told[0], kEventText, kEventText}));
    // The item stays usable: off and on again asks the desktop again but tells nothing more.
    form1_->N22->trigger();
    EXPECT_FALSE(form1_->NoticeMsg->isChecked());
    form1_->N22->trigger();
    EXPECT_TRUE(form1_->NoticeMsg->isChecked());
    EXPECT_EQ(notifier_.probes, 2);
    EXPECT_EQ(dialogs_.messages.size(), 3u);
}

TEST_F(DesktopTest, TheItemAndItsTwinCarryTheCheckMarkTogether) {
    EXPECT_EQ(CaptionShown(form1_->NoticeMsg->text()),
              QStringLiteral("Уведомления рабочего стола"));
    EXPECT_EQ(CaptionShown(form1_->N22->text()), QStringLiteral("Уведомления рабочего стола"));
    EXPECT_TRUE(form1_->N16->actions().contains(form1_->NoticeMsg));
    EXPECT_TRUE(form1_->PopupMenu1->actions().contains(form1_->N22));
    struct Step {
        const char* name;
        QAction* TForm1::*item;
        bool on;
    };
    // Going on by one item and off by the other proves that both share one state. With separate
    // states, the second step would turn the twin on instead of off.
    const Step steps[] = {
        {"on from the main menu", &TForm1::NoticeMsg, true},
        {"off from the context menu", &TForm1::N22, false},
        {"on from the context menu", &TForm1::N22, true},
        {"off from the main menu", &TForm1::NoticeMsg, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        (form1_.get()->*s.item)->trigger();
        EXPECT_EQ(form1_->NoticeMsg->isChecked(), s.on);
        EXPECT_EQ(form1_->N22->isChecked(), s.on);
        // The kind of reminder is not touched.
        EXPECT_TRUE(form1_->TextMsg->isChecked());
        EXPECT_FALSE(form1_->N19->isChecked());
    }
}

TEST_F(DesktopTest, TheSettingIsWrittenOnlyOnceTheItemHasBeenOn) {
    const QString on = kFirstRunFile + QStringLiteral("[Reminders]\r\nDesktopNotifications=1\r\n");
    // Once the item has been used, off is written as an explicit 0 rather than by leaving the
    // section out.
    const QString off = kFirstRunFile + QStringLiteral("[Reminders]\r\nDesktopNotifications=0\r\n");
    struct Case {
        const char* name;
        int clicks;  // times the item is triggered before the close
        QString file;
    };
    const Case cases[] = {
        {"never turned on: the eight lines of a first close", 0, kFirstRunFile},
        {"turned on", 1, on},
        {"turned on and off again", 2, off},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file written by the case before would otherwise be read at start and carry its
        // section into this one.
        QFile::remove(settingsPath());
        start();
        for (int i = 0; i < c.clicks; ++i) {
            form1_->NoticeMsg->trigger();
        }
        form1_->close();
        EXPECT_EQ(QString::fromLatin1(files_.Read(settingsPath())), c.file);
    }
}

TEST_F(DesktopTest, TheItemComesBackOnAtTheNextStart) {
    form1_->NoticeMsg->trigger();
    form1_->close();
    // The trigger above already asked the desktop once; only the question put by the new start
    // should count.
    notifier_.probes = 0;
    start();
    EXPECT_TRUE(form1_->NoticeMsg->isChecked());
    EXPECT_TRUE(form1_->N22->isChecked());
    // Asked at start, so a desktop without a server is told at once.
    EXPECT_EQ(notifier_.probes, 1);
    form1_->EventList.Assign({kEvent});
    tickFor(750);
    EXPECT_EQ(notifier_.sent.size(), 2u);

    // Turned off, it stays off, and the file says so.
    form1_->N22->trigger();
    form1_->close();
    start();
    EXPECT_FALSE(form1_->NoticeMsg->isChecked());
    form1_->close();
    EXPECT_NE(files_.Read(settingsPath()).find("DesktopNotifications=0\r\n"), std::string::npos);
}

// Picks a lead other than the default, follows both reminders through and then restarts to see the
// choice read back. Only the early reminder moves with the lead; the at-time one stays where it
// was.
TEST_F(DesktopTest, TheLeadPickedGivesTheEarlyReminderByKindAndNotificationAndComesBack) {
    struct Case {
        const char* name;
        std::size_t item;      // in "Напоминать за"
        double secondsBefore;  // how far ahead the event is at the first tick
        std::int64_t leadSeconds;
        QString summary;
        QString written;
    };
    const Case cases[] = {
        {"15 minutes", 2, 1000, 900, QStringLiteral("Orvenda: через 15 минут"),
         QStringLiteral("LeadMinutes=15\r\n")},
        {"1 day", 5, 86500, 86400, QStringLiteral("Orvenda: через 1 день"),
         QStringLiteral("LeadMinutes=1440\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(settingsPath());
        start();
        dialogs_.messages.clear();
        notifier_.sent.clear();
        ASSERT_EQ(form1_->LeadItems.size(), 6u);
        EXPECT_TRUE(form1_->LeadItems[0]->isChecked());  // 5 минут until the user picks
        // One submenu in both menus: one check mark.
        EXPECT_TRUE(form1_->N16->actions().contains(form1_->LeadMenu->menuAction()));
        EXPECT_TRUE(form1_->PopupMenu1->actions().contains(form1_->LeadMenu->menuAction()));
        form1_->LeadItems[c.item]->trigger();
        EXPECT_FALSE(form1_->LeadItems[0]->isChecked());
        turnOn();
        // The clock is set from the event backwards, 100 s before the lead is reached in both
        // cases, so the early reminder is still to come at the first tick.
        now_ = RecordMoment(kEvent) - c.secondsBefore * kSecond;
        form1_->EventList.Assign({kEvent});
        tickUntilSent(1, c.secondsBefore);
        EXPECT_EQ(notifier_.sent[0].summary, c.summary);
        EXPECT_FALSE(notifier_.sent[0].critical);
        // Ticks do not land on the exact second: from 1000 s ahead, they fall at 901 s and then
        // 899.5 s before the event, so either neighbouring whole second is accepted.
        EXPECT_TRUE(form1_->SecondsLeft == c.leadSeconds ||
                    form1_->SecondsLeft == c.leadSeconds - 1)
            << form1_->SecondsLeft;
        ASSERT_EQ(dialogs_.messages.size(), 1u);
        EXPECT_EQ(dialogs_.messages[0], kEventText);
        // The at-time reminder lies a whole lead further on, up to 86400 s, far beyond the default
        // limit of 900 s; ten seconds are added as slack.
        tickUntilSent(2, c.leadSeconds + 10);
        EXPECT_EQ(notifier_.sent[1].summary, QStringLiteral("Orvenda: сейчас"));
        EXPECT_EQ(dialogs_.messages.size(), 2u);

        form1_->close();
        EXPECT_NE(QString::fromLatin1(files_.Read(settingsPath())).indexOf(c.written), -1);
        start();
        EXPECT_TRUE(form1_->LeadItems[c.item]->isChecked());
        EXPECT_EQ(form1_->Lead().Seconds(), c.leadSeconds);
        form1_->close();
    }
}

// Notifications are counted per event, boxes only for the event the window has chosen. Both lists
// therefore give four notifications, while the number of boxes differs.
TEST_F(DesktopTest, EveryEventGetsItsNotificationsWhileTheBoxesFollowTheChosenOne) {
    const std::string twin = test::cp("22.12.2026     08:10     Двойник$$");
    const std::string soon = test::cp("22.12.2026     08:13     Следом$$");
    struct Case {
        const char* name;
        RecordList list;
        std::size_t boxes;  // the chosen event's two, and the next choice's that it still sees
    };
    const Case cases[] = {
        {"two events at the same moment", {kEvent, twin}, 2},
        // The second is chosen only when the first has passed, its lead long gone: one box.
        {"two events three minutes apart", {kEvent, soon}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        if (!form1_->NoticeMsg->isChecked()) {  // the first close wrote it on
            turnOn();
        }
        notifier_.sent.clear();
        dialogs_.messages.clear();
        now_ = kStart;
        form1_->EventList.Assign(c.list);
        // Runs to 08:15, past the later event at 08:13.
        tickFor(900);
        ASSERT_EQ(notifier_.sent.size(), 4u);
        QStringList summaries;
        QStringList bodies;
        for (const DesktopNotice& n : notifier_.sent) {
            summaries << n.summary;
            // The first line of the body holds date, time and theme, which is enough to tell the
            // events apart.
            bodies << n.body.section(QLatin1Char('\n'), 0, 0);
        }
        for (const std::string& record : c.list) {
            const QString heading = FromCp1251(std::string(RecordDateText(record)) + " " +
                                               std::string(RecordTimeText(record)) + " " +
                                               std::string(RecordTheme(record)));
            EXPECT_EQ(bodies.count(heading), 2) << heading.toStdString();
        }
        EXPECT_EQ(summaries.count(QStringLiteral("Orvenda: через 5 минут")), 2);
        EXPECT_EQ(summaries.count(QStringLiteral("Orvenda: сейчас")), 2);
        EXPECT_EQ(dialogs_.messages.size(), c.boxes);
        // Of two events at the same moment, the one listed first is chosen.
        EXPECT_EQ(dialogs_.messages[0], kEventText);
        form1_->close();
    }
}

TEST_F(DesktopTest, TrayTipFollowsTheNextEventAndAClickBringsTheWindowUp) {
    EXPECT_EQ(tray_.tip, QStringLiteral("Событий нет"));
    EXPECT_FALSE(tray_.icon.isNull());
    form1_->EventList.Assign({kEvent, kLater});
    // The tip lags one tick behind the choice, hence the second tick before it is checked.
    tick();  // the choice is made
    tick();
    EXPECT_EQ(tray_.tip, QStringLiteral("Следующее событие: 22.12.2026 08:10 Совещание"));
    // 401 ticks, or 601.5 s, on top of the 3 s already run put the clock at about 08:10:04.
    tickFor(602);  // past the first event: the next tick counts to the second
    tick();
    EXPECT_EQ(tray_.tip, QStringLiteral("Следующее событие: 22.12.2026 09:00 Обед"));
    form1_->EventList.Clear();
    tick();
    EXPECT_EQ(tray_.tip, QStringLiteral("Событий нет"));

    form1_->showMinimized();
    tray_.Click();
    EXPECT_TRUE(form1_->isVisible());
    EXPECT_FALSE(form1_->isMinimized());
}

// Covers a gap in the ticks that swallows both the early and the at-time moment of an event. Only
// the at-time reminder is made up for; the missed early one is not sent late.
TEST_F(DesktopTest, WakingRunsATickAtOnceAndNothingComesTwice) {
    turnOn();
    form1_->EventList.Assign({kEvent, kLater});
    tickFor(30);
    // Asleep through the event: no tick for 20 minutes, then logind says the machine is up.
    now_ += 20 * 60 * kSecond;
    // The clock stands at 08:20:30, more than ten minutes past the event. No tick() is called
    // here, so what follows can come only from the wake signal.
    sleep_.Wake();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0], kEventText);
    ASSERT_EQ(notifier_.sent.size(), 1u);
    EXPECT_EQ(notifier_.sent[0].summary, QStringLiteral("Orvenda: сейчас"));
    // The same tick has already moved on to the next event, which is why later ticks do not bring
    // the passed one again.
    EXPECT_EQ(form1_->NextEvent.record, kLater);
    // The timer's own tick right after, and a second wake signal, give nothing more.
    tick();
    sleep_.Wake();
    tickFor(30);
    EXPECT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(notifier_.sent.size(), 1u);
}

}  // namespace
}  // namespace orvenda
