// iCalendar export and import of 100,000 events, each beside its floor: writing the same bytes
// (with the same fsync a safe save makes); reading the file and going once through its lines;
// and, for the part libical still reads, libical parsing the same file without making records.
// Peak memory of an import, in a fresh process, for our own export and for a file of the same
// size of events that libical must read (a TZID with its VTIMEZONE, some weekly series), for
// our export with one damaged line, which no reader takes apart event by event, and for a series
// of two million exclusions. And calendars of thousands of time zones, each used once, beside a
// pass over their lines, and a series of a hundred thousand exclusions.

#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <libical/ical.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchFiles.h"
#include "bench/ProcessMemory.h"
#include "core/Moment.h"
#include "exchange/ICalendar.h"
#include "storage/FileError.h"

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

// The same events as another program writes them: each start in Europe/Berlin with the zone's
// VTIMEZONE (as Outlook writes it, rules from 1601), an end, a location; one in a hundred a
// weekly series of ten, and one in a thousand of those with an override. Every event is
// libical's to read.
std::string zonedCalendar() {
    std::string text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//Other 1.0//EN\r\n"
        "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
        "BEGIN:STANDARD\r\nDTSTART:16011028T030000\r\n"
        "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
        "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:16010325T020000\r\n"
        "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
        "END:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
    char event[640];
    for (int i = 0; i < kEvents; ++i) {
        const int year = 2027 + i % 20, month = i % 12 + 1, day = i % 28 + 1;
        const int hour = i % 24, minute = i % 60;
        const bool series = i % 100 == 0;
        std::snprintf(event, sizeof event,
                      "BEGIN:VEVENT\r\nUID:%08d-zoned@bench.example\r\n"
                      "DTSTAMP:20261201T080000Z\r\n"
                      "DTSTART;TZID=Europe/Berlin:%04d%02d%02dT%02d%02d00\r\n"
                      "DTEND;TZID=Europe/Berlin:%04d%02d%02dT%02d%02d00\r\n"
                      "%s"
                      "SUMMARY:Встреча %06d\r\nLOCATION:Зал %d\r\n"
                      "DESCRIPTION:план%sagenda\r\nEND:VEVENT\r\n",
                      i, year, month, day, hour, minute, year, month, day, (hour + 1) % 24, minute,
                      series ? "RRULE:FREQ=WEEKLY;COUNT=10\r\n" : "", i, i % 7,
                      i % 10 == 0 ? "\\n" : " ");
        text += event;
        if (series && i % 1000 == 0) {
            std::snprintf(event, sizeof event,
                          "BEGIN:VEVENT\r\nUID:%08d-zoned@bench.example\r\n"
                          "RECURRENCE-ID;TZID=Europe/Berlin:%04d%02d%02dT%02d%02d00\r\n"
                          "DTSTART;TZID=Europe/Berlin:%04d%02d%02dT%02d%02d00\r\n"
                          "SUMMARY:Перенесено %06d\r\nEND:VEVENT\r\n",
                          i, year, month, day, hour, minute, year, month, day, (hour + 2) % 24,
                          minute, i);
            text += event;
        }
    }
    text += "END:VCALENDAR\r\n";
    return text;
}

// 100,000 weekly series in Europe/Berlin, each its own UID, all after the coming year: libical
// reads every one, and each gives one record. Each is parsed twice (once to pair series with
// overrides), so this is the dearest shape for the reader's time and its bookkeeping.
std::string seriesCalendar() {
    std::string text = zonedCalendar();
    text.resize(text.find("BEGIN:VEVENT"));
    char event[320];
    for (int i = 0; i < kEvents; ++i) {
        std::snprintf(event, sizeof event,
                      "BEGIN:VEVENT\r\nUID:%d-series@bench.example\r\n"
                      "DTSTART;TZID=Europe/Berlin:%04d%02d%02dT100000\r\n"
                      "RRULE:FREQ=WEEKLY;COUNT=3\r\nSUMMARY:Серия %d\r\nEND:VEVENT\r\n",
                      i, 2030 + i % 20, i % 12 + 1, i % 28 + 1, i);
        text += event;
    }
    text += "END:VCALENDAR\r\n";
    return text;
}

// One daily series with that many exclusions, one EXDATE line each: 2,000,000 make 50 MB.
std::string exclusionsCalendar(int count) {
    std::string t =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//Exclusions 1.0//EN\r\n"
        "BEGIN:VEVENT\r\nUID:excluded@bench.example\r\nDTSTART:20270301T100000Z\r\n"
        "RRULE:FREQ=DAILY\r\nSUMMARY:Планёрка\r\n";
    t.reserve(t.size() + static_cast<std::size_t>(count) * 25 + 64);
    char line[40];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "EXDATE:%04d%02d%02dT100000Z\r\n", 2027 + i / 336,
                      i % 12 + 1, i % 28 + 1);
        t += line;
    }
    return t + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

struct Workspace {
    BenchFolder folder{"bench-ical"};
    std::string icsPath;
    std::string zonedPath;
    std::string seriesPath;
    std::string damagedPath;
    std::string exclusionsPath;
    std::string outPath;
    RecordList records;
    std::string bytes;  // the export's bytes
    std::size_t zonedBytes = 0;
    std::size_t seriesBytes = 0;
    std::size_t damagedBytes = 0;
    std::size_t exclusionsBytes = 0;
    Moment now = EncodeMoment({2026, 12, 23, 10, 0, 0, 0});

    Workspace() {
        setenv("TZ", "Europe/Moscow", 1);
        tzset();
        icsPath = (folder.path / "big.ics").string();
        zonedPath = (folder.path / "zoned.ics").string();
        outPath = (folder.path / "out.ics").string();
        records = calendarRecords();
        bytes = ExportCalendarText(records, now).text;
        WriteAll(icsPath, bytes, false);
        const std::string zoned = zonedCalendar();
        zonedBytes = zoned.size();
        WriteAll(zonedPath, zoned, false);
        seriesPath = (folder.path / "series.ics").string();
        const std::string series = seriesCalendar();
        seriesBytes = series.size();
        WriteAll(seriesPath, series, false);
        // A lone CR in the first event's summary: the text would have to be read whole.
        damagedPath = (folder.path / "damaged.ics").string();
        std::string damaged = bytes;
        const std::size_t summary = damaged.find("SUMMARY:");
        damaged.insert(summary + 8, "\r");
        damagedBytes = damaged.size();
        WriteAll(damagedPath, damaged, false);
        exclusionsPath = (folder.path / "exclusions.ics").string();
        const std::string exclusions = exclusionsCalendar(2'000'000);
        exclusionsBytes = exclusions.size();
        WriteAll(exclusionsPath, exclusions, false);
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

// The zoned file, read as the window reads it.
void BM_ImportICalendar_Zoned(benchmark::State& state) {
    for (auto _ : state) {
        const ImportResult result = ImportCalendarFile(work().zonedPath, work().now);
        if (result.records.size() < static_cast<std::size_t>(kEvents)) {
            state.SkipWithError("not every event came back");
        }
        benchmark::DoNotOptimize(result.records.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(work().zonedBytes));
    state.counters["events"] = kEvents;
}
BENCHMARK(BM_ImportICalendar_Zoned)->Unit(benchmark::kMillisecond);

// VTIMEZONEs in one calendar, each as Outlook writes it and each used by one event: every zone
// alone is bounded, but libical takes milliseconds to expand each. 3,000 and 30,000 of them: the
// time should grow as the file does.
std::string manyZonesCalendar(int zones) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//Zones 1.0//EN\r\n";
    std::string events;
    char line[720];
    for (int i = 0; i < zones; ++i) {
        std::snprintf(line, sizeof line,
                      "BEGIN:VTIMEZONE\r\nTZID:Zone %d\r\nBEGIN:STANDARD\r\n"
                      "DTSTART:16011028T030000\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\n"
                      "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
                      "BEGIN:DAYLIGHT\r\nDTSTART:16010325T020000\r\n"
                      "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\nTZOFFSETFROM:+0100\r\n"
                      "TZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n",
                      i);
        text += line;
        std::snprintf(line, sizeof line,
                      "BEGIN:VEVENT\r\nUID:%d-zone@bench.example\r\n"
                      "DTSTART;TZID=Zone %d:20270315T120000\r\nSUMMARY:Встреча\r\n"
                      "END:VEVENT\r\n",
                      i, i);
        events += line;
    }
    return text + events + "END:VCALENDAR\r\n";
}

const std::string& zonesText(int zones) {
    static const std::string few = manyZonesCalendar(3000);
    static const std::string many = manyZonesCalendar(30000);
    return zones == 3000 ? few : many;
}

void BM_ImportICalendar_ThousandsOfZones(benchmark::State& state) {
    const std::string& text = zonesText(static_cast<int>(state.range(0)));
    std::size_t unknown = 0, records = 0;
    for (auto _ : state) {
        const ImportResult result = ImportCalendarText(text, work().now);
        unknown = result.counts.unknownZone;
        records = result.records.size();
        benchmark::DoNotOptimize(result.records.data());
    }
    if (records != static_cast<std::size_t>(state.range(0))) {
        state.SkipWithError("not every event came back");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
    state.counters["zones"] = static_cast<double>(state.range(0));
    state.counters["taken_as_local"] = static_cast<double>(unknown);
}
BENCHMARK(BM_ImportICalendar_ThousandsOfZones)
    ->Arg(3000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond);

// The floor of the same job: going once through the text's lines, counting its calendar, zones and
// events.
void BM_ZonesFloor_OnePassReader(benchmark::State& state) {
    const std::string& text = zonesText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::size_t components = 0;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) {
                end = text.size();
            }
            components += text.compare(at, 7, "BEGIN:V") == 0 ? 1 : 0;
            at = end + 1;
        }
        if (components != 2 * static_cast<std::size_t>(state.range(0)) + 1) {
            state.SkipWithError("components miscounted");
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ZonesFloor_OnePassReader)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);

// One daily series with 100,000 exclusions: each occurrence is looked up among them.
void BM_ImportICalendar_HundredThousandExclusions(benchmark::State& state) {
    static const std::string text = exclusionsCalendar(100'000);
    for (auto _ : state) {
        const ImportResult result = ImportCalendarText(text, work().now);
        benchmark::DoNotOptimize(result.records.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ImportICalendar_HundredThousandExclusions)->Unit(benchmark::kMillisecond);

// In a fresh process, so that no heap of an earlier job is reused unseen: prints the peak
// before and after the job, how many records it made, and whether the file was refused.
int importPeakChild(const char* mode, const char* path) {
    setenv("TZ", "Europe/Moscow", 1);
    tzset();
    const long before = StatusKb("VmHWM:");
    std::size_t count = 0;
    int refused = 0;
    if (std::strcmp(mode, "import") == 0) {
        try {
            count =
                ImportCalendarFile(path, EncodeMoment({2026, 12, 23, 10, 0, 0, 0})).records.size();
        } catch (const FileError&) {
            refused = 1;
        }
    } else {
        count = ReadAll(path).size() != 0 ? 1 : 0;  // the floor: the file's bytes in memory
    }
    std::printf("%ld %ld %zu %d\n", before, StatusKb("VmHWM:"), count, refused);
    return 0;
}

void measurePeak(benchmark::State& state, const char* mode, const std::string& path,
                 std::size_t fileBytes) {
    long before = 0, after = 0;
    int refused = 0;
    for (auto _ : state) {
        int fds[2];
        if (::pipe(fds) != 0) {
            std::abort();
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::execl("/proc/self/exe", "bench_ical", "--import-peak", mode, path.c_str(),
                    static_cast<char*>(nullptr));
            std::_Exit(127);
        }
        ::close(fds[1]);
        char text[128] = {};
        std::size_t got = 0;
        for (ssize_t n; (n = ::read(fds[0], text + got, sizeof text - 1 - got)) > 0;) {
            got += static_cast<std::size_t>(n);
        }
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::size_t count = 0;
        if (std::sscanf(text, "%ld %ld %zu %d", &before, &after, &count, &refused) != 4 ||
            (count == 0 && refused == 0)) {
            state.SkipWithError("measuring child failed");
            return;
        }
    }
    const double fileMb = static_cast<double>(fileBytes) / 1e6;
    const double aboveMb = static_cast<double>(after - before) * 1024 / 1e6;
    state.counters["file_MB"] = fileMb;
    state.counters["peak_above_start_MB"] = aboveMb;
    state.counters["x_file_size"] = aboveMb / fileMb;
    state.counters["refused"] = refused;
}

void BM_ImportPeakMemory(benchmark::State& state) {
    measurePeak(state, "import", work().icsPath, work().bytes.size());
}
BENCHMARK(BM_ImportPeakMemory)->Iterations(3);

void BM_ImportPeakMemory_Zoned(benchmark::State& state) {
    measurePeak(state, "import", work().zonedPath, work().zonedBytes);
}
BENCHMARK(BM_ImportPeakMemory_Zoned)->Iterations(3);

void BM_ImportPeakMemory_Series(benchmark::State& state) {
    measurePeak(state, "import", work().seriesPath, work().seriesBytes);
}
BENCHMARK(BM_ImportPeakMemory_Series)->Iterations(3);

// A file only a whole reading could take: refused before libical reads it.
void BM_ImportPeakMemory_Damaged(benchmark::State& state) {
    measurePeak(state, "import", work().damagedPath, work().damagedBytes);
}
BENCHMARK(BM_ImportPeakMemory_Damaged)->Iterations(3);

// 2,000,000 exclusions of one series (50 MB), beside its floor: the same file read into memory.
void BM_ImportPeakMemory_Exclusions(benchmark::State& state) {
    measurePeak(state, "import", work().exclusionsPath, work().exclusionsBytes);
}
BENCHMARK(BM_ImportPeakMemory_Exclusions)->Iterations(1);

void BM_ImportPeakMemory_ExclusionsFloor(benchmark::State& state) {
    measurePeak(state, "floor", work().exclusionsPath, work().exclusionsBytes);
}
BENCHMARK(BM_ImportPeakMemory_ExclusionsFloor)->Iterations(1);

// The floor of all: the file read into memory.
void BM_ImportPeakMemory_Floor(benchmark::State& state) {
    measurePeak(state, "floor", work().zonedPath, work().zonedBytes);
}
BENCHMARK(BM_ImportPeakMemory_Floor)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--import-peak") == 0) {
        return importPeakChild(argv[2], argv[3]);
    }
    work();  // the records and the files are made before any job is timed
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
