// Passes over a million events on two lists with the same records in the same order: one just
// opened (its records laid out in list order) and one that got there by a sort of a list
// opened in another order and a thousand random edits, as a user's list does. Each pass is
// measured on both, beside its floor: one scan of a list of strings in allocation order.
//
// Run with --benchmark_filter to pick; the pairs read as .../opened and .../edited.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/Conversions.h"
#include "core/EventBook.h"
#include "core/Filters.h"
#include "core/Moment.h"
#include "core/NextEvent.h"
#include "core/SortList.h"

namespace orvenda {
namespace {

constexpr int kEventCount = 1'000'000;
constexpr int kEdits = 1'000;

const char* const kThemes[] = {"Meeting", "Call", "Doctor", "Birthday", "Report",
                               "Lunch",   "Gym",  "Exam",   "Flight",   "Party"};

// A record on one of four thousand days from 2030 on, at a random minute.
EventRecord randomRecord(std::mt19937& rng, int index) {
    const DateTimeParts day = DecodeMoment(EncodeDate(2030, 1, 1) + static_cast<int>(rng() % 4000));
    char head[32];
    std::snprintf(head, sizeof head, "%02d.%02d.%04d     %02d:%02d     ", day.day, day.month,
                  day.year, static_cast<int>(rng() % 24), static_cast<int>(rng() % 60));
    return std::string(head) + kThemes[index % 10] + "$$Content of event number " +
           std::to_string(index) + "\r\nsecond line";
}

RecordList copyOf(const EventBook& book) {
    return RecordList(book.Records().begin(), book.Records().end());
}

struct Lists {
    EventBook edited;  // opened in random order, sorted, then a thousand edits, each with its sort
    EventBook opened;  // the same records in the same order, as just opened from a file
    RecordList plain;  // the same again as strings made in list order, for the floors

    Lists() {
        std::mt19937 rng(2026);
        RecordList file;
        file.reserve(kEventCount);
        for (int i = 0; i < kEventCount; ++i) {
            file.push_back(randomRecord(rng, i));
        }
        edited.Assign(file);
        file.clear();
        file.shrink_to_fit();
        edited.Sort();
        // An edit takes the record out and puts the new text in; the sort each OK makes is
        // made once at the end, which leaves the records where a sort after each would.
        for (int e = 0; e < kEdits; ++e) {
            edited.RemoveAt(rng() % edited.Size());
            edited.Append(randomRecord(rng, kEventCount + e));
        }
        edited.Sort();
        plain = copyOf(edited);
        opened.Assign(plain);
    }
    EventBook& Book(int which) { return which == 0 ? opened : edited; }
};

Lists& lists() {
    static Lists theLists;
    return theLists;
}

const Moment kNow = EncodeMoment({2035, 6, 15, 12, 0, 0, 0});
const char* const kNames[] = {"opened", "edited"};

// The choice right after a change of the list, as OK and Delete make it.
void BM_ChooseNextEvent(benchmark::State& state) {
    EventBook& book = lists().Book(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        book.Append(std::string(book.Records()[0]));
        book.RemoveAt(book.Size() - 1);
        state.ResumeTiming();
        NextEventChoice choice;
        ChooseNextEvent(book.Records(), kNow, choice);
        benchmark::DoNotOptimize(choice.moment);
    }
    state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_ChooseNextEvent)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Floor of a choice over moments already read: one scan of them as numbers.
void BM_FloorScanMoments(benchmark::State& state) {
    std::vector<double> moments;
    for (const auto& r : lists().plain) {
        moments.push_back(RecordMoment(r));
    }
    for (auto _ : state) {
        std::size_t chosen = 0;
        double remaining = moments[0] - kNow;
        for (std::size_t i = 1; i < moments.size(); ++i) {
            const double d = moments[i] - kNow;
            if (d >= 0 && (remaining < 0 || d < remaining)) {
                chosen = i;
                remaining = d;
            }
        }
        benchmark::DoNotOptimize(chosen);
    }
}
BENCHMARK(BM_FloorScanMoments)->Unit(benchmark::kMillisecond);

// The first choice over a list just opened: every moment is read.
void BM_ChooseNextEventAfterOpen(benchmark::State& state) {
    EventBook book;
    for (auto _ : state) {
        state.PauseTiming();
        book.Assign(lists().plain);
        state.ResumeTiming();
        NextEventChoice choice;
        ChooseNextEvent(book.Records(), kNow, choice);
        benchmark::DoNotOptimize(choice.moment);
    }
}
BENCHMARK(BM_ChooseNextEventAfterOpen)->Unit(benchmark::kMillisecond);

// Floor of a choice that reads every moment: RecordMoment of each string, in allocation order.
void BM_FloorParseMoments(benchmark::State& state) {
    const RecordList& plain = lists().plain;
    for (auto _ : state) {
        double sum = 0;
        for (const auto& r : plain) {
            sum += RecordMoment(r);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_FloorParseMoments)->Unit(benchmark::kMillisecond);

void BM_Find(benchmark::State& state) {
    const EventBook& book = lists().Book(static_cast<int>(state.range(0)));
    std::size_t kept = 0;
    for (auto _ : state) {
        FindResult result = FindByTheme(book, "M");
        kept = result.view.records.Size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["kept"] = static_cast<double>(kept);
    state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_Find)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Floor of Find: the prefix test of every record.
void BM_FloorFindPrefixScan(benchmark::State& state) {
    const RecordList& plain = lists().plain;
    for (auto _ : state) {
        std::size_t kept = 0;
        for (const auto& r : plain) {
            kept += ThemePrefixMatch(r, "M");
        }
        benchmark::DoNotOptimize(kept);
    }
}
BENCHMARK(BM_FloorFindPrefixScan)->Unit(benchmark::kMillisecond);

void BM_DayFilter(benchmark::State& state) {
    const EventBook& book = lists().Book(static_cast<int>(state.range(0)));
    const std::int32_t day = EncodeDate(2031, 6, 15);
    std::size_t kept = 0;
    for (auto _ : state) {
        FilteredView view = FilterByDay(book, day);
        kept = view.records.Size();
        benchmark::DoNotOptimize(view);
    }
    state.counters["kept"] = static_cast<double>(kept);
    state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_DayFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Floor of the day filter: the date conversion of every record.
void BM_FloorDayDateConversionScan(benchmark::State& state) {
    const RecordList& plain = lists().plain;
    const std::int32_t day = EncodeDate(2031, 6, 15);
    for (auto _ : state) {
        std::size_t kept = 0;
        for (const auto& r : plain) {
            kept += DateFromText(RecordDateText(r)) == day;
        }
        benchmark::DoNotOptimize(kept);
    }
}
BENCHMARK(BM_FloorDayDateConversionScan)->Unit(benchmark::kMillisecond);

// Sorting the list again, as the next OK does; it is already in order.
void BM_SortAgain(benchmark::State& state) {
    EventBook& book = lists().Book(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        book.Sort();
    }
    state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_SortAgain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Floor of sorting: the same radix sort over the ordering's keys, computed beforehand.
void BM_FloorRadixSortKeys(benchmark::State& state) {
    std::vector<std::uint64_t> keys;
    const RecordList& plain = lists().plain;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        std::int32_t date = 0;
        int minutes = 0;
        TryRecordSortDate(plain[i], date);
        TryRecordSortMinutes(plain[i], minutes);
        keys.push_back((static_cast<std::uint64_t>(date + 693594) << 42) |
                       (static_cast<std::uint64_t>(minutes) << 31) | i);
    }
    for (auto _ : state) {
        std::vector<std::uint64_t> work = keys;
        sortdetail::RadixSortKeys(work, 31, 33);
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_FloorRadixSortKeys)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvenda

BENCHMARK_MAIN();
