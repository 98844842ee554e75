#pragma once
// The reminder service's schedule of a list file, read a piece at a time so a large file is
// never held whole.

#include <string>
#include <string_view>

#include "core/EventSchedule.h"

namespace orvenda {

// The schedule of the file at path, events before from left out; empty when it cannot be read.
EventSchedule ReadEventSchedule(const std::string& path, Moment from);

// Whether a line of the list file at path is record, byte for byte (a piece at a time too);
// false when the file cannot be read.
bool ListFileHolds(const std::string& path, std::string_view record);

}  // namespace orvenda
