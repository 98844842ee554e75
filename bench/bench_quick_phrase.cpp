// Quick entry's preview, which reads the whole phrase again at each key press: one reading of a
// 200-character phrase (an event said in full with a long theme, one dense with dates and times,
// one with nothing to understand), and the whole phrase typed key by key (200 readings of its
// growing beginning), beside its floor: copying the phrase, the least a reading of it can cost.

#include <benchmark/benchmark.h>

#include <string>

#include "core/Conversions.h"
#include "core/Cp1251Text.h"
#include "core/QuickPhrase.h"

using namespace orvenda;

namespace {

const Moment kNow = MomentFromText("04.01.2027 10:00:00");

std::string phraseOf(const char* utf8, std::size_t length) {
    std::string bytes = Cp1251FromUtf8(utf8);
    std::string phrase;
    while (phrase.size() < length) {
        phrase += bytes;
    }
    phrase.resize(length);
    return phrase;
}

const std::string kPhrases[] = {
    phraseOf("в следующий вторник с 10:00 до 11:30 совещание отдела продаж о планах на квартал, "
             "взять отчёты и ноутбук, позвонить Петрову заранее и напомнить про презентацию "
             "для клиента из Новосибирска ",
             200),
    phraseOf("завтра в 15 через 2 часа 5 января 05.01.2027 с 1 по 3 февраля каждый понедельник ",
             200),
    phraseOf("купить хлеб молоко сыр масло яйца гречку рис чай кофе сахар соль перец ", 200),
};

void BM_CopyPhrase(benchmark::State& state) {
    const std::string& phrase = kPhrases[state.range(0)];
    for (auto _ : state) {
        std::string copy = phrase;
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel("floor");
}
BENCHMARK(BM_CopyPhrase)->DenseRange(0, 2);

void BM_PreviewOnePress(benchmark::State& state) {
    const std::string& phrase = kPhrases[state.range(0)];
    for (auto _ : state) {
        const QuickPhrase q = ParseQuickPhrase(phrase, kNow);
        std::string preview = QuickPreview(q);
        benchmark::DoNotOptimize(preview.data());
    }
}
BENCHMARK(BM_PreviewOnePress)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_CopyEveryBeginning(benchmark::State& state) {
    const std::string& phrase = kPhrases[state.range(0)];
    for (auto _ : state) {
        for (std::size_t n = 1; n <= phrase.size(); ++n) {
            std::string copy = phrase.substr(0, n);
            benchmark::DoNotOptimize(copy.data());
        }
    }
    state.SetLabel("floor");
}
BENCHMARK(BM_CopyEveryBeginning)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_PreviewTypedKeyByKey(benchmark::State& state) {
    const std::string& phrase = kPhrases[state.range(0)];
    for (auto _ : state) {
        for (std::size_t n = 1; n <= phrase.size(); ++n) {
            const QuickPhrase q = ParseQuickPhrase(std::string_view(phrase).substr(0, n), kNow);
            std::string preview = QuickPreview(q);
            benchmark::DoNotOptimize(preview.data());
        }
    }
}
BENCHMARK(BM_PreviewTypedKeyByKey)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
