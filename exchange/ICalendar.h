#pragma once
// Event records in and out of iCalendar (RFC 5545) text: plain events read and written in one
// pass, everything else through libical, one event (or one series with its overrides) at a time
// so that libical's tree never holds the whole file. Records are Windows-1251 bytes; iCalendar text
// is UTF-8. Times in records are local to this machine (the process's TZ). libical guards its
// shared cache of system zones itself, so an import in a worker and a sync on the window's thread
// may read at once; each reading has a tree and zones of its own.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/EventRecord.h"
#include "core/Moment.h"
#include "core/RecordStore.h"
#include "core/ReminderLead.h"
#include "core/RepeatSeries.h"

namespace orvenda {

// Text that is not an iCalendar object, or that libical cannot read in reasonable time; the
// message (UTF-8) completes a sentence about the text: "не является календарём iCalendar".
class ICalendarError : public std::runtime_error {
  public:
    explicit ICalendarError(const std::string& message) : std::runtime_error(message) {}
};

// The program's PRODID.
inline constexpr std::string_view kProductId = "-//Orvenda//Orvenda 0.2//RU";

// ---- Identity -------------------------------------------------------------------------------

// 16 lower-case hex digits of the 64-bit FNV-1a hash of the record's bytes, "-", rank (how many
// identical records come before it in its list), "@orvenda". The same text and rank give the
// same UID in every run and on every machine.
std::string RecordUid(std::string_view record, std::size_t rank);
// RecordUid of every record of the list, in list order, ranks counted over the whole list.
std::vector<std::string> RecordUids(RecordsView list);
// The UID of a series: RecordUid of its first record, "-repeat" before the "@".
std::string SeriesUid(const RepeatSeries& series);

// ---- Records -> iCalendar -------------------------------------------------------------------

struct ExportResult {
    std::string text;         // one VCALENDAR, UTF-8, CR LF line ends, folded before 75 octets
    std::size_t written = 0;  // VEVENTs in it
    std::size_t leftOut = 0;  // records whose date or time does not convert
};

// One VCALENDAR (VERSION 2.0, kProductId) with one VEVENT per record, in list order: DTSTART
// floating local from the record's date and time and no end (an event of no length), SUMMARY the
// theme, DESCRIPTION the content (omitted when empty; its line breaks as iCalendar line breaks),
// DTSTAMP now in UTC, UID from RecordUids, one VALARM (DISPLAY, TRIGGER the lead before the
// start, -PT5M by default). A record whose RecordMoment fails is left out and counted.
// With series, each series is written once, after the records, in place of its occurrences:
// one VEVENT of its first record with its RRULE (UNTIL the end of the last day, floating) and an
// EXDATE for each occurrence deleted on its own, then a VEVENT of the same UID with a
// RECURRENCE-ID for each occurrence edited on its own.
ExportResult ExportCalendarText(RecordsView list, Moment now,
                                const ReminderSpan& lead = kDefaultLead,
                                const SeriesList* series = nullptr);
// One VCALENDAR holding the one VEVENT of record under uid, as ExportCalendarText writes it
// (a CalDAV resource); empty when the record's date or time does not convert.
std::string EventCalendarText(std::string_view record, std::string_view uid, Moment now,
                              const ReminderSpan& lead = kDefaultLead);

// One VCALENDAR holding the series under uid as ExportCalendarText writes it: its VEVENT with
// the RRULE and EXDATEs and one VEVENT per occurrence edited on its own (a CalDAV resource);
// empty when the first record's date or time does not convert.
std::string SeriesCalendarText(const RepeatSeries& series, std::string_view uid, Moment now,
                               const ReminderSpan& lead = kDefaultLead);

// ---- iCalendar -> records -------------------------------------------------------------------

struct ImportCounts {
    std::size_t added = 0;        // records made, repeats included
    std::size_t fromRepeats = 0;  // of those, records made from recurring events
    std::size_t changed = 0;      // records whose theme or content had to change to fit
    std::size_t cancelled = 0;    // VEVENTs with STATUS:CANCELLED, skipped
    std::size_t notEvents = 0;    // VTODO and VJOURNAL, skipped
    std::size_t noStart = 0;      // VEVENTs without a usable DTSTART, skipped
    std::size_t outOfRange = 0;   // VEVENTs whose start libical or a record cannot hold
    std::size_t tooLong = 0;      // VEVENTs whose record would exceed kMaxImportedRecord
    std::size_t already = 0;      // records the list holds already (MergeImported)
    std::size_t truncated = 0;    // recurring VEVENTs cut at kMaxOccurrences in the window
    std::size_t notExpanded = 0;  // recurring VEVENTs taken at their start alone: rule given up
    std::size_t unknownZone = 0;  // records whose TZID named no known zone, taken as local time

    std::size_t Skipped() const {
        return cancelled + notEvents + noStart + outOfRange + tooLong + already;
    }
};

inline constexpr std::size_t kMaxImportedRecord = std::size_t{1} << 20;  // bytes of one record
inline constexpr std::size_t kMaxOccurrences = 1000;  // records from one recurring event
inline constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;  // of one unfolded text line
// Larger files are refused unread: libical's tree of a calendar takes many times its size.
inline constexpr std::uint64_t kMaxImportFileBytes = std::uint64_t{256} << 20;
// The largest text the fast reader hands to libical whole, when it cannot be read event by
// event (a lone CR, a line without a colon, ...): libical's tree of it takes about 14 times it.
inline constexpr std::size_t kMaxWholeTextBytes = std::size_t{16} << 20;
// The most VTIMEZONEs such a text may hold: libical takes time in the square of a calendar's
// VTIMEZONEs to free it (10,000 take a fifth of a second, 120,000 half a minute).
inline constexpr std::size_t kMaxWholeTextZones = 10000;

// What a reading in a worker tells the window, and hears from it.
struct ImportProgress {
    std::atomic<std::uint64_t> done{0};   // bytes of the text read so far
    std::atomic<std::uint64_t> total{0};  // bytes of the text
    std::atomic<bool> cancel{false};      // set by the window: the reading ends soon, with nothing
};

// What the repeats of one reading may cost in all: libical's iterator has no limit of its own,
// and one step of a rule whose days come rarely searches through many periods. The series
// reached after either is spent are taken at their start alone (ImportCounts::notExpanded).
class ZoneCache;
// The zones met by the readings of one run (a calendar server's events, each read on its own):
// each zone's text is counted and expanded once for them all. Any of the run's threads may use it.
std::shared_ptr<ZoneCache> MakeZoneCache();

struct ImportLimits {
    std::size_t repeatSteps = 1000000;
    std::chrono::milliseconds repeatTime{2000};
    ImportProgress* progress = nullptr;  // none: nobody watches or cancels
    // VEVENTs of the plain shape read without libical; false reads every one through libical,
    // the whole text at once, of any size.
    bool fastPath = true;
    // With fastPath: a text libical would have to read whole, larger than this, is refused.
    std::size_t wholeTextBytes = kMaxWholeTextBytes;
    // With fastPath: an event's EXDATEs and the lines no record reads are read apart from it
    // once they come to this many bytes (libical's tree of them takes fifteen times them).
    std::size_t apartBytes = std::size_t{64} << 10;
    // Shared by the readings of one run, when given (MakeZoneCache).
    ZoneCache* zones = nullptr;
};

struct ImportResult {
    RecordList records;             // in file order; a recurring event's records in time order
    std::vector<std::string> uids;  // uids[i]: the UID of the VEVENT records[i] came from
    // occurrences[i]: which occurrence of its series records[i] is (the start it has in the
    // series, as iCalendar writes a time); empty for an event that does not repeat.
    std::vector<std::string> occurrences;
    // flags[i]: what records[i] is, of kFromRepeat, kChanged, kUnknownZone.
    std::vector<std::uint8_t> flags;
    static constexpr std::uint8_t kFromRepeat = 1, kChanged = 2, kUnknownZone = 4;
    ImportCounts counts;
    // The recurring events whose rule a series can hold and whose records above are exactly its
    // occurrences in the window, as series put into the list up to the window's last day.
    SeriesList series;
};

// Every VEVENT of the text's VCALENDARs becomes one record (ComposeRecord, fixed layout):
// DTSTART with TZID or UTC converted to this machine's local time, floating taken as it is,
// a DATE at 00:00; SUMMARY the theme ("$$" written "$ $", line breaks as spaces), DESCRIPTION
// the content (line breaks CR LF), both to Windows-1251 with "?" for what it cannot hold.
// A recurring event (RRULE, RDATE, EXDATE, overrides by RECURRENCE-ID) gives one record per
// occurrence from the day of now to one year later, or its first occurrence alone when none
// falls there. STATUS:CANCELLED, VTODO and VJOURNAL are skipped and counted.
// Text up to a NUL is read. Throws ICalendarError when the text holds no VCALENDAR, a line
// (before unfolding) longer than kMaxLineBytes, or (with fastPath) when it cannot be read
// event by event and libical's whole reading of it would exceed limits.wholeTextBytes or
// kMaxWholeTextZones.
ImportResult ImportCalendarText(std::string_view text, Moment now, const ImportLimits& limits = {});

// Keeps of result only the records at the positions taken (in that order), their counts made
// anew and `already` left out as held by the list.
void KeepImported(ImportResult& result, const std::vector<std::size_t>& taken, std::size_t already);
// The counts KeepImported gives, result left as it is.
ImportCounts KeptCounts(const ImportResult& result, const std::vector<std::size_t>& taken,
                        std::size_t already);

// ---- Files and messages ---------------------------------------------------------------------

// ExportCalendarText written through a temporary file renamed over the old one. Throws
// FileError "Cannot create file "%s". %s" or "Stream write error", the old file untouched.
ExportResult ExportCalendarFile(const std::string& path, RecordsView list, Moment now,
                                const ReminderSpan& lead = kDefaultLead,
                                const SeriesList* series = nullptr);
// ImportCalendarText of the whole file. Throws FileError "Cannot open file "%s". %s", or
// FileError "Файл "%s" " and the ICalendarError's message (UTF-8) for text it refuses or a file
// larger than kMaxImportFileBytes. Cancelled through limits.progress, it gives an empty result.
ImportResult ImportCalendarFile(const std::string& path, Moment now,
                                const ImportLimits& limits = {});

// The box after an export: empty when nothing was left out (UTF-8).
std::string ExportReportText(const ExportResult& result);
// The box after an import: added, from repeats, skipped and why, changed (UTF-8).
std::string ImportReportText(const ImportCounts& counts);

}  // namespace orvenda
