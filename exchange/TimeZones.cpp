/*
 * Settles which zone a TZID stands for while keeping libical from expanding rules that would take
 * it too long. When a calendar is added, each of its VTIMEZONEs is measured by walking its rules
 * up to a year limit with one shared count of transitions, and those that fail are taken out and
 * freed. Lookups then ask the calendar's own remaining zones first and the system's zone database
 * second, and remember the answer per calendar and name. So a calendar has to be added before the
 * first lookup in it, and forgotten when it is freed.
 */
#include "exchange/TimeZones.h"

#include <sys/stat.h>

#include <strings.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orvenda {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::weekday;
using std::chrono::year;
using std::chrono::year_month_day;

// An unused BY list of a libical rule has the end marker in its very first slot.
template <std::size_t N>
bool listEmpty(const short (&list)[N]) {
    return list[0] == ICAL_RECURRENCE_ARRAY_MAX;
}

template <std::size_t N, class Test>
bool anyOf(const short (&list)[N], Test test) {
    // Both bounds matter: the marker ends a partly filled list, and N ends one with no marker left
    // in it.
    for (std::size_t i = 0; i < N && list[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
        if (test(list[i])) {
            return true;
        }
    }
    return false;
}

// Whether one day passes the rule's day filters (month, day of month, day of year, weekday
// with its position). Positions count in the month for monthly rules and yearly rules by month,
// in the year otherwise; for daily and weekly rules they are not looked at.
bool dayPasses(const icalrecurrencetype& rule, const year_month_day& ymd) {
    const int y = static_cast<int>(ymd.year());
    const int m = static_cast<int>(static_cast<unsigned>(ymd.month()));
    const int d = static_cast<int>(static_cast<unsigned>(ymd.day()));
    const sys_days date{ymd};
    const int monthDays = static_cast<int>(
        static_cast<unsigned>((ymd.year() / ymd.month() / std::chrono::last).day()));
    const sys_days yearStart{ymd.year() / 1 / 1};
    const int yday = static_cast<int>((date - yearStart).count()) + 1;
    const int yearDays = ymd.year().is_leap() ? 366 : 365;
    (void)y;

    // A month flagged as a leap month never matches, since the days walked here are Gregorian.
    if (!listEmpty(rule.by_month) && !anyOf(rule.by_month, [&](short v) {
            return !icalrecurrencetype_month_is_leap(v) && icalrecurrencetype_month_month(v) == m;
        })) {
        return false;
    }
    // Negative days count back from the month's end: -1 in a month of 31 days gives 31 + 1 - 1 =
    // 31, and -31 gives the 1st. A value of 0 matches no day.
    if (!listEmpty(rule.by_month_day) && !anyOf(rule.by_month_day, [&](short v) {
            return v > 0 ? v == d : monthDays + 1 + v == d;
        })) {
        return false;
    }
    if (!listEmpty(rule.by_year_day) && !anyOf(rule.by_year_day, [&](short v) {
            return v > 0 ? v == yday : yearDays + 1 + v == yday;
        })) {
        return false;
    }
    if (!listEmpty(rule.by_day)) {
        // libical numbers weekdays from Sunday = 1.
        const int weekdayNumber = static_cast<int>(weekday{date}.c_encoding()) + 1;
        const bool inMonth = rule.freq == ICAL_MONTHLY_RECURRENCE ||
                             (rule.freq == ICAL_YEARLY_RECURRENCE && !listEmpty(rule.by_month));
        const bool positioned =
            rule.freq == ICAL_MONTHLY_RECURRENCE || rule.freq == ICAL_YEARLY_RECURRENCE;
        // The day's place and the length of the stretch it is counted in, both from 1, so that one
        // formula below serves months and years.
        const int from = inMonth ? d : yday;
        const int span = inMonth ? monthDays : yearDays;
        if (!anyOf(rule.by_day, [&](short v) {
                if (static_cast<int>(icalrecurrencetype_day_day_of_week(v)) != weekdayNumber) {
                    return false;
                }
                const int position = icalrecurrencetype_day_position(v);
                // A weekday without a position matches each such weekday of the stretch.
                if (position == 0 || !positioned) {
                    return true;
                }
                // On the 25th of a month of 31 days, (25 - 1) / 7 + 1 = 4 makes it the fourth such
                // weekday, and (31 - 25) / 7 + 1 = 1 makes it the last, position -1. On the 24th
                // the second formula gives 2, the last but one.
                return position > 0 ? (from - 1) / 7 + 1 == position
                                    : (span - from) / 7 + 1 == -position;
            })) {
            return false;
        }
    }
    return true;
}

// A rule without RSCALE is Gregorian by default. The day filters above reckon in that calendar
// alone, so other scales have to be turned away before them.
bool gregorian(const icalrecurrencetype& rule) {
    return rule.rscale == nullptr || strcasecmp(rule.rscale, "GREGORIAN") == 0;
}

// Walks day by day and stops at the first match, so only a rule that matches nothing costs the
// whole range. A range with last before first gives false.
bool someDayPasses(const icalrecurrencetype& rule, sys_days first, sys_days last) {
    for (sys_days d = first; d <= last; d += std::chrono::days{1}) {
        if (dayPasses(rule, year_month_day{d})) {
            return true;
        }
    }
    return false;
}

// The transitions one STANDARD or DAYLIGHT part gives up to the year `through`, counted on from
// `count`; false when a rule is not of the kind libical expands in bounded time or the count
// passes kMaxZoneTransitions.
bool countTransitions(icalcomponent* part, std::size_t& count) {
    icalproperty* startProperty = icalcomponent_get_first_property(part, ICAL_DTSTART_PROPERTY);
    if (startProperty == nullptr) {
        return true;  // libical leaves such a part out
    }
    icaltimetype start = icalproperty_get_dtstart(startProperty);
    // An unusable start adds nothing to the count and does not condemn the zone.
    if (icaltime_is_null_time(start) || !icaltime_is_valid_time(start)) {
        return true;
    }
    start.zone = nullptr;
    // Each RDATE property counts as one transition whatever its year, so a long list of them uses
    // up the limit even without rules.
    for (icalproperty* p = icalcomponent_get_first_property(part, ICAL_RDATE_PROPERTY);
         p != nullptr; p = icalcomponent_get_next_property(part, ICAL_RDATE_PROPERTY)) {
        if (++count > kMaxZoneTransitions) {
            return false;
        }
    }
    // The part's own start is a transition too.
    if (++count > kMaxZoneTransitions) {
        return false;
    }
    // A start in 1970 is followed to 2100, one in 2095 to 2105, so a late start still has ten
    // years of its rule measured.
    const int through = std::max(kZoneCheckYear, start.year + 10);
    for (icalproperty* p = icalcomponent_get_first_property(part, ICAL_RRULE_PROPERTY);
         p != nullptr; p = icalcomponent_get_next_property(part, ICAL_RRULE_PROPERTY)) {
        const icalrecurrencetype rule = icalproperty_get_rrule(p);
        // Finer rules, intervals, positions in a set and week numbers make libical step through
        // periods that yield nothing; a zone never needs them.
        if ((rule.freq != ICAL_YEARLY_RECURRENCE && rule.freq != ICAL_MONTHLY_RECURRENCE) ||
            rule.interval > 1 || !gregorian(rule) || !listEmpty(rule.by_set_pos) ||
            !listEmpty(rule.by_week_no) || !listEmpty(rule.by_hour) || !listEmpty(rule.by_minute) ||
            !listEmpty(rule.by_second)) {
            return false;
        }
        // A rule whose days never come would have libical search up to its last year.
        const sys_days first{year{start.year} / 1 / 1};
        // Counted from 1 January of the start year, 28 * 366 = 10248 days is slightly more than 28
        // years, the span after which weekdays fall on the same dates again as long as no leap
        // year is skipped. A rule for 30 February finds no day and is refused before an iterator
        // is made for it.
        if (!someDayPasses(rule, first, first + std::chrono::days{28 * 366})) {
            return false;
        }
        icalrecur_iterator* it = icalrecur_iterator_new(rule, start);
        // A rule libical will not iterate adds no transitions; its error is cleared so that it is
        // not taken for one of a later call.
        if (it == nullptr) {
            icalerror_clear_errno();
            continue;
        }
        bool bounded = true;
        for (;;) {
            const icaltimetype t = icalrecur_iterator_next(it);
            // A null time means the rule has ended by its COUNT or UNTIL. A rule without an end
            // leaves through the year instead.
            if (icaltime_is_null_time(t) || t.year > through) {
                break;
            }
            // The count carries over from earlier rules and parts, so many modest rules together
            // can reach the limit as well.
            if (++count > kMaxZoneTransitions) {
                bounded = false;
                break;
            }
        }
        // Freed before the verdict is looked at, so that a refusal does not leak the iterator.
        icalrecur_iterator_free(it);
        if (!bounded) {
            return false;
        }
    }
    return true;
}

// An empty TZDIR is treated like an unset one.
const char* zoneFolder() {
    const char* dir = std::getenv("TZDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo";
}

// Letters, digits and "_+-" in parts joined by "/": no "..", no leading "/", nothing libical
// would take for another path.
bool plainZoneName(std::string_view name) {
    if (name.empty() || name.size() > 64 || name.front() == '/' || name.back() == '/') {
        return false;
    }
    std::size_t partStart = 0;
    // Runs one step past the end so that the last part is checked like those before a "/".
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/') {
            const std::string_view part = name.substr(partStart, i - partStart);
            // An empty part comes from a doubled "/". Refusing a leading dot rules out "." and
            // ".." as parts, which is why a dot can be let through further on, inside a part.
            if (part.empty() || part.front() == '.' || part.front() == '-') {
                return false;
            }
            partStart = i + 1;
            continue;
        }
        const char c = name[i];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '+' || c == '-' || c == '.';
        if (!ok) {
            return false;
        }
    }
    return true;
}

icaltimezone* systemZoneNamed(std::string_view name) {
    // UTC is answered from libical's built-in zone, so it works without any zone files.
    if (name == "UTC" || name == "Etc/UTC") {
        return icaltimezone_get_utc_timezone();
    }
    if (!plainZoneName(name)) {
        return nullptr;
    }
    // Only a regular file: libical would open a pipe or a device and wait or read forever.
    const std::string path = std::string(zoneFolder()) + "/" + std::string(name);
    struct stat info {};
    // stat follows symbolic links, so a zone name that links to a regular file passes. Files above
    // 1 MiB are refused.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > (1 << 20)) {
        return nullptr;
    }
    // The view need not end in a NUL, which the C call needs.
    const std::string location(name);
    icaltimezone* zone = icaltimezone_get_builtin_timezone(location.c_str());
    icalerror_clear_errno();
    return zone;
}

}  // namespace

// A rule without day filters is answered without walking the range, so it gives true even for an
// empty one.
bool SomeDayPasses(const icalrecurrencetype& rule, sys_days first, sys_days last) {
    if (listEmpty(rule.by_month) && listEmpty(rule.by_month_day) && listEmpty(rule.by_year_day) &&
        listEmpty(rule.by_day)) {
        return true;
    }
    return someDayPasses(rule, first, last);
}

bool ZoneIsBounded(icalcomponent* vtimezone) {
    // One count for all parts: the limit holds for the zone as a whole, not for each STANDARD or
    // DAYLIGHT.
    std::size_t count = 0;
    for (icalcomponent* part = icalcomponent_get_first_component(vtimezone, ICAL_ANY_COMPONENT);
         part != nullptr; part = icalcomponent_get_next_component(vtimezone, ICAL_ANY_COMPONENT)) {
        const icalcomponent_kind kind = icalcomponent_isa(part);
        if (kind != ICAL_XSTANDARD_COMPONENT && kind != ICAL_XDAYLIGHT_COMPONENT) {
            continue;
        }
        if (!countTransitions(part, count)) {
            icalerror_clear_errno();
            return false;
        }
    }
    icalerror_clear_errno();
    return true;
}

// The name is tried as it stands first, then with up to four leading parts dropped one at a time.
// "/mozilla.org/20050126_1/Europe/Berlin" is tried as "20050126_1/Europe/Berlin" and then as
// "Europe/Berlin". A name without a leading "/" gets the first try only.
icaltimezone* SystemZone(std::string_view name) {
    if (icaltimezone* zone = systemZoneNamed(name)) {
        return zone;
    }
    // "/freeassociation.sourceforge.net/Europe/Berlin", "/mozilla.org/20050126_1/Europe/Berlin":
    // a writer's prefix before the zone's own name.
    std::string_view rest = name;
    for (int tries = 0; tries < 4 && !rest.empty() && rest.front() == '/'; ++tries) {
        const std::size_t next = rest.find('/', 1);
        if (next == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(next);
        if (icaltimezone* zone = systemZoneNamed(rest.substr(1))) {
            return zone;
        }
    }
    return nullptr;
}

ZoneResolver::ZoneResolver(icalcomponent* root) {
    // The root is either a single VCALENDAR or a component holding several; only its direct
    // children are looked at.
    if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT) {
        Add(root);
        return;
    }
    for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT);
         c != nullptr; c = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT)) {
        Add(c);
    }
}

void ZoneResolver::Add(icalcomponent* calendar) {
    // Collected first and removed afterwards, because libical keeps the place of the walk inside
    // the calendar and a removal would disturb it.
    std::vector<icalcomponent*> unbounded;
    for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_VTIMEZONE_COMPONENT);
         c != nullptr; c = icalcomponent_get_next_component(calendar, ICAL_VTIMEZONE_COMPONENT)) {
        if (!ZoneIsBounded(c)) {
            unbounded.push_back(c);
        }
    }
    for (icalcomponent* c : unbounded) {
        icalcomponent_remove_component(calendar, c);
        // Once removed, the component no longer belongs to the calendar's tree, so it has to be
        // freed here.
        icalcomponent_free(c);
    }
    dropped_ += unbounded.size();
}

// Zones found in the calendar's own VTIMEZONEs die with it, and a later calendar may get the same
// address, so entries left behind would hand out dangling pointers.
void ZoneResolver::Forget(icalcomponent* calendar) {
    // The empty string sorts before all others, so this is the calendar's first entry, and the
    // rest follow it without a gap.
    const auto first = found_.lower_bound(std::make_pair(calendar, std::string()));
    auto last = first;
    while (last != found_.end() && last->first.first == calendar) {
        ++last;
    }
    found_.erase(first, last);
}

icaltimezone* ZoneResolver::Find(icalcomponent* calendar, const char* tzid) {
    if (tzid == nullptr || *tzid == '\0') {
        return nullptr;
    }
    // The calendar is part of the key because two calendars may define different zones under one
    // TZID.
    auto key = std::make_pair(calendar, std::string(tzid));
    const auto found = found_.find(key);
    if (found != found_.end()) {
        return found->second;
    }
    icaltimezone* zone = nullptr;
    if (calendar != nullptr) {
        zone = icalcomponent_get_timezone(calendar, tzid);
        icalerror_clear_errno();
    }
    if (zone == nullptr) {
        zone = SystemZone(tzid);
    }
    // A null is remembered too, so an unknown name repeated over many events is searched for once
    // per calendar.
    found_.emplace(std::move(key), zone);
    return zone;
}

}  // namespace orvenda
