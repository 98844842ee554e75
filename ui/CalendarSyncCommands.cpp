// The calendar on a server: its dialog, "Синхронизировать", the sync after each Save and every
// five minutes. The network runs beside the window; EventList changes only when a whole sync
// has succeeded, like an Import, and the list file is written only by the user's Save.

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include "core/RussianPlural.h"
#include "platform/AccessibleEvents.h"
#include "platform/Codec.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/SecretStore.h"
#include "storage/UserFolders.h"
#include "sync/CalendarSyncJob.h"
#include "ui/CalendarDialog.h"
#include "ui/KestorUnit.h"

namespace orvenda {

namespace {

constexpr int kEveryFiveMinutesMs = 5 * 60 * 1000;
constexpr int kResultShownMs = 30000;

// A result stays in the status bar a while and is said once; the steps before it are only shown.
void showResult(QStatusBar* bar, const QString& text) {
    bar->showMessage(text, kResultShownMs);
    Announce(bar, text);
}

// Empty when the user has no private state folder: then no calendar is kept for a list. A
// reader (make false) does not make the folder just to find nothing in it.
std::string stateFileOf(const std::string& listFile, bool make = true) {
    const std::string folder = make ? PrivateStateFolder() : ExistingPrivateStateFolder();
    return folder.empty() ? std::string() : SyncStateFileName(listFile, folder);
}

// What the password question names: the server the password goes to, with its port when it is
// not the scheme's own.
QString serverOf(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url));
    const int port = parsed.port();
    const bool ownPort = port < 0 || (parsed.scheme() == QLatin1String("https") && port == 443) ||
                         (parsed.scheme() == QLatin1String("http") && port == 80);
    return ownPort ? parsed.host() : parsed.host() + u':' + QString::number(port);
}

// The events the server refused, each with its reason, for the box that names them.
QString RefusedText(const std::vector<CalendarSyncJob::RefusedWrite>& refused) {
    const auto count = static_cast<long long>(refused.size());
    QString text =
        QStringLiteral("Сервер календаря не принял %1 %2:")
            .arg(count)
            .arg(QString::fromUtf8(RussianPluralWord(count, "событие", "события", "событий")));
    for (const auto& r : refused) {
        const RecordFields fields(r.record);
        text += QStringLiteral("\n%1 %2 %3 — %4")
                    .arg(FromCp1251(fields.Date()), FromCp1251(fields.Time()),
                         FromCp1251(fields.Theme()), r.reason);
    }
    return text;
}

// A click on the status bar while the last sync has refused events names them.
class RefusedClick final : public QObject {
  public:
    RefusedClick(QObject* parent, std::function<void()> show)
        : QObject(parent), show_(std::move(show)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease) {
            Guarded(show_);
        }
        return QObject::eventFilter(watched, e);
    }

  private:
    std::function<void()> show_;
};

// One key serves both sessionPasswords_ and the secret store, so a password typed in the dialog is
// the one startSync finds for the same address and user.
QString keyOf(const CalendarLink& link) {
    return PasswordKey(QString::fromStdString(link.url), QString::fromStdString(link.user));
}

}  // namespace

QString SyncResultText(const SyncCounts& counts, int unsendable, int keptLocal, int unknownZone,
                       int notExpanded, int refused) {
    QString text = QStringLiteral("Синхронизировано: +%1 с сервера, +%2 на сервер, −%3")
                       .arg(counts.fromServer)
                       .arg(counts.toServer)
                       .arg(counts.removed);
    if (counts.conflicts > 0) {
        text += QStringLiteral(", изменены с обеих сторон: %1 (сохранены обе версии)")
                    .arg(counts.conflicts);
    }
    if (unsendable > 0) {
        text += QStringLiteral(", не отправлено: %1 (дата или время не читаются)").arg(unsendable);
    }
    if (keptLocal > 0) {
        text += QStringLiteral(", не отправлено: %1 (календарь только для чтения)").arg(keptLocal);
    }
    if (refused > 0) {
        text += QStringLiteral(", не принято сервером: %1").arg(refused);
    }
    // The same words as the import's report.
    if (unknownZone > 0) {
        text += QStringLiteral("; с неизвестным часовым поясом: %1, взяты как местное время")
                    .arg(unknownZone);
    }
    if (notExpanded > 0) {
        text += QStringLiteral(
                    ". Правило повторения слишком сложное, взято только первое "
                    "событие: %1.")
                    .arg(notExpanded);
    }
    return text;
}

void TForm1::connectSync() {
    StatusBar1->installEventFilter(new RefusedClick(this, [this] {
        if (!syncRefused_.isEmpty()) {
            CurrentDialogs().ShowMessage(syncRefused_);
        }
    }));
    SyncTimer = new QTimer(this);
    SyncTimer->setInterval(kEveryFiveMinutesMs);
    connect(SyncAction, &QAction::triggered, this,
            [this] { Guarded([&] { SyncActionExecute(); }); });
    connect(CalendarAction, &QAction::triggered, this,
            [this] { Guarded([&] { CalendarActionExecute(); }); });
    connect(SyncTimer, &QTimer::timeout, this, [this] { Guarded([&] { SyncInBackground(); }); });
}

// The user's own command says why it cannot start, where SyncInBackground gives up silently.
void TForm1::SyncActionExecute() {
    if (!calendar_) {
        CurrentDialogs().ShowMessage(
            QStringLiteral("Для этого списка не задан календарь на сервере "
                           "(Настройки, Календарь на сервере...)"));
        return;
    }
    if (SyncRunning()) {
        CurrentDialogs().ShowMessage(QStringLiteral("Синхронизация уже идёт"));
        return;
    }
    startSync(true);
}

void TForm1::SyncInBackground() {
    if (calendar_ && !SyncRunning()) {
        startSync(false);
    }
}

void TForm1::startSync(bool asked) {
    const QString key = keyOf(calendar_->link);
    if (const auto typed = sessionPasswords_.find(key); typed != sessionPasswords_.end()) {
        runSync(*typed, asked);
        return;
    }
    StatusBar1->showMessage(QStringLiteral("Синхронизация: пароль..."));
    const std::string listFile = calendar_->listFile;
    syncAsking_ = true;
    CurrentSecretStore().ReadPassword(key, [this, key, listFile, asked](
                                               std::optional<QString> password, bool) {
        syncAsking_ = false;
        Guarded([&] {
            if (!calendar_ || calendar_->listFile != listFile || syncJob_) {
                return;  // another list meanwhile
            }
            if (!password) {
                // Nothing in the store, or no store: asked once, kept for this run only.
                password = CurrentSecretStore().AskPassword(
                    this, QStringLiteral("Пароль пользователя %1 на сервере календаря %2:")
                              .arg(QString::fromStdString(calendar_->link.user),
                                   serverOf(calendar_->link.url)));
                if (!password) {
                    showResult(StatusBar1, QStringLiteral("Синхронизация отменена: нет пароля"));
                    return;
                }
                sessionPasswords_.insert(key, *password);
            }
            runSync(*password, asked);
        });
    });
}

void TForm1::runSync(const QString& password, bool asked) {
    const CalendarAccount account{CollectionUrl(QString::fromStdString(calendar_->link.url)),
                                  QString::fromStdString(calendar_->link.user), password};
    syncJob_ =
        new CalendarSyncJob(account, calendar_->state, EventList, syncBinding_, clock_, this);
    syncJob_->SetReminderLead(Lead());
    syncJob_->SetSeries(&Repeats);
    syncJob_->SetListUnchanged(syncedGeneration_ == EventList.Generation() &&
                               SameButForReach(syncedSeries_, Repeats));
    syncJob_->SetRemovalQuestion([](int events) {
        return CurrentDialogs().AskQuestion(
                   QStringLiteral("На сервере удалено %1 %2 календаря. Удалить их и из списка?")
                       .arg(events)
                       .arg(QString::fromUtf8(
                           RussianPluralWord(events, "событие", "события", "событий"))),
                   false) == Dialogs::Answer::Yes;
    });
    connect(syncJob_, &CalendarSyncJob::Progress, this,
            [this](const QString& text) { StatusBar1->showMessage(text); });
    connect(syncJob_, &CalendarSyncJob::Finished, this,
            [this, asked](bool ok, const QString& failure) {
                Guarded([&] { syncFinished(ok, failure, asked); });
            });
    syncJob_->Start();
}

void TForm1::syncFinished(bool ok, const QString& failure, bool asked) {
    CalendarSyncJob* job = syncJob_;
    syncJob_ = nullptr;
    job->deleteLater();
    if (!ok) {
        const QString text = QStringLiteral("Синхронизация не удалась: %1").arg(failure);
        showResult(StatusBar1, text);
        if (asked) {
            CurrentDialogs().ShowMessage(text);
        }
        return;
    }
    if (job->NothingChanged()) {
        StatusBar1->showMessage(SyncResultText(SyncCounts{}, 0), kResultShownMs);
        return;
    }
    SyncCounts counts;
    calendar_->state = ApplyPlan(job->Plan(), EventList, syncBinding_, &counts, &Repeats);
    const QString result =
        SyncResultText(counts, job->Unsendable(), job->KeptLocal(), job->UnknownZone(),
                       job->NotExpanded(), static_cast<int>(job->Refused().size()));
    syncRefused_ = job->Refused().empty() ? QString() : RefusedText(job->Refused());
    // The state on disk always describes the list file as saved: it is written now only when
    // the list still is what the file holds, else with the next Save.
    if (!savedList_.Differs(EventList)) {
        writeCalendarState();
    }
    EventList.Sort();
    // What this sync left, so the next one with nothing changed on either side passes over
    // nothing; the sync's state, even one not yet on disk, is of these very records.
    syncedGeneration_ = EventList.Generation();
    syncedSeries_ = Repeats;
    ShowList(EventList);
    ChooseNextEvent();
    UpdateStatusBar();
    showResult(StatusBar1, result);
    if (asked && !syncRefused_.isEmpty()) {
        CurrentDialogs().ShowMessage(syncRefused_);
    }
}

void TForm1::writeCalendarState() {
    const std::string path = CurrentFileName.empty() ? std::string() : stateFileOf(CurrentFileName);
    if (calendar_ && !path.empty()) {
        calendar_->listFile = CurrentFileName;
        WriteSyncFile(path, *calendar_);
    }
}

void TForm1::attachCalendarOfList() {
    if (syncJob_) {
        syncJob_->Cancel();
        syncJob_->deleteLater();
        syncJob_ = nullptr;
    }
    syncBinding_.Clear();
    syncRefused_.clear();
    syncedGeneration_.reset();
    const std::string path = stateFileOf(CurrentFileName, false);
    calendar_.reset();
    if (!path.empty()) {
        calendar_ = ReadSyncFile(path, CurrentFileName);
    }
    if (calendar_) {
        // So the first edit of the session is an edit of its event, not a delete and an add.
        BindByText(calendar_->state, EventList, syncBinding_);
    }
    armSyncTimer();
}

// Attaching is used for its clean-up: it cancels the job and clears the bindings. It may also read
// the old file's calendar and start the timer, so the calendar is dropped afterwards and the timer
// set again.
void TForm1::detachCalendar() {
    // A new list has nothing in common with the calendar of the file before it.
    attachCalendarOfList();
    calendar_.reset();
    armSyncTimer();
}

void TForm1::afterListWritten() {
    if (!calendar_) {
        // This file's content no longer is what any sync state describes.
        if (const std::string path = stateFileOf(CurrentFileName, false); !path.empty()) {
            RemoveSyncFile(path);
        }
        return;
    }
    writeCalendarState();
    SyncInBackground();
}

// Can be called at any time. Starting a running timer begins its five minutes anew.
void TForm1::armSyncTimer() {
    if (calendar_ && calendar_->link.every5Minutes) {
        SyncTimer->start();
    } else {
        SyncTimer->stop();
    }
}

void TForm1::CalendarActionExecute() {
    if (CurrentFileName.empty()) {
        CurrentDialogs().ShowMessage(
            QStringLiteral("Календарь на сервере задаётся для файла списка: сначала сохраните "
                           "список"));
        return;
    }
    // The calendar of a list is kept in the state folder: without one it could not be kept,
    // and a folder someone else may have made first is never read.
    if (const std::string trouble = StateFolderTrouble(); !trouble.empty()) {
        CurrentDialogs().ShowMessage(QString::fromStdString(trouble));
        return;
    }
    CalendarDialog dialog(this);
    dialog.AllowedClearText = clearTextAllowed_;
    if (calendar_) {
        // Agreed to when it was set.
        dialog.AllowedClearText.insert(OriginOf(QString::fromStdString(calendar_->link.url)));
        dialog.EditUrl->setText(QString::fromStdString(calendar_->link.url));
        dialog.EditUser->setText(QString::fromStdString(calendar_->link.user));
        dialog.Every5Minutes->setChecked(calendar_->link.every5Minutes);
        dialog.EditPassword->setPlaceholderText(QStringLiteral("(не меняется)"));
    }
    const int answer = dialog.exec();
    clearTextAllowed_ = dialog.AllowedClearText;
    if (answer != QDialog::Accepted) {
        return;
    }
    const QString url = dialog.EditUrl->text().trimmed();
    if (url.isEmpty()) {
        if (calendar_) {
            CurrentSecretStore().DeletePassword(keyOf(calendar_->link));
        }
        calendar_.reset();
        syncBinding_.Clear();
        if (const std::string path = stateFileOf(CurrentFileName, false); !path.empty()) {
            RemoveSyncFile(path);
        }
        armSyncTimer();
        return;
    }
    const CalendarLink link{CollectionUrl(url).toString().toStdString(),
                            dialog.EditUser->text().toStdString(),
                            dialog.Every5Minutes->isChecked()};
    const auto onDisk = ReadSyncFile(stateFileOf(CurrentFileName), CurrentFileName);
    const auto sameAs = [&link](const CalendarLink& other) {
        return other.url == link.url && other.user == link.user;
    };
    const SurvivingState keep =
        StateAfterCalendarChange({calendar_.has_value(), calendar_ && sameAs(calendar_->link),
                                  !savedList_.Differs(EventList), onDisk && sameAs(onDisk->link)});
    if (!keep.keepMemory) {
        // Another calendar: its first sync starts from nothing.
        calendar_ = ListSyncFile{CurrentFileName, link, {}};
        syncBinding_.Clear();
    }
    calendar_->link = link;
    const QString password = dialog.EditPassword->text();
    if (!password.isEmpty()) {
        const QString key = keyOf(link);
        sessionPasswords_.insert(key, password);
        CurrentSecretStore().WritePassword(key, password, [this](bool stored) {
            if (!stored) {
                showResult(StatusBar1,
                           QStringLiteral("Хранилище паролей не ответило: пароль будет спрошен при "
                                          "следующем запуске"));
            }
        });
    }
    // The state on disk keeps describing the saved file; only the link changes now.
    ListSyncFile toWrite = *calendar_;
    if (keep.toFile == SurvivingState::ToFile::Disk) {
        toWrite.state = onDisk->state;
    } else if (keep.toFile == SurvivingState::ToFile::Empty) {
        toWrite.state = SyncState{};
    }
    toWrite.listFile = CurrentFileName;
    WriteSyncFile(stateFileOf(CurrentFileName), toWrite);
    armSyncTimer();
}

}  // namespace orvenda
