#pragma once
// Quick entry: a phrase in plain Russian ("завтра в 15 врач") read into an event's day, time,
// theme and, where it says so, a whole day, an end and a repeat. The phrase is Windows-1251
// bytes, as the record's texts are; the theme and content come back as typed, in those bytes;
// the preview and the refusal are UTF-8, as the window and the terminal show them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/EditorRules.h"
#include "core/Moment.h"
#include "core/RepeatRule.h"

namespace orvenda {

struct QuickPhrase {
    // A day, a time, a span or a repeat was found; otherwise only the theme is known.
    bool understood = false;
    // Why the phrase names no event ("Такой даты нет: «31 февраля»"), UTF-8; empty when it does.
    std::string refusal;
    std::int32_t date = 0;  // the (first) day, a date value
    int minutes = 0;        // the start, minutes after midnight; 0 for a whole day
    bool wholeDay = false;
    std::optional<int> endMinutes;        // the end, minutes after midnight of endDate or date
    std::optional<std::int32_t> endDate;  // the last day, when the event runs past its first
    std::optional<RepeatRule> repeat;
    std::string theme;    // what is left of the first line, trimmed, as typed
    std::string content;  // the lines after the first, line breaks as CR LF
    // What the phrase left open and how it was read, UTF-8, for the preview.
    std::vector<std::string> assumed;
};

// Reads the phrase at now. Ambiguity goes toward the future: a time already past today with no
// day named is tomorrow's, "в 3" is the next 3:00 or 15:00 to come, a day and month without a
// year the next such day. A day that does not exist gives a refusal and nothing understood.
// Any bytes of any length are taken, in time linear in their length.
QuickPhrase ParseQuickPhrase(std::string_view phrase, Moment now);

// "Вт 05.01.2027 15:00 — врач", with "весь день", "до 16:30", "каждую неделю" where the phrase
// says so and what was assumed in brackets; the refusal, or that nothing was understood. UTF-8.
std::string QuickPreview(const QuickPhrase& quick);

// The editor's fields of what was understood (the record holds no whole day nor end: a whole
// day starts at 00:00). A phrase not understood gives now's preset with the theme filled.
EditorFields QuickFields(const QuickPhrase& quick, Moment now);

}  // namespace orvenda
