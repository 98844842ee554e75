// The settings file: read once as the main window is made, written at each close.
#include <QAction>
#include <QPlainTextEdit>

#include "platform/TextAreaLook.h"
#include "storage/ProfileFile.h"
#include "storage/SettingsFile.h"
#include "ui/FileNames.h"
#include "ui/KestorUnit.h"
#include "ui/RecordListView.h"

namespace orvenda {
namespace {

StoredLook storedLook(const QWidget* area) {
    const TextAreaLook look = GetLook(area);
    return {look.color, look.fontColor, look.fontSize};
}

}  // namespace

void TForm1::LoadAppearance() {
    const Settings read = ReadSettingsFile(SettingsFilePaths().read);
    if (!read.fromFile) {
        return;  // both areas keep the look they were created with
    }
    SetLook(Memo1, {read.list.color, read.list.fontColor, read.list.fontSize});
    SetLook(Memo2, {read.content.color, read.content.fontColor, read.content.fontSize});
    // What the file says of the reminders is kept as it stands, so a close writes back what
    // it read and nothing more.
    settings_.desktopNotices = read.desktopNotices;
    settings_.leadMinutes = read.leadMinutes;
    settings_.remindWhenClosed = read.remindWhenClosed;
    if (read.desktopNotices.value_or(false)) {
        NoticeMsg->setChecked(true);
        NoticeMsgClick();
    }
    if (read.leadMinutes) {
        checkLead(LeadOfMinutes(*read.leadMinutes));
    }
    RemindClosed->setChecked(read.remindWhenClosed.value_or(false));
}

void TForm1::SaveAppearance() {
    const SettingsPaths paths = SettingsFilePaths();
    const std::string& path = paths.write;
    // The values go into the file's bytes, every other line kept, and the file is then
    // replaced in one step: a failed write leaves the old file whole. A first write into the
    // user's folder starts from the file beside the program, so its other lines stay too.
    ProfileFile file(ReadWholeFile(paths.read));
    Settings out = settings_;
    out.list = storedLook(Memo1);
    out.content = storedLook(Memo2);
    WriteSettings(file, out);
    if (paths.userFolder) {
        MakeFolderFor(path);
    }
    WithShownFileNames([&] { WriteProfileBytes(path, file.Bytes()); });
}

}  // namespace orvenda
