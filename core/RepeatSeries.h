#pragma once
// Repeating events. A series is a rule plus ordinary records: EventList holds each occurrence
// up to a year ahead as a record of its own, so the list reads, sorts, filters and reminds as
// ever; the series remembers its first record, its rule, how far it has been put into the list,
// and the occurrences deleted or edited on their own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/EventBook.h"
#include "core/EventRecord.h"
#include "core/Moment.h"
#include "core/RepeatRule.h"

namespace orvenda {

struct SeriesChange {
    std::int32_t day = 0;  // the occurrence's own day by the rule
    EventRecord record;    // what the list holds for it now
    friend bool operator==(const SeriesChange&, const SeriesChange&) = default;
};

struct RepeatSeries {
    // The first occurrence: its date and time start the series, and every occurrence is this
    // text with its own date.
    EventRecord first;
    RepeatRule rule;
    std::int32_t through = 0;           // occurrences up to this day have been put into the list
    std::vector<std::int32_t> removed;  // occurrences deleted on their own, in order
    std::vector<SeriesChange> changed;  // occurrences edited on their own, in order of day

    std::int32_t Start() const;
    bool IsRemoved(std::int32_t day) const;
    const SeriesChange* ChangeOn(std::int32_t day) const;
    friend bool operator==(const RepeatSeries&, const RepeatSeries&) = default;
};

using SeriesList = std::vector<RepeatSeries>;

// Whether two series, or two lists of them, say the same but for how far each has been put
// into the list: a day's extension that added no record changes nothing a save would keep.
bool SameButForReach(const RepeatSeries& a, const RepeatSeries& b);
bool SameButForReach(const SeriesList& a, const SeriesList& b);

// The record of the occurrence on day: the first record with its date replaced.
EventRecord OccurrenceRecord(std::string_view first, std::int32_t day);
// The last day the list holds occurrences for, seen on today: the same day a year later.
std::int32_t RepeatHorizon(std::int32_t today);

// Which series a record of the list belongs to, and which of its occurrences it is.
struct SeriesPlace {
    std::size_t series = 0;
    std::int32_t day = 0;
};
// An edited occurrence by its text; any other record when its text is the first record's with
// the date of an occurrence put into the list, neither removed nor edited on its own.
std::optional<SeriesPlace> FindSeriesOf(const SeriesList& series, std::string_view record);

// For each record of the list, whether it is an occurrence of one of the series (FindSeriesOf
// for every record, in one pass however many series there are).
std::vector<bool> SeriesRecordMask(const SeriesList& series, RecordsView records);
// FindSeriesOf for every record in the same one pass.
std::vector<std::optional<SeriesPlace>> SeriesPlaces(const SeriesList& series, RecordsView records);

// The records of the series' occurrences from day from to day to, as the list holds them: the
// removed ones left out, the edited ones as edited.
RecordList SeriesOccurrences(const RepeatSeries& series, std::int32_t from, std::int32_t to);

// Whether the record can start a series: its date and time convert in the fixed layout.
bool CanStartSeries(std::string_view record);

// The most occurrences one extension puts into the list. A series adds at most a year of
// them (a day already past is never filled in), so only a companion of thousands of series
// comes near; one that would add more is refused whole rather than read into memory.
inline constexpr std::size_t kMostOccurrencesAtOnce = 1'000'000;

// How many occurrences ExtendSeries would add on today, counted no further than just past
// limit (so the count costs no more than the limit allows).
std::size_t OccurrencesComing(const SeriesList& series, std::int32_t today, std::size_t limit);
// Whether ExtendSeries on today stays within kMostOccurrencesAtOnce.
bool ExtensionFits(const SeriesList& series, std::int32_t today);

// Puts into the list every occurrence of every series after its `through` up to
// RepeatHorizon(today), from today on (days already past that the list never had stay out),
// and sorts the list when any was added. Returns how many were added. When that would be more
// than kMostOccurrencesAtOnce (ExtensionFits fails), adds none and changes no series.
std::size_t ExtendSeries(SeriesList& series, EventBook& book, std::int32_t today);

// Makes a series whose first occurrence is the record with this id (CanStartSeries must hold)
// and puts its occurrences up to the horizon into the list, sorted.
void MakeSeries(SeriesList& series, EventBook& book, RecordId first, const RepeatRule& rule,
                std::int32_t today);

// "Только это событие": the occurrence at place, edited, is now record (the list itself
// changes as for any OK).
void ChangeOneOccurrence(SeriesList& series, const SeriesPlace& place, std::string_view record);
// "Только это событие" of Delete: the occurrence at place stays out of the series.
void RemoveOneOccurrence(SeriesList& series, const SeriesPlace& place);

// "Все события серии" of an edit: the occurrences from the edited one or the first still to
// come, whichever is earlier, go on in a new series moved by as many days as the edited one was
// and given each of time, theme and content that record changed against the occurrence as it
// stood. One edited on its own keeps its own day (moved alike) and whatever of it the edit left
// alone, and takes what the edit changed, its own edit of that too; the deleted stay deleted.
// The earlier occurrences stay as they were, in the old series ended before them. Returns the
// id of the record that now stands for the one edited.
RecordId ChangeAllOccurrences(SeriesList& series, EventBook& book, const SeriesPlace& place,
                              std::string_view record, Moment now);
// A new rule given on the occurrence at place ("Повторять..." on a series): the day it takes
// effect from, which is that occurrence itself (thisOnward), or as for "all" of an edit the
// first one still to come when that is earlier; an occurrence deleted on its own is passed over.
std::int32_t RuleChangeDay(const RepeatSeries& series, const SeriesPlace& place, bool thisOnward,
                           Moment now);
// The series' rule as it goes on from the occurrence on day from: a count less the occurrences
// before it.
RepeatRule RuleGoingOnFrom(const RepeatSeries& series, std::int32_t from);
// The occurrences from day from on are replaced by a series of the rule whose first record is
// the occurrence on from; the earlier ones stay, in the old series ended before from. The
// occurrences deleted or edited on their own from there on are given up with the old rule.
void ChangeRuleFrom(SeriesList& series, EventBook& book, const SeriesPlace& place,
                    std::int32_t from, const RepeatRule& rule, Moment now);

// "Не повторять" given on the occurrence at place, for the rule from day from on: the
// occurrences from there that are still to come leave the list and the series ends before
// them, the earlier ones staying. When none of the series would be left, the first of them
// stays as a plain record: the event itself is kept, only its repeats go.
struct SeriesStop {
    std::optional<std::int32_t> cut;  // the first day that goes (or stays alone); none to come
    bool keepsCut = false;            // the occurrence on cut stays, as a plain record
    std::size_t removed = 0;          // the records that leave the list
};
SeriesStop PlanSeriesStop(const RepeatSeries& series, RecordsView records, std::int32_t from,
                          Moment now);
void StopSeries(SeriesList& series, EventBook& book, const SeriesPlace& place,
                const SeriesStop& stop);

// "Все события серии" of Delete: the same occurrences go, and the series ends before them.
void RemoveAllOccurrences(SeriesList& series, EventBook& book, const SeriesPlace& place,
                          Moment now);

}  // namespace orvenda
