// `kestor --add PHRASE --list FILE` into a list of 1,000,000 events in order (about 60 MB), each
// run adding one event in the middle of it: the list read, its companion looked for, the event
// put in its place and the list written by the safe save; beside its floor, Open and Save of the
// same file: reading the list into the one block of records and writing it back safely.

#include <benchmark/benchmark.h>

#include "bench/BenchFiles.h"
#include "bench/BenchRecords.h"
#include "core/Conversions.h"
#include "core/Cp1251Text.h"
#include "core/RecordStore.h"
#include "storage/ListFile.h"
#include "storage/QuickAddToList.h"

using namespace orvenda;
using namespace orvenda::bench;

namespace {

struct Workspace {
    BenchFolder folder{"bench-quick-add"};
    std::string list = (folder.path / "million.ovd").string();
    Workspace() {
        const RecordList records = MakeRecords();
        WriteListFile(list, RecordsView(records));
    }
};

Workspace& space() {
    static Workspace w;
    return w;
}

const Moment kNow = MomentFromText("04.01.2027 10:00:00");

void BM_OpenAndSave(benchmark::State& state) {
    const std::string& list = space().list;
    for (auto _ : state) {
        const RecordStore records = ReadListStore(list);
        WriteListFile(list, RecordsView(records));
        benchmark::DoNotOptimize(records.Size());
    }
    state.SetLabel("floor");
}
BENCHMARK(BM_OpenAndSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AddPhraseToList(benchmark::State& state) {
    const std::string& list = space().list;
    const std::string phrase = Cp1251FromUtf8("05.01.2035 в 15 врач");
    for (auto _ : state) {
        const QuickAddOutcome outcome = AddPhraseToList(list, phrase, kNow);
        if (outcome.status != 0) {
            state.SkipWithError(outcome.text.c_str());
        }
    }
}
BENCHMARK(BM_AddPhraseToList)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
