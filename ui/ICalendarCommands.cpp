// Events out to and in from other calendars: iCalendar export and import.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <unordered_set>

#include "core/ImportMerge.h"
#include "exchange/ICalendar.h"
#include "platform/Guard.h"
#include "ui/FileNames.h"
#include "ui/KestorUnit.h"

namespace orvenda {

QString TForm1::exchangeFolder() const {
    if (!CurrentFileName.empty()) {
        const QFileInfo list(QFile::decodeName(QByteArray::fromStdString(CurrentFileName)));
        if (list.dir().exists()) {
            return list.absolutePath();
        }
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).exists() ? documents : QDir::homePath();
}

void TForm1::ExportICalExecute() {
    ExportICalDialog.folder = exchangeFolder();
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
    if (importJob_ != nullptr) {
        CurrentDialogs().ShowMessage(QStringLiteral("Импорт из iCalendar уже идёт."));
        return;
    }
    ImportICalDialog.folder = exchangeFolder();
    const auto chosen = CurrentDialogs().RunFileDialog(this, ImportICalDialog);
    if (!chosen) {
        return;
    }
    // Read in a worker; the list changes only when the whole file is read and mapped, so a
    // refused or cancelled file changes nothing.
    importJob_ = new ImportJob(StatusBar1, ImportReader, NativeFileName(*chosen), clock_(), this);
    ImportJob* job = importJob_;
    connect(job, &ImportJob::Finished, this,
            [this, job] { Guarded([&] { importFinished(job); }); });
}

void TForm1::forgetImports() {
    if (importJob_ != nullptr) {
        importJob_->Cancel();
    }
    importedEvents_.clear();
    importedKeyOf_.clear();
}

void TForm1::followImportedEdit(RecordId oldId, RecordId newId) {
    const auto found = importedKeyOf_.find(oldId);
    if (found == importedKeyOf_.end()) {
        return;
    }
    std::string key = std::move(found->second);
    importedKeyOf_.erase(found);
    importedEvents_[key] = newId;
    importedKeyOf_[newId] = std::move(key);
}

void TForm1::importFinished(ImportJob* job) {
    if (importJob_ == job) {
        importJob_ = nullptr;
    }
    job->deleteLater();
    if (job->Cancelled()) {
        return;
    }
    ImportResult result = WithShownFileNames([&] { return job->TakeResult(); });

    // Events the list holds already: from this run's imports, or from the list's calendar.
    std::unordered_set<std::string> synced;
    if (calendar_) {
        for (const SyncedEvent& e : calendar_->state.events) {
            if (!e.records.empty()) {
                synced.insert(e.uid);
            }
        }
    }
    std::vector<std::string> keys;
    keys.reserve(result.records.size());
    for (std::size_t i = 0; i < result.records.size(); ++i) {
        keys.push_back(ImportKey(result.uids[i], result.occurrences[i]));
    }
    const auto known = [&](const std::string& key) {
        const auto found = importedEvents_.find(key);
        if (found != importedEvents_.end() && EventList.IndexOf(found->second)) {
            return true;
        }
        return synced.count(key.substr(0, key.find('\n'))) != 0;
    };
    const ImportMerge merge = MergeImported(EventList.Records(), result.records, keys, known);
    KeepImported(result, merge.taken, merge.already);

    // One change of the list, whatever the number of events.
    std::vector<RecordId> ids;
    ids.reserve(result.records.size());
    for (const EventRecord& record : result.records) {
        ids.push_back(EventList.Append(record));
    }
    for (std::size_t i = 0; i < merge.taken.size(); ++i) {
        const std::string& key = keys[merge.taken[i]];
        if (!key.empty()) {
            importedEvents_[key] = ids[i];
            importedKeyOf_[ids[i]] = key;
        }
    }
    if (!result.records.empty()) {
        EventList.Sort();
        ShowList(EventList);
        ChooseNextEvent();
        UpdateStatusBar();
    }
    CurrentDialogs().ShowMessage(QString::fromStdString(ImportReportText(result.counts)));
}

}  // namespace orvenda
