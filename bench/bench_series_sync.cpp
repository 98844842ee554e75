// The sync rule's plan when nothing changed on either side, for a list whose series are each one
// event (10,000 plain records beside 100 weekly series, a year of each: 15,300 records), beside
// its floor: the same records each an event of its own, as a list without series is planned.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "core/CalendarSync.h"
#include "core/Moment.h"
#include "core/RepeatSeries.h"

using namespace orvenda;

namespace {

constexpr int kPlain = 10'000;
constexpr int kSeries = 100;
const std::int32_t kToday = EncodeDate(2027, 1, 4);

std::string uidOf(const EventRecord& record, int rank) {
    return std::to_string(std::hash<std::string>{}(record)) + "-" + std::to_string(rank) +
           "@orvenda";
}

struct Synced {
    EventBook book;
    SeriesList series;
    SyncBinding binding;
    SyncState state;

    explicit Synced(bool withSeries) {
        char line[96];
        for (int i = 0; i < kPlain; ++i) {
            const DateTimeParts p = DecodeMoment(kToday + (i % 365));
            std::snprintf(line, sizeof line, "%02d.%02d.%04d     10:00     Theme %06d$$abc", p.day,
                          p.month, p.year, i);
            book.Append(line);
        }
        for (int s = 0; s < kSeries; ++s) {
            const DateTimeParts p = DecodeMoment(kToday + s % 7);
            std::snprintf(line, sizeof line, "%02d.%02d.%04d     09:00     Series %03d$$room",
                          p.day, p.month, p.year, s);
            MakeSeries(series, book, book.Append(line), RepeatRule{}, kToday);
        }
        // The first sync, answered as a server would: every request written.
        const SeriesList* mine = withSeries ? &series : nullptr;
        SyncPlan plan = PlanSync(state, book, binding, {}, uidOf, mine);
        for (std::size_t i = 0; i < plan.decisions.size(); ++i) {
            if (plan.decisions[i].request) {
                ConfirmRequest(plan, i, "\"" + std::to_string(i) + "\"");
            }
        }
        state = ApplyPlan(plan, book, binding, nullptr, withSeries ? &series : nullptr);
    }
};

void plan(benchmark::State& st, bool withSeries) {
    Synced synced(withSeries);
    const SeriesList* mine = withSeries ? &synced.series : nullptr;
    std::size_t requests = 0;
    for (auto _ : st) {
        SyncPlan p = PlanSync(synced.state, synced.book, synced.binding, {}, uidOf, mine);
        for (const EventDecision& d : p.decisions) {
            requests += d.request ? 1 : 0;
        }
        benchmark::DoNotOptimize(p);
    }
    st.counters["events"] = static_cast<double>(synced.state.events.size());
    st.counters["requests"] = static_cast<double>(requests);
}

void BM_PlanNothingChangedSeriesAsOneEvent(benchmark::State& st) {
    plan(st, true);
}
BENCHMARK(BM_PlanNothingChangedSeriesAsOneEvent)->Unit(benchmark::kMillisecond);

void BM_PlanNothingChangedEveryRecordAnEventFloor(benchmark::State& st) {
    plan(st, false);
}
BENCHMARK(BM_PlanNothingChangedEveryRecordAnEventFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
