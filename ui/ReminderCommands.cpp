// The reminder timer and the choice of how reminders arrive.
#include <QAction>
#include <QFile>
#include <QLabel>

#include "core/ReminderRule.h"
#include "platform/Codec.h"
#include "platform/Guard.h"
#include "platform/ProgramFolder.h"
#include "platform/ReminderOutlet.h"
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
    // Everything the tick decides is written before any delivery, so a tick that runs inside
    // another command's box finds nothing of this one half done.
    const TickResult tick =
        RunTick(EventList.Records(), EventList.Generation(), clock_(), NextEvent, reminderTicks);
    SecondsLeft = tick.secondsLeft;
    if (tick.label) {
        Label1->setText(QString::fromStdString(*tick.label));
        Label1->adjustSize();
    }
    // From here on nothing of the tick is written; the due reminder comes before the error box,
    // so a failed renewal never holds it back.
    if (tick.reminder) {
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
                CurrentDialogs().ShowMessageNoWait(FromCp1251(tick.reminder->text));
                break;
            case ReminderKind::Sound:
                CurrentReminderOutlet().PlaySound(SoundFilePath(ProgramFolder()));
                break;
            case ReminderKind::Program:
                break;
        }
    }
    if (tick.errorToShow) {
        ShowErrorMessage(tick.errorToShow->c_str());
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
        ReminderProgramPath = QFile::encodeName(*path).toStdString();
    }
}

}  // namespace orvenda
