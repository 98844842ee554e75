#include "storage/AutostartEntry.h"

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "storage/FileError.h"

namespace orvenda {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

TEST(AutostartEntryTest, ExecArgumentsAreQuotedAsDesktopEntriesWant) {
    const struct {
        const char* name;
        const char* argument;
        const char* written;
    } cases[] = {
        {"a plain path", "/usr/bin/kestor", R"("/usr/bin/kestor")"},
        {"blanks stay inside the quotes", "/home/u/my lists/a.ovd", R"("/home/u/my lists/a.ovd")"},
        {"a double quote", "/a\"b", R"("/a\\"b")"},
        {"a dollar and a backquote", "/$HOME/`x`", R"("/\\$HOME/\\`x\\`")"},
        {"a backslash is escaped twice", "/a\\b", R"("/a\\\\b")"},
        {"a percent is no field code", "/100%.ovd", R"("/100%%.ovd")"},
        {"a line break cannot end the line", "/a\nb", R"("/a\nb")"},
        {"Cyrillic stays as it is", "/дела.ovd", "\"/дела.ovd\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExecArgument(c.argument), c.written) << c.name;
    }
}

TEST(AutostartEntryTest, TheEntryStartsTheProgramWithTheList) {
    const std::string text =
        AutostartEntryText("/usr/bin/kestor", "/home/u/week.ovd", "io.github.orvenda.Orvenda");
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=\"/usr/bin/kestor\" \"/home/u/week.ovd\"\n"), std::string::npos);
    EXPECT_NE(text.find("\nIcon=io.github.orvenda.Orvenda\n"), std::string::npos);
}

TEST(AutostartEntryTest, AnEntryIsActiveUntilRemovedOrHidden) {
    TempFolder folder;
    const std::string path = folder.Path("o.desktop");
    EXPECT_FALSE(AutostartEntryActive(path));
    WriteAutostartEntry(path, "[Desktop Entry]\nType=Application\n");
    EXPECT_TRUE(AutostartEntryActive(path));
    EXPECT_EQ(ReadBytes(path), "[Desktop Entry]\nType=Application\n");
    WriteBytes(path, "[Desktop Entry]\nType=Application\nHidden=true\n");
    EXPECT_FALSE(AutostartEntryActive(path));
    RemoveAutostartEntry(path);
    EXPECT_FALSE(AutostartEntryActive(path));
    EXPECT_NO_THROW(RemoveAutostartEntry(path)) << "a missing entry is no error";
    EXPECT_EQ(folder.Names(), std::vector<std::string>{});
}

TEST(AutostartEntryTest, AFolderThatCannotTakeTheEntryIsReported) {
    TempFolder folder;
    WriteBytes(folder.Path("autostart"), "not a folder");
    const std::string path = folder.Path("autostart") + "/o.desktop";
    try {
        WriteAutostartEntry(path, "x");
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + path + "\". ", 0), 0u)
            << e.what();
    }
}

}  // namespace
}  // namespace orvenda
