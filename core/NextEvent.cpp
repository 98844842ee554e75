#include "core/NextEvent.h"

#include <cstddef>

#include "core/Conversions.h"

namespace orvenda {

void ChooseNextEvent(const RecordList& list, Moment now, NextEventChoice& choice) {
    if (list.empty()) {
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
