#include "core/SeriesMerge.h"

#include <algorithm>
#include <set>
#include <string>

#include "core/RepeatRule.h"

namespace orvenda {

namespace {

// What a series does with one occurrence of its own.
struct DayState {
    enum class Kind { Plain, Removed, Changed } kind = Kind::Plain;
    EventRecord record;  // for Changed
    friend bool operator==(const DayState&, const DayState&) = default;
};

DayState stateOn(const RepeatSeries& s, std::int32_t day) {
    if (s.IsRemoved(day)) {
        return {DayState::Kind::Removed, {}};
    }
    if (const SeriesChange* c = s.ChangeOn(day)) {
        return {DayState::Kind::Changed, c->record};
    }
    return {};
}

// The first record and the rule, as one comparable whole.
std::string headOf(const RepeatSeries& s) {
    return s.first + '\n' + RuleText(s.rule, s.Start());
}

}  // namespace

SeriesMerge MergeSeries(const RepeatSeries& base, const RepeatSeries& here,
                        const RepeatSeries& there) {
    SeriesMerge out;
    const std::string b = headOf(base), h = headOf(here), t = headOf(there);
    const RepeatSeries& head = h == b ? there : (t == b || h == t ? here : there);
    out.bothChangedTheSeries = h != b && t != b && h != t;
    out.merged.first = head.first;
    out.merged.rule = head.rule;
    out.merged.through = std::max(here.through, out.merged.Start());

    std::set<std::int32_t> days;
    for (const RepeatSeries* s : {&base, &here, &there}) {
        days.insert(s->removed.begin(), s->removed.end());
        for (const SeriesChange& c : s->changed) {
            days.insert(c.day);
        }
    }
    for (const std::int32_t day : days) {
        const DayState was = stateOn(base, day), mine = stateOn(here, day),
                       theirs = stateOn(there, day);
        DayState now = theirs;
        bool ours = false;
        if (theirs == was || mine == theirs) {
            now = mine;
            ours = mine != was;
        } else if (mine != was) {
            // Both sides did something else with it. An edit outlives a removal, as an event
            // changed on one side and removed on the other comes back; two edits are both kept.
            if (theirs.kind == DayState::Kind::Removed && mine.kind == DayState::Kind::Changed) {
                now = mine;
                ours = true;
            } else if (mine.kind == DayState::Kind::Changed) {
                out.keptHere.push_back(mine.record);
            }
        }
        if (now.kind == DayState::Kind::Plain) {
            continue;
        }
        if (!IsOccurrence(out.merged.rule, out.merged.Start(), day)) {
            // The merged rule has no such occurrence: an edit of ours lives on as an event.
            if (ours && now.kind == DayState::Kind::Changed) {
                out.keptHere.push_back(now.record);
            }
            continue;
        }
        if (now.kind == DayState::Kind::Removed) {
            out.merged.removed.push_back(day);
        } else {
            out.merged.changed.push_back({day, now.record});
        }
    }
    return out;
}

}  // namespace orvenda
