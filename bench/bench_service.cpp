// The reminder service with a million followed events: from start to ready to remind (the
// schedule read and the next due moment found) beside the window's Open of the same file, the
// memory the schedule keeps beside the file's size, and the floor of both: reading the bytes.
// The wake-ups of the running service and its whole memory: scripts/bench_service.sh.
// A followed list of one line without end, of 100 and 400 MB: its reading and the read back of
// its record grow as the file does, beside the floor of reading the bytes.
#include <benchmark/benchmark.h>

#include <memory>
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

// One event whose content runs to the file's end: no line end ever comes.
struct LongLineFile {
    bench::BenchFolder folder{"service-line"};
    std::string path = (folder.path / "line.ovd").string();
    explicit LongLineFile(std::size_t megabytes) {
        std::string bytes = "07.03.2030     10:00     Long$$";
        bytes.resize(megabytes * 1000 * 1000, 'x');
        bench::WriteAll(path, bytes, false);
    }
};

// One at a time: they are large.
LongLineFile& longLineFile(std::int64_t megabytes) {
    static std::int64_t size = 0;
    static std::unique_ptr<LongLineFile> file;
    if (size != megabytes) {
        file.reset();
        file = std::make_unique<LongLineFile>(static_cast<std::size_t>(megabytes));
        size = megabytes;
    }
    return *file;
}

void BM_ServiceReadyLongLine(benchmark::State& state) {
    const LongLineFile& f = longLineFile(state.range(0));
    std::size_t recordBytes = 0;
    for (auto _ : state) {
        const EventSchedule schedule = ReadEventSchedule(f.path, kNow);
        benchmark::DoNotOptimize(schedule.NextDue(kNow, kDefaultLead));
        recordBytes = 0;
        for (const EventSchedule::Event& e : schedule.PassedBetween(kNow, kNow + 365)) {
            const auto record = ReadScheduledRecord(f.path, e);
            recordBytes += record ? record->size() : 0;
        }
    }
    state.counters["MB"] = static_cast<double>(state.range(0));
    state.counters["record_bytes"] = static_cast<double>(recordBytes);  // the whole line
}

void BM_ReadFloorLongLine(benchmark::State& state) {
    const LongLineFile& f = longLineFile(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench::ReadAll(f.path).size());
    }
    state.counters["MB"] = static_cast<double>(state.range(0));
}

BENCHMARK(BM_ServiceReady)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WindowOpen)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ServiceReadyLongLine)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadFloorLongLine)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ServiceReadyLongLine)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadFloorLongLine)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace orvenda

BENCHMARK_MAIN();
