#include "core/NextEvent.h"

#include <cstddef>

#include "core/Conversions.h"

namespace orvenda {

namespace {

// The same choice from the moments the store works out from its keys (NaN where one fails).
void chooseFromMoments(const RecordStore& store, Moment now, NextEventChoice& choice) {
    if (store.MomentsAscending()) {
        // Ascending moments give ascending differences: the scan would take the first record
        // not past, and stay on record 0 when every one is past.
        std::size_t low = 0;
        std::size_t high = store.Size();
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (store.MomentAt(middle) - now < 0) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        const std::size_t chosen = low == store.Size() ? 0 : low;
        choice.moment = store.MomentAt(chosen);
        choice.record = store[chosen];
        return;
    }
    const RecordStore::MomentSummary& summary = store.Summary();
    if (summary.firstFailure == 0) {
        RecordMoment(store[0]);  // throws the record's own message; the choice stays
    }
    const std::size_t end = summary.firstFailure;
    std::size_t chosen = 0;
    Moment chosenMoment = store.MomentAt(0);
    // A difference rounds monotonically, so when even the latest moment is past, every one is
    // and the choice stays on record 0 without a look at the others.
    if (summary.latest - now >= 0) {
        double remaining = chosenMoment - now;
        for (std::size_t i = 1; i < end; ++i) {
            const double m = store.MomentAt(i);
            const double d = m - now;
            if (d >= 0 && (remaining < 0 || d < remaining)) {
                chosen = i;
                chosenMoment = m;
                remaining = d;
            }
        }
    }
    choice.moment = chosenMoment;
    choice.record = store[chosen];
    if (end < store.Size()) {
        RecordMoment(store[end]);  // throws the record's own message
    }
}

}  // namespace

void ChooseNextEvent(RecordsView list, Moment now, NextEventChoice& choice) {
    if (list.empty()) {
        return;
    }
    if (const RecordStore* store = list.Store()) {
        chooseFromMoments(*store, now, choice);
        return;
    }
    // The choice is kept as a position while scanning; the text is copied once, at the end or
    // just before a failing record's error goes on.
    Moment chosenMoment = RecordMoment(list[0]);
    std::size_t chosen = 0;
    double remaining = chosenMoment - now;
    // Record 0 never replaces itself, so the scan goes on from record 1.
    for (std::size_t i = 1; i < list.size(); ++i) {
        Moment moment = 0.0;
        if (!TryRecordMoment(list[i], moment)) {
            choice.moment = chosenMoment;
            choice.record = list[chosen];
            moment = RecordMoment(list[i]);  // throws the record's own message
        }
        const double d = moment - now;
        if (d >= 0 && (remaining < 0 || d < remaining)) {
            chosen = i;
            chosenMoment = moment;
            remaining = d;
        }
    }
    choice.moment = chosenMoment;
    choice.record = list[chosen];
}

}  // namespace orvenda
