/*
 * Keeps the moments of a list's events in a sorted vector and finds by binary search which
 * reminder marks a clock tick reaches, when the next one falls and which events lie between two
 * moments. Add fills the vector in file order and Finish sorts it, so Finish must run after the
 * last Add and before any search. MarkReached is the one test of whether a mark counts; DueAt
 * applies it to the few events near the tick, PassedBeforeLatest to a whole list of records.
 */
#include "core/EventSchedule.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <tuple>

#include "core/Conversions.h"

namespace orvenda {
namespace {

// Moments count in days, so this is one second as a Moment.
constexpr double kSecond = 1.0 / 86400.0;

}  // namespace

bool MarkReached(std::optional<Moment> before, Moment now, Moment event, std::int64_t target,
                 ReminderWhen when) {
    const std::int64_t left = SecondsBetween(now, event);
    // With a target of 0 the two tests together refuse every early mark, so a lead of zero reminds
    // at the moment alone.
    if (left > target || (when == ReminderWhen::Early && left <= 0)) {
        return false;
    }
    // The tick before must still have read more than target, which gives a mark once: for target
    // 600, readings of 605 then 598 reach it, and a next tick starting from 598 does not.
    return before ? SecondsBetween(*before, event) > target : left == target;
}

void EventSchedule::Add(std::string_view record, std::uint64_t offset, std::uint64_t length,
                        Moment from) {
    // Offsets take the place's upper 40 bits: a terabyte of list.
    constexpr std::uint64_t kOffsets = std::uint64_t{1} << 40;
    Moment moment = 0;
    if (offset < kOffsets && TryRecordMoment(record, moment) && moment >= from) {
        // The length is capped to 24 bits so that it cannot spill into the offset above it: offset
        // 2 and length 40 pack to 2 * 16777216 + 40 = 33554472.
        const std::uint64_t kept = std::min<std::uint64_t>(length, Event::kLongLine);
        events_.push_back({moment, offset << 24 | kept});
    }
}

void EventSchedule::Finish() {
    // Lists are mostly kept in order already: then there is nothing to sort.
    if (std::is_sorted(events_.begin(), events_.end(),
                       [](const Event& a, const Event& b) { return a.moment < b.moment; })) {
        events_.shrink_to_fit();
        return;
    }
    // Stable, so events of one moment stay in file order, as they also do when the check above
    // skips the sort.
    std::stable_sort(events_.begin(), events_.end(),
                     [](const Event& a, const Event& b) { return a.moment < b.moment; });
    events_.shrink_to_fit();
}

std::vector<EventSchedule::Due> EventSchedule::DueAt(std::optional<Moment> before, Moment now,
                                                     const ReminderSpan& lead) const {
    std::vector<Due> due;
    // The window is two seconds wider on both sides than the step and only preselects; MarkReached
    // decides in whole seconds. Min and max keep it valid when the clock was set back.
    const Moment from = std::min(before.value_or(now), now) - 2 * kSecond;
    const Moment to = std::max(before.value_or(now), now) + 2 * kSecond;
    const auto byMoment = [](const Event& e, Moment t) { return e.moment < t; };
    const std::int64_t leadSeconds = lead.Seconds();
    const double leadDays = static_cast<double>(leadSeconds) * kSecond;
    for (const auto& [when, shift, target] :
         {std::tuple{ReminderWhen::Early, leadDays, leadSeconds},
          std::tuple{ReminderWhen::AtTime, 0.0, std::int64_t{0}}}) {
        // An early mark stands lead before its event, so the events to look at lie that much
        // later: at 12:00 with a lead of 10 minutes, those around 12:10.
        auto it = std::lower_bound(events_.begin(), events_.end(), from + shift, byMoment);
        for (; it != events_.end() && it->moment <= to + shift; ++it) {
            if (MarkReached(before, now, it->moment, target, when)) {
                due.push_back({*it, when});
            }
        }
    }
    return due;
}

std::optional<Moment> EventSchedule::NextDue(Moment now, const ReminderSpan& lead) const {
    const double leadDays = static_cast<double>(lead.Seconds()) * kSecond;
    std::optional<Moment> next;
    // A mark is reached once its moment has come to within the target's second; the first
    // moment strictly after now keeps a wake at the mark from waking again for it.
    const auto atTime = std::upper_bound(events_.begin(), events_.end(), now,
                                         [](Moment t, const Event& e) { return t < e.moment; });
    if (atTime != events_.end()) {
        next = atTime->moment;
    }
    const auto early = std::upper_bound(events_.begin(), events_.end(), now + leadDays,
                                        [](Moment t, const Event& e) { return t < e.moment; });
    // The nearer mark wins: at 12:00 with a lead of 10 minutes and events at 12:05 and 12:12, the
    // early mark at 12:02 comes before the event at 12:05.
    if (early != events_.end() && (!next || early->moment - leadDays < *next)) {
        next = early->moment - leadDays;
    }
    return next;
}

// Both ends use upper_bound, so adjoining spans share no event; since must not lie after now, or
// first would stand behind last.
std::vector<EventSchedule::Event> EventSchedule::PassedBetween(Moment since, Moment now) const {
    const auto first = std::upper_bound(events_.begin(), events_.end(), since,
                                        [](Moment t, const Event& e) { return t < e.moment; });
    const auto last = std::upper_bound(events_.begin(), events_.end(), now,
                                       [](Moment t, const Event& e) { return t < e.moment; });
    return {first, last};
}

std::vector<EventRecord> PassedBeforeLatest(RecordsView list, std::optional<Moment> before,
                                            Moment now) {
    std::vector<EventRecord> passed;
    // A clock set back gives a negative difference and ends here too.
    if (!before || now - *before < 58 * kSecond) {
        return passed;
    }
    std::vector<Moment> moments;
    Moment latest = -std::numeric_limits<Moment>::infinity();
    for (const std::string_view record : list) {
        Moment moment = 0;
        if (TryRecordMoment(record, moment) &&
            MarkReached(before, now, moment, 0, ReminderWhen::AtTime)) {
            passed.emplace_back(record);
            moments.push_back(moment);
            latest = std::max(latest, moment);
        }
    }
    std::vector<EventRecord> earlier;
    for (std::size_t i = 0; i < passed.size(); ++i) {
        // Strictly less leaves out every record sharing the latest moment: of 9:00, 9:30 and 9:30
        // only the first is returned.
        if (moments[i] < latest) {
            earlier.push_back(std::move(passed[i]));
        }
    }
    return earlier;
}

Moment LatestAtTimeMark(const std::vector<EventSchedule::Due>& marks) {
    Moment latest = -std::numeric_limits<Moment>::infinity();
    for (const EventSchedule::Due& d : marks) {
        // Early marks are skipped because their event's moment still lies ahead and would hide the
        // latest one that has come.
        if (d.when == ReminderWhen::AtTime) {
            latest = std::max(latest, d.event.moment);
        }
    }
    return latest;
}

}  // namespace orvenda
