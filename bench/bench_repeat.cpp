// Repeating events in a large list: 1,000 weekly series among 1,000,000 records (a year of each
// series' occurrences, the rest plain records), in order as the program saves them.
// Open of the list with its companion file a day after it was saved, so each series is extended
// by that day, beside Open of the same list without a companion; and one day's extension of the
// open list (the first tick after midnight), beside its floor: working out the day's new
// occurrences of every series and making their records, with nothing put into the list.
// Open of a one-record list whose companion of 1,000 daily series reaches back to 1900 (half of
// them with a count, begun in the year 100): each puts in the year ahead only, beside its floor,
// the records of those 366,000 occurrences made.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <string>

#include "bench/BenchFiles.h"
#include "bench/BenchWindow.h"
#include "core/Moment.h"
#include "core/RepeatSeries.h"
#include "core/UnsavedChanges.h"
#include "platform/Dialogs.h"
#include "storage/ListFile.h"
#include "storage/RepeatFile.h"
#include "ui/FileNames.h"
#include "ui/KestorUnit.h"
#include "ui/RecordListView.h"

using namespace orvenda;
using namespace orvenda::bench;

namespace {

constexpr int kRecords = 1'000'000;
constexpr int kSeries = 1'000;

Moment clockNow = 0;

// The day the list was saved: Monday 4 January 2027.
const std::int32_t kSavedOn = EncodeDate(2027, 1, 4);

struct Workspace {
    BenchFolder folder{"bench-repeat"};
    std::string withSeries;
    std::string withoutSeries;
    std::string reachingBack;
    SeriesList oldSeries;
    BenchDialogs dialogs;
    SeriesList series;
    TForm1* form = nullptr;

    Workspace() {
        withSeries = (folder.path / "series.ovd").string();
        withoutSeries = (folder.path / "plain.ovd").string();
        EventBook book;
        RecordList plain;
        plain.reserve(kRecords);
        char line[96];
        const int plainCount = kRecords - kSeries * 53;
        for (int i = 0; i < plainCount; ++i) {
            const DateTimeParts p = DecodeMoment(kSavedOn - 365 + (i % 730));
            std::snprintf(line, sizeof line,
                          "%02d.%02d.%04d     %02d:%02d     Theme %06d$$abcdefghi", p.day, p.month,
                          p.year, i % 24, i % 60, i);
            plain.emplace_back(line);
        }
        for (int i = 0; i < kSeries; ++i) {
            const DateTimeParts p = DecodeMoment(kSavedOn + i % 7);
            std::snprintf(line, sizeof line,
                          "%02d.%02d.%04d     %02d:%02d     Series %04d$$room %d", p.day, p.month,
                          p.year, 8 + i % 10, i % 60, i, i % 50);
            EventBook one;
            const RecordId id = one.Append(line);
            RepeatRule rule;
            rule.frequency = RepeatFrequency::Weekly;
            MakeSeries(series, one, id, rule, kSavedOn);
            for (const std::string_view r : one.Records()) {
                plain.emplace_back(r);
            }
        }
        book.Assign(plain);
        book.Sort();
        WriteListFile(withSeries, book.Records());
        WriteListFile(withoutSeries, book.Records());
        WriteRepeatFile(withSeries, series, book.Size(), ListDigest(book.Records()), true);
        std::fprintf(stderr, "%zu records, %zu series\n", book.Size(), series.size());

        reachingBack = (folder.path / "old.ovd").string();
        const RecordList one = {"05.01.2027     09:00     Plain$$"};
        for (int i = 0; i < kSeries; ++i) {
            RepeatSeries s;
            std::snprintf(line, sizeof line, "01.01.%04d     %02d:%02d     Old %04d$$",
                          i % 2 ? 100 : 1900, 8 + i % 10, i % 60, i);
            s.first = line;
            s.rule.frequency = RepeatFrequency::Daily;
            if (i % 2 != 0) {
                s.rule.end = RepeatEnd::Count;
                s.rule.count = 2'000'000'000;
            }
            s.through = EncodeDate(1900, 1, 1);
            oldSeries.push_back(std::move(s));
        }
        WriteListFile(reachingBack, one);
        WriteRepeatFile(reachingBack, oldSeries, one.size(), ListDigest(one), true);

        SetSettingsFolder(folder.path.string() + "/");
        SetDialogs(&dialogs);
        form = new TForm1([] { return clockNow; });
        form->Timer->stop();
        form->show();
        QApplication::processEvents();
    }
    ~Workspace() {
        delete form;
        SetDialogs(nullptr);
    }
};

Workspace* work = nullptr;

void open(const std::string& path) {
    TForm1& form = *work->form;
    work->dialogs.path = QString::fromStdString(path);
    form.OpenExecute();
    form.Memo1->viewport()->repaint();
}

void openRun(benchmark::State& state, const std::string& path, std::size_t expectSeries) {
    TForm1& form = *work->form;
    for (auto _ : state) {
        state.PauseTiming();
        form.NewListActionExecute();  // the extension of the last run is dropped unasked
        QApplication::processEvents();
        clockNow = kSavedOn + 1 + (3 * 60 + 17.5) / 1440;  // the next night, between minutes
        state.ResumeTiming();
        open(path);
        state.PauseTiming();
        if (form.Repeats.size() != expectSeries ||
            form.EventList.Size() < std::size_t(kRecords) - 1000) {
            state.SkipWithError("the list did not open as made");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["records"] = static_cast<double>(form.EventList.Size());
}

// Open, a day after the save: the companion read and checked, every series extended by the day
// that came into the year ahead, the list sorted and shown.
void BM_OpenWithSeries(benchmark::State& state) {
    openRun(state, work->withSeries, kSeries);
}

// The same list file without its companion.
void BM_OpenWithoutSeries(benchmark::State& state) {
    openRun(state, work->withoutSeries, 0);
}

// The first tick of a new day with the list open: the day's occurrences of every series put in
// their places and the list drawn again.
void BM_DayExtension(benchmark::State& state) {
    TForm1& form = *work->form;
    form.NewListActionExecute();
    clockNow = kSavedOn + 1 + (3 * 60 + 17.5) / 1440;
    open(work->withSeries);
    std::size_t added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clockNow += 1;
        const std::size_t before = form.EventList.Size();
        state.ResumeTiming();
        form.TimerTimer();
        form.Memo1->viewport()->repaint();
        state.PauseTiming();
        added += form.EventList.Size() - before;
        state.ResumeTiming();
    }
    state.counters["records_added_per_day"] =
        static_cast<double>(added) / static_cast<double>(state.iterations());
}

// Floor of a day's extension: the new occurrences of every series found and their records made.
void BM_DayExtensionFloor(benchmark::State& state) {
    std::int32_t day = kSavedOn + 1;
    for (auto _ : state) {
        const std::int32_t horizon = RepeatHorizon(++day);
        std::size_t bytes = 0;
        for (const RepeatSeries& s : work->series) {
            for (const std::int32_t d : OccurrenceDays(s.rule, s.Start(), horizon, horizon)) {
                bytes += OccurrenceRecord(s.first, d).size();
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
}

// Open of the list whose companion reaches back to 1900: the year ahead of every series.
void BM_OpenReachingBack(benchmark::State& state) {
    TForm1& form = *work->form;
    for (auto _ : state) {
        state.PauseTiming();
        form.NewListActionExecute();
        QApplication::processEvents();
        clockNow = kSavedOn + 1 + (3 * 60 + 17.5) / 1440;
        state.ResumeTiming();
        open(work->reachingBack);
        state.PauseTiming();
        if (form.Repeats.size() != std::size_t(kSeries)) {
            state.SkipWithError("the companion was not taken");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["records"] = static_cast<double>(form.EventList.Size());
}

// Floor of that Open: the records of the year ahead of every series made.
void BM_OpenReachingBackFloor(benchmark::State& state) {
    const std::int32_t today = kSavedOn + 1;
    for (auto _ : state) {
        RecordList records;
        for (const RepeatSeries& s : work->oldSeries) {
            for (std::int32_t d = today; d <= RepeatHorizon(today); ++d) {
                records.push_back(OccurrenceRecord(s.first, d));
            }
        }
        benchmark::DoNotOptimize(records.data());
    }
}

}  // namespace

BENCHMARK(BM_OpenWithSeries)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenWithoutSeries)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DayExtension)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DayExtensionFloor)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OpenReachingBack)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OpenReachingBackFloor)->Unit(benchmark::kMillisecond)->MinTime(1.0);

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
