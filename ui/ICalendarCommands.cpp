// Events out to and in from other calendars: iCalendar export and import.

#include <QFileInfo>

#include "exchange/ICalendar.h"
#include "ui/FileNames.h"
#include "ui/KestorUnit.h"

namespace orvenda {

void TForm1::ExportICalExecute() {
    const auto chosen = CurrentDialogs().RunFileDialog(this, ExportICalDialog);
    if (!chosen) {
        return;
    }
    // Other calendars know the file by its extension; a name typed without one gets it.
    QString name = *chosen;
    if (QFileInfo(name).suffix().isEmpty()) {
        name += QStringLiteral(".ics");
    }
    const std::string path = NativeFileName(name);
    const ExportResult result = WithShownFileNames(
        [&] { return ExportCalendarFile(path, EventList.Records(), clock_(), Lead()); });
    const std::string report = ExportReportText(result);
    if (!report.empty()) {
        CurrentDialogs().ShowMessage(QString::fromStdString(report));
    }
}

void TForm1::ImportICalExecute() {
    const auto chosen = CurrentDialogs().RunFileDialog(this, ImportICalDialog);
    if (!chosen) {
        return;
    }
    // The whole file is read and mapped before the list changes: a refused file changes nothing.
    ImportResult result =
        WithShownFileNames([&] { return ImportCalendarFile(NativeFileName(*chosen), clock_()); });
    for (EventRecord& record : result.records) {
        EventList.Append(std::move(record));
    }
    EventList.Sort();
    ShowList(EventList);
    ChooseNextEvent();
    UpdateStatusBar();
    CurrentDialogs().ShowMessage(QString::fromStdString(ImportReportText(result.counts)));
}

}  // namespace orvenda
