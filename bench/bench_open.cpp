// The main window opening a list file of 1,000,000 records (about 50 MB) into EventList and
// showing it, and saving it, each beside its floor: reading the file with 1 MiB reads into one
// string per line of a reserved list; writing the same bytes (flushed to disk, as a save is).
// The open also reports the peak resident memory above the window's empty size.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QListView>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchFiles.h"
#include "bench/BenchWindow.h"
#include "platform/Dialogs.h"
#include "storage/ListFile.h"
#include "ui/FileNames.h"
#include "ui/KestorUnit.h"
#include "ui/RecordListView.h"

using namespace orvenda;
using namespace orvenda::bench;

namespace {

constexpr int kRecords = 1'000'000;

// Every file dialog answers with the one path; nothing else is asked.
// The records as the program writes them: 48 characters each, one in a hundred with a line
// break in its content.
std::string makeFileBytes() {
    RecordList list;
    list.reserve(kRecords);
    char line[64];
    for (int i = 0; i < kRecords; ++i) {
        std::snprintf(line, sizeof line, "%02d.%02d.%04d     %02d:%02d     Theme %06d$$%s",
                      i % 28 + 1, i % 12 + 1, 2000 + i % 50, i % 24, i % 60, i,
                      i % 100 == 0 ? "ab\r\ncdefg" : "abcdefghi");
        list.emplace_back(line);
    }
    return FormatListText(list);
}

struct Workspace {
    BenchFolder folder{"bench-open"};
    std::string listPath;
    std::string outPath;
    std::string bytes;
    BenchDialogs dialogs;
    TForm1* form = nullptr;

    Workspace() {
        listPath = (folder.path / "big.ovd").string();
        outPath = (folder.path / "out.ovd").string();
        bytes = makeFileBytes();
        WriteAll(listPath, bytes, false);
        SetSettingsFolder(folder.path.string() + "/");
        SetDialogs(&dialogs);
        form = new TForm1();
        form->show();
        QApplication::processEvents();
    }
    ~Workspace() {
        delete form;
        SetDialogs(nullptr);
    }
};

Workspace* work = nullptr;

void setFileCounters(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(work->bytes.size()));
}

// Open through the real command: dialog answer, read, EventList, the list view, the status
// bar, then the first paint of the view.
void BM_Open(benchmark::State& state) {
    TForm1& form = *work->form;
    work->dialogs.path = QString::fromStdString(work->listPath);
    long worstAboveKb = 0;
    long emptyKb = 0;
    bool peakKnown = true;
    for (auto _ : state) {
        state.PauseTiming();
        form.NewListActionExecute();
        QApplication::processEvents();
        ::malloc_trim(0);
        emptyKb = StatusKb("VmRSS:");
        peakKnown = ResetPeak() && peakKnown;
        state.ResumeTiming();

        form.OpenExecute();
        form.Memo1->viewport()->repaint();

        state.PauseTiming();
        worstAboveKb = std::max(worstAboveKb, StatusKb("VmHWM:") - emptyKb);
        if (form.EventList.Size() != kRecords) {
            state.SkipWithError("the list did not open");
        }
        state.ResumeTiming();
    }
    setFileCounters(state);
    const double fileMb = static_cast<double>(work->bytes.size()) / 1e6;
    const double aboveMb = static_cast<double>(worstAboveKb) * 1024 / 1e6;
    state.counters["file_MB"] = fileMb;
    state.counters["empty_MB"] = static_cast<double>(emptyKb) * 1024 / 1e6;
    if (peakKnown) {
        state.counters["peak_above_empty_MB"] = aboveMb;
        state.counters["x_file_size"] = aboveMb / fileMb;
    }
}

// Floor of the open: 1 MiB reads, one string per line of a list reserved for them all.
void BM_OpenFloor(benchmark::State& state) {
    for (auto _ : state) {
        auto lines = ReadLinesInPieces(work->listPath, kRecords);
        benchmark::DoNotOptimize(lines.data());
    }
    setFileCounters(state);
}

// Save through the real command, with the million records in EventList.
void BM_Save(benchmark::State& state) {
    TForm1& form = *work->form;
    work->dialogs.path = QString::fromStdString(work->listPath);
    if (form.EventList.Size() != kRecords) {
        form.OpenExecute();
    }
    form.CurrentFileName = work->outPath;
    for (auto _ : state) {
        form.SaveExecute();
    }
    setFileCounters(state);
}

// Floor of the save: the same bytes written and flushed to disk.
void BM_SaveFloor(benchmark::State& state) {
    for (auto _ : state) {
        WriteAll(work->outPath, work->bytes, true);
    }
    setFileCounters(state);
}

}  // namespace

BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SaveFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The window needs a QApplication; it runs on the offscreen platform.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    work = new Workspace;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete work;
    return 0;
}
