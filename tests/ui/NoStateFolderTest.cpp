// A state folder that is not the user's own and closed (here a link to another folder): the
// window keeps no state in it, says so where a command needs it, and saves lists as before.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QDir>
#include <QFile>

#include "tests/ui/OwnFolders.h"
#include "tests/ui/TempFiles.h"
#include "tests/ui/WindowTest.h"
#include "ui/FileNames.h"
#include "ui/KestorUnit.h"

namespace orvenda {
namespace {

// Runs the window with its state folder replaced by a symbolic link and checks what is said, what
// is saved and what stays empty. The fixture lays out the folders and the link first, then points
// the environment at them, then creates the window, which so meets the link from its start. The
// test drives the commands in turn and reads the recorded boxes and the files.
const std::string kRecord = "22.12.2026     08:10     First$$one";

class NoStateFolderTest : public test::WindowTest {
  protected:
    void SetUp() override {
        QDir(files_.Path({})).mkpath(QStringLiteral("state"));
        QDir(files_.Path({})).mkpath(QStringLiteral("elsewhere"));
        ASSERT_EQ(::symlink(files_.Native(QStringLiteral("elsewhere")).c_str(),
                            files_.Native(QStringLiteral("state/orvenda")).c_str()),
                  0);
        test::UseFoldersIn(files_, [] {});
        WindowTest::SetUp();
        stopTimer();
    }
    // The window goes first, while the folders still point into the temporary tree.
    void TearDown() override {
        WindowTest::TearDown();
        test::LeaveFolders();
    }
    test::TempFiles files_;
};

TEST_F(NoStateFolderTest, TheWindowKeepsNoStateThereAndSaysSo) {
    const QString told = QStringLiteral(
                             "Папка состояния «%1» не принадлежит пользователю или открыта другим: "
                             "программа не хранит состояние синхронизации, импорта и напоминаний")
                             .arg(files_.Path(QStringLiteral("state/orvenda")));
    const QString list = files_.Path(QStringLiteral("list.ovd"));
    test::TempFiles::Write(list, kRecord + "\r\n");
    form1_->OpenFileExecute(list);
    form1_->RemindClosed->trigger();
    form1_->EventList.Append("23.12.2026     09:00     Second$$");
    form1_->Save->trigger();
    form1_->CalendarAction->trigger();
    // The same text is expected exactly twice over the whole run, as a message and not as an
    // error.
    EXPECT_EQ(dialogs_.messages, (std::vector<QString>{told, told}));
    EXPECT_TRUE(dialogs_.errors.empty());
    EXPECT_EQ(test::TempFiles::Read(list), kRecord + "\r\n23.12.2026     09:00     Second$$\r\n");
    EXPECT_FALSE(form1_->FollowsCurrentList());
    // Hidden entries count too, so a leftover dot file would show.
    EXPECT_TRUE(QDir(files_.Path(QStringLiteral("elsewhere")))
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty())
        << "something was kept through the link";
}

}  // namespace
}  // namespace orvenda
