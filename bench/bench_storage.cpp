// Opening and saving a list file of 1,000,000 records (about 50 MB), each beside its floor:
// reading the file into memory and splitting it on line ends; writing the same bytes; for a save
// in place (a file with two names), reading the old bytes, a synced copy of them and the new
// bytes written over the old and synced.
// Peak memory of an open is measured in a fresh process (BM_OpenPeakMemory).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchFiles.h"
#include "bench/ProcessMemory.h"
#include "storage/ListFile.h"

using namespace orvenda;
using namespace orvenda::bench;

namespace {

constexpr int kRecords = 1'000'000;

// The records as the program writes them: date, time, theme, "$$", content; 48 characters each,
// one in a hundred with a line break in its content.
RecordList storedRecords() {
    RecordList list;
    list.reserve(kRecords);
    char line[64];
    for (int i = 0; i < kRecords; ++i) {
        std::snprintf(line, sizeof line, "%02d.%02d.%04d     %02d:%02d     Theme %06d$$%s",
                      i % 28 + 1, i % 12 + 1, 2000 + i % 50, i % 24, i % 60, i,
                      i % 100 == 0 ? "ab\r\ncdefg" : "abcdefghi");
        list.emplace_back(line);
    }
    return list;
}

struct Workspace {
    BenchFolder folder{"bench"};
    std::string listPath;
    std::string outPath;
    std::string inPlacePath;  // a file with two names: saved in place
    RecordList records;
    std::string bytes;  // the file's bytes

    Workspace() {
        listPath = (folder.path / "big.ovd").string();
        outPath = (folder.path / "out.ovd").string();
        inPlacePath = (folder.path / "linked.ovd").string();
        records = storedRecords();
        bytes = FormatListText(records);
        WriteAll(listPath, bytes, false);
        WriteAll(inPlacePath, bytes, false);
        std::filesystem::create_hard_link(inPlacePath, folder.path / "other name.ovd");
        // The records of saves in place go to a state folder of the benchmark's own.
        ::setenv("XDG_STATE_HOME", (folder.path / "state").c_str(), 1);
    }
};

Workspace& work() {
    static Workspace workspace;
    return workspace;
}

void setFileCounters(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(work().bytes.size()));
    state.counters["records"] = kRecords;
}

void BM_OpenList(benchmark::State& state) {
    for (auto _ : state) {
        RecordList list = ReadListFile(work().listPath);
        benchmark::DoNotOptimize(list.data());
    }
    setFileCounters(state);
}

// Floor: the whole file into memory, then one string per line.
void BM_OpenFloor_SplitToStrings(benchmark::State& state) {
    for (auto _ : state) {
        const std::string bytes = ReadAll(work().listPath);
        auto lines = SplitOnLf<std::string>(bytes);
        benchmark::DoNotOptimize(lines.data());
    }
    setFileCounters(state);
}

// Stricter floor: the whole file into memory, then only the places of the lines.
void BM_OpenFloor_SplitToViews(benchmark::State& state) {
    for (auto _ : state) {
        const std::string bytes = ReadAll(work().listPath);
        auto lines = SplitOnLf<std::string_view>(bytes);
        benchmark::DoNotOptimize(lines.data());
    }
    setFileCounters(state);
}

// Through a temporary file, flushed to disk and renamed over the old one.
void BM_SaveList(benchmark::State& state) {
    for (auto _ : state) {
        WriteListFile(work().outPath, work().records);
    }
    setFileCounters(state);
}

void BM_SaveFloor_WriteBytes(benchmark::State& state) {
    for (auto _ : state) {
        WriteAll(work().outPath, work().bytes, false);
    }
    setFileCounters(state);
}

void BM_SaveFloor_WriteBytesAndSync(benchmark::State& state) {
    for (auto _ : state) {
        WriteAll(work().outPath, work().bytes, true);
    }
    setFileCounters(state);
}

// A file with two names: the old bytes read, a synced copy and a record of them kept, the new
// bytes written in place and synced, then the copy and the record removed.
void BM_SaveListInPlace(benchmark::State& state) {
    for (auto _ : state) {
        WriteListFile(work().inPlacePath, work().records);
    }
    setFileCounters(state);
}

// Floor: the old bytes read, a copy of them written and synced, the new bytes written over the
// old and synced.
void BM_SaveFloor_CopyThenWriteInPlace(benchmark::State& state) {
    const std::string copy = (work().folder.path / "copy.bak").string();
    for (auto _ : state) {
        const std::string old = ReadAll(work().inPlacePath);
        WriteAll(copy, old, true);
        const int fd = ::open(work().inPlacePath.c_str(), O_WRONLY | O_CLOEXEC);
        std::string_view bytes = work().bytes;
        for (off_t at = 0; !bytes.empty();) {
            const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), at);
            if (n <= 0) {
                break;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
            at += n;
        }
        ::ftruncate(fd, static_cast<off_t>(work().bytes.size()));
        ::fsync(fd);
        ::close(fd);
        ::unlink(copy.c_str());
    }
    setFileCounters(state);
}

// In a fresh process: prints the peak before and after opening the file.
int openPeakChild(const char* mode, const char* path) {
    const long before = StatusKb("VmHWM:");
    std::size_t count = 0;
    if (std::strcmp(mode, "list") == 0) {
        count = ReadListFile(path).size();
    } else {
        count = SplitOnLf<std::string>(ReadAll(path)).size();
    }
    std::printf("%ld %ld %zu\n", before, StatusKb("VmHWM:"), count);
    return 0;
}

void measurePeak(benchmark::State& state, const char* mode) {
    const Workspace& space = work();
    long before = 0;
    long after = 0;
    for (auto _ : state) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) {
            std::abort();
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(pipeFds[1], STDOUT_FILENO);
            ::execl("/proc/self/exe", "bench_storage", "--open-peak", mode, space.listPath.c_str(),
                    static_cast<char*>(nullptr));
            std::_Exit(127);
        }
        ::close(pipeFds[1]);
        char text[128] = {};
        std::size_t got = 0;
        for (ssize_t n; (n = ::read(pipeFds[0], text + got, sizeof text - 1 - got)) > 0;) {
            got += static_cast<std::size_t>(n);
        }
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::size_t count = 0;
        if (std::sscanf(text, "%ld %ld %zu", &before, &after, &count) != 3 || count != kRecords) {
            state.SkipWithError("measuring child failed");
            return;
        }
    }
    const double fileMb = static_cast<double>(space.bytes.size()) / 1e6;
    const double aboveMb = static_cast<double>(after - before) * 1024 / 1e6;
    state.counters["file_MB"] = fileMb;
    state.counters["empty_MB"] = static_cast<double>(before) * 1024 / 1e6;
    state.counters["peak_above_empty_MB"] = aboveMb;
    state.counters["x_file_size"] = aboveMb / fileMb;
}

void BM_OpenPeakMemory(benchmark::State& state) {
    measurePeak(state, "list");
}
void BM_OpenPeakMemory_Floor(benchmark::State& state) {
    measurePeak(state, "floor");
}

}  // namespace

BENCHMARK(BM_OpenList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFloor_SplitToStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFloor_SplitToViews)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveFloor_WriteBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveFloor_WriteBytesAndSync)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveListInPlace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveFloor_CopyThenWriteInPlace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPeakMemory_Floor)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--open-peak") == 0) {
        return openPeakChild(argv[2], argv[3]);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    work();  // the file is made before any timing starts
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
