// Open, Save, Save As and New list through the real main window with scripted file dialogs.
#include <gtest/gtest.h>
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/ListHeader.h"
#include "core/UnsavedChanges.h"
#include "platform/Codec.h"
#include "tests/ui/ScriptedDialogs.h"
#include "tests/ui/TempFiles.h"
#include "tests/ui/WindowTest.h"
#include "ui/FileNames.h"
#include "ui/KestorUnit.h"
#include "ui/OptionsUnit.h"
#include "ui/RecordListView.h"
#include "ui/Unit2.h"

namespace orvenda {
namespace {

// Triggers the window's file actions with queued dialog answers and compares four things
// afterwards: the records in the list, the lines and status panels shown, the name kept for the
// next Save, and the bytes on disk. The steps of a command succeed or fail separately, so many
// tests check what must stay unchanged as well as what must change. Status panels are first filled
// with stale text to tell a refresh from none. The fixture stops the timer and gives each test its
// own folder for both settings and lists.
const std::string kRecordA = "07.03.2030     09:30     Theme A$$first";
const std::string kRecordB = "01.01.2030     10:00     B$$";  // earlier: Open must not sort

// Takes the reason from the system's own errno text, so the expected messages do not depend on the
// machine's language.
QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

class FileCommandsTest : public test::WindowTest {
  protected:
    // The settings folder is set before the base class sets up the window. Lists are saved in the
    // same folder, so a settings file written there would also show in files_.Names().
    void SetUp() override {
        SetSettingsFolder(files_.Folder());
        WindowTest::SetUp();
        stopTimer();
        form1_->FormActivate();
    }
    void TearDown() override {
        WindowTest::TearDown();
        SetSettingsFolder({});
    }

    // Panels that only a refresh can change.
    void markStatusBar() {
        form1_->StatusPanel0->setText(QStringLiteral("stale 0"));
        form1_->StatusPanel1->setText(QStringLiteral("stale 1"));
    }
    // One changed panel is enough, so false means that neither was touched.
    bool statusBarRefreshed() const {
        return form1_->StatusPanel0->text() != QStringLiteral("stale 0") ||
               form1_->StatusPanel1->text() != QStringLiteral("stale 1");
    }
    // Row 0 is the column header, so n records give n + 1 lines.
    std::vector<std::string> linesShown() const {
        std::vector<std::string> lines;
        for (int i = 0; i < form1_->Memo1Lines->rowCount(); ++i) {
            lines.push_back(form1_->Memo1Lines->LineText(i));
        }
        return lines;
    }

    test::TempFiles files_;
};

// A nullopt answer stands for Cancel. The refresh brings back the real count and empties the
// second panel, as no file has been opened yet.
TEST_F(FileCommandsTest, OpenCancelledRefreshesOnlyTheStatusBar) {
    form1_->EventList.Assign({kRecordA, kRecordB});
    form1_->ShowList(form1_->EventList);
    const auto before = linesShown();
    markStatusBar();
    dialogs_.fileAnswers = {std::nullopt};
    form1_->Open->trigger();
    EXPECT_EQ(dialogs_.fileDialogs, std::vector{FileDialogState::Kind::Open});
    EXPECT_EQ(form1_->EventList.Records(), (RecordList{kRecordA, kRecordB}));
    EXPECT_EQ(linesShown(), before);
    EXPECT_TRUE(form1_->CurrentFileName.empty());
    EXPECT_EQ(form1_->StatusPanel0->text(), QString::fromUtf8("Всего событий 2"));
    EXPECT_TRUE(form1_->StatusPanel1->text().isEmpty());
    EXPECT_TRUE(dialogs_.errors.empty());
}

// The five lines give five rows below the header, although three of them are no events: those show
// as empty rows and still count in the status bar. Memo2 is emptied, while SelectedLine keeps its
// 3.
TEST_F(FileCommandsTest, OpenReadsTheFileInFileOrderAndShowsIt) {
    const QString path = files_.Path(QStringLiteral("list.ovd"));
    // LF, CR, CR LF and a last line without end; the lines are taken as they stand.
    files_.Write(path, kRecordA + "\n" + kRecordB + "\r" + "not a record\r\n" + "\r\n" + "last");
    form1_->SelectedLine = 3;
    form1_->Memo2->setPlainText(QStringLiteral("old content"));
    markStatusBar();
    dialogs_.fileAnswers = {path};
    form1_->Open->trigger();
    // The streamed text is evaluated only when the check fails, so errors[0] is not read while
    // errors is empty.
    ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0].toStdString();
    EXPECT_EQ(form1_->EventList.Records(),
              (RecordList{kRecordA, kRecordB, "not a record", "", "last"}));
    EXPECT_EQ(form1_->CurrentFileName, files_.Native(QStringLiteral("list.ovd")));
    EXPECT_EQ(linesShown(),
              (std::vector<std::string>{std::string(ListHeader), "07.03.2030     09:30     Theme A",
                                        "01.01.2030     10:00     B", "", "", ""}));
    EXPECT_TRUE(form1_->Memo2->toPlainText().isEmpty());
    EXPECT_EQ(form1_->SelectedLine, 3);
    EXPECT_EQ(form1_->StatusPanel0->text(), QString::fromUtf8("Всего событий 5"));
    EXPECT_EQ(form1_->StatusPanel1->text(), path);
}

// Zero bytes give no record at all, not one empty one. UpdateStatusBar runs first so that there is
// a count for the open to clear. The second panel is empty too, even though a file was opened.
TEST_F(FileCommandsTest, OpeningAnEmptyFileEmptiesTheListAndBothPanels) {
    const QString path = files_.Path(QStringLiteral("empty.ovd"));
    files_.Write(path, "");
    form1_->EventList.Assign({kRecordA});
    form1_->UpdateStatusBar();
    dialogs_.fileAnswers = {path};
    form1_->Open->trigger();
    EXPECT_TRUE(form1_->EventList.Empty());
    EXPECT_EQ(linesShown(), std::vector<std::string>{std::string(ListHeader)});
    EXPECT_TRUE(form1_->StatusPanel0->text().isEmpty());
    EXPECT_TRUE(form1_->StatusPanel1->text().isEmpty());
}

// The name is taken even though the read fails. List, rows and status bar stay as they were, yet
// the next Save goes to the new path and creates the file there.
TEST_F(FileCommandsTest, OpenOfAMissingFileShowsItsNameAndKeepsTheListButTakesTheName) {
    // A Cyrillic name shows in the error box as it was typed.
    const QString name = QString::fromUtf8("Список дел.ovd");
    const QString path = files_.Path(name);
    form1_->EventList.Assign({kRecordA});
    form1_->ShowList(form1_->EventList);
    markStatusBar();
    dialogs_.fileAnswers = {path};
    form1_->Open->trigger();
    ASSERT_EQ(dialogs_.errors.size(), 1u);
    EXPECT_EQ(dialogs_.errors[0], QStringLiteral("Cannot open file \"") + path +
                                      QStringLiteral("\". ") + systemText(ENOENT) +
                                      QStringLiteral("."));
    EXPECT_EQ(form1_->EventList.Records(), RecordList{kRecordA});
    EXPECT_EQ(form1_->Memo1Lines->rowCount(), 2);
    EXPECT_FALSE(statusBarRefreshed());
    EXPECT_EQ(form1_->CurrentFileName, files_.Native(name));

    // The name taken is the one a later Save writes to, without a dialog.
    form1_->Save->trigger();
    EXPECT_EQ(dialogs_.fileDialogs.size(), 1u);
    EXPECT_EQ(files_.Read(path), kRecordA + "\r\n");
}

// Save without a name hands over to Save As and still refreshes the status bar after a cancel.
// Save As cancelled on its own, in the next test, refreshes nothing.
TEST_F(FileCommandsTest, SaveWithoutANameRunsSaveAsAndACancelOnlyRefreshesTheStatusBar) {
    form1_->EventList.Assign({kRecordA});
    markStatusBar();
    dialogs_.fileAnswers = {std::nullopt};
    form1_->Save->trigger();
    EXPECT_EQ(dialogs_.fileDialogs, std::vector{FileDialogState::Kind::Save});
    EXPECT_TRUE(form1_->CurrentFileName.empty());
    EXPECT_TRUE(files_.Names().isEmpty());
    EXPECT_EQ(form1_->StatusPanel0->text(), QString::fromUtf8("Всего событий 1"));
}

TEST_F(FileCommandsTest, SaveAsCancelledDoesNothingAtAll) {
    form1_->EventList.Assign({kRecordA});
    form1_->CurrentFileName = "/somewhere/old.ovd";
    markStatusBar();
    dialogs_.fileAnswers = {std::nullopt};
    form1_->SaveAs->trigger();
    EXPECT_EQ(form1_->CurrentFileName, "/somewhere/old.ovd");
    EXPECT_FALSE(statusBarRefreshed());
    EXPECT_TRUE(files_.Names().isEmpty());
}

// Each record is followed by CR LF, the last one included: 40 characters make 42 bytes, and an
// empty record adds a bare CR LF. An empty list writes nothing, which an open reads back as no
// records.
TEST_F(FileCommandsTest, SaveAsWritesTheRecordsByteExactUnderTheNameAsTyped) {
    struct Case {
        const char* what;
        RecordList records;
        std::string bytes;
    };
    const std::string forty(40, 'x');
    const Case cases[] = {
        {"an empty list gives 0 bytes", {}, ""},
        {"one 40-character record gives 42 bytes", {forty}, forty + "\r\n"},
        {"two records, an empty one included", {kRecordA, ""}, kRecordA + "\r\n\r\n"},
        {"Windows-1251 bytes as they stand",
         {ToCp1251(QString::fromUtf8("01.01.2030     10:00     Тема$$Текст"))},
         ToCp1251(QString::fromUtf8("01.01.2030     10:00     Тема$$Текст")) + "\r\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // No extension is added to a name typed without one.
        const QString path = files_.Path(QStringLiteral("saved%1").arg(n++));
        form1_->EventList.Assign(c.records);
        markStatusBar();
        dialogs_.fileAnswers = {path};
        form1_->SaveAs->trigger();
        EXPECT_TRUE(dialogs_.errors.empty()) << c.what;
        EXPECT_EQ(files_.Read(path), c.bytes) << c.what;
        EXPECT_EQ(form1_->CurrentFileName, QFile::encodeName(path).toStdString()) << c.what;
        EXPECT_TRUE(statusBarRefreshed()) << c.what;
    }
    EXPECT_EQ(files_.Names().size(), static_cast<int>(std::size(cases)));  // no temporary left
}

// CurrentFileName and the second panel part ways here: Save As moves the name to the new file,
// while the panel goes on showing the one picked in Open. The two queued answers serve the two
// dialogs in order.
TEST_F(FileCommandsTest, TheSecondPanelKeepsTheOpenDialogsNameAfterSaveAs) {
    const QString opened = files_.Path(QStringLiteral("opened.ovd"));
    const QString saved = files_.Path(QStringLiteral("saved.ovd"));
    files_.Write(opened, kRecordA + "\r\n");
    dialogs_.fileAnswers = {opened, saved};
    form1_->Open->trigger();
    form1_->EventList.Append(kRecordB);
    form1_->SaveAs->trigger();
    EXPECT_EQ(form1_->StatusPanel0->text(), QString::fromUtf8("Всего событий 2"));
    EXPECT_EQ(form1_->StatusPanel1->text(), opened);
    EXPECT_EQ(form1_->CurrentFileName, QFile::encodeName(saved).toStdString());

    // Save now writes to the Save As name without asking.
    form1_->EventList.Append(kRecordA);
    form1_->Save->trigger();
    EXPECT_EQ(dialogs_.fileDialogs.size(), 2u);
    EXPECT_EQ(files_.Read(saved), kRecordA + "\r\n" + kRecordB + "\r\n" + kRecordA + "\r\n");
    EXPECT_EQ(files_.Read(opened), kRecordA + "\r\n");
}

// A CR LF inside a record would split it in two on reading, so it is stored as 0x0B and turned
// back on opening. The third record, whose text is a single line break, puts that byte right
// beside the record's own CR LF.
TEST_F(FileCommandsTest, SavedAndOpenedAgainGivesTheSameRecordsLineBreaksIncluded) {
    const QString path = files_.Path(QStringLiteral("breaks.ovd"));
    form1_->EventList.Assign({"07.03.2030     09:30     A$$one\r\ntwo\r\nthree", kRecordB,
                              "08.03.2030     09:30     C$$\r\n", kRecordA});
    const RecordList saved = form1_->EventList.Records().ToList();
    dialogs_.fileAnswers = {path, path};
    form1_->SaveAs->trigger();
    // Each line break inside a record is one 0x0B byte in the file.
    EXPECT_EQ(files_.Read(path), "07.03.2030     09:30     A$$one\x0Btwo\x0Bthree\r\n" + kRecordB +
                                     "\r\n08.03.2030     09:30     C$$\x0B\r\n" + kRecordA +
                                     "\r\n");
    // Emptied first, so that the records compared below can come only from the file.
    form1_->NewListActionExecute();
    form1_->Open->trigger();
    EXPECT_EQ(form1_->EventList.Records(), saved);
    ASSERT_EQ(form1_->Memo1Lines->rowCount(), 5);
}

// The status bar goes on showing the two old events until Save refreshes it; a count of zero then
// shows as an empty panel. Because the name is kept, that Save cuts the old file to 0 bytes.
TEST_F(FileCommandsTest, NewListEmptiesTheViewsAndKeepsTheNameAndTheStatusBar) {
    const QString path = files_.Path(QStringLiteral("list.ovd"));
    files_.Write(path, kRecordA + "\r\n" + kRecordB + "\r\n");
    dialogs_.fileAnswers = {path};
    form1_->Open->trigger();
    form1_->Memo2->setPlainText(QStringLiteral("content"));
    form1_->SelectedLine = 2;
    form1_->NewListAction->trigger();
    EXPECT_TRUE(form1_->EventList.Empty());
    EXPECT_EQ(linesShown(), std::vector<std::string>{std::string(ListHeader)});
    EXPECT_TRUE(form1_->Memo2->toPlainText().isEmpty());
    EXPECT_EQ(form1_->SelectedLine, 2);
    EXPECT_EQ(form1_->StatusPanel0->text(), QString::fromUtf8("Всего событий 2"));
    EXPECT_EQ(form1_->StatusPanel1->text(), path);
    EXPECT_EQ(form1_->CurrentFileName, files_.Native(QStringLiteral("list.ovd")));

    // Save writes the empty list over the file last opened, without a question.
    form1_->Save->trigger();
    EXPECT_EQ(files_.Read(path), "");
    EXPECT_TRUE(form1_->StatusPanel0->text().isEmpty());
    EXPECT_EQ(dialogs_.fileDialogs.size(), 1u);
}

// The path runs through a regular file, so the system answers ENOTDIR. The name is taken although
// nothing was written, so the next Save tries the same path and brings the errors to two.
TEST_F(FileCommandsTest, AFileThatCannotBeCreatedIsReportedAndTheStatusBarStays) {
    // A folder that is a regular file: refused even to root.
    const QString notAFolder = files_.Path(QString::fromUtf8("файл"));
    files_.Write(notAFolder, "x");
    const QString path = notAFolder + QStringLiteral("/list.ovd");
    form1_->EventList.Assign({kRecordA});
    markStatusBar();
    dialogs_.fileAnswers = {path};
    form1_->SaveAs->trigger();
    ASSERT_EQ(dialogs_.errors.size(), 1u);
    EXPECT_EQ(dialogs_.errors[0], QStringLiteral("Cannot create file \"") + path +
                                      QStringLiteral("\". ") + systemText(ENOTDIR) +
                                      QStringLiteral("."));
    EXPECT_FALSE(statusBarRefreshed());
    EXPECT_EQ(form1_->CurrentFileName, QFile::encodeName(path).toStdString());

    // Save to the same name fails the same way and refreshes nothing either.
    form1_->Save->trigger();
    EXPECT_EQ(dialogs_.errors.size(), 2u);
    EXPECT_FALSE(statusBarRefreshed());
    EXPECT_EQ(files_.Read(notAFolder), "x");
}

// On Linux /dev/full opens for writing but fails each write for lack of space. Creating the file
// thus succeeds and the failure comes later, with a message that names no file.
TEST_F(FileCommandsTest, AWriteThatStopsShortShowsStreamWriteError) {
    if (!QFile::exists(QStringLiteral("/dev/full"))) {
        GTEST_SKIP() << "no /dev/full here";
    }
    form1_->EventList.Assign({kRecordA});
    markStatusBar();
    dialogs_.fileAnswers = {QStringLiteral("/dev/full")};
    form1_->SaveAs->trigger();
    ASSERT_EQ(dialogs_.errors.size(), 1u);
    EXPECT_EQ(dialogs_.errors[0], QStringLiteral("Stream write error."));
    EXPECT_FALSE(statusBarRefreshed());
}

// Every name in the folder as the system spells it, bytes that are not UTF-8 included.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    // std::filesystem hands out the raw bytes of a name, where decoding to text could lose some.
    // Its order is unspecified, hence the sort below.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().native());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// CurrentFileName keeps the raw bytes, while the panel shows four U+FFFD, one for each byte that
// is not UTF-8. Saving must go by the bytes: going by the shown text would leave a second file in
// the folder, which namesIn would reveal.
TEST_F(FileCommandsTest, AListWhoseNameIsNotUtf8OpensAndSavesUnderThatVeryName) {
    // "дела.ovd" in Windows-1251, as a copy from another system names it.
    const std::string bytes = files_.Folder() + "\xE4\xE5\xEB\xE0.ovd";
    // A QString that still leads back to the raw bytes; the dialog answer, Write and Read all take
    // the name in this form.
    const QString name = FileNameText(bytes);
    files_.Write(name, kRecordA + "\r\n");
    struct Row {
        const char* name;
        std::function<void()> open;
    };
    const Row rows[] = {
        {"picked in the open dialog",
         [&] {
             dialogs_.fileAnswers = {name};
             form1_->Open->trigger();
         }},
        {"named outside the dialog (the command line, a second start)",
         [&] { form1_->OpenFileExecute(name); }},
    };
    for (const Row& r : rows) {
        form1_->NewListActionExecute();
        dialogs_.errors.clear();
        r.open();
        EXPECT_TRUE(dialogs_.errors.empty()) << r.name << ": " << dialogs_.errors[0].toStdString();
        EXPECT_EQ(form1_->EventList.Records(), RecordList{kRecordA}) << r.name;
        EXPECT_EQ(form1_->CurrentFileName, bytes) << r.name;
        EXPECT_TRUE(form1_->StatusPanel1->text().endsWith(
            QString::fromUtf8("/\uFFFD\uFFFD\uFFFD\uFFFD.ovd")))
            << r.name << ": shown as the screen can show it";

        form1_->EventList.Assign({kRecordA, kRecordB});
        form1_->Save->trigger();
        EXPECT_EQ(files_.Read(name), kRecordA + "\r\n" + kRecordB + "\r\n") << r.name;
        EXPECT_EQ(namesIn(files_.Folder()), std::vector<std::string>{"\xE4\xE5\xEB\xE0.ovd"})
            << r.name << ": nothing written under another name";
        // The Save above left two records, so the file goes back to one before the next row opens
        // it.
        files_.Write(name, kRecordA + "\r\n");
    }
    std::filesystem::remove(bytes);  // a name Qt's own clean-up would not find
}

// A failed open leaves its name behind, so a plain Save could write over a file that was never
// taken in whole. Save must therefore ask: "Нет" leaves disk and window alone, while after a "Да"
// that wrote the file the question is settled.
TEST_F(FileCommandsTest, SaveAfterAnOpenThatFailedAsksBeforeWritingOverTheFile) {
    // A list that reads, with a series whose extension must sort it, and a line no date converts:
    // the sort fails after the list was taken and part of the series put in.
    const RecordList unsortable = {kRecordA, "not a record"};
    // 5 January 2027 is a Tuesday, as BYDAY=TU asks, and the series runs through that same day.
    // The text goes into a companion file, named like the list with -repeat added.
    const std::string series =
        "first=05.01.2027     10:00     S$$\trule=FREQ=WEEKLY;BYDAY=TU\tthrough=2027-01-05\n";
    struct Row {
        const char* name;
        std::function<QString()> make;  // the file to open, made
        bool readable;                  // Save with "Да" can write it
    };
    const Row rows[] = {
        {"the name is a folder",
         [&] {
             const QString path = files_.Path(QStringLiteral("folder.ovd"));
             QDir().mkpath(path);
             return path;
         },
         false},
        {"the list is read but its series cannot be put in",
         [&] {
             const QString path = files_.Path(QStringLiteral("series.ovd"));
             files_.Write(path, kRecordA + "\r\nnot a record\r\n");
             // The head line takes 51 characters, 16 of them the zero-padded digest, so it fits
             // with its closing null. The digest and the count of 2 are those of the records in
             // the list file, which ties the companion to it.
             char head[96];
             std::snprintf(head, sizeof head, "orvenda-repeat 1\trecords=2\tdigest=%016llx\n",
                           static_cast<unsigned long long>(ListDigest(RecordsView(unsortable))));
             files_.Write(path + QStringLiteral("-repeat"), head + series);
             return path;
         },
         true},
    };
    for (const Row& r : rows) {
        form1_->NewListActionExecute();
        form1_->EventList.Assign({kRecordB});
        const QString path = r.make();
        // A folder has no bytes to read, so a fixed text stands for it in the comparisons.
        const auto onDisk = [&] {
            return QFileInfo(path).isDir() ? std::string("a folder") : files_.Read(path);
        };
        const std::string before = onDisk();
        dialogs_.errors.clear();
        dialogs_.fileAnswers = {path};
        form1_->Open->trigger();  // the list in the window is dropped ("Нет")
        ASSERT_EQ(dialogs_.errors.size(), 1u) << r.name;
        // Drops what the open asked, so that the counts below start with Save's question.
        dialogs_.questions.clear();

        // "Нет": the file stays as it was, the list in the window too.
        const std::size_t shown = form1_->EventList.Size();
        form1_->Save->trigger();
        ASSERT_EQ(dialogs_.questions.size(), 1u) << r.name;
        EXPECT_TRUE(dialogs_.questions[0].contains(path)) << r.name;
        EXPECT_TRUE(dialogs_.questions[0].contains(QString::fromUtf8("не удалось открыть")))
            << r.name;
        EXPECT_EQ(onDisk(), before) << r.name;
        // The size was taken after the failed open, when the list can already hold part of the
        // series.
        EXPECT_EQ(form1_->EventList.Size(), shown) << r.name;
        EXPECT_TRUE(dialogs_.fileDialogs.size() == 1) << r.name << ": no Save As dialog";

        // "Да": written as the user said, and no question after that.
        if (r.readable) {
            // Only the list that was read gets this far, as a folder cannot be written over. The
            // total of two questions is one for "Нет" and one for "Да"; the second Save adds none.
            dialogs_.questionAnswers = {Dialogs::Answer::Yes};
            form1_->Save->trigger();
            EXPECT_NE(onDisk(), before) << r.name;
            form1_->Save->trigger();
            EXPECT_EQ(dialogs_.questions.size(), 2u) << r.name << ": asked once";
        }
        // The dialog check above expects one per row, so the next row must start from none.
        dialogs_.fileDialogs.clear();
    }
}

}  // namespace
}  // namespace orvenda
