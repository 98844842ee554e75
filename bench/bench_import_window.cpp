// Импорт из iCalendar of 100,000 events in the real main window, beside its floor (the same
// file read into records with no window): the time until the list holds them, and the longest
// the window's thread went without handling its events meanwhile (stall_ms, which a countdown
// tick or a repaint would have waited).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "bench/BenchFiles.h"
#include "core/Moment.h"
#include "exchange/ICalendar.h"
#include "platform/Dialogs.h"
#include "ui/KestorUnit.h"
#include "ui/OptionsUnit.h"
#include "ui/Unit2.h"

namespace orvenda {
namespace {

constexpr int kEvents = 100'000;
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
    Workspace() {
        setenv("TZ", "Europe/Moscow", 1);
        tzset();
        RecordList list;
        list.reserve(kEvents);
        char line[96];
        for (int i = 0; i < kEvents; ++i) {
            std::snprintf(line, sizeof line, "%02d.%02d.%04d     %02d:%02d     Event %06d$$plan",
                          i % 28 + 1, i % 12 + 1, 2027 + i % 20, i % 24, i % 60, i);
            list.emplace_back(line);
        }
        const std::string text = ExportCalendarText(list, kNow).text;
        bytes = text.size();
        icsPath = (folder.path / "big.ics").string();
        bench::WriteAll(icsPath, text, false);
    }
};

Workspace& work() {
    static Workspace workspace;
    return workspace;
}

void BM_ImportInTheWindow(benchmark::State& state) {
    FileDialogs dialogs;
    dialogs.path = QString::fromStdString(work().icsPath);
    SetDialogs(&dialogs);
    double worstStall = 0;
    for (auto _ : state) {
        TForm1 form1([] { return kNow; });
        TForm2 form2;
        TOptionsForm options;
        form1.AttachWindows(&form2, &options);
        form1.show();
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
        if (form1.EventList.Size() != static_cast<std::size_t>(kEvents)) {
            state.SkipWithError("not every event came in");
        }
        worstStall = std::max(worstStall, stall);
        state.PauseTiming();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    SetDialogs(nullptr);
    state.counters["stall_ms"] = worstStall;
    state.counters["events"] = kEvents;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * work().bytes));
}
BENCHMARK(BM_ImportInTheWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportFloor_ReadWithoutWindow(benchmark::State& state) {
    for (auto _ : state) {
        const ImportResult r = ImportCalendarFile(work().icsPath, kNow);
        benchmark::DoNotOptimize(r.records.data());
    }
    state.counters["events"] = kEvents;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * work().bytes));
}
BENCHMARK(BM_ImportFloor_ReadWithoutWindow)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvenda

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    orvenda::work();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
