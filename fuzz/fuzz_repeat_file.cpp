// The companion reader on arbitrary series lines, and the extension of what it reads: nothing
// read ever puts more than the cap into the list, nor a day already past, and a companion over
// the cap changes nothing.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/Conversions.h"
#include "core/EventRecord.h"
#include "core/Moment.h"
#include "core/RepeatSeries.h"
#include "core/UnsavedChanges.h"
#include "storage/RepeatFile.h"

using namespace orvenda;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first line fits an empty list, so every input is read as that list's series.
    char head[96];
    std::snprintf(head, sizeof head, "orvenda-repeat 1\trecords=0\tdigest=%016llx\n",
                  static_cast<unsigned long long>(ListDigest(RecordsView{})));
    const std::string text = head + std::string(reinterpret_cast<const char*>(data), size);
    RepeatFileState state = ParseRepeatText(text, 0, ListDigest(RecordsView{}), "/x.ovd");
    if (state.kind != RepeatFileState::Kind::Fits) {
        return 0;
    }
    const std::int32_t today = EncodeDate(2027, 1, 4);
    const std::size_t coming = OccurrencesComing(state.series, today, kMostOccurrencesAtOnce);
    const bool fits = ExtensionFits(state.series, today);
    if (fits != (coming <= kMostOccurrencesAtOnce)) {
        std::abort();
    }
    const SeriesList before = state.series;
    EventBook book;
    const std::size_t added = ExtendSeries(state.series, book, today);
    if (added != book.Size() || added > kMostOccurrencesAtOnce) {
        std::abort();
    }
    if (!fits && (added != 0 || !(state.series == before))) {
        std::abort();
    }
    if (fits && added != coming) {
        std::abort();
    }
    for (const std::string_view record : book.Records()) {
        std::int32_t day = 0;
        if (!TryDateFromText(RecordDateText(record), day) || day < today ||
            day > RepeatHorizon(today)) {
            std::abort();
        }
    }
    return 0;
}
