// The question before close, New list and Open drop a list that holds unsaved changes.
#include <gtest/gtest.h>
#include <QAction>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

#include "tests/ui/ScriptedDialogs.h"
#include "tests/ui/TempFiles.h"
#include "tests/ui/WindowTest.h"
#include "ui/FileNames.h"
#include "ui/KestorUnit.h"

namespace orvenda {
namespace {

using Answer = Dialogs::Answer;

// Record texts as the list holds them, without a line end; a file adds CR LF after each. They are
// plain ASCII, so their bytes are the same in CP1251.
const std::string kOld = "07.03.2030     09:30     Old$$";
const std::string kNew = "08.03.2030     10:00     New$$";
// ScriptedDialogs appends "|cancel" when the question offers Cancel, so one comparison checks both
// the text and the button.
const QString kQuestion = QString::fromUtf8("Сохранить изменения в списке событий?|cancel");

enum class Command { Close, NewList, Open };

// Each table test runs every row against all three commands, with restart() giving each
// combination a new window. openOld() makes a named list without changes, and run() tells whether
// a command got past the question.
class UnsavedChangesTest : public test::WindowTest {
  protected:
    void SetUp() override {
        // Set before the windows are built, replacing the folder the test program's listener
        // chose, so kestor.ini lands beside the list files where a test can look for it.
        SetSettingsFolder(files_.Folder());
        WindowTest::SetUp();
        stopTimer();
        files_.Write(files_.Path("old.ovd"), kOld + "\r\n");
        files_.Write(files_.Path("other.ovd"), kNew + "\r\n");
    }
    void TearDown() override {
        // The windows are destroyed while the settings folder is still the fixture's own.
        WindowTest::TearDown();
        SetSettingsFolder({});
    }

    // A new window and script for the next row of a table.
    void restart() {
        // SetUp replaces the windows and rewrites old.ovd and other.ovd, but the scripted dialogs
        // are the same object throughout. Their records and unused answers must be cleared here,
        // or one row's leftovers would answer or be counted in the next. saved.ovd is removed
        // because SetUp does not write it.
        SetUp();
        dialogs_.questions.clear();
        dialogs_.errors.clear();
        dialogs_.fileDialogs.clear();
        dialogs_.questionAnswers.clear();
        dialogs_.fileAnswers.clear();
        QFile::remove(files_.Path("saved.ovd"));
    }

    // Opens old.ovd with nothing to ask about.
    void openOld() {
        dialogs_.fileAnswers.push_back(files_.Path("old.ovd"));
        form1_->Open->trigger();
        // Proves the starting state before a test builds on it. A failed ASSERT leaves only this
        // helper, not the calling test.
        ASSERT_EQ(form1_->EventList.Records(), RecordList({kOld}));
        // Forgets the dialog used for this opening, so that later checks see only those the
        // command under test shows.
        dialogs_.fileDialogs.clear();
    }

    // Runs the command; whether it went on past the question.
    bool run(Command command) {
        switch (command) {
            case Command::Close: {
                // The spy is attached before close(), and a refused close leaves its count at 0.
                QSignalSpy closed(form1_.get(), &TForm1::Closed);
                form1_->close();
                return closed.count() == 1;
            }
            case Command::NewList:
                form1_->NewListAction->trigger();
                return form1_->EventList.Empty();
            case Command::Open: {
                // A Save As dialog may come first and is recorded too, so a longer record alone
                // does not prove that the Open dialog appeared; the last kind is checked as well.
                const auto dialogsBefore = dialogs_.fileDialogs.size();
                // Queued behind any Save As answer the test has already pushed, in the order the
                // dialogs appear. With saved.ovd queued, the script holds saved.ovd, then
                // other.ovd.
                dialogs_.fileAnswers.push_back(files_.Path("other.ovd"));
                form1_->Open->trigger();
                const bool shown = dialogs_.fileDialogs.size() > dialogsBefore &&
                                   dialogs_.fileDialogs.back() == FileDialogState::Kind::Open;
                if (!shown) {
                    // The command stopped before the Open dialog, so its answer is still at the
                    // back and would otherwise go to the next file dialog.
                    dialogs_.fileAnswers.pop_back();
                }
                return shown && form1_->EventList.Records() == RecordList({kNew});
            }
        }
        return false;
    }

    test::TempFiles files_;
};

// Four starting states times three commands give twelve runs. The last two rows edit the list but
// end with the same text, so changes are judged by content, not by whether an edit took place.
TEST_F(UnsavedChangesTest, NothingChangedAsksNothing) {
    struct Row {
        const char* shows;
        bool opened;  // old.ovd was opened first
        // Lambdas without captures convert to this plain pointer; each gets the window that
        // restart() has just made.
        void (*prepare)(TForm1&);
    };
    const Row rows[] = {
        {"a fresh start", false, [](TForm1&) {}},
        {"the list just opened", true, [](TForm1&) {}},
        {"an Add undone by a Delete", true,
         [](TForm1& f) {
             const RecordId id = f.EventList.Append(kNew);
             f.EventList.Remove(id);
         }},
        {"a record replaced by an equal text", true,
         [](TForm1& f) {
             // Removes the only record and adds another with the same text, so comparing record
             // ids would wrongly report a change.
             f.EventList.RemoveAt(0);
             f.EventList.Append(kOld);
         }},
    };
    for (const Command command : {Command::Close, Command::NewList, Command::Open}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.shows);
            SCOPED_TRACE(static_cast<int>(command));
            restart();
            if (row.opened) {
                openOld();
            }
            row.prepare(*form1_);
            EXPECT_TRUE(run(command));
            EXPECT_TRUE(dialogs_.questions.empty());
        }
    }
}

// Every row starts with kNew as an unsaved record, then checks the answer's effect on the list,
// both files, the errors and the command itself.
TEST_F(UnsavedChangesTest, EachAnswerToTheQuestion) {
    struct Row {
        const char* shows;
        bool named;  // the list came from old.ovd, so Save needs no dialog
        Answer answer;
        std::optional<QString> saveAsName;  // the Save As dialog's answer, when it is shown
        bool failingSave;                   // the file cannot be written
        bool goesOn;
        const char* oldFileAfter;  // old.ovd's bytes afterwards
        const char* savedAsAfter;  // saved.ovd's bytes afterwards, "" when not there
    };
    // These strings must be named locals that outlive the table, because its rows keep bare
    // c_str() pointers into them.
    const std::string oldBytes = kOld + "\r\n";
    const std::string bothBytes = kOld + "\r\n" + kNew + "\r\n";
    const std::string newBytes = kNew + "\r\n";
    const Row rows[] = {
        {"Yes saves to the open file and goes on",
         true,
         Answer::Yes,
         {},
         false,
         true,
         bothBytes.c_str(),
         ""},
        {"Yes on an unnamed list asks for a name first", false, Answer::Yes,
         QStringLiteral("saved.ovd"), false, true, oldBytes.c_str(), newBytes.c_str()},
        {"Yes with the name dialog cancelled stops", false, Answer::Yes, std::nullopt, false, false,
         oldBytes.c_str(), ""},
        {"Yes with a failing save stops", true, Answer::Yes, {}, true, false, oldBytes.c_str(), ""},
        {"No goes on without saving", true, Answer::No, {}, false, true, oldBytes.c_str(), ""},
        {"Cancel stops", true, Answer::Cancel, {}, false, false, oldBytes.c_str(), ""},
    };
    for (const Command command : {Command::Close, Command::NewList, Command::Open}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.shows);
            SCOPED_TRACE(static_cast<int>(command));
            restart();
            // A named list now holds kOld and kNew, an unnamed one kNew alone, which is why a save
            // gives bothBytes in old.ovd or newBytes in saved.ovd.
            if (row.named) {
                openOld();
                form1_->EventList.Append(kNew);
            } else {
                form1_->EventList.Append(kNew);
            }
            const auto listBefore = form1_->EventList.Records();
            if (row.failingSave) {
                // The folder in this path does not exist, so the save fails with one error box and
                // old.ovd keeps its bytes.
                form1_->CurrentFileName = files_.Native("no such folder/old.ovd");
            }
            dialogs_.questionAnswers.push_back(row.answer);
            if (!row.named) {
                // Pushed before run() adds its Open answer, since the Save As dialog is shown
                // first. An empty optional plays its Cancel.
                dialogs_.fileAnswers.push_back(
                    row.saveAsName ? std::optional<QString>(files_.Path(*row.saveAsName))
                                   : std::nullopt);
            }
            const bool wentOn = run(command);
            ASSERT_EQ(dialogs_.questions.size(), 1u);
            EXPECT_EQ(dialogs_.questions[0], kQuestion);
            EXPECT_EQ(wentOn, row.goesOn);
            EXPECT_EQ(dialogs_.errors.size(), row.failingSave ? 1u : 0u);
            EXPECT_EQ(files_.Read(files_.Path("old.ovd")), row.oldFileAfter);
            // Reading a file that does not exist yields an empty string, so "" in the row also
            // covers a saved.ovd that was never made.
            EXPECT_EQ(files_.Read(files_.Path("saved.ovd")), row.savedAsAfter);
            if (!row.goesOn) {
                // Nothing of the command was done: the list and the window stay.
                EXPECT_EQ(form1_->EventList.Records(), listBefore);
                // The cancelled Save As row does leave a dialog on record, so only one of kind
                // Open counts against the command. The test for empty must come before back().
                EXPECT_TRUE(command != Command::Open || dialogs_.fileDialogs.empty() ||
                            dialogs_.fileDialogs.back() != FileDialogState::Kind::Open);
            }
            // A list saved on the way holds no more changes: the next command asks nothing.
            if (row.goesOn && row.answer == Answer::Yes && command == Command::Open) {
                // Checked for Open alone, because it leaves a filled list in a window that is
                // still open.
                dialogs_.questions.clear();
                form1_->NewListAction->trigger();
                EXPECT_TRUE(dialogs_.questions.empty());
            }
        }
    }
}

TEST_F(UnsavedChangesTest, SettingsFileIsWrittenOnlyWhenTheCloseGoesOn) {
    const QString settings = files_.Path("kestor.ini");
    form1_->EventList.Append(kNew);
    // Used in order: the first close is cancelled and must leave no settings file, the second goes
    // on without saving the list and writes it. Both ask, as the cancelled close leaves the change
    // unsaved.
    dialogs_.questionAnswers = {Answer::Cancel, Answer::No};
    form1_->close();
    EXPECT_FALSE(files_.Exists(settings));
    form1_->close();
    EXPECT_TRUE(files_.Exists(settings));
    EXPECT_EQ(dialogs_.questions.size(), 2u);
}

TEST_F(UnsavedChangesTest, F10WithChangesAsksAndCancelKeepsTheWindow) {
    form1_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form1_.get()));
    form1_->EventList.Append(kNew);
    // Counts across both key presses, so it must read 0 after Cancel and 1 after the second F10.
    QSignalSpy closed(form1_.get(), &TForm1::Closed);
    dialogs_.questionAnswers = {Answer::Cancel};
    QTest::keyClick(form1_.get(), Qt::Key_F10);
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(form1_->isVisible());
    ASSERT_EQ(dialogs_.questions.size(), 1u);
    QTest::keyClick(form1_.get(), Qt::Key_F10);  // the empty script answers No
    EXPECT_EQ(closed.count(), 1);
}

}  // namespace
}  // namespace orvenda
