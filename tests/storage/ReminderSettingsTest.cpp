/*
 * Checks the desktop notification switch, which is stored as a whole number in its own section of
 * the settings text and read and written through a ProfileFile.
 */
#include "storage/ReminderSettings.h"

#include <gtest/gtest.h>

#include <string>

namespace orvenda {
namespace {

const std::string kLook =
    "[1.1]\r\nColor=-16777211\r\nFontColor=-16777208\r\nFontSize=8\r\n"
    "[1.2]\r\nColor2=-16777211\r\nFontColor2=-16777208\r\nFontSize2=8\r\n";

TEST(ReminderSettingsTest, NotificationsAreOnForAnyWholeNumberButZero) {
    struct Case {
        const char* name;
        std::string file;
        bool on;
    };
    // The number rules of ProfileFile decide: $10 is 16 and so on, while "yes" reads as 0 and is
    // off, the same as a missing key.
    const Case cases[] = {
        {"no section", kLook, false},
        {"written on", kLook + "[Reminders]\r\nDesktopNotifications=1\r\n", true},
        {"written off", kLook + "[Reminders]\r\nDesktopNotifications=0\r\n", false},
        {"edited by hand to another number", "[Reminders]\r\nDesktopNotifications=$10\r\n", true},
        {"not a number", "[Reminders]\r\nDesktopNotifications=yes\r\n", false},
        {"the key in another section", "[1.1]\r\nDesktopNotifications=1\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadDesktopNotices(ProfileFile(c.file)), c.on);
    }
}

TEST(ReminderSettingsTest, WritingAddsItsSectionAfterTheLookAndReplacesItInPlace) {
    ProfileFile file(kLook);
    WriteDesktopNotices(file, true);
    EXPECT_EQ(file.Bytes(), kLook + "[Reminders]\r\nDesktopNotifications=1\r\n");
    // The section exists by now, so only the digit changes and no second line is added.
    WriteDesktopNotices(file, false);
    EXPECT_EQ(file.Bytes(), kLook + "[Reminders]\r\nDesktopNotifications=0\r\n");
    EXPECT_FALSE(ReadDesktopNotices(file));
}

}  // namespace
}  // namespace orvenda
