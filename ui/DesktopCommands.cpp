// Talking to the desktop: the notifications item, the answers to notifications, the tray icon
// and the machine waking from sleep.
#include <QAction>
#include <algorithm>

#include "core/ReminderNotice.h"
#include "platform/Codec.h"
#include "platform/DesktopIdentity.h"
#include "platform/DesktopNotifier.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/Pictures.h"
#include "platform/SleepWatcher.h"
#include "platform/TrayIcon.h"
#include "ui/KestorUnit.h"
#include "ui/RecordListView.h"
#include "ui/TextAreas.h"

namespace orvenda {
namespace {

QIcon programIcon() {
    return ProgramIcon();
}

QString desktopEntry() {
    return DesktopId();
}

}  // namespace

void TForm1::connectDesktop() {
    DesktopNotifier& notifier = CurrentDesktopNotifier();
    connect(&notifier, &DesktopNotifier::SnoozePressed, this,
            [this](std::uint64_t t, std::int32_t minutes) {
                Guarded([&] { NoticeSnoozed(t, minutes); });
            });
    connect(&notifier, &DesktopNotifier::OpenPressed, this,
            [this](std::uint64_t t) { Guarded([&] { NoticeOpened(t); }); });
    connect(&notifier, &DesktopNotifier::Dismissed, this,
            [this](std::uint64_t t) { Guarded([&] { NoticeDismissed(t); }); });
    connect(&notifier, &DesktopNotifier::Unavailable, this,
            [this] { Guarded([&] { NoticesUnavailable(); }); });
    connect(&CurrentTrayIcon(), &TrayIcon::Clicked, this,
            [this] { Guarded([&] { TrayIconClick(); }); });
    connect(&CurrentSleepWatcher(), &SleepWatcher::Woke, this,
            [this] { Guarded([&] { MachineWoke(); }); });
    updateTrayIcon(clock_());
}

void TForm1::NoticeMsgClick() {
    const bool on = NoticeMsg->isChecked();
    N22->setChecked(on);
    // Written once it has been on: a user who never turned it on keeps the file as it was.
    if (on || settings_.desktopNotices) {
        settings_.desktopNotices = on;
    }
    if (on) {
        // The user hears at once, not at the next reminder, when the desktop shows none.
        CurrentDesktopNotifier().Probe();
    }
}

void TForm1::sendNotice(const EventRecord& record, ReminderWhen when) {
    const ReminderNotice notice = NoticeFor(record, when, Lead());
    DesktopNotice out;
    out.summary = FromCp1251(notice.summary);
    out.body = FromCp1251(notice.body);
    out.critical = notice.critical;
    out.ticket = Snoozes.Remember(record);
    out.desktopEntry = desktopEntry();
    out.icon = programIcon();
    CurrentDesktopNotifier().Send(out);
}

void TForm1::NoticeSnoozed(NoticeTicket ticket, std::int32_t minutes) {
    Snoozes.Press(ticket, clock_(), SnoozeOfMinutes(minutes));
}

void TForm1::NoticeDismissed(NoticeTicket ticket) {
    Snoozes.Forget(ticket);
}

void TForm1::NoticeOpened(NoticeTicket ticket) {
    const auto record = Snoozes.RecordOf(ticket);
    Snoozes.Forget(ticket);
    const bool wasActive = isActiveWindow();
    BringToFront();
    if (!record) {
        return;
    }
    auto lineOf = [this, &record]() -> int {
        const RecordsView shown = shownRecords_;
        const auto it = std::find(shown.begin(), shown.end(), *record);
        if (it == shown.end()) {
            return 0;
        }
        const int line = static_cast<int>(it - shown.begin()) + 1;
        // A filtered line whose record has left EventList stands for nothing any more.
        return RecordOnLine(line) ? line : 0;
    };
    int line = lineOf();
    if (line == 0) {
        if (std::find(EventList.Records().begin(), EventList.Records().end(), *record) ==
            EventList.Records().end()) {
            return;  // deleted or changed since the notification went out
        }
        ShowList(EventList);
        line = lineOf();
    }
    Memo1Click(line);
    Memo1->scrollTo(Memo1Lines->index(line));
    if (!wasActive) {
        pendingHighlight_ = line;
    }
}

void TForm1::NoticesUnavailable() {
    if (noticesAbsenceTold_ || !NoticeMsg->isChecked()) {
        return;
    }
    noticesAbsenceTold_ = true;
    CurrentDialogs().ShowMessage(QStringLiteral("Рабочий стол не показывает уведомления"));
}

void TForm1::TrayIconClick() {
    BringToFront();
}

void TForm1::MachineWoke() {
    // The reminders that fell due during sleep come now, by the rule for late ticks.
    TimerTimer();
}

void TForm1::updateTrayIcon(Moment now) {
    CurrentTrayIcon().Show(programIcon(),
                           FromCp1251(NextEventTip(EventList.Records(), NextEvent, now)));
}

}  // namespace orvenda
