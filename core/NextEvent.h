#pragma once
// Which event the reminder counts down to: the nearest one not yet past.

#include <string>

#include "core/EventRecord.h"
#include "core/Moment.h"
#include "core/RecordStore.h"

namespace orvenda {

struct NextEventChoice {
    Moment moment = 0.0;  // NextEventMoment
    std::string record;   // NextEventRecord: a copy of the chosen text
};

// Empty list: choice unchanged. Otherwise starts from record 0 and takes each record ahead
// (remaining time >= 0) that is strictly nearer. When a record's moment fails to convert the
// ConversionError propagates and choice holds what was chosen among the records before it.
// Over a RecordStore the moments parsed at its last change are used, so choosing again over an
// unchanged list parses nothing.
void ChooseNextEvent(RecordsView list, Moment now, NextEventChoice& choice);

}  // namespace orvenda
