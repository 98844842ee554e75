#include "core/RepeatSeries.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/Conversions.h"
#include "core/EventRecord.h"
#include "core/Moment.h"
#include "core/RecordStore.h"

namespace orvenda {
namespace {

std::string_view tailOf(std::string_view record) {
    return RecordFields(record).AfterDate();
}

// Gives nothing when the date text does not convert, so such a record matches no series by its
// date.
std::optional<std::int32_t> dayOf(std::string_view record) {
    std::int32_t day = 0;
    if (!TryDateFromText(RecordFields(record).Date(), day)) {
        return std::nullopt;
    }
    return day;
}

// The time of day of the series (a fraction of a day).
double timeOf(const RepeatSeries& s) {
    Moment m = 0;
    TryRecordMoment(s.first, m);
    return m - static_cast<double>(s.Start());
}

// Whether the record in the list is an occurrence of s with its day from before from excluded.
std::optional<std::int32_t> occurrenceDayOf(const RepeatSeries& s, std::string_view record) {
    // Edited occurrences come first and are matched by their whole text, as an edit may have
    // changed the date, time or content. The day returned is the one the rule gave, not the date
    // now in the record.
    for (const SeriesChange& c : s.changed) {
        if (c.record == record) {
            return c.day;
        }
    }
    // Comparing the rest of the text first spares parsing the date and walking the rule for
    // unrelated records.
    if (tailOf(record) != tailOf(s.first)) {
        return std::nullopt;
    }
    const auto day = dayOf(record);
    // A day after `through` has not been put into the list yet, so a record there with the same
    // text is not the series' own. On a day with a change, only the edited text stands for the
    // occurrence.
    if (!day || *day > s.through || s.IsRemoved(*day) || s.ChangeOn(*day) != nullptr ||
        !IsOccurrence(s.rule, s.Start(), *day)) {
        return std::nullopt;
    }
    return day;
}

// The first day from which "all" acts: the day at place, or the first occurrence still to come
// when that is earlier. One deleted on its own is passed over: a new part starting there would
// bring it back as its first record.
std::int32_t splitDay(const RepeatSeries& s, std::int32_t placeDay, Moment now) {
    const double time = timeOf(s);
    const auto today = static_cast<std::int32_t>(now);
    for (const std::int32_t d : OccurrenceDays(s.rule, s.Start(), today - 1, placeDay)) {
        if (static_cast<double>(d) + time > now && !s.IsRemoved(d)) {
            return std::min(d, placeDay);
        }
    }
    return placeDay;
}

// Takes every occurrence of s from day `from` on out of the book.
void removeFrom(const RepeatSeries& s, EventBook& book, std::int32_t from) {
    std::vector<std::size_t> gone;
    const RecordsView records = book.Records();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto day = occurrenceDayOf(s, records[i]);
        if (day && *day >= from) {
            gone.push_back(i);
        }
    }
    // Goes from the highest index down: taking out index 7 leaves index 3 valid, while the other
    // way round each removal would shift those still waiting.
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
        book.RemoveAt(*it);
    }
}

// The series ends before day: what is left of it is the occurrences before, or nothing.
bool endBefore(RepeatSeries& s, std::int32_t day) {
    // On false the series is left untouched and has no occurrence before day; the callers then
    // erase it from the list.
    const auto last = LastOccurrenceBefore(s.rule, s.Start(), day);
    if (!last) {
        return false;
    }
    // A count stays a count, worked out under the old rule: a daily series from day 100 with count
    // 10, ended before 104, has its last day at 103 and gets count 4. The other kinds of end
    // become a last day.
    if (s.rule.end == RepeatEnd::Count) {
        s.rule.count = static_cast<int>(OccurrenceDays(s.rule, s.Start(), s.Start(), *last).size());
    } else {
        s.rule.end = RepeatEnd::Until;
        s.rule.until = *last;
    }
    // Only ever lowered: raising it to the last day would mark days as put into the list that
    // never were.
    s.through = std::min(s.through, *last);
    std::erase_if(s.removed, [&](std::int32_t d) { return d > *last; });
    std::erase_if(s.changed, [&](const SeriesChange& c) { return c.day > *last; });
    return true;
}

void collectOccurrences(RepeatSeries& s, RecordList& out, std::int32_t horizon,
                        std::int32_t from = 0) {
    if (horizon <= s.through) {
        return;
    }
    for (const std::int32_t d :
         OccurrenceDays(s.rule, s.Start(), std::max(s.through + 1, from), horizon)) {
        if (!s.IsRemoved(d)) {
            out.push_back(OccurrenceRecord(s.first, d));
        }
    }
    s.through = horizon;
}

// The days an extension on today adds to s: from the day after its reach, but never a day
// already past, up to the horizon. An old reach (a list left for years, or a companion written
// so) then costs at most a year of occurrences, not every one since it.
std::size_t occurrencesComing(const RepeatSeries& s, std::int32_t today, std::int32_t horizon) {
    if (horizon <= s.through) {
        return 0;
    }
    std::size_t n = 0;
    for (const std::int32_t d :
         OccurrenceDays(s.rule, s.Start(), std::max(s.through + 1, today), horizon)) {
        n += s.IsRemoved(d) ? 0 : 1;
    }
    return n;
}

// The records enter the book as SortList would leave them after they were appended: at the
// end without a sort where the book is known to be in order and they all come after its last
// record (the usual case: they are a year ahead), else appended and the whole book sorted.
void addRecords(EventBook& book, RecordList records) {
    // Each record's key is parsed once; the position breaks ties as a stable sort would.
    std::vector<std::pair<std::uint64_t, std::size_t>> order;
    order.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        order.emplace_back(RecordSortKey(records[i]), i);
    }
    // Pairs compare by key and then by position, which gives equal keys a fixed order although
    // std::sort is not stable.
    std::sort(order.begin(), order.end());
    bool sort = false;
    // After the first refusal `sort` stays true and AppendInOrder is not tried again, as the end
    // of the book is no longer known to be in order. A record is moved from only once it has been
    // refused.
    for (const auto& [key, i] : order) {
        EventRecord& r = records[i];
        if (sort || !book.AppendInOrder(r)) {
            book.Append(std::move(r));
            sort = true;
        }
    }
    if (sort) {
        book.Sort();
    }
}

// Leaves the book unsorted; callers must sort it afterwards.
void appendOccurrences(RepeatSeries& s, EventBook& book, std::int32_t horizon) {
    RecordList records;
    collectOccurrences(s, records, horizon);
    for (EventRecord& r : records) {
        book.Append(std::move(r));
    }
}

// A record cut where "all" of an edit changes it: the date, the time with the gaps around it,
// the theme, and the content with the "$$" before it. The four joined are the record.
struct RecordParts {
    std::string_view date, time, theme, content;
};

RecordParts partsOf(std::string_view r) {
    const std::size_t dateEnd = std::min(r.size(), kRecordDate.End());
    const std::size_t timeEnd = std::min(r.size(), kRecordFixedLength);
    const std::size_t themeEnd = std::min(r.size(), r.find(RecordSeparator, timeEnd));
    return {r.substr(0, dateEnd), r.substr(dateEnd, timeEnd - dateEnd),
            r.substr(timeEnd, themeEnd - timeEnd), r.substr(themeEnd)};
}

// What "all" of an edit does to every occurrence: moves it by the days the edited one moved,
// and gives it each part the user changed in the editor; a part left as it was stays each
// occurrence's own, so one edited on its own before keeps its edit of it.
struct SeriesEdit {
    std::int32_t days = 0;
    std::optional<std::string> time, theme, content;
};

SeriesEdit editBetween(std::string_view shown, std::string_view typed, std::int32_t shownDay) {
    const RecordParts was = partsOf(shown), now = partsOf(typed);
    SeriesEdit edit;
    edit.days = dayOf(typed).value_or(shownDay) - shownDay;
    const auto changed = [](std::string_view a, std::string_view b) {
        return a != b ? std::optional<std::string>(b) : std::nullopt;
    };
    edit.time = changed(was.time, now.time);
    edit.theme = changed(was.theme, now.theme);
    edit.content = changed(was.content, now.content);
    return edit;
}

// The record with the edit's parts, on day.
EventRecord editedRecord(const SeriesEdit& edit, std::string_view record, std::int32_t day) {
    const RecordParts parts = partsOf(record);
    EventRecord out = OccurrenceRecord({}, day);
    out += edit.time ? std::string_view(*edit.time) : parts.time;
    out += edit.theme ? std::string_view(*edit.theme) : parts.theme;
    out += edit.content ? std::string_view(*edit.content) : parts.content;
    return out;
}

// Where the occurrence moved to by delta days falls in the month, as the rule says it.
int weekOfMonthFor(int old, std::int32_t start) {
    // "Last" survives a move only if the new start is itself the last of its weekday. From Monday
    // 26 January 2026 back to the 19th, -1 becomes 3. A numbered week takes the new start's
    // number, even where that day is also the last.
    if (old == 0) {
        return 0;
    }
    if (old < 0 && IsLastWeekdayOfMonth(start)) {
        return -1;
    }
    return WeekOfMonthOf(start);
}

}  // namespace

// Parsed from the first record's text on each call, so the two cannot disagree; 0 when the date
// does not convert.
std::int32_t RepeatSeries::Start() const {
    return dayOf(first).value_or(0);
}

// The binary search needs `removed` in ascending order, which each insertion must keep.
bool RepeatSeries::IsRemoved(std::int32_t day) const {
    return std::binary_search(removed.begin(), removed.end(), day);
}

// Needs `changed` in order of day. The pointer leads into that vector and holds only until it is
// next altered.
const SeriesChange* RepeatSeries::ChangeOn(std::int32_t day) const {
    const auto it =
        std::lower_bound(changed.begin(), changed.end(), day,
                         [](const SeriesChange& c, std::int32_t d) { return c.day < d; });
    return it != changed.end() && it->day == day ? &*it : nullptr;
}

// Day and month are padded with zeros, as in "05.03.2026", so the date keeps its fixed width.
// Other functions compare whole records with this result, so one day must always give the same
// text.
EventRecord OccurrenceRecord(std::string_view first, std::int32_t day) {
    const DateTimeParts parts = DecodeMoment(static_cast<Moment>(day));
    char date[16];
    std::snprintf(date, sizeof date, "%02d.%02d.%04d", parts.day, parts.month, parts.year);
    EventRecord record(date, kRecordDate.End());
    record += tailOf(first);
    return record;
}

std::int32_t RepeatHorizon(std::int32_t today) {
    return SameDayNextYear(today);
}

// The first series in list order that claims the record wins.
std::optional<SeriesPlace> FindSeriesOf(const SeriesList& series, std::string_view record) {
    for (std::size_t i = 0; i < series.size(); ++i) {
        if (const auto day = occurrenceDayOf(series[i], record)) {
            return SeriesPlace{i, *day};
        }
    }
    return std::nullopt;
}

namespace {

// Calls found(r, place) for each record r that is an occurrence of one of the series.
template <class Found>
void forEachOccurrence(const SeriesList& series, RecordsView records, Found found) {
    if (series.empty()) {
        return;
    }
    // The keys are views into the series' own texts, so the series must not change during the
    // walk. Several series may share one tail, hence a list of indices for each.
    std::unordered_map<std::string_view, std::vector<std::size_t>> byTail;
    std::unordered_map<std::string_view, SeriesPlace> changed;
    for (std::size_t i = 0; i < series.size(); ++i) {
        byTail[tailOf(series[i].first)].push_back(i);
        for (const SeriesChange& c : series[i].changed) {
            // emplace keeps the entry already there, so of two series with the same edited text
            // the earlier one wins.
            changed.emplace(c.record, SeriesPlace{i, c.day});
        }
    }
    for (std::size_t r = 0; r < records.size(); ++r) {
        const std::string_view record = records[r];
        if (const auto c = changed.find(record); c != changed.end()) {
            found(r, c->second);
            continue;
        }
        // A record whose tail belongs to no series is dropped after this lookup, without parsing
        // its date or asking a rule.
        const auto it = byTail.find(tailOf(record));
        if (it == byTail.end()) {
            continue;
        }
        for (const std::size_t i : it->second) {
            if (const auto day = occurrenceDayOf(series[i], record)) {
                found(r, SeriesPlace{i, *day});
                break;
            }
        }
    }
}

}  // namespace

std::vector<bool> SeriesRecordMask(const SeriesList& series, RecordsView records) {
    std::vector<bool> mask(records.size(), false);
    forEachOccurrence(series, records, [&](std::size_t r, const SeriesPlace&) { mask[r] = true; });
    return mask;
}

std::vector<std::optional<SeriesPlace>> SeriesPlaces(const SeriesList& series,
                                                     RecordsView records) {
    std::vector<std::optional<SeriesPlace>> places(records.size());
    forEachOccurrence(series, records,
                      [&](std::size_t r, const SeriesPlace& place) { places[r] = place; });
    return places;
}

// Works from the rule and not from the book, so `through` sets no limit here. An edited occurrence
// is chosen by its rule day, and appears even if its record now carries a date outside the range.
RecordList SeriesOccurrences(const RepeatSeries& s, std::int32_t from, std::int32_t to) {
    RecordList out;
    for (const std::int32_t day : OccurrenceDays(s.rule, s.Start(), from, to)) {
        if (s.IsRemoved(day)) {
            continue;
        }
        const SeriesChange* c = s.ChangeOn(day);
        out.push_back(c ? c->record : OccurrenceRecord(s.first, day));
    }
    return out;
}

bool CanStartSeries(std::string_view record) {
    Moment m = 0;
    // The length is tested before the fields are read. Rebuilding the record from its own day must
    // then give the same text; a date that converts but is spelt differently would not match the
    // records made later.
    return record.size() >= kRecordFixedLength && TryRecordMoment(record, m) &&
           OccurrenceRecord(record, static_cast<std::int32_t>(dayOf(record).value_or(0))) == record;
}

bool SameButForReach(const RepeatSeries& a, const RepeatSeries& b) {
    return a.first == b.first && a.rule == b.rule && a.removed == b.removed &&
           a.changed == b.changed;
}

bool SameButForReach(const SeriesList& a, const SeriesList& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(),
        [](const RepeatSeries& x, const RepeatSeries& y) { return SameButForReach(x, y); });
}

std::size_t OccurrencesComing(const SeriesList& series, std::int32_t today, std::size_t limit) {
    const std::int32_t horizon = RepeatHorizon(today);
    std::size_t n = 0;
    for (const RepeatSeries& s : series) {
        n += occurrencesComing(s, today, horizon);
        if (n > limit) {
            break;
        }
    }
    return n;
}

bool ExtensionFits(const SeriesList& series, std::int32_t today) {
    return OccurrencesComing(series, today, kMostOccurrencesAtOnce) <= kMostOccurrencesAtOnce;
}

std::size_t ExtendSeries(SeriesList& series, EventBook& book, std::int32_t today) {
    if (!ExtensionFits(series, today)) {
        return 0;
    }
    const std::int32_t horizon = RepeatHorizon(today);
    RecordList records;
    for (RepeatSeries& s : series) {
        collectOccurrences(s, records, horizon, today);
    }
    const std::size_t added = records.size();
    if (added != 0) {
        addRecords(book, std::move(records));
    }
    return added;
}

void MakeSeries(SeriesList& series, EventBook& book, RecordId first, const RepeatRule& rule,
                std::int32_t today) {
    // An unknown id leaves both the series and the book as they were.
    const auto index = book.IndexOf(first);
    if (!index) {
        return;
    }
    RepeatSeries s;
    s.first = EventRecord(book.Records()[*index]);
    s.rule = rule;
    // The first record is already in the book, so gathering starts on the day after it.
    s.through = s.Start();
    RecordList records;
    collectOccurrences(s, records, RepeatHorizon(today));
    series.push_back(std::move(s));
    // The first record itself may stand anywhere: the list is sorted as after an OK.
    for (EventRecord& r : records) {
        book.Append(std::move(r));
    }
    book.Sort();
}

// Exceptions are keyed by the rule's day, even when the edit moved the record to another date. The
// insertion point from lower_bound keeps them sorted, with one for each day.
void ChangeOneOccurrence(SeriesList& series, const SeriesPlace& place, std::string_view record) {
    RepeatSeries& s = series.at(place.series);
    const auto it =
        std::lower_bound(s.changed.begin(), s.changed.end(), place.day,
                         [](const SeriesChange& c, std::int32_t d) { return c.day < d; });
    if (record == OccurrenceRecord(s.first, place.day)) {
        // Edited back to what the rule makes: no longer an exception.
        if (it != s.changed.end() && it->day == place.day) {
            s.changed.erase(it);
        }
    } else if (it != s.changed.end() && it->day == place.day) {
        it->record = EventRecord(record);
    } else {
        s.changed.insert(it, SeriesChange{place.day, EventRecord(record)});
    }
}

void RemoveOneOccurrence(SeriesList& series, const SeriesPlace& place) {
    RepeatSeries& s = series.at(place.series);
    // The edit has to go as well: occurrenceDayOf looks at edits before removals, and a leftover
    // one would still claim a record with its text.
    std::erase_if(s.changed, [&](const SeriesChange& c) { return c.day == place.day; });
    const auto it = std::lower_bound(s.removed.begin(), s.removed.end(), place.day);
    if (it == s.removed.end() || *it != place.day) {
        s.removed.insert(it, place.day);
    }
}

RecordId ChangeAllOccurrences(SeriesList& series, EventBook& book, const SeriesPlace& place,
                              std::string_view record, Moment now) {
    RepeatSeries old = series.at(place.series);
    const std::int32_t from = splitDay(old, place.day, now);
    // The user changed what the editor showed: the occurrence's own edit when it had one.
    const SeriesChange* own = old.ChangeOn(place.day);
    const EventRecord shown = own ? own->record : OccurrenceRecord(old.first, place.day);
    const SeriesEdit edit = editBetween(shown, record, dayOf(shown).value_or(place.day));
    const std::int32_t delta = edit.days;
    std::int32_t horizon = std::max(old.through, RepeatHorizon(static_cast<std::int32_t>(now)));

    RepeatSeries next;
    const std::int32_t start = from + delta;
    next.first = editedRecord(edit, old.first, start);
    next.rule = old.rule;
    if (next.rule.frequency == RepeatFrequency::Weekly) {
        const int shift = ((delta % 7) + 7) % 7;
        const unsigned mask =
            old.rule.weekdays != 0 ? old.rule.weekdays : 1u << WeekdayOf(old.Start());
        next.rule.weekdays = ((mask << shift) | (mask >> (7 - shift))) & 0x7Fu;
    }
    next.rule.weekOfMonth = weekOfMonthFor(old.rule.weekOfMonth, start);
    if (old.rule.end == RepeatEnd::Until) {
        next.rule.until = std::max(start, old.rule.until + delta);
    } else if (old.rule.end == RepeatEnd::Count) {
        const auto before = LastOccurrenceBefore(old.rule, old.Start(), from);
        const int used =
            before ? static_cast<int>(
                         OccurrenceDays(old.rule, old.Start(), old.Start(), *before).size())
                   : 0;
        next.rule.count = std::max(1, old.rule.count - used);
    }
    for (const std::int32_t d : old.removed) {
        if (d >= from) {
            next.removed.push_back(d + delta);
        }
    }
    // The occurrences edited on their own go on as edited, moved with the series and given what
    // the user changed now. One whose day the new rule lacks (a month's end passed by the move)
    // stays in the list as a plain record rather than be lost.
    RecordList records;
    for (const SeriesChange& c : old.changed) {
        if (c.day < from) {
            continue;
        }
        const std::int32_t d = c.day + delta;
        EventRecord r = editedRecord(edit, c.record, dayOf(c.record).value_or(c.day) + delta);
        if (!IsOccurrence(next.rule, start, d)) {
            records.push_back(std::move(r));
        } else if (r != OccurrenceRecord(next.first, d)) {
            next.changed.push_back(SeriesChange{d, std::move(r)});
            horizon = std::max(horizon, d);  // the list holds it already: the reach covers it
        }
    }

    removeFrom(old, book, from);
    const bool oldStays = endBefore(old, from);
    if (oldStays) {
        series[place.series] = std::move(old);
    } else {
        series.erase(series.begin() + static_cast<std::ptrdiff_t>(place.series));
    }

    for (EventRecord& r : SeriesOccurrences(next, start, horizon)) {
        records.push_back(std::move(r));
    }
    next.through = horizon;
    for (EventRecord& r : records) {
        book.Append(std::move(r));
    }
    series.push_back(std::move(next));
    book.Sort();
    // The record standing for the one edited: what the user typed, on its new day.
    const EventRecord edited = editedRecord(edit, shown, dayOf(shown).value_or(place.day) + delta);
    const RecordsView listed = book.Records();
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (listed[i] == edited) {
            return book.IdAt(i);
        }
    }
    return book.IdAt(book.Size() - 1);
}

std::int32_t RuleChangeDay(const RepeatSeries& s, const SeriesPlace& place, bool thisOnward,
                           Moment now) {
    if (thisOnward) {
        return place.day;
    }
    // Deleted days are passed over because the new series always writes a record on its first day,
    // which would bring the deleted occurrence back.
    for (const std::int32_t d :
         OccurrenceDays(s.rule, s.Start(), splitDay(s, place.day, now), place.day)) {
        if (!s.IsRemoved(d)) {
            return d;
        }
    }
    return place.day;
}

// A last day or an open end carries over unchanged. A weekly count of 5 from day 100, going on
// from 114, has used 100 and 107, so 3 are left; the result is never below 1.
RepeatRule RuleGoingOnFrom(const RepeatSeries& s, std::int32_t from) {
    RepeatRule rule = s.rule;
    if (rule.end == RepeatEnd::Count) {
        const auto before = LastOccurrenceBefore(s.rule, s.Start(), from);
        const int used =
            before ? static_cast<int>(OccurrenceDays(s.rule, s.Start(), s.Start(), *before).size())
                   : 0;
        rule.count = std::max(1, rule.count - used);
    }
    return rule;
}

void ChangeRuleFrom(SeriesList& series, EventBook& book, const SeriesPlace& place,
                    std::int32_t from, const RepeatRule& rule, Moment now) {
    RepeatSeries old = series.at(place.series);
    const std::int32_t horizon =
        std::max(old.through, RepeatHorizon(static_cast<std::int32_t>(now)));
    RepeatSeries next;
    // Built from the old first record, so the time and content stay, and an edit made to that one
    // occurrence is not taken over.
    next.first = OccurrenceRecord(old.first, from);
    next.rule = rule;
    next.through = from;

    // As in ChangeAllOccurrences, the records go while the old rule can still recognise them.
    removeFrom(old, book, from);
    if (endBefore(old, from)) {
        series[place.series] = std::move(old);
    } else {
        series.erase(series.begin() + static_cast<std::ptrdiff_t>(place.series));
    }
    book.Append(next.first);
    appendOccurrences(next, book, horizon);
    series.push_back(std::move(next));
    book.Sort();
}

SeriesStop PlanSeriesStop(const RepeatSeries& s, RecordsView records, std::int32_t from,
                          Moment now) {
    SeriesStop stop;
    const double time = timeOf(s);
    const auto today = static_cast<std::int32_t>(now);
    for (const std::int32_t d :
         OccurrenceDays(s.rule, s.Start(), std::max(from, today - 1), s.through)) {
        if (!s.IsRemoved(d) && static_cast<double>(d) + time > now) {
            stop.cut = d;
            break;
        }
    }
    if (!stop.cut) {
        return stop;
    }
    // Kept alone when no occurrence before it is in the list.
    stop.keepsCut = true;
    for (const std::int32_t d : OccurrenceDays(s.rule, s.Start(), s.Start(), *stop.cut - 1)) {
        if (!s.IsRemoved(d)) {
            stop.keepsCut = false;
            break;
        }
    }
    const std::int32_t first = *stop.cut + (stop.keepsCut ? 1 : 0);
    for (const std::string_view r : records) {
        const auto day = occurrenceDayOf(s, r);
        stop.removed += day && *day >= first ? 1 : 0;
    }
    return stop;
}

void StopSeries(SeriesList& series, EventBook& book, const SeriesPlace& place,
                const SeriesStop& stop) {
    if (!stop.cut) {
        return;
    }
    RepeatSeries& s = series.at(place.series);
    if (stop.keepsCut) {
        // Its record is no occurrence once the series is gone, and stays as it stands.
        removeFrom(s, book, *stop.cut + 1);
        series.erase(series.begin() + static_cast<std::ptrdiff_t>(place.series));
        return;
    }
    removeFrom(s, book, *stop.cut);
    endBefore(s, *stop.cut);
}

void RemoveAllOccurrences(SeriesList& series, EventBook& book, const SeriesPlace& place,
                          Moment now) {
    // A reference is enough here, as no new series needs the old rule; it must not be used after
    // the erase below.
    RepeatSeries& s = series.at(place.series);
    const std::int32_t from = splitDay(s, place.day, now);
    removeFrom(s, book, from);
    if (!endBefore(s, from)) {
        series.erase(series.begin() + static_cast<std::ptrdiff_t>(place.series));
    }
}

}  // namespace orvenda
