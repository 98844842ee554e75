// OK, Find and the day filter over a million events, each beside the least work it can take:
// one pass over the records reading the characters it decides by.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <string>

#include "core/Conversions.h"
#include "core/EditorRules.h"
#include "core/EventBook.h"
#include "core/Filters.h"
#include "core/Moment.h"

namespace orvenda {
namespace {

constexpr int kEventCount = 1'000'000;
constexpr int kEventsPerDay = 250;  // four thousand days, about eleven years

// Themes begin with Latin and Windows-1251 capitals alike, so a one-letter find keeps a few
// percent of the list.
const char* const kThemes[] = {"Meeting",
                               "Call",
                               "Doctor",
                               "Birthday",
                               "Report",
                               "Lunch",
                               "Training",
                               "Payment",
                               "Review",
                               "Visit",
                               "\xC2\xF1\xF2\xF0\xE5\xF7\xE0",
                               "\xC7\xE2\xEE\xED\xEE\xEA",
                               "\xCF\xEE\xEA\xF3\xEF\xEA\xE8",
                               "Gym",
                               "Exam",
                               "Flight",
                               "Interview",
                               "Airport",
                               "Dentist",
                               "Party"};

EventRecord makeRecord(int index) {
    const std::int32_t firstDay = EncodeDate(2030, 1, 1);
    const DateTimeParts day = DecodeMoment(firstDay + index / kEventsPerDay);
    const int minuteOfDay = (index % kEventsPerDay) * (24 * 60) / kEventsPerDay;
    char head[32];
    std::snprintf(head, sizeof head, "%02d.%02d.%04d     %02d:%02d     ", day.day, day.month,
                  day.year, minuteOfDay / 60, minuteOfDay % 60);
    EventRecord r = head;
    r += kThemes[index % std::size(kThemes)];
    r += "$$";
    r += "Content of event number " + std::to_string(index) + "\r\nsecond line";
    return r;
}

// One book for the whole run, in order, as after an OK.
EventBook& orderedBook() {
    static EventBook book = [] {
        RecordList records;
        records.reserve(kEventCount);
        for (int i = 0; i < kEventCount; ++i) {
            records.push_back(makeRecord(i));
        }
        EventBook b;
        b.Assign(std::move(records));
        return b;
    }();
    return book;
}

// A new event in the middle of the list: the sort has to move half of it.
const EventRecord kMiddleEvent = "15.06.2035     12:34     New event$$typed in the editor";

void BM_OkAdd(benchmark::State& state) {
    EventBook& book = orderedBook();
    for (auto _ : state) {
        const RecordId id = ApplyOk(book, std::nullopt, kMiddleEvent);
        state.PauseTiming();
        RemoveRecord(book, id);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OkAdd)->Unit(benchmark::kMillisecond);

void BM_OkEdit(benchmark::State& state) {
    EventBook& book = orderedBook();
    RecordId edited = book.Append(kMiddleEvent);
    book.Sort();
    for (auto _ : state) {
        edited = ApplyOk(book, edited, kMiddleEvent);
    }
    RemoveRecord(book, edited);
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

void BM_FindOneLetter(benchmark::State& state) {
    const EventBook& book = orderedBook();
    std::size_t kept = 0;
    for (auto _ : state) {
        FindResult result = FindByTheme(book, "M");
        kept = result.view.records.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_FindOneLetter)->Unit(benchmark::kMillisecond);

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
        kept = view.records.size();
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
