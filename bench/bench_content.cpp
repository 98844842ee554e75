// Showing a long content in the main window's content view: a content without blanks of 128 KB,
// 1 MB and 16 MB, each with its first paint, beside its floor (the text's decoding alone).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <string>

#include "platform/Codec.h"
#include "ui/KestorUnit.h"
#include "ui/TextAreas.h"

namespace orvenda {
namespace {

std::string contentOf(std::int64_t bytes) {
    std::string content;
    content.reserve(static_cast<std::size_t>(bytes));
    // Latin and Cyrillic letters, never a blank.
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz\xe0\xe1\xe2\xe3\xe4\xe5\xe6";
    for (std::int64_t i = 0; i < bytes; ++i) {
        content += kLetters[i % (sizeof kLetters - 1)];
    }
    return content;
}

TForm1& window() {
    static TForm1* form = [] {
        auto* f = new TForm1();
        f->show();
        return f;
    }();
    return *form;
}

void BM_ShowLongContent(benchmark::State& state) {
    const std::string content = contentOf(state.range(0));
    QPlainTextEdit* area = window().Memo2;
    for (auto _ : state) {
        SetContentText(area, content);
        benchmark::DoNotOptimize(area->grab());
        state.PauseTiming();
        area->clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ShowLongContent)
    ->Arg(128 << 10)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->Unit(benchmark::kMillisecond);

// The floor: the content decoded to the area's text, nothing laid out.
void BM_FloorDecodeContent(benchmark::State& state) {
    const std::string content = contentOf(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(FromCp1251(content));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FloorDecodeContent)
    ->Arg(128 << 10)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvenda

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
