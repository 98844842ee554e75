/*
 * Builds event records and reads their fields back by position or by the first "$$". ComposeRecord
 * writes the layout that the readers rely on, and they cut it through TakeChars, which clamps its
 * arguments, so a short record gives a shorter or empty view instead of an exception. Views point
 * into the record and last only while it lives unchanged; functions returning a string own their
 * text.
 */
#include "core/EventRecord.h"

#include <limits>

namespace orvenda {

std::string_view TakeChars(std::string_view text, std::int64_t s, std::int64_t n) {
    const auto length = static_cast<std::int64_t>(text.size());
    if (length == 0 || n < 0 || s > length) {
        return {};
    }
    if (s < 1) {
        s = 1;
    }
    // Counts from s to the end, s included: "abc" with s = 2 and n = 5 leaves 2 and gives "bc".
    // Comparing n, not s + n, keeps RecordContent's largest int64 from overflowing.
    const std::int64_t remaining = length - s + 1;
    return text.substr(static_cast<std::size_t>(s - 1),
                       static_cast<std::size_t>(n < remaining ? n : remaining));
}

std::int64_t SeparatorPos(std::string_view r) {
    const auto found = r.find(RecordSeparator);
    return found == std::string_view::npos ? 0 : static_cast<std::int64_t>(found) + 1;
}

// The parts go in unchecked: two-byte day, month, hour and minute and a four-byte year are what
// put the theme at 26.
EventRecord ComposeRecord(std::string_view day, std::string_view month, std::string_view year,
                          std::string_view hour, std::string_view minute, std::string_view theme,
                          std::string_view content) {
    constexpr std::string_view kGap = "     ";
    EventRecord r;
    r.reserve(day.size() + month.size() + year.size() + hour.size() + minute.size() + theme.size() +
              content.size() + 2 * kGap.size() + 5);
    r.append(day).append(".").append(month).append(".").append(year).append(kGap);
    r.append(hour).append(":").append(minute).append(kGap);
    r.append(theme).append(RecordSeparator).append(content);
    return r;
}

std::string_view RecordHeading(std::string_view r) {
    return TakeChars(r, 1, SeparatorPos(r) - 1);
}

std::string_view RecordContent(std::string_view r) {
    return TakeChars(r, SeparatorPos(r) + 2, std::numeric_limits<std::int64_t>::max());
}

std::string_view RecordTheme(std::string_view r) {
    // A separator at 29 gives a theme of 3 bytes; none, or one before 26, gives a negative length
    // and so an empty theme.
    return TakeChars(r, kRecordThemePos, SeparatorPos(r) - kRecordThemePos);
}

std::string RecordTimeText(std::string_view r) {
    std::string t(RecordHour(r));
    t += ':';
    t += RecordMinute(r);
    return t;
}

std::string RecordJoinedDateText(std::string_view r) {
    std::string t(RecordDay(r));
    t += '.';
    t += RecordMonth(r);
    t += '.';
    t += RecordYear(r);
    return t;
}

std::string ReminderText(std::string_view r) {
    const std::string_view heading = RecordHeading(r);
    const std::string_view content = RecordContent(r);
    std::string t;
    t.reserve(heading.size() + 3 + content.size());
    t.append(heading).append("   ").append(content);
    return t;
}

bool ThemePrefixMatch(std::string_view r, std::string_view q) {
    // An empty q matches every record.
    return TakeChars(r, kRecordThemePos, static_cast<std::int64_t>(q.size())) == q;
}

std::string RecordFields::MomentText() const {
    std::string t(Date());
    t.append(RecordSpanText(r_, kRecordBlankAndTime)).append(":00");
    return t;
}

}  // namespace orvenda
