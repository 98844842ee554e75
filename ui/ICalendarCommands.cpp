// Events out to and in from other calendars: iCalendar export and import.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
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
        [&] { return ExportCalendarFile(path, EventList.Records(), clock_(), Lead(), &Repeats); });
    const std::string report = ExportReportText(result);
    if (!report.empty()) {
        CurrentDialogs().ShowMessage(QString::fromStdString(report));
    }
}

// The merge against the list, worked out in the worker against the list as it stood when the
// import began; taken as it is when the list has not changed since.
struct TForm1::ImportPlan {
    std::uint64_t generation = 0;
    RecordStore list;
    std::vector<std::string> keys;  // keys[i]: ImportKey of record i of the import
    ImportMerge merge;              // with nothing known by key yet (see importFinished)
    // The key of each record taken that has one, to the record's place among those taken.
    std::unordered_map<std::string, RecordId> places;
    std::vector<const std::string*> placeKeys;  // per record taken: its key in places, or null
};

namespace {

std::vector<std::string> ImportKeys(const ImportResult& result) {
    std::vector<std::string> keys;
    keys.reserve(result.records.size());
    for (std::size_t i = 0; i < result.records.size(); ++i) {
        keys.push_back(ImportKey(result.uids[i], result.occurrences[i]));
    }
    return keys;
}

}  // namespace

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
    auto plan = std::make_shared<ImportPlan>();
    plan->generation = EventList.Generation();
    plan->list = EventList.Store();
    importPlan_ = plan;
    const auto afterRead = [plan](ImportResult& result) {
        plan->keys = ImportKeys(result);
        plan->merge = MergeImported(plan->list, result.records, plan->keys, nullptr);
        plan->list = RecordStore();
        plan->places.reserve(plan->merge.taken.size());
        plan->placeKeys.reserve(plan->merge.taken.size());
        for (std::size_t j = 0; j < plan->merge.taken.size(); ++j) {
            const std::string& key = plan->keys[plan->merge.taken[j]];
            if (key.empty()) {
                plan->placeKeys.push_back(nullptr);
                continue;
            }
            // Keys of the records taken are distinct: a second one is left out as already in.
            plan->placeKeys.push_back(&plan->places.emplace(key, j).first->first);
        }
    };
    // Read in a worker; the list changes only when the whole file is read and mapped, so a
    // refused or cancelled file changes nothing.
    importJob_ =
        new ImportJob(StatusBar1, ImportReader, NativeFileName(*chosen), clock_(), this, afterRead);
    ImportJob* job = importJob_;
    connect(job, &ImportJob::Finished, this,
            [this, job] { Guarded([&] { importFinished(job); }); });
}

void TForm1::forgetImports() {
    if (importJob_ != nullptr) {
        importJob_->Cancel();
    }
    importedEvents_.clear();
    importedBatches_.clear();
    importedEdited_.clear();
}

void TForm1::followImportedEdit(RecordId oldId, RecordId newId) {
    const std::string* key = nullptr;
    if (const auto edited = importedEdited_.find(oldId); edited != importedEdited_.end()) {
        key = edited->second;
        importedEdited_.erase(edited);
    } else {
        const auto after =
            std::upper_bound(importedBatches_.begin(), importedBatches_.end(), oldId,
                             [](RecordId id, const ImportedBatch& b) { return id < b.first; });
        if (after != importedBatches_.begin()) {
            ImportedBatch& batch = *std::prev(after);
            if (oldId - batch.first < batch.keys.size()) {
                std::swap(key, batch.keys[oldId - batch.first]);
            }
        }
    }
    if (key == nullptr) {
        return;
    }
    importedEvents_[*key] = newId;
    importedEdited_[newId] = key;
}

void TForm1::importFinished(ImportJob* job) {
    if (importJob_ == job) {
        importJob_ = nullptr;
    }
    std::shared_ptr<ImportPlan> plan = std::move(importPlan_);
    job->deleteLater();
    if (job->Cancelled()) {
        return;
    }
    ImportResult result = WithShownFileNames([&] { return job->TakeResult(); });

    // The worker's merge stands when the list is as it was; otherwise it is made again here.
    const bool planned = plan && plan->generation == EventList.Generation() &&
                         plan->keys.size() == result.records.size();
    std::vector<std::string> keys;
    ImportMerge merge;
    if (planned) {
        keys = std::move(plan->keys);
        merge = std::move(plan->merge);
    } else {
        keys = ImportKeys(result);
        merge = MergeImported(EventList.Records(), result.records, keys, nullptr);
    }
    // Events the list holds already by key: from this run's imports, or from the list's
    // calendar. Every record of one key shares its fate, so leaving out the first one taken
    // here gives what the merge would have given knowing them.
    std::unordered_set<std::string> synced;
    if (calendar_) {
        for (const SyncedEvent& e : calendar_->state.events) {
            if (!e.records.empty()) {
                synced.insert(e.uid);
            }
        }
    }
    const auto known = [&](const std::string& key) {
        const auto found = importedEvents_.find(key);
        if (found != importedEvents_.end() && EventList.IndexOf(found->second)) {
            return true;
        }
        return synced.count(key.substr(0, key.find('\n'))) != 0;
    };
    bool filtered = false;
    if (!importedEvents_.empty() || !synced.empty()) {
        const std::size_t before = merge.taken.size();
        std::erase_if(merge.taken,
                      [&](std::size_t i) { return !keys[i].empty() && known(keys[i]); });
        merge.already += before - merge.taken.size();
        filtered = merge.taken.size() != before;
    }
    KeepImported(result, merge.taken, merge.already);

    // One change of the list, whatever the number of events.
    std::vector<RecordId> ids;
    ids.reserve(result.records.size());
    for (const EventRecord& record : result.records) {
        ids.push_back(EventList.Append(record));
    }
    std::vector<const std::string*> placeKeys;
    if (planned && !filtered && importedEvents_.empty()) {
        for (auto& [key, place] : plan->places) {
            place = ids[place];
        }
        importedEvents_ = std::move(plan->places);  // the nodes, and so placeKeys, stay
        placeKeys = std::move(plan->placeKeys);
    } else {
        placeKeys.resize(merge.taken.size(), nullptr);
        for (std::size_t j = 0; j < merge.taken.size(); ++j) {
            const std::string& key = keys[merge.taken[j]];
            if (!key.empty()) {
                placeKeys[j] = &importedEvents_.insert_or_assign(key, ids[j]).first->first;
            }
        }
    }
    bool inRange = true;
    for (std::size_t j = 1; j < ids.size() && inRange; ++j) {
        inRange = ids[j] == ids[0] + j;
    }
    if (!ids.empty() && inRange) {
        importedBatches_.push_back({ids[0], std::move(placeKeys)});
    } else {
        for (std::size_t j = 0; j < ids.size(); ++j) {
            if (placeKeys[j] != nullptr) {
                importedEdited_[ids[j]] = placeKeys[j];
            }
        }
    }
    // A recurring event comes in as a series too, unless the list has that series already.
    for (RepeatSeries& s : result.series) {
        const bool held = std::any_of(Repeats.begin(), Repeats.end(), [&](const RepeatSeries& r) {
            return r.first == s.first && r.rule == s.rule;
        });
        if (!held) {
            Repeats.push_back(std::move(s));
        }
    }
    if (!result.records.empty()) {
        EventList.Sort();
        ShowList(EventList);
        ChooseNextEvent();
        UpdateStatusBar();
    }
    const ImportCounts counts = result.counts;
    // A large import leaves hundreds of thousands of strings: they are freed off this thread.
    if (importLeftovers_.joinable()) {
        importLeftovers_.join();
    }
    importLeftovers_ = std::thread([result = std::move(result), plan = std::move(plan),
                                    keys = std::move(keys), merge = std::move(merge)] {});
    CurrentDialogs().ShowMessage(QString::fromStdString(ImportReportText(counts)));
}

}  // namespace orvenda
