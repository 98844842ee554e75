// What the windows do with files that are not what they seem: a pipe or device given to Open or
// standing as the settings file, a list file changed by another program before Save, and a list
// whose last save was killed half way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <QAction>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "storage/AtomicWrite.h"
#include "storage/ListFile.h"
#include "storage/SaveJournal.h"
#include "tests/ui/ScriptedDialogs.h"
#include "tests/ui/TempFiles.h"
#include "tests/ui/WindowTest.h"
#include "ui/FileNames.h"
#include "ui/KestorUnit.h"

namespace orvenda {
namespace {

// A record without a line end. In a list file it is followed by "\r\n", which the tests add where
// they compare bytes.
const std::string kMine = "07.03.2030     09:30     Mine$$";

// Ends the test program (a failure) if the test has not finished in time: a read that hangs
// must not hang the run.
class TimeLimit {
  public:
    // SIGALRM ends the process by default, which also stops a read blocked in the kernel. A
    // process has a single pending alarm, so a second TimeLimit alive at the same time would
    // replace the first one's time.
    explicit TimeLimit(unsigned seconds) { ::alarm(seconds); }
    ~TimeLimit() { ::alarm(0); }
};

class SafeFilesTest : public test::WindowTest {
  protected:
    void SetUp() override {
        // The settings file is looked for in this folder, so a test can put a pipe in its place
        // without touching the user's own.
        SetSettingsFolder(files_.Folder());
        WindowTest::SetUp();
        stopTimer();
    }
    void TearDown() override {
        WindowTest::TearDown();
        SetSettingsFolder({});
    }

    test::TempFiles files_;
};

TEST_F(SafeFilesTest, OpenOfAPipeOrDeviceShowsAnErrorAndChangesNothing) {
    const TimeLimit limit(20);
    struct Row {
        const char* name;
        const char* file;
    };
    // Each would hang a plain read in its own way: opening a pipe that has no writer blocks, and
    // /dev/zero never comes to an end. The symbolic link shows that the target counts, not the
    // link.
    const Row rows[] = {{"a pipe", "pipe.ovd"}, {"a link to /dev/zero", "zero.ovd"}};
    ASSERT_EQ(::mkfifo(files_.Native("pipe.ovd").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", files_.Native("zero.ovd").c_str()), 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dialogs_.errors.clear();
        // A known record is put in before each Open, so the last check of the row can tell that
        // the refused file neither emptied nor replaced the list.
        form1_->EventList.Assign({kMine});
        dialogs_.fileAnswers.push_back(files_.Path(row.file));
        form1_->Open->trigger();
        ASSERT_EQ(dialogs_.errors.size(), 1u);
        EXPECT_EQ(dialogs_.errors[0], QStringLiteral("Cannot open file \"") +
                                          files_.Path(row.file) +
                                          QString::fromUtf8("\". Это не обычный файл."));
        EXPECT_EQ(form1_->EventList.Records().ToList(), RecordList({kMine}));
    }
}

TEST_F(SafeFilesTest, APipeAsSettingsFileNeitherHangsStartNorClose) {
    const TimeLimit limit(20);
    // The pipe has to exist before the window is made. SetUp has already built one, so the test
    // builds another that meets the pipe at its start.
    ASSERT_EQ(::mkfifo(files_.Native("kestor.ini").c_str(), 0600), 0);
    form1_ = std::make_unique<TForm1>();  // start: nothing read, nothing shown
    EXPECT_TRUE(dialogs_.errors.empty());
    QSignalSpy closed(form1_.get(), &TForm1::Closed);
    // Closing is when the settings are written. The pipe makes that fail, and the failure has to
    // be reported once instead of blocking the close.
    form1_->close();
    ASSERT_EQ(dialogs_.errors.size(), 1u);
    EXPECT_EQ(dialogs_.errors[0],
              QStringLiteral("Unable to write to ") + files_.Path("kestor.ini") + u'.');
    // lstat looks at the name itself. It must still be a pipe: the failed write may not have put a
    // regular file in its place.
    struct stat info {};
    ASSERT_EQ(::lstat(files_.Native("kestor.ini").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Each row opens a file of one record, adds a second, lets something happen to the file and saves.
// A saved list is therefore mine twice, while a refused save leaves the other program's bytes.
TEST_F(SafeFilesTest, SaveOverAFileChangedElsewhereAsksFirst) {
    using Answer = Dialogs::Answer;
    const QString path = files_.Path(QString::fromUtf8("список.ovd"));
    const std::string theirs = "01.01.2031     08:00     Theirs$$\r\n";
    struct Row {
        const char* name;
        std::function<void()> elsewhere;  // what happens to the file after Open
        bool asks;
        Answer answer;
        std::string fileAfter;
    };
    const std::string mine = kMine + "\r\n";
    const std::string native = QFile::encodeName(path).toStdString();
    const Row rows[] = {
        {"nothing happened", [] {}, false, Answer::No, mine + mine},
        {"another process appended, Yes",
         [&] { ASSERT_EQ(std::system(("printf 'x\\r\\n' >> '" + native + "'").c_str()), 0); }, true,
         Answer::Yes, mine + mine},
        {"another program replaced it, No", [&] { test::TempFiles::Write(path, theirs); }, true,
         Answer::No, theirs},
        {"touched, the bytes the same",
         [&] {
             ::utimensat(AT_FDCWD, native.c_str(), nullptr, 0);
             // The time stamp changes but the bytes are those that were opened. No question may
             // follow, so a newer time alone does not count as a change.
             test::TempFiles::Write(path, mine);
         },
         false, Answer::No, mine + mine},
        {"deleted", [&] { QFile::remove(path); }, false, Answer::No, mine + mine},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::TempFiles::Write(path, mine);
        dialogs_.fileAnswers.push_back(path);
        dialogs_.questionAnswers = {Answer::No};  // the earlier row's list is not kept
        // Open may ask about the unsaved list of an earlier row, so the questions are cleared
        // after it; those counted below come from Save alone.
        form1_->Open->trigger();
        ASSERT_EQ(form1_->EventList.Size(), 1u);
        dialogs_.questions.clear();
        dialogs_.questionAnswers = {row.answer};
        form1_->EventList.Append(kMine);
        usleep(10000);  // a later modification time than the Open saw
        row.elsewhere();
        form1_->Save->trigger();
        if (row.asks) {
            ASSERT_EQ(dialogs_.questions.size(), 1u);
            EXPECT_EQ(dialogs_.questions[0],
                      QString::fromUtf8("Файл «") + path +
                          QString::fromUtf8("» изменён другой программой. Перезаписать его?"));
        } else {
            EXPECT_TRUE(dialogs_.questions.empty());
        }
        EXPECT_EQ(test::TempFiles::Read(path), row.fileAfter);
        EXPECT_TRUE(dialogs_.errors.empty());
        // After a save of our own the next one asks nothing.
        if (row.fileAfter == mine + mine) {
            // The save has replaced the file, so the state remembered from Open is out of date. If
            // it were not renewed, the program would take its own write for a foreign change.
            dialogs_.questions.clear();
            form1_->Save->trigger();
            EXPECT_TRUE(dialogs_.questions.empty());
        }
    }
}

// A list whose in-place save (it has a second name) was killed at its first change.
class InterruptedSaveTest : public SafeFilesTest {
  protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_STATE_HOME");
        // An optional keeps "not set" apart from "set to nothing", so TearDown can either restore
        // the value or remove the variable.
        oldState_ = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("XDG_STATE_HOME", (files_.Folder() + "state").c_str(), 1);
        // The variable is set before the base SetUp, so the window and the saves in the tests keep
        // their state below the temporary folder.
        SafeFilesTest::SetUp();
    }
    void TearDown() override {
        SafeFilesTest::TearDown();
        if (oldState_) {
            ::setenv("XDG_STATE_HOME", oldState_->c_str(), 1);
        } else {
            ::unsetenv("XDG_STATE_HOME");
        }
    }

    // The old list in place, then a save of the new one killed after its first piece.
    void KillASave(const QString& path, const RecordList& old, const RecordList& next) {
        const std::string native = QFile::encodeName(path).toStdString();
        // The old list is written before the second name is made, so this write is a complete one.
        // The link left by an earlier row has to go first, as link() fails on an existing name.
        WriteListFile(native, old);
        ::unlink((native + ".link").c_str());
        ASSERT_EQ(::link(native.c_str(), (native + ".link").c_str()), 0);
        const pid_t saver = ::fork();
        if (saver == 0) {
            // The hook is set in the child after the fork, so saves in the test process are not
            // affected. SIGKILL cannot be caught, so no cleanup runs and the file stays half
            // written.
            SetSaveStepHook([](SaveStep at) {
                if (at == SaveStep::PieceWritten) {
                    ::raise(SIGKILL);
                }
            });
            WriteListFile(native, next);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(saver, &status, 0);
        // A child that got through its save leaves by _exit(0) and fails this check, so the tests
        // cannot go on with a file that was never interrupted.
        ASSERT_TRUE(WIFSIGNALED(status));
    }

    std::optional<std::string> oldState_;
};

// Makes count records at the same moment that differ in tag and number, so old and new ones can be
// told apart in a mixed file. A count of 0 gives an empty list.
RecordList Numbered(const std::string& tag, int count) {
    RecordList list;
    for (int i = 0; i < count; ++i) {
        list.push_back("01.01.2030     10:00     " + tag + " " + std::to_string(i) + "$$");
    }
    return list;
}

TEST_F(InterruptedSaveTest, OpeningTheListOffersItsOldBytesBack) {
    using Answer = Dialogs::Answer;
    const QString path = files_.Path(QString::fromUtf8("прерванный.ovd"));
    const RecordList old = Numbered("old", 3000);
    const RecordList next = Numbered("new", 2000);
    struct Row {
        const char* name;
        bool byCommandLine;  // the command line and a hand-over open through the same door
        Answer answer;
        bool restored;
    };
    const Row rows[] = {
        {"Open, Да", false, Answer::Yes, true},
        {"Open, Нет", false, Answer::No, false},
        {"a name given to the window, Да", true, Answer::Yes, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KillASave(path, old, next);
        // Read straight after the kill: these are the bytes that must still be in the file when
        // the offer is declined.
        const std::string partial = test::TempFiles::Read(path);
        dialogs_.questions.clear();
        dialogs_.questionAnswers = {row.answer};
        if (row.byCommandLine) {
            form1_->OpenFileExecute(path);
        } else {
            dialogs_.fileAnswers.push_back(path);
            form1_->Open->trigger();
        }
        ASSERT_EQ(dialogs_.questions.size(), 1u);
        EXPECT_EQ(dialogs_.questions[0],
                  QString::fromUtf8("Сохранение файла «") + path +
                      QString::fromUtf8("» было прервано. Восстановить его прежнее содержимое?"));
        EXPECT_TRUE(dialogs_.errors.empty());
        const std::string native = QFile::encodeName(path).toStdString();
        if (row.restored) {
            EXPECT_EQ(test::TempFiles::Read(path), FormatListText(old));
            EXPECT_EQ(form1_->EventList.Records(), old);
            // Once the old bytes are back, the saved copy must be gone, or the next opening would
            // offer it again.
            EXPECT_FALSE(FindInterruptedSave(native));
        } else {
            EXPECT_EQ(test::TempFiles::Read(path), partial);
            // After No the window shows whatever can be read from the half-written file; the list
            // is not refused.
            EXPECT_EQ(form1_->EventList.Records(), ParseListText(partial));
            EXPECT_TRUE(FindInterruptedSave(native)) << "the copy is kept for later";
        }
        // Asked once: opening a whole file asks nothing.
        if (row.restored) {
            dialogs_.questions.clear();
            form1_->OpenFileExecute(path);
            EXPECT_TRUE(dialogs_.questions.empty());
        }
    }
}

TEST_F(SafeFilesTest, SaveAsToANewNameNeverAsks) {
    const QString path = files_.Path("a.ovd");
    test::TempFiles::Write(path, kMine + "\r\n");
    dialogs_.fileAnswers.push_back(path);
    form1_->Open->trigger();
    // b.ovd exists with foreign content, but this window has never opened it. Choosing it in Save
    // As overwrites it without the question about another program.
    test::TempFiles::Write(files_.Path("b.ovd"), "someone's\r\n");
    dialogs_.fileAnswers.push_back(files_.Path("b.ovd"));
    form1_->SaveAs->trigger();
    EXPECT_TRUE(dialogs_.questions.empty());
    EXPECT_EQ(test::TempFiles::Read(files_.Path("b.ovd")), kMine + "\r\n");
    // b.ovd, now ours, is watched from here on.
    test::TempFiles::Write(files_.Path("b.ovd"), "changed again\r\n");
    // No answer is scripted for this question, and the file keeps the foreign bytes: without a Yes
    // nothing is overwritten.
    form1_->Save->trigger();
    EXPECT_EQ(dialogs_.questions.size(), 1u);
    EXPECT_EQ(test::TempFiles::Read(files_.Path("b.ovd")), "changed again\r\n");
}

}  // namespace
}  // namespace orvenda
