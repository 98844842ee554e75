/*
 * Builds the texts of reminder notices and of the tray tip from event records. The functions
 * return fresh values and keep nothing between calls. One helper writes an event's heading for the
 * single notice, the missed notice and the tip, so a change to that line shows in all three. The
 * MissedNotice that takes gone lists reuses the plain one for the events and then appends its own
 * lines.
 */
#include "core/ReminderNotice.h"

namespace orvenda {
namespace {

std::string headline(std::string_view record) {
    const RecordFields fields(record);
    std::string text(fields.Date());
    text += ' ';
    text += RecordTimeText(record);
    text += ' ';
    text += fields.Theme();
    return text;
}

}  // namespace

ReminderNotice NoticeFor(std::string_view record, ReminderWhen when, const ReminderSpan& lead) {
    ReminderNotice notice;
    switch (when) {
        case ReminderWhen::Early:
            notice.summary = EarlySummary(lead);
            break;
        case ReminderWhen::AtTime:
            notice.summary = kAtTimeSummary;
            notice.critical = true;
            break;
        case ReminderWhen::Snoozed:
            notice.summary = kSnoozedSummary;
            notice.critical = true;
            break;
    }
    notice.body = headline(record);
    const std::string_view content = RecordContent(record);
    if (!content.empty()) {
        notice.body += '\n';
        // Drops a CR only when an LF follows directly: "a\r\nb" becomes "a\nb", while a lone CR
        // stays. The i + 1 test keeps a CR at the very end from reading past the content.
        for (std::size_t i = 0; i < content.size(); ++i) {
            if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') {
                continue;
            }
            notice.body += content[i];
        }
    }
    return notice;
}

ReminderNotice MissedNotice(const std::vector<EventRecord>& missed) {
    ReminderNotice notice;
    // "Orvenda: пропущено событий: "
    notice.summary =
        "Orvenda: \xEF\xF0\xEE\xEF\xF3\xF9\xE5\xED\xEE \xF1\xEE\xE1\xFB\xF2\xE8\xE9: " +
        std::to_string(missed.size());
    for (std::size_t i = 0; i < missed.size() && i < kMaxMissedLines; ++i) {
        if (i > 0) {
            notice.body += '\n';
        }
        notice.body += headline(missed[i]);
    }
    // With 12 missed events the loop lists ten and this tail says 2; with exactly ten there is no
    // tail.
    if (missed.size() > kMaxMissedLines) {
        notice.body +=
            "\n\xE8 \xE5\xF9\xB8 " + std::to_string(missed.size() - kMaxMissedLines);  // "и ещё "
    }
    return notice;
}

ReminderNotice MissedNotice(const std::vector<EventRecord>& missed,
                            const std::vector<GoneList>& gone) {
    // Points into gone rather than copying. Lists without events ahead are left out here, so they
    // count neither in the summary nor as lines.
    std::vector<const GoneList*> told;
    for (const GoneList& list : gone) {
        if (list.eventsAhead > 0) {
            told.push_back(&list);
        }
    }
    // Without this return the summary below would announce a count of 0.
    if (missed.empty() && told.empty()) {
        return {};
    }
    ReminderNotice notice;
    if (!missed.empty()) {
        notice = MissedNotice(missed);
    } else {
        // "Orvenda: не найдено списков: "
        notice.summary =
            "Orvenda: \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED\xEE \xF1\xEF\xE8\xF1\xEA\xEE\xE2: " +
            std::to_string(told.size());
    }
    for (const GoneList* list : told) {
        if (!notice.body.empty()) {
            notice.body += '\n';
        }
        // "Список не найден и больше не отслеживается: "
        notice.body +=
            "\xD1\xEF\xE8\xF1\xEE\xEA \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED \xE8 "
            "\xE1\xEE\xEB\xFC\xF8\xE5 \xED\xE5 "
            "\xEE\xF2\xF1\xEB\xE5\xE6\xE8\xE2\xE0\xE5\xF2\xF1\xFF: " +
            list->name;
        // " (событий впереди: "
        notice.body += " (\xF1\xEE\xE1\xFB\xF2\xE8\xE9 \xE2\xEF\xE5\xF0\xE5\xE4\xE8: " +
                       std::to_string(list->eventsAhead) + ")";
    }
    return notice;
}

std::string NextEventTip(RecordsView eventList, const NextEventChoice& choice, Moment now) {
    // A difference of 0 still names the event; only a moment already behind now gives the other
    // text.
    if (eventList.empty() || SecondsBetween(now, choice.moment) < 0) {
        return std::string(kNoEventsTip);
    }
    std::string tip(kNextEventTipPrefix);
    tip += headline(choice.record);
    return tip;
}

}  // namespace orvenda
