#pragma once
// A local date and time as an OLE date: days since 30 December 1899, the fraction the time of day.

#include <cstdint>

namespace orvenda {

using Moment = double;

struct DateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Whole days from 30.12.1899 to the given day (the day must exist).
std::int32_t EncodeDate(int year, int month, int day);
// Fraction of a day.
double EncodeTime(int hour, int minute, int second, int millisecond);
// Date value plus time value; for a date below 0 the time is subtracted.
Moment CombineDateTime(std::int32_t date, double time);
Moment EncodeMoment(const DateTimeParts& parts);
// The calendar parts of a moment, rounded to the millisecond.
DateTimeParts DecodeMoment(Moment m);

// Whole seconds from now to target, truncated toward zero; the difference is multiplied by
// 24, 60 and 60 in turn in double precision.
std::int64_t SecondsBetween(Moment now, Moment target);

}  // namespace orvenda
