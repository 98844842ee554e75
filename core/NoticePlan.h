#pragma once
// Which desktop notifications of a whole list fall due at a tick. Unlike the box, sound and
// program, which follow the one chosen event, every event gets its early and its at-time
// notification: events at the same moment, and events closer together than the lead.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/EventRecord.h"
#include "core/Moment.h"
#include "core/RecordStore.h"
#include "core/ReminderLead.h"
#include "core/ReminderRule.h"

namespace orvenda {

struct DueNotice {
    EventRecord record;
    ReminderWhen when = ReminderWhen::AtTime;
};

class NoticePlan {
  public:
    // The notifications due at now, in the order of their marks. A mark (the lead before an
    // event, and its moment) is due on the tick whose SecondsLeft reaches it: exactly, on the
    // first tick after the plan starts, or stepped over since the tick before, as the chosen
    // event's reminders are. An early mark stepped over together with the event's moment gives
    // only the at-time one. Each mark is given once, however the clock moves; a tick before the
    // last one (the clock set back) gives nothing it already gave. listGeneration tells when
    // list changed; lines whose date or time does not convert have no marks.
    std::vector<DueNotice> Tick(RecordsView list, std::uint64_t listGeneration, Moment now,
                                const ReminderSpan& lead);
    // Notifications turned off: the next tick starts afresh, as a new plan.
    void Reset();

  private:
    struct Mark {
        Moment at;  // when SecondsLeft reaches the mark's seconds
        std::uint32_t index;
        ReminderWhen when;
    };
    void rebuild(RecordsView list, std::int64_t leadSeconds);

    std::vector<Mark> marks_;      // by at
    std::vector<Moment> moments_;  // of each record, when it converts
    std::optional<std::uint64_t> generation_;
    std::int64_t leadSeconds_ = -1;
    std::optional<Moment> last_;  // the tick before
    // Marks given: the record, its moment and the kind. Kept a day past the moment, so a clock
    // set back by less than that repeats nothing.
    std::set<std::tuple<Moment, std::string, int>> given_;
};

}  // namespace orvenda
