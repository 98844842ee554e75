#include "core/Snooze.h"

#include <algorithm>

namespace orvenda {

NoticeTicket SnoozeBook::Remember(EventRecord record) {
    const NoticeTicket ticket = nextTicket_++;
    notices_.emplace(ticket, std::move(record));
    // Notifications the user never answers must not pile up for a program left running for
    // months; the oldest ones are long gone from the screen.
    while (notices_.size() > kMaxNotices) {
        notices_.erase(notices_.begin());
    }
    return ticket;
}

std::optional<EventRecord> SnoozeBook::RecordOf(NoticeTicket ticket) const {
    const auto it = notices_.find(ticket);
    if (it == notices_.end()) {
        return std::nullopt;
    }
    return it->second;
}

bool SnoozeBook::Press(NoticeTicket ticket, Moment now, ReminderSpan span) {
    const auto it = notices_.find(ticket);
    if (it == notices_.end()) {
        return false;
    }
    Snoozed s{now + static_cast<double>(span.Seconds()) / 86400.0, std::move(it->second)};
    notices_.erase(it);
    const auto at = std::upper_bound(snoozed_.begin(), snoozed_.end(), s.due,
                                     [](Moment due, const Snoozed& o) { return due < o.due; });
    snoozed_.insert(at, std::move(s));
    return true;
}

void SnoozeBook::Forget(NoticeTicket ticket) {
    notices_.erase(ticket);
}

std::vector<EventRecord> SnoozeBook::TakeDue(Moment now, RecordsView eventList) {
    std::vector<EventRecord> due;
    std::size_t taken = 0;
    while (taken < snoozed_.size() && snoozed_[taken].due <= now) {
        EventRecord& record = snoozed_[taken].record;
        // An edit gives the record a new text (or leaves it as it was, which changes nothing
        // the reminder would say); a delete or another list takes it away.
        if (std::find(eventList.begin(), eventList.end(), record) != eventList.end()) {
            due.push_back(std::move(record));
        }
        ++taken;
    }
    snoozed_.erase(snoozed_.begin(), snoozed_.begin() + static_cast<std::ptrdiff_t>(taken));
    return due;
}

}  // namespace orvenda
