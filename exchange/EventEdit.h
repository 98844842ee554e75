#pragma once
// An edit of an event that another client made, written over the last copy the server sent:
// only what the record holds changes (the start in the event's own zone, the end moved with it,
// SUMMARY, DESCRIPTION); every other property and component stays as it came. No Qt.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Moment.h"

namespace orvenda {

// The copy with the one event edited from oldRecord (what the copy read as) to newRecord: the
// parts of the record that differ are written, the others left byte for byte. Empty when the
// copy holds no single plain event to edit or the new date or time does not convert.
std::string EditedServerCopy(std::string_view serverText, std::string_view oldRecord,
                             std::string_view newRecord, Moment now);

// One occurrence of a series as the list showed it, and what the user made of it: another
// record (an override of that occurrence), or nothing (the occurrence is excluded).
struct OccurrenceChange {
    std::string oldRecord;
    std::optional<std::string> newRecord;
};

// The series of the copy with overrides (RECURRENCE-ID) and EXDATEs for the changes; the rule
// and everything else stays. Empty when the copy holds no series or a record does not convert.
std::string SeriesWithChanges(std::string_view serverText,
                              const std::vector<OccurrenceChange>& changes, Moment now);

}  // namespace orvenda
