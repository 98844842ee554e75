#pragma once
// Snoozing a reminder that went out as a desktop notification: each notification can be
// snoozed once and gives one more reminder of its event as long after the press as the user
// picked, unless the event's record has been deleted or changed by then.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/EventRecord.h"
#include "core/Moment.h"
#include "core/RecordStore.h"
#include "core/ReminderLead.h"

namespace orvenda {

using NoticeTicket = std::uint64_t;

class SnoozeBook {
  public:
    // A reminder of record went out as a notification: the ticket that names it from now on.
    // Only the latest kMaxNotices tickets are kept; older ones snooze nothing any more.
    NoticeTicket Remember(EventRecord record);
    // The record a notification was sent for, while its ticket is kept.
    std::optional<EventRecord> RecordOf(NoticeTicket ticket) const;
    // The snooze of ticket pressed at now: one reminder due the span later. False, and nothing
    // due, when the ticket is unknown or was already pressed.
    bool Press(NoticeTicket ticket, Moment now, ReminderSpan span = kSnoozeChoices[0]);
    // The notification is gone without a snooze: its ticket names nothing any more.
    void Forget(NoticeTicket ticket);
    // The snoozed reminders due at now whose record still stands in eventList as it was, in
    // the order they fall due; every due one, given or dropped, is taken out.
    std::vector<EventRecord> TakeDue(Moment now, RecordsView eventList);
    // Snoozed reminders not yet due (for tests).
    std::size_t Waiting() const { return snoozed_.size(); }
    // When the first of them falls due.
    std::optional<Moment> NextDue() const {
        return snoozed_.empty() ? std::nullopt : std::optional(snoozed_.front().due);
    }

    static constexpr std::size_t kMaxNotices = 256;

  private:
    struct Snoozed {
        Moment due = 0.0;
        EventRecord record;
    };
    std::map<NoticeTicket, EventRecord> notices_;
    std::vector<Snoozed> snoozed_;  // in the order of their due moments
    NoticeTicket nextTicket_ = 1;
};

}  // namespace orvenda
