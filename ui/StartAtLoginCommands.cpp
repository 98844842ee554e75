// Starting at login: an entry in the desktop's autostart folder that starts the program with
// the list open when it was checked. The entry itself is the state; kestor.ini holds nothing.
#include <QAction>
#include <QMenu>

#include "platform/DesktopIdentity.h"
#include "platform/Guard.h"
#include "platform/ProgramFolder.h"
#include "storage/AutostartEntry.h"
#include "storage/SettingsLocation.h"
#include "storage/UserFolders.h"
#include "ui/FileNames.h"
#include "ui/KestorUnit.h"

namespace orvenda {

void TForm1::connectStartAtLogin() {
    connect(StartAtLogin, &QAction::triggered, this,
            [this] { Guarded([&] { StartAtLoginClick(); }); });
    // Read back each time the menu opens: another copy or the desktop may have changed it.
    connect(N14, &QMenu::aboutToShow, this, [this] { Guarded([&] { UpdateStartAtLogin(); }); });
    UpdateStartAtLogin();
}

std::string TForm1::AutostartFilePath() {
    return UserAutostartFolder() + DesktopId().toStdString() + ".desktop";
}

void TForm1::UpdateStartAtLogin() {
    const bool named = !CurrentFileName.empty();
    StartAtLogin->setEnabled(named);
    // A greyed item says why, on hover and in the status bar; one that can be used needs no word.
    const QString why = named
                            ? QString()
                            : QStringLiteral(
                                  "При входе в систему открывается файл списка: сначала сохраните "
                                  "список или откройте файл");
    StartAtLogin->setToolTip(why);
    StartAtLogin->setStatusTip(why);
    StartAtLogin->setChecked(named && AutostartEntryActive(AutostartFilePath()));
}

void TForm1::StartAtLoginClick() {
    const std::string path = AutostartFilePath();
    // Whatever happens, the item shows what the folder holds afterwards.
    struct ReadBack {
        TForm1* form;
        ~ReadBack() { form->UpdateStartAtLogin(); }
    } readBack{this};
    WithShownFileNames([&] {
        if (StartAtLogin->isChecked() && !CurrentFileName.empty()) {
            MakeFolderFor(path);
            WriteAutostartEntry(path, AutostartEntryText(ProgramFile(), CurrentFileName,
                                                         DesktopId().toStdString()));
        } else {
            RemoveAutostartEntry(path);
        }
    });
}

}  // namespace orvenda
