/*
 * Translates between the keys of a ProfileFile and the typed Settings record. Reading takes the
 * six look numbers as they come and a reminder setting only where its key exists; writing mirrors
 * this, so an optional that came in empty goes out without a key. WriteSettings changes the
 * ProfileFile it is given, and saving that is left to the caller.
 */
#include "storage/SettingsFile.h"

namespace orvenda {
namespace {

constexpr std::string_view kNoticesKey = "DesktopNotifications";
constexpr std::string_view kLeadKey = "LeadMinutes";
constexpr std::string_view kClosedKey = "RemindWhenClosed";

// A key that is there, whatever its value; ReadInteger alone cannot tell a missing key from 0.
bool hasKey(const ProfileFile& file, std::string_view key) {
    return file.HasKey(kReminderSection, key);
}

}  // namespace

Settings ReadSettings(const ProfileFile& file) {
    Settings s;
    s.fromFile = true;
    s.list = {file.ReadInteger("1.1", "Color"), file.ReadInteger("1.1", "FontColor"),
              file.ReadInteger("1.1", "FontSize")};
    s.content = {file.ReadInteger("1.2", "Color2"), file.ReadInteger("1.2", "FontColor2"),
                 file.ReadInteger("1.2", "FontSize2")};
    // No key leaves the optional empty, which keeps a setting never made apart from one switched
    // off: a stored 0 gives false, a missing key gives none.
    if (hasKey(file, kNoticesKey)) {
        s.desktopNotices = file.ReadInteger(kReminderSection, kNoticesKey) != 0;
    }
    if (hasKey(file, kLeadKey)) {
        s.leadMinutes = file.ReadInteger(kReminderSection, kLeadKey);
    }
    if (hasKey(file, kClosedKey)) {
        s.remindWhenClosed = file.ReadInteger(kReminderSection, kClosedKey) != 0;
    }
    return s;
}

Settings ReadSettingsFile(const std::string& path) {
    if (!FileExists(path)) {
        return {};
    }
    return ReadSettings(ProfileFile(ReadWholeFile(path)));
}

void WriteSettings(ProfileFile& file, const Settings& s) {
    file.WriteInteger("1.1", "Color", s.list.color);
    file.WriteInteger("1.1", "FontColor", s.list.fontColor);
    file.WriteInteger("1.1", "FontSize", s.list.fontSize);
    file.WriteInteger("1.2", "Color2", s.content.color);
    file.WriteInteger("1.2", "FontColor2", s.content.fontColor);
    file.WriteInteger("1.2", "FontSize2", s.content.fontSize);
    // An empty optional is skipped, not erased: a key already in file keeps its value.
    if (s.desktopNotices) {
        file.WriteInteger(kReminderSection, kNoticesKey, *s.desktopNotices ? 1 : 0);
    }
    if (s.leadMinutes) {
        file.WriteInteger(kReminderSection, kLeadKey, *s.leadMinutes);
    }
    if (s.remindWhenClosed) {
        file.WriteInteger(kReminderSection, kClosedKey, *s.remindWhenClosed ? 1 : 0);
    }
}

}  // namespace orvenda
