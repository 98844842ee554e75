// The list file commands: open, save, save as, new list.

#include "storage/ListFile.h"
#include "ui/FileNames.h"
#include "ui/KestorUnit.h"

namespace orvenda {

void TForm1::OpenExecute() {
    if (const auto chosen = CurrentDialogs().RunFileDialog(this, OpenDialog1)) {
        OpenChosenFile(*chosen);
    }
    UpdateStatusBar();
}

void TForm1::OpenFileExecute(const QString& path) {
    // As if the name had been chosen in the open dialog: the status bar shows it and the
    // dialog offers it next time.
    OpenDialog1.fileName = path;
    OpenChosenFile(path);
    UpdateStatusBar();
}

void TForm1::OpenChosenFile(const QString& chosen) {
    // The name is taken before the reading, so a failed Open still leaves it for Save.
    CurrentFileName = NativeFileName(chosen);
    RecordStore records = WithShownFileNames([&] { return ReadListStore(CurrentFileName); });
    EventList.AssignStore(std::move(records));
    ShowList(EventList);
}

void TForm1::SaveExecute() {
    if (!CurrentFileName.empty()) {
        WithShownFileNames([&] { WriteListFile(CurrentFileName, EventList.Records()); });
    } else {
        SaveAsExecute();
    }
    UpdateStatusBar();
}

void TForm1::SaveAsExecute() {
    const auto chosen = CurrentDialogs().RunFileDialog(this, SaveDialog1);
    if (!chosen) {
        return;
    }
    CurrentFileName = NativeFileName(*chosen);
    WithShownFileNames([&] { WriteListFile(CurrentFileName, EventList.Records()); });
    UpdateStatusBar();
}

void TForm1::NewListActionExecute() {
    EventList.Clear();
    ShowList(EventList);
}

}  // namespace orvenda
