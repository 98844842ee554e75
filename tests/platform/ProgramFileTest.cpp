// What the program learns from its own file: the title of its boxes and the folder beside it.
#include <gtest/gtest.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

#include <filesystem>
#include <fstream>
#include <string>

#include "TableRows.h"
#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"

namespace orvenda {
namespace {

using test::PrintTo;

// One program path and the title it must give. The paths are plain text, and no such file has to
// exist.
struct TitleCase {
    const char* name;
    QString path;
    QString title;
};

class TitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleTest, IsTheFileNameBeforeItsFirstDotTheRestInSmallLetters) {
    EXPECT_EQ(TitleFromProgramFile(GetParam().path), GetParam().title);
}

// The folder is cut off first, at "/" or "\", then the name is cut at its first dot and all but
// its first letter made small. "/tmp/Kestor.Build.2" becomes "Kestor.Build.2", then "Kestor". The
// first letter is not raised, so "orvenda-Kestor" gives "orvenda-kestor". When nothing stands
// before the dot or after the last slash, the title is empty.
INSTANTIATE_TEST_SUITE_P(
    ApplicationTitle, TitleTest,
    ::testing::Values(
        TitleCase{"PlainProgram", QStringLiteral("/usr/bin/kestor"), QStringLiteral("kestor")},
        TitleCase{"CapitalsBecomeSmall", QStringLiteral("/opt/KESTOR.EXE"),
                  QStringLiteral("Kestor")},
        TitleCase{"BackslashFolders", QStringLiteral("C:\\Program Files\\Orvenda\\Kestor.exe"),
                  QStringLiteral("Kestor")},
        TitleCase{"CutAtTheFirstDot", QStringLiteral("/tmp/Kestor.Build.2"),
                  QStringLiteral("Kestor")},
        TitleCase{"NoFolder", QStringLiteral("KeStOr"), QStringLiteral("Kestor")},
        TitleCase{"CyrillicName", QStringLiteral("/home/u/МОЙ ЕЖЕДНЕВНИК"),
                  QStringLiteral("Мой ежедневник")},
        TitleCase{"FirstLetterKeptAsItIs", QStringLiteral("/usr/bin/orvenda-Kestor"),
                  QStringLiteral("orvenda-kestor")},
        TitleCase{"DotFirstGivesEmpty", QStringLiteral("/home/u/.kestor"), QString()},
        TitleCase{"FolderOnlyGivesEmpty", QStringLiteral("/usr/bin/"), QString()}),
    test::RowName());

TEST(ApplicationTitleTest, ComesFromThisProgramsFile) {
    EXPECT_EQ(ApplicationTitle(), TitleFromProgramFile(QCoreApplication::applicationFilePath()));
    // The literal pins the file name of the test program itself, so renaming that program means
    // changing it here and in the ProgramFolder test below.
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("test_platform"));
}

struct FolderCase {
    const char* name;
    const char* path;
    const char* folder;
};

class FolderOfPathTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderOfPathTest, CutsAfterTheLastSeparator) {
    EXPECT_EQ(FolderOfPath(GetParam().path), GetParam().folder);
}

// The separator stays on the folder, so a file name can be appended directly, and a path without
// one gives an empty folder. The bytes CC EE E8 are not valid UTF-8: the path must be cut as
// bytes, without passing through a text conversion that could change them.
INSTANTIATE_TEST_SUITE_P(
    ProgramFolder, FolderOfPathTest,
    ::testing::Values(FolderCase{"FileInAFolder", "/usr/bin/kestor", "/usr/bin/"},
                      FolderCase{"FileAtTheRoot", "/kestor", "/"},
                      FolderCase{"FolderWithItsSlash", "/home/u/", "/home/u/"},
                      FolderCase{"NameAloneHasNoFolder", "kestor", ""}, FolderCase{"Empty", "", ""},
                      FolderCase{"BlanksAndCyrillicKept", "/home/u/\xCC\xEE\xE8 x/kestor",
                                 "/home/u/\xCC\xEE\xE8 x/"}),
    test::RowName());

TEST(ProgramFolderTest, IsTheFolderOfTheRunningProgram) {
    const std::string folder = ProgramFolder();
    // This has to stop the test, because back() on an empty string is undefined.
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // On Linux this link leads to the running executable. Folder plus file name must rebuild that
    // path exactly, so a missing or doubled slash would show.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(folder + exe.filename().string(), exe.string());
    EXPECT_TRUE(QFileInfo(QString::fromStdString(folder + "test_platform")).isExecutable());
}

}  // namespace
}  // namespace orvenda

namespace orvenda {
namespace {

TEST(ProgramFolderTest, AnInstalledCopyIsToldByTheDesktopEntryInstalledBesideIt) {
    // The process id keeps test programs running at the same time out of each other's folders.
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("orvenda-installed-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "bin");
    // The closing slash gives the path the form that ProgramFolder() returns.
    const std::string bin = (root / "bin").string() + "/";
    // Asked before the entry exists, so that the later yes can only come from what is added in
    // between.
    EXPECT_FALSE(IsInstalledProgramFolder(bin)) << "a bare folder, as a copy of the program has";
    std::filesystem::create_directories(root / "share/applications");
    // The unnamed stream is closed at the end of this statement, so the entry is complete on disk
    // before the next check.
    std::ofstream(root / "share/applications/io.github.orvenda.Orvenda.desktop")
        << "[Desktop Entry]\n";
    EXPECT_TRUE(IsInstalledProgramFolder(bin));
    // This asks about the folder of the running program, so the tree made above does not affect
    // the answer.
    EXPECT_FALSE(RunsInstalled()) << "the test program runs from the build tree";
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace orvenda
