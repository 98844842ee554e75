/*
 * Checks desktop autostart entries from the quoting of one argument up to a real launch. The first
 * tests compare generated text. The GLib fixture then writes an entry, has a launcher start it and
 * reads back the arguments that a small shell script recorded, so the quoting is proved by a
 * reader other than our own. The last tests follow the entry file itself as it is written, hidden
 * and removed, and when its folder cannot take it.
 */
#include "storage/AutostartEntry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "TempFolder.h"
#include "storage/FileError.h"

namespace orvenda {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

// Two layers of escaping apply in turn. Quoting puts a backslash before a double quote, dollar,
// backquote or backslash, and the entry's string format then doubles the backslashes. So one
// backslash becomes two and then four, and a double quote ends up behind two. A line break meets
// just the second layer and becomes \n, while a percent is doubled so that it is not read as a
// field code.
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
    // Searching backwards from position 0 can match nowhere but at the start, so this checks that
    // the text begins with the group header.
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    // The line breaks on both sides make this a match of the whole line. Exec is a command line
    // and needs quotes; TryExec below is a bare path and has none.
    EXPECT_NE(text.find("\nExec=\"/usr/bin/kestor\" \"/home/u/week.ovd\"\n"), std::string::npos);
    EXPECT_NE(text.find("\nTryExec=/usr/bin/kestor\n"), std::string::npos);
    EXPECT_NE(text.find("\nIcon=io.github.orvenda.Orvenda\n"), std::string::npos);
}

// A desktop entry is UTF-8 text, so a path with other bytes cannot stand in it directly. A file
// URL carries those bytes as percent codes, and then a blank and a percent in the path need coding
// too, as %20 and %25. C0 AF has the shape of a two-byte character but is an overlong form, which
// UTF-8 forbids.
TEST(AutostartEntryTest, NamesThatAreNotUtf8GoAsFileUrls) {
    const struct {
        const char* name;
        std::string list;
        std::string argument;
    } cases[] = {
        {"UTF-8 stays as it is", "/home/u/дела 1.ovd", "/home/u/дела 1.ovd"},
        {"Windows-1251 bytes", "/home/u/\xE4\xE5\xEB\xE0.ovd", "file:///home/u/%E4%E5%EB%E0.ovd"},
        {"a lone continuation byte, a blank and a percent", "/a \x80%.ovd",
         "file:///a%20%80%25.ovd"},
        {"an overlong slash", "/a\xC0\xAF.ovd", "file:///a%C0%AF.ovd"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ListArgument(c.list), c.argument) << c.name;
    }
}

// The entry as the desktop starts it: through GLib's own reading of desktop entries, running
// a program that writes down the arguments it was given.
class AutostartByGLibTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The launcher is a separate program, so where it cannot be executed these tests are
        // skipped instead of failing.
        if (::access(ORVENDA_LAUNCH_ENTRY, X_OK) != 0) {
            GTEST_SKIP() << "the GLib launcher cannot be run from here";
        }
    }

    // Starts the entry for program and list; the arguments the program got, or what went wrong.
    std::string Start(const std::string& program, const std::string& list, bool install = true) {
        const std::string args = folder_.Path("args");
        // Takes away the arguments of an earlier start, since the wait below goes by the existence
        // of this file.
        std::filesystem::remove(args);
        if (install) {
            std::filesystem::create_directories(program.substr(0, program.rfind('/')));
            // The script writes to a side file and renames it when done, so the awaited file
            // appears with its full contents. The path sits in single quotes inside the script and
            // must not contain one itself.
            WriteBytes(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" >'" + args + ".part'\nmv '" +
                                    args + ".part' '" + args + "'\n");
            ::chmod(program.c_str(), 0755);
        }
        const std::string entry = folder_.Path("io.github.orvenda.Orvenda.desktop");
        WriteBytes(entry, AutostartEntryText(program, list, "io.github.orvenda.Orvenda"));
        const std::string command = std::string(ORVENDA_LAUNCH_ENTRY) + " '" + entry + "'";
        std::string said;
        if (FILE* out = ::popen(command.c_str(), "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, out) != nullptr) {
                said += line;
            }
            ::pclose(out);
        }
        // The launcher's own output is the answer when it did not start the program, so a failed
        // comparison shows the reason.
        if (said != "started\n") {
            return said;
        }
        // The launched program runs apart from the launcher and may finish later. The wait lasts
        // at most 500 times 10 ms, about five seconds.
        for (int i = 0; i < 500 && !std::filesystem::exists(args); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ReadBytes(args);
    }

    TempFolder folder_;
};

TEST_F(AutostartByGLibTest, StartsTheProgramWithTheList) {
    const struct {
        const char* name;
        std::string programFolder;
        std::string list;
        std::string argument;  // what the program gets
    } cases[] = {
        {"plain names", "bin", "/home/u/week.ovd", "/home/u/week.ovd"},
        {"a percent in the program's path", "100% bin", "/home/u/week.ovd", "/home/u/week.ovd"},
        {"quotes, a dollar and a backslash in the program's path", "a \"$b\\c`", "/l.ovd",
         "/l.ovd"},
        {"a Cyrillic list with a percent", "bin", "/home/u/дела 100%.ovd", "/home/u/дела 100%.ovd"},
        {"a list name that is not UTF-8", "bin", "/home/u/\xE4\xE5\xEB\xE0.ovd",
         "file:///home/u/%E4%E5%EB%E0.ovd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string program = folder_.Path(c.programFolder) + "/kestor";
        // The script prints one line per argument, so this also proves that a list name with
        // blanks arrived as a single argument.
        EXPECT_EQ(Start(program, c.list), c.argument + "\n");
    }
}

TEST_F(AutostartByGLibTest, AnEntryWhoseProgramIsGoneIsNotStarted) {
    // Without installing, the program's folder is not even created, and the launcher must refuse
    // the entry.
    EXPECT_EQ(Start(folder_.Path("removed") + "/kestor", "/home/u/week.ovd", false),
              "not startable\n");
}

TEST(AutostartEntryTest, AnEntryIsActiveUntilRemovedOrHidden) {
    TempFolder folder;
    const std::string path = folder.Path("o.desktop");
    EXPECT_FALSE(AutostartEntryActive(path));
    WriteAutostartEntry(path, "[Desktop Entry]\nType=Application\n");
    EXPECT_TRUE(AutostartEntryActive(path));
    EXPECT_EQ(ReadBytes(path), "[Desktop Entry]\nType=Application\n");
    // Hidden=true in a desktop entry means it counts as deleted, so the file exists and is still
    // not active.
    WriteBytes(path, "[Desktop Entry]\nType=Application\nHidden=true\n");
    EXPECT_FALSE(AutostartEntryActive(path));
    RemoveAutostartEntry(path);
    EXPECT_FALSE(AutostartEntryActive(path));
    EXPECT_NO_THROW(RemoveAutostartEntry(path)) << "a missing entry is no error";
    // Neither the entry nor a temporary file from writing it may be left.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{});
}

TEST(AutostartEntryTest, AFolderThatCannotTakeTheEntryIsReported) {
    TempFolder folder;
    // A plain file where the folder should be makes creation fail even for the superuser, whom
    // permission bits would not hold back.
    WriteBytes(folder.Path("autostart"), "not a folder");
    const std::string path = folder.Path("autostart") + "/o.desktop";
    try {
        WriteAutostartEntry(path, "x");
        FAIL() << "no error";
    } catch (const FileError& e) {
        // The text after this beginning is left unchecked.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + path + "\". ", 0), 0u)
            << e.what();
    }
}

}  // namespace
}  // namespace orvenda
