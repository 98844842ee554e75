// The settings file of 10 MB of blank lines with the six keys at its end: the six reads of a
// start and the six writes of a close, beside their floor (one pass over the bytes for line ends).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "storage/ProfileFile.h"

namespace orvenda {
namespace {

const std::string& bigSettings() {
    static const std::string kBytes = std::string(10'000'000, '\n') +
                                      "[1.1]\r\nColor=1\r\nFontColor=2\r\nFontSize=8\r\n"
                                      "[1.2]\r\nColor2=1\r\nFontColor2=2\r\nFontSize2=8\r\n";
    return kBytes;
}

void BM_SettingsStartReads(benchmark::State& state) {
    for (auto _ : state) {
        const ProfileFile file(bigSettings());
        int sum = 0;
        for (const char* key : {"Color", "FontColor", "FontSize"}) {
            sum += file.ReadInteger("1.1", key);
        }
        for (const char* key : {"Color2", "FontColor2", "FontSize2"}) {
            sum += file.ReadInteger("1.2", key);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SettingsStartReads)->Unit(benchmark::kMillisecond);

void BM_SettingsCloseWrites(benchmark::State& state) {
    for (auto _ : state) {
        ProfileFile file(bigSettings());
        for (const char* key : {"Color", "FontColor", "FontSize"}) {
            file.WriteInteger("1.1", key, 7);
        }
        for (const char* key : {"Color2", "FontColor2", "FontSize2"}) {
            file.WriteInteger("1.2", key, 7);
        }
        benchmark::DoNotOptimize(file.Bytes().size());
    }
}
BENCHMARK(BM_SettingsCloseWrites)->Unit(benchmark::kMillisecond);

// The floor: the bytes copied and their line ends counted once.
void BM_FloorSettingsLineEnds(benchmark::State& state) {
    for (auto _ : state) {
        const std::string copy = bigSettings();
        benchmark::DoNotOptimize(std::count(copy.begin(), copy.end(), '\n'));
    }
}
BENCHMARK(BM_FloorSettingsLineEnds)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvenda

BENCHMARK_MAIN();
