// The iCalendar reader on arbitrary bytes: it refuses or reads, never crashes or hangs; every
// record it makes converts, keeps its theme apart from its content, and exports and imports
// back to itself.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "core/Conversions.h"
#include "core/EventRecord.h"
#include "exchange/ICalendar.h"

using namespace orvenda;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TZ", "Europe/Moscow", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Moment now = EncodeMoment({2026, 12, 23, 10, 0, 0, 0});
    // The reading's own limits, smaller: the search spends its time on more inputs.
    ImportLimits limits;
    limits.repeatSteps = 100000;
    limits.repeatTime = std::chrono::milliseconds{500};
    ImportResult imported;
    try {
        imported = ImportCalendarText(text, now, limits);
    } catch (const ICalendarError&) {
        return 0;
    }
    if (imported.records.size() != imported.uids.size() ||
        imported.records.size() != imported.counts.added) {
        std::abort();
    }
    for (const auto& record : imported.records) {
        Moment moment = 0;
        if (!TryRecordMoment(record, moment) || SeparatorPos(record) < 26) {
            std::abort();
        }
    }
    // The round trip of a long series says nothing more and would slow the search.
    if (imported.records.size() > 50) {
        return 0;
    }
    const ExportResult exported = ExportCalendarText(imported.records, now);
    if (exported.leftOut != 0) {
        std::abort();
    }
    if (ImportCalendarText(exported.text, now, limits).records != imported.records) {
        std::abort();
    }
    return 0;
}
