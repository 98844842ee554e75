#include "core/Moment.h"

#include <chrono>
#include <cmath>
#include <limits>

namespace orvenda {

namespace {

using namespace std::chrono;

constexpr sys_days kOleEpoch = sys_days{year{1899} / December / 30};
constexpr std::int64_t kMsPerDay = 86400000;
// Date values of 1 January 0001 and 31 December 9999, the calendar the program knows.
constexpr std::int32_t kFirstDate = -693593;
constexpr std::int32_t kLastDate = 2958465;

}  // namespace

std::int32_t EncodeDate(int y, int m, int d) {
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(m)},
                             day{static_cast<unsigned>(d)}};
    return static_cast<std::int32_t>((sys_days{ymd} - kOleEpoch).count());
}

double EncodeTime(int hour, int minute, int second, int millisecond) {
    const std::int64_t ms = std::int64_t{hour} * 3600000 + std::int64_t{minute} * 60000 +
                            std::int64_t{second} * 1000 + millisecond;
    return static_cast<double>(ms) / static_cast<double>(kMsPerDay);
}

Moment CombineDateTime(std::int32_t date, double time) {
    return date < 0 ? static_cast<double>(date) - time : static_cast<double>(date) + time;
}

Moment EncodeMoment(const DateTimeParts& parts) {
    return CombineDateTime(EncodeDate(parts.year, parts.month, parts.day),
                           EncodeTime(parts.hour, parts.minute, parts.second, parts.millisecond));
}

DateTimeParts DecodeMoment(Moment m) {
    // Values outside the calendar (or NaN) are pinned to its ends so the parts always exist.
    if (std::isnan(m)) {
        m = 0.0;
    }
    const double low = kFirstDate - 1.0 + 1.0 / kMsPerDay;  // last millisecond of 1 January 0001
    const double high = kLastDate + 1.0 - 1.0 / kMsPerDay;  // last millisecond of 31 December 9999
    m = m < low ? low : (m > high ? high : m);

    // A negative moment is the date minus the time: its magnitude splits into whole days and
    // the time of day, both counted away from day 0.
    const bool negative = m < 0.0;
    std::int64_t total = std::llround((negative ? -m : m) * static_cast<double>(kMsPerDay));
    std::int64_t date = total / kMsPerDay;
    std::int64_t ms = total % kMsPerDay;
    if (negative) {
        date = -date;
    }
    if (date > kLastDate || date < kFirstDate) {  // rounded past the calendar's last millisecond
        date = date > kLastDate ? kLastDate : kFirstDate;
        ms = kMsPerDay - 1;
    }

    const year_month_day ymd{kOleEpoch + days{date}};
    DateTimeParts parts;
    parts.year = static_cast<int>(ymd.year());
    parts.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    parts.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    parts.hour = static_cast<int>(ms / 3600000);
    parts.minute = static_cast<int>(ms / 60000 % 60);
    parts.second = static_cast<int>(ms / 1000 % 60);
    parts.millisecond = static_cast<int>(ms % 1000);
    return parts;
}

std::int64_t SecondsBetween(Moment now, Moment target) {
    double seconds = target - now;
    seconds *= 24;
    seconds *= 60;
    seconds *= 60;
    // NaN counts as long past; values beyond the 64-bit range are pinned to its ends.
    if (std::isnan(seconds)) {
        return std::numeric_limits<std::int64_t>::min();
    }
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (seconds >= kLimit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (seconds < -kLimit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(seconds);
}

}  // namespace orvenda
