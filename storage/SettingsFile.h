#pragma once
// The settings file as one typed record: the look of both text areas and the reminder settings,
// read in one pass and written in one pass. A reminder setting enters the file only once the
// user has set it, so a file written by a user who never did keeps its eight lines.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "storage/ProfileFile.h"

namespace orvenda {

// A text area's look as its three whole numbers: background, text colour, font size.
struct StoredLook {
    std::int32_t color = 0;
    std::int32_t fontColor = 0;
    std::int32_t fontSize = 0;
    friend bool operator==(const StoredLook&, const StoredLook&) = default;
};

struct Settings {
    bool fromFile = false;  // a file was there; without one nothing of the look is applied
    StoredLook list;        // section "1.1": Color, FontColor, FontSize (0 where missing)
    StoredLook content;     // section "1.2": Color2, FontColor2, FontSize2
    // Section "Reminders"; none where the file has no such key and the user has not set it.
    std::optional<bool> desktopNotices;       // DesktopNotifications, on for any number but 0
    std::optional<std::int32_t> leadMinutes;  // LeadMinutes, as written
    std::optional<bool> remindWhenClosed;     // RemindWhenClosed
    friend bool operator==(const Settings&, const Settings&) = default;
};

inline constexpr std::string_view kReminderSection = "Reminders";

// The record a file's bytes hold; fromFile is set.
Settings ReadSettings(const ProfileFile& file);
// The file at path, or a record with fromFile false when no file is there.
Settings ReadSettingsFile(const std::string& path);
// The six look values, then each reminder setting that has a value, into file in place.
void WriteSettings(ProfileFile& file, const Settings& settings);

}  // namespace orvenda
