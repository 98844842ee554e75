// The main window with a million events: drawing the list, and OK, Find and the day filter end
// to end, each with the redraw and the first paint of the list view on the offscreen platform.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "bench/BenchRecords.h"
#include "core/EventRecord.h"
#include "core/Moment.h"
#include "platform/Dialogs.h"
#include "ui/KestorUnit.h"
#include "ui/OptionsUnit.h"
#include "ui/RecordListView.h"
#include "ui/Unit2.h"

namespace orvenda {
namespace {

const RecordList& orderedRecords() {
    static const RecordList kRecords = bench::MakeRecords();
    return kRecords;
}

// Answers every box at once: the find query is "M", everything else is confirmed.
class QuietDialogs final : public Dialogs {
  public:
    void ShowMessage(const QString&) override {}
    bool ConfirmYesNo(const QString&) override { return true; }
    QString InputBox(const QString&, const QString&, const QString&) override {
        return QStringLiteral("M");
    }
    void ErrorBox(const QString& text) override {
        std::fprintf(stderr, "error box: %s\n", text.toLocal8Bit().constData());
    }
    std::optional<QString> RunFileDialog(QWidget*, FileDialogState&) override {
        return std::nullopt;
    }
    std::optional<std::int32_t> PickColor(QWidget*, std::int32_t) override { return 0; }
};

struct Windows {
    QuietDialogs dialogs;
    TForm1 form1{[] { return EncodeMoment({2026, 12, 22, 8, 0, 0, 0}); }};
    TForm2 form2;
    TOptionsForm options;
    Windows() {
        SetDialogs(&dialogs);
        form1.Timer->stop();
        form1.AttachWindows(&form2, &options);
        form1.show();
        QApplication::processEvents();
    }
    ~Windows() { SetDialogs(nullptr); }
    void PaintList() { form1.Memo1->viewport()->repaint(); }
};

std::unique_ptr<Windows> theWindows;

Windows& windows() {
    if (!theWindows) {
        theWindows = std::make_unique<Windows>();
    }
    return *theWindows;
}

void BM_ShowList(benchmark::State& state) {
    Windows& w = windows();
    w.form1.EventList.Assign(orderedRecords());
    for (auto _ : state) {
        w.form1.ShowList(w.form1.EventList);
        w.PaintList();
    }
    state.counters["lines"] = static_cast<double>(w.form1.Memo1Lines->rowCount());
}
BENCHMARK(BM_ShowList)->Unit(benchmark::kMillisecond);

// Add, with the editor's fields holding one new event, as a user leaves them before OK.
void OpenEditorOnNewEvent(Windows& w) {
    w.form1.AddExecute();
    w.form2.DateDay->setEditText(QStringLiteral("15"));
    w.form2.DateMonth->setEditText(QStringLiteral("06"));
    w.form2.DateYear->setEditText(QStringLiteral("2035"));
    w.form2.TimeHour->setEditText(QStringLiteral("12"));
    w.form2.TimeMin->setEditText(QStringLiteral("30"));
    w.form2.EditTheme->setText(QStringLiteral("Added"));
}

// OK in add mode on a list already in order: append, SortList, ShowList, ChooseNextEvent,
// status bar, the paint.
void BM_OkEndToEnd(benchmark::State& state) {
    Windows& w = windows();
    for (auto _ : state) {
        state.PauseTiming();
        w.form1.EventList.Assign(orderedRecords());
        OpenEditorOnNewEvent(w);
        state.ResumeTiming();
        w.form1.CreateExecute();
        w.PaintList();
    }
    state.counters["records"] = static_cast<double>(w.form1.EventList.Size());
}
BENCHMARK(BM_OkEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same records opened in another order, sorted by a first OK and ticked on, as a user's
// list is by the time of the next OK; then that OK, end to end.
void BM_OkEndToEndAfterSort(benchmark::State& state) {
    Windows& w = windows();
    static const RecordList kShuffled = [] {
        RecordList r = orderedRecords();
        std::shuffle(r.begin(), r.end(), std::mt19937(11));
        return r;
    }();
    for (auto _ : state) {
        state.PauseTiming();
        w.form1.EventList.Assign(kShuffled);
        w.form1.EventList.Sort();
        w.form1.ChooseNextEvent();  // what the first tick after the open does
        OpenEditorOnNewEvent(w);
        state.ResumeTiming();
        w.form1.CreateExecute();
        w.PaintList();
    }
    state.counters["records"] = static_cast<double>(w.form1.EventList.Size());
}
BENCHMARK(BM_OkEndToEndAfterSort)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FindOneLetterEndToEnd(benchmark::State& state) {
    Windows& w = windows();
    w.form1.EventList.Assign(orderedRecords());
    for (auto _ : state) {
        w.form1.FindExecute();
        w.PaintList();
    }
    state.counters["kept"] = static_cast<double>(w.form1.FilteredList.records.Size());
}
BENCHMARK(BM_FindOneLetterEndToEnd)->Unit(benchmark::kMillisecond);

void BM_DayFilterEndToEnd(benchmark::State& state) {
    Windows& w = windows();
    w.form1.EventList.Assign(orderedRecords());
    w.form1.MonthCalendar1->setSelectedDate(QDate(2031, 5, 10));
    for (auto _ : state) {
        w.form1.MonthCalendar1Click();
        w.PaintList();
    }
    state.counters["kept"] = static_cast<double>(w.form1.FilteredList.records.Size());
}
BENCHMARK(BM_DayFilterEndToEnd)->Unit(benchmark::kMillisecond);

// The floor of every job above: one linear scan of the records, reading their first bytes.
void BM_FloorLinearScan(benchmark::State& state) {
    const RecordList& records = orderedRecords();
    for (auto _ : state) {
        std::size_t n = 0;
        for (const EventRecord& r : records) {
            n += r.size() > 26 && r[25] == 'M';
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_FloorLinearScan)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvenda

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    orvenda::theWindows.reset();  // the windows go before the application
    return 0;
}
