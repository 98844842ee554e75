#pragma once
// How long before an event its early reminder comes, and how long a snooze waits: each length
// is said once here and read by the timer, the notifications, the menus and the exported alarms.
// Texts in Windows-1251.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvenda {

// A length the user can pick, with the words that name it ("15 минут").
struct ReminderSpan {
    std::int32_t minutes = 0;
    std::string_view words;

    std::int64_t Seconds() const { return std::int64_t{minutes} * 60; }
};

inline constexpr std::array<ReminderSpan, 6> kLeadChoices{{
    {5, "5 \xEC\xE8\xED\xF3\xF2"},    // 5 минут
    {10, "10 \xEC\xE8\xED\xF3\xF2"},  // 10 минут
    {15, "15 \xEC\xE8\xED\xF3\xF2"},  // 15 минут
    {30, "30 \xEC\xE8\xED\xF3\xF2"},  // 30 минут
    {60, "1 \xF7\xE0\xF1"},           // 1 час
    {1440, "1 \xE4\xE5\xED\xFC"},     // 1 день
}};
// The lead a user who never picked one has: the first choice.
inline constexpr ReminderSpan kDefaultLead = kLeadChoices[0];

inline constexpr std::array<ReminderSpan, 3> kSnoozeChoices{{
    {5, "5 \xEC\xE8\xED\xF3\xF2"},    // 5 минут
    {15, "15 \xEC\xE8\xED\xF3\xF2"},  // 15 минут
    {60, "1 \xF7\xE0\xF1"},           // 1 час
}};

// The lead choice of minutes; a number that is none of them (a hand-edited file) is the default.
ReminderSpan LeadOfMinutes(std::int32_t minutes);
// The snooze choice of minutes, or the shortest one.
ReminderSpan SnoozeOfMinutes(std::int32_t minutes);

// "Orvenda: через 15 минут": the summary of the early reminder's notification.
std::string EarlySummary(const ReminderSpan& lead);

}  // namespace orvenda
