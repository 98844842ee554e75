// The two readers of iCalendar side by side on the same bytes: the fast path with libical for
// the rest, and libical for every event. They refuse alike or give the same records, UIDs,
// occurrences and counts, in the same order.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "core/Conversions.h"
#include "exchange/ICalendar.h"

using namespace orvenda;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TZ", "Europe/Moscow", 1);
    tzset();
    return 0;
}

namespace {

std::optional<ImportResult> read(std::string_view text, bool fast) {
    const Moment now = EncodeMoment({2026, 12, 23, 10, 0, 0, 0});
    ImportLimits limits;
    limits.fastPath = fast;
    // Steps, not time: a budget of time could end the two readings at different places.
    limits.repeatSteps = 100000;
    limits.repeatTime = std::chrono::hours(1);
    // Every EXDATE and every line no record reads is read apart, not only in long events.
    limits.apartBytes = 0;
    try {
        return ImportCalendarText(text, now, limits);
    } catch (const ICalendarError&) {
        return std::nullopt;
    }
}

bool sameCounts(const ImportCounts& a, const ImportCounts& b) {
    return a.added == b.added && a.fromRepeats == b.fromRepeats && a.changed == b.changed &&
           a.cancelled == b.cancelled && a.notEvents == b.notEvents && a.noStart == b.noStart &&
           a.outOfRange == b.outOfRange && a.tooLong == b.tooLong && a.truncated == b.truncated &&
           a.notExpanded == b.notExpanded && a.unknownZone == b.unknownZone;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<ImportResult> fast = read(text, true);
    const std::optional<ImportResult> slow = read(text, false);
    if (fast.has_value() != slow.has_value()) {
        std::abort();
    }
    if (!fast) {
        return 0;
    }
    if (fast->records != slow->records || fast->uids != slow->uids ||
        fast->occurrences != slow->occurrences || fast->flags != slow->flags ||
        !sameCounts(fast->counts, slow->counts)) {
        std::abort();
    }
    return 0;
}
