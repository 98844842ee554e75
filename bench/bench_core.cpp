// Ordering and next-event choice over a million records, each beside its floor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/Conversions.h"
#include "core/EventBook.h"
#include "core/EventRecord.h"
#include "core/NextEvent.h"
#include "core/SortList.h"

namespace orvenda {
namespace {

constexpr std::size_t kMillion = 1000000;

// Well-formed records over thirty years in random order, with themes and contents of a
// realistic length.
RecordList shuffledRecords(std::size_t count) {
    std::mt19937 rng(12345);
    RecordList list;
    list.reserve(count);
    char date[16];
    char time[8];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(date, sizeof date, "%02lu.%02lu.%04lu", 1 + rng() % 28, 1 + rng() % 12,
                      2000 + rng() % 30);
        std::snprintf(time, sizeof time, "%02lu:%02lu", rng() % 24, rng() % 60);
        list.push_back(ComposeRecord(std::string_view(date, 2), std::string_view(date + 3, 2),
                                     std::string_view(date + 6, 4), std::string_view(time, 2),
                                     std::string_view(time + 3, 2),
                                     "Theme " + std::to_string(i % 977),
                                     "Content of the event number " + std::to_string(i)));
    }
    return list;
}

const RecordList& millionRecords() {
    static const RecordList kList = shuffledRecords(kMillion);
    return kList;
}

// Each round sorts a fresh copy; only the call is timed (manual time), so making and freeing
// the copy stays out of the figure.
void BM_SortList(benchmark::State& state) {
    const RecordList& source = millionRecords();
    for (auto _ : state) {
        RecordList list = source;
        const auto start = std::chrono::steady_clock::now();
        SortList(list);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(list.data());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_SortList)->UseManualTime()->Unit(benchmark::kMillisecond);

// EventList itself: a book of the shuffled records, as just opened, sorted by the command's
// own call.
void BM_SortBook(benchmark::State& state) {
    const RecordList& source = millionRecords();
    EventBook book;
    for (auto _ : state) {
        book.Assign(source);
        const auto start = std::chrono::steady_clock::now();
        book.Sort();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_SortBook)->UseManualTime()->Unit(benchmark::kMillisecond);

// Floor: the same radix sort over the records' date-and-time keys, computed beforehand (with
// the position below them, which makes it stable).
void BM_SortListFloor(benchmark::State& state) {
    const RecordList& source = millionRecords();
    std::vector<std::uint64_t> keys;
    keys.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        std::int32_t date = 0;
        int minutes = 0;
        TryRecordSortDate(source[i], date);
        TryRecordSortMinutes(source[i], minutes);
        keys.push_back((static_cast<std::uint64_t>(date + 693594) << 42) |
                       (static_cast<std::uint64_t>(minutes) << 31) | i);
    }
    for (auto _ : state) {
        std::vector<std::uint64_t> work = keys;
        const auto start = std::chrono::steady_clock::now();
        sortdetail::RadixSortKeys(work, 31, 33);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(work.data());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_SortListFloor)->UseManualTime()->Unit(benchmark::kMillisecond);

// The literal passes, quadratic, for scale.
void BM_SortListByPasses(benchmark::State& state) {
    const RecordList source = shuffledRecords(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        RecordList list = source;
        const auto start = std::chrono::steady_clock::now();
        SortListByPasses(list);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(list.data());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_SortListByPasses)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);

Moment middleOfTheRange() {
    return MomentFromText("15.06.2015 12:00:00");
}

void BM_ChooseNextEvent(benchmark::State& state) {
    const RecordList& list = millionRecords();
    const Moment now = middleOfTheRange();
    for (auto _ : state) {
        NextEventChoice choice;
        ChooseNextEvent(list, now, choice);
        benchmark::DoNotOptimize(choice.moment);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.size()));
}
BENCHMARK(BM_ChooseNextEvent)->Unit(benchmark::kMillisecond);

// Floor: the moment of every record, and nothing else.
void BM_ChooseNextEventFloor(benchmark::State& state) {
    const RecordList& list = millionRecords();
    for (auto _ : state) {
        double sum = 0;
        for (const auto& r : list) {
            sum += RecordMoment(r);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.size()));
}
BENCHMARK(BM_ChooseNextEventFloor)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvenda

BENCHMARK_MAIN();
