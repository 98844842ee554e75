#include "exchange/TimeZones.h"

#include <sys/stat.h>

#include <strings.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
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

template <std::size_t N>
std::size_t listSize(const short (&list)[N]) {
    std::size_t n = 0;
    while (n < N && list[n] != ICAL_RECURRENCE_ARRAY_MAX) {
        ++n;
    }
    return n;
}

// The most days a year a rule of the shape zones are written in gives: yearly, in the months it
// names, on weekdays each with its position in the month or on days of the month. Nothing for
// any other shape, whose days are counted by stepping through them.
std::optional<std::size_t> daysAYear(const icalrecurrencetype& rule) {
    if (rule.freq != ICAL_YEARLY_RECURRENCE || listEmpty(rule.by_month) ||
        !listEmpty(rule.by_year_day)) {
        return std::nullopt;
    }
    const bool positioned =
        !anyOf(rule.by_day, [](short d) { return icalrecurrencetype_day_position(d) == 0; });
    std::optional<std::size_t> perMonth;
    if (!listEmpty(rule.by_day) && positioned) {
        perMonth = listSize(rule.by_day);
    }
    if (!listEmpty(rule.by_month_day)) {
        perMonth = std::min(perMonth.value_or(SIZE_MAX), listSize(rule.by_month_day));
    }
    if (listEmpty(rule.by_day) && listEmpty(rule.by_month_day)) {
        perMonth = 1;  // the start's day in each month named
    }
    if (!perMonth) {
        return std::nullopt;
    }
    return listSize(rule.by_month) * *perMonth;
}

// The transitions one STANDARD or DAYLIGHT part gives up to the year `through`, counted on from
// `count`; false when a rule is not of the kind libical expands in bounded time, the count
// passes kMaxZoneTransitions or counting would take more than `steps` steps of libical's
// iterator (taken from it).
bool countTransitions(icalcomponent* part, std::size_t& count, std::size_t& steps) {
    // libical reads every property of the part in turn: the last DTSTART is the one it steps
    // the rules from.
    icalproperty* startProperty = nullptr;
    for (icalproperty* p = icalcomponent_get_first_property(part, ICAL_DTSTART_PROPERTY);
         p != nullptr; p = icalcomponent_get_next_property(part, ICAL_DTSTART_PROPERTY)) {
        startProperty = p;
    }
    if (startProperty == nullptr) {
        return true;  // libical leaves such a part out
    }
    for (icalproperty* p = icalcomponent_get_first_property(part, ICAL_RDATE_PROPERTY);
         p != nullptr; p = icalcomponent_get_next_property(part, ICAL_RDATE_PROPERTY)) {
        if (++count > kMaxZoneTransitions) {
            return false;
        }
    }
    if (++count > kMaxZoneTransitions) {
        return false;
    }
    icaltimetype start = icalproperty_get_dtstart(startProperty);
    if (icaltime_is_null_time(start) || !icaltime_is_valid_time(start)) {
        // No rule is stepped from a start libical cannot hold in bounded time.
        return icalcomponent_get_first_property(part, ICAL_RRULE_PROPERTY) == nullptr;
    }
    start.zone = nullptr;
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
        if (!someDayPasses(rule, first, first + std::chrono::days{28 * 366})) {
            return false;
        }
        // Zones as writers make them are counted from their rules alone: each of libical's
        // steps costs microseconds, and a calendar may bring thousands of zones.
        if (const auto most = daysAYear(rule)) {
            const std::size_t years = static_cast<std::size_t>(through - start.year + 1);
            if (*most * years <= kMaxZoneTransitions - count) {
                count += *most * years;
                continue;
            }
        }
        icalrecur_iterator* it = icalrecur_iterator_new(rule, start);
        if (it == nullptr) {
            icalerror_clear_errno();
            continue;
        }
        bool bounded = true;
        for (;;) {
            const icaltimetype t = icalrecur_iterator_next(it);
            if (icaltime_is_null_time(t) || t.year > through) {
                break;
            }
            if (++count > kMaxZoneTransitions || steps == 0) {
                bounded = false;
                break;
            }
            --steps;
        }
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
    std::size_t count = 0, steps = kMaxZoneTransitions;
    return ZoneIsBounded(vtimezone, count, steps);
}

bool ZoneIsBounded(icalcomponent* vtimezone, std::size_t& count, std::size_t& steps) {
    count = 0;
    for (icalcomponent* part = icalcomponent_get_first_component(vtimezone, ICAL_ANY_COMPONENT);
         part != nullptr; part = icalcomponent_get_next_component(vtimezone, ICAL_ANY_COMPONENT)) {
        const icalcomponent_kind kind = icalcomponent_isa(part);
        if (kind != ICAL_XSTANDARD_COMPONENT && kind != ICAL_XDAYLIGHT_COMPONENT) {
            continue;
        }
        if (!countTransitions(part, count, steps)) {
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

std::shared_ptr<ZoneCache> MakeZoneCache() {
    return std::make_shared<ZoneCache>();
}

ZoneCache::~ZoneCache() {
    for (auto& [text, entry] : byText_) {
        if (entry->holder != nullptr) {
            icalcomponent_free(entry->holder);
        }
    }
}

const ZoneCache::Entry* ZoneCache::Take(icalcomponent* vtimezone, std::size_t& steps) {
    char* printed = icalcomponent_as_ical_string_r(vtimezone);
    if (printed == nullptr) {
        return nullptr;
    }
    std::string text(printed);
    std::free(printed);
    const std::lock_guard lock(mutex_);
    if (const auto found = byText_.find(text); found != byText_.end()) {
        return found->second.get();
    }
    if (byText_.size() >= kMostZones) {
        return nullptr;
    }
    auto entry = std::make_unique<Entry>();
    entry->bounded = ZoneIsBounded(vtimezone, entry->transitions, steps);
    if (entry->bounded) {
        entry->holder = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
        icalcomponent_add_component(entry->holder, icalcomponent_new_clone(vtimezone));
    }
    const Entry* taken = entry.get();
    byText_.emplace(std::move(text), std::move(entry));
    return taken;
}

icaltimezone* ZoneCache::Zone(const Entry& entry, const char* tzid) {
    const std::lock_guard lock(mutex_);
    if (entry.zone == nullptr && entry.holder != nullptr) {
        entry.zone = icalcomponent_get_timezone(entry.holder, tzid);
        icalerror_clear_errno();
    }
    return entry.zone;
}

ZoneResolver::ZoneResolver(icalcomponent* root, ZoneCache* cache) : cache_(cache) {
    if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT) {
        Add(root);
        return;
    }
    for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT);
         c != nullptr; c = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT)) {
        Add(c);
    }
}

ZoneResolver::Taken ZoneResolver::take(const void* key, icalcomponent* holder,
                                       icalcomponent* vtimezone) {
    std::size_t transitions = 0;
    const ZoneCache::Entry* cached = cache_ != nullptr ? cache_->Take(vtimezone, steps_) : nullptr;
    if (cached != nullptr) {
        if (!cached->bounded) {
            return Taken::kUnbounded;
        }
        transitions = cached->transitions;
    } else if (!ZoneIsBounded(vtimezone, transitions, steps_)) {
        return Taken::kUnbounded;
    }
    icalproperty* id = icalcomponent_get_first_property(vtimezone, ICAL_TZID_PROPERTY);
    const char* tzid = id != nullptr ? icalproperty_get_tzid(id) : nullptr;
    if (tzid == nullptr) {
        return Taken::kOwn;  // found by no name
    }
    const bool added =
        zones_.emplace(std::make_pair(key, std::string(tzid)), Zone{holder, transitions, cached})
            .second;
    return added ? Taken::kOwn : Taken::kHadAlready;
}

void ZoneResolver::Add(icalcomponent* calendar) {
    std::vector<icalcomponent*> out;
    for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_VTIMEZONE_COMPONENT);
         c != nullptr; c = icalcomponent_get_next_component(calendar, ICAL_VTIMEZONE_COMPONENT)) {
        const Taken taken = take(calendar, calendar, c);
        if (taken != Taken::kOwn) {
            out.push_back(c);
            dropped_ += taken == Taken::kUnbounded ? 1 : 0;
        }
    }
    // Which of two zones of one name libical's own search finds is not said: one is left.
    for (icalcomponent* c : out) {
        icalcomponent_remove_component(calendar, c);
        icalcomponent_free(c);
    }
}

void ZoneResolver::Add(const void* key, const std::vector<icalcomponent*>& zones) {
    for (icalcomponent* holder : zones) {
        icalcomponent* c = icalcomponent_get_first_component(holder, ICAL_VTIMEZONE_COMPONENT);
        if (c != nullptr && take(key, holder, c) == Taken::kUnbounded) {
            ++dropped_;
        }
    }
}

void ZoneResolver::Share(icalcomponent* calendar, const void* key) {
    shared_[calendar] = key;
}

namespace {

template <class Map>
void eraseCalendar(Map& map, const void* calendar) {
    const auto first = map.lower_bound(std::make_pair(calendar, std::string()));
    auto last = first;
    while (last != map.end() && last->first.first == calendar) {
        ++last;
    }
    map.erase(first, last);
}

}  // namespace

void ZoneResolver::Forget(const void* calendar) {
    eraseCalendar(found_, calendar);
    eraseCalendar(zones_, calendar);
    shared_.erase(calendar);
}

icaltimezone* ZoneResolver::Find(icalcomponent* calendar, const char* tzid) {
    if (tzid == nullptr || *tzid == '\0') {
        return nullptr;
    }
    const auto shared = shared_.find(calendar);
    const void* const key = shared != shared_.end() ? shared->second : calendar;
    auto name = std::make_pair(key, std::string(tzid));
    const auto found = found_.find(name);
    if (found != found_.end()) {
        return found->second;
    }
    icaltimezone* zone = nullptr;
    // libical expands a zone when it is first used, about as long as counting its transitions
    // step by step would take: the zones a reading uses share one budget, and a zone beyond it
    // is taken as the system's zone of its name, as an unbounded one is.
    if (const auto own = zones_.find(name); own != zones_.end() && calendar != nullptr) {
        if (own->second.transitions <= budget_) {
            // The run's own copy is expanded once for all its readings.
            zone = own->second.cached != nullptr
                       ? cache_->Zone(*own->second.cached, tzid)
                       : icalcomponent_get_timezone(own->second.holder, tzid);
            icalerror_clear_errno();
            if (zone != nullptr) {
                budget_ -= own->second.transitions;
            }
        }
    }
    if (zone == nullptr) {
        zone = SystemZone(tzid);
    }
    found_.emplace(std::move(name), zone);
    return zone;
}

}  // namespace orvenda
