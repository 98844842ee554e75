/*
 * Maps one yes-or-no setting onto an integer key, so a missing or malformed value reads as off.
 */
#include "storage/ReminderSettings.h"

namespace orvenda {

bool ReadDesktopNotices(const ProfileFile& file) {
    return file.ReadInteger(kReminderSection, kDesktopNoticesKey) != 0;
}

void WriteDesktopNotices(ProfileFile& file, bool on) {
    file.WriteInteger(kReminderSection, kDesktopNoticesKey, on ? 1 : 0);
}

}  // namespace orvenda
