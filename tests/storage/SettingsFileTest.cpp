/*
 * Checks how settings travel between profile text and a Settings record, in both directions. Two
 * tables feed text to ReadSettings and records to WriteSettings, comparing whole records or exact
 * bytes, so an extra field or line fails as surely as a missing one. The later tests edit a file
 * that already has content, and read paths where no file stands.
 */
#include "storage/SettingsFile.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/storage/TempFolder.h"

namespace orvenda {
namespace {

// Ends in a line break, so the cases can append a [Reminders] section directly. The keys of the
// second section carry a trailing 2.
const std::string kLook =
    "[1.1]\r\nColor=-16777211\r\nFontColor=-16777208\r\nFontSize=8\r\n"
    "[1.2]\r\nColor2=-16777211\r\nFontColor2=-16777208\r\nFontSize2=8\r\n";
// Both sections of kLook hold the same three values, so this one constant is the expected look for
// each.
constexpr StoredLook kFirstRunLook{-16777211, -16777208, 8};

TEST(SettingsFileTest, OneReadGivesTheLookAndEachReminderSettingThatIsThere) {
    struct Case {
        const char* name;
        std::string file;
        // An empty pair of braces in a reminder position means the setting is absent, which
        // differs from a stored false.
        Settings expected;
    };
    const Case cases[] = {
        {"the eight lines of a first run: no reminder setting",
         kLook,
         {true, kFirstRunLook, kFirstRunLook, {}, {}, {}}},
        {"a section 1.1 only: the content view reads 0s",
         "[1.1]\r\nColor=255\r\n",
         {true, {255, 0, 0}, {}, {}, {}, {}}},
        {"every reminder setting",
         kLook + "[Reminders]\r\nDesktopNotifications=1\r\n"
                 "LeadMinutes=15\r\nRemindWhenClosed=1\r\n",
         {true, kFirstRunLook, kFirstRunLook, true, 15, true}},
        {"written off",
         kLook + "[Reminders]\r\nDesktopNotifications=0\r\nRemindWhenClosed=0\r\n",
         {true, kFirstRunLook, kFirstRunLook, false, {}, false}},
        {"any other whole number is on",
         "[Reminders]\r\nDesktopNotifications=$10\r\n",
         {true, {}, {}, true, {}, {}}},
        {"not a number is there, and off",
         "[Reminders]\r\nDesktopNotifications=yes\r\n",
         {true, {}, {}, false, {}, {}}},
        {"a lead is kept as written, even one that is no choice",
         "[Reminders]\r\nLeadMinutes=7\r\n",
         {true, {}, {}, {}, 7, {}}},
        {"a key in another section is not a reminder setting",
         "[1.1]\r\nLeadMinutes=15\r\n",
         {true, {}, {}, {}, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadSettings(ProfileFile(c.file)), c.expected);
    }
}

TEST(SettingsFileTest, WritingKeepsTheEightLinesAndAddsOnlyTheSettingsThatWereSet) {
    struct Case {
        const char* name;
        Settings settings;
        std::string expected;
    };
    // Records that stop early leave the remaining reminder settings unset, and an unset one must
    // produce no line. A false that was set is still written, as DesktopNotifications=0.
    const Case cases[] = {
        {"nothing set: the file as a first run leaves it",
         {false, kFirstRunLook, kFirstRunLook},
         kLook},
        {"notifications turned on",
         {false, kFirstRunLook, kFirstRunLook, true},
         kLook + "[Reminders]\r\nDesktopNotifications=1\r\n"},
        {"a lead picked",
         {false, kFirstRunLook, kFirstRunLook, {}, 1440},
         kLook + "[Reminders]\r\nLeadMinutes=1440\r\n"},
        {"all three",
         {false, kFirstRunLook, kFirstRunLook, false, 60, true},
         kLook +
             "[Reminders]\r\nDesktopNotifications=0\r\nLeadMinutes=60\r\nRemindWhenClosed=1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts empty, so every byte compared below comes from WriteSettings.
        ProfileFile file;
        WriteSettings(file, c.settings);
        EXPECT_EQ(file.Bytes(), c.expected);
        // What was written reads back to the same record.
        Settings back = c.settings;
        // The cases start with fromFile false, while a record read from a profile has it true;
        // this is the one difference the round trip may show.
        back.fromFile = true;
        EXPECT_EQ(ReadSettings(file), back);
    }
}

TEST(SettingsFileTest, ValuesAreReplacedInPlaceAndOtherLinesStay) {
    // [Reminders] stands before the look sections here, with a comment line and an unknown key, so
    // rebuilding the file in the writer's own order would fail. LeadMinutes goes from 5 to 30 and
    // FontSize from 8 to 12, while FontSize2 keeps its 8.
    ProfileFile file("; mine\r\n[Reminders]\r\nLeadMinutes=5\r\nOther=x\r\n" + kLook);
    Settings s = ReadSettings(file);
    s.leadMinutes = 30;
    s.list.fontSize = 12;
    WriteSettings(file, s);
    EXPECT_EQ(file.Bytes(),
              "; mine\r\n[Reminders]\r\nLeadMinutes=30\r\nOther=x\r\n[1.1]\r\nColor=-16777211\r\n"
              "FontColor=-16777208\r\nFontSize=12\r\n[1.2]\r\nColor2=-16777211\r\n"
              "FontColor2=-16777208\r\nFontSize2=8\r\n");
}

TEST(SettingsFileTest, NoFileIsARecordNotFromAFile) {
    test::TempFolder folder;
    EXPECT_EQ(ReadSettingsFile(folder.Path("kestor.ini")), Settings{});
    EXPECT_EQ(ReadSettingsFile(folder.Path("")), Settings{});  // a folder is no file
}

}  // namespace
}  // namespace orvenda
