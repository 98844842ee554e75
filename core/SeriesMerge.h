#pragma once
// A series changed on two sides since they last agreed, merged occurrence by occurrence, so it
// stays one series: what each side did to an occurrence of its own is kept.

#include <optional>

#include "core/EventRecord.h"
#include "core/RepeatSeries.h"

namespace orvenda {

struct SeriesMerge {
    RepeatSeries merged;
    // Occurrences this side edited that the other side changed otherwise (or that the merged
    // rule no longer has): the other side's stays in the series, ours comes in as an event.
    RecordList keptHere;
    // The first record or the rule changed on both sides, each otherwise: the other side's
    // stands, as it does for the occurrences.
    bool bothChangedTheSeries = false;
};

// base: the series as both sides last had it; here and there: as each has it now. The merged
// series reaches as far as here's.
SeriesMerge MergeSeries(const RepeatSeries& base, const RepeatSeries& here,
                        const RepeatSeries& there);

}  // namespace orvenda
