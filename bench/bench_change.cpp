// One change of a list in order, at a million and at five million events: OK's add, Edit's OK
// and Delete in the core, each beside its floor, the halving that finds a record's place.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "bench/BenchRecords.h"
#include "core/EditorRules.h"
#include "core/EventBook.h"
#include "core/NextEvent.h"

namespace orvenda {
namespace {

// One book per size for the whole run, in order, as after a first OK.
EventBook& orderedBook(int count) {
    static std::map<int, std::unique_ptr<EventBook>> books;
    auto& book = books[count];
    if (!book) {
        book = std::make_unique<EventBook>();
        book->Assign(bench::MakeRecords(count));
        book->Sort();
        book->Ids();
    }
    return *book;
}

// A new event in the middle of the list: half of it lies after its place.
const EventRecord kMiddleEvent = "15.06.2035     12:34     New event$$typed in the editor";
const Moment kNow = EncodeMoment({2030, 1, 1, 8, 0, 0, 0});

void BM_ChangeOkAdd(benchmark::State& state) {
    EventBook& book = orderedBook(static_cast<int>(state.range(0)));
    NextEventChoice choice;
    for (auto _ : state) {
        const OkChange change = ApplyOk(book, std::nullopt, kMiddleEvent);
        ChooseNextEvent(book.Records(), kNow, choice);
        state.PauseTiming();
        book.RemoveAt(*change.insertedAt);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChangeOkAdd)->Arg(1'000'000)->Arg(5'000'000)->Unit(benchmark::kMicrosecond);

// Edit's OK on the record just put in, moved a few years on: a removal and an insertion.
void BM_ChangeOkEdit(benchmark::State& state) {
    EventBook& book = orderedBook(static_cast<int>(state.range(0)));
    NextEventChoice choice;
    OkChange change = ApplyOk(book, std::nullopt, kMiddleEvent);
    const EventRecord moved[] = {"15.06.2032     12:34     Moved$$", kMiddleEvent};
    int round = 0;
    for (auto _ : state) {
        change = ApplyOk(book, change.id, moved[round++ % 2], *change.insertedAt);
        ChooseNextEvent(book.Records(), kNow, choice);
    }
    book.RemoveAt(*change.insertedAt);
}
BENCHMARK(BM_ChangeOkEdit)->Arg(1'000'000)->Arg(5'000'000)->Unit(benchmark::kMicrosecond);

void BM_ChangeDelete(benchmark::State& state) {
    EventBook& book = orderedBook(static_cast<int>(state.range(0)));
    NextEventChoice choice;
    for (auto _ : state) {
        state.PauseTiming();
        const OkChange change = ApplyOk(book, std::nullopt, kMiddleEvent);
        state.ResumeTiming();
        book.RemoveAt(*book.IndexOf(change.id, *change.insertedAt));
        ChooseNextEvent(book.Records(), kNow, choice);
    }
}
BENCHMARK(BM_ChangeDelete)->Arg(1'000'000)->Arg(5'000'000)->Unit(benchmark::kMicrosecond);

// Floor: the place of one record found by halving over the keys.
void BM_FloorChangeHalving(benchmark::State& state) {
    const EventBook& book = orderedBook(static_cast<int>(state.range(0)));
    const std::vector<std::uint64_t> keys = book.Store().SortKeys().ToVector();
    const std::uint64_t key = RecordSortKey(kMiddleEvent);
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::upper_bound(keys.begin(), keys.end(), key));
    }
}
BENCHMARK(BM_FloorChangeHalving)->Arg(1'000'000)->Arg(5'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orvenda

BENCHMARK_MAIN();
