#pragma once
// Texts to calendar values and numbers; each failure throws ConversionError with its message.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/Moment.h"

namespace orvenda {

// "DD.MM.YYYY" -> date value; else "'%s' is not a valid date".
std::int32_t DateFromText(std::string_view t);
// "HH:MM" -> fraction of a day; else "'%s' is not a valid time".
double TimeFromText(std::string_view t);
// "DD.MM.YYYY HH:MM:SS" -> Moment; else "'%s' is not a valid date and time".
Moment MomentFromText(std::string_view t);
// MomentFromText of characters 1-10, 15-20 and ":00" joined.
Moment RecordMoment(std::string_view r);
// The same conversions without throwing, for loops over many records: false where the
// throwing form would fail, else the identical value.
bool TryDateFromText(std::string_view t, std::int32_t& date);
bool TryTimeFromText(std::string_view t, double& time);
bool TryMomentFromText(std::string_view t, Moment& moment);
bool TryRecordMoment(std::string_view r, Moment& moment);
// Whether the characters a record's moment needs beyond its date and time fields stand as it
// needs them (the length, the dots, the blank before the time, the colon). TryRecordMoment
// holds exactly where this holds and both TryRecordSortDate and TryRecordSortMinutes do; its
// moment is then MomentOfDateAndMinutes of their values.
bool RecordMomentJoinsHold(std::string_view r);
Moment MomentOfDateAndMinutes(std::int32_t date, int minutes);
// The ordering's date of a record, DateFromText of RecordJoinedDateText, read in place.
bool TryRecordSortDate(std::string_view r, std::int32_t& date);
// The ordering's time of a record, TimeFromText of RecordTimeText, as minutes of the day.
bool TryRecordSortMinutes(std::string_view r, int& minutes);

// Optional sign and decimal digits (or hex after "$", "x", "X", "0x", "0X"), 32-bit signed;
// else "'%s' is not a valid integer value".
std::int32_t StrToInt(std::string_view t);
// The same rule without the error: nothing when the text is not such a number.
std::optional<std::int32_t> TryStrToInt(std::string_view t);

}  // namespace orvenda
