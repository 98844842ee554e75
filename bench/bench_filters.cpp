// OK, Find and the day filter over a million events, each beside the least work it can take:
// one pass over the records reading the characters it decides by.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <string>

#include "bench/BenchRecords.h"
#include "core/Conversions.h"
#include "core/EditorRules.h"
#include "core/EventBook.h"
#include "core/Filters.h"
#include "core/Moment.h"

namespace orvenda {
namespace {

// One book for the whole run, in order, as after an OK.
EventBook& orderedBook() {
    static EventBook book;
    if (book.Empty()) {
        book.Assign(bench::MakeRecords());
    }
    return book;
}

// A new event in the middle of the list: the sort has to move half of it.
const EventRecord kMiddleEvent = "15.06.2035     12:34     New event$$typed in the editor";

void BM_OkAdd(benchmark::State& state) {
    EventBook& book = orderedBook();
    for (auto _ : state) {
        const RecordId id = ApplyOk(book, std::nullopt, kMiddleEvent).id;
        state.PauseTiming();
        book.Remove(id);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OkAdd)->Unit(benchmark::kMillisecond);

void BM_OkEdit(benchmark::State& state) {
    EventBook& book = orderedBook();
    RecordId edited = book.Append(kMiddleEvent);
    book.Sort();
    for (auto _ : state) {
        edited = ApplyOk(book, edited, kMiddleEvent).id;
    }
    book.Remove(edited);
}
BENCHMARK(BM_OkEdit)->Unit(benchmark::kMillisecond);

// Floor of OK: each record's date and time read once, as any check of the order must.
void BM_FloorOkDateTimeScan(benchmark::State& state) {
    const RecordsView records = orderedBook().Records();
    for (auto _ : state) {
        std::size_t sum = 0;
        for (const std::string_view r : records) {
            sum += static_cast<unsigned char>(RecordDateText(r)[9]) +
                   static_cast<unsigned char>(RecordMinute(r)[1]);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_FloorOkDateTimeScan)->Unit(benchmark::kMillisecond);

// Find of the themes that begin with M.
void findOneLetter(benchmark::State& state, const EventBook& book) {
    std::size_t kept = 0;
    for (auto _ : state) {
        FindResult result = FindByTheme(book, "M");
        kept = result.view.records.Size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["kept"] = static_cast<double>(kept);
}

void BM_FindOneLetter(benchmark::State& state) {
    findOneLetter(state, orderedBook());
}
BENCHMARK(BM_FindOneLetter)->Unit(benchmark::kMillisecond);

// The same Find on the list out of order, as a file written elsewhere may hold it.
EventBook& shuffledBook() {
    static EventBook book;
    if (book.Empty()) {
        RecordList list = bench::MakeRecords();
        std::shuffle(list.begin(), list.end(), std::mt19937(7));
        book.Assign(list);
    }
    return book;
}

void BM_FindOneLetterOutOfOrder(benchmark::State& state) {
    findOneLetter(state, shuffledBook());
}
BENCHMARK(BM_FindOneLetterOutOfOrder)->Unit(benchmark::kMillisecond);

void BM_FloorFindPrefixScan(benchmark::State& state) {
    const RecordsView records = orderedBook().Records();
    for (auto _ : state) {
        std::size_t kept = 0;
        for (const std::string_view r : records) {
            kept += ThemePrefixMatch(r, "M");
        }
        benchmark::DoNotOptimize(kept);
    }
}
BENCHMARK(BM_FloorFindPrefixScan)->Unit(benchmark::kMillisecond);

void BM_DayFilter(benchmark::State& state) {
    const EventBook& book = orderedBook();
    const std::int32_t day = EncodeDate(2035, 6, 15);
    std::size_t kept = 0;
    for (auto _ : state) {
        FilteredView view = FilterByDay(book, day);
        kept = view.records.Size();
        benchmark::DoNotOptimize(view);
    }
    state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_DayFilter)->Unit(benchmark::kMillisecond);

void BM_FloorDayDateTextScan(benchmark::State& state) {
    const RecordsView records = orderedBook().Records();
    for (auto _ : state) {
        std::size_t kept = 0;
        for (const std::string_view r : records) {
            kept += RecordDateText(r) == "15.06.2035";
        }
        benchmark::DoNotOptimize(kept);
    }
}
BENCHMARK(BM_FloorDayDateTextScan)->Unit(benchmark::kMillisecond);

// The conversion the day filter owes every record, alone.
void BM_FloorDayDateConversionScan(benchmark::State& state) {
    const RecordsView records = orderedBook().Records();
    const std::int32_t day = EncodeDate(2035, 6, 15);
    for (auto _ : state) {
        std::size_t kept = 0;
        for (const std::string_view r : records) {
            kept += DateFromText(RecordDateText(r)) == day;
        }
        benchmark::DoNotOptimize(kept);
    }
}
BENCHMARK(BM_FloorDayDateConversionScan)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvenda

BENCHMARK_MAIN();
