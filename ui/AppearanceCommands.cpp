// The look of the two text areas: the settings file and the appearance dialog.
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>

#include "platform/TextAreaLook.h"
#include "storage/ProfileFile.h"
#include "storage/ReminderSettings.h"
#include "ui/FileNames.h"
#include "ui/KestorUnit.h"
#include "ui/OptionsUnit.h"
#include "ui/RecordListView.h"

namespace orvenda {

void TForm1::LoadAppearance() {
    const std::string path = SettingsFilePaths().read;
    if (!FileExists(path)) {
        return;  // both areas keep the look they were created with
    }
    const ProfileFile file(ReadWholeFile(path));
    // Each value is applied as soon as it is read.
    SetAreaColor(Memo1, file.ReadInteger("1.1", "Color"));
    SetAreaFontColor(Memo1, file.ReadInteger("1.1", "FontColor"));
    SetAreaFontSize(Memo1, file.ReadInteger("1.1", "FontSize"));
    SetAreaColor(Memo2, file.ReadInteger("1.2", "Color2"));
    SetAreaFontColor(Memo2, file.ReadInteger("1.2", "FontColor2"));
    SetAreaFontSize(Memo2, file.ReadInteger("1.2", "FontSize2"));
    // The reminder settings share the file, read in the same pass.
    if (ReadDesktopNotices(file)) {
        NoticeMsg->setChecked(true);
        NoticeMsgClick();
    }
}

void TForm1::SaveAppearance() {
    const SettingsPaths paths = SettingsFilePaths();
    const std::string& path = paths.write;
    // The six values go into the file's bytes, every other line kept, and the file is then
    // replaced in one step: a failed write leaves the old file whole. A first write into the
    // user's folder starts from the file beside the program, so its other lines stay too.
    ProfileFile file(ReadWholeFile(paths.read));
    const TextAreaLook list = GetLook(Memo1);
    const TextAreaLook content = GetLook(Memo2);
    file.WriteInteger("1.1", "Color", list.color);
    file.WriteInteger("1.1", "FontColor", list.fontColor);
    file.WriteInteger("1.1", "FontSize", list.fontSize);
    file.WriteInteger("1.2", "Color2", content.color);
    file.WriteInteger("1.2", "FontColor2", content.fontColor);
    file.WriteInteger("1.2", "FontSize2", content.fontSize);
    // Nothing new enters the file of a user who never turned notifications on.
    if (noticesEverOn_) {
        WriteDesktopNotices(file, NoticeMsg->isChecked());
    }
    if (paths.userFolder) {
        MakeFolderFor(path);
    }
    WithShownFileNames([&] { WriteProfileBytes(path, file.Bytes()); });
}

void TForm1::OptionsActionExecute() {
    if (options_ == nullptr) {
        return;
    }
    TOptionsForm& dialog = *options_;
    dialog.ResetSample();
    dialog.Memo1CheckBox->setChecked(true);
    dialog.Memo2CheckBox->setChecked(true);
    // Item 0 again, its text too: what was typed last time stays otherwise.
    dialog.ComboBox1->setCurrentIndex(0);
    dialog.ComboBox1->setEditText(dialog.ComboBox1->itemText(0));
    if (dialog.ShowModal() != QDialog::Accepted) {
        return;
    }
    const TextAreaLook sample = dialog.SampleLook();
    if (dialog.Memo1CheckBox->isChecked()) {
        SetLook(Memo1, sample);
    }
    if (dialog.Memo2CheckBox->isChecked()) {
        SetLook(Memo2, sample);
    }
}

}  // namespace orvenda
