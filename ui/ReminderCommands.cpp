// The reminder timer and the choice of how reminders arrive.
#include <QAction>
#include <QLabel>
#include <algorithm>
#include <vector>

#include "core/EventSchedule.h"
#include "core/ReminderRule.h"
#include "core/Snooze.h"
#include "platform/Codec.h"
#include "platform/FileNameText.h"
#include "platform/Guard.h"
#include "platform/ProgramFolder.h"
#include "platform/ReminderOutlet.h"
#include "storage/ProfileFile.h"
#include "ui/KestorUnit.h"

namespace orvenda {
namespace {

// The kind in force, tested in the menu's order.
ReminderKind kindInForce(const TForm1& form) {
    if (form.TextMsg->isChecked()) {
        return ReminderKind::Text;
    }
    if (form.MuzicMsg->isChecked()) {
        return ReminderKind::Sound;
    }
    return ReminderKind::Program;
}

}  // namespace

void TForm1::TimerTimer() {
    // Everything the tick decides is written before any delivery: the text box runs a nested
    // loop in which later ticks go on, and they must find this tick finished.
    const Moment now = clock_();
    extendOncePerDay(now);  // the first tick of a new day takes the series a day further
    const TickResult tick =
        RunTick(EventList.Records(), EventList.Generation(), now, NextEvent, reminderTicks, Lead());
    SecondsLeft = tick.secondsLeft;
    if (tick.label) {
        Label1->setText(QString::fromStdString(*tick.label));
        Label1->adjustSize();
    }
    struct Due {
        EventRecord record;
        ReminderWhen when;
        std::string text;
    };
    // The box, sound or program follow the chosen event; notifications go out for every event
    // of the list, and for the chosen one too when it is no longer in the list (another list
    // was opened while it lay ahead).
    std::vector<Due> due;
    std::vector<DueNotice> notices;
    if (NoticeMsg->isChecked()) {
        notices = NoticeTimes.Tick(EventList.Records(), EventList.Generation(), now, Lead());
    } else {
        NoticeTimes.Reset();
    }
    if (tick.reminder) {
        due.push_back({tick.reminder->record, tick.reminder->when, tick.reminder->text});
        const RecordsView list = EventList.Records();
        if (NoticeMsg->isChecked() &&
            std::find(list.begin(), list.end(), tick.reminder->record) == list.end()) {
            notices.push_back({tick.reminder->record, tick.reminder->when});
        }
    }
    // A step over several events of a followed list: the ones before the latest are told as
    // missed, and the chosen event's late reminder is its own.
    std::vector<EventRecord> missed;
    if (FollowsCurrentList()) {
        missed = PassedBeforeLatest(EventList.Records(), lastTick_, now);
        if (tick.reminder && tick.reminder->when == ReminderWhen::AtTime) {
            std::erase(missed, tick.reminder->record);
        }
        std::erase_if(notices, [&](const DueNotice& n) {
            return n.when == ReminderWhen::AtTime &&
                   std::find(missed.begin(), missed.end(), n.record) != missed.end();
        });
    }
    lastTick_ = now;
    for (EventRecord& record : Snoozes.TakeDue(now, EventList.Records())) {
        std::string text = ReminderText(record);
        if (NoticeMsg->isChecked()) {
            notices.push_back({record, ReminderWhen::Snoozed});
        }
        due.push_back({std::move(record), ReminderWhen::Snoozed, std::move(text)});
    }
    updateTrayIcon(now);
    // From here on nothing of the tick is written; the notifications go out before any box can
    // hold the tick, and the due reminders come before the error box, so a failed renewal never
    // holds them back.
    const std::vector<bool> mine = claimNotices(notices);
    for (std::size_t i = 0; i < notices.size(); ++i) {
        if (mine[i]) {
            sendNotice(notices[i].record, notices[i].when);
        }
    }
    for (const Due& d : due) {
        deliverByKind(d.text, d.record);
    }
    showMissed(std::move(missed));
    if (tick.errorToShow) {
        // Like the reminder box, the error box lets the next ticks run.
        ShowErrorMessageNoWait(tick.errorToShow->c_str());
    }
}

void TForm1::deliverByKind(const std::string& reminderText, std::string_view record) {
    ReminderKind kind = kindInForce(*this);
    if (kind == ReminderKind::Program) {
        const std::string program = ReminderProgramPath;
        const bool started = !program.empty() && CurrentReminderOutlet().StartProgram(program);
        kind = ChooseDelivery(kind, started);
    }
    switch (kind) {
        case ReminderKind::Text:
            // The box must not hold up the next ticks: they count on and may open the
            // at-time box on top of a five-minute box still standing.
            CurrentDialogs().ShowMessageNoWait(FromCp1251(reminderText));
            break;
        case ReminderKind::Sound:
            CurrentReminderOutlet().PlaySound(
                ChooseSoundFile(ProgramFolder(), ProgramDataFolder(),
                                [](const std::string& path) { return FileExists(path); }),
                FromCp1251(ReminderSoundTitle(record)));
            break;
        case ReminderKind::Program:
            break;
    }
}

void TForm1::TextMsgClick() {
    TextMsg->setChecked(true);
    N19->setChecked(true);
}

void TForm1::MuzicMsgClick() {
    MuzicMsg->setChecked(true);
    N20->setChecked(true);
}

void TForm1::ExeMsgClick() {
    ExeMsg->setChecked(true);
    N21->setChecked(true);
    if (const auto path = CurrentDialogs().RunFileDialog(this, OpenDialog2)) {
        // A file system name, not a record text: kept in the system's own encoding so that
        // any name the dialog can show can also be started.
        ReminderProgramPath = FileNameBytes(*path);
    }
}

}  // namespace orvenda

namespace orvenda {

void TForm1::LeadClick(std::int32_t minutes) {
    const ReminderSpan lead = LeadOfMinutes(minutes);
    checkLead(lead);
    settings_.leadMinutes = lead.minutes;
}

ReminderSpan TForm1::Lead() const {
    for (const QAction* item : LeadItems) {
        if (item->isChecked()) {
            return LeadOfMinutes(item->data().toInt());
        }
    }
    return kDefaultLead;
}

void TForm1::checkLead(const ReminderSpan& lead) {
    for (QAction* item : LeadItems) {
        if (item->data().toInt() == lead.minutes) {
            item->setChecked(true);
        }
    }
}

}  // namespace orvenda
