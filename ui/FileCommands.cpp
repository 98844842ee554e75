// The list file commands: open, save, save as, new list.

#include "storage/ListFile.h"
#include "ui/FileNames.h"
#include "ui/KestorUnit.h"

namespace orvenda {

void TForm1::OpenExecute() {
    if (const auto chosen = CurrentDialogs().RunFileDialog(this, OpenDialog1)) {
        // The name is taken before the reading, so a failed Open still leaves it for Save.
        CurrentFileName = NativeFileName(*chosen);
        RecordList records = WithShownFileNames([&] { return ReadListFile(CurrentFileName); });
        EventList.Assign(std::move(records));
        ShowList(EventList);
    }
    UpdateStatusBar();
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
