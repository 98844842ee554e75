#pragma once
// The reminder service's view of one list file: for each event only its moment and where its
// line lies in the file, in the order of the moments, so a million events cost a few bytes each
// and the next due moment is one search away. The texts are read back from the file when due.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/EventRecord.h"
#include "core/Moment.h"
#include "core/RecordStore.h"
#include "core/ReminderLead.h"
#include "core/ReminderRule.h"

namespace orvenda {

// A mark of an event (its early one, the lead before it, or its moment itself) is reached at
// now when SecondsLeft there reads target or less while it is still above the mark's floor:
// on the first tick (before none) only exactly; after the tick before, when that tick still
// read more than target. An early mark whose event has come is not reached: the at-time one
// says it.
bool MarkReached(std::optional<Moment> before, Moment now, Moment event, std::int64_t target,
                 ReminderWhen when);

// A step of the clock from before to now that passes the moments of several events (a wake, the
// clock set ahead) reminds of the latest of them, late, as a tick does; the events it passed
// before that one are over and are told as missed instead. These are the records of list with
// such a moment; a step shorter than a minute cannot pass two moments and reads nothing.
std::vector<EventRecord> PassedBeforeLatest(RecordsView list, std::optional<Moment> before,
                                            Moment now);

class EventSchedule {
  public:
    struct Event {
        // A line this long or longer is kept as this long: its end is found by reading on.
        static constexpr std::uint32_t kLongLine = 0xFFFFFF;
        Moment moment = 0.0;
        std::uint64_t place = 0;  // offset of its line in the file << 24 | the line's length
        std::uint64_t Offset() const { return place >> 24; }
        std::uint32_t Length() const { return static_cast<std::uint32_t>(place & kLongLine); }
    };
    struct Due {
        Event event;
        ReminderWhen when = ReminderWhen::AtTime;
    };

    EventSchedule() = default;
    // Takes a record of the list file as the list file's reader gives it, with where its line
    // stands in the file (offset and length, its line end left out); a record whose date or
    // time does not convert, or whose moment lies before from, has no event. Finish orders the
    // events once all are taken.
    void Add(std::string_view record, std::uint64_t offset, std::uint64_t length, Moment from);
    void Finish();

    std::size_t Size() const { return events_.size(); }
    // The marks reached at now after the tick before (see MarkReached), in the order of their
    // moments, early ones first.
    std::vector<Due> DueAt(std::optional<Moment> before, Moment now,
                           const ReminderSpan& lead) const;
    // The first moment after now at which a mark is reached; none when no event lies ahead.
    std::optional<Moment> NextDue(Moment now, const ReminderSpan& lead) const;
    // The events whose moment lies in (since, now]: passed between the two.
    std::vector<Event> PassedBetween(Moment since, Moment now) const;

  private:
    std::vector<Event> events_;  // by moment, file order within a moment
};

// The moment of the latest at-time mark among marks (see PassedBeforeLatest); -infinity when
// there is none.
Moment LatestAtTimeMark(const std::vector<EventSchedule::Due>& marks);

}  // namespace orvenda
