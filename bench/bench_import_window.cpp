// Импорт из iCalendar of 100,000 and 1,000,000 events in the real main window, beside its floor
// (the same file read into records with no window): the time until the list holds them, and the
// longest the window's thread went without handling its events meanwhile (stall_ms, which a
// countdown tick or a repaint would have waited).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "bench/BenchFiles.h"
#include "bench/BenchRecords.h"
#include "core/Moment.h"
#include "exchange/ICalendar.h"
#include "platform/Dialogs.h"
#include "ui/KestorUnit.h"
#include "ui/OptionsUnit.h"
#include "ui/Unit2.h"

namespace orvenda {
namespace {

const Moment kNow = EncodeMoment({2026, 12, 23, 10, 0, 0, 0});

// Answers the import dialog with the benchmark's file and every box at once.
class FileDialogs final : public Dialogs {
  public:
    QString path;
    void ShowMessage(const QString&) override {}
    bool ConfirmYesNo(const QString&) override { return true; }
    QString InputBox(const QString&, const QString&, const QString& value) override {
        return value;
    }
    void ErrorBox(const QString& text) override {
        std::fprintf(stderr, "error box: %s\n", text.toLocal8Bit().constData());
    }
    std::optional<QString> RunFileDialog(QWidget*, FileDialogState&) override { return path; }
    std::optional<std::int32_t> PickColor(QWidget*, std::int32_t) override { return 0; }
};

struct Workspace {
    bench::BenchFolder folder{"bench-import-window"};
    std::string icsPath;
    std::uint64_t bytes = 0;
    explicit Workspace(int events) {
        setenv("TZ", "Europe/Moscow", 1);
        tzset();
        RecordList list;
        list.reserve(events);
        char line[96];
        for (int i = 0; i < events; ++i) {
            std::snprintf(line, sizeof line, "%02d.%02d.%04d     %02d:%02d     Event %07d$$plan",
                          i % 28 + 1, i % 12 + 1, 2027 + i % 20, i % 24, i % 60, i);
            list.emplace_back(line);
        }
        const std::string text = ExportCalendarText(list, kNow).text;
        bytes = text.size();
        icsPath = (folder.path / "big.ics").string();
        bench::WriteAll(icsPath, text, false);
    }
};

// One file at a time: the million-event one alone is a quarter of a gigabyte.
Workspace& work(int events) {
    static std::unique_ptr<Workspace> workspace;
    static int made = 0;
    if (made != events) {
        workspace.reset();
        workspace = std::make_unique<Workspace>(events);
        made = events;
    }
    return *workspace;
}

// The import of a file of `events` into a list holding `list` (and nothing when it is null).
void measureImport(benchmark::State& state, int events, const RecordList* list) {
    FileDialogs dialogs;
    dialogs.path = QString::fromStdString(work(events).icsPath);
    SetDialogs(&dialogs);
    double worstStall = 0;
    for (auto _ : state) {
        TForm1 form1([] { return kNow; });
        TForm2 form2;
        TOptionsForm options;
        form1.AttachWindows(&form2, &options);
        form1.show();
        if (list != nullptr) {
            state.PauseTiming();
            form1.EventList.Assign(*list);
            form1.EventList.Sort();
            form1.ShowList(form1.EventList);
            form1.ChooseNextEvent();  // the moments parsed, as the ticks after an Open leave them
            state.ResumeTiming();
        }
        QApplication::processEvents();
        QElapsedTimer sinceLast;
        double stall = 0;
        // A zero timer runs at every turn of the loop: the gap between two is the stall.
        QTimer beat;
        beat.setInterval(0);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            stall = std::max(stall, sinceLast.nsecsElapsed() / 1e6);
            sinceLast.restart();
        });
        beat.start();
        sinceLast.start();
        form1.ImportICal->trigger();
        while (form1.RunningImport() != nullptr) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        // The records go into the list on the window's thread: the beat after it counts too.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
        const std::size_t held = list != nullptr ? list->size() : 0;
        if (form1.EventList.Size() != held + static_cast<std::size_t>(events)) {
            state.SkipWithError("not every event came in");
        }
        worstStall = std::max(worstStall, stall);
        state.PauseTiming();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    SetDialogs(nullptr);
    state.counters["stall_ms"] = worstStall;
    state.counters["events"] = events;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * work(events).bytes));
}

void BM_ImportInTheWindow(benchmark::State& state) {
    measureImport(state, static_cast<int>(state.range(0)), nullptr);
}
BENCHMARK(BM_ImportInTheWindow)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportInTheWindow)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same into the window benchmarks' list of a million events in order: the list is neither
// copied at the start nor sorted at the end on the window's thread.
void BM_ImportIntoAListOfAMillion(benchmark::State& state) {
    static const RecordList list = bench::MakeRecords();
    measureImport(state, static_cast<int>(state.range(0)), &list);
}
BENCHMARK(BM_ImportIntoAListOfAMillion)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Save as of the list that an import of `events` left, the record of what was imported written
// beside it; the floor is the Save as of the same records without an import (no record).
void measureSave(benchmark::State& state, bool imported) {
    const int events = static_cast<int>(state.range(0));
    Workspace& w = work(events);
    const std::string listPath = (w.folder.path / "saved.ovd").string();
    setenv("XDG_STATE_HOME", (w.folder.path / "state").string().c_str(), 1);
    FileDialogs dialogs;
    SetDialogs(&dialogs);
    RecordList records;
    for (auto _ : state) {
        state.PauseTiming();
        TForm1 form1([] { return kNow; });
        TForm2 form2;
        TOptionsForm options;
        form1.AttachWindows(&form2, &options);
        if (imported || records.empty()) {
            dialogs.path = QString::fromStdString(w.icsPath);
            form1.ImportICal->trigger();
            while (form1.RunningImport() != nullptr) {
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        if (!imported) {
            if (records.empty()) {
                records = form1.EventList.Records().ToList();
            }
            TForm1 plain([] { return kNow; });
            plain.AttachWindows(&form2, &options);
            plain.EventList.Assign(records);
            dialogs.path = QString::fromStdString(listPath);
            state.ResumeTiming();
            plain.SaveAsExecute();
            continue;
        }
        dialogs.path = QString::fromStdString(listPath);
        state.ResumeTiming();
        form1.SaveAsExecute();
    }
    SetDialogs(nullptr);
    unsetenv("XDG_STATE_HOME");
    state.counters["events"] = events;
}

void BM_SaveAfterImport(benchmark::State& state) {
    measureSave(state, true);
}
BENCHMARK(BM_SaveAfterImport)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveAfterImport)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SaveFloor_SameListWithoutImport(benchmark::State& state) {
    measureSave(state, false);
}
BENCHMARK(BM_SaveFloor_SameListWithoutImport)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_SaveFloor_SameListWithoutImport)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void BM_ImportFloor_ReadWithoutWindow(benchmark::State& state) {
    const int events = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const ImportResult r = ImportCalendarFile(work(events).icsPath, kNow);
        benchmark::DoNotOptimize(r.records.data());
    }
    state.counters["events"] = events;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * work(events).bytes));
}
BENCHMARK(BM_ImportFloor_ReadWithoutWindow)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportFloor_ReadWithoutWindow)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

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
