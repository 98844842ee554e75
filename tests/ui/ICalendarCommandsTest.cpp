// iCalendar export and import through the real main window with scripted file dialogs.
#include <gtest/gtest.h>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>

#include "core/Conversions.h"
#include "core/ListHeader.h"
#include "core/WorkProgress.h"
#include "exchange/ICalendar.h"
#include "storage/ImportedRecordFile.h"
#include "tests/core/TestText.h"
#include "tests/ui/ScriptedDialogs.h"
#include "tests/ui/TempFiles.h"
#include "tests/ui/WindowTest.h"
#include "ui/FileNames.h"
#include "ui/ImportJob.h"
#include "ui/KestorUnit.h"
#include "ui/OptionsUnit.h"
#include "ui/RecordListView.h"
#include "ui/Unit2.h"

namespace orvenda {
namespace {

// The text between the time and "$$" is what the list shows and what export writes as SUMMARY; the
// text after "$$" goes to DESCRIPTION. The CRLF inside the note lets the export test check that a
// line break is escaped.
const std::string kLater = "07.03.2030     09:30     Later$$first\r\nsecond";
// April has 30 days, so this date cannot be converted. Export leaves such a record out and counts
// it, while the list itself keeps it.
const std::string kBad = "31.04.2030     09:30     No such day$$";

// The first event starts at 06:00 UTC, which is 09:00 in Moscow, the zone the fixture sets. The
// second has a usable start too, so its CANCELLED status is the reason it is skipped.
const std::string kPeerFile =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//peer//EN\r\n"
    "BEGIN:VEVENT\r\nUID:a@peer\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20300101T060000Z\r\n"
    "SUMMARY:New year\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:b@peer\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20300102T100000\r\n"
    "STATUS:CANCELLED\r\nSUMMARY:Off\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

// A reader that takes its time, in steps the test lets go one by one.
struct SlowReader {
    std::atomic<int> stepsAllowed{0};
    std::atomic<bool> sawCancel{false};
    ImportResult operator()(const std::string&, Moment, const ImportLimits& limits) {
        limits.progress->total = 4;
        for (int step = 0; step < 4; ++step) {
            while (stepsAllowed.load() <= step) {
                // The cancel is looked at while a step waits. Once the steps are allowed, the
                // reader runs through to its result.
                if (limits.progress->cancel.load()) {
                    sawCancel = true;
                    return {};
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            limits.progress->done = step + 1;
        }
        // The vectors run in parallel: entry i of uids, occurrences and flags belongs to record i,
        // so they must have the same length.
        ImportResult r;
        r.records = {"01.01.2030     09:00     Slow$$"};
        r.uids = {"slow@peer"};
        r.occurrences = {""};
        r.flags = {0};
        r.counts.added = 1;
        return r;
    }
};

class ICalendarCommandsTest : public test::WindowTest {
  protected:
    // A fixed clock keeps the results independent of the day of the run. It stands one day before
    // the first Daily event of the repeated import test.
    ICalendarCommandsTest() { now_ = MomentFromText("23.12.2026 10:00:00"); }
    void SetUp() override {
        // The expected local times depend on this zone: 06:00Z must come out as 09:00. tzset()
        // makes the C library take up the changed variable.
        setenv("TZ", "Europe/Moscow", 1);
        tzset();
        // Set before the base SetUp, so that settings used from there on belong to the temporary
        // folder and not to the user's own.
        SetSettingsFolder(files_.Folder());
        WindowTest::SetUp();
        // From here the timer ticks when a test starts it itself, as the long import test does.
        stopTimer();
        form1_->FormActivate();
    }
    void TearDown() override {
        // The base part goes first, while the settings folder still points into files_. That
        // member lives until the fixture is destroyed, after TearDown.
        WindowTest::TearDown();
        SetSettingsFolder({});
    }

    // Импорт as the user starts it, waited for: the file is read in a worker.
    void importFile() {
        form1_->ImportICal->trigger();
        waitForImport();
    }
    // Begins an import of slow.ics read by reader with steps allowed, what the reader saw and the
    // boxes said before forgotten; whether it runs.
    bool beginSlowImport(SlowReader& reader, int steps) {
        reader.stepsAllowed = steps;
        reader.sawCancel = false;
        dialogs_.messages.clear();
        dialogs_.fileAnswers = {files_.Path(QStringLiteral("slow.ics"))};
        form1_->ImportICal->trigger();
        return form1_->RunningImport() != nullptr;
    }
    void waitForImport() {
        QElapsedTimer clock;
        clock.start();
        while (form1_->RunningImport() != nullptr && clock.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ASSERT_EQ(form1_->RunningImport(), nullptr) << "the import did not end";
        // The job itself goes a moment later.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The first line, 24.12.2026 09:00 of the daily series of kOneAndDaily, edited to the theme
    // as this occurrence alone.
    void editFirstOccurrence(const QString& theme) {
        form1_->SelectedLine = 1;
        form1_->Edit->trigger();
        form2_->EditTheme->setText(theme);
        dialogs_.choiceAnswers = {0};  // "Только это событие"
        form2_->BitBtn1->click();
        ASSERT_EQ(form1_->EventList.Records()[0],
                  "24.12.2026     09:00     " + theme.toStdString() + "$$");
    }

    // Row 0 is the header, so a list of n records gives n + 1 lines, and record i stands at line i
    // + 1.
    std::vector<std::string> linesShown() const {
        std::vector<std::string> lines;
        for (int i = 0; i < form1_->Memo1Lines->rowCount(); ++i) {
            lines.push_back(form1_->Memo1Lines->LineText(i));
        }
        return lines;
    }

    test::TempFiles files_;
};

TEST_F(ICalendarCommandsTest, BothDialogsOfferICalendarFiles) {
    EXPECT_EQ(form1_->ExportICalDialog.filter, QStringLiteral("iCalendar (*.ics)"));
    EXPECT_EQ(form1_->ImportICalDialog.filter, QStringLiteral("iCalendar (*.ics)"));
}

TEST_F(ICalendarCommandsTest, ExportWritesTheFileAndCountsWhatWasLeftOut) {
    form1_->EventList.Assign({kLater, kBad});
    dialogs_.fileAnswers = {files_.Path(QStringLiteral("out"))};
    form1_->ExportICal->trigger();
    EXPECT_EQ(dialogs_.fileDialogs, std::vector{FileDialogState::Kind::Save});
    // ASSERT and not EXPECT: the checks below need the file. The message is evaluated on failure
    // alone, so errors[0] is not touched when the vector is empty.
    ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0].toStdString();
    // The extension is added to a bare name; the list and its file name are not touched.
    EXPECT_EQ(files_.Names(), QStringList{QStringLiteral("out.ics")});
    const std::string text = files_.Read(files_.Path(QStringLiteral("out.ics")));
    // The note's CRLF becomes a backslash and the letter n, while real CRLFs end the property
    // lines.
    EXPECT_NE(text.find("SUMMARY:Later\r\nDESCRIPTION:first\\nsecond\r\n"), std::string::npos);
    EXPECT_EQ(text.find("No such day"), std::string::npos);
    EXPECT_EQ(dialogs_.messages, std::vector<QString>{QString::fromUtf8(
                                     "Не выгружено записей с неверной датой или временем: 1")});
    EXPECT_EQ(form1_->EventList.Records(), (RecordList{kLater, kBad}));
    EXPECT_TRUE(form1_->CurrentFileName.empty());

    // No lead has been picked yet in this test, so this is the alarm at the lead in force from the
    // start: five minutes.
    EXPECT_NE(text.find("TRIGGER:-PT5M\r\n"), std::string::npos);

    // All converted: no box at all. The alarm comes at the lead picked in the menu.
    form1_->LeadItems[4]->trigger();  // 1 час
    form1_->EventList.Assign({kLater});
    // The same file is written a second time, now with its extension given. Finding the new
    // trigger in it shows that the old content was replaced.
    dialogs_.fileAnswers = {files_.Path(QStringLiteral("out.ics"))};
    form1_->ExportICal->trigger();
    // The one message is still that of the first export; the second added none.
    EXPECT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_NE(files_.Read(files_.Path(QStringLiteral("out.ics"))).find("TRIGGER:-PT1H\r\n"),
              std::string::npos);
}

TEST_F(ICalendarCommandsTest, ExportToAFolderThatIsNotThereShowsTheErrorBox) {
    form1_->EventList.Assign({kLater});
    const QString path = files_.Path(QStringLiteral("missing/out.ics"));
    dialogs_.fileAnswers = {path};
    form1_->ExportICal->trigger();
    ASSERT_EQ(dialogs_.errors.size(), 1u);
    // The start of the text is compared, up to and including the path. What follows the path is
    // left open.
    EXPECT_TRUE(dialogs_.errors[0].startsWith(QStringLiteral("Cannot create file \"") + path));
    EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(ICalendarCommandsTest, ImportAppendsOrdersAndShowsTheEventsThenReports) {
    // A Cyrillic name takes the path through the conversion between Qt strings and native file
    // names.
    const QString path = files_.Path(QString::fromUtf8("календарь.ics"));
    files_.Write(path, kPeerFile);
    form1_->EventList.Assign({kLater});
    dialogs_.fileAnswers = {path};
    importFile();
    ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0].toStdString();
    EXPECT_EQ(dialogs_.fileDialogs, std::vector{FileDialogState::Kind::Open});
    // The imported record is added to a list that holds a later one and yet comes first: the list
    // is sorted after the merge.
    EXPECT_EQ(form1_->EventList.Records(),
              (RecordList{"01.01.2030     09:00     New year$$", kLater}));
    EXPECT_EQ(linesShown(), (std::vector<std::string>{std::string(ListHeader),
                                                      "01.01.2030     09:00     New year",
                                                      "07.03.2030     09:30     Later"}));
    EXPECT_EQ(form1_->StatusPanel0->text(), QString::fromUtf8("Всего событий 2"));
    // With the clock in December 2026, the new record of January 2030 is nearer than kLater in
    // March, so the import must also choose the next event anew.
    EXPECT_EQ(form1_->NextEvent.record, "01.01.2030     09:00     New year$$");
    EXPECT_EQ(dialogs_.messages, std::vector<QString>{QString::fromUtf8(
                                     "Добавлено событий: 1.\nПропущено: 1 (отменённых: 1).")});
}

TEST_F(ICalendarCommandsTest, ARefusedOrCancelledImportChangesNothing) {
    const QString path = files_.Path(QStringLiteral("list.ics"));
    // The extension is right but the content is a plain list record, so the refusal has to come
    // from reading the file.
    files_.Write(path, kLater + "\r\n");
    form1_->EventList.Assign({kBad});
    form1_->ShowList(form1_->EventList);
    const auto before = linesShown();
    // One answer for each of the three imports below, used in order: a file that is no calendar, a
    // dialog closed without a choice, and a file that does not exist.
    dialogs_.fileAnswers = {path, std::nullopt, files_.Path(QStringLiteral("none.ics"))};
    importFile();
    ASSERT_EQ(dialogs_.errors.size(), 1u);
    EXPECT_EQ(dialogs_.errors[0], QString::fromUtf8("Файл \"") + path +
                                      QString::fromUtf8("\" не является календарём iCalendar."));
    importFile();
    // Still the error of the first import: closing the dialog is no failure and shows no box.
    EXPECT_EQ(dialogs_.errors.size(), 1u);
    importFile();
    ASSERT_EQ(dialogs_.errors.size(), 2u);
    EXPECT_TRUE(dialogs_.errors[1].startsWith(QStringLiteral("Cannot open file \"")));
    EXPECT_EQ(form1_->EventList.Records(), RecordList{kBad});
    EXPECT_EQ(linesShown(), before);
    EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(ICalendarCommandsTest, BadFilesLeaveTheListAsItWasWithAClearBox) {
    const std::string head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\n";
    const std::string tail = "END:VCALENDAR\r\n";
    // 131 is odd, so the products modulo 256 run through all 256 byte values before they repeat:
    // 0, 131, 6, 137 and so on. The 2048 bytes hold eight such rounds, zero bytes included, which
    // is why a row keeps its content in a std::string.
    std::string binary;
    for (int i = 0; i < 2048; ++i) {
        binary += static_cast<char>((i * 131) & 0xFF);
    }
    struct Row {
        const char* name;
        std::string bytes;
        const char* error;    // the error box, after the file name; empty: a report instead
        const char* message;  // the report
    };
    // A file that is no calendar, or has too long a line, is refused with an error box. A proper
    // calendar with nothing to take is no error: it gives a report with 0 added and the reason for
    // the skip. In the last row 2u << 20 is 2097152 characters, twice the limit of 1048576.
    const Row rows[] = {
        {"empty file", "", "\" не является календарём iCalendar.", ""},
        {"binary file", binary, "\" не является календарём iCalendar.", ""},
        {"event without a start",
         head + "BEGIN:VEVENT\r\nUID:x\r\nSUMMARY:No start\r\nEND:VEVENT\r\n" + tail, "",
         "Добавлено событий: 0.\nПропущено: 1 (без даты начала: 1)."},
        {"only a task", head + "BEGIN:VTODO\r\nUID:t\r\nSUMMARY:Task\r\nEND:VTODO\r\n" + tail, "",
         "Добавлено событий: 0.\nПропущено: 1 (задач и заметок: 1)."},
        {"one unfolded line of 2 MB",
         head + "BEGIN:VEVENT\r\nUID:x\r\nDTSTART:20300101T100000\r\nDESCRIPTION:" +
             std::string(2u << 20, 'x') + "\r\nEND:VEVENT\r\n" + tail,
         "\" содержит строку длиннее 1048576 байт.", ""},
    };
    for (const Row& row : rows) {
        const QString path = files_.Path(QStringLiteral("bad.ics"));
        files_.Write(path, row.bytes);
        // List and boxes are set afresh for each row, so that a result left by the row before
        // cannot pass for this one's.
        form1_->EventList.Assign({kLater});
        dialogs_.errors.clear();
        dialogs_.messages.clear();
        dialogs_.fileAnswers = {path};
        importFile();
        EXPECT_EQ(form1_->EventList.Records(), RecordList{kLater}) << row.name;
        if (*row.error != '\0') {
            ASSERT_EQ(dialogs_.errors.size(), 1u) << row.name;
            EXPECT_EQ(dialogs_.errors[0],
                      QString::fromUtf8("Файл \"") + path + QString::fromUtf8(row.error))
                << row.name;
            EXPECT_TRUE(dialogs_.messages.empty()) << row.name;
        } else {
            EXPECT_TRUE(dialogs_.errors.empty()) << row.name;
            EXPECT_EQ(dialogs_.messages, std::vector<QString>{QString::fromUtf8(row.message)})
                << row.name;
        }
    }
}

// An event, and a daily one of three occurrences from tomorrow.
const std::string kOneAndDaily =
    "BEGIN:VEVENT\r\nUID:one@peer\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20300101T100000\r\n"
    "SUMMARY:One\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:daily@peer\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20261224T090000\r\n"
    "RRULE:FREQ=DAILY;COUNT=3\r\nSUMMARY:Daily\r\nEND:VEVENT\r\n";

TEST_F(ICalendarCommandsTest, ASecondImportOfTheSameEventsAddsNothing) {
    const std::string file =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//peer//EN\r\n" + kOneAndDaily +
        // The same text twice in one file: two events, both taken the first time.
        "BEGIN:VEVENT\r\nUID:twin-1@peer\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20300105T100000\r\n"
        "SUMMARY:Twin\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:twin-2@peer\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20300105T100000\r\n"
        "SUMMARY:Twin\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n";
    const QString path = files_.Path(QStringLiteral("peer.ics"));
    files_.Write(path, file);
    dialogs_.fileAnswers = {path};
    importFile();
    ASSERT_EQ(form1_->EventList.Size(), 6u);
    EXPECT_EQ(dialogs_.messages.back(),
              QString::fromUtf8("Добавлено событий: 6, из них повторений: 3."));

    // The user edits the first line (24.12.2026 Daily); the file comes again, as calendars send it.
    const auto editFirstThenImportAgain = [&](const QString& theme) {
        editFirstOccurrence(theme);
        ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0].toStdString();
        dialogs_.fileAnswers = {path};
        importFile();
        EXPECT_EQ(form1_->EventList.Size(), 6u);
        EXPECT_EQ(dialogs_.messages.back(),
                  QString::fromUtf8("Добавлено событий: 0.\nПропущено: 6 (уже в списке: 6)."));
    };
    editFirstThenImportAgain(QStringLiteral("Daily, moved"));
    // Edited once more, it is still the same event.
    editFirstThenImportAgain(QStringLiteral("Daily, moved again"));

    // What is deleted from the list comes back with the next import.
    form1_->EventList.Remove(form1_->EventList.IdAt(form1_->EventList.Size() - 1));
    dialogs_.fileAnswers = {path};
    importFile();
    EXPECT_EQ(form1_->EventList.Size(), 6u);
    EXPECT_EQ(dialogs_.messages.back(),
              QString::fromUtf8("Добавлено событий: 1.\nПропущено: 5 (уже в списке: 5)."));
}

// A later run knows what an earlier one imported into a saved list, from a record in the user's
// state folder: an imported event the user edited is not brought back as a new one.
TEST_F(ICalendarCommandsTest, AnEventImportedInAnEarlierRunIsNotImportedAgain) {
    struct StateFolder {
        QByteArray old = qgetenv("XDG_STATE_HOME");
        explicit StateFolder(const QString& path) {
            qputenv("XDG_STATE_HOME", QFile::encodeName(path));
        }
        ~StateFolder() {
            if (old.isNull()) {
                qunsetenv("XDG_STATE_HOME");
            } else {
                qputenv("XDG_STATE_HOME", old);
            }
        }
    } state(files_.Path(QStringLiteral("state")));
    const std::string file = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//peer//EN\r\n" +
                             kOneAndDaily + "END:VCALENDAR\r\n";
    const QString ics = files_.Path(QStringLiteral("peer.ics"));
    files_.Write(ics, file);
    // With one run of the worker allowed, the list changes while the file is read (a record
    // added and taken away), and so the window merges at once.
    int runs = 0;
    auto read = std::make_shared<std::atomic<bool>>(true);
    const auto importAgain = [&] {
        form1_->ImportMergeRuns = runs;
        form1_->ImportReader = [read](const std::string& p, Moment n, const ImportLimits& l) {
            while (!read->load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return ImportJob::ReadFile(p, n, l);
        };
        dialogs_.fileAnswers = {ics};
        *read = runs > 1;
        form1_->ImportICal->trigger();
        if (runs == 1) {
            form1_->EventList.Remove(form1_->EventList.Append("01.01.2031     10:00     Aside$$"));
            *read = true;
        }
        waitForImport();
        ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0].toStdString();
    };
    const QString nothingNew =
        QString::fromUtf8("Добавлено событий: 0.\nПропущено: 4 (уже в списке: 4).");
    // Merged by the worker, or by the window at once.
    for (const int runsAllowed : {4, 1}) {
        runs = runsAllowed;
        SCOPED_TRACE(runs);
        const QString list = files_.Path(QStringLiteral("list%1.ovd").arg(runs));
        const auto restartAndOpen = [&] {
            closeWindows();
            makeWindows();
            stopTimer();
            form1_->FormActivate();
            dialogs_.fileAnswers = {list};
            form1_->OpenExecute();
            ASSERT_EQ(form1_->EventList.Size(), 4u);
        };
        form1_->EventList.Clear();
        importAgain();
        ASSERT_EQ(form1_->EventList.Size(), 4u);
        editFirstOccurrence(QStringLiteral("Daily, moved"));
        dialogs_.fileAnswers = {list};
        form1_->SaveAsExecute();
        // The list file holds the records alone, as it always did.
        EXPECT_EQ(files_.Read(list).find("@peer"), std::string::npos);

        restartAndOpen();
        importAgain();
        EXPECT_EQ(form1_->EventList.Size(), 4u);
        EXPECT_EQ(dialogs_.messages.back(), nothingNew);

        // Edited in this run too: still the event of the earlier run's import.
        editFirstOccurrence(QStringLiteral("Daily, moved again"));
        form1_->SaveExecute();
        restartAndOpen();
        importAgain();
        EXPECT_EQ(dialogs_.messages.back(), nothingNew);
        EXPECT_EQ(form1_->EventList.Records()[0], "24.12.2026     09:00     Daily, moved again$$");

        // A record that is not ours is read as none: the import goes on as if no earlier run had
        // imported, and the edited occurrence comes back beside the edit.
        const QString record = QString::fromStdString(ImportedRecordFileName(
            NativeFileName(list),
            QFile::encodeName(files_.Path(QStringLiteral("state/orvenda"))).toStdString()));
        const std::string good = files_.Read(record);
        ASSERT_FALSE(good.empty());
        for (const std::string& damaged :
             {good.substr(0, good.size() - 3), good + "x", std::string(4096, '\xFF')}) {
            files_.Write(record, damaged);
            restartAndOpen();
            importAgain();
            EXPECT_EQ(form1_->EventList.Size(), 5u);
            EXPECT_EQ(dialogs_.messages.back(),
                      QString::fromUtf8("Добавлено событий: 1, из них повторений: 1.\nПропущено: 3 "
                                        "(уже в списке: 3)."));
        }
    }
}

TEST_F(ICalendarCommandsTest, TheDialogsOpenInTheListsFolderElseInDocuments) {
    // Both dialogs are closed without a choice: the test looks at the folder they were given, and
    // no import starts that would need waiting for.
    dialogs_.fileAnswers = {std::nullopt, std::nullopt};
    form1_->ImportICal->trigger();
    form1_->ExportICal->trigger();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt may name a documents folder that does not exist, as on a bare build machine. The home
    // folder is expected then.
    const QString fallback = QDir(documents).exists() ? documents : QDir::homePath();
    EXPECT_EQ(form1_->ImportICalDialog.folder, fallback);
    EXPECT_EQ(form1_->ExportICalDialog.folder, fallback);

    // The list file itself is not written here: its name alone decides the folder.
    form1_->CurrentFileName = NativeFileName(files_.Path(QString::fromUtf8("дела.ovd")));
    dialogs_.fileAnswers = {std::nullopt, std::nullopt};
    form1_->ImportICal->trigger();
    form1_->ExportICal->trigger();
    EXPECT_EQ(form1_->ImportICalDialog.folder,
              QDir(QString::fromStdString(files_.Folder())).absolutePath());
    EXPECT_EQ(form1_->ExportICalDialog.folder,
              QDir(QString::fromStdString(files_.Folder())).absolutePath());
}

TEST_F(ICalendarCommandsTest, ALongImportLeavesTheWindowTickingAndCanBeCancelled) {
    auto reader = std::make_shared<SlowReader>();
    form1_->ImportReader = [reader](const std::string& p, Moment n, const ImportLimits& l) {
        return (*reader)(p, n, l);
    };
    form1_->EventList.Assign({kLater});
    form1_->ShowList(form1_->EventList);
    // Ticks come often here: the test needs only to see that they come.
    form1_->Timer->start(50);
    const auto spin = [](int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    };
    const auto bar = [&] { return form1_->StatusBar1->findChild<QProgressBar*>("ImportProgress"); };
    const auto cancel = [&] { return form1_->StatusBar1->findChild<QPushButton*>("ImportCancel"); };

    for (const bool cancelIt : {true, false}) {
        ASSERT_TRUE(beginSlowImport(*reader, 0));
        // The window goes on: the countdown ticks and the status bar shows the bytes read.
        const int reads = clockReads_;
        reader->stepsAllowed = 2;
        spin(400);
        EXPECT_GT(clockReads_, reads) << "the timer did not tick";
        ASSERT_NE(bar(), nullptr);
        EXPECT_EQ(bar()->value(), kProgressSteps / 2);
        ASSERT_NE(cancel(), nullptr);
        EXPECT_EQ(cancel()->text(), QString::fromUtf8("Отмена"));
        // A second import waits for the first.
        dialogs_.fileAnswers = {files_.Path(QStringLiteral("other.ics"))};
        form1_->ImportICal->trigger();
        EXPECT_EQ(dialogs_.messages.back(), QString::fromUtf8("Импорт из iCalendar уже идёт."));
        dialogs_.fileAnswers.clear();
        EXPECT_EQ(form1_->EventList.Records(), RecordList{kLater}) << "changed before the end";
        if (cancelIt) {
            cancel()->click();
            EXPECT_EQ(form1_->RunningImport(), nullptr);
            waitForImport();
            spin(50);
            EXPECT_TRUE(reader->sawCancel.load());
            EXPECT_EQ(form1_->EventList.Records(), RecordList{kLater});
            EXPECT_EQ(dialogs_.messages.size(), 1u) << "no report after a cancel";
        } else {
            reader->stepsAllowed = 4;
            waitForImport();
            EXPECT_EQ(form1_->EventList.Records(),
                      (RecordList{"01.01.2030     09:00     Slow$$", kLater}));
            EXPECT_EQ(dialogs_.messages.back(), QString::fromUtf8("Добавлено событий: 1."));
        }
        EXPECT_EQ(bar(), nullptr);
        EXPECT_EQ(cancel(), nullptr);
    }
    form1_->Timer->stop();
}

// A list replaced while a file is read for it, by Open or New list, takes nothing of that import.
TEST_F(ICalendarCommandsTest, OpenOrNewListCancelsTheImportUnderWay) {
    auto reader = std::make_shared<SlowReader>();
    form1_->ImportReader = [reader](const std::string& p, Moment n, const ImportLimits& l) {
        return (*reader)(p, n, l);
    };
    const QString other = files_.Path(QStringLiteral("other.ovd"));
    form1_->EventList.Assign({kLater});
    dialogs_.fileAnswers = {other};
    form1_->SaveAsExecute();
    const struct {
        const char* name;
        std::function<void()> replace;
        RecordList after;
    } cases[] = {
        {"Open",
         [&] {
             dialogs_.fileAnswers = {other};
             form1_->OpenExecute();
         },
         {kLater}},
        {"New list", [&] { form1_->NewListActionExecute(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(beginSlowImport(*reader, 1));
        c.replace();
        EXPECT_EQ(form1_->RunningImport(), nullptr);
        QElapsedTimer clock;
        clock.start();
        while (!reader->sawCancel.load() && clock.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        EXPECT_TRUE(reader->sawCancel.load());
        EXPECT_EQ(form1_->EventList.Records(), c.after);
        EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messages[0].toStdString();
    }
}

// The import is merged against the list as it stands at the end, not as it stood at the start,
// and still lands in one change of the list: the worker merges again.
TEST_F(ICalendarCommandsTest, AnImportMergesAgainstTheListAsItIsWhenItEnds) {
    const std::string slow = "01.01.2030     09:00     Slow$$";
    const std::string other = "05.05.2030     10:00     Other$$";
    struct Case {
        const char* name;
        RecordList added;  // put into the list while the import runs
        bool removeSlow;   // the record of an earlier import removed meanwhile
        RecordList after;
        const char* report;
        int changes;  // of the list, from the end of the import
    };
    // In the first case nothing is added, so the list is not even sorted: slow stays behind kLater
    // although its date is earlier. In the other two the merge adds slow and sorts, which moves it
    // to the front.
    const Case cases[] = {
        {"the same record added meanwhile is not added again",
         {slow},
         false,
         {kLater, slow},
         "Добавлено событий: 0.\nПропущено: 1 (уже в списке: 1).",
         0},
        {"another record added meanwhile leaves it in",
         {other},
         false,
         {slow, kLater, other},
         "Добавлено событий: 1.",
         1},
        {"the earlier import's record deleted meanwhile comes back",
         {},
         true,
         {slow, kLater},
         "Добавлено событий: 1.",
         1},
    };
    // Merged again by the worker, or by the window at once.
    for (const int runs : {4, 1})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(runs);
            // Both ways must give the same list and report; the number of changes is checked for
            // the worker's way alone.
            form1_->ImportMergeRuns = runs;
            auto reader = std::make_shared<SlowReader>();
            form1_->ImportReader = [reader](const std::string& p, Moment n, const ImportLimits& l) {
                return (*reader)(p, n, l);
            };
            form1_->EventList.Assign({kLater});  // new ids: no record of an earlier case stands
            if (c.removeSlow) {
                // With the four steps allowed beforehand, this earlier import runs straight
                // through and leaves slow in the list together with its link to the event.
                reader->stepsAllowed = 4;
                dialogs_.fileAnswers = {files_.Path(QStringLiteral("slow.ics"))};
                importFile();
                ASSERT_EQ(form1_->EventList.Size(), 2u);
                // Holds the next import at its first step, so that the list can be changed while
                // it runs.
                reader->stepsAllowed = 0;
            }
            dialogs_.fileAnswers = {files_.Path(QStringLiteral("slow.ics"))};
            form1_->ImportICal->trigger();
            ASSERT_NE(form1_->RunningImport(), nullptr);
            for (const EventRecord& r : c.added) {
                form1_->EventList.Append(r);
            }
            if (c.removeSlow) {
                // Slow is at index 0, because the earlier import sorted the list and 01.01.2030
                // comes before 07.03.2030.
                form1_->EventList.RemoveAt(0);
            }
            // Taken after the test's own changes and before the reader is let go, so the
            // difference counts the import's changes alone.
            const std::uint64_t generation = form1_->EventList.Generation();
            reader->stepsAllowed = 4;
            waitForImport();
            EXPECT_EQ(form1_->EventList.Records(), c.after);
            if (runs > 1) {
                EXPECT_EQ(form1_->EventList.Generation(), generation + c.changes);
            }
            EXPECT_EQ(dialogs_.messages.back(), QString::fromUtf8(c.report));
        }
}

// Into a list that stays as it was while the file is read, the import lands as one change of the
// list, ending as appending each event and sorting would, a failing sort included.
TEST_F(ICalendarCommandsTest, AnImportIntoAListLeftAloneIsOneChangeOfIt) {
    // Out of order on purpose. 31.12.2029 is the earliest although its text would sort last, so a
    // comparison of the strings would be noticed.
    const RecordList coming = {"05.01.2030     10:00     Twin$$",
                               "31.12.2029     10:00     First$$",
                               "02.01.2030     23:59     Between$$"};
    const QString path = files_.Path(QStringLiteral("coming.ics"));
    // The calendar comes from the program's own export, so the three records must survive the way
    // out and back unchanged.
    files_.Write(path, ExportCalendarText(coming, now_).text);
    const struct {
        const char* name;
        RecordList list;
        bool sorted;  // the list known to be in order before the import
    } cases[] = {
        {"an empty list", {}, false},
        {"a list out of order, as opened",
         {"05.01.2030     10:00     E$$", kLater, "01.01.2030     10:00     A$$"},
         false},
        {"a list in order", {"01.01.2030     10:00     A$$", "05.01.2030     10:00     E$$"}, true},
        {"a list whose date fails", {kLater, kBad}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form1_->EventList.Assign(c.list);
        // A second book goes through the plain steps, appending one by one and then sorting, and
        // gives the expected order. That covers records at the same moment too, such as E and
        // Twin, both at 05.01.2030 10:00.
        EventBook reference;
        reference.Assign(c.list);
        if (c.sorted) {
            form1_->EventList.Sort();
            reference.Sort();
        }
        // With kBad in the list the sort fails. The error is kept for comparison, and the
        // reference stays in the state the failure left it in, which the import has to match.
        const auto referenceError = test::FailureOf([&] {
            for (const EventRecord& r : coming) {
                reference.Append(r);
            }
            reference.Sort();
        });
        const std::uint64_t generation = form1_->EventList.Generation();
        dialogs_.errors.clear();
        dialogs_.fileAnswers = {path};
        importFile();
        // One change even when the sort fails: the appended records and the order arrive together.
        EXPECT_EQ(form1_->EventList.Generation(), generation + 1);
        EXPECT_EQ(form1_->EventList.Records(), reference.Records());
        EXPECT_EQ(form1_->EventList.Ids().size(), reference.Size());
        if (referenceError) {
            ASSERT_EQ(dialogs_.errors.size(), 1u);
            EXPECT_TRUE(dialogs_.errors[0].contains(QString::fromStdString(*referenceError)))
                << dialogs_.errors[0].toStdString();
        } else {
            EXPECT_TRUE(dialogs_.errors.empty());
            EXPECT_EQ(dialogs_.messages.back(), QString::fromUtf8("Добавлено событий: 3."));
            EXPECT_EQ(linesShown().size(), reference.Size() + 1);
        }
    }
}

// A worker that goes on a while after "Отмена" (at the end of its merge) keeps nobody waiting: the
// window goes on turning its loop, and the job goes once the worker has ended.
TEST_F(ICalendarCommandsTest, ACancelDoesNotWaitForTheWorkerToEnd) {
    // The first flag tells that the reader saw the cancel, the second lets it end, and the third
    // records whether that permission came before the reader gave up waiting.
    std::atomic<bool> cancelled{false}, released{false}, releasedInTime{false};
    form1_->ImportReader = [&](const std::string&, Moment, const ImportLimits& limits) {
        while (!limits.progress->cancel.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        cancelled = true;
        // Work that pays no heed to the cancel, as a sort does; the test lets it end.
        for (int i = 0; i < 10000 && !released.load(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        releasedInTime = released.load();
        return ImportResult{};
    };
    form1_->EventList.Assign({kLater});
    dialogs_.fileAnswers = {files_.Path(QStringLiteral("slow.ics"))};
    form1_->ImportICal->trigger();
    // A QPointer turns null when its object is deleted, which lets the test see when the job goes
    // without touching freed memory.
    QPointer<ImportJob> job = form1_->RunningImport();
    ASSERT_NE(job, nullptr);
    job->Cancel();
    EXPECT_EQ(form1_->RunningImport(), nullptr);
    QElapsedTimer clock;
    clock.start();
    // Wait until the reader is past its cancel loop, so that the checks below meet a worker that
    // is busy and no longer listening.
    while (!cancelled.load() && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Deleting the job here would wait for the worker: the loop must go on instead.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Five rounds of deferred deletions have been sent by now, so a deletion posted at the cancel
    // would already have been carried out.
    EXPECT_NE(job, nullptr) << "the job went before its worker ended";
    released = true;
    clock.restart();
    // Besides checking that the job goes, this keeps the local flags alive while the worker uses
    // them: the reader captured them by reference.
    while (job != nullptr && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(releasedInTime) << "the window's thread waited for the worker";
    EXPECT_EQ(job, nullptr) << "the job stayed after its worker ended";
    EXPECT_EQ(form1_->EventList.Records(), RecordList{kLater});
    EXPECT_TRUE(dialogs_.messages.empty());
}

}  // namespace
}  // namespace orvenda
