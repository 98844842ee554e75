// One reminder tick over records all past: the worst case, since the choice is renewed on every
// tick. Over a plain list every moment is parsed again, beside that floor; over EventList after a
// sort the moments parsed at its last change serve, beside a tick over one record.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>

#include "core/Conversions.h"
#include "core/EventBook.h"
#include "core/EventRecord.h"
#include "core/NextEvent.h"
#include "core/ReminderRule.h"

namespace {

using namespace orvenda;

RecordList pastRecords(std::size_t count) {
    RecordList list;
    list.reserve(count);
    char head[32];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(head, sizeof head, "%02d.%02d.%04d     %02d:%02d     ",
                      static_cast<int>(i % 28) + 1, static_cast<int>(i / 28 % 12) + 1,
                      2000 + static_cast<int>(i / 336 % 20), static_cast<int>(i % 24),
                      static_cast<int>(i % 60));
        list.push_back(std::string(head) + "Theme " + std::to_string(i) + "$$Content of the event");
    }
    return list;
}

const RecordList& Records() {
    static const RecordList kList = pastRecords(1'000'000);
    return kList;
}

// A moment after every record: 1 January 2030, noon.
const Moment kNow = 47484.5;

// Ticks 1.5 s apart from START over RECORDS, unchanged between ticks, after a first tick that
// makes the choice.
void TickFrom(benchmark::State& state, RecordsView records, std::uint64_t generation,
              Moment start) {
    NextEventChoice choice;
    TickMemory memory;
    RunTick(records, generation, start, choice, memory);
    double t = start;
    for (auto _ : state) {
        t += 1.5 / 86400.0;
        TickResult r = RunTick(records, generation, t, choice, memory);
        benchmark::DoNotOptimize(r);
    }
}

// COUNT past records in another order, as a file may hold them.
void AssignShuffled(EventBook& book, std::size_t count) {
    RecordList list = pastRecords(count);
    std::shuffle(list.begin(), list.end(), std::mt19937(7));
    book.Assign(list);
}

void BM_TickAllPast(benchmark::State& state) {
    const RecordList& list = Records();
    TickFrom(state, list, 1, kNow);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.size()));
}
BENCHMARK(BM_TickAllPast)->Unit(benchmark::kMillisecond);

// EventList as the window keeps it: the past records opened in another order and sorted, then
// ticked on, the list unchanged between ticks.
void BM_TickAllPastAfterSort(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    EventBook book;
    AssignShuffled(book, count);
    book.Sort();
    TickFrom(state, book.Records(), book.Generation(), kNow);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_TickAllPastAfterSort)->Arg(1'000'000)->Arg(5'000'000)->Unit(benchmark::kMillisecond);

// EventList as Open leaves a file out of order, with events still ahead, so that its moments do
// not ascend and the choice cannot halve; the list unchanged between ticks.
void BM_TickAheadOutOfOrder(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    EventBook book;
    AssignShuffled(book, count);
    const Moment now = 40000.5;  // in 2009: about half of the records lie ahead
    TickFrom(state, book.Records(), book.Generation(), now);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_TickAheadOutOfOrder)->Arg(1'000'000)->Arg(5'000'000)->Unit(benchmark::kMillisecond);

// Floor of a tick whose choice is renewed: the same tick over a list of one past record.
void BM_FloorTickOneRecord(benchmark::State& state) {
    EventBook book;
    book.Assign({Records()[0]});
    TickFrom(state, book.Records(), book.Generation(), kNow);
}
BENCHMARK(BM_FloorTickOneRecord)->Unit(benchmark::kMicrosecond);

void BM_FloorParseMoments(benchmark::State& state) {
    const RecordList& list = Records();
    for (auto _ : state) {
        double sum = 0.0;
        for (const auto& r : list) {
            sum += RecordMoment(r);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.size()));
}
BENCHMARK(BM_FloorParseMoments)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
