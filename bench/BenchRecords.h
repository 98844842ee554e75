#pragma once
// The list the window and filter benchmarks work on: a million events in order.

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

#include "core/EventRecord.h"
#include "core/Moment.h"

namespace orvenda::bench {

// 250 events a day from 1 January 2030, about eleven years, each with a two-line content. The
// themes begin with Latin and Windows-1251 capitals alike, so a one-letter find keeps a few
// percent of the list.
inline RecordList MakeRecords(int count = 1'000'000) {
    static const char* const kThemes[] = {"Meeting",
                                          "Call",
                                          "Doctor",
                                          "Birthday",
                                          "Report",
                                          "Lunch",
                                          "Training",
                                          "Payment",
                                          "Review",
                                          "Visit",
                                          "\xC2\xF1\xF2\xF0\xE5\xF7\xE0",
                                          "\xC7\xE2\xEE\xED\xEE\xEA",
                                          "\xCF\xEE\xEA\xF3\xEF\xEA\xE8",
                                          "Gym",
                                          "Exam",
                                          "Flight",
                                          "Interview",
                                          "Airport",
                                          "Dentist",
                                          "Party"};
    constexpr int kEventsPerDay = 250;
    const std::int32_t firstDay = EncodeDate(2030, 1, 1);
    RecordList records;
    records.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
        const DateTimeParts day = DecodeMoment(firstDay + index / kEventsPerDay);
        const int minuteOfDay = (index % kEventsPerDay) * (24 * 60) / kEventsPerDay;
        char head[32];
        std::snprintf(head, sizeof head, "%02d.%02d.%04d     %02d:%02d     ", day.day, day.month,
                      day.year, minuteOfDay / 60, minuteOfDay % 60);
        EventRecord r = head;
        r += kThemes[index % std::size(kThemes)];
        r += "$$";
        r += "Content of event number " + std::to_string(index) + "\r\nsecond line";
        records.push_back(std::move(r));
    }
    return records;
}

}  // namespace orvenda::bench
