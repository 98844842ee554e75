#pragma once
// Time zones of a calendar read from outside, bounded before libical expands any of them.
// libical expands a VTIMEZONE's rules transition by transition up to the year asked for, with no
// limit of its own: a rule of FREQ=SECONDLY from 1601 never ends. Internal to exchange/.

#include <libical/ical.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvenda {

// Transitions a VTIMEZONE may need up to kZoneCheckYear, over all its STANDARD and DAYLIGHT parts.
inline constexpr std::size_t kMaxZoneTransitions = 2000;
inline constexpr int kZoneCheckYear = 2100;

// Whether libical can expand the VTIMEZONE in bounded time: each rule yearly or monthly, of
// interval 1, by month, day of month, day of year and weekday only, matching a day within 28
// years of its start, and the whole zone no more than kMaxZoneTransitions transitions up to
// kZoneCheckYear (or ten years past its latest start).
bool ZoneIsBounded(icalcomponent* vtimezone);
// The same, with the transitions it may need put in count and each step of libical's iterator
// that counting them took out of steps; false too when the steps run out first.
bool ZoneIsBounded(icalcomponent* vtimezone, std::size_t& count, std::size_t& steps);

// What the VTIMEZONEs of one reading may cost in all: as many steps of libical's iterator to
// count their transitions, and as many transitions of the zones used let through to libical.
// A calendar of thousands of zones, each bounded, would otherwise take minutes. A zone whose
// counting finds the steps spent is dropped as an unbounded one is; a zone used beyond the
// budget is taken as the system's zone of its name.
inline constexpr std::size_t kZoneBudget = 100000;

// Whether some day from first to last (both included) passes the rule's day filters (month, day
// of month, day of year, weekday with its position); set positions and week numbers are not
// looked at, so a false means the rule yields nothing there. True for a rule without them.
bool SomeDayPasses(const icalrecurrencetype& rule, std::chrono::sys_days first,
                   std::chrono::sys_days last);

// The system's zone of that name ("Europe/Berlin"), read from the zone database; null when the
// name is no plain zone name or names no zone file. A leading "/vendor/" prefix is looked past.
icaltimezone* SystemZone(std::string_view name);

// The zones the readings of one run have met (a calendar server's events, each read on its own
// with the zone its client wrote into it): a zone of the same text is counted and expanded once
// for the run, not once an event. Any thread of the run's readers may use it.
class ZoneCache {
  public:
    ZoneCache() = default;
    ~ZoneCache();
    ZoneCache(const ZoneCache&) = delete;
    ZoneCache& operator=(const ZoneCache&) = delete;

    struct Entry {
        bool bounded = false;
        std::size_t transitions = 0;
        icalcomponent* holder = nullptr;       // a VCALENDAR of the cache's own holding the zone
        mutable icaltimezone* zone = nullptr;  // libical's zone of it, made at its first use
    };
    // The entry of a VTIMEZONE of this text, counted with steps the first time it is met;
    // nothing once the cache holds kMostZones (the zone is then read as without a cache).
    const Entry* Take(icalcomponent* vtimezone, std::size_t& steps);
    // libical's zone of the entry, made once for every reader.
    icaltimezone* Zone(const Entry& entry, const char* tzid);

    static constexpr std::size_t kMostZones = 1000;

  private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::unique_ptr<Entry>> byText_;
};

// Finds the zone a TZID names for the events of one read: the calendar's own VTIMEZONE when it
// is bounded and within the reading's kZoneBudget, else the system's zone of that name, else
// none. Of several VTIMEZONEs of one TZID the first bounded one libical lists is taken. The
// unbounded VTIMEZONEs of a calendar read whole, and those of a TZID already had, are taken out
// of it when it is added, so libical never finds them itself.
class ZoneResolver {
  public:
    explicit ZoneResolver(icalcomponent* root, ZoneCache* cache = nullptr);
    explicit ZoneResolver(ZoneCache* cache = nullptr) : cache_(cache) {}
    ZoneResolver(const ZoneResolver&) = delete;
    ZoneResolver& operator=(const ZoneResolver&) = delete;

    // A VCALENDAR read after the resolver was made: its unbounded VTIMEZONEs are taken out.
    void Add(icalcomponent* calendar);
    // The VTIMEZONEs of one calendar read apart, each alone in a VCALENDAR of its own, in the
    // order libical lists them in a calendar read whole (the last one read first); key stands
    // for that calendar. libical takes time in the square of a calendar's VTIMEZONEs to free it.
    void Add(const void* key, const std::vector<icalcomponent*>& zones);
    // The events of calendar take the zones of key, until calendar is forgotten.
    void Share(icalcomponent* calendar, const void* key);
    // Forgets what was found for a calendar (or key) about to be freed.
    void Forget(const void* calendar);

    // Null when the name is unknown; calendar is the VCALENDAR the event sits in.
    icaltimezone* Find(icalcomponent* calendar, const char* tzid);
    // VTIMEZONEs taken out as unbounded.
    std::size_t Dropped() const { return dropped_; }

  private:
    enum class Taken { kOwn, kUnbounded, kHadAlready };
    // Counts the VTIMEZONE as one of key's zones, found in holder (its VCALENDAR).
    Taken take(const void* key, icalcomponent* holder, icalcomponent* vtimezone);

    struct Zone {
        icalcomponent* holder = nullptr;  // the VCALENDAR that libical finds it in
        std::size_t transitions = 0;      // what it needs of the budget, charged at its first use
        const ZoneCache::Entry* cached = nullptr;  // the run's own copy, when there is one
    };
    ZoneCache* cache_ = nullptr;
    std::map<std::pair<const void*, std::string>, Zone> zones_;
    std::map<std::pair<const void*, std::string>, icaltimezone*> found_;
    std::map<const void*, const void*> shared_;
    std::size_t dropped_ = 0;
    std::size_t steps_ = kZoneBudget;   // for counting the zones' transitions step by step
    std::size_t budget_ = kZoneBudget;  // for the transitions of the zones used
};

}  // namespace orvenda
