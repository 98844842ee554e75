// Events out to and in from other calendars: iCalendar export and import.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/ImportMerge.h"
#include "exchange/ICalendar.h"
#include "platform/Guard.h"
#include "storage/ImportedRecordFile.h"
#include "storage/UserFolders.h"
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

// The merge against the list, worked out in the worker from a reading of the list as it stood
// when the import began; taken in one step when the list has not changed since.
struct TForm1::ImportPlan {
    std::shared_ptr<ListReading> reading;
    std::unordered_set<std::string> synced;  // UIDs of the list's calendar, when lent
    bool made = false;                       // all below is worked out for the list as lent
    bool adds = false;                       // some record is taken
    ImportCounts counts;
    MergedList merged;
    ImportedEvents places;  // the key of each record taken that has one, to its id
    std::vector<ImportedEvent*> placeEvents;  // per record taken: its entry in places, or null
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

// The texts that records of earlier runs' imports had and that stand in list, of those the
// keys of the records taken name; nothing when stopped() said so first.
template <class Stopped>
std::optional<std::unordered_set<std::uint64_t>> StandingEarlier(
    RecordsView list, const std::vector<std::string>& keys, const std::vector<std::size_t>& taken,
    const EarlierImports& earlier, const Stopped& stopped) {
    std::unordered_set<std::uint64_t> named, standing;
    if (!earlier.Empty()) {
        for (const std::size_t i : taken) {
            if (const std::uint64_t* text = earlier.Find(keys[i])) {
                named.insert(*text);
            }
        }
    }
    for (std::size_t i = 0; i < list.size() && standing.size() < named.size(); ++i) {
        if ((i & 4095) == 0 && stopped()) {
            return std::nullopt;
        }
        if (const auto found = named.find(EventTextHash(list[i])); found != named.end()) {
            standing.insert(*found);
        }
    }
    return standing;
}

// Whether the import holds this key already: from a table of this run's imports whose record
// still stands, from an earlier run's import whose text stands, or from the list's calendar.
template <class Tables, class Stands>
bool KnownKey(const std::string& key, const Tables& imported,
              const std::unordered_set<std::string>& synced, const Stands& stands,
              const EarlierImports& earlier,
              const std::unordered_set<std::uint64_t>& standingEarlier) {
    for (const auto& events : imported) {
        const auto found = events.find(key);
        if (found != events.end() && stands(found->second.id)) {
            return true;
        }
    }
    if (const std::uint64_t* text = earlier.Find(key);
        text != nullptr && standingEarlier.count(*text) != 0) {
        return true;
    }
    return synced.count(key.substr(0, key.find('\n'))) != 0;
}

}  // namespace

std::unordered_set<std::string> TForm1::syncedUids() const {
    std::unordered_set<std::string> synced;
    if (calendar_) {
        for (const SyncedEvent& e : calendar_->state.events) {
            if (!e.records.empty()) {
                synced.insert(e.uid);
            }
        }
    }
    return synced;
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
    importJob_ = new ImportJob(StatusBar1, ImportReader, NativeFileName(*chosen), clock_(), this,
                               planImport());
    ImportJob* job = importJob_;
    connect(job, &ImportJob::Finished, this,
            [this, job] { Guarded([&] { importFinished(job); }); });
}

ImportJob::AfterRead TForm1::planImport() {
    auto plan = std::make_shared<ImportPlan>();
    plan->reading = EventList.LendForReading();
    plan->synced = syncedUids();
    importPlan_ = plan;
    const std::vector<ImportedEvents>* imported = &importedEvents_;
    const EarlierImports* earlier = &earlierImports_;
    // Everything an import does to the list but the last step, in the worker: the merge with
    // the list, the records of known keys left out, the list with the new records in order.
    return [plan, imported, earlier](ImportResult& result) {
        ListReading& reading = *plan->reading;
        std::unique_lock<std::mutex> lock = reading.Lock();
        if (reading.Stopped()) {
            return;
        }
        std::vector<std::string> keys = ImportKeys(result);
        ImportMerge merge =
            MergeImported(reading.Store(), result.records, keys, &reading.StopFlag());
        if (merge.stopped) {
            return;
        }
        if (!imported->empty() || !plan->synced.empty() || !earlier->Empty()) {
            // Every record of one key shares its fate, so leaving out the records taken of a
            // known key gives what the merge would have given knowing them.
            const auto standingEarlier = StandingEarlier(
                reading.Store(), keys, merge.taken, *earlier, [&] { return reading.Stopped(); });
            if (!standingEarlier) {
                return;
            }
            std::vector<RecordId> standing;
            if (!reading.IdsInRange() && !imported->empty()) {
                standing.reserve(reading.Size());
                for (std::size_t i = 0; i < reading.Size(); ++i) {
                    if ((i & 4095) == 0 && reading.Stopped()) {
                        return;
                    }
                    standing.push_back(reading.IdAt(i));
                }
                std::sort(standing.begin(), standing.end());
            }
            const auto stands = [&](RecordId id) {
                if (reading.IdsInRange()) {
                    return id >= reading.FirstId() && id - reading.FirstId() < reading.Size();
                }
                return std::binary_search(standing.begin(), standing.end(), id);
            };
            std::size_t looked = 0;
            bool stopped = false;
            const std::size_t before = merge.taken.size();
            std::erase_if(merge.taken, [&](std::size_t i) {
                if ((++looked & 4095) == 0 && reading.Stopped()) {
                    stopped = true;
                }
                return !stopped && !keys[i].empty() &&
                       KnownKey(keys[i], *imported, plan->synced, stands, *earlier,
                                *standingEarlier);
            });
            if (stopped) {
                return;
            }
            merge.already += before - merge.taken.size();
        }
        plan->counts = KeptCounts(result, merge.taken, merge.already);
        plan->adds = !merge.taken.empty();
        if (plan->adds &&
            !MergeAppended(reading, lock, result.records, merge.taken, plan->merged)) {
            return;
        }
        if (lock.owns_lock()) {
            lock.unlock();
        }
        // Keys of the records taken are distinct: a second one is left out as already in.
        plan->places.reserve(merge.taken.size());
        plan->placeEvents.reserve(merge.taken.size());
        for (std::size_t j = 0; j < merge.taken.size(); ++j) {
            std::string& key = keys[merge.taken[j]];
            if (key.empty()) {
                plan->placeEvents.push_back(nullptr);
                continue;
            }
            const ImportedPlace place{plan->merged.firstNewId + j,
                                      EventTextHash(result.records[merge.taken[j]])};
            plan->placeEvents.push_back(&*plan->places.emplace(std::move(key), place).first);
        }
        plan->made = true;
    };
}

void TForm1::stopImportReading() {
    if (importPlan_) {
        importPlan_->reading->Stop();
    }
}

void TForm1::forgetImports() {
    if (importJob_ != nullptr) {
        importJob_->Cancel();
    }
    stopImportReading();
    importedEvents_.clear();
    importedBatches_.clear();
    importedEdited_.clear();
    earlierImports_.Clear();
    importsUnrecorded_ = false;
    importRecordOf_.clear();  // the next Save says what the list's imports are then
}

namespace {

// Where the record of a list's imports lives; empty when the user has no private state folder,
// and then none is kept. A reader (make false) does not make the folder to find nothing there.
std::string importRecordPath(const std::string& listFile, bool make) {
    const std::string folder = make ? PrivateStateFolder() : ExistingPrivateStateFolder();
    return folder.empty() ? std::string() : ImportedRecordFileName(listFile, folder);
}

}  // namespace

void TForm1::readImportRecord() {
    const std::string path = importRecordPath(CurrentFileName, false);
    auto record = path.empty() ? std::nullopt : ReadImportedRecord(path, CurrentFileName);
    earlierImports_.Assign(record ? std::move(record->events) : ImportedRecord::Events());
    importRecordOf_ = CurrentFileName;
}

void TForm1::writeImportRecord() {
    if (!importsUnrecorded_ && importRecordOf_ == CurrentFileName) {
        return;
    }
    // The newest first, up to the bound: this run's imports from the last, then what earlier
    // runs left. An event whose record was deleted since is kept too: at a later import its
    // text does not stand, and so it is taken again.
    const auto inNewer = [&](const std::string& key, std::size_t tables) {
        for (std::size_t t = importedEvents_.size() - tables; t < importedEvents_.size(); ++t) {
            if (importedEvents_[t].count(key) != 0) {
                return true;
            }
        }
        return false;
    };
    ImportedRecord record{CurrentFileName, {}};
    for (std::size_t newer = 0; newer < importedEvents_.size(); ++newer) {
        const ImportedEvents& events = importedEvents_[importedEvents_.size() - 1 - newer];
        record.events.reserve(record.events.size() +
                              std::min(kMostImportedEvents - record.events.size(), events.size()));
        for (const auto& [key, place] : events) {
            if (record.events.size() == kMostImportedEvents) {
                break;
            }
            if (key.size() <= kLongestImportedKey && !inNewer(key, newer)) {
                record.events.emplace_back(key, place.text);
            }
        }
    }
    for (auto& [key, text] : earlierImports_.Entries()) {
        if (record.events.size() == kMostImportedEvents) {
            break;
        }
        if (!inNewer(key, importedEvents_.size())) {
            record.events.emplace_back(std::move(key), text);
        }
    }
    const std::string path = importRecordPath(CurrentFileName, !record.events.empty());
    if (path.empty()) {
        // No private state folder: nothing is remembered.
    } else if (record.events.empty()) {
        RemoveImportedRecord(path);
    } else {
        WriteImportedRecord(path, record);
    }
    importsUnrecorded_ = false;
    importRecordOf_ = CurrentFileName;
}

void TForm1::followImportedEdit(RecordId oldId, RecordId newId, std::uint64_t oldText,
                                std::uint64_t newText) {
    stopImportReading();
    ImportedEvent* event = nullptr;
    if (const auto edited = importedEdited_.find(oldId); edited != importedEdited_.end()) {
        event = edited->second;
        importedEdited_.erase(edited);
    } else {
        const auto after =
            std::upper_bound(importedBatches_.begin(), importedBatches_.end(), oldId,
                             [](RecordId id, const ImportedBatch& b) { return id < b.first; });
        if (after != importedBatches_.begin()) {
            ImportedBatch& batch = *std::prev(after);
            if (oldId - batch.first < batch.events.size()) {
                std::swap(event, batch.events[oldId - batch.first]);
            }
        }
    }
    if (event == nullptr) {
        // An event an earlier run imported follows its record's text.
        importsUnrecorded_ |= earlierImports_.FollowEdit(oldText, newText);
        return;
    }
    event->second = {newId, newText};
    importedEdited_[newId] = event;
    importsUnrecorded_ = true;
}

template <class Held>
void TForm1::importLeftovers(Held held) {
    if (importLeftovers_.joinable()) {
        importLeftovers_.join();
    }
    importLeftovers_ = std::thread([held = std::move(held)] {});
}

void TForm1::importFinished(ImportJob* job) {
    std::shared_ptr<ImportPlan> plan = std::move(importPlan_);
    if (plan) {
        plan->reading->Stop();  // a cancelled worker may still be reading
    }
    const auto ended = [&] {
        if (importJob_ == job) {
            importJob_ = nullptr;
        }
        job->DeleteWhenDone();  // a cancelled worker may still be at the end of its merge
    };
    if (job->Cancelled()) {
        ended();
        return;
    }
    ImportResult* read = nullptr;
    try {
        read = &WithShownFileNames([&]() -> ImportResult& { return job->Result(); });
    } catch (...) {
        ended();
        throw;
    }
    // The worker's work stands when the list and the calendar are as they were when it read
    // them; the list then changes in one step. When they changed meanwhile, the worker merges
    // again against the list as it now stands, a few times; only then is it done here.
    const bool planned = plan && plan->made && plan->synced == syncedUids() &&
                         (!plan->adds || EventList.TakeMerged(plan->merged));
    if (!planned && job->Runs() < ImportMergeRuns) {
        importLeftovers(std::move(plan));
        job->RunAgain(planImport());
        return;
    }
    ended();
    ImportResult result = std::move(*read);
    ImportCounts counts;
    std::vector<std::string> keys;
    ImportMerge merge;
    if (planned) {
        counts = plan->counts;
        if (plan->adds) {
            // A table moved keeps its nodes, and so placeEvents stays good.
            importedEvents_.push_back(std::move(plan->places));
            importedBatches_.push_back({plan->merged.firstNewId, std::move(plan->placeEvents)});
        }
    } else {
        keys = ImportKeys(result);
        merge = MergeImported(EventList.Records(), result.records, keys);
        const std::unordered_set<std::string> synced = syncedUids();
        // The list's ids in order, so that each key of an earlier import costs a search of them,
        // not a pass of the list.
        std::vector<RecordId> standing;
        if (!importedEvents_.empty()) {
            standing.reserve(EventList.Size());
            for (std::size_t i = 0; i < EventList.Size(); ++i) {
                standing.push_back(EventList.IdAt(i));
            }
            std::sort(standing.begin(), standing.end());
        }
        const auto stands = [&](RecordId id) {
            return std::binary_search(standing.begin(), standing.end(), id);
        };
        if (!importedEvents_.empty() || !synced.empty() || !earlierImports_.Empty()) {
            const auto standingEarlier = StandingEarlier(EventList.Records(), keys, merge.taken,
                                                         earlierImports_, [] { return false; });
            const std::size_t before = merge.taken.size();
            std::erase_if(merge.taken, [&](std::size_t i) {
                return !keys[i].empty() && KnownKey(keys[i], importedEvents_, synced, stands,
                                                    earlierImports_, *standingEarlier);
            });
            merge.already += before - merge.taken.size();
        }
        KeepImported(result, merge.taken, merge.already);
        counts = result.counts;
        std::vector<RecordId> ids;
        ids.reserve(result.records.size());
        for (const EventRecord& record : result.records) {
            ids.push_back(EventList.Append(record));
        }
        ImportedEvents& table = importedEvents_.emplace_back();
        std::vector<ImportedEvent*> events(merge.taken.size(), nullptr);
        for (std::size_t j = 0; j < merge.taken.size(); ++j) {
            const std::string& key = keys[merge.taken[j]];
            if (!key.empty()) {
                events[j] =
                    &*table.emplace(key, ImportedPlace{ids[j], EventTextHash(result.records[j])})
                          .first;
            }
        }
        bool inRange = true;
        for (std::size_t j = 1; j < ids.size() && inRange; ++j) {
            inRange = ids[j] == ids[0] + j;
        }
        if (!ids.empty() && inRange) {
            importedBatches_.push_back({ids[0], std::move(events)});
        } else {
            for (std::size_t j = 0; j < ids.size(); ++j) {
                if (events[j] != nullptr) {
                    importedEdited_[ids[j]] = events[j];
                }
            }
        }
    }
    // A recurring event comes in as a series too, unless the list has that series already;
    // the series held are found by their first record's hash, not by a search of them all.
    if (!result.series.empty()) {
        const std::hash<std::string_view> hash;
        std::unordered_multimap<std::size_t, std::size_t> held;
        held.reserve(Repeats.size() + result.series.size());
        for (std::size_t i = 0; i < Repeats.size(); ++i) {
            held.emplace(hash(Repeats[i].first), i);
        }
        for (RepeatSeries& s : result.series) {
            const std::size_t h = hash(s.first);
            const auto [from, to] = held.equal_range(h);
            const bool known = std::any_of(from, to, [&](const auto& entry) {
                const RepeatSeries& r = Repeats[entry.second];
                return r.first == s.first && r.rule == s.rule;
            });
            if (!known) {
                held.emplace(h, Repeats.size());
                Repeats.push_back(std::move(s));
            }
        }
    }
    if (counts.added != 0) {
        importsUnrecorded_ = true;
        if (planned) {
            if (plan->merged.sortError) {
                std::rethrow_exception(plan->merged.sortError);  // as the sort would have
            }
        } else {
            EventList.Sort();
        }
        ShowList(EventList);
        ChooseNextEvent();
        UpdateStatusBar();
    }
    // A large import leaves hundreds of thousands of strings, and the list as it was: they are
    // freed off this thread.
    importLeftovers([result = std::move(result), plan = std::move(plan), keys = std::move(keys),
                     merge = std::move(merge)] {});
    CurrentDialogs().ShowMessage(QString::fromStdString(ImportReportText(counts)));
}

}  // namespace orvenda
