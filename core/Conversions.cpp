#include "core/Conversions.h"

#include <cstdint>
#include <optional>
#include <string>

#include "core/ConversionError.h"
#include "core/EventRecord.h"

namespace orvenda {

namespace {

// Accepted forms: DD.MM.YYYY, HH:MM, and DD.MM.YYYY, one or more spaces, HH:MM:SS, every field
// in exactly these widths of decimal digits. Anything else fails: a lenient reading could turn
// a damaged line into some other real date.

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int twoDigits(const char* p) {
    return (p[0] - '0') * 10 + (p[1] - '0');
}

int daysInMonth(int year, int month) {
    static constexpr signed char kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month == 2 && leap ? 29 : kLengths[month - 1];
}

// Day at p[0..1], month at p[3..4], year at p[6..9]; the bytes between are not looked at.
bool dateFields(const char* p, std::int32_t& date) {
    if (!isDigit(p[0]) || !isDigit(p[1]) || !isDigit(p[3]) || !isDigit(p[4]) || !isDigit(p[6]) ||
        !isDigit(p[7]) || !isDigit(p[8]) || !isDigit(p[9])) {
        return false;
    }
    const int day = twoDigits(p);
    const int month = twoDigits(p + 3);
    const int year = twoDigits(p + 6) * 100 + twoDigits(p + 8);
    if (year < 1 || month < 1 || month > 12 || day < 1) {
        return false;
    }
    if (day > daysInMonth(year, month)) {
        return false;
    }
    date = EncodeDate(year, month, day);
    return true;
}

// Hour at p[0..1], minute at p[3..4].
bool minutesFields(const char* p, int& minutes) {
    if (!isDigit(p[0]) || !isDigit(p[1]) || !isDigit(p[3]) || !isDigit(p[4])) {
        return false;
    }
    const int hour = twoDigits(p);
    const int minute = twoDigits(p + 3);
    if (hour > 23 || minute > 59) {
        return false;
    }
    minutes = hour * 60 + minute;
    return true;
}

bool isDateForm(std::string_view t) {
    return t.size() == 10 && t[2] == '.' && t[5] == '.';
}

bool momentParts(std::string_view t, std::int32_t& date, double& time) {
    if (t.size() < 19 || t[2] != '.' || t[5] != '.' || !dateFields(t.data(), date)) {
        return false;
    }
    const std::size_t timeAt = t.size() - 8;
    for (std::size_t i = 10; i < timeAt; ++i) {
        if (t[i] != ' ') {
            return false;
        }
    }
    const char* p = t.data() + timeAt;
    int minutes = 0;
    if (p[2] != ':' || p[5] != ':' || !minutesFields(p, minutes) || !isDigit(p[6]) ||
        !isDigit(p[7])) {
        return false;
    }
    const int second = twoDigits(p + 6);
    if (second > 59) {
        return false;
    }
    time = EncodeTime(minutes / 60, minutes % 60, second, 0);
    return true;
}

[[noreturn]] void fail(std::string_view t, const char* what) {
    std::string message;
    message.reserve(t.size() + 40);
    message.append("'").append(t).append("' is not a valid ").append(what);
    throw ConversionError(message);
}

}  // namespace

bool TryDateFromText(std::string_view t, std::int32_t& date) {
    return isDateForm(t) && dateFields(t.data(), date);
}

bool TryTimeFromText(std::string_view t, double& time) {
    int minutes = 0;
    if (t.size() != 5 || t[2] != ':' || !minutesFields(t.data(), minutes)) {
        return false;
    }
    time = EncodeTime(minutes / 60, minutes % 60, 0, 0);
    return true;
}

bool TryMomentFromText(std::string_view t, Moment& moment) {
    std::int32_t date = 0;
    double time = 0.0;
    if (!momentParts(t, date, time)) {
        return false;
    }
    moment = CombineDateTime(date, time);
    return true;
}

// The record's date and time are read with the parsers of the texts "DD.MM.YYYY" and "HH:MM".
static_assert(kRecordMonth.pos - kRecordDate.pos == 3 && kRecordYear.pos - kRecordDate.pos == 6 &&
              kRecordDay.pos == kRecordDate.pos);
static_assert(kRecordHour.pos == kRecordTime.pos && kRecordMinute.pos - kRecordTime.pos == 3 &&
              kRecordBlankAndTime.End() == kRecordTime.End());

bool RecordMomentJoinsHold(std::string_view r) {
    // The joined text (RecordFields::MomentText) can be a valid date and time only when it has
    // all 19 characters, i.e. DD.MM.YYYY, the blank before the time and HH:MM.
    return r.size() >= kRecordTime.End() && r[kRecordDay.End()] == '.' &&
           r[kRecordMonth.End()] == '.' && r[kRecordBlankAndTime.Begin()] == ' ' &&
           r[kRecordHour.End()] == ':';
}

Moment MomentOfDateAndMinutes(std::int32_t date, int minutes) {
    return CombineDateTime(date, EncodeTime(minutes / 60, minutes % 60, 0, 0));
}

bool TryRecordMoment(std::string_view r, Moment& moment) {
    if (!RecordMomentJoinsHold(r)) {
        return false;
    }
    std::int32_t date = 0;
    int minutes = 0;
    if (!dateFields(r.data() + kRecordDate.Begin(), date) ||
        !minutesFields(r.data() + kRecordTime.Begin(), minutes)) {
        return false;
    }
    moment = MomentOfDateAndMinutes(date, minutes);
    return true;
}

bool TryRecordSortDate(std::string_view r, std::int32_t& date) {
    // Day, month and year are taken from 1-2, 4-5 and 7-10 and joined with "."; the join has
    // the fixed form only when all three are whole, and the record's own bytes 3 and 6 drop out.
    return r.size() >= kRecordDate.End() && dateFields(r.data() + kRecordDate.Begin(), date);
}

bool TryRecordSortMinutes(std::string_view r, int& minutes) {
    return r.size() >= kRecordTime.End() && minutesFields(r.data() + kRecordTime.Begin(), minutes);
}

std::int32_t DateFromText(std::string_view t) {
    std::int32_t date = 0;
    if (!TryDateFromText(t, date)) {
        fail(t, "date");
    }
    return date;
}

double TimeFromText(std::string_view t) {
    double time = 0.0;
    if (!TryTimeFromText(t, time)) {
        fail(t, "time");
    }
    return time;
}

Moment MomentFromText(std::string_view t) {
    Moment moment = 0.0;
    if (!TryMomentFromText(t, moment)) {
        fail(t, "date and time");
    }
    return moment;
}

Moment RecordMoment(std::string_view r) {
    Moment moment = 0.0;
    if (TryRecordMoment(r, moment)) {
        return moment;
    }
    return MomentFromText(RecordFields(r).MomentText());
}

std::optional<std::int32_t> TryStrToInt(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && t[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < t.size() && (t[i] == '$' || t[i] == 'x' || t[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i == t.size()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        unsigned digit = 0;
        if (isDigit(c)) {
            digit = static_cast<unsigned>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        value = value * (hex ? 16 : 10) + digit;
        if (value > 0xFFFFFFFFull) {
            return std::nullopt;
        }
    }
    if (hex) {
        // The digits are a 32-bit pattern; a "-" negates the number it stands for.
        const auto pattern = static_cast<std::uint32_t>(value);
        return static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
    }
    if (value > (negative ? 2147483648ull : 2147483647ull)) {
        return std::nullopt;
    }
    const auto magnitude = static_cast<std::int64_t>(value);
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::int32_t StrToInt(std::string_view t) {
    const auto value = TryStrToInt(t);
    if (!value) {
        fail(t, "integer value");
    }
    return *value;
}

}  // namespace orvenda
