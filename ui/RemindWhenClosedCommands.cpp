// "Напоминать, когда программа закрыта": the lists saved with it on are followed by the reminder
// service (kestor --reminders), started when the window closes and at login; the window and
// the service share one record of the reminders given.
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QProcess>
#include <algorithm>

#include "core/Conversions.h"
#include "core/ReminderNotice.h"
#include "platform/Codec.h"
#include "platform/DesktopIdentity.h"
#include "platform/DesktopNotifier.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/ProgramFolder.h"
#include "storage/AutostartEntry.h"
#include "storage/EventScheduleFile.h"
#include "storage/GivenReminders.h"
#include "storage/SaveJournal.h"
#include "storage/SettingsLocation.h"
#include "storage/UserFolders.h"
#include "ui/FileNames.h"
#include "ui/KestorUnit.h"

namespace orvenda {
namespace {

std::function<void()> serviceStarter;

std::string serviceEntryPath() {
    return UserAutostartFolder() + DesktopId().toStdString() + "-reminders.desktop";
}

std::string serviceEntryText() {
    std::string text =
        "[Desktop Entry]\nType=Application\nName=Orvenda: "
        "\xD0\xBD\xD0\xB0\xD0\xBF\xD0\xBE\xD0\xBC\xD0\xB8\xD0\xBD\xD0\xB0\xD0\xBD"
        "\xD0\xB8\xD1\x8F\n";  // "напоминания", UTF-8 as entries are
    text += "Exec=" + ExecArgument(ProgramFile()) + " --reminders\n";
    text += "Icon=" + DesktopId().toStdString() + "\n";
    text += "NoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
    return text;
}

}  // namespace

void SetReminderServiceStarter(std::function<void()> starter) {
    serviceStarter = std::move(starter);
}

void StartReminderService() {
    if (serviceStarter) {
        serviceStarter();
        return;
    }
    QProcess::startDetached(QCoreApplication::applicationFilePath(),
                            {QStringLiteral("--reminders")});
}

void TForm1::createRemindWhenClosed() {
    RemindClosed = new QAction(QStringLiteral("Напоминать, &когда программа закрыта"), this);
    RemindClosed->setCheckable(true);
    // One item in both menus: one check mark. The notifications item stays last in each.
    N16->insertAction(NoticeMsg, RemindClosed);
    PopupMenu1->insertAction(N22, RemindClosed);
    connect(RemindClosed, &QAction::triggered, this,
            [this] { Guarded([&] { RemindWhenClosedClick(); }); });
}

void TForm1::RemindWhenClosedClick() {
    const bool on = RemindClosed->isChecked();
    settings_.remindWhenClosed = on;
    const std::string folder = PrivateStateFolder();
    const std::string entry = serviceEntryPath();
    if (on) {
        // The lists to follow are kept in the state folder: without one nothing is followed.
        if (folder.empty()) {
            CurrentDialogs().ShowMessage(QString::fromStdString(StateFolderTrouble()));
        }
        followCurrentList(true);
        WithShownFileNames([&] {
            MakeFolderFor(entry);
            WriteAutostartEntry(entry, serviceEntryText());
        });
        return;
    }
    openListLock_ = {};
    // The service sees that no list is followed and ends itself.
    if (!folder.empty()) {
        FollowNoList(folder);
    }
    WithShownFileNames([&] { RemoveAutostartEntry(entry); });
}

void TForm1::followCurrentList(bool saved) {
    openListLock_ = {};
    if (!RemindClosed->isChecked()) {
        return;
    }
    const std::string folder = PrivateStateFolder();
    if (folder.empty()) {
        return;
    }
    const std::string path = CurrentFileName.empty() ? std::string() : RealPathOf(CurrentFileName);
    // A list saved with the item on is followed; one opened is held if it is followed already.
    if (saved && !path.empty()) {
        FollowList(folder, path);
    }
    const std::vector<std::string> followed = ReadFollowedLists(folder);
    if (!path.empty() && std::find(followed.begin(), followed.end(), path) != followed.end()) {
        openListLock_ = ListOpenLock(folder, path);
        if (!saved) {
            tellMissed(folder);
        }
    }
    // A followed list this window does not have open is the service's to remind of now, not
    // only once the window closes; a service already running keeps going and the new one ends.
    if (std::any_of(followed.begin(), followed.end(),
                    [&](const std::string& list) { return list != path; })) {
        StartReminderService();
    }
}

void TForm1::tellMissed(const std::string& folder) {
    const Moment now = clock_();
    const std::optional<Moment> since = GivenReminders(folder).TakeLastRan(now);
    if (!since || *since >= now) {
        return;
    }
    std::vector<EventRecord> passed;
    for (const std::string_view record : EventList.Records()) {
        Moment moment = 0;
        if (TryRecordMoment(record, moment) && moment > *since && moment <= now) {
            passed.emplace_back(record);
        }
    }
    showMissed(std::move(passed));
}

void TForm1::TellMissedAtStart() {
    if (!RemindClosed->isChecked()) {
        return;
    }
    const std::string folder = PrivateStateFolder();
    if (folder.empty()) {
        return;
    }
    std::vector<std::string> lists;
    for (std::string& path : ReadFollowedLists(folder)) {
        if (!ListOpenInWindow(folder, path)) {  // another window tells of its own list
            lists.push_back(std::move(path));
        }
    }
    if (lists.empty()) {
        return;
    }
    const Moment now = clock_();
    const std::optional<Moment> since = GivenReminders(folder).TakeLastRan(now);
    if (since && *since < now) {
        showMissed(PassedInListFiles(lists, *since, now));
    }
}

void TForm1::showMissed(std::vector<EventRecord> passed) {
    const std::string folder = PrivateStateFolder();
    if (passed.empty() || folder.empty()) {
        return;
    }
    // Each told once, here or by the service, whichever is first.
    const std::vector<EventRecord> missed =
        GivenReminders(folder).ClaimMissed(std::move(passed), clock_());
    if (missed.empty()) {
        return;
    }
    const ReminderNotice notice = MissedNotice(missed);
    if (NoticeMsg->isChecked()) {
        DesktopNotice out;
        out.summary = FromCp1251(notice.summary);
        out.body = FromCp1251(notice.body);
        out.desktopEntry = DesktopId();
        CurrentDesktopNotifier().Send(out);
    }
    // Like the reminder box, it holds up no tick.
    CurrentDialogs().ShowMessageNoWait(FromCp1251(notice.summary + "\n" + notice.body));
}

bool TForm1::FollowsCurrentList() const {
    return openListLock_.Held();
}

std::vector<bool> TForm1::claimNotices(const std::vector<DueNotice>& notices) {
    std::vector<bool> claimed(notices.size(), true);
    if (!FollowsCurrentList() || notices.empty()) {
        return claimed;
    }
    std::vector<GivenKey> keys;
    for (const DueNotice& n : notices) {
        const GivenKind kind = n.when == ReminderWhen::Early    ? GivenKind::Early
                               : n.when == ReminderWhen::AtTime ? GivenKind::AtTime
                                                                : GivenKind::Snoozed;
        Moment moment = 0;
        TryRecordMoment(n.record, moment);
        keys.push_back({kind, moment, EventTextHash(n.record)});
    }
    // A snoozed reminder is this window's own; the others may have been given by the service.
    std::vector<GivenKey> shared;
    for (const GivenKey& k : keys) {
        if (k.kind != GivenKind::Snoozed) {
            shared.push_back(k);
        }
    }
    const std::vector<bool> fresh = GivenReminders(PrivateStateFolder()).Claim(shared, clock_());
    for (std::size_t i = 0, j = 0; i < keys.size(); ++i) {
        if (keys[i].kind != GivenKind::Snoozed) {
            claimed[i] = fresh[j++];
        }
    }
    return claimed;
}

void TForm1::startServiceAtClose() {
    if (!RemindClosed->isChecked()) {
        return;
    }
    const std::string folder = PrivateStateFolder();
    if (folder.empty() || ReadFollowedLists(folder).empty()) {
        return;
    }
    GivenReminders(folder).MarkRan(clock_());
    openListLock_ = {};
    StartReminderService();
}

}  // namespace orvenda
