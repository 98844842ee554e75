// The reminder service with a million followed events: from start to ready to remind (the
// schedule read and the next due moment found) beside the window's Open of the same file, the
// memory the schedule keeps beside the file's size, and the floor of both: reading the bytes.
// The wake-ups of the running service and its whole memory: scripts/bench_service.sh.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchFiles.h"
#include "bench/BenchRecords.h"
#include "core/Moment.h"
#include "storage/EventScheduleFile.h"
#include "storage/ListFile.h"

namespace orvenda {
namespace {

struct MillionFile {
    bench::BenchFolder folder{"service"};
    std::string path = (folder.path / "million.ovd").string();
    std::uint64_t bytes = 0;
    MillionFile() {
        WriteListFile(path, bench::MakeRecords());
        bytes = bench::ReadAll(path).size();
    }
};

MillionFile& file() {
    static MillionFile f;
    return f;
}

const Moment kNow = EncodeMoment({2029, 12, 31, 12, 0, 0, 0});

void BM_ServiceReady(benchmark::State& state) {
    MillionFile& f = file();
    std::size_t events = 0;
    for (auto _ : state) {
        const EventSchedule schedule = ReadEventSchedule(f.path, kNow);
        benchmark::DoNotOptimize(schedule.NextDue(kNow, kDefaultLead));
        events = schedule.Size();
    }
    state.counters["events"] = static_cast<double>(events);
    // What the schedule keeps, to the byte, beside the file.
    state.counters["kept_per_file_byte"] =
        static_cast<double>(events * sizeof(EventSchedule::Event)) / static_cast<double>(f.bytes);
}

void BM_WindowOpen(benchmark::State& state) {
    MillionFile& f = file();
    for (auto _ : state) {
        RecordStore store = ReadListStore(f.path);
        benchmark::DoNotOptimize(store.Size());
    }
}

void BM_ReadFloor(benchmark::State& state) {
    MillionFile& f = file();
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench::ReadAll(f.path).size());
    }
}

BENCHMARK(BM_ServiceReady)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WindowOpen)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace orvenda

BENCHMARK_MAIN();
