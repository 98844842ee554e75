#pragma once
// The reminder service's view of a list file, derived from the records the list file's one
// reader gives, so the service and the window read every file alike; read a piece at a time so a
// large file is never held whole.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/EventRecord.h"
#include "core/EventSchedule.h"

namespace orvenda {

// The schedule of the file at path, events before from left out; empty when it cannot be read
// (a pipe or device included, without waiting for it).
EventSchedule ReadEventSchedule(const std::string& path, Moment from);

// The record on the line of event, read back from the file; none when that line is gone or no
// longer holds an event at the event's moment.
std::optional<EventRecord> ReadScheduledRecord(const std::string& path,
                                               const EventSchedule::Event& event);
// The records of schedule's events whose moment lies in (since, now], read back from the file
// at path it was read from, in the schedule's order of moments.
std::vector<EventRecord> PassedInSchedule(const std::string& path, const EventSchedule& schedule,
                                          Moment since, Moment now);
// The events of the list files at paths whose moment lies in (since, now], in each file's
// order of moments.
std::vector<EventRecord> PassedInListFiles(const std::vector<std::string>& paths, Moment since,
                                           Moment now);

// Whether a record of the list file at path, as its reader gives it, is record byte for byte;
// false when the file cannot be read.
bool ListFileHolds(const std::string& path, std::string_view record);

}  // namespace orvenda
