// Quick entry on arbitrary bytes, read at a now taken from the input: no phrase crashes or hangs
// the reader, and whatever it understands is a day the editor's OK can convert, with an end and
// a repeat that say no more than the phrase could.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/Conversions.h"
#include "core/EditorRules.h"
#include "core/QuickPhrase.h"

using namespace orvenda;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    // The first four bytes choose now: any minute from 1990 to about 2070.
    std::uint32_t minute = 0;
    std::memcpy(&minute, data, 4);
    const Moment now = EncodeDate(1990, 1, 1) + (minute % (80u * 366u * 1440u)) / 1440.0;
    const std::string_view phrase(reinterpret_cast<const char*>(data) + 4, size - 4);
    const QuickPhrase q = ParseQuickPhrase(phrase, now);
    const std::string preview = QuickPreview(q);
    if (preview.empty() || q.theme.size() > phrase.size() || (!q.refusal.empty() && q.understood)) {
        std::abort();
    }
    const EditorFields fields = QuickFields(q, now);
    if (!q.understood) {
        return 0;
    }
    if (q.minutes < 0 || q.minutes >= 24 * 60 || (q.wholeDay && q.minutes != 0) ||
        (q.endMinutes && (*q.endMinutes < 0 || *q.endMinutes >= 24 * 60)) ||
        (q.endDate && *q.endDate <= q.date)) {
        std::abort();
    }
    if (q.repeat && (q.repeat->interval < 1 || q.repeat->interval > kMaxRepeatInterval ||
                     !IsOccurrence(*q.repeat, q.date, q.date))) {
        std::abort();
    }
    // The day in the fields converts, as OK will convert it; only a day before the year 1 or
    // after 9999 (said by a far "через") may not.
    const std::string text = fields.day + "." + fields.month + "." + fields.year + " " +
                             fields.hour + ":" + fields.minute + ":00";
    Moment m = 0;
    const DateTimeParts parts = DecodeMoment(q.date);
    if (parts.year >= 1 && parts.year <= 9999 && !TryMomentFromText(text, m)) {
        std::abort();
    }
    return 0;
}
