#include "exchange/EventEdit.h"

#include <libical/ical.h>

#include <ctime>
#include <memory>

#include "core/Conversions.h"
#include "core/Cp1251Text.h"
#include "core/EventRecord.h"
#include "exchange/LibicalShared.h"
#include "exchange/TimeZones.h"

namespace orvenda {

namespace {

// Reads p as wall time in the machine's own zone. The -1 leaves it to mktime whether summer time
// applies on that day; a fixed 0 would shift summer times by an hour.
std::int64_t unixFromLocal(const DateTimeParts& p) {
    std::tm tm{};
    tm.tm_year = p.year - 1900;
    tm.tm_mon = p.month - 1;
    tm.tm_mday = p.day;
    tm.tm_hour = p.hour;
    tm.tm_min = p.minute;
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

// Any exception from the conversion becomes nullopt, so callers test for a bad date instead of
// catching.
std::optional<DateTimeParts> partsOf(std::string_view record) {
    try {
        return DecodeMoment(RecordMoment(record));
    } catch (...) {
        return std::nullopt;
    }
}

// The zone a DTSTART-like property's TZID names: the calendar's own bounded VTIMEZONE, else the
// system's zone of that name; null for none or an unknown name (taken as local time then, as
// the reading of it did).
icaltimezone* zoneOf(icalcomponent* calendar, icalproperty* p) {
    icalparameter* param = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER);
    const char* tzid = param != nullptr ? icalparameter_get_tzid(param) : nullptr;
    if (tzid == nullptr || *tzid == '\0') {
        return nullptr;
    }
    for (icalcomponent* z = icalcomponent_get_first_component(calendar, ICAL_VTIMEZONE_COMPONENT);
         z != nullptr; z = icalcomponent_get_next_component(calendar, ICAL_VTIMEZONE_COMPONENT)) {
        icalproperty* id = icalcomponent_get_first_property(z, ICAL_TZID_PROPERTY);
        if (id != nullptr && std::string_view(icalproperty_get_tzid(id)) == tzid) {
            // The first VTIMEZONE with this TZID settles the matter: when it is not bounded, the
            // system's zone of the same name stands in and no later definition is looked at.
            return ZoneIsBounded(z) ? icalcomponent_get_timezone(calendar, tzid) : SystemZone(tzid);
        }
    }
    return SystemZone(tzid);
}

// The local wall time p written in the terms of the value `like` of property prop: a DATE as a
// date, UTC as UTC, a zone's time in that zone (its TZID kept), floating as it stands.
icaltimetype inTermsOf(const DateTimeParts& p, const icaltimetype& like, icalproperty* prop,
                       icalcomponent* calendar) {
    icaltimetype t = icaltime_null_time();
    // The time of day is dropped here; applyRecord replaces the result when the record has one
    // other than 00:00.
    if (like.is_date) {
        t = icaltime_null_date();
        t.year = p.year;
        t.month = p.month;
        t.day = p.day;
        return t;
    }
    const bool hasZone = icalproperty_get_first_parameter(prop, ICAL_TZID_PARAMETER) != nullptr;
    // UTC is tested before the TZID, so a UTC value stays UTC whatever parameters its property
    // carries.
    icaltimezone* zone = icaltime_is_utc(like) ? icaltimezone_get_utc_timezone()
                         : hasZone             ? zoneOf(calendar, prop)
                                               : nullptr;
    if (zone == nullptr) {
        t.year = p.year;
        t.month = p.month;
        t.day = p.day;
        t.hour = p.hour;
        t.minute = p.minute;
        return t;  // floating, or an unknown zone read as local time
    }
    // Goes by way of the instant: on a machine at UTC+2, 10:00 becomes 08:00 for a UTC event and
    // 09:00 for one whose zone is at UTC+1.
    t = icaltime_from_timet_with_zone(static_cast<time_t>(unixFromLocal(p)), 0, zone);
    if (!icaltime_is_utc(like)) {
        t.zone = nullptr;  // the TZID parameter says the zone
    }
    return t;
}

// The master VEVENT (no RECURRENCE-ID) of the first VCALENDAR.
icalcomponent* masterOf(icalcomponent* calendar) {
    for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
         e != nullptr; e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        if (icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY) == nullptr) {
            // Returning from inside the loop leaves the calendar's component iterator on this
            // event, which EditedServerCopy relies on.
            return e;
        }
    }
    return nullptr;
}

// RDATE alone is enough to make a series, even without a rule.
bool repeats(icalcomponent* e) {
    return icalcomponent_get_first_property(e, ICAL_RRULE_PROPERTY) != nullptr ||
           icalcomponent_get_first_property(e, ICAL_RDATE_PROPERTY) != nullptr;
}

void setText(icalcomponent* e, icalproperty_kind kind, const std::string& utf8) {
    icalproperty* p = icalcomponent_get_first_property(e, kind);
    // An empty description takes its property away, while an empty summary is still written as an
    // empty value. Removing only detaches the property, so it has to be freed as well.
    if (utf8.empty() && kind == ICAL_DESCRIPTION_PROPERTY) {
        if (p != nullptr) {
            icalcomponent_remove_property(e, p);
            icalproperty_free(p);
        }
        return;
    }
    if (p == nullptr) {
        p = icalproperty_new(kind);
        icalcomponent_add_property(e, p);
    }
    // Only the value is replaced, so parameters already on the property stay. The property takes
    // ownership of the new value.
    icalproperty_set_value(p, icalvalue_new_text(utf8.c_str()));
}

// Moves the value of property kind by the same wall-clock span as the start moved.
void shift(icalcomponent* e, icalproperty_kind kind, int seconds) {
    icalproperty* p = icalcomponent_get_first_property(e, kind);
    // An event may have no DTEND, for instance when it gives a DURATION, and then nothing needs
    // moving.
    if (p == nullptr || seconds == 0) {
        return;
    }
    icaltimetype t = icalvalue_get_datetimedate(icalproperty_get_value(p));
    if (icaltime_is_null_time(t)) {
        return;
    }
    if (t.is_date) {
        // The division cuts towards zero: 90000 seconds move a date by one day, -3600 by none.
        icaltime_adjust(&t, seconds / 86400, 0, 0, 0);  // a day's time of day is not kept
    } else {
        // The adjustment carries over into the date: 23:30 moved by 3600 seconds is 00:30 on the
        // next day.
        icaltime_adjust(&t, 0, 0, 0, seconds);
    }
    icalproperty_set_value(p, t.is_date ? icalvalue_new_date(t) : icalvalue_new_datetime(t));
}

// A day-long event that was given a time of day: a DATE end beside a DATE-TIME start is not
// iCalendar, so the end becomes the same time of day, as many days after the start as before.
void endAtTimeOfDay(icalcomponent* e, icaltimetype startDay, icaltimetype start) {
    icalproperty* end = icalcomponent_get_first_property(e, ICAL_DTEND_PROPERTY);
    if (end == nullptr) {
        return;  // a DURATION in days stays as valid after a DATE-TIME start
    }
    const icaltimetype endDay = icalvalue_get_datetimedate(icalproperty_get_value(end));
    if (!endDay.is_date) {
        return;
    }
    icaltimetype a = startDay, b = endDay;
    a.zone = b.zone = nullptr;
    const int days = static_cast<int>((icaltime_as_timet(b) - icaltime_as_timet(a)) / 86400);
    icaltimetype t = start;
    icaltime_adjust(&t, days, 0, 0, 0);
    icalproperty_remove_parameter_by_kind(end, ICAL_VALUE_PARAMETER);
    icalproperty_remove_parameter_by_kind(end, ICAL_TZID_PARAMETER);
    if (const char* zone = icalproperty_get_parameter_as_string(
            icalcomponent_get_first_property(e, ICAL_DTSTART_PROPERTY), "TZID")) {
        icalproperty_set_parameter(end, icalparameter_new_tzid(zone));
    }
    icalproperty_set_value(end, icalvalue_new_datetime(t));
}

// Marks e as revised at now, a local moment that is converted to UTC. DTSTAMP and SEQUENCE are
// created when absent, LAST-MODIFIED is only refreshed. A missing SEQUENCE counts as 0 and becomes
// 1; 4 becomes 5.
void stamp(icalcomponent* e, Moment now) {
    const DateTimeParts p = DecodeMoment(now);
    const icaltimetype utc = icaltime_from_timet_with_zone(static_cast<time_t>(unixFromLocal(p)), 0,
                                                           icaltimezone_get_utc_timezone());
    icalproperty* dtstamp = icalcomponent_get_first_property(e, ICAL_DTSTAMP_PROPERTY);
    if (dtstamp == nullptr) {
        icalcomponent_add_property(e, icalproperty_new_dtstamp(utc));
    } else {
        icalproperty_set_dtstamp(dtstamp, utc);
    }
    if (icalproperty* modified = icalcomponent_get_first_property(e, ICAL_LASTMODIFIED_PROPERTY)) {
        icalproperty_set_lastmodified(modified, utc);
    }
    icalproperty* sequence = icalcomponent_get_first_property(e, ICAL_SEQUENCE_PROPERTY);
    if (sequence == nullptr) {
        icalcomponent_add_property(e, icalproperty_new_sequence(1));
    } else {
        icalproperty_set_sequence(sequence, icalproperty_get_sequence(sequence) + 1);
    }
}

// The parts of newRecord that differ from oldRecord, written into event e (start in the terms
// of `startLike`); false when the new date or time does not convert.
bool applyRecord(icalcomponent* e, icalcomponent* calendar, std::string_view oldRecord,
                 std::string_view newRecord, icalproperty* startLikeProp, icaltimetype startLike) {
    if (RecordTheme(oldRecord) != RecordTheme(newRecord)) {
        setText(e, ICAL_SUMMARY_PROPERTY, Utf8FromCp1251(RecordTheme(newRecord)));
    }
    if (RecordContent(oldRecord) != RecordContent(newRecord)) {
        setText(e, ICAL_DESCRIPTION_PROPERTY,
                ICalendarLines(Utf8FromCp1251(RecordContent(newRecord))));
    }
    if (RecordDateText(oldRecord) == RecordDateText(newRecord) &&
        RecordTimeText(oldRecord) == RecordTimeText(newRecord)) {
        return true;
    }
    const auto parts = partsOf(newRecord);
    if (!parts) {
        return false;
    }
    icalproperty* start = icalcomponent_get_first_property(e, ICAL_DTSTART_PROPERTY);
    if (start == nullptr) {
        return false;
    }
    const icaltimetype before = icalvalue_get_datetimedate(icalproperty_get_value(start));
    icaltimetype after = inTermsOf(*parts, startLike, startLikeProp, calendar);
    if (startLike.is_date && (parts->hour != 0 || parts->minute != 0)) {
        // A day-long event given a time of day: floating at that time, which the list shows.
        after = icaltime_null_time();
        after.year = parts->year;
        after.month = parts->month;
        after.day = parts->day;
        after.hour = parts->hour;
        after.minute = parts->minute;
        icalproperty_remove_parameter_by_kind(start, ICAL_VALUE_PARAMETER);
    }
    icalproperty_set_value(
        start, after.is_date ? icalvalue_new_date(after) : icalvalue_new_datetime(after));
    if (before.is_date && !after.is_date) {
        endAtTimeOfDay(e, before, after);
        return true;
    }
    icaltimetype b = before, a = after;
    b.zone = a.zone = nullptr;
    const int moved = static_cast<int>(icaltime_as_timet(a) - icaltime_as_timet(b));
    shift(e, ICAL_DTEND_PROPERTY, moved);
    return true;
}

ComponentPtr parse(std::string_view text) {
    // The parser needs a terminating zero, which a string_view does not promise.
    const std::string copy(text);
    ComponentPtr root(icalparser_parse_string(copy.c_str()));
    // Text with several top-level components comes back under a wrapping root; the first VCALENDAR
    // inside it is used and the rest dropped.
    if (root && icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT) {
        icalcomponent* inner =
            icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT);
        if (inner == nullptr) {
            return nullptr;
        }
        // Detached first, because the reset frees the old root with everything still inside it.
        icalcomponent_remove_component(root.get(), inner);
        root.reset(inner);
    }
    return root;
}

std::string text(icalcomponent* root) {
    char* out = icalcomponent_as_ical_string_r(root);
    std::string s = out != nullptr ? out : "";
    // The _r call hands over a buffer that the caller must free.
    free(out);
    return s;
}

// The value of the occurrence a record showed, in the terms of the series' start.
icaltimetype occurrenceOf(std::string_view record, icalcomponent* master, icalcomponent* calendar) {
    const auto parts = partsOf(record);
    icalproperty* start = icalcomponent_get_first_property(master, ICAL_DTSTART_PROPERTY);
    // The null time tells SeriesWithChanges that the record names no occurrence.
    if (!parts || start == nullptr) {
        return icaltime_null_time();
    }
    const icaltimetype like = icalvalue_get_datetimedate(icalproperty_get_value(start));
    return inTermsOf(*parts, like, start, calendar);
}

// A RECURRENCE-ID or EXDATE of value t with the series start's TZID.
icalproperty* withZoneOf(icalproperty* p, icalcomponent* master) {
    icalproperty* start = icalcomponent_get_first_property(master, ICAL_DTSTART_PROPERTY);
    // The parameter belongs to the master's property, so p gets a clone. A start without a TZID
    // leaves p as it is.
    if (icalparameter* tzid = icalproperty_get_first_parameter(start, ICAL_TZID_PARAMETER)) {
        icalproperty_add_parameter(p, icalparameter_new_clone(tzid));
    }
    return p;
}

}  // namespace

std::string EditedServerCopy(std::string_view serverText, std::string_view oldRecord,
                             std::string_view newRecord, Moment now) {
    ComponentPtr root = parse(serverText);
    if (!root) {
        return {};
    }
    icalcomponent* event = masterOf(root.get());
    // The last test goes on from where masterOf stopped the iterator, so a VEVENT after the master
    // means this is not a single plain event. Another walk over root's components in between would
    // break it.
    if (event == nullptr || repeats(event) ||
        icalcomponent_get_next_component(root.get(), ICAL_VEVENT_COMPONENT) != nullptr) {
        return {};
    }
    icalproperty* start = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    if (start == nullptr) {
        return {};
    }
    const icaltimetype like = icalvalue_get_datetimedate(icalproperty_get_value(start));
    if (!applyRecord(event, root.get(), oldRecord, newRecord, start, like)) {
        return {};
    }
    stamp(event, now);
    return text(root.get());
}

// The changes are applied in order to one tree, so a later change can find an override an earlier
// one made. If one fails, none of them is returned.
std::string SeriesWithChanges(std::string_view serverText,
                              const std::vector<OccurrenceChange>& changes, Moment now) {
    ComponentPtr root = parse(serverText);
    if (!root) {
        return {};
    }
    icalcomponent* master = masterOf(root.get());
    if (master == nullptr || !repeats(master)) {
        return {};
    }
    icalproperty* start = icalcomponent_get_first_property(master, ICAL_DTSTART_PROPERTY);
    const icaltimetype like = icalvalue_get_datetimedate(icalproperty_get_value(start));
    for (const OccurrenceChange& change : changes) {
        const icaltimetype occurrence = occurrenceOf(change.oldRecord, master, root.get());
        if (icaltime_is_null_time(occurrence)) {
            return {};
        }
        // An override of that occurrence already there is what the list showed.
        icalcomponent* override = nullptr;
        for (icalcomponent* e =
                 icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT);
             e != nullptr;
             e = icalcomponent_get_next_component(root.get(), ICAL_VEVENT_COMPONENT)) {
            // The master has no RECURRENCE-ID and so never matches, even when its DTSTART equals
            // the occurrence. An occurrence moved from 5 to 6 May is listed on the 6th, and only
            // the DTSTART comparison finds it.
            icalproperty* rid = icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY);
            icalproperty* s = icalcomponent_get_first_property(e, ICAL_DTSTART_PROPERTY);
            // Found by its occurrence, or by where an earlier edit moved it.
            if (rid != nullptr &&
                (icaltime_compare(icalproperty_get_recurrenceid(rid), occurrence) == 0 ||
                 (s != nullptr &&
                  icaltime_compare(icalvalue_get_datetimedate(icalproperty_get_value(s)),
                                   occurrence) == 0))) {
                override = e;
            }
        }
        if (!change.newRecord) {
            icaltimetype excluded = occurrence;
            if (override != nullptr) {
                // The rule still produces the original slot, so that is the one to exclude: for an
                // occurrence moved from 5 to 6 May the EXDATE is the 5th. It is read before the
                // override is freed.
                excluded = icalproperty_get_recurrenceid(
                    icalcomponent_get_first_property(override, ICAL_RECURRENCEID_PROPERTY));
                icalcomponent_remove_component(root.get(), override);
                icalcomponent_free(override);
            }
            icalcomponent_add_property(master,
                                       withZoneOf(icalproperty_new_exdate(excluded), master));
            continue;
        }
        if (override == nullptr) {
            // The clone brings the UID that ties the override to its series, along with the texts
            // and the end. The recurrence properties must go, or the override would itself repeat.
            override = icalcomponent_new_clone(master);
            for (const icalproperty_kind kind : {ICAL_RRULE_PROPERTY, ICAL_RDATE_PROPERTY,
                                                 ICAL_EXDATE_PROPERTY, ICAL_EXRULE_PROPERTY}) {
                while (icalproperty* p = icalcomponent_get_first_property(override, kind)) {
                    icalcomponent_remove_property(override, p);
                    icalproperty_free(p);
                }
            }
            icalcomponent_add_property(
                override, withZoneOf(icalproperty_new_recurrenceid(occurrence), master));
            // The occurrence starts where the rule put it; the edit moves it from there.
            icalproperty* s = icalcomponent_get_first_property(override, ICAL_DTSTART_PROPERTY);
            // The clone still starts at the series' first occurrence. With a first one on 1 May
            // from 09:00 to 10:00 and this one on 8 May, the end moves by 604800 seconds to 8 May
            // 10:00. applyRecord then adds only the user's own move, and an edit of the texts
            // alone already has the right times.
            const icaltimetype first = icalvalue_get_datetimedate(icalproperty_get_value(s));
            icalproperty_set_value(s, occurrence.is_date ? icalvalue_new_date(occurrence)
                                                         : icalvalue_new_datetime(occurrence));
            icaltimetype a = occurrence, b = first;
            a.zone = b.zone = nullptr;
            shift(override, ICAL_DTEND_PROPERTY,
                  static_cast<int>(icaltime_as_timet(a) - icaltime_as_timet(b)));
            // From here the tree owns the override, so a failed applyRecord below does not leak
            // it.
            icalcomponent_add_component(root.get(), override);
        }
        // The model for the new start is the master's DTSTART, not the override's own.
        if (!applyRecord(override, root.get(), change.oldRecord, *change.newRecord, start, like)) {
            return {};
        }
        stamp(override, now);
    }
    // The master is stamped once for the whole call, also when every change went into overrides.
    stamp(master, now);
    return text(root.get());
}

}  // namespace orvenda
