/*
 * Turns a number of minutes into one of the fixed choices by exact match, and builds the early
 * reminder's text from a choice's words.
 */
#include "core/ReminderLead.h"

namespace orvenda {
namespace {

template <std::size_t N>
ReminderSpan find(const std::array<ReminderSpan, N>& choices, std::int32_t minutes) {
    for (const ReminderSpan& span : choices) {
        if (span.minutes == minutes) {
            return span;
        }
    }
    // No rounding to the nearest: 20 gives the first choice, 5.
    return choices[0];
}

}  // namespace

ReminderSpan LeadOfMinutes(std::int32_t minutes) {
    return find(kLeadChoices, minutes);
}

ReminderSpan SnoozeOfMinutes(std::int32_t minutes) {
    return find(kSnoozeChoices, minutes);
}

std::string EarlySummary(const ReminderSpan& lead) {
    std::string summary = "Orvenda: \xF7\xE5\xF0\xE5\xE7 ";  // "Orvenda: через "
    summary += lead.words;
    return summary;
}

}  // namespace orvenda
