// "Напоминать, когда программа закрыта" in the window: the lists it follows, the service's
// start at close and its autostart entry, the record shared with the service, and the box of
// events missed while nothing reminded.
#include <gtest/gtest.h>
#include <QAction>
#include <QFile>
#include <QMenu>

#include "core/Conversions.h"
#include "platform/Codec.h"
#include "storage/GivenReminders.h"
#include "storage/SaveJournal.h"
#include "tests/ui/OwnFolders.h"
#include "tests/ui/ScriptedDesktop.h"
#include "tests/ui/TempFiles.h"
#include "tests/ui/WindowTest.h"
#include "ui/FileNames.h"
#include "ui/KestorUnit.h"

namespace orvenda {
namespace {

constexpr double kSecond = 1.0 / 86400.0;
const std::string kFirst = "22.12.2026     08:10     First$$one";
const std::string kSecondEvent = "22.12.2026     08:20     Second$$two";

class RemindWhenClosedTest : public test::WindowTest {
  protected:
    void SetUp() override {
        test::UseFoldersIn(files_, [this] { ++starts_; });
        makeWindows();
        stopTimer();
        list_ = files_.Native(QStringLiteral("list.ovd"));
        test::TempFiles::Write(files_.Path(QStringLiteral("list.ovd")),
                               kFirst + "\r\n" + kSecondEvent + "\r\n");
    }
    void TearDown() override {
        WindowTest::TearDown();
        test::LeaveFolders();
    }
    void open() {
        dialogs_.fileAnswers = {QString::fromStdString(list_)};
        form1_->Open->trigger();
    }
    std::string state() const { return PrivateStateFolder(); }
    QString entry() const {
        return files_.Path(
            QStringLiteral("config/autostart/io.github.orvenda.Orvenda-reminders.desktop"));
    }

    test::TempFiles files_;
    test::ScriptedNotifier notifier_;
    test::ScriptedSleep sleep_;
    std::string list_;
    int starts_ = 0;
};

TEST_F(RemindWhenClosedTest, OnItFollowsTheSavedListStartsTheServiceAtCloseAndOffUndoesIt) {
    // One item in both menus, right before the notifications item.
    EXPECT_TRUE(form1_->N16->actions().contains(form1_->RemindClosed));
    EXPECT_TRUE(form1_->PopupMenu1->actions().contains(form1_->RemindClosed));
    EXPECT_FALSE(form1_->RemindClosed->isChecked());
    open();
    form1_->RemindClosed->trigger();
    form1_->Save->trigger();
    EXPECT_EQ(ReadFollowedLists(state()), std::vector<std::string>{RealPathOf(list_)});
    EXPECT_TRUE(form1_->FollowsCurrentList());
    EXPECT_TRUE(ListOpenInWindow(state(), RealPathOf(list_)));
    EXPECT_NE(test::TempFiles::Read(entry()).find(" --reminders\n"), std::string::npos);
    form1_->close();
    EXPECT_EQ(starts_, 1);
    EXPECT_FALSE(ListOpenInWindow(state(), RealPathOf(list_)));  // the service's to remind now
    EXPECT_NE(test::TempFiles::Read(files_.Path(QStringLiteral("kestor.ini")))
                  .find("RemindWhenClosed=1\r\n"),
              std::string::npos);

    // Back on at the next start; turned off, nothing is followed and nothing starts.
    makeWindows();
    stopTimer();
    EXPECT_TRUE(form1_->RemindClosed->isChecked());
    form1_->RemindClosed->trigger();
    EXPECT_TRUE(ReadFollowedLists(state()).empty());
    EXPECT_FALSE(QFile::exists(entry()));
    form1_->close();
    EXPECT_EQ(starts_, 1);
}

TEST_F(RemindWhenClosedTest, AFollowedListTheWindowLetsGoOfIsTheServicesAtOnce) {
    open();
    form1_->RemindClosed->trigger();
    form1_->Save->trigger();
    EXPECT_EQ(starts_, 0) << "the only followed list is open here";
    test::TempFiles::Write(files_.Path(QStringLiteral("other.ovd")), kSecondEvent + "\r\n");
    dialogs_.fileAnswers = {files_.Path(QStringLiteral("other.ovd"))};
    form1_->Open->trigger();
    EXPECT_FALSE(form1_->FollowsCurrentList());
    EXPECT_EQ(starts_, 1) << "another list opened";
    open();
    EXPECT_TRUE(form1_->FollowsCurrentList());
    EXPECT_EQ(starts_, 1) << "the followed list is back here";
}

TEST_F(RemindWhenClosedTest, AReminderTheServiceGaveIsNotGivenAgainByTheWindow) {
    open();
    form1_->RemindClosed->trigger();
    form1_->Save->trigger();
    form1_->NoticeMsg->trigger();
    // The service gave the early one of the first event before the window had the list.
    GivenReminders(state()).Claim({{GivenKind::Early, RecordMoment(kFirst), EventTextHash(kFirst)}},
                                  now_);
    for (int i = 0; i < 830; ++i) {  // to 08:20:45
        form1_->TimerTimer();
        now_ += 1.5 * kSecond;
    }
    QStringList sent;
    for (const DesktopNotice& n : notifier_.sent) {
        sent << n.summary + QLatin1Char(' ') +
                    n.body.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char(' '), 2, 2);
    }
    EXPECT_EQ(sent, (QStringList{QStringLiteral("Orvenda: сейчас First"),
                                 QStringLiteral("Orvenda: через 5 минут Second"),
                                 QStringLiteral("Orvenda: сейчас Second")}));
    // What the window gave is in the record, for the service.
    EXPECT_EQ(GivenReminders(state()).Given(
                  {{GivenKind::AtTime, RecordMoment(kSecondEvent), EventTextHash(kSecondEvent)}}),
              std::vector<bool>{true});
}

TEST_F(RemindWhenClosedTest, EventsThatPassedWhileNothingRemindedAreToldOnceInOneBox) {
    open();
    form1_->RemindClosed->trigger();
    form1_->Save->trigger();
    form1_->close();
    // Nothing ran from 08:00 to 08:30; the first event's at-time reminder had been given.
    GivenReminders(state()).Claim(
        {{GivenKind::AtTime, RecordMoment(kFirst), EventTextHash(kFirst)}}, now_);
    GivenReminders(state()).MarkRan(now_);
    now_ += 1800 * kSecond;
    makeWindows();
    stopTimer();
    dialogs_.messages.clear();
    open();
    EXPECT_EQ(dialogs_.messages, std::vector<QString>{QStringLiteral(
                                     "Orvenda: пропущено событий: 1\n22.12.2026 08:20 Second")});
    open();
    EXPECT_EQ(dialogs_.messages.size(), 1u);
}

TEST_F(RemindWhenClosedTest, AWindowStartedWithNoListToldWhatPassedInTheFollowedListsOnce) {
    open();
    form1_->RemindClosed->trigger();
    form1_->Save->trigger();
    form1_->close();
    now_ += 1800 * kSecond;  // nothing ran from 08:00 to 08:30
    makeWindows();
    stopTimer();
    dialogs_.messages.clear();
    form1_->TellMissedAtStart();
    EXPECT_EQ(dialogs_.messages, std::vector<QString>{QStringLiteral(
                                     "Orvenda: пропущено событий: 2\n"
                                     "22.12.2026 08:10 First\n22.12.2026 08:20 Second")});
    EXPECT_TRUE(notifier_.sent.empty()) << "notifications are off";
    // Neither the list opened now nor the next start tells them again.
    open();
    form1_->close();
    makeWindows();
    stopTimer();
    form1_->TellMissedAtStart();
    EXPECT_EQ(dialogs_.messages.size(), 1u);
}

TEST_F(RemindWhenClosedTest, AWakeOverThreeEventsRemindsOfTheLatestAndTellsTheOneBetween) {
    const std::string third = "22.12.2026     08:30     Third$$three";
    test::TempFiles::Write(files_.Path(QStringLiteral("list.ovd")),
                           kFirst + "\r\n" + kSecondEvent + "\r\n" + third + "\r\n");
    open();
    form1_->RemindClosed->trigger();
    form1_->Save->trigger();
    form1_->NoticeMsg->trigger();
    form1_->TimerTimer();
    now_ += kSecond;
    form1_->TimerTimer();  // 08:00:01, the first event chosen
    dialogs_.messages.clear();
    now_ = EncodeMoment({2026, 12, 22, 8, 35, 0, 0});  // the machine slept through all three
    sleep_.Wake();
    QStringList sent;
    for (const DesktopNotice& n : notifier_.sent) {
        sent << n.summary + QLatin1Char('|') + n.body;
    }
    // The chosen event's box comes late as before; the latest comes late as a notification; the
    // one between is over, told in the missed box and notification.
    EXPECT_EQ(sent, (QStringList{QStringLiteral("Orvenda: сейчас|22.12.2026 08:10 First\none"),
                                 QStringLiteral("Orvenda: сейчас|22.12.2026 08:30 Third\nthree"),
                                 QStringLiteral("Orvenda: пропущено событий: 1|"
                                                "22.12.2026 08:20 Second")}));
    ASSERT_EQ(dialogs_.messages.size(), 2u);
    EXPECT_TRUE(dialogs_.messages[0].startsWith(QStringLiteral("22.12.2026     08:10     First")))
        << dialogs_.messages[0].toStdString();
    EXPECT_EQ(dialogs_.messages[1],
              QStringLiteral("Orvenda: пропущено событий: 1\n22.12.2026 08:20 Second"));
    // Told once: neither a later tick nor a service starting now tells it again.
    now_ += kSecond;
    form1_->TimerTimer();
    EXPECT_EQ(dialogs_.messages.size(), 2u);
    EXPECT_TRUE(GivenReminders(state()).ClaimMissed({kSecondEvent, third}, now_).empty());
}

}  // namespace
}  // namespace orvenda
