#pragma once
// The reminder settings kept in the settings file beside the look of the text areas: a section
// of their own, written only once the user has turned a setting on.

#include <string_view>

#include "storage/ProfileFile.h"

namespace orvenda {

inline constexpr std::string_view kReminderSection = "Reminders";
inline constexpr std::string_view kDesktopNoticesKey = "DesktopNotifications";

// Desktop notifications are on when the key holds a whole number other than 0.
bool ReadDesktopNotices(const ProfileFile& file);
// Writes 1 or 0 under the key.
void WriteDesktopNotices(ProfileFile& file, bool on);

}  // namespace orvenda
