// The main window at a million and at five million events, end to end on the offscreen
// platform: Open beside the store's own read of the same file, the first OK after Open (once
// its order is worked out), then OK, Edit's OK and Delete on the list in order, and Find on the
// list as opened and after a sort, each with the repaint of the list view.
// The resident memory above the empty window after Open and after the OKs is set beside the
// file's size.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "bench/BenchFiles.h"
#include "bench/BenchRecords.h"
#include "bench/BenchWindow.h"
#include "core/Moment.h"
#include "core/ReleaseElsewhere.h"
#include "platform/Dialogs.h"
#include "platform/LargeBlocks.h"
#include "storage/ListFile.h"
#include "ui/FileNames.h"
#include "ui/KestorUnit.h"
#include "ui/OptionsUnit.h"
#include "ui/RecordListView.h"
#include "ui/Unit2.h"

namespace orvenda {
namespace {

// Every question is answered Yes; Open's dialog gives the one path.
class WindowDialogs final : public bench::BenchDialogs {
  public:
    bool ConfirmYesNo(const QString&) override { return true; }
    Answer AskQuestion(const QString&, bool) override { return Answer::No; }
    QString InputBox(const QString&, const QString&, const QString&) override {
        return QStringLiteral("M");  // Find keeps the themes that begin with M
    }
};

long rssKb() {
    return bench::StatusKb("VmRSS:");
}
// The peak resident memory is counted again from what is resident now.
long peakKb() {
    return bench::StatusKb("VmHWM:");
}

// Pages the process touched for the first time: a Find's blocks that the C library takes fresh
// from the system cost one fault a page, blocks it reuses none.
long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}
void setFaults(benchmark::State& state, long before) {
    state.counters["faults"] =
        static_cast<double>(minorFaults() - before) /
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

struct Windows {
    bench::BenchFolder folder{"bench-window"};
    WindowDialogs dialogs;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm2> form2;
    std::unique_ptr<TOptionsForm> options;
    std::map<std::pair<int, bool>, std::string> files;  // records, shuffled -> list file
    std::map<int, std::size_t> fileBytes;

    Windows() {
        SetSettingsFolder(folder.path.string() + "/");
        SetDialogs(&dialogs);
        form1 = std::make_unique<TForm1>([] { return EncodeMoment({2026, 12, 22, 8, 0, 0, 0}); });
        form2 = std::make_unique<TForm2>();
        options = std::make_unique<TOptionsForm>();
        form1->Timer->stop();
        form1->AttachWindows(form2.get(), options.get());
        form1->show();
        QApplication::processEvents();
    }
    ~Windows() { SetDialogs(nullptr); }

    // The list as the program saves it: in order, one record a line; or the same records
    // shuffled, as a file written by something else may hold them.
    const std::string& file(int records, bool shuffled = false) {
        auto& path = files[{records, shuffled}];
        if (path.empty()) {
            path =
                (folder.path / ("list" + std::to_string(records) + (shuffled ? "s" : "") + ".ovd"))
                    .string();
            RecordList list = bench::MakeRecords(records);
            if (shuffled) {
                std::shuffle(list.begin(), list.end(), std::mt19937(7));
            }
            const std::string bytes = FormatListText(list);
            bench::WriteAll(path, bytes, false);
            fileBytes[records] = bytes.size();
        }
        return path;
    }
    void emptyList() {
        form1->NewListActionExecute();
        QApplication::processEvents();
        WaitForReleases();
        ::malloc_trim(0);
    }
    void open(int records, bool shuffled = false) {
        dialogs.path = QString::fromStdString(file(records, shuffled));
        form1->OpenExecute();
        paint();
    }
    void paint() {
        form1->Memo1->viewport()->repaint();
        QApplication::processEvents();
    }
    // Add or Edit, the editor's fields holding an event in the middle of the list, then OK.
    void ok(const char* year, const char* theme) {
        form2->DateDay->setEditText(QStringLiteral("15"));
        form2->DateMonth->setEditText(QStringLiteral("06"));
        form2->DateYear->setEditText(QString::fromLatin1(year));
        form2->TimeHour->setEditText(QStringLiteral("12"));
        form2->TimeMin->setEditText(QStringLiteral("34"));
        form2->EditTheme->setText(QString::fromLatin1(theme));
        form1->CreateExecute();
        paint();
    }
    void setMemory(benchmark::State& state, const char* name, long aboveKb, int records) {
        state.counters[name] =
            static_cast<double>(aboveKb) * 1024.0 / static_cast<double>(fileBytes[records]);
    }
};

std::unique_ptr<Windows> theWindows;

Windows& windows() {
    if (!theWindows) {
        theWindows = std::make_unique<Windows>();
    }
    return *theWindows;
}

void BM_WindowOpen(benchmark::State& state) {
    Windows& w = windows();
    const int records = static_cast<int>(state.range(0));
    w.file(records);
    long aboveKb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.emptyList();
        const long emptyKb = rssKb();
        state.ResumeTiming();
        w.open(records);
        state.PauseTiming();
        aboveKb = rssKb() - emptyKb;
        state.ResumeTiming();
    }
    w.setMemory(state, "above_empty_x_file", aboveKb, records);
}
BENCHMARK(BM_WindowOpen)
    ->Arg(1'000'000)
    ->Arg(5'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Floor of the window's Open: the store's own read of the file.
void BM_FloorStoreRead(benchmark::State& state) {
    Windows& w = windows();
    const std::string& path = w.file(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        RecordStore store = ReadListStore(path);
        benchmark::DoNotOptimize(store.Size());
    }
}
BENCHMARK(BM_FloorStoreRead)
    ->Arg(1'000'000)
    ->Arg(5'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Arguments: records, and whether the file holds them out of order. The peak counts from
// before the Open through the preparation and the OK; the tick that chooses the next event comes
// once the order is at hand (the timer runs every 1.5 s; a tick within the preparation parses
// the keys on the window's thread and holds them twice until the next tick).
void BM_WindowFirstOkAfterOpen(benchmark::State& state) {
    Windows& w = windows();
    const int records = static_cast<int>(state.range(0));
    const bool shuffled = state.range(1) != 0;
    w.file(records, shuffled);
    long aboveKb = 0;
    long peakAboveKb = 0;
    long peakFromOpenKb = 0;
    long beforeOkAboveKb = 0;
    long readingAboveKb = 0;
    long readingNowKb = 0;
    double preparedMs = 0;
    double laidMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.emptyList();
        const long emptyKb = rssKb();
        bench::ResetPeak();
        w.open(records, shuffled);
        // The user reads the opened list while the order is worked out on its thread.
        const auto opened = std::chrono::steady_clock::now();
        while (!w.form1->EventList.OrderPrepared() &&
               std::chrono::steady_clock::now() - opened < std::chrono::seconds(20)) {
            QApplication::processEvents();  // the window's loop runs while the user reads
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        QApplication::processEvents();
        preparedMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - opened)
                .count();
        w.form1->ChooseNextEvent();
        readingAboveKb = peakKb() - emptyKb;
        readingNowKb = rssKb() - emptyKb;
        w.form1->AddExecute();
        // The user types while the records are laid out in the order.
        const auto typing = std::chrono::steady_clock::now();
        while (shuffled && !w.form1->EventList.LayoutPrepared() &&
               std::chrono::steady_clock::now() - typing < std::chrono::seconds(20)) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        laidMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - typing)
                .count();
        const long peakBeforeOkKb = peakKb();
        bench::ResetPeak();
        state.ResumeTiming();
        w.ok("2035", "First");
        state.PauseTiming();
        const long peakOkKb = peakKb();
        WaitForReleases();  // the old layout, freed on its own thread
        aboveKb = rssKb() - emptyKb;
        beforeOkAboveKb = peakBeforeOkKb - emptyKb;
        peakAboveKb = peakOkKb - emptyKb;
        peakFromOpenKb = std::max(peakBeforeOkKb, peakOkKb) - emptyKb;
        state.ResumeTiming();
    }
    w.setMemory(state, "above_empty_x_file", aboveKb, records);
    w.setMemory(state, "peak_ok_above_empty_x_file", peakAboveKb, records);
    w.setMemory(state, "peak_from_open_x_file", peakFromOpenKb, records);
    w.setMemory(state, "peak_reading_x_file", readingAboveKb, records);
    w.setMemory(state, "reading_x_file", readingNowKb, records);
    w.setMemory(state, "peak_before_ok_x_file", beforeOkAboveKb, records);
    state.counters["prepared_after_ms"] = preparedMs;
    state.counters["laid_out_after_ms"] = laidMs;
}
BENCHMARK(BM_WindowFirstOkAfterOpen)
    ->Args({1'000'000, 0})
    ->Args({5'000'000, 0})
    ->Args({1'000'000, 1})
    ->Args({5'000'000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The list opened and sorted by a first OK, as before each of the jobs below.
void openAndSort(Windows& w, int records) {
    if (w.form1->EventList.Size() < static_cast<std::size_t>(records) ||
        w.form1->EventList.Size() > static_cast<std::size_t>(records) + 1000) {
        w.emptyList();
        w.open(records);
        w.form1->AddExecute();
        w.ok("2035", "First");
    }
}

void BM_WindowOk(benchmark::State& state) {
    Windows& w = windows();
    const int records = static_cast<int>(state.range(0));
    openAndSort(w, records);
    for (auto _ : state) {
        state.PauseTiming();
        w.form1->AddExecute();
        state.ResumeTiming();
        w.ok("2035", "Added");
    }
}
BENCHMARK(BM_WindowOk)
    ->Arg(1'000'000)
    ->Arg(5'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

// Edit's OK of the record on a line in the middle, moved from 2035 to 2036 and back.
void BM_WindowEditOk(benchmark::State& state) {
    Windows& w = windows();
    const int records = static_cast<int>(state.range(0));
    openAndSort(w, records);
    w.form1->Memo1Click(records / 2);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto at = w.form1->EventList.IndexOf(*w.form1->RecordIdOnLine(records / 2));
        w.form1->EditExecute();
        state.ResumeTiming();
        w.ok(round++ % 2 ? "2035" : "2036", "Edited");
        benchmark::DoNotOptimize(at);
    }
}
BENCHMARK(BM_WindowEditOk)
    ->Arg(1'000'000)
    ->Arg(5'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

void BM_WindowDelete(benchmark::State& state) {
    Windows& w = windows();
    const int records = static_cast<int>(state.range(0));
    openAndSort(w, records);
    long aboveKb = 0;
    for (auto _ : state) {
        w.form1->Memo1Click(records / 3);
        w.form1->DeleteExecute();
        w.paint();
    }
    (void)aboveKb;
}
BENCHMARK(BM_WindowDelete)
    ->Arg(1'000'000)
    ->Arg(5'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

// Find on the list as Open left it (arguments: records, and whether the file holds them out of
// order), beside the same Find after the first OK's sort.
void BM_WindowFindAsOpened(benchmark::State& state) {
    Windows& w = windows();
    const int records = static_cast<int>(state.range(0));
    w.emptyList();
    w.open(records, state.range(1) != 0);
    const long faultsBefore = minorFaults();
    for (auto _ : state) {
        w.form1->FindExecute();
        w.paint();
    }
    setFaults(state, faultsBefore);
    state.counters["kept"] = static_cast<double>(w.form1->FilteredList.records.Size());
}
BENCHMARK(BM_WindowFindAsOpened)
    ->Args({1'000'000, 0})
    ->Args({5'000'000, 0})
    ->Args({1'000'000, 1})
    ->Args({5'000'000, 1})
    ->Unit(benchmark::kMillisecond);

void BM_WindowFindAfterSort(benchmark::State& state) {
    Windows& w = windows();
    const int records = static_cast<int>(state.range(0));
    openAndSort(w, records);
    const long faultsBefore = minorFaults();
    for (auto _ : state) {
        w.form1->FindExecute();
        w.paint();
    }
    setFaults(state, faultsBefore);
    state.counters["kept"] = static_cast<double>(w.form1->FilteredList.records.Size());
}
BENCHMARK(BM_WindowFindAfterSort)->Arg(1'000'000)->Arg(5'000'000)->Unit(benchmark::kMillisecond);

// Memory after Open and a few hundred OKs, Edits and Deletes, above the empty window.
void BM_WindowMemoryAfterChanges(benchmark::State& state) {
    Windows& w = windows();
    const int records = static_cast<int>(state.range(0));
    w.file(records);
    long aboveKb = 0;
    long peakAboveKb = 0;
    for (auto _ : state) {
        w.emptyList();
        const long emptyKb = rssKb();
        bench::ResetPeak();
        w.open(records);
        for (int i = 0; i < 100; ++i) {
            w.form1->AddExecute();
            w.ok(i % 2 ? "2035" : "2033", "Added");
        }
        aboveKb = rssKb() - emptyKb;
        peakAboveKb = peakKb() - emptyKb;
    }
    w.setMemory(state, "above_empty_x_file", aboveKb, records);
    w.setMemory(state, "peak_from_open_x_file", peakAboveKb, records);
}
BENCHMARK(BM_WindowMemoryAfterChanges)
    ->Arg(1'000'000)
    ->Arg(5'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace orvenda

int main(int argc, char** argv) {
    orvenda::ReturnLargeBlocksWhenFreed();  // as the program's main() does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    orvenda::theWindows.reset();  // the windows go before the application
    return 0;
}
