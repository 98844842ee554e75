/*
 * Builds real program and user folders with chosen permissions and checks which kestor.ini
 * ChooseSettingsPaths picks for reading and for writing. The first test walks a table of folder
 * states; the next ones cover the installed mode and a folder that bears the file's name. The last
 * test covers MakeFolderFor, which prepares the folder a settings file will go into.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TempFolder.h"
#include "storage/SettingsLocation.h"

namespace orvenda {
namespace {

using test::RunningAsRoot;
using test::TempFolder;
using test::WriteBytes;

// The state of kestor.ini in the program's folder before the choice is made.
enum class Beside { None, Writable, ReadOnly };
enum class Where { Beside, User };

struct LocationCase {
    const char* name;
    Beside beside;
    // False gives the folder mode 0555, which stops new files from being created in it but not
    // writes to a writable file already there.
    bool programFolderWritable;
    bool userFileExists;
    // Reading and writing are expected separately because they can part: a read-only file in a
    // closed folder, with no user file yet, is read beside the program while the write goes to the
    // user's folder.
    Where read;
    Where write;
};

const LocationCase kLocationCases[] = {
    {"a portable run writes beside itself as before", Beside::None, true, false, Where::Beside,
     Where::Beside},
    {"a writable file beside the program wins over the user's", Beside::Writable, false, true,
     Where::Beside, Where::Beside},
    {"a writable file wins even in a closed folder", Beside::Writable, false, false, Where::Beside,
     Where::Beside},
    {"a closed folder sends the settings to the user's folder", Beside::None, false, false,
     Where::User, Where::User},
    {"a closed folder reads the user's file once it exists", Beside::None, false, true, Where::User,
     Where::User},
    {"a read-only file gives way to the user's", Beside::ReadOnly, true, true, Where::User,
     Where::User},
    {"a read-only file in an open folder stays, and its write fails as before", Beside::ReadOnly,
     true, false, Where::Beside, Where::Beside},
    {"a read-only file in a closed folder is read until the user has a file", Beside::ReadOnly,
     false, false, Where::Beside, Where::User},
    {"a read-only file in a closed folder yields to the user's file", Beside::ReadOnly, false, true,
     Where::User, Where::User},
    {"a new folder beside an old user's file still takes the file beside", Beside::None, true, true,
     Where::Beside, Where::Beside},
};

TEST(SettingsLocationTest, PicksTheFileBesideTheProgramOrTheUsersOwn) {
    for (const LocationCase& c : kLocationCases) {
        // The superuser is not held back by permission bits, so rows that depend on them would
        // give other answers under root. The remaining rows still run.
        const bool needsPermissions = c.beside == Beside::ReadOnly || !c.programFolderWritable;
        if (needsPermissions && RunningAsRoot()) {
            continue;  // checked again as an unprivileged user
        }
        // A new folder for each row, so no file or mode carries over from the row before.
        TempFolder root;
        // The trailing slash is part of the argument, as the expected paths are made by appending
        // the file name directly.
        const std::string program = root.Path("bin") + "/";
        const std::string user = root.Path("config/orvenda") + "/";
        ::mkdir(root.Path("bin").c_str(), 0755);
        ::mkdir(root.Path("config").c_str(), 0700);
        ::mkdir(root.Path("config/orvenda").c_str(), 0700);
        if (c.beside != Beside::None) {
            WriteBytes(program + "kestor.ini", "[1.1]\r\n");
            ::chmod((program + "kestor.ini").c_str(), c.beside == Beside::ReadOnly ? 0444 : 0644);
        }
        if (c.userFileExists) {
            WriteBytes(user + "kestor.ini", "[1.2]\r\n");
        }
        // Closed only after the file has been written, since nothing can be created in the folder
        // from here on.
        if (!c.programFolderWritable) {
            ::chmod(root.Path("bin").c_str(), 0555);
        }
        const SettingsPaths paths = ChooseSettingsPaths(program, user);
        const auto expected = [&](Where w) {
            return (w == Where::Beside ? program : user) + "kestor.ini";
        };
        EXPECT_EQ(paths.read, expected(c.read)) << c.name;
        EXPECT_EQ(paths.write, expected(c.write)) << c.name;
        // The flag follows the write path, not the read path: it is true even in the row that
        // reads beside the program and writes to the user's folder.
        EXPECT_EQ(paths.userFolder, c.write == Where::User) << c.name;
    }
}

TEST(SettingsLocationTest, AnInstalledCopyKeepsToTheUsersFolderWhateverLiesBesideIt) {
    for (const bool besideExists : {false, true}) {
        SCOPED_TRACE(besideExists ? "a writable file beside the program" : "nothing beside it");
        TempFolder root;
        const std::string program = root.Path("bin") + "/";
        const std::string user = root.Path("config/orvenda") + "/";
        ::mkdir(root.Path("bin").c_str(), 0755);  // writable, as /usr/bin is for root
        if (besideExists) {
            WriteBytes(program + "kestor.ini", "[1.1]\r\n");
        }
        // The third argument turns on the installed mode. Without it, this writable folder would
        // win, with or without a file in it, as the table above shows.
        const SettingsPaths paths = ChooseSettingsPaths(program, user, true);
        EXPECT_EQ(paths.read, user + "kestor.ini");
        EXPECT_EQ(paths.write, user + "kestor.ini");
        EXPECT_TRUE(paths.userFolder);
    }
}

TEST(SettingsLocationTest, AFolderNamedLikeTheFileIsNoFile) {
    if (RunningAsRoot()) {
        GTEST_SKIP() << "checked again as an unprivileged user";
    }
    TempFolder root;
    const std::string program = root.Path("bin") + "/";
    const std::string user = root.Path("user") + "/";
    ::mkdir(root.Path("bin").c_str(), 0755);
    ::mkdir((program + "kestor.ini").c_str(), 0755);
    ::chmod(root.Path("bin").c_str(), 0555);
    // The program's folder is closed and holds only a folder called kestor.ini. If that counted as
    // a settings file, the read path would stay beside the program.
    const SettingsPaths paths = ChooseSettingsPaths(program, user);
    EXPECT_EQ(paths.read, user + "kestor.ini");
    EXPECT_EQ(paths.write, user + "kestor.ini");
}

TEST(SettingsLocationTest, MakeFolderForCreatesEveryMissingFolderForTheOwnerOnly) {
    TempFolder root;
    // None of the three folders exists yet. MakeFolderFor takes the path of the file, and the last
    // part is not made into a folder.
    const std::string file = root.Path("a/b/orvenda") + "/kestor.ini";
    MakeFolderFor(file);
    struct stat st {};
    ASSERT_EQ(::stat(root.Path("a/b/orvenda").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits, leaving the permissions alone to compare.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // An existing folder, and a file in the folder's place, are left as they are.
    MakeFolderFor(file);
    WriteBytes(root.Path("x"), "x");
    // A regular file blocks the folder's place, so no folder can be made; the call must still
    // return without throwing, and the file must keep its content.
    MakeFolderFor(root.Path("x") + "/kestor.ini");
    EXPECT_EQ(test::ReadBytes(root.Path("x")), "x");
}

}  // namespace
}  // namespace orvenda
