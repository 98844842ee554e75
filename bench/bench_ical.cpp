// iCalendar export and import of 100,000 events, each beside its floor: writing the same bytes
// (with the same fsync a safe save makes); reading the file and going once through its lines;
// and, for the part libical still reads, libical parsing the same file without making records.

#include <benchmark/benchmark.h>
#include <libical/ical.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "bench/BenchFiles.h"
#include "core/Moment.h"
#include "exchange/ICalendar.h"

using namespace orvenda;
using namespace orvenda::bench;

namespace {

constexpr int kEvents = 100'000;

// Records as users write them: a Cyrillic theme, a short content, one in ten on two lines.
RecordList calendarRecords() {
    RecordList list;
    list.reserve(kEvents);
    char line[96];
    for (int i = 0; i < kEvents; ++i) {
        // "Встреча" and "план" in Windows-1251.
        std::snprintf(line, sizeof line,
                      "%02d.%02d.%04d     %02d:%02d     \xC2\xF1\xF2\xF0\xE5\xF7\xE0 %06d$$%s",
                      i % 28 + 1, i % 12 + 1, 2027 + i % 20, i % 24, i % 60, i,
                      i % 10 == 0 ? "\xEF\xEB\xE0\xED\r\nagenda" : "\xEF\xEB\xE0\xED agenda");
        list.emplace_back(line);
    }
    return list;
}

struct Workspace {
    BenchFolder folder{"bench-ical"};
    std::string icsPath;
    std::string outPath;
    RecordList records;
    std::string bytes;  // the export's bytes
    Moment now = EncodeMoment({2026, 12, 23, 10, 0, 0, 0});

    Workspace() {
        setenv("TZ", "Europe/Moscow", 1);
        tzset();
        icsPath = (folder.path / "big.ics").string();
        outPath = (folder.path / "out.ics").string();
        records = calendarRecords();
        bytes = ExportCalendarText(records, now).text;
        WriteAll(icsPath, bytes, false);
    }
};

Workspace& work() {
    static Workspace workspace;
    return workspace;
}

void setCounters(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(work().bytes.size()));
    state.counters["events"] = kEvents;
}

void BM_ExportICalendar(benchmark::State& state) {
    for (auto _ : state) {
        const ExportResult result = ExportCalendarFile(work().outPath, work().records, work().now);
        benchmark::DoNotOptimize(result.written);
    }
    setCounters(state);
}
BENCHMARK(BM_ExportICalendar)->Unit(benchmark::kMillisecond);

void BM_ExportFloor_WriteSameBytes(benchmark::State& state) {
    for (auto _ : state) {
        WriteAll(work().outPath, work().bytes, true);
    }
    setCounters(state);
}
BENCHMARK(BM_ExportFloor_WriteSameBytes)->Unit(benchmark::kMillisecond);

void BM_ImportICalendar(benchmark::State& state) {
    for (auto _ : state) {
        const ImportResult result = ImportCalendarFile(work().icsPath, work().now);
        if (result.records.size() != static_cast<std::size_t>(kEvents)) {
            state.SkipWithError("not every event came back");
        }
        benchmark::DoNotOptimize(result.records.data());
    }
    setCounters(state);
}
BENCHMARK(BM_ImportICalendar)->Unit(benchmark::kMillisecond);

// The same file with the fast path turned off: every event through libical, as before it.
void BM_ImportICalendar_LibicalOnly(benchmark::State& state) {
    ImportLimits limits;
    limits.fastPath = false;
    for (auto _ : state) {
        const ImportResult result = ImportCalendarFile(work().icsPath, work().now, limits);
        benchmark::DoNotOptimize(result.records.data());
    }
    setCounters(state);
}
BENCHMARK(BM_ImportICalendar_LibicalOnly)->Unit(benchmark::kMillisecond);

// The floor of the import: reading the file and going once through its lines, counting events.
void BM_ImportFloor_OnePassReader(benchmark::State& state) {
    for (auto _ : state) {
        const std::string text = ReadAll(work().icsPath);
        std::size_t events = 0;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) {
                end = text.size();
            }
            events += text.compare(at, 12, "BEGIN:VEVENT") == 0 ? 1 : 0;
            at = end + 1;
        }
        if (events != static_cast<std::size_t>(kEvents)) {
            state.SkipWithError("events miscounted");
        }
    }
    setCounters(state);
}
BENCHMARK(BM_ImportFloor_OnePassReader)->Unit(benchmark::kMillisecond);

void BM_ImportFloor_LibicalParse(benchmark::State& state) {
    for (auto _ : state) {
        const std::string text = ReadAll(work().icsPath);
        icalcomponent* root = icalparser_parse_string(text.c_str());
        benchmark::DoNotOptimize(root);
        icalcomponent_free(root);
    }
    setCounters(state);
}
BENCHMARK(BM_ImportFloor_LibicalParse)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    work();  // the records and the file are made before any job is timed
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
