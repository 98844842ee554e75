/*
 * Builds the texts of notifications and of the tray tip from event records. The three public
 * functions take their event line from headline, so an event reads alike wherever it is named.
 * Each works from its arguments alone and keeps nothing between calls.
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
        for (std::size_t i = 0; i < content.size(); ++i) {
            // Just the CR of a CR LF pair is dropped; a lone CR stays, and the index test keeps a
            // CR in last place from reading past the end.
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
    // With 12 missed events, 10 lines are written and the rest is given as 2; with exactly 10 no
    // such line is added.
    if (missed.size() > kMaxMissedLines) {
        notice.body +=
            "\n\xE8 \xE5\xF9\xB8 " + std::to_string(missed.size() - kMaxMissedLines);  // "и ещё "
    }
    return notice;
}

std::string NextEventTip(RecordsView eventList, const NextEventChoice& choice, Moment now) {
    // A difference of 0 still names the event; only a negative one counts as past.
    if (eventList.empty() || SecondsBetween(now, choice.moment) < 0) {
        return std::string(kNoEventsTip);
    }
    std::string tip(kNextEventTipPrefix);
    tip += headline(choice.record);
    return tip;
}

}  // namespace orvenda
