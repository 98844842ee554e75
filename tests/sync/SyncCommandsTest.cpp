// The sync commands through the real main window, against radicale: the dialog, the command,
// the status bar, the state file beside the list, the password asked once without a store.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <memory>

#include "DavServers.h"
#include "SyncBook.h"
#include "core/Conversions.h"
#include "core/Moment.h"
#include "platform/SecretStore.h"
#include "storage/UserFolders.h"
#include "tests/ui/ScriptedDialogs.h"
#include "tests/ui/TempFiles.h"
#include "ui/CalendarDialog.h"
#include "ui/FileNames.h"
#include "ui/KestorUnit.h"
#include "ui/OptionsUnit.h"
#include "ui/Unit2.h"

namespace orvenda {
namespace {

using test::RunUntil;

// A secret store that keeps its entries in memory, or that no store answers for.
class ScriptedSecretStore final : public SecretStore {
  public:
    // When false, reads come back without an entry and with false as their second value, and
    // writes keep nothing and report false. Entries already in the map stay there unseen until it
    // is true again.
    bool available = true;
    QHash<QString, QString> entries;
    // Answers are taken from the front, one for each question. A question that finds the queue
    // empty gets nullopt, as from a user who cancels.
    std::deque<std::optional<QString>> typed;  // answers to AskPassword
    // Counts questions, also those that got no answer, so a test can prove that nothing was asked
    // at all.
    int asked = 0;
    std::vector<QString> prompts;  // what each question said

    void ReadPassword(const QString& key,
                      std::function<void(std::optional<QString>, bool)> done) override {
        std::optional<QString> found;
        if (available && entries.contains(key)) {
            found = entries.value(key);
        }
        // The answer comes from the event loop, after ReadPassword has returned, so the caller
        // goes through its waiting state as with a store that takes time. The entry is looked up
        // at the call, but available is read when the timer fires. The store must outlive the
        // pending timer, which holds this.
        QTimer::singleShot(0, [done, found, this] { done(found, available); });
    }
    void WritePassword(const QString& key, const QString& password,
                       std::function<void(bool)> done) override {
        if (available) {
            entries.insert(key, password);
        }
        // Reports whether the password was kept: with no store available the map above was left
        // alone and done gets false.
        QTimer::singleShot(0, [done, this] { done(available); });
    }
    void DeletePassword(const QString& key) override { entries.remove(key); }
    std::optional<QString> AskPassword(QWidget*, const QString& prompt) override {
        ++asked;
        prompts.push_back(prompt);
        if (typed.empty()) {
            return std::nullopt;
        }
        auto answer = typed.front();
        typed.pop_front();
        return answer;
    }
};

// One byte per letter in Windows-1251, the form the list holds its text in, while the interface
// strings are QString. The text after "$$" is the event's content, empty here. No hex digit may
// follow the last escape directly, or the compiler would read it as part of that escape; the "$"
// ends it.
const std::string kRecord =
    "20.01.2030     10:00     \xCF\xEB\xE0\xED\xE5\xF0\xEA\xE0$$";  // Планерка

// One run of the program without its main function: the three windows made and joined by hand.
// form1 is declared first and so destroyed last, after the two windows whose raw pointers it was
// given.
struct Window {
    explicit Window(const std::string& settings) {
        // Set before the windows are made, so that whatever they read of the settings comes from
        // the test's folder and not from the user's own.
        SetSettingsFolder(settings);
        // The window's clock stands still at this moment. The events of these tests lie in January
        // 2030, so for the window they are always still to come.
        form1 = std::make_unique<TForm1>([] { return MomentFromText("23.12.2026 10:00:00"); });
        form2 = std::make_unique<TForm2>();
        options = std::make_unique<TOptionsForm>();
        form1->AttachWindows(form2.get(), options.get());
        // The window's own timer is stopped so that its ticks do not come between the steps of a
        // test while the event loop runs.
        form1->Timer->stop();
        form1->FormActivate();
    }
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm2> form2;
    std::unique_ptr<TOptionsForm> options;
};

// Each test gets a fresh fixture: its own folder, dialogs, secret store and running server. The
// order of the members matters, since calendar_ is made by a request to server_ and so has to be
// declared after it. Windows are locals of the test body and are gone before TearDown takes the
// dialogs and the store away.
class SyncCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("XDG_STATE_HOME", QFile::encodeName(files_.Path("state")).constData(), 1);
        // Dialogs and the secret store are reached through global pointers. From here on
        // questions, messages and file choices are answered from the scripted queues and recorded,
        // where a real box would block the test.
        SetDialogs(&dialogs_);
        SetSecretStore(&store_);
    }
    void TearDown() override {
        // The global pointers are cleared while the objects still live: the members are destroyed
        // only after TearDown, and a pointer left behind would reach into the next test.
        SetSecretStore(nullptr);
        SetDialogs(nullptr);
        SetSettingsFolder({});
        ::unsetenv("XDG_STATE_HOME");
    }

    // Windows of one test share the settings folder, as two runs of the program by one user do.
    // What tells their calendars apart is the file each list is saved to.
    std::unique_ptr<Window> newWindow() { return std::make_unique<Window>(files_.Folder()); }

    // The calendar dialog filled in and confirmed, as a user does it.
    void setCalendar(TForm1& form, const QString& url, const QString& password, bool every5) {
        // CalendarActionExecute runs the dialog in a nested event loop and returns only when it is
        // closed, so the filling in has to be queued before the call. The timer fires inside that
        // loop, while the arguments captured by reference are still alive. A failed ASSERT leaves
        // just this lambda, not the test.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<CalendarDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->EditUrl->setText(url);
            dialog->EditUser->setText(server_.user);
            dialog->EditPassword->setText(password);
            dialog->Every5Minutes->setChecked(every5);
            dialog->ButtonOk->click();
        });
        form.CalendarActionExecute();
    }
    // Queues the path as the answer to the file dialog, then saves. A calendar can be set only for
    // a list that has a file, so the tests call this before setCalendar.
    void saveAs(TForm1& form, const QString& name) {
        dialogs_.fileAnswers.push_back(files_.Path(name));
        form.SaveAsExecute();
    }
    // The command only starts the sync, so the event loop has to run until the window says it is
    // over. After it the status bar, the list and the messages can be checked.
    void sync(TForm1& form) {
        form.SyncActionExecute();
        EXPECT_TRUE(RunUntil([&] { return !form.SyncRunning(); }, 60000));
    }

    test::TempFiles files_;
    test::ScriptedDialogs dialogs_;
    ScriptedSecretStore store_;
    test::Radicale server_;
    QUrl calendar_ = server_.MakeCalendar(QStringLiteral("home"));
};

TEST_F(SyncCommands, AnEventAddedInOneWindowReachesTheOther) {
    auto one = newWindow();
    saveAs(*one->form1, "one.ovd");
    setCalendar(*one->form1, calendar_.toString(), server_.password, false);
    EXPECT_EQ(store_.entries.value(PasswordKey(calendar_.toString(), server_.user)),
              server_.password)
        << "the password went to the secret store";
    // Appended straight to the list, without the editor and without a Save: the sync works on the
    // list in memory.
    one->form1->EventList.Append(kRecord);
    sync(*one->form1);
    EXPECT_EQ(one->form1->StatusBar1->currentMessage(),
              QStringLiteral("Синхронизировано: +0 с сервера, +1 на сервер, −0"));
    EXPECT_TRUE(dialogs_.messages.empty());

    auto two = newWindow();
    saveAs(*two->form1, "two.ovd");
    setCalendar(*two->form1, calendar_.toString(), server_.password, true);
    // Only the second window ticked the five minutes box, and its timer runs as soon as the dialog
    // is confirmed.
    EXPECT_TRUE(two->form1->SyncTimer->isActive());
    sync(*two->form1);
    EXPECT_EQ(two->form1->EventList.Records().ToList(), RecordList{kRecord});
    EXPECT_EQ(two->form1->StatusBar1->currentMessage(),
              QStringLiteral("Синхронизировано: +1 с сервера, +0 на сервер, −0"));
    // The file was saved while the list was still empty. The event that the sync brought is in
    // memory only, so the file stays at zero bytes until the user saves.
    EXPECT_EQ(files_.Read(files_.Path("two.ovd")), "") << "sync never writes the list file";

    // The state goes beside the list, named by it, with neither the password nor the file.
    const auto state =
        ReadSyncFile(SyncStateFileName(files_.Native("two.ovd"), PrivateStateFolder()),
                     files_.Native("two.ovd"));
    // This also proves that the state folder holds a file, so the loop below cannot pass by
    // looking at an empty folder.
    ASSERT_TRUE(state);
    // The state in memory knows the event, the one on disk does not yet. The two files have to
    // agree: a state naming an event that the list file lacks could look like a deletion made here
    // at the next start.
    EXPECT_TRUE(state->state.events.empty()) << "written with the Save, not before it";
    for (const QString& name : QDir(files_.Path("state/orvenda")).entryList(QDir::Files)) {
        const std::string bytes = files_.Read(files_.Path("state/orvenda/" + name));
        EXPECT_EQ(bytes.find(server_.password.toStdString()), std::string::npos);
    }
}

// Four events go straight to the server, three of them with something that cannot be taken over as
// it stands. All four still have to arrive, and the result line counts what was changed on the way
// in.
TEST_F(SyncCommands, TheResultLineNamesWhatReadingTheServersEventsBent) {
    // Builds a whole calendar around one event. The zone block goes before the VEVENT, and both
    // zone and lines must end with CRLF or be empty, because the next property follows them
    // directly. The uid serves as the summary too.
    const auto event = [](const QByteArray& uid, const QByteArray& zone, const QByteArray& lines) {
        return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//test//EN\r\n" + zone +
               "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260101T000000Z\r\n" + lines +
               "SUMMARY:" + uid + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    };
    // What each row adds to the result line: "unzoned" and "secondly" one unknown time zone each,
    // "hourly" one rule that is too complex, "plain" nothing. That gives the 2 and the 1 expected
    // below.
    const struct {
        const char* name;
        QByteArray zone;
        QByteArray lines;
    } events[] = {
        // A zone named in the event with no VTIMEZONE and none of the system's.
        {"unzoned", "", "DTSTART;TZID=Nowhere/Atlantis:20300115T120000\r\n"},
        // A zone whose transitions libical would expand without end, under a name no system
        // knows.
        {"secondly",
         "BEGIN:VTIMEZONE\r\nTZID:Hostile\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\n"
         "RRULE:FREQ=SECONDLY\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
         "END:VTIMEZONE\r\n",
         "DTSTART;TZID=Hostile:20300118T120000\r\n"},
        // A rule whose occurrences libical would search for without end.
        {"hourly", "", "DTSTART:20300116T120000Z\r\nRRULE:FREQ=HOURLY;BYHOUR=9,17\r\n"},
        {"plain", "", "DTSTART:20300117T120000Z\r\n"},
    };
    for (const auto& e : events) {
        const DavReply put = test::SendAndWait(
            "PUT", calendar_.resolved(QUrl(QString::fromLatin1(e.name) + QStringLiteral(".ics"))),
            event(e.name, e.zone, e.lines), {{"Content-Type", "text/calendar"}}, server_.user,
            server_.password);
        // Any 2xx status will do: 201 / 100 is 2, while 412 / 100 is 4. Without all four events
        // stored the counts below would mean nothing.
        ASSERT_EQ(put.status / 100, 2) << e.name;
    }
    auto one = newWindow();
    saveAs(*one->form1, "one.ovd");
    setCalendar(*one->form1, calendar_.toString(), server_.password, false);
    sync(*one->form1);
    // One record for each event: the hourly rule gives its first occurrence alone, not a series of
    // them.
    EXPECT_EQ(one->form1->EventList.Size(), 4u);
    EXPECT_EQ(one->form1->StatusBar1->currentMessage(),
              QStringLiteral("Синхронизировано: +4 с сервера, +0 на сервер, −0; с неизвестным "
                             "часовым поясом: 2, взяты как местное время. Правило повторения "
                             "слишком сложное, взято только первое событие: 1."));
    // Nothing new read: nothing named again.
    sync(*one->form1);
    // The notes belong to the events read in one run. With nothing read the line goes back to the
    // three plain counts.
    EXPECT_EQ(one->form1->StatusBar1->currentMessage(),
              QStringLiteral("Синхронизировано: +0 с сервера, +0 на сервер, −0"));
}

TEST_F(SyncCommands, TheStateOfASavedListComesBackWithItsFile) {
    {
        // The block ends the first window before the second one opens, so that only the list file
        // and the state file can carry anything over.
        auto one = newWindow();
        saveAs(*one->form1, "one.ovd");
        setCalendar(*one->form1, calendar_.toString(), server_.password, false);
        one->form1->EventList.Append(kRecord);
        sync(*one->form1);
        one->form1->SaveExecute();  // the sync after the Save finds nothing to do
        EXPECT_TRUE(RunUntil([&] { return !one->form1->SyncRunning(); }, 60000));
    }
    auto again = newWindow();
    dialogs_.fileAnswers.push_back(files_.Path("one.ovd"));
    again->form1->OpenExecute();
    ASSERT_TRUE(again->form1->CalendarOfList());
    // The state was found again by the name of the list file and already links the one event to
    // its record.
    EXPECT_EQ(again->form1->CalendarOfList()->state.events.size(), 1u);
    // Zero in both directions is the proof: without the link the same event would be sent up or
    // brought down a second time.
    sync(*again->form1);
    EXPECT_EQ(again->form1->StatusBar1->currentMessage(),
              QStringLiteral("Синхронизировано: +0 с сервера, +0 на сервер, −0"));
    EXPECT_EQ(again->form1->EventList.Records().ToList(), RecordList{kRecord});
}

// The link between a record and its event comes back from the state file when the list is opened.
// An edit made before any sync has run must carry that link on to the changed record, or the event
// would be deleted and made anew.
TEST_F(SyncCommands, AnEditBeforeTheFirstSyncOfTheSessionKeepsItsEvent) {
    {
        auto one = newWindow();
        saveAs(*one->form1, "one.ovd");
        setCalendar(*one->form1, calendar_.toString(), server_.password, false);
        one->form1->EventList.Append(kRecord);
        sync(*one->form1);
        one->form1->SaveExecute();
        EXPECT_TRUE(RunUntil([&] { return !one->form1->SyncRunning(); }, 60000));
    }
    auto again = newWindow();
    dialogs_.fileAnswers.push_back(files_.Path("one.ovd"));
    again->form1->OpenExecute();
    ASSERT_EQ(again->form1->CalendarOfList()->state.events.size(), 1u);
    // A copy and not a reference, since the sync below changes the state that this string sits in.
    const std::string uid = again->form1->CalendarOfList()->state.events.front().uid;

    // The editor's OK, as the user gives it, before any sync of this session.
    again->form1->SelectedLine = 1;
    again->form1->Edit->trigger();
    again->form2->EditTheme->setText(QStringLiteral("Планерка в 11"));
    again->form2->BitBtn1->click();
    sync(*again->form1);
    EXPECT_EQ(again->form1->StatusBar1->currentMessage(),
              QStringLiteral("Синхронизировано: +0 с сервера, +1 на сервер, −0"))
        << "an update, not a delete and an add";
    ASSERT_EQ(again->form1->CalendarOfList()->state.events.size(), 1u);
    // The same uid after the upload: on the server it is still the same event, so other clients
    // see a change and not a new entry.
    EXPECT_EQ(again->form1->CalendarOfList()->state.events.front().uid, uid);
}

// A calendar that is suddenly empty may mean that the user deleted everything or that the server
// lost it, so the window asks before it empties the list. Both answers are played through, one
// after the other, on the same list.
TEST_F(SyncCommands, AnEmptiedCalendarIsAskedAboutInTheWindow) {
    auto one = newWindow();
    saveAs(*one->form1, "one.ovd");
    setCalendar(*one->form1, calendar_.toString(), server_.password, false);
    one->form1->EventList.Append(kRecord);
    one->form1->EventList.Append("21.01.2030     10:00     B$$");
    one->form1->EventList.Append("22.01.2030     10:00     C$$");
    sync(*one->form1);
    // The calendar is deleted as a whole and made again under the same name. Its address stays the
    // same, but it comes back with no events.
    test::SendAndWait("DELETE", calendar_, {}, {}, server_.user, server_.password);
    server_.MakeCalendar(QStringLiteral("home"));

    // "No" keeps the three records and, as they are now missing on the server, sends them up
    // again: +3 to the server and nothing removed.
    dialogs_.questionAnswers = {Dialogs::Answer::No};
    sync(*one->form1);
    ASSERT_EQ(dialogs_.questions.size(), 1u);
    EXPECT_EQ(dialogs_.questions.front(),
              QStringLiteral("На сервере удалено 3 события календаря. Удалить их и из списка?"));
    EXPECT_EQ(one->form1->EventList.Size(), 3u);
    EXPECT_EQ(one->form1->StatusBar1->currentMessage(),
              QStringLiteral("Синхронизировано: +0 с сервера, +3 на сервер, −0"));

    test::SendAndWait("DELETE", calendar_, {}, {}, server_.user, server_.password);
    server_.MakeCalendar(QStringLiteral("home"));
    dialogs_.questionAnswers = {Dialogs::Answer::Yes};
    sync(*one->form1);
    // The questions add up over the whole test: one from the sync answered "No" and one from this
    // one.
    EXPECT_EQ(dialogs_.questions.size(), 2u);
    // "Yes" takes the deletion over: the three records leave the list and are counted as removed,
    // with nothing sent.
    EXPECT_EQ(one->form1->EventList.Size(), 0u);
    EXPECT_EQ(one->form1->StatusBar1->currentMessage(),
              QStringLiteral("Синхронизировано: +0 с сервера, +0 на сервер, −3"));
}

TEST_F(SyncCommands, AnUploadedEventsAlarmComesAtTheLeadPickedInTheMenu) {
    struct Row {
        const char* name;
        // An index into LeadItems counted from zero, so 2 is the third entry of the menu and 5 the
        // sixth.
        int leadItem;  // in "Напоминать за"; -1 leaves the first, untouched
        const char* trigger;
    };
    // The row that picks nothing comes first. The rows share one settings folder, so a lead that
    // an earlier row had picked could otherwise reach it. Each later row picks its own.
    const Row rows[] = {
        {"never picked", -1, "TRIGGER:-PT5M\r\n"},
        {"15 minutes", 2, "TRIGGER:-PT15M\r\n"},
        {"1 day", 5, "TRIGGER:-P1D\r\n"},
    };
    int n = 0;
    for (const Row& row : rows) {
        auto one = newWindow();
        // n is raised here, before the record below uses it. For n = 1 the file is lead1.ovd and,
        // as arg fills every %1, the record reads "21.01.2030     10:00     Lead1$$".
        saveAs(*one->form1, QStringLiteral("lead%1.ovd").arg(++n));
        setCalendar(*one->form1, calendar_.toString(), server_.password, false);
        if (row.leadItem >= 0) {
            one->form1->LeadItems[static_cast<std::size_t>(row.leadItem)]->trigger();
        }
        // Each row's list its own event; the rows share the calendar.
        const EventRecord record =
            QStringLiteral("2%1.01.2030     10:00     Lead%1$$").arg(n).toStdString();
        one->form1->EventList.Append(record);
        sync(*one->form1);
        const auto& events = one->form1->CalendarOfList()->state.events;
        // Searched by the record's text and not taken from the front: the calendar is shared, so
        // the third window's state also holds the events of the first two rows.
        const auto sent = std::find_if(events.begin(), events.end(), [&](const SyncedEvent& e) {
            return e.records == RecordList{record};
        });
        ASSERT_NE(sent, events.end()) << row.name;
        // The event is fetched as the server stores it, so that the alarm is checked in what other
        // clients will read and not in what the program believes it sent.
        const DavReply copy =
            test::SendAndWait("GET", calendar_.resolved(QString::fromStdString(sent->href)), {}, {},
                              server_.user, server_.password);
        ASSERT_EQ(copy.status, 200) << row.name;
        EXPECT_EQ(copy.body.count("BEGIN:VALARM"), 1) << row.name;
        // The line break at the end of the expected text makes the whole value match: without it
        // "TRIGGER:-P1D" would also be found in a longer duration such as "-P1DT2H".
        EXPECT_TRUE(copy.body.contains(row.trigger)) << row.name << "\n" << copy.body.toStdString();
    }
}

// With no store to keep it, the password must stay in memory after the first question, since
// asking again at each sync would make the timed ones unusable. It is neither typed in the dialog
// nor written anywhere in this test.
TEST_F(SyncCommands, WithoutASecretStoreThePasswordIsAskedOncePerRun) {
    store_.available = false;
    auto one = newWindow();
    saveAs(*one->form1, "one.ovd");
    setCalendar(*one->form1, calendar_.toString(), QString(), false);
    // One answer for two syncs. Were the second to ask again, it would find the queue empty and
    // get nullopt, and asked would be 2.
    store_.typed.push_back(server_.password);
    sync(*one->form1);
    one->form1->EventList.Append(kRecord);
    sync(*one->form1);
    EXPECT_EQ(store_.asked, 1);
    // The question names the server the password goes to.
    EXPECT_EQ(store_.prompts,
              std::vector<QString>{QStringLiteral("Пароль пользователя %1 на сервере календаря %2:")
                                       .arg(server_.user, calendar_.host() + u':' +
                                                              QString::number(calendar_.port()))});
    // The +1 comes from the second sync, so the remembered password was really used and accepted
    // by the server.
    EXPECT_EQ(one->form1->StatusBar1->currentMessage(),
              QStringLiteral("Синхронизировано: +0 с сервера, +1 на сервер, −0"));
}

// The owner and the mode of the state folder decide whether a state file in it is used. Otherwise
// somebody else could choose the server that a list is sent to. Neither the sync command nor the
// calendar dialog may act on the file found here.
TEST_F(SyncCommands, ACalendarInAStateFolderAnotherUserMadeIsNeverRead) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only the superuser can make a folder of another user";
    }
    // Someone made the state folder first, open to all, and put a calendar for the list in it.
    const std::string list = files_.Native("list.ovd");
    files_.Write(files_.Path("list.ovd"), kRecord + "\r\n");
    const std::string planted = files_.Native("state/orvenda");
    ASSERT_EQ(::mkdir(files_.Native("state").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(planted.c_str(), 0777), 0);
    // mkdir takes the umask off the mode it is given, 0777 becoming 0755 under the usual 022.
    // chmod sets it as written, so the folder really is open to all.
    ASSERT_EQ(::chmod(planted.c_str(), 0777), 0);
    const std::string link = SyncStateFileName(list, planted);
    files_.Write(
        QString::fromStdString(link),
        FormatSyncFile({list, {calendar_.toString().toStdString(), "mallory", false}, {}}));
    // Both the folder and the file change hands, and only after everything is written. The program
    // runs as the superuser here and could read them regardless, so the test shows that it is the
    // owner and mode that stop it, not a failed read.
    for (const std::string& p : {planted, link}) {
        ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
    }
    // A password is there for this user and address, so a sync that did read the file would have
    // all it needs to start, and the checks at the end would catch it.
    store_.entries.insert(PasswordKey(calendar_.toString(), QStringLiteral("mallory")),
                          QStringLiteral("secret"));
    auto one = newWindow();
    one->form1->OpenFileExecute(files_.Path("list.ovd"));
    one->form1->SyncActionExecute();
    // A dialog that opened after all would wait for ever: close it, so the test fails instead.
    QTimer::singleShot(2000, [] {
        // If no dialog is open by then, this does nothing, which is the expected case.
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            dialog->close();
        }
    });
    one->form1->CalendarActionExecute();
    // One message from each command: the sync finds no calendar for the list, and the calendar
    // command names the folder and the reason in place of opening its dialog.
    ASSERT_EQ(dialogs_.messages.size(), 2u);
    EXPECT_TRUE(dialogs_.messages[0].startsWith(QStringLiteral("Для этого списка не задан")));
    EXPECT_EQ(dialogs_.messages[1],
              QStringLiteral("Папка состояния «%1» не принадлежит пользователю или открыта "
                             "другим: программа не хранит состояние синхронизации, импорта и "
                             "напоминаний")
                  .arg(QString::fromStdString(planted)));
    EXPECT_FALSE(one->form1->SyncRunning());
    EXPECT_EQ(store_.asked, 0);
}

// The wrong password is accepted by the dialog, since OK does not try it out. The server's refusal
// comes with the first sync.
TEST_F(SyncCommands, AFailedSyncSaysWhatFailedAndChangesNothing) {
    auto one = newWindow();
    saveAs(*one->form1, "one.ovd");
    setCalendar(*one->form1, calendar_.toString(), QStringLiteral("not it"), false);
    one->form1->EventList.Append(kRecord);
    sync(*one->form1);
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages.front(),
              QStringLiteral("Синхронизация не удалась: сервер не принял имя пользователя или "
                             "пароль"));
    EXPECT_EQ(one->form1->EventList.Records().ToList(), RecordList{kRecord});
    // The event is not marked as sent, so a later sync with the right password still has it to
    // upload.
    EXPECT_TRUE(one->form1->CalendarOfList()->state.events.empty());
}

// One event that the server will not take must not stop the others: it is counted apart, named
// with the server's reason, and kept in the list.
TEST_F(SyncCommands, AnEventTheServerRefusesIsCountedAndNamedWithTheServersReason) {
    // A second server for this test, which takes no request body over 3000 bytes. The 6000 letters
    // of the big event go over that on their own, while the short event fits easily.
    test::Radicale capped(QString(),
                          {QStringLiteral("--server-max-content-length"), QStringLiteral("3000")});
    const QUrl calendar = capped.MakeCalendar(QStringLiteral("home"));
    auto one = newWindow();
    saveAs(*one->form1, "one.ovd");
    setCalendar(*one->form1, calendar.toString(), capped.password, false);
    const std::string big = "21.01.2030     11:30     \xC4\xEE\xEA\xEB\xE0\xE4$$" +  // Доклад
                            std::string(6000, 'x');
    one->form1->EventList.Append(kRecord);
    one->form1->EventList.Append(big);
    // Drops whatever was shown while the list was set up, so that the count below is about the
    // sync alone.
    dialogs_.messages.clear();
    sync(*one->form1);
    EXPECT_EQ(one->form1->StatusBar1->currentMessage(),
              QStringLiteral("Синхронизировано: +0 с сервера, +1 на сервер, −0, не принято "
                             "сервером: 1"));
    ASSERT_EQ(dialogs_.messages.size(), 1u) << "an asked sync names what was refused";
    // Kept to compare with what the click on the status bar shows later.
    const QString named = dialogs_.messages.front();
    EXPECT_TRUE(
        named.startsWith(QStringLiteral("Сервер календаря не принял 1 событие:\n"
                                        "21.01.2030 11:30 Доклад — сервер ответил "
                                        "кодом 413")))
        << named.toStdString();
    EXPECT_EQ(one->form1->EventList.Size(), 2u) << "the refused event stays in the list";

    // A click on the status bar names it again, after a sync nobody asked for too.
    dialogs_.messages.clear();
    one->form1->SyncInBackground();
    EXPECT_TRUE(RunUntil([&] { return !one->form1->SyncRunning(); }, 60000));
    EXPECT_TRUE(dialogs_.messages.empty()) << "a background sync shows no box";
    QTest::mouseClick(one->form1->StatusBar1, Qt::LeftButton);
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    // The very same text: the background run without a box has neither lost nor changed the list
    // of refused events.
    EXPECT_EQ(dialogs_.messages.front(), named);
}

// A sync with nothing changed on either side passes over nothing and writes nothing; the first
// change on either side is synced as ever.
TEST_F(SyncCommands, NothingChangedOnEitherSideWritesNothingAndAChangeStillGoes) {
    auto one = newWindow();
    saveAs(*one->form1, "one.ovd");
    setCalendar(*one->form1, calendar_.toString(), server_.password, false);
    one->form1->EventList.Append(kRecord);
    one->form1->SaveExecute();
    sync(*one->form1);
    sync(*one->form1);  // learns the tag its own write moved
    const std::string stateFile = SyncStateFileName(files_.Native("one.ovd"), PrivateStateFolder());
    struct stat before {};
    // The state file must be there before the idle sync, or there would be nothing to compare
    // with. The Save above put it in place.
    ASSERT_EQ(::stat(stateFile.c_str(), &before), 0);
    // Compared after the idle sync. It shows that the list was not touched at all, where comparing
    // the records would miss a change that was made and undone.
    const auto generation = one->form1->EventList.Generation();

    sync(*one->form1);
    EXPECT_EQ(one->form1->StatusBar1->currentMessage(),
              QStringLiteral("Синхронизировано: +0 с сервера, +0 на сервер, −0"));
    struct stat after {};
    ASSERT_EQ(::stat(stateFile.c_str(), &after), 0);
    // The inode tells a file that was replaced by a new one from one left alone. Time stamps are
    // less sure, as two writes close together might carry the same one.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the state file was written again";
    EXPECT_EQ(one->form1->EventList.Generation(), generation) << "the list was touched";

    const std::string edited = "20.01.2030     11:00     \xCF\xEB\xE0\xED\xE5\xF0\xEA\xE0$$";
    const auto id = test::IdOfText(one->form1->EventList, kRecord);
    ASSERT_TRUE(id);
    // Removing and appending by hand leaves no link from the old record to the new one, unlike the
    // editor's OK. The sync therefore sees two changes, a new event and a deleted one: +1 and −1.
    one->form1->EventList.Remove(*id);
    one->form1->EventList.Append(edited);
    sync(*one->form1);
    EXPECT_EQ(one->form1->StatusBar1->currentMessage(),
              QStringLiteral("Синхронизировано: +0 с сервера, +1 на сервер, −1"));

    auto two = newWindow();
    saveAs(*two->form1, "two.ovd");
    setCalendar(*two->form1, calendar_.toString(), server_.password, false);
    sync(*two->form1);
    // The second list gets only the edited event, so the old one is really gone from the server.
    EXPECT_EQ(two->form1->EventList.Records().ToList(), RecordList{edited});
    two->form1->EventList.Append("21.01.2030     10:00     B$$");
    sync(*two->form1);
    sync(*one->form1);
    sync(*one->form1);
    // Its own edited event and the "B" that the other window sent. The idle syncs before have not
    // made this window deaf to changes on the server.
    EXPECT_EQ(one->form1->EventList.Size(), 2u) << "a change there still comes";
}

// The check button must tell a calendar's own address from a folder above it, a refused login and
// a text that is no address, each with its own wording.
TEST_F(SyncCommands, CheckTellsACalendarFromWhatIsNot) {
    struct Row {
        const char* name;
        QString url, password, says;
    };
    const Row rows[] = {
        {"a calendar", calendar_.toString(), server_.password,
         QStringLiteral("Календарь найден: home.")},
        {"without the final slash", calendar_.toString().chopped(1), server_.password,
         QStringLiteral("Календарь найден: home.")},
        {"wrong password", calendar_.toString(), QStringLiteral("x"),
         QStringLiteral("Ошибка: сервер не принял имя пользователя или пароль.")},
        {"the user's folder", server_.UserUrl().toString(), server_.password,
         QStringLiteral("Календарей найдено: 1. Выберите календарь в списке ниже.")},
        {"the server's address", server_.Root().toString(), server_.password,
         QStringLiteral("Календарей найдено: 1. Выберите календарь в списке ниже.")},
        {"not a web address", QStringLiteral("calendar"), server_.password,
         QStringLiteral("Ошибка: адрес должен начинаться с https:// или http://.")},
    };
    for (const Row& row : rows) {
        // A new dialog for each row, so that no result, list or answer of the row before can be
        // taken for this one's.
        CalendarDialog dialog;
        dialog.EditUrl->setText(row.url);
        dialog.EditUser->setText(server_.user);
        dialog.EditPassword->setText(row.password);
        dialog.ButtonCheck->click();
        // The click sets the waiting text before it returns, so any other text is the result. An
        // address refused at once never shows the waiting text, and the wait ends immediately.
        EXPECT_TRUE(RunUntil([&] { return dialog.CheckResult->text() != "Проверка..."; }))
            << row.name;
        EXPECT_EQ(dialog.CheckResult->text(), row.says) << row.name;
    }
}

// The question about an unencrypted password has to come before anything is sent, once agreed must
// hold for that address, and is not asked for a server on this machine.
TEST_F(SyncCommands, APasswordInClearIsAskedOncePerAddress) {
    auto one = newWindow();
    saveAs(*one->form1, "one.ovd");
    // Nothing listens there: what counts is what is asked before anything is sent.
    const QString clear = QStringLiteral("http://calendar.invalid/anna/home/");
    const QString question = QStringLiteral(
        "Пароль будет передан без шифрования (адрес начинается с http://). Всё равно "
        "использовать этот адрес?");
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CalendarDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->EditUrl->setText(clear);
        // isVisibleTo asks whether the label would show once its dialog does, so the check does
        // not depend on the state of the window itself.
        EXPECT_TRUE(dialog->ClearTextWarning->isVisibleTo(dialog));
        EXPECT_EQ(dialog->ClearTextWarning->text(),
                  QStringLiteral("Пароль будет передан без шифрования"));
        dialog->ButtonCheck->click();  // "Нет": nothing is sent
        EXPECT_TRUE(dialog->CheckResult->text().isEmpty());
        // The first click found no scripted answer and counted as a refusal. This one is agreed
        // to, and the check starts at once, as the waiting text below shows.
        dialogs_.questionAnswers = {Dialogs::Answer::Yes};
        dialog->ButtonCheck->click();
        EXPECT_EQ(dialog->CheckResult->text(), QStringLiteral("Проверка..."));
        dialog->ButtonOk->click();  // agreed already for this address
    });
    one->form1->CalendarActionExecute();
    // Two questions for three clicks: the refused check, the agreed check, and none for OK.
    EXPECT_EQ(dialogs_.questions, (std::vector<QString>{question, question}));
    ASSERT_TRUE(one->form1->CalendarOfList());
    EXPECT_EQ(one->form1->CalendarOfList()->link.url, clear.toStdString());

    // The same address again, and the local server: no question.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CalendarDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->ButtonOk->click();
    });
    one->form1->CalendarActionExecute();
    setCalendar(*one->form1, calendar_.toString(), server_.password, false);
    EXPECT_EQ(dialogs_.questions.size(), 2u);
}

// A new list has neither a file nor a calendar. The sync command says that no calendar is set, and
// the calendar command asks for the list to be saved first, as the link is stored under the file's
// name.
TEST_F(SyncCommands, WithoutAServerTheCommandSaysSo) {
    auto one = newWindow();
    one->form1->SyncActionExecute();
    one->form1->CalendarActionExecute();
    ASSERT_EQ(dialogs_.messages.size(), 2u);
    EXPECT_TRUE(dialogs_.messages[0].startsWith(QStringLiteral("Для этого списка не задан")));
    EXPECT_TRUE(dialogs_.messages[1].contains(QStringLiteral("сначала сохраните")));
    EXPECT_FALSE(one->form1->SyncRunning());
}

}  // namespace
}  // namespace orvenda

namespace orvenda {
namespace {

// "Проверить" on the server's bare address finds the user's calendars on either server.
class Discovery : public ::testing::TestWithParam<test::ServerKind> {};

TEST_P(Discovery, FromTheServersAddressListsTheCalendarsWithNamesAndColours) {
    const auto server = test::StartServer(GetParam());
    const QUrl work = server->MakeCalendar(QStringLiteral("work"));
    // A second calendar, so that the search has to offer a choice and not just report one hit.
    server->MakeCalendar(QStringLiteral("family"));
    const QByteArray colour =
        "<?xml version=\"1.0\"?><d:propertyupdate xmlns:d=\"DAV:\" "
        "xmlns:a=\"http://apple.com/ns/ical/\"><d:set><d:prop><a:calendar-color>#3366CCFF"
        "</a:calendar-color></d:prop></d:set></d:propertyupdate>";
    // Only "work" is given a colour, in the property that calendar programs commonly use for it.
    // The icon in the choice list is checked for that entry alone.
    test::SendAndWait("PROPPATCH", work, colour, {{"Content-Type", "application/xml"}},
                      server->user, server->password);
    // Three starting points for one account: the server's bare address, the user's folder, and the
    // calendar itself.
    for (const QUrl& typed : {server->Root(), server->UserUrl(), work}) {
        CalendarDialog dialog;
        dialog.EditUrl->setText(typed.toString());
        dialog.EditUser->setText(server->user);
        dialog.EditPassword->setText(server->password);
        dialog.ButtonCheck->click();
        ASSERT_TRUE(RunUntil([&] { return dialog.CheckResult->text() != "Проверка..."; }));
        if (typed == work) {
            EXPECT_EQ(dialog.CheckResult->text(), QStringLiteral("Календарь найден: work."));
            // A calendar's own address leaves nothing to choose, so the list stays hidden and the
            // rest of the loop body does not apply.
            EXPECT_FALSE(dialog.CalendarChoice->isVisibleTo(&dialog));
            continue;
        }
        // The number is left open, because the test needs only its own two calendars to be among
        // those found, whatever else a server reports.
        EXPECT_TRUE(dialog.CheckResult->text().startsWith(QStringLiteral("Календарей найдено: ")))
            << typed.toString().toStdString() << ": " << dialog.CheckResult->text().toStdString();
        QStringList names;
        for (int i = 0; i < dialog.CalendarChoice->count(); ++i) {
            names << dialog.CalendarChoice->itemText(i);
            if (dialog.CalendarChoice->itemText(i) == QStringLiteral("work")) {
                EXPECT_EQ(dialog.CalendarChoice->itemData(i).toString(), work.toString());
                EXPECT_FALSE(dialog.CalendarChoice->itemIcon(i).isNull()) << "its colour";
                dialog.CalendarChoice->setCurrentIndex(i);
                // setCurrentIndex does not send activated, which Qt keeps for a choice made by the
                // user. The signal is sent by hand so that the dialog takes the address over as it
                // would after a real pick.
                emit dialog.CalendarChoice->activated(i);
            }
        }
        EXPECT_TRUE(names.contains(QStringLiteral("work"))) << names.join(u',').toStdString();
        EXPECT_TRUE(names.contains(QStringLiteral("family")));
        EXPECT_EQ(dialog.EditUrl->text(), work.toString()) << "the choice is the address";
    }
}

// A fresh account holds no calendar: "Проверить" says so and offers to make one, which is then
// the list's calendar and found as one of events.
TEST(MakeCalendar, OnAFreshServerIsOfferedAskedForANameAndFoundAfterwards) {
    test::ScriptedDialogs dialogs;
    // Set before the dialog is used, as the name of the new calendar is asked for through it.
    // There is no fixture here to clear the pointer, so the last line of the test does it before
    // dialogs goes out of scope.
    SetDialogs(&dialogs);
    test::Radicale server;
    CalendarDialog dialog;
    const auto check = [&](const QUrl& typed) {
        dialog.EditUrl->setText(typed.toString());
        dialog.ButtonCheck->click();
        EXPECT_TRUE(RunUntil([&] { return dialog.CheckResult->text() != "Проверка..."; }));
    };
    // The name is the answer to the input box, with nullopt for Cancel. After a cancel the
    // creating text never appears, so the wait below ends at once and the result line still shows
    // what stood there before.
    const auto make = [&](std::optional<QString> name) {
        dialogs.inputAnswers = {std::move(name)};
        dialog.ButtonMakeCalendar->click();
        EXPECT_TRUE(
            RunUntil([&] { return dialog.CheckResult->text() != "Создание календаря..."; }));
    };
    dialog.EditUser->setText(server.user);
    dialog.EditPassword->setText(server.password);
    check(server.Root());
    EXPECT_EQ(dialog.CheckResult->text(),
              QStringLiteral("Ошибка: у пользователя на сервере нет календарей событий."));
    ASSERT_TRUE(dialog.ButtonMakeCalendar->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.ButtonMakeCalendar->text(), QStringLiteral("Создать календарь"));

    make(std::nullopt);  // Cancel: nothing is made
    EXPECT_EQ(dialog.CheckResult->text(),
              QStringLiteral("Ошибка: у пользователя на сервере нет календарей событий."));
    EXPECT_TRUE(dialog.ButtonMakeCalendar->isVisibleTo(&dialog));

    // A failed attempt: the server refuses the login, the reason is shown, and the button stays
    // for another try.
    dialog.EditPassword->setText(QStringLiteral("x"));
    make(QStringLiteral("Работа"));
    EXPECT_EQ(dialog.CheckResult->text(),
              QStringLiteral("Ошибка: сервер не принял имя пользователя или пароль."));
    EXPECT_TRUE(dialog.ButtonMakeCalendar->isVisibleTo(&dialog)) << "to try again";

    dialog.EditPassword->setText(server.password);
    // The spaces around the name are cut off: the message below and the later check both say
    // "Работа" without them.
    make(QStringLiteral(" Работа "));
    EXPECT_EQ(dialog.CheckResult->text(), QStringLiteral("Календарь создан: Работа."));
    EXPECT_FALSE(dialog.ButtonMakeCalendar->isVisibleTo(&dialog));
    // On success the dialog puts the new calendar's address in place of the one typed, so a plain
    // OK would now link the list to it.
    const QUrl made(dialog.EditUrl->text());
    EXPECT_TRUE(made.toString().startsWith(server.UserUrl().toString()))
        << made.toString().toStdString();
    // The address must lie below the user's folder and not be that folder, which holds calendars
    // but is none itself.
    ASSERT_NE(made, server.UserUrl());

    check(made);
    EXPECT_EQ(dialog.CheckResult->text(), QStringLiteral("Календарь найден: Работа."));
    check(server.Root());
    // Exactly one: neither the cancelled nor the refused attempt left a calendar behind.
    EXPECT_EQ(dialog.CheckResult->text(),
              QStringLiteral("Календарей найдено: 1. Выберите календарь в списке ниже."));
    EXPECT_FALSE(dialog.ButtonMakeCalendar->isVisibleTo(&dialog));
    SetDialogs(nullptr);
}

// Runs the search against three different servers, since each lays out its addresses and answers
// in its own way. ServerName puts the server's name into the name of the test.
INSTANTIATE_TEST_SUITE_P(Servers, Discovery,
                         ::testing::Values(test::ServerKind::Radicale, test::ServerKind::Xandikos,
                                           test::ServerKind::SabreDav),
                         test::ServerName);

}  // namespace
}  // namespace orvenda
