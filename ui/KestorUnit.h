#pragma once
// TForm1, the main window: its controls and commands, the state the commands share, the list
// view, the filters and the reminder timer.

#include <QHash>
#include <QMainWindow>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/CalendarSync.h"
#include "core/EventBook.h"
#include "core/EventRecord.h"
#include "core/Filters.h"
#include "core/ImportMerge.h"
#include "core/ListKeys.h"
#include "core/NextEvent.h"
#include "core/NoticePlan.h"
#include "core/ReminderLead.h"
#include "core/ReminderRule.h"
#include "core/RepeatSeries.h"
#include "core/Snooze.h"
#include "core/UnsavedChanges.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "storage/FileIdentity.h"
#include "storage/GivenReminders.h"
#include "storage/SettingsFile.h"
#include "storage/SyncStateFile.h"
#include "ui/ImportJob.h"
#include "ui/LongWork.h"

class QAction;
class QActionGroup;
class QCalendarWidget;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolBar;

namespace orvenda {

class CalendarSyncJob;
class RecordListModel;
class RecordListView;
class TForm2;
class TOptionsForm;
struct QuickPhrase;

// How the window starts the reminder service when it closes; tests set their own.
void SetReminderServiceStarter(std::function<void()> starter);
void StartReminderService();

class TForm1 final : public QMainWindow {
    Q_OBJECT
  public:
    // KestorUnit.cpp: the window, its controls, the list view and the status bar.
    explicit TForm1(ClockFn clock = SystemNow, QWidget* parent = nullptr);
    ~TForm1() override;

    // Shown, restored and raised in front of the desktop's other windows (a second start).
    void BringToFront();
    // The record editor is shown: a file handed over by a later start waits until it closes,
    // so the OK typed for this list never lands in another.
    bool EditorShown() const;

    // The editor and the appearance dialog are created after the main window and joined here.
    void AttachWindows(TForm2* editor, TOptionsForm* options);

    void FormCreate();
    void FormActivate();
    void FormClose();
    void ExitExecute();
    void AboutActionExecute();
    void Memo1Click(int line);
    // A key that moves the selected line does what a click on the line it reaches does.
    void Memo1KeyDown(ListKey key);
    void Button2Click();

    // Draws a list into the view; each line keeps the id of the EventList record it shows. The
    // view reads the list it is given for as long as it shows it, so a temporary does not compile.
    void ShowList(const EventBook& book) { showLines(book.Records(), nullptr, &book); }
    void ShowList(const FilteredView& view) { showLines(view.records, &view.ids, nullptr); }
    void ShowList(EventBook&&) = delete;
    void ShowList(FilteredView&&) = delete;
    void UpdateStatusBar();
    void ChooseNextEvent();

    // The id of the EventList record that line n (n >= 1) of the view stands for, or nothing.
    std::optional<RecordId> RecordIdOnLine(int line) const;
    // That record itself, while it is still in EventList.
    std::optional<std::string_view> RecordOnLine(int line) const;

    // FileCommands.cpp: the list file.
    void OpenExecute();
    // Open of a file named outside the dialog (the command line, a second start), exactly as a
    // confirmed Open of that name.
    void OpenFileExecute(const QString& path);
    // The file chosen for Open is read and shown; shared by the dialog and the named file.
    void OpenChosenFile(const QString& chosen);
    void SaveExecute();
    void SaveAsExecute();
    void NewListActionExecute();
    // Before a command drops EventList (close, New list, Open): when it holds changes, asks
    // whether to save them. True when the command may go on: nothing changed, the list was
    // saved, or the user chose not to save; false after Cancel or a failed or cancelled save.
    bool AskAboutUnsavedChanges();

    // RecordCommands.cpp: adding, editing and deleting records; find and the day filter.
    void AddExecute();
    void EditExecute();
    void CreateExecute();
    void DeleteExecute();
    void FindExecute();
    void MonthCalendar1Click();

    // RepeatCommands.cpp: repeating events, their rules kept beside the list file.
    void RepeatExecute();  // "Повторять..."
    // Every series reaches a year ahead of today; the list is drawn again when it grew.
    void ExtendRepeats();

    // QuickAddDialog.cpp: "Быстрое добавление...", an event said in a phrase.
    void QuickAddExecute();
    // A phrase handed over by a later start: added as the dialog's Enter adds it; one that names
    // no event adds nothing.
    void AddQuickPhrase(const QString& phrase);

    // ReminderCommands.cpp: the reminder timer and the choice of reminder kind.
    void TimerTimer();
    void TextMsgClick();
    void MuzicMsgClick();
    void ExeMsgClick();
    // "Напоминать за": the early reminder comes that long before each event.
    void LeadClick(std::int32_t minutes);
    ReminderSpan Lead() const;

    // ICalendarCommands.cpp: export to and import from an iCalendar file.
    void ExportICalExecute();
    void ImportICalExecute();

    // CalendarSyncCommands.cpp: two-way sync of the list with a calendar on a server.
    void SyncActionExecute();      // "Синхронизировать": says what failed in a box
    void CalendarActionExecute();  // "Календарь на сервере..."
    // A sync nobody asked for just now (after a Save, every five minutes): the status bar
    // alone tells how it went.
    void SyncInBackground();
    bool SyncRunning() const { return syncAsking_ || syncJob_ != nullptr; }
    // The calendar of the list and the state of its last good sync, when it has one (for
    // tests).
    const std::optional<ListSyncFile>& CalendarOfList() const { return calendar_; }

    // DesktopCommands.cpp: desktop notifications, the tray icon and waking from sleep.
    void NoticeMsgClick();
    void NoticeSnoozed(NoticeTicket ticket, std::int32_t minutes);
    void NoticeOpened(NoticeTicket ticket);
    void NoticeDismissed(NoticeTicket ticket);
    void NoticesUnavailable();
    void TrayIconClick();
    void MachineWoke();

    // RemindWhenClosedCommands.cpp: the lists followed by the reminder service.
    void RemindWhenClosedClick();
    // The list open now is followed and this window holds it open for the service.
    bool FollowsCurrentList() const;
    // At start: the events of the followed lists that passed since a window or the service
    // last ran without their at-time reminder, in one box (and notification).
    void TellMissedAtStart();

    // StartAtLoginCommands.cpp: the desktop's autostart entry for the list open now.
    void StartAtLoginClick();
    // Greyed while no list has a name; checked while the autostart entry is there.
    void UpdateStartAtLogin();
    // ~/.config/autostart/<desktop id>.desktop, formed anew at each call.
    static std::string AutostartFilePath();

    // SettingsCommands.cpp: the settings file, read at creation and written at each close.
    void LoadAppearance();
    void SaveAppearance();
    // AppearanceCommands.cpp: the appearance dialog.
    void OptionsActionExecute();

    // The state the commands share, owned by the main window for the whole run.
    EventBook EventList;        // the records with a lasting id each
    FilteredView FilteredList;  // copies of EventList records, each line with its record's id
    std::string CurrentFileName;
    std::int32_t SelectedLine = 0;
    NextEventChoice NextEvent;  // NextEventMoment and NextEventRecord, written together
    SeriesList Repeats;         // the repeating events of EventList
    std::string ReminderProgramPath;
    std::int64_t SecondsLeft = 0;
    // The clock that times long file work (whether it shows its progress); tests set their own.
    LongWork::Seconds WorkSeconds = LongWork::SteadySeconds;
    // What reads an iCalendar file for Импорт, in a worker; tests give a slow or scripted one.
    ImportJob::Reader ImportReader = ImportJob::ReadFile;
    // When the list changes while the worker merges an import into it, the worker merges again,
    // up to this many runs in all; then the window does it (tests take 1 to see that done).
    int ImportMergeRuns = 4;
    // The import under way, if one is: it ends with the records taken in one step, or cancelled.
    ImportJob* RunningImport() const { return importJob_; }
    TickMemory reminderTicks;  // what earlier ticks saw of the choice, and the failure shown
    SnoozeBook Snoozes;        // the notifications sent and the snoozed reminders to come
    NoticePlan NoticeTimes;    // when each event's notifications fall due

    // The controls, actions and menus, made by the constructor in KestorUnit.cpp.
    QToolBar* ToolBar1 = nullptr;
    RecordListView* Memo1 = nullptr;
    RecordListModel* Memo1Lines = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    QCalendarWidget* MonthCalendar1 = nullptr;
    QPushButton* Button2 = nullptr;
    QLabel* Label1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QLabel* StatusPanel1 = nullptr;
    QTimer* Timer = nullptr;
    FileDialogState OpenDialog1;
    FileDialogState SaveDialog1;
    FileDialogState OpenDialog2;
    FileDialogState ExportICalDialog;  // "iCalendar (*.ics)", save
    FileDialogState ImportICalDialog;  // "iCalendar (*.ics)", open

    // Actions (ActionList1).
    QAction* Open = nullptr;
    QAction* Save = nullptr;
    QAction* SaveAs = nullptr;
    QAction* NewListAction = nullptr;
    QAction* Exit = nullptr;
    QAction* Add = nullptr;
    QAction* Edit = nullptr;
    QAction* Delete = nullptr;
    QAction* Create = nullptr;
    QAction* Find = nullptr;
    QAction* OptionsAction = nullptr;
    QAction* AboutAction = nullptr;
    QAction* ExportICal = nullptr;
    QAction* ImportICal = nullptr;
    QAction* RepeatAction = nullptr;  // "Повторять...", in Запись and the context menu
    QAction* SyncAction = nullptr;    // "Синхронизировать"
    QAction* CalendarAction = nullptr;  // "Календарь на сервере..."
    QAction* StartAtLogin = nullptr;  // "Запускать при входе в систему", a check item

    // "Быстрое добавление...", in Запись and the context menu
    QAction* QuickAddAction = nullptr;
    QTimer* SyncTimer = nullptr;  // made by connectSync: every five minutes, when asked for

    // Menus, in the order createMenus lays them out.
    QMenuBar* MainMenu1 = nullptr;
    QMenu* N1 = nullptr;     // "Файл"
    QMenu* N8 = nullptr;     // "Запись"
    QMenu* N14 = nullptr;    // "Настройки"
    QAction* N15 = nullptr;  // "Внешний вид", in "Настройки"
    QMenu* N16 = nullptr;    // "Напоминания", in "Настройки"
    // "Текстовое сообщение", "Музыка", "Запуск программы" in "Напоминания": the reminder kind.
    QAction* TextMsg = nullptr;
    QAction* MuzicMsg = nullptr;
    QAction* ExeMsg = nullptr;
    QAction* N17 = nullptr;  // "О программе", on the menu bar itself
    // The list's context menu: N19, N20, N21 are the twins of TextMsg, MuzicMsg, ExeMsg.
    QMenu* PopupMenu1 = nullptr;
    QAction* N19 = nullptr;  // "Текстовое сообщение"
    QAction* N20 = nullptr;  // "Музыка"
    QAction* N21 = nullptr;  // "Запуск программы"
    QAction* NoticeMsg = nullptr;  // "Уведомления рабочего стола" in "Напоминания", a check item
    QAction* N22 = nullptr;  // "Уведомления рабочего стола", its twin in the context menu
    QMenu* LeadMenu = nullptr;  // "Напоминать за", in both menus
    QAction* RemindClosed = nullptr;  // "Напоминать, когда программа закрыта", in both menus
    std::vector<QAction*> LeadItems;  // one radio item per lead choice, in its order

  signals:
    // The main window has closed: the program ends, whatever other window is open.
    void Closed();

  protected:
    // KestorUnit.cpp: the window's events.
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // KestorUnit.cpp.
    void createControls();
    void createActions();
    void createMenus();
    void connectHandlers();
    // The ids of the lines come from ids, or from book (which need not hold them one by one).
    void showLines(RecordsView records, const RecordIdList* ids, const EventBook* book);
    // ShowList(EventList) after one command removed the record at removedAt and put one in at
    // insertedAt (either may be absent), nothing else moving: while the view shows EventList as
    // it stood, only those lines are told; over another list it is drawn anew.
    void showChangedList(std::optional<std::size_t> removedAt,
                         std::optional<std::size_t> insertedAt);
    // Quick entry's Enter: what the editor's OK does with the reading's fields, a repeat making
    // its series; whether it was added (a refusal has been told).
    bool addQuickReading(const QuickPhrase& reading);
    // Where line n's record stands in EventList when the view shows EventList: a hint for
    // finding the record by its id.
    std::size_t lineHint(int line) const;

    // ReminderCommands.cpp.
    void deliverByKind(const std::string& reminderText, std::string_view record);
    void checkLead(const ReminderSpan& lead);

    // StartAtLoginCommands.cpp.
    void connectStartAtLogin();

    // RemindWhenClosedCommands.cpp.
    void createRemindWhenClosed();
    void followCurrentList(bool saved);  // after Open, Save and New list
    // Events of the followed list opened that passed since a window or the service last ran
    // without their at-time reminder: one box (and notification) listing them.
    void tellMissed(const std::string& folder);
    // The events passed that no one reminded of or told before: one box, not waited for, and a
    // notification when notifications are on; each recorded as told.
    void showMissed(std::vector<EventRecord> passed);
    // Which notices are this window's to give: all, unless the list is followed and the
    // service gave one first (each one given is recorded as given).
    std::vector<bool> claimNotices(const std::vector<DueNotice>& notices);
    void startServiceAtClose();

    // DesktopCommands.cpp.
    void connectDesktop();
    void sendNotice(const EventRecord& record, ReminderWhen when);
    void updateTrayIcon(Moment now);

    // ICalendarCommands.cpp.
    // The iCalendar dialogs open in the list's folder, else in the user's documents.
    QString exchangeFolder() const;
    void importFinished(ImportJob* job);
    // The work of a worker after the file is read, for the list as it stands now (importPlan_).
    ImportJob::AfterRead planImport();
    // What is held goes on a thread of its own, to be freed there.
    template <class Held>
    void importLeftovers(Held held);
    // The list is being replaced: an import under way would land in the new one, and the events
    // imported into the old one are no longer there.
    void forgetImports();
    // The editor replaced an imported record, of the text hashed oldText (EventTextHash), by one
    // hashed newText: the new one stands for the same event.
    void followImportedEdit(RecordId oldId, RecordId newId, std::uint64_t oldText,
                            std::uint64_t newText);
    // After Open: what earlier runs imported into the list. After the list is written: what
    // its imports are now, when that changed, beside it.
    void readImportRecord();
    void writeImportRecord();
    // Stops the import's worker reading the list and what is kept beside it (importedEvents_),
    // before either changes.
    void stopImportReading();
    // The UIDs of the events of the list's calendar that stand for records.
    std::unordered_set<std::string> syncedUids() const;

    // CalendarSyncCommands.cpp.
    void connectSync();           // the sync timer, and the sync commands to their handlers
    void attachCalendarOfList();  // after Open: the list's calendar and state, if any
    void afterListWritten();      // the state goes with the saved list, then a sync
    void detachCalendar();        // New list: no server until one is set again
    void startSync(bool asked);
    void runSync(const QString& password, bool asked);
    void syncFinished(bool ok, const QString& failure, bool asked);
    void writeCalendarState();
    void armSyncTimer();

    // RepeatCommands.cpp.
    // After Open: the series of the list just read, if it has any, extended; what to tell
    // the user when its companion cannot be used.
    QString readRepeatFile();
    void writeRepeatFile();  // after the list was written: its series beside it
    void forgetRepeats();    // New list
    bool repeatsChanged() const { return !SameButForReach(Repeats, savedRepeats_); }
    bool extendRepeats();  // ExtendRepeats without drawing; true when records were added
    void extendOncePerDay(Moment now);
    // Asks which occurrences an Edit's OK or a Delete means; nothing after Отмена.
    enum class SeriesScope { One, All };
    std::optional<SeriesScope> askSeriesScope(const QString& question);
    // Where the record with this id stands in EventList, looked for near hint, and which
    // occurrence it is (nothing when it is gone or belongs to no series).
    struct RecordPlace {
        std::optional<std::size_t> index;
        std::optional<SeriesPlace> occurrence;
    };
    RecordPlace placeOf(RecordId id, std::size_t hint) const;
    // "Повторять..." on an occurrence: the series' rule changed from it, or from the first
    // occurrence still to come, on.
    void changeRepeat(const SeriesPlace& place);

    // FileCommands.cpp.
    // Save as the command does it; true when the list reached a file.
    bool saveList();
    // Writes EventList to CurrentFileName and remembers it as saved.
    void writeCurrentFile();

    ClockFn clock_;
    SeriesList savedRepeats_;        // the series as the companion file holds them
    std::string refusedRepeatFile_;  // a companion shown damaged or another list's: kept
    std::int32_t extendedOn_ = 0;    // the day of the last extension
    ListBaseline savedList_;         // what the file last read or written holds
    FileIdentity listFileSeen_;      // CurrentFileName's file as last read or written
    bool openFailed_ = false;        // CurrentFileName was taken by an Open that failed
    TForm2* editor_ = nullptr;
    TOptionsForm* options_ = nullptr;
    std::optional<RecordId> editedRecord_;       // the record Edit opened the editor on
    std::size_t editedAt_ = EventBook::kNoHint;  // where it stood then
    RecordsView shownRecords_;                   // what the view shows, for finding a record's line
    const RecordIdList* shownIds_ = nullptr;
    const EventBook* shownBook_ = nullptr;
    std::uint64_t shownGeneration_ = 0;  // shownBook_'s generation the view last drew
    // The reminder settings as the file had them, each changed when the user sets it; the
    // look lives in the text areas.
    Settings settings_;
    ListOpenLock openListLock_;        // while a followed list is open here
    std::optional<Moment> lastTick_;   // the clock at the tick before, for a step over events
    bool noticesAbsenceTold_ = false;  // the user is told once that no server answers
    std::optional<int> pendingHighlight_;  // a line Открыть selected before the window was active
    std::optional<ListSyncFile> calendar_;  // the list's server and the last good sync
    SyncBinding syncBinding_;               // which record stands for which event, this run
    CalendarSyncJob* syncJob_ = nullptr;
    QString syncRefused_;  // the events the last sync's server refused, named, or empty
    // EventList and its series as the last good sync left them (none before the first).
    std::optional<std::uint64_t> syncedGeneration_;
    SeriesList syncedSeries_;
    ImportJob* importJob_ = nullptr;
    // The events imported this run (ImportKey) and the record each became, a table per import:
    // a second import of one of them adds nothing while that record stands in the list, edited
    // or not. A key in more than one table stands while any of its records does. The text's
    // EventTextHash goes with the id, for the record of imports a Save writes.
    struct ImportedPlace {
        RecordId id = 0;
        std::uint64_t text = 0;
    };
    using ImportedEvents = std::unordered_map<std::string, ImportedPlace>;
    using ImportedEvent = ImportedEvents::value_type;
    std::vector<ImportedEvents> importedEvents_;
    // The other way round, for following an edit: the records of one import have the ids
    // first, first + 1, ... (events[i] is the entry of record i in its table, or null), and a
    // record edited since is in importedEdited_.
    struct ImportedBatch {
        RecordId first = 0;
        std::vector<ImportedEvent*> events;
    };
    std::vector<ImportedBatch> importedBatches_;
    std::unordered_map<RecordId, ImportedEvent*> importedEdited_;
    // The events of earlier runs' imports, as the list's record of them had them at Open.
    EarlierImports earlierImports_;
    bool importsUnrecorded_ = false;  // an import or an edit of an imported event since
    std::string importRecordOf_;      // the list file whose record holds what is known here
    // What the worker works out against the list as it stood when the import began.
    struct ImportPlan;
    std::shared_ptr<ImportPlan> importPlan_;
    std::thread importLeftovers_;               // frees what an import leaves
    bool syncAsking_ = false;                   // waiting for the password
    QHash<QString, QString> sessionPasswords_;  // typed this run, when no store keeps them
    QSet<QString> clearTextAllowed_;  // origins the user let a password go to in clear, this run
};

}  // namespace orvenda
