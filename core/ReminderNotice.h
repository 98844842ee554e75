#pragma once
// What a reminder says as a desktop notification, and what the tray icon says of the next
// event; all texts in Windows-1251.

#include <string>
#include <string_view>
#include <vector>

#include "core/EventRecord.h"
#include "core/Moment.h"
#include "core/NextEvent.h"
#include "core/ReminderRule.h"

namespace orvenda {

// "Orvenda: сейчас"
inline constexpr std::string_view kAtTimeSummary = "Orvenda: \xF1\xE5\xE9\xF7\xE0\xF1";
// "Orvenda: отложенное напоминание"
inline constexpr std::string_view kSnoozedSummary =
    "Orvenda: \xEE\xF2\xEB\xEE\xE6\xE5\xED\xED\xEE\xE5 "
    "\xED\xE0\xEF\xEE\xEC\xE8\xED\xE0\xED\xE8\xE5";
// "Следующее событие: "
inline constexpr std::string_view kNextEventTipPrefix =
    "\xD1\xEB\xE5\xE4\xF3\xFE\xF9\xE5\xE5 \xF1\xEE\xE1\xFB\xF2\xE8\xE5: ";
// "Событий нет"
inline constexpr std::string_view kNoEventsTip = "\xD1\xEE\xE1\xFB\xF2\xE8\xE9 \xED\xE5\xF2";

struct ReminderNotice {
    std::string summary;
    std::string body;       // plain text, lines ended by "\n"
    bool critical = false;  // stays until the user dismisses it
};

// The early reminder is an ordinary notification saying the lead ("Orvenda: через 15 минут");
// the at-time one, and a snoozed one, which never comes before its event's time, are critical.
// The body is "DD.MM.YYYY HH:MM theme" and, when there is content, a line break and the content
// with its CR LF made "\n".
ReminderNotice NoticeFor(std::string_view record, ReminderWhen when,
                         const ReminderSpan& lead = kDefaultLead);

// The one notice of events that passed without their at-time reminder: "Orvenda: пропущено
// событий: N", and a line "DD.MM.YYYY HH:MM theme" for each of the first kMaxMissedLines, then
// "и ещё M" for the rest. Not critical: it tells of what is over.
ReminderNotice MissedNotice(const std::vector<EventRecord>& missed);
inline constexpr std::size_t kMaxMissedLines = 10;

// A followed list that is followed no more, its file gone: its name (Windows-1251) and how many
// of its events were still to come.
struct GoneList {
    std::string name;
    std::size_t eventsAhead = 0;
};
// The missed notice with a line "Список не найден и больше не отслеживается: NAME (событий
// впереди: N)" after the events for each gone list that had events to come; when no event was
// missed its summary is "Orvenda: не найдено списков: K". Nothing to say: an empty summary.
ReminderNotice MissedNotice(const std::vector<EventRecord>& missed,
                            const std::vector<GoneList>& gone);

// "Следующее событие: DD.MM.YYYY HH:MM theme" for the event the countdown runs to, or
// "Событий нет" when eventList is empty or that event is already past at now.
std::string NextEventTip(RecordsView eventList, const NextEventChoice& choice, Moment now);

}  // namespace orvenda
