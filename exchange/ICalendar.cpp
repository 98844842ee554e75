#include "exchange/ICalendar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libical/ical.h>

#include <strings.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "core/Conversions.h"
#include "core/Cp1251Text.h"
#include "core/EventRecord.h"
#include "core/Fnv1a.h"
#include "exchange/LibicalShared.h"
#include "exchange/TimeZones.h"
#include "storage/AtomicWrite.h"
#include "storage/FileError.h"
#include "storage/RegularFile.h"

namespace orvenda {
namespace {

// libical's default turns some of its errors into an abort; outside text must never do that.
void quietLibical() {
    static const bool kDone = [] {
        icalerror_set_errors_are_fatal(0);
        return true;
    }();
    (void)kDone;
}

bool cancelled(const ImportProgress* progress) {
    return progress != nullptr && progress->cancel.load(std::memory_order_relaxed);
}

std::string takeIcalString(char* s) {
    std::string out = s != nullptr ? s : "";
    icalmemory_free_buffer(s);
    return out;
}

// ---- Local time of this machine -------------------------------------------------------------

constexpr int kLastLibicalYear = 3000;  // icaltime_is_valid_time refuses later years

bool validParts(const DateTimeParts& p) {
    if (p.year < 1 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1) {
        return false;
    }
    const bool leap = (p.year % 4 == 0 && p.year % 100 != 0) || p.year % 400 == 0;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int days = kDays[p.month - 1] + (p.month == 2 && leap ? 1 : 0);
    return p.day <= days && p.hour >= 0 && p.hour < 24 && p.minute >= 0 && p.minute < 60;
}

std::int64_t unixFromLocal(Moment local) {
    const DateTimeParts p = DecodeMoment(local);
    std::tm tm{};
    tm.tm_year = p.year - 1900;
    tm.tm_mon = p.month - 1;
    tm.tm_mday = p.day;
    tm.tm_hour = p.hour;
    tm.tm_min = p.minute;
    tm.tm_sec = p.second;
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

bool localFromUnix(std::int64_t seconds, DateTimeParts& out) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) {
        return false;
    }
    out = {};
    out.year = tm.tm_year + 1900;
    out.month = tm.tm_mon + 1;
    out.day = tm.tm_mday;
    out.hour = tm.tm_hour;
    out.minute = tm.tm_min;
    return true;
}

// The local date and time (to the minute) of a libical time: a DATE at 00:00, a floating time
// as it stands, a time with a zone (UTC included) converted to this machine's zone.
bool localParts(const icaltimetype& t, DateTimeParts& out) {
    if (icaltime_is_null_time(t)) {
        return false;
    }
    if (t.is_date || (t.zone == nullptr)) {
        out = {};
        out.year = t.year;
        out.month = t.month;
        out.day = t.day;
        out.hour = t.is_date ? 0 : t.hour;
        out.minute = t.is_date ? 0 : t.minute;
    } else {
        // Years libical cannot turn into seconds are left to the range test below.
        if (t.year < 1 || t.year > 9999) {
            return false;
        }
        const std::int64_t s = icaltime_as_timet_with_zone(t, t.zone);
        if (!localFromUnix(s, out)) {
            return false;
        }
    }
    // A record beyond libical's last year could not come back through an export.
    return validParts(out) && out.year <= kLastLibicalYear;
}

Moment partsMoment(const DateTimeParts& p) {
    return EncodeMoment(p);
}

// ---- Texts ----------------------------------------------------------------------------------

bool blank(char c) {
    return c == ' ' || c == '\t';
}

// Blanks at either end, which libical drops whenever it reads a value: taken off here too, so
// what comes in goes out and back unchanged.
std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A SUMMARY made into a theme, appended to out: line breaks become spaces (the heading is one
// line), other control characters "?", and no "$$" may form inside it or against the separator
// after it. Done in out itself: the reader of plain events composes its records in one buffer.
void appendTheme(std::string& out, std::string_view utf8, bool& changed) {
    const std::size_t from = out.size();
    std::size_t replaced = 0;
    AppendCp1251FromUtf8(out, utf8, &replaced);
    changed |= replaced != 0;
    std::size_t w = from;
    bool dollar = false;
    for (std::size_t r = from; r < out.size(); ++r) {
        char c = out[r];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && r + 1 < out.size() && out[r + 1] == '\n') {
                ++r;
            }
            c = ' ';
            changed = true;
        } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
            c = '?';
            changed = true;
        }
        dollar |= c == '$';
        out[w++] = c;
    }
    out.resize(w);
    std::size_t first = from;
    while (first < out.size() && blank(out[first])) {
        ++first;
    }
    std::size_t end = out.size();
    while (end > first && blank(out[end - 1])) {
        --end;
    }
    out.resize(end);
    out.erase(from, first - from);
    if (!dollar) {
        return;
    }
    const std::string line = out.substr(from);
    out.resize(from);
    for (const char c : line) {
        if (c == '$' && out.size() > from && out.back() == '$') {
            out += ' ';
            changed = true;
        }
        out += c;
    }
    if (out.size() > from && out.back() == '$') {
        out += ' ';
        changed = true;
    }
}

std::string themeFromSummary(std::string_view utf8, bool& changed) {
    std::string out;
    appendTheme(out, utf8, changed);
    return out;
}

// A DESCRIPTION made into a content, appended to out: every line break CR LF, other control
// characters "?" (the list file would take them for line breaks or the end of the text).
void appendContent(std::string& out, std::string_view utf8, bool& changed) {
    const std::size_t from = out.size();
    std::size_t replaced = 0;
    AppendCp1251FromUtf8(out, trimBlanks(utf8), &replaced);
    changed |= replaced != 0;
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; };
    if (std::none_of(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(), control)) {
        return;
    }
    const std::string text = out.substr(from);
    out.resize(from);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            out += "\r\n";
        } else if (control(c)) {
            out += '?';
            changed = true;
        } else {
            out += c;
        }
    }
}

std::string contentFromDescription(std::string_view utf8, bool& changed) {
    std::string out;
    appendContent(out, utf8, changed);
    return out;
}

void appendTwoDigits(std::string& out, int v) {
    out += static_cast<char>('0' + v / 10);
    out += static_cast<char>('0' + v % 10);
}

// "DD.MM.YYYY     HH:MM     ", the fixed layout before a theme.
void appendHeading(std::string& out, const DateTimeParts& p) {
    char heading[] = "00.00.0000     00:00     ";
    const auto two = [&heading](std::size_t at, int v) {
        heading[at] = static_cast<char>('0' + v / 10);
        heading[at + 1] = static_cast<char>('0' + v % 10);
    };
    two(0, p.day);
    two(3, p.month);
    two(6, p.year / 100);
    two(8, p.year % 100);
    two(15, p.hour);
    two(18, p.minute);
    out.append(heading, sizeof heading - 1);
}

EventRecord composeFromParts(const DateTimeParts& p, std::string_view theme,
                             std::string_view content) {
    std::string day, month, year, hour, minute;
    appendTwoDigits(day, p.day);
    appendTwoDigits(month, p.month);
    appendTwoDigits(year, p.year / 100);
    appendTwoDigits(year, p.year % 100);
    appendTwoDigits(hour, p.hour);
    appendTwoDigits(minute, p.minute);
    return ComposeRecord(day, month, year, hour, minute, theme, content);
}

// ---- Identity -------------------------------------------------------------------------------

// 16 hex digits, "-", up to 20 digits of rank, "@orvenda".
constexpr std::size_t kUidBytes = 16 + 1 + 20 + 8;

std::size_t formatUid(char* out, std::uint64_t hash, std::size_t rank) {
    for (int k = 15; k >= 0; --k, hash >>= 4) {
        out[k] = "0123456789abcdef"[hash & 0xF];
    }
    std::size_t n = 16;
    out[n++] = '-';
    char digits[20];
    std::size_t d = 0;
    do {
        digits[d++] = static_cast<char>('0' + rank % 10);
        rank /= 10;
    } while (rank != 0);
    while (d != 0) {
        out[n++] = digits[--d];
    }
    std::memcpy(out + n, "@orvenda", 8);
    return n + 8;
}

// The hash and rank of every record of a list, as RecordUid takes them. Ranks are counted in
// one open-addressed table of first positions keyed by the hash, the texts compared only when
// the hashes are equal: a table of strings costs many times the hashing itself.
class RecordIdentities {
  public:
    explicit RecordIdentities(RecordsView list) : hashes_(list.size()), ranks_(list.size()) {
        std::size_t capacity = 16;
        while (capacity < 2 * list.size()) {
            capacity *= 2;
        }
        struct Slot {
            std::uint64_t hash = 0;
            std::uint32_t first = kEmpty;  // position of the first record of this text
            std::uint32_t count = 0;
        };
        hashAll(list);
        std::vector<Slot> slots(capacity);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string_view record = list[i];
            const std::uint64_t hash = hashes_[i];
            for (std::size_t at = (hash ^ (hash >> 29)) & (capacity - 1);;
                 at = (at + 1) & (capacity - 1)) {
                Slot& slot = slots[at];
                if (slot.first == kEmpty) {
                    slot = {hash, static_cast<std::uint32_t>(i), 1};
                    ranks_[i] = 0;
                    break;
                }
                if (slot.hash == hash && list[slot.first] == record) {
                    ranks_[i] = slot.count++;
                    break;
                }
            }
        }
    }
    // Writes the UID of record i to out (kUidBytes of room); gives its length.
    std::size_t Format(std::size_t i, char* out) const {
        return formatUid(out, hashes_[i], ranks_[i]);
    }

  private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

    // Fnv1a of every record, four at a time: each byte waits on the multiply before it, so
    // four records side by side keep the multiplier busy.
    void hashAll(RecordsView list) {
        constexpr std::uint64_t kBasis = kFnv1aBasis, kPrime = kFnv1aPrime;
        std::size_t i = 0;
        for (; i + 4 <= list.size(); i += 4) {
            const std::string_view r[4] = {list[i], list[i + 1], list[i + 2], list[i + 3]};
            std::uint64_t h[4] = {kBasis, kBasis, kBasis, kBasis};
            const std::size_t common =
                std::min(std::min(r[0].size(), r[1].size()), std::min(r[2].size(), r[3].size()));
            for (std::size_t k = 0; k < common; ++k) {
                for (int lane = 0; lane < 4; ++lane) {
                    h[lane] = (h[lane] ^ static_cast<unsigned char>(r[lane][k])) * kPrime;
                }
            }
            for (int lane = 0; lane < 4; ++lane) {
                for (std::size_t k = common; k < r[lane].size(); ++k) {
                    h[lane] = (h[lane] ^ static_cast<unsigned char>(r[lane][k])) * kPrime;
                }
                hashes_[i + lane] = h[lane];
            }
        }
        for (; i < list.size(); ++i) {
            hashes_[i] = Fnv1a(list[i]);
        }
    }

    std::vector<std::uint64_t> hashes_;
    std::vector<std::uint32_t> ranks_;
};

// ---- Export ---------------------------------------------------------------------------------

icaltimetype utcStamp(Moment now) {
    return icaltime_from_timet_with_zone(static_cast<time_t>(unixFromLocal(now)), 0,
                                         icaltimezone_get_utc_timezone());
}

// Writes the VEVENTs of records through one VEVENT whose values change from record to record:
// libical's cost is in making and freeing properties, not in writing them.
class EventWriter {
  public:
    EventWriter(const icaltimetype& stamp, const ReminderSpan& lead)
        : event_(icalcomponent_new_vevent()) {
        uid_ = icalproperty_new_uid("");
        icalcomponent_add_property(event_.get(), uid_);
        icalcomponent_add_property(event_.get(), icalproperty_new_dtstamp(stamp));
        start_ = icalproperty_new_dtstart(icaltime_null_time());
        icalcomponent_add_property(event_.get(), start_);
        // No DTEND or DURATION: a DTSTART alone is an event of no length (RFC 5545, 3.6.1),
        // the same as DURATION:PT0S, which calcurse refuses as an invalid duration.
        summary_ = icalproperty_new_summary("");
        icalcomponent_add_property(event_.get(), summary_);
        description_ = icalproperty_new_description("");

        icalcomponent* alarm = icalcomponent_new_valarm();
        icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
        icaltriggertype trigger{};
        trigger.time = icaltime_null_time();
        trigger.duration = icaldurationtype_from_int(-static_cast<int>(lead.Seconds()));
        icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
        alarmText_ = icalproperty_new_description("");
        icalcomponent_add_property(alarm, alarmText_);
        icalcomponent_add_component(event_.get(), alarm);
    }
    ~EventWriter() {
        if (!hasDescription_) {
            icalproperty_free(description_);
        }
    }
    EventWriter(const EventWriter&) = delete;
    EventWriter& operator=(const EventWriter&) = delete;

    // Appends the VEVENT of record under uid to out; false (nothing appended) when the
    // record's date or time does not convert.
    bool Append(std::string_view record, const std::string& uid, std::string& out) {
        if (!fill(record, uid)) {
            return false;
        }
        write(out);
        return true;
    }

    // Appends the series as one VEVENT with its RRULE and EXDATEs, then a VEVENT of the same
    // UID with a RECURRENCE-ID for each occurrence edited on its own.
    bool AppendSeries(const RepeatSeries& s, const std::string& uid, std::string& out) {
        if (!fill(s.first, uid)) {
            return false;
        }
        const DateTimeParts time = DecodeMoment(startOf(s.first));
        const int hour = time.hour;
        const int minute = time.minute;
        std::vector<icalproperty*> added;
        // A floating start takes a floating UNTIL: the end of its last day, local time.
        const std::string rule = RuleText(s.rule, s.Start(), "T235900");
        added.push_back(icalproperty_new_rrule(icalrecurrencetype_from_string(rule.c_str())));
        for (const std::int32_t day : s.removed) {
            added.push_back(icalproperty_new_exdate(floatingTime(day, hour, minute)));
        }
        for (icalproperty* p : added) {
            icalcomponent_add_property(event_.get(), p);
        }
        write(out);
        for (icalproperty* p : added) {
            icalcomponent_remove_property(event_.get(), p);
            icalproperty_free(p);
        }
        for (const SeriesChange& c : s.changed) {
            if (!fill(c.record, uid)) {
                continue;
            }
            icalproperty* id = icalproperty_new_recurrenceid(floatingTime(c.day, hour, minute));
            icalcomponent_add_property(event_.get(), id);
            write(out);
            icalcomponent_remove_property(event_.get(), id);
            icalproperty_free(id);
        }
        return true;
    }

  private:
    static Moment startOf(std::string_view record) {
        Moment moment = 0;
        TryRecordMoment(record, moment);
        return moment;
    }
    static icaltimetype floatingTime(std::int32_t day, int hour, int minute) {
        const DateTimeParts p = DecodeMoment(static_cast<Moment>(day));
        icaltimetype t = icaltime_null_time();
        t.year = p.year;
        t.month = p.month;
        t.day = p.day;
        t.hour = hour;
        t.minute = minute;
        t.zone = nullptr;
        return t;
    }
    void write(std::string& out) {
        char* text = icalcomponent_as_ical_string_r(event_.get());
        out += text;
        icalmemory_free_buffer(text);
    }
    bool fill(std::string_view record, const std::string& uid) {
        Moment moment = 0;
        if (!TryRecordMoment(record, moment)) {
            return false;
        }
        const DateTimeParts p = DecodeMoment(moment);
        icaltimetype start = icaltime_null_time();
        start.year = p.year;
        start.month = p.month;
        start.day = p.day;
        start.hour = p.hour;
        start.minute = p.minute;
        start.zone = nullptr;  // floating: the record's own wall-clock time
        icalproperty_set_dtstart(start_, start);
        icalproperty_set_uid(uid_, uid.c_str());

        const RecordFields fields(record);
        const std::string summary = Utf8FromCp1251(fields.Theme());
        const std::string description = ICalendarLines(Utf8FromCp1251(fields.Content()));
        icalproperty_set_summary(summary_, summary.c_str());
        if (description.empty() != !hasDescription_) {
            if (hasDescription_) {
                icalcomponent_remove_property(event_.get(), description_);
            } else {
                // Before the VALARM, after SUMMARY, as a reader expects to find it.
                icalcomponent_add_property(event_.get(), description_);
            }
            hasDescription_ = !hasDescription_;
        }
        if (hasDescription_) {
            icalproperty_set_description(description_, description.c_str());
        }
        // A display alarm must carry a text; an empty theme still needs one.
        icalproperty_set_description(alarmText_, summary.empty() ? "Напоминание" : summary.c_str());
        return true;
    }

    ComponentPtr event_;
    icalproperty* uid_ = nullptr;
    icalproperty* start_ = nullptr;
    icalproperty* summary_ = nullptr;
    icalproperty* description_ = nullptr;  // in event_ only while hasDescription_
    icalproperty* alarmText_ = nullptr;
    bool hasDescription_ = false;
};

// Writes the same VEVENTs without libical for each record: the lines that are the same for every
// record (DTSTAMP, the alarm's TRIGGER) as libical writes them once, the rest here, escaped and
// folded as RFC 5545 says. libical's own cost is many times that of writing the bytes.
class PlainEventWriter {
  public:
    PlainEventWriter(const icaltimetype& stamp, const ReminderSpan& lead) {
        icalproperty* dtstamp = icalproperty_new_dtstamp(stamp);
        stampLine_ = takeIcalString(icalproperty_as_ical_string_r(dtstamp));
        icalproperty_free(dtstamp);
        icaltriggertype trigger{};
        trigger.time = icaltime_null_time();
        trigger.duration = icaldurationtype_from_int(-static_cast<int>(lead.Seconds()));
        icalproperty* triggerProperty = icalproperty_new_trigger(trigger);
        triggerLine_ = takeIcalString(icalproperty_as_ical_string_r(triggerProperty));
        icalproperty_free(triggerProperty);
    }

    // As EventWriter::Append. The texts go through buffers kept from record to record.
    bool Append(std::string_view record, std::string_view uid, std::string& out) {
        Moment moment = 0;
        if (!TryRecordMoment(record, moment)) {
            return false;
        }
        const DateTimeParts p = DecodeMoment(moment);
        char start[] = "DTSTART:00000000T000000\r\n";
        const auto digits = [&start](std::size_t at, int value, int width) {
            for (int k = width - 1; k >= 0; --k, value /= 10) {
                start[at + k] = static_cast<char>('0' + value % 10);
            }
        };
        digits(8, p.year, 4);
        digits(12, p.month, 2);
        digits(14, p.day, 2);
        digits(17, p.hour, 2);
        digits(19, p.minute, 2);
        const RecordFields fields(record);
        summary_.clear();
        AppendUtf8FromCp1251(summary_, fields.Theme());
        description_.clear();
        AppendUtf8FromCp1251(description_, fields.Content());
        toICalendarLines(description_);
        out += "BEGIN:VEVENT\r\n";
        appendLine(out, "UID:", uid);
        out += stampLine_;
        out.append(start, sizeof start - 1);
        appendLine(out, "SUMMARY:", summary_);
        if (!description_.empty()) {
            appendLine(out, "DESCRIPTION:", description_);
        }
        out += "BEGIN:VALARM\r\nACTION:DISPLAY\r\n";
        out += triggerLine_;
        appendLine(out, "DESCRIPTION:",
                   summary_.empty() ? std::string_view("Напоминание") : std::string_view(summary_));
        out += "END:VALARM\r\nEND:VEVENT\r\n";
        return true;
    }

  private:
    // ICalendarLines in place: a record's CR LF or lone CR or LF as one LF.
    static void toICalendarLines(std::string& text) {
        if (text.find('\r') == std::string::npos) {
            return;
        }
        std::size_t w = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '\r') {
                text[w++] = '\n';
                if (i + 1 < text.size() && text[i + 1] == '\n') {
                    ++i;
                }
            } else {
                text[w++] = c;
            }
        }
        text.resize(w);
    }

    // name and the TEXT value escaped, folded before 75 octets without cutting a character:
    // each character (an escape counts as two of one byte) goes on the line when it fits, else
    // on a new one. The value is valid UTF-8 (from Windows-1251 or our own texts), so a run of
    // characters without escapes is copied at once and cut only before a lead byte.
    static void appendLine(std::string& out, std::string_view name, std::string_view value) {
        constexpr std::size_t kWidth = 75;
        out += name;
        std::size_t column = name.size();
        const auto special = [](char c) { return c == '\\' || c == ';' || c == ',' || c == '\n'; };
        const auto fold = [&] {
            out += "\r\n ";
            column = 1;
        };
        const std::size_t size = value.size();
        for (std::size_t i = 0; i < size;) {
            if (special(value[i])) {
                const char escaped[2] = {'\\', value[i] == '\n' ? 'n' : value[i]};
                for (const char c : escaped) {
                    if (column + 1 > kWidth) {
                        fold();
                    }
                    out += c;
                    ++column;
                }
                ++i;
                continue;
            }
            const std::size_t limit = std::min(size, i + (kWidth - std::min(column, kWidth)));
            std::size_t j = i;
            while (j < limit && !special(value[j])) {
                ++j;
            }
            // Not inside a character: back to its lead byte.
            if (j == limit && j < size) {
                while (j > i && (static_cast<unsigned char>(value[j]) & 0xC0) == 0x80) {
                    --j;
                }
            }
            if (j == i) {
                fold();  // the next character does not fit on this line
                continue;
            }
            out.append(value.data() + i, j - i);
            column += j - i;
            i = j;
        }
        out += "\r\n";
    }

    std::string summary_;
    std::string description_;
    std::string stampLine_;
    std::string triggerLine_;
};

// The VCALENDAR frame as libical writes it, split where the events go.
struct CalendarFrame {
    std::string head;
    std::string tail;
};

CalendarFrame calendarFrame() {
    ComponentPtr calendar(icalcomponent_new_vcalendar());
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    const std::string prodid(kProductId);
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid(prodid.c_str()));
    const std::string text = takeIcalString(icalcomponent_as_ical_string_r(calendar.get()));
    const std::size_t end = text.rfind("END:VCALENDAR");
    return {text.substr(0, end), text.substr(end)};
}

// ---- Import ---------------------------------------------------------------------------------

const char* propertyText(icalcomponent* c, icalproperty_kind kind) {
    icalproperty* p = icalcomponent_get_first_property(c, kind);
    if (p == nullptr) {
        return "";
    }
    const char* s = icalvalue_get_text(icalproperty_get_value(p));
    return s != nullptr ? s : "";
}

std::string uidOf(icalcomponent* c) {
    return propertyText(c, ICAL_UID_PROPERTY);
}

bool isCancelled(icalcomponent* c) {
    icalproperty* p = icalcomponent_get_first_property(c, ICAL_STATUS_PROPERTY);
    return p != nullptr && icalproperty_get_status(p) == ICAL_STATUS_CANCELLED;
}

bool isRecurring(icalcomponent* c) {
    return icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY) != nullptr ||
           icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY) != nullptr;
}

// The occurrences a series leaves out, found by search: an event may bring hundreds of
// thousands of them, and every occurrence is looked up. Where either is a date, the days as
// written match; two times match at the same moment, a floating one taken as written (as
// icaltime_compare takes it).
class Exclusions {
  public:
    void Add(const icaltimetype& t) {
        days_.push_back(dayOf(t));
        if (t.is_date) {
            dates_.push_back(dayOf(t));
        } else {
            times_.push_back(utcOf(t));
        }
    }
    // After the last Add.
    void Seal() {
        for (std::vector<std::int64_t>* v : {&days_, &dates_, &times_}) {
            std::sort(v->begin(), v->end());
            v->erase(std::unique(v->begin(), v->end()), v->end());
        }
    }
    bool Has(const icaltimetype& t) const {
        if (t.is_date) {
            return std::binary_search(days_.begin(), days_.end(), dayOf(t));
        }
        return std::binary_search(dates_.begin(), dates_.end(), dayOf(t)) ||
               std::binary_search(times_.begin(), times_.end(), utcOf(t));
    }

  private:
    // The day as written, whatever the zone.
    static std::int64_t dayOf(const icaltimetype& t) {
        return (std::int64_t{t.year} * 100 + t.month) * 100 + t.day;
    }
    // The moment in UTC, a floating time taken as written (as icaltime_compare takes it).
    static std::int64_t utcOf(const icaltimetype& t) {
        const icaltimetype u = icaltime_convert_to_zone(t, icaltimezone_get_utc_timezone());
        return ((dayOf(u) * 100 + u.hour) * 100 + u.minute) * 100 + u.second;
    }
    std::vector<std::int64_t> days_;   // of every one
    std::vector<std::int64_t> dates_;  // of those that are dates
    std::vector<std::int64_t> times_;  // of those that are times
};

// One occurrence of a recurring event: its local start and the component whose texts it takes.
struct Occurrence {
    Moment moment = 0;
    DateTimeParts parts;
    icalcomponent* source = nullptr;
    std::string instance;  // which one of the series, as its RECURRENCE-ID would name it
};

// A time as iCalendar writes it, naming one occurrence of a series.
std::string instanceText(const icaltimetype& t) {
    return takeIcalString(icaltime_as_ical_string_r(t));
}

// Steps of libical's iterator for one rule; bounds a rule that yields nothing in the window.
constexpr int kMaxSteps = 200000;

bool finerThanDaily(const icalrecurrencetype& rule) {
    return rule.freq == ICAL_SECONDLY_RECURRENCE || rule.freq == ICAL_MINUTELY_RECURRENCE ||
           rule.freq == ICAL_HOURLY_RECURRENCE;
}

template <std::size_t N>
bool hasList(const short (&list)[N]) {
    return list[0] != ICAL_RECURRENCE_ARRAY_MAX;
}

// A rule of hours, minutes or seconds with filters steps through every one of them between two
// that pass: up to a day's worth of seconds a step, for years when none passes.
bool filtersFineSteps(const icalrecurrencetype& rule) {
    return finerThanDaily(rule) &&
           (hasList(rule.by_second) || hasList(rule.by_minute) || hasList(rule.by_hour) ||
            hasList(rule.by_day) || hasList(rule.by_month_day) || hasList(rule.by_year_day) ||
            hasList(rule.by_week_no) || hasList(rule.by_month) || hasList(rule.by_set_pos));
}

std::chrono::sys_days sysDaysOf(Moment m) {
    const DateTimeParts p = DecodeMoment(m);
    return std::chrono::sys_days{std::chrono::year{p.year} / p.month / p.day};
}

icalcomponent* parseText(std::string_view text, ImportProgress* progress);

// Bytes of EXDATE lines libical reads at once when they are read apart from their event: its
// tree takes about fifteen times the text, and an event may bring millions of them.
constexpr std::size_t kExdateChunkBytes = std::size_t{64} << 10;

// Where the lines from `from` on that are wanted (at least one byte) end: at the start of a
// line (not a fold) at least `wanted` bytes on, or at the end.
std::size_t exdateChunkEnd(std::string_view lines, std::size_t from, std::size_t wanted) {
    if (lines.size() - from <= wanted) {
        return lines.size();
    }
    std::size_t end = lines.find('\n', from + wanted - 1);
    while (end != std::string_view::npos && end + 1 < lines.size() && blank(lines[end + 1])) {
        end = lines.find('\n', end + 1);
    }
    return end == std::string_view::npos ? lines.size() : end + 1;
}

class Importer {
  public:
    Importer(Moment now, ZoneResolver& zones, const ImportLimits& limits)
        : zones_(zones),
          progress_(limits.progress),
          stepsLeft_(limits.repeatSteps),
          timeLeft_(limits.repeatTime) {
        const DateTimeParts p = DecodeMoment(now);
        DateTimeParts start;
        start.year = p.year;
        start.month = p.month;
        start.day = p.day;
        windowStart_ = EncodeMoment(start);
        DateTimeParts end = start;
        end.year = std::min(p.year + 1, 9999);
        if (end.month == 2 && end.day == 29 && !validParts(end)) {
            end.day = 28;
        }
        windowEnd_ = EncodeMoment(end);
    }

    void Run(icalcomponent* root) {
        std::vector<icalcomponent*> calendars;
        if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT) {
            calendars.push_back(root);
        } else {
            for (icalcomponent* c =
                     icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT);
                 c != nullptr;
                 c = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT)) {
                calendars.push_back(c);
            }
        }
        // Overrides of single occurrences (RECURRENCE-ID) belong to their series.
        std::vector<icalcomponent*> events;
        for (icalcomponent* calendar : calendars) {
            for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT);
                 c != nullptr; c = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT)) {
                const icalcomponent_kind kind = icalcomponent_isa(c);
                if (kind == ICAL_VTODO_COMPONENT || kind == ICAL_VJOURNAL_COMPONENT) {
                    ++result_.counts.notEvents;
                } else if (kind == ICAL_VEVENT_COMPONENT) {
                    events.push_back(c);
                }
            }
        }
        RunEvents(events);
    }

    // Reads VEVENTs of a tree: all of one reading, or a part of it that holds, with each series,
    // every override of its UID (and with each override, its series). Calls add up: the records
    // and counts of every call are in Take, and the repeats' budget is spent across them.
    void RunEvents(const std::vector<icalcomponent*>& events) {
        series_.clear();
        overrides_.clear();
        unknownZone_.clear();  // a component freed since may come back at the same address
        textsOf_ = nullptr;    // so may the one whose texts add() holds
        for (icalcomponent* e : events) {
            if (icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY) == nullptr &&
                isRecurring(e)) {
                series_.emplace(uidOf(e), e);
            }
        }
        for (icalcomponent* e : events) {
            if (icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY) != nullptr) {
                const std::string uid = uidOf(e);
                if (series_.count(uid) != 0) {
                    overrides_[uid].push_back(e);
                }
            }
        }
        currentEvent_ = 0;
        for (icalcomponent* e : events) {
            ++currentEvent_;
            if (cancelled(progress_)) {
                return;
            }
            const bool isOverride =
                icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY) != nullptr;
            if (isOverride && overrides_.count(uidOf(e)) != 0) {
                continue;  // taken with its series
            }
            if (isCancelled(e)) {
                ++result_.counts.cancelled;
                continue;
            }
            const icaltimetype start = timeOf(e, ICAL_DTSTART_PROPERTY);
            if (icaltime_is_null_time(start)) {
                ++result_.counts.noStart;
                continue;
            }
            // libical holds no year after 3000; a record none before 1 or after 9999.
            if (!icaltime_is_valid_time(start)) {
                ++result_.counts.outOfRange;
                continue;
            }
            if (!isOverride && isRecurring(e)) {
                importSeries(e, start);
            } else {
                DateTimeParts parts;
                if (!localParts(start, parts)) {
                    ++result_.counts.outOfRange;
                    continue;
                }
                add(e, parts, false, {});
            }
        }
    }

    ImportResult Take() { return std::move(result_); }
    std::size_t RecordCount() const { return result_.records.size(); }
    // Room for n records, when at least that many will come: a vector grown by doubling may
    // hold twice the room it needs.
    void Reserve(std::size_t n) {
        result_.records.reserve(n);
        result_.uids.reserve(n);
        result_.occurrences.reserve(n);
        result_.flags.reserve(n);
        sources_.reserve(n);
    }
    // sources[i]: which VEVENT of the text (counted from 1, in file order) records[i] came from.
    std::vector<std::size_t> TakeSources() { return std::move(sources_); }
    // The lines of events that were parsed without them, for the next RunEvents: runs of whole
    // lines of the text, their EXDATEs read a chunk at a time as the event's own.
    void SetExdateLines(
        std::unordered_map<icalcomponent*, std::span<const std::string_view>> lines) {
        exdateLines_ = std::move(lines);
    }

  private:
    // The time of a DATE or DATE-TIME value of property p of component c, in the zone its TZID
    // names when that zone is known; an unknown zone leaves it floating and marks c.
    icaltimetype zoned(icaltimetype t, icalproperty* p, icalcomponent* c) {
        if (icaltime_is_null_time(t) || t.is_date || icaltime_is_utc(t)) {
            return t;
        }
        t.zone = nullptr;
        icalparameter* param = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER);
        const char* tzid = param != nullptr ? icalparameter_get_tzid(param) : nullptr;
        if (tzid == nullptr || *tzid == '\0') {
            return t;
        }
        t.zone = zones_.Find(icalcomponent_get_parent(c), tzid);
        if (t.zone == nullptr) {
            unknownZone_.insert(c);
        }
        return t;
    }

    icaltimetype timeOf(icalcomponent* c, icalproperty_kind kind) {
        icalproperty* p = icalcomponent_get_first_property(c, kind);
        if (p == nullptr) {
            return icaltime_null_time();
        }
        icalvalue* value = icalproperty_get_value(p);
        if (value == nullptr || (icalvalue_isa(value) != ICAL_DATETIME_VALUE &&
                                 icalvalue_isa(value) != ICAL_DATE_VALUE)) {
            return icaltime_null_time();
        }
        return zoned(icalvalue_get_datetimedate(value), p, c);
    }

    bool add(icalcomponent* source, const DateTimeParts& parts, bool fromRepeat,
             std::string instance) {
        // Every occurrence of a series takes the same texts, and finding a property goes
        // through all that come before it: they are worked out once per component.
        if (source != textsOf_) {
            textsOf_ = source;
            changed_ = false;
            theme_ = themeFromSummary(propertyText(source, ICAL_SUMMARY_PROPERTY), changed_);
            content_ =
                contentFromDescription(propertyText(source, ICAL_DESCRIPTION_PROPERTY), changed_);
            uid_ = uidOf(source);
        }
        const bool changed = changed_;
        const std::string& theme = theme_;
        const std::string& content = content_;
        if (theme.size() + content.size() + 27 > kMaxImportedRecord) {
            ++result_.counts.tooLong;
            return false;
        }
        result_.records.push_back(composeFromParts(parts, theme, content));
        result_.uids.push_back(uid_);
        result_.occurrences.push_back(std::move(instance));
        sources_.push_back(currentEvent_);
        ++result_.counts.added;
        result_.counts.fromRepeats += fromRepeat ? 1 : 0;
        result_.counts.changed += changed ? 1 : 0;
        const bool unknownZone = unknownZone_.count(source) != 0;
        result_.counts.unknownZone += unknownZone ? 1 : 0;
        result_.flags.push_back((fromRepeat ? ImportResult::kFromRepeat : 0) |
                                (changed ? ImportResult::kChanged : 0) |
                                (unknownZone ? ImportResult::kUnknownZone : 0));
        return true;
    }

    // Calls use for each EXDATE property of e: its own, then those among the lines read apart
    // from it, in chunks whose trees are freed as soon as they are read.
    template <class Use>
    void forEachExdate(icalcomponent* e, Use&& use) {
        for (icalproperty* p = icalcomponent_get_first_property(e, ICAL_EXDATE_PROPERTY);
             p != nullptr; p = icalcomponent_get_next_property(e, ICAL_EXDATE_PROPERTY)) {
            use(p);
        }
        const auto lines = exdateLines_.find(e);
        if (lines == exdateLines_.end()) {
            return;
        }
        static constexpr std::string_view kBegin = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n";
        std::string text(kBegin);  // whole lines of runs, each run one after another
        const auto read = [&] {
            text += "END:VEVENT\r\nEND:VCALENDAR\r\n";
            const ComponentPtr chunk(parseText(text, nullptr));
            icalerror_clear_errno();
            text.resize(kBegin.size());
            icalcomponent* v = chunk != nullptr ? icalcomponent_get_first_component(
                                                      chunk.get(), ICAL_VEVENT_COMPONENT)
                                                : nullptr;
            for (icalproperty* p = v != nullptr
                                       ? icalcomponent_get_first_property(v, ICAL_EXDATE_PROPERTY)
                                       : nullptr;
                 p != nullptr; p = icalcomponent_get_next_property(v, ICAL_EXDATE_PROPERTY)) {
                use(p);
            }
        };
        // Runs are gathered into chunks: an EXDATE may stand between every two other lines.
        for (const std::string_view run : lines->second) {
            for (std::size_t at = 0; at < run.size() && !cancelled(progress_);) {
                const std::size_t pending = text.size() - kBegin.size();
                const std::size_t end = exdateChunkEnd(run, at, kExdateChunkBytes - pending);
                text.append(run.substr(at, end - at));
                at = end;
                if (text.size() - kBegin.size() >= kExdateChunkBytes) {
                    read();
                }
            }
        }
        if (text.size() > kBegin.size()) {
            read();
        }
    }

    // The window start in the terms of a series' start, for libical's iterator.
    icaltimetype windowStartLike(const icaltimetype& start) const {
        if (start.is_date || start.zone == nullptr) {
            const DateTimeParts p = DecodeMoment(windowStart_);
            icaltimetype t = icaltime_null_time();
            t.year = p.year;
            t.month = p.month;
            t.day = p.day;
            t.is_date = start.is_date;
            return t;
        }
        return icaltime_from_timet_with_zone(static_cast<time_t>(unixFromLocal(windowStart_)), 0,
                                             icaltimezone_get_utc_timezone());
    }

    void importSeries(icalcomponent* e, const icaltimetype& start) {
        Exclusions excluded;
        forEachExdate(e, [&](icalproperty* p) {
            icalvalue* value = icalproperty_get_value(p);
            if (value != nullptr) {
                excluded.Add(zoned(icalvalue_get_datetimedate(value), p, e));
            }
        });
        const auto found = overrides_.find(uidOf(e));
        if (found != overrides_.end()) {
            for (icalcomponent* o : found->second) {
                excluded.Add(timeOf(o, ICAL_RECURRENCEID_PROPERTY));
            }
        }
        excluded.Seal();
        const auto isExcluded = [&](const icaltimetype& t) { return excluded.Has(t); };

        std::vector<Occurrence> inWindow;
        bool outOfRange = false;
        // A start outside the window is remembered as the first of the series.
        Occurrence first;
        bool haveFirst = false;
        // Whether t, an occurrence taken from source, falls in the window.
        const auto consider = [&](const icaltimetype& t, icalcomponent* source) {
            if (isExcluded(t) && source == e) {
                return false;
            }
            DateTimeParts parts;
            if (!localParts(t, parts)) {
                outOfRange = true;
                return false;
            }
            const Moment m = partsMoment(parts);
            if (source == e && (!haveFirst || m < first.moment)) {
                first = {m, parts, source, instanceText(t)};
                haveFirst = true;
            }
            if (m >= windowStart_ && m < windowEnd_) {
                inWindow.push_back(
                    {m, parts, source,
                     instanceText(source == e ? t : timeOf(source, ICAL_RECURRENCEID_PROPERTY))});
                return true;
            }
            return false;
        };

        consider(start, e);
        for (icalproperty* p = icalcomponent_get_first_property(e, ICAL_RDATE_PROPERTY);
             p != nullptr; p = icalcomponent_get_next_property(e, ICAL_RDATE_PROPERTY)) {
            const icaldatetimeperiodtype value = icalproperty_get_rdate(p);
            if (!icaltime_is_null_time(value.time)) {
                consider(zoned(value.time, p, e), e);
            } else if (!icaltime_is_null_time(value.period.start)) {
                consider(zoned(value.period.start, p, e), e);
            }
        }
        bool expanded = true;
        for (icalproperty* p = icalcomponent_get_first_property(e, ICAL_RRULE_PROPERTY);
             p != nullptr && expanded;
             p = icalcomponent_get_next_property(e, ICAL_RRULE_PROPERTY)) {
            expanded = expandRule(icalproperty_get_rrule(p), e, start, consider);
        }
        if (!expanded) {
            // Given up, not guessed at: the series' own start, said in the report.
            ++result_.counts.notExpanded;
            DateTimeParts parts;
            if (localParts(start, parts)) {
                add(e, parts, true, instanceText(start));
            } else {
                ++result_.counts.outOfRange;
            }
            return;
        }
        if (found != overrides_.end()) {
            for (icalcomponent* o : found->second) {
                if (isCancelled(o)) {
                    ++result_.counts.cancelled;
                    continue;
                }
                consider(timeOf(o, ICAL_DTSTART_PROPERTY), o);
            }
        }

        if (inWindow.empty()) {
            if (haveFirst) {
                add(e, first.parts, true, first.instance);
                if (first.moment < windowStart_ &&
                    !icalcomponent_get_first_property(e, ICAL_RDATE_PROPERTY)) {
                    // A series wholly past is a series still, its first record standing for it.
                    keepAsSeries(e, start, {},
                                 found != overrides_.end() ? &found->second : nullptr);
                }
            } else {
                ++(outOfRange ? result_.counts.outOfRange : result_.counts.noStart);
            }
            return;
        }
        std::stable_sort(
            inWindow.begin(), inWindow.end(),
            [](const Occurrence& a, const Occurrence& b) { return a.moment < b.moment; });
        // The same moment from DTSTART, an RDATE and the rule is one occurrence.
        inWindow.erase(std::unique(inWindow.begin(), inWindow.end(),
                                   [](const Occurrence& a, const Occurrence& b) {
                                       return a.moment == b.moment && a.source == b.source;
                                   }),
                       inWindow.end());
        const bool truncated = inWindow.size() > kMaxOccurrences;
        if (truncated) {
            inWindow.resize(kMaxOccurrences);
            ++result_.counts.truncated;
        }
        for (const Occurrence& o : inWindow) {
            add(o.source, o.parts, true, o.instance);
        }
        if (!truncated) {
            keepAsSeries(e, start, inWindow, found != overrides_.end() ? &found->second : nullptr);
        }
    }

    static std::int32_t dayOfParts(const DateTimeParts& p) {
        return EncodeDate(p.year, p.month, p.day);
    }

    // The event is kept as a series of the list too when its one rule is one the list can hold
    // and the records made from it are exactly that series' occurrences in the window: the
    // first record's text on each day, the deleted and edited ones apart.
    void keepAsSeries(icalcomponent* e, const icaltimetype& start,
                      const std::vector<Occurrence>& inWindow,
                      const std::vector<icalcomponent*>* overrides) {
        icalproperty* ruleProperty = icalcomponent_get_first_property(e, ICAL_RRULE_PROPERTY);
        if (ruleProperty == nullptr ||
            icalcomponent_get_next_property(e, ICAL_RRULE_PROPERTY) != nullptr ||
            icalcomponent_get_first_property(e, ICAL_RDATE_PROPERTY) != nullptr) {
            return;
        }
        DateTimeParts startParts;
        if (!localParts(start, startParts)) {
            return;
        }
        bool changed = false;
        const std::string theme = themeFromSummary(propertyText(e, ICAL_SUMMARY_PROPERTY), changed);
        const std::string content =
            contentFromDescription(propertyText(e, ICAL_DESCRIPTION_PROPERTY), changed);
        RepeatSeries series;
        series.first = composeFromParts(startParts, theme, content);
        if (!CanStartSeries(series.first)) {
            return;
        }
        const std::int32_t startDay = dayOfParts(startParts);
        icalrecurrencetype recurrence = icalproperty_get_rrule(ruleProperty);
        const std::string ruleText = takeIcalString(icalrecurrencetype_as_string_r(&recurrence));
        const auto rule = ParseRuleText(ruleText, startDay);
        if (!rule) {
            return;
        }
        series.rule = *rule;
        // Made unique once all are in: an event may bring hundreds of thousands of them.
        const auto addRemoved = [&](std::int32_t day) {
            if (IsOccurrence(series.rule, startDay, day)) {
                series.removed.push_back(day);
            }
        };
        forEachExdate(e, [&](icalproperty* p) {
            DateTimeParts parts;
            icalvalue* value = icalproperty_get_value(p);
            if (value != nullptr &&
                localParts(zoned(icalvalue_get_datetimedate(value), p, e), parts)) {
                addRemoved(dayOfParts(parts));
            }
        });
        for (icalcomponent* o : overrides ? *overrides : std::vector<icalcomponent*>()) {
            DateTimeParts id, at;
            if (!localParts(timeOf(o, ICAL_RECURRENCEID_PROPERTY), id)) {
                return;
            }
            if (isCancelled(o)) {
                addRemoved(dayOfParts(id));
                continue;
            }
            if (!localParts(timeOf(o, ICAL_DTSTART_PROPERTY), at)) {
                return;
            }
            bool oChanged = false;
            series.changed.push_back(
                {dayOfParts(id),
                 composeFromParts(
                     at, themeFromSummary(propertyText(o, ICAL_SUMMARY_PROPERTY), oChanged),
                     contentFromDescription(propertyText(o, ICAL_DESCRIPTION_PROPERTY),
                                            oChanged))});
        }
        std::sort(series.removed.begin(), series.removed.end());
        series.removed.erase(std::unique(series.removed.begin(), series.removed.end()),
                             series.removed.end());
        std::sort(series.changed.begin(), series.changed.end(),
                  [](const SeriesChange& a, const SeriesChange& b) { return a.day < b.day; });
        const DateTimeParts endParts = DecodeMoment(windowEnd_);
        series.through = dayOfParts(endParts) - 1;

        // What was made from the event itself must be the series' own occurrences, no more.
        std::vector<std::int32_t> made;
        for (const Occurrence& o : inWindow) {
            if (o.source != e) {
                continue;
            }
            const std::int32_t day = dayOfParts(o.parts);
            if (composeFromParts(o.parts, theme, content) != OccurrenceRecord(series.first, day)) {
                return;  // the wall-clock time moves (a zone's summer time): copies stay copies
            }
            made.push_back(day);
        }
        std::vector<std::int32_t> expected;
        const DateTimeParts fromParts = DecodeMoment(windowStart_);
        for (const std::int32_t d :
             OccurrenceDays(series.rule, startDay, dayOfParts(fromParts), series.through)) {
            if (!series.IsRemoved(d) && series.ChangeOn(d) == nullptr) {
                expected.push_back(d);
            }
        }
        if (made != expected) {
            return;
        }
        result_.series.push_back(std::move(series));
    }

    // False when the rule is given up: filters on a rule of hours or finer, another calendar
    // than the Gregorian, or the steps or time of this series or of the whole reading spent.
    template <class Consider>
    bool expandRule(const icalrecurrencetype& rule, icalcomponent* e, const icaltimetype& start,
                    Consider& consider) {
        if (filtersFineSteps(rule) ||
            (rule.rscale != nullptr && strcasecmp(rule.rscale, "GREGORIAN") != 0)) {
            return false;
        }
        // Days that never come in the window would have libical search on to its last year;
        // two days either side cover the series' zone against this machine's.
        if (!SomeDayPasses(rule, sysDaysOf(windowStart_) - std::chrono::days{2},
                           sysDaysOf(windowEnd_) + std::chrono::days{2})) {
            return true;
        }
        if (stepsLeft_ == 0 || spent_ >= timeLeft_) {
            return false;
        }
        icalrecur_iterator* it = icalrecur_iterator_new(rule, start);
        if (it == nullptr) {
            icalerror_clear_errno();
            return true;
        }
        // Without COUNT the iterator can skip the years before the window.
        DateTimeParts startParts;
        if (rule.count == 0 && localParts(start, startParts) &&
            partsMoment(startParts) < windowStart_) {
            if (icalrecur_iterator_set_start(it, windowStartLike(start)) == 0) {
                icalerror_clear_errno();
            }
        }
        const auto began = std::chrono::steady_clock::now();
        std::size_t taken = 0;
        bool finished = false;
        for (int step = 0; step < kMaxSteps && stepsLeft_ != 0; ++step, --stepsLeft_) {
            const icaltimetype t = icalrecur_iterator_next(it);
            if (icaltime_is_null_time(t)) {
                finished = true;
                break;
            }
            DateTimeParts parts;
            if (localParts(t, parts) && partsMoment(parts) >= windowEnd_) {
                finished = true;
                break;
            }
            // One more than can be kept shows that the series was cut.
            if (consider(t, e) && ++taken > kMaxOccurrences) {
                finished = true;
                break;
            }
            if ((step & 255) == 255 &&
                spent_ + (std::chrono::steady_clock::now() - began) >= timeLeft_) {
                break;
            }
        }
        icalrecur_iterator_free(it);
        icalerror_clear_errno();
        spent_ += std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - began);
        return finished;
    }

    ZoneResolver& zones_;
    // The texts add() worked out for one component, for all its occurrences.
    icalcomponent* textsOf_ = nullptr;
    bool changed_ = false;
    std::string theme_, content_, uid_;
    std::size_t currentEvent_ = 0;
    std::vector<std::size_t> sources_;
    const ImportProgress* progress_;
    std::unordered_set<icalcomponent*> unknownZone_;  // whose DTSTART's zone is not known
    std::size_t stepsLeft_;
    std::chrono::milliseconds timeLeft_;
    std::chrono::milliseconds spent_{0};
    Moment windowStart_ = 0;
    Moment windowEnd_ = 0;
    std::unordered_map<std::string, icalcomponent*> series_;
    std::unordered_map<std::string, std::vector<icalcomponent*>> overrides_;
    std::unordered_map<icalcomponent*, std::span<const std::string_view>> exdateLines_;
    ImportResult result_;
};

}  // namespace

std::string RecordUid(std::string_view record, std::size_t rank) {
    char uid[kUidBytes];
    return std::string(uid, formatUid(uid, Fnv1a(record), rank));
}

std::string SeriesUid(const RepeatSeries& series) {
    std::string uid = RecordUid(series.first, 0);
    return uid.insert(uid.find('@'), "-repeat");
}

std::vector<std::string> RecordUids(RecordsView list) {
    const RecordIdentities ids(list);
    std::vector<std::string> uids;
    uids.reserve(list.size());
    char uid[kUidBytes];
    for (std::size_t i = 0; i < list.size(); ++i) {
        uids.emplace_back(uid, ids.Format(i, uid));
    }
    return uids;
}

ExportResult ExportCalendarText(RecordsView list, Moment now, const ReminderSpan& lead,
                                const SeriesList* series) {
    quietLibical();
    const CalendarFrame frame = calendarFrame();
    const RecordIdentities ids(list);
    const std::vector<bool> inSeries =
        series ? SeriesRecordMask(*series, list) : std::vector<bool>(list.size(), false);
    PlainEventWriter writer(utcStamp(now), lead);
    ExportResult result;
    result.text.reserve(frame.head.size() + list.size() * 300);
    result.text += frame.head;
    char uid[kUidBytes];
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (inSeries[i]) {
            continue;  // written once, as its series
        }
        if (writer.Append(list[i], std::string_view(uid, ids.Format(i, uid)), result.text)) {
            ++result.written;
        } else {
            ++result.leftOut;
        }
    }
    if (series != nullptr && !series->empty()) {
        // A series' RRULE, EXDATE and RECURRENCE-ID go through libical's own writer.
        EventWriter seriesWriter(utcStamp(now), lead);
        for (const RepeatSeries& s : *series) {
            if (seriesWriter.AppendSeries(s, SeriesUid(s), result.text)) {
                ++result.written;
            }
        }
    }
    result.text += frame.tail;
    return result;
}

std::string EventCalendarText(std::string_view record, std::string_view uid, Moment now,
                              const ReminderSpan& lead) {
    quietLibical();
    const CalendarFrame frame = calendarFrame();
    EventWriter writer(utcStamp(now), lead);
    std::string text = frame.head;
    if (!writer.Append(record, std::string(uid), text)) {
        return {};
    }
    return text + frame.tail;
}

std::string SeriesCalendarText(const RepeatSeries& series, std::string_view uid, Moment now,
                               const ReminderSpan& lead) {
    quietLibical();
    const CalendarFrame frame = calendarFrame();
    EventWriter writer(utcStamp(now), lead);
    std::string text = frame.head;
    if (!writer.AppendSeries(series, std::string(uid), text)) {
        return {};
    }
    return text + frame.tail;
}

namespace {

// Hands libical the text line by line, as fgets would, telling the bytes read and ending early
// when the reading is cancelled. No copy of the text is made.
struct LineSource {
    std::string_view text;
    std::size_t at = 0;
    ImportProgress* progress = nullptr;
};

char* nextLine(char* out, std::size_t size, void* data) {
    auto& source = *static_cast<LineSource*>(data);
    if (source.at >= source.text.size() || size < 2 || cancelled(source.progress)) {
        return nullptr;
    }
    const std::size_t end = source.text.find('\n', source.at);
    const std::size_t lineEnd = end == std::string_view::npos ? source.text.size() : end + 1;
    const std::size_t n = std::min(lineEnd - source.at, size - 1);
    std::memcpy(out, source.text.data() + source.at, n);
    out[n] = '\0';
    source.at += n;
    if (source.progress != nullptr) {
        source.progress->done.store(source.at, std::memory_order_relaxed);
    }
    return out;
}

icalcomponent* parseText(std::string_view text, ImportProgress* progress) {
    if (progress != nullptr) {
        progress->total.store(text.size(), std::memory_order_relaxed);
    }
    LineSource source{text, 0, progress};
    icalparser* parser = icalparser_new();
    icalparser_set_gen_data(parser, &source);
    icalcomponent* root = icalparser_parse(parser, nextLine);
    icalparser_free(parser);
    return root;
}

}  // namespace

namespace {

// ---- The fast path ----------------------------------------------------------------------
// Most calendars hold events of one plain shape: a VEVENT with a UTC or floating DATE-TIME
// start, a SUMMARY, a DESCRIPTION, a UID and perhaps a VALARM. Those are read here in one pass
// over the text, without a copy of any line that is not folded; every other VEVENT (zones,
// dates, repeats, parameters, whatever is not known here) is left to libical, with the
// VTIMEZONEs of its calendar.

// One unfolded content line: its name, whether it had parameters, its raw value. The views
// are into the text, or for a folded line into the reader's buffer until the next line.
struct ContentLine {
    std::string_view name;
    bool hasParameters = false;
    std::string_view value;  // unfolded, not unescaped; empty with parameters
    bool folded = false;
};

// A VEVENT left to libical, as it stands in the text.
struct SlowEvent {
    std::string_view text;     // its BEGIN line to its END line
    std::size_t calendar = 0;  // of FastSplit::zones
    std::size_t ordinal = 0;   // which VEVENT of the text, from 1
    // A line named RRULE, RDATE or RECURRENCE-ID (in any case, at any depth): the event may be
    // a series or an override of one, whose fate depends on the other events of its UID.
    bool linked = false;
    // Its lines that libical reads apart from it (FastSplit::apart from there on): an event
    // may bring millions of them, and libical's tree of them would take fifteen times the file.
    // Counted in 32 bits, as the text is smaller than 4 GB, to keep a slow event small.
    std::uint32_t firstApart = 0;
    std::uint32_t apartRuns = 0;
};

struct FastSplit {
    bool understood = false;  // false: the whole text goes to libical as before
    bool lineTooLong = false;
    std::size_t calendars = 0;
    // The records of the plain events in file order, with the VEVENT each came from.
    RecordList records;
    std::vector<std::string> uids;
    std::vector<std::uint8_t> flags;
    std::vector<std::size_t> ordinals;
    // The VTIMEZONEs of each calendar, and the slow events in order.
    std::vector<std::vector<std::string_view>> zones;
    std::vector<SlowEvent> slow;
    // Runs of whole lines (folds included) of slow events, each of lines one after another in
    // the text: EXDATEs, read a chunk at a time, and properties no record takes anything from,
    // left out.
    std::vector<std::string_view> apart;
    std::size_t notEvents = 0;
};

// The text of a slow event without the lines read apart from it, in pieces one after another.
void appendWithoutApart(std::vector<std::string_view>& out, const FastSplit& split,
                        const SlowEvent& event) {
    const char* at = event.text.data();
    for (std::size_t r = event.firstApart; r < event.firstApart + event.apartRuns; ++r) {
        const std::string_view run = split.apart[r];
        out.emplace_back(at, static_cast<std::size_t>(run.data() - at));
        at = run.data() + run.size();
    }
    out.emplace_back(at, static_cast<std::size_t>(event.text.data() + event.text.size() - at));
}

// The first CR or LF from p on, or end.
const char* findLineBreak(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
        if (mask != 0) {
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
    }
#endif
    while (p < end && *p != '\r' && *p != '\n') {
        ++p;
    }
    return p;
}

// Whether a name or value is that word: a comparison the compiler makes of a few loads.
template <std::size_t N>
bool is(std::string_view text, const char (&word)[N]) {
    return text.size() == N - 1 && std::memcmp(text.data(), word, N - 1) == 0;
}

bool sameNoCase(std::string_view a, std::string_view upper) {
    return a.size() == upper.size() && strncasecmp(a.data(), upper.data(), a.size()) == 0;
}

class FastReader {
  public:
    FastReader(std::string_view text, ImportProgress* progress, std::size_t apartBytes)
        : text_(text), progress_(progress), apartBytes_(apartBytes) {
        if (progress_ != nullptr) {
            progress_->total.store(text.size(), std::memory_order_relaxed);
        }
    }

    FastSplit Split() {
        FastSplit split;
        ContentLine line;
        std::size_t lineStart = 0;
        while (next(line, lineStart)) {
            if (line.name.empty() && line.value.empty() && !line.hasParameters) {
                continue;  // blank lines between calendars
            }
            if (!is(line.name, "BEGIN") || line.hasParameters || !is(line.value, "VCALENDAR") ||
                !calendar(split)) {
                split = {};
                split.lineTooLong = lineTooLong_;
                return split;
            }
            ++split.calendars;
        }
        split.understood = !broken_ && split.calendars != 0;
        split.lineTooLong = lineTooLong_;
        return split;
    }

  private:
    // The next unfolded line; false at the end of the text or at a line the reader does not
    // take apart the way libical would (a lone CR, no colon, longer than kMaxLineBytes).
    bool next(ContentLine& line, std::size_t& start) {
        if (at_ >= text_.size() || broken_) {
            return false;
        }
        if (cancelled(progress_)) {
            broken_ = true;
            return false;
        }
        start = at_;
        const char* const base = text_.data();
        const char* const end = base + text_.size();
        // One physical line is read in place; only a folded one is joined in folded_.
        std::string_view raw;
        bool folded = false;
        bool first = true;
        while (at_ < text_.size() && (first || base[at_] == ' ' || base[at_] == '\t')) {
            const char* p = base + at_;
            const char* stop = findLineBreak(p, end);
            std::size_t after = static_cast<std::size_t>(stop - base);  // past the line's end
            std::size_t length = after - at_;                           // with a CR, as libical
            if (stop != end) {
                if (*stop == '\r') {
                    if (stop + 1 == end) {
                        after = text_.size();
                    } else if (stop[1] == '\n') {
                        after += 2;
                    } else {
                        broken_ = true;  // a lone CR
                        return false;
                    }
                    length += 1;
                } else {
                    after += 1;
                }
            }
            if (length > kMaxLineBytes) {
                lineTooLong_ = true;
                broken_ = true;
                return false;
            }
            const std::string_view physical(p, static_cast<std::size_t>(stop - p));
            if (first) {
                raw = physical;
            } else {
                if (!folded) {
                    if (raw.empty()) {
                        broken_ = true;  // libical does not join a fold to an empty line
                        return false;
                    }
                    folded_.assign(raw);
                    folded = true;
                }
                folded_.append(physical.substr(1));
            }
            first = false;
            at_ = after;
        }
        if (folded) {
            raw = folded_;
        }
        if (progress_ != nullptr) {
            progress_->done.store(at_, std::memory_order_relaxed);
        }
        line.folded = folded;
        line.value = {};
        if (raw.empty()) {
            line.name = {};
            line.hasParameters = false;
            return true;
        }
        std::size_t nameEnd = 0;  // find_first_of(";:"), without a search of the set per byte
        while (nameEnd < raw.size() && raw[nameEnd] != ';' && raw[nameEnd] != ':') {
            ++nameEnd;
        }
        if (nameEnd == raw.size()) {
            broken_ = true;
            return false;
        }
        line.name = raw.substr(0, nameEnd);
        line.hasParameters = raw[nameEnd] == ';';
        // With parameters the value's start is not looked for: such a line is libical's.
        if (!line.hasParameters) {
            line.value = raw.substr(nameEnd + 1);
        }
        // libical takes a name in any case and with blanks after it: a BEGIN or END written
        // otherwise than here would nest the components otherwise than this reader does.
        const std::string_view named = libicalName(line.name);
        if ((named.size() == 5 || named.size() == 3) &&
            (sameNoCase(named, "BEGIN") || sameNoCase(named, "END")) && !is(line.name, "BEGIN") &&
            !is(line.name, "END")) {
            broken_ = true;
            return false;
        }
        if ((named.size() == 5 || named.size() == 13) && (named[0] == 'R' || named[0] == 'r') &&
            (sameNoCase(named, "RRULE") || sameNoCase(named, "RDATE") ||
             sameNoCase(named, "RECURRENCE-ID"))) {
            linked_ = true;
        }
        return true;
    }

    // A name as libical compares it, but for case: what ends it from a blank or control
    // character on is not part of it (libical drops white space there; more is dropped here, so
    // that a name libical would take for another is never missed).
    static std::string_view libicalName(std::string_view name) {
        while (!name.empty() && static_cast<unsigned char>(name.back()) <= 0x20) {
            name.remove_suffix(1);
        }
        return name;
    }

    static bool upperName(std::string_view name) {
        return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        });
    }

    // A property of an event that no record takes anything from, whatever its value.
    static bool ignoredName(std::string_view name) {
        static constexpr std::string_view kIgnored[] = {
            "DTSTAMP",  "CREATED",    "LAST-MODIFIED", "SEQUENCE", "TRANSP", "CLASS",
            "PRIORITY", "LOCATION",   "DTEND",         "DURATION", "URL",    "ORGANIZER",
            "ATTENDEE", "CATEGORIES", "COMMENT",       "CONTACT"};
        return upperName(name) &&
               (name.substr(0, 2) == "X-" ||
                std::find(std::begin(kIgnored), std::end(kIgnored), name) != std::end(kIgnored));
    }

    // Skips to the END of the component just begun (of that name), nesting counted.
    bool skipComponent(const std::string& kind) {
        int depth = 1;
        ContentLine line;
        std::size_t start = 0;
        while (next(line, start)) {
            if (is(line.name, "BEGIN")) {
                ++depth;
            } else if (is(line.name, "END") && --depth == 0) {
                return !line.hasParameters && line.value == kind;
            }
        }
        return false;
    }

    // A component's text from its BEGIN line through the line just read.
    std::string_view textFrom(std::size_t start) const { return text_.substr(start, at_ - start); }

    bool calendar(FastSplit& split) {
        std::vector<std::string_view> zones;
        ContentLine line;
        std::size_t start = 0;
        while (next(line, start)) {
            if (is(line.name, "END")) {
                if (line.hasParameters || !is(line.value, "VCALENDAR")) {
                    return false;
                }
                // Every calendar's: libical's whole reading counts them all, in order.
                split.zones.push_back(std::move(zones));
                return true;
            }
            if (!is(line.name, "BEGIN")) {
                if (!upperName(line.name)) {
                    return false;
                }
                continue;  // the calendar's own properties say nothing of its events
            }
            if (line.hasParameters || !upperName(line.value)) {
                return false;
            }
            const std::string kind(line.value);
            if (is(kind, "VEVENT")) {
                const std::size_t ordinal = ++ordinal_;
                const std::size_t eventStart = start;
                const std::size_t firstApart = split.apart.size();
                linked_ = false;
                const int verdict = event(split, ordinal);
                if (verdict < 0) {
                    return false;
                }
                if (verdict == 0) {
                    std::size_t apart = 0;
                    for (std::size_t r = firstApart; r < split.apart.size(); ++r) {
                        apart += split.apart[r].size();
                    }
                    if (apart < apartBytes_) {
                        split.apart.resize(firstApart);  // libical reads them with the event
                    }
                    split.slow.push_back(
                        {textFrom(eventStart), split.zones.size(), ordinal, linked_,
                         static_cast<std::uint32_t>(firstApart),
                         static_cast<std::uint32_t>(split.apart.size() - firstApart)});
                }
                continue;
            }
            const std::size_t componentStart = start;
            if (!skipComponent(kind)) {
                return false;
            }
            if (is(kind, "VTIMEZONE")) {
                zones.push_back(textFrom(componentStart));
            } else if (is(kind, "VTODO") || is(kind, "VJOURNAL")) {
                ++split.notEvents;
            }
        }
        return false;
    }

    // Reads one VEVENT after its BEGIN: 1 when it is of the plain shape (its record added to
    // split), 0 when it is libical's, -1 when the text cannot be read in this way at all.
    int event(FastSplit& split, std::size_t ordinal) {
        enum Slot { kUid, kStart, kSummary, kDescription, kSlots };
        std::string_view values[kSlots];
        bool have[kSlots] = {};
        bool plain = true;
        const std::size_t firstApart = split.apart.size();
        ContentLine line;
        std::size_t lineStart = 0;
        while (next(line, lineStart)) {
            if (is(line.name, "END")) {
                if (line.hasParameters || !is(line.value, "VEVENT")) {
                    return -1;
                }
                break;
            }
            if (is(line.name, "BEGIN")) {
                if (line.hasParameters || !upperName(line.value)) {
                    return -1;
                }
                const std::string kind(line.value);
                if (!is(kind, "VALARM")) {
                    plain = false;
                }
                if (!skipComponent(kind)) {
                    return -1;
                }
                continue;
            }
            const bool exdate = is(line.name, "EXDATE");
            if (exdate || ignoredName(line.name)) {
                // Lines one after another are one run.
                const std::string_view lines = textFrom(lineStart);
                if (split.apart.size() > firstApart &&
                    split.apart.back().data() + split.apart.back().size() == lines.data()) {
                    split.apart.back() = {split.apart.back().data(),
                                          split.apart.back().size() + lines.size()};
                } else {
                    split.apart.push_back(lines);
                }
                plain &= !exdate;
                continue;
            }
            if (!plain) {
                continue;  // libical's: only the end is looked for
            }
            if (!upperName(line.name)) {
                plain = false;
                continue;
            }
            const std::string_view name = line.name;
            const int slot = is(name, "UID")           ? kUid
                             : is(name, "DTSTART")     ? kStart
                             : is(name, "SUMMARY")     ? kSummary
                             : is(name, "DESCRIPTION") ? kDescription
                                                       : -1;
            if (slot >= 0) {
                if (have[slot] || line.hasParameters) {
                    plain = false;
                    continue;
                }
                have[slot] = true;
                if (line.folded) {
                    slotText_[slot].assign(line.value);  // the folded line's buffer is reused
                    values[slot] = slotText_[slot];
                } else {
                    values[slot] = line.value;
                }
                continue;
            }
            plain = false;  // STATUS, repeats, and whatever else libical knows better
        }
        if (broken_) {
            return -1;
        }
        if (!plain || !have[kStart]) {
            return 0;
        }
        DateTimeParts parts;
        if (!plainStart(values[kStart], parts)) {
            return 0;
        }
        std::string_view uid, summary, description;
        if (!unescaped(values[kUid], unescaped_[kUid], uid) ||
            !unescaped(values[kSummary], unescaped_[kSummary], summary) ||
            !unescaped(values[kDescription], unescaped_[kDescription], description)) {
            return 0;
        }
        // The record is composed in one buffer and copied out at its size.
        bool changed = false;
        record_.clear();
        appendHeading(record_, parts);
        appendTheme(record_, summary, changed);
        record_ += RecordSeparator;
        appendContent(record_, description, changed);
        if (record_.size() > kMaxImportedRecord) {
            return 0;
        }
        split.records.emplace_back(record_);
        split.uids.emplace_back(uid);
        split.flags.push_back(changed ? ImportResult::kChanged : 0);
        split.ordinals.push_back(ordinal);
        split.apart.resize(firstApart);  // no libical reading of it is made
        return 1;
    }

    // A DATE-TIME of the plain form, floating or UTC, in the years both readers treat alike.
    static bool plainStart(std::string_view v, DateTimeParts& out) {
        const bool utc = v.size() == 16 && v[15] == 'Z';
        if ((v.size() != 15 && !utc) || v[8] != 'T') {
            return false;
        }
        const auto digits = [&](std::size_t from, std::size_t n, int& value) {
            value = 0;
            for (std::size_t i = from; i < from + n; ++i) {
                if (v[i] < '0' || v[i] > '9') {
                    return false;
                }
                value = value * 10 + (v[i] - '0');
            }
            return true;
        };
        DateTimeParts p;
        int second = 0;
        if (!digits(0, 4, p.year) || !digits(4, 2, p.month) || !digits(6, 2, p.day) ||
            !digits(9, 2, p.hour) || !digits(11, 2, p.minute) || !digits(13, 2, second) ||
            second > 59 || p.year < 1971 || p.year > 2900 || !validParts(p)) {
            return false;
        }
        if (!utc) {
            out = p;
            return true;
        }
        std::tm tm{};
        tm.tm_year = p.year - 1900;
        tm.tm_mon = p.month - 1;
        tm.tm_mday = p.day;
        tm.tm_hour = p.hour;
        tm.tm_min = p.minute;
        tm.tm_sec = second;
        return localFromUnix(static_cast<std::int64_t>(timegm(&tm)), out) && validParts(out) &&
               out.year <= kLastLibicalYear;
    }

    // How many bytes from the start are neither control characters nor a backslash, sixteen
    // at a time where the machine can (a value is mostly such bytes).
    static std::size_t plainPrefix(std::string_view v) {
        std::size_t i = 0;
#if defined(__SSE2__)
        const __m128i below = _mm_set1_epi8(0x1F);
        const __m128i del = _mm_set1_epi8(0x7F);
        const __m128i backslash = _mm_set1_epi8('\\');
        for (; i + 16 <= v.size(); i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.data() + i));
            const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(bytes, below), below);
            const int mask = _mm_movemask_epi8(_mm_or_si128(
                control,
                _mm_or_si128(_mm_cmpeq_epi8(bytes, del), _mm_cmpeq_epi8(bytes, backslash))));
            if (mask != 0) {
                return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
            }
        }
#endif
        return i;
    }

    // TEXT unescaped as libical does, in out (the value itself when it has no escape, else
    // buffer); false for what only libical should judge: other escapes, blanks at either end,
    // control characters.
    static bool unescaped(std::string_view v, std::string& buffer, std::string_view& out) {
        if (!v.empty() && (blank(v.front()) || blank(v.back()))) {
            return false;
        }
        std::size_t i = plainPrefix(v);
        for (; i < v.size(); ++i) {
            const auto c = static_cast<unsigned char>(v[i]);
            if (c < 0x20 || c == 0x7f) {
                return false;
            }
            if (c == '\\') {
                break;
            }
        }
        if (i == v.size()) {
            out = v;
            return true;
        }
        buffer.assign(v.substr(0, i));
        for (; i < v.size(); ++i) {
            const char c = v[i];
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                return false;
            }
            if (c != '\\') {
                buffer += c;
                continue;
            }
            if (++i == v.size()) {
                return false;
            }
            switch (v[i]) {
                case 'n':
                    buffer += '\n';
                    break;
                case '\\':
                    buffer += '\\';
                    break;
                case ',':
                    buffer += ',';
                    break;
                case ';':
                    buffer += ';';
                    break;
                default:
                    return false;
            }
        }
        out = buffer;
        return true;
    }

    std::string_view text_;
    ImportProgress* progress_;
    std::size_t apartBytes_;
    std::size_t at_ = 0;
    std::size_t ordinal_ = 0;
    bool broken_ = false;
    bool lineTooLong_ = false;
    bool linked_ = false;      // a line of the event being read names a repeat or an override
    std::string folded_;       // the joined text of a folded line
    std::string slotText_[4];  // the folded values of the event being read
    std::string unescaped_[4];
    std::string record_;
};

ImportResult importWithLibical(std::string_view text, Moment now, const ImportLimits& limits,
                               std::vector<std::size_t>* sources) {
    ComponentPtr root(parseText(text, limits.progress));
    icalerror_clear_errno();
    if (cancelled(limits.progress)) {
        return {};
    }
    if (root == nullptr) {
        throw ICalendarError("не является календарём iCalendar");
    }
    const icalcomponent_kind kind = icalcomponent_isa(root.get());
    if (kind != ICAL_VCALENDAR_COMPONENT &&
        (kind != ICAL_XROOT_COMPONENT ||
         icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT) == nullptr)) {
        throw ICalendarError("не является календарём iCalendar");
    }
    ZoneResolver zones(root.get(), limits.zones);
    Importer importer(now, zones, limits);
    importer.Run(root.get());
    if (sources != nullptr) {
        *sources = importer.TakeSources();
    }
    return importer.Take();
}

// A calendar of the given components, each ending its last line as the text may not.
std::string calendarOf(const std::vector<std::string_view>& components) {
    std::size_t size = 32;
    for (const std::string_view c : components) {
        size += c.size() + 2;
    }
    std::string text;
    text.reserve(size);
    text += "BEGIN:VCALENDAR\r\n";
    for (const std::string_view c : components) {
        text += c;
        if (text.back() != '\n') {
            text += "\r\n";
        }
    }
    text += "END:VCALENDAR\r\n";
    return text;
}

// The VCALENDAR libical makes of text, when its components are exactly `count` of `kind`.
ComponentPtr parseComponents(const std::string& text, icalcomponent_kind kind, std::size_t count,
                             std::vector<icalcomponent*>* out = nullptr) {
    ComponentPtr root(parseText(text, nullptr));
    icalerror_clear_errno();
    if (root == nullptr || icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT) {
        return nullptr;
    }
    std::size_t found = 0;
    for (icalcomponent* c = icalcomponent_get_first_component(root.get(), ICAL_ANY_COMPONENT);
         c != nullptr; c = icalcomponent_get_next_component(root.get(), ICAL_ANY_COMPONENT)) {
        if (icalcomponent_isa(c) != kind) {
            return nullptr;
        }
        if (out != nullptr) {
            out->push_back(c);
        }
        ++found;
    }
    return found == count ? std::move(root) : nullptr;
}

// Reads the VEVENTs the fast reader left to libical a unit at a time: an event alone, or a
// series with every override of its UID. libical's tree of a unit is freed before the next is
// parsed, so the memory is that of the largest unit, not of the whole file; each calendar's
// VTIMEZONEs are parsed once and kept while its events are read. The records, counts and
// budget are those of one libical reading of all of them. Nothing comes back when libical would
// not see these events one by one as the fast reader split them (std::nullopt).
class UnitReader {
  public:
    UnitReader(const FastSplit& split, Moment now, const ImportLimits& limits)
        : split_(split),
          zones_(limits.zones),
          importer_(now, zones_, limits),
          progress_(limits.progress) {}

    // ordinals[i]: the VEVENT of the text the i-th record came from.
    std::optional<ImportResult> Read(std::vector<std::size_t>& ordinals) {
        if (!units()) {
            return std::nullopt;
        }
        const std::vector<SlowEvent>& slow = split_.slow;
        std::vector<std::size_t> lastUse(split_.zones.size(), 0);
        for (std::size_t head = 0, u = 0; head < slow.size(); ++head) {
            if (!withSeries_[head]) {
                for (const std::size_t i : members(head)) {
                    lastUse[slow[i].calendar] = u;
                }
                ++u;
            }
        }
        zoneSets_.resize(split_.zones.size());
        used_.assign(split_.zones.size(), false);
        for (const SlowEvent& e : slow) {
            used_[e.calendar] = true;
        }
        // Most units give one record each.
        importer_.Reserve(
            static_cast<std::size_t>(std::count(withSeries_.begin(), withSeries_.end(), false)));
        for (std::size_t head = 0, u = 0; head < slow.size(); ++head) {
            if (withSeries_[head]) {
                continue;
            }
            if (cancelled(progress_)) {
                return ImportResult{};
            }
            const std::vector<std::size_t> unit = members(head);
            const std::size_t before = importer_.RecordCount();
            if (!readUnit(unit)) {
                return std::nullopt;
            }
            ordinals.insert(ordinals.end(), importer_.RecordCount() - before, slow[head].ordinal);
            for (const std::size_t i : unit) {
                const std::size_t c = slow[i].calendar;
                if (lastUse[c] == u && c < zonesRead_) {
                    zones_.Forget(&zoneSets_[c]);
                    zoneSets_[c].clear();
                }
            }
            ++u;
        }
        return importer_.Take();
    }

  private:
    // Finds, by libical's own reading of each linked event, the overrides read with their
    // series (withSeries_) and the overrides of each such series (overridesOf_). The UIDs are
    // kept in one string while they are compared: a table of strings would take more memory
    // than the file's events. False when an event is not one VEVENT for libical.
    bool units() {
        const std::vector<SlowEvent>& slow = split_.slow;
        struct Linked {
            std::size_t event = 0;  // of slow
            std::size_t uidAt = 0;
            std::size_t uidSize = 0;
            bool isOverride = false;  // a RECURRENCE-ID; else a series (an RRULE or RDATE)
        };
        std::vector<Linked> linked;
        std::string uids;
        for (std::size_t i = 0; i < slow.size(); ++i) {
            if (!slow[i].linked) {
                continue;
            }
            std::vector<icalcomponent*> events;
            std::vector<std::string_view> pieces;
            appendWithoutApart(pieces, split_, slow[i]);
            const ComponentPtr root =
                parseComponents(calendarOf(pieces), ICAL_VEVENT_COMPONENT, 1, &events);
            if (root == nullptr) {
                return false;
            }
            icalcomponent* e = events.front();
            const bool isOverride =
                icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY) != nullptr;
            if (!isOverride && !isRecurring(e)) {
                continue;
            }
            const std::string_view uid = propertyText(e, ICAL_UID_PROPERTY);
            linked.push_back({i, uids.size(), uid.size(), isOverride});
            uids += uid;
        }
        const auto uidOf = [&uids](const Linked& l) {
            return std::string_view(uids).substr(l.uidAt, l.uidSize);
        };
        std::vector<std::size_t> order(linked.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            order[k] = k;
        }
        // File order is kept within one UID.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return uidOf(linked[a]) < uidOf(linked[b]);
        });
        withSeries_.assign(slow.size(), false);
        for (std::size_t g = 0; g < order.size();) {
            std::size_t h = g;
            bool series = false, overrides = false;
            for (; h < order.size() && uidOf(linked[order[h]]) == uidOf(linked[order[g]]); ++h) {
                (linked[order[h]].isOverride ? overrides : series) = true;
            }
            if (series && overrides) {
                std::vector<std::size_t> theirs;
                for (std::size_t k = g; k < h; ++k) {
                    if (linked[order[k]].isOverride) {
                        theirs.push_back(linked[order[k]].event);
                        withSeries_[linked[order[k]].event] = true;
                    }
                }
                for (std::size_t k = g; k < h; ++k) {
                    if (!linked[order[k]].isOverride) {
                        overridesOf_[linked[order[k]].event] = theirs;
                    }
                }
            }
            g = h;
        }
        return true;
    }

    // The events of the unit that head begins: head, and after it, when it is a series, every
    // override of its UID in file order.
    std::vector<std::size_t> members(std::size_t head) const {
        std::vector<std::size_t> unit{head};
        const auto found = overridesOf_.find(head);
        if (found != overridesOf_.end()) {
            unit.insert(unit.end(), found->second.begin(), found->second.end());
        }
        return unit;
    }

    // Calendar c's VTIMEZONEs, each parsed alone when first needed and handed to the resolver
    // under the key of c, after those of every calendar before it (their transitions are
    // counted from one budget in that order, as libical's whole reading counts them); false when
    // one is not a VTIMEZONE for libical.
    bool readZones(std::size_t c) {
        for (; zonesRead_ <= c; ++zonesRead_) {
            const std::size_t k = zonesRead_;
            const std::vector<std::string_view>& texts = split_.zones[k];
            std::vector<icalcomponent*> zones;
            // As libical lists the VTIMEZONEs of a calendar it reads whole: the last one first.
            for (auto text = texts.rbegin(); text != texts.rend(); ++text) {
                ComponentPtr zone =
                    parseComponents(calendarOf({*text}), ICAL_VTIMEZONE_COMPONENT, 1);
                if (zone == nullptr) {
                    return false;
                }
                zones.push_back(zone.get());
                zoneSets_[k].push_back(std::move(zone));
            }
            zones_.Add(&zoneSets_[k], zones);
            if (!used_[k]) {  // a calendar of plain events alone: counted, and no more
                zones_.Forget(&zoneSets_[k]);
                zoneSets_[k].clear();
            }
        }
        return true;
    }

    // Parses the unit's events, each group of one calendar in a VCALENDAR of its own that
    // shares that calendar's zones, reads them and frees them again.
    bool readUnit(const std::vector<std::size_t>& unit) {
        std::vector<icalcomponent*> events(unit.size(), nullptr);
        std::vector<ComponentPtr> roots;
        std::unordered_map<icalcomponent*, std::span<const std::string_view>> exdates;
        bool ok = true;
        std::vector<bool> placed(unit.size(), false);
        for (std::size_t k = 0; k < unit.size() && ok; ++k) {
            if (placed[k]) {
                continue;
            }
            // Every event of the unit from the same calendar, in one parse.
            const std::size_t c = split_.slow[unit[k]].calendar;
            std::vector<std::string_view> texts;
            std::vector<std::size_t> at;
            for (std::size_t m = k; m < unit.size(); ++m) {
                if (!placed[m] && split_.slow[unit[m]].calendar == c) {
                    appendWithoutApart(texts, split_, split_.slow[unit[m]]);
                    at.push_back(m);
                    placed[m] = true;
                }
            }
            std::vector<icalcomponent*> parsed;
            ComponentPtr root =
                parseComponents(calendarOf(texts), ICAL_VEVENT_COMPONENT, at.size(), &parsed);
            if (root == nullptr || !readZones(c)) {
                ok = false;
                break;
            }
            zones_.Share(root.get(), &zoneSets_[c]);
            for (std::size_t j = 0; j < parsed.size(); ++j) {
                events[at[j]] = parsed[j];
                const SlowEvent& e = split_.slow[unit[at[j]]];
                if (e.apartRuns != 0) {
                    exdates.emplace(parsed[j],
                                    std::span<const std::string_view>(
                                        split_.apart.data() + e.firstApart, e.apartRuns));
                }
            }
            roots.push_back(std::move(root));
        }
        if (ok) {
            importer_.SetExdateLines(std::move(exdates));
            importer_.RunEvents(events);
            importer_.SetExdateLines({});
        }
        for (const ComponentPtr& root : roots) {
            zones_.Forget(root.get());
        }
        return ok;
    }

    const FastSplit& split_;
    // By FastSplit::zones, while needed: freed after the resolver, which refers to them.
    std::vector<std::vector<ComponentPtr>> zoneSets_;
    std::size_t zonesRead_ = 0;  // calendars whose zones the resolver has had
    std::vector<bool> used_;     // by calendar: whether a slow event is in it
    ZoneResolver zones_;
    Importer importer_;
    const ImportProgress* progress_;
    std::vector<bool> withSeries_;  // by slow event: an override read with its series
    std::unordered_map<std::size_t, std::vector<std::size_t>> overridesOf_;  // by series
};

// The slow events of a split as one text: a VCALENDAR for each calendar that holds any, with
// that calendar's VTIMEZONEs first.
std::string slowText(const FastSplit& split) {
    std::string text;
    const auto append = [&text](std::string_view component) {
        text += component;
        if (text.back() != '\n') {
            text += "\r\n";
        }
    };
    for (std::size_t i = 0; i < split.slow.size();) {
        const std::size_t calendar = split.slow[i].calendar;
        text += "BEGIN:VCALENDAR\r\n";
        for (const std::string_view zone : split.zones[calendar]) {
            append(zone);
        }
        for (; i < split.slow.size() && split.slow[i].calendar == calendar; ++i) {
            append(split.slow[i].text);
        }
        text += "END:VCALENDAR\r\n";
    }
    return text;
}

std::size_t slowTextBytes(const FastSplit& split) {
    std::size_t bytes = 0;
    const auto add = [&bytes](std::string_view component) {
        bytes += component.size() + (component.empty() || component.back() != '\n' ? 2 : 0);
    };
    for (std::size_t i = 0; i < split.slow.size();) {
        const std::size_t calendar = split.slow[i].calendar;
        bytes += std::strlen("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
        for (const std::string_view zone : split.zones[calendar]) {
            add(zone);
        }
        for (; i < split.slow.size() && split.slow[i].calendar == calendar; ++i) {
            add(split.slow[i].text);
        }
    }
    return bytes;
}

// The lines that may begin a VTIMEZONE for libical, which joins folds and takes BEGIN and the
// component's name in any case: the first bytes of each line, folds joined, are looked at.
std::size_t zoneLines(std::string_view text) {
    static constexpr std::string_view kZone = "VTIMEZONE";
    std::size_t count = 0;
    std::string head;
    const auto judge = [&] {
        std::string_view line = head;
        if (line.size() < 5 || strncasecmp(line.data(), "BEGIN", 5) != 0) {
            return;
        }
        line.remove_prefix(5);
        while (!line.empty() &&
               (static_cast<unsigned char>(line.front()) <= 0x20 || line.front() == ':')) {
            line.remove_prefix(1);
        }
        const std::size_t n = std::min(line.size(), kZone.size());
        count += strncasecmp(line.data(), kZone.data(), n) == 0 ? 1 : 0;
    };
    for (std::size_t from = 0; from < text.size();) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!line.empty() && blank(line.front()) && from != 0) {
            line.remove_prefix(1);  // a fold: the line goes on
        } else {
            judge();
            head.clear();
        }
        if (head.size() < 32) {
            head.append(line.substr(0, 32 - head.size()));
        }
        from = end + 1;
    }
    judge();
    return count;
}

ICalendarError wholeTextTooManyZones() {
    return ICalendarError("повреждён и содержит больше " + std::to_string(kMaxWholeTextZones) +
                          " часовых поясов: такой календарь не разбирается по событиям и не "
                          "импортируется");
}

ICalendarError wholeTextTooLarge(const ImportLimits& limits) {
    return ICalendarError("повреждён и больше " + std::to_string(limits.wholeTextBytes >> 20) +
                          " МБ: такой календарь не разбирается по событиям и не импортируется");
}

// The records of both paths in the order libical alone would give them: by the VEVENT they
// came from, in file order.
ImportResult joinFastAndSlow(FastSplit split, Moment now, const ImportLimits& limits) {
    ImportResult slow;
    std::vector<std::size_t> ordinals;  // of each slow record's VEVENT
    if (!split.slow.empty()) {
        if (std::optional<ImportResult> read = UnitReader(split, now, limits).Read(ordinals)) {
            slow = std::move(*read);
        } else {
            // One text for libical, as the events stand: its tree holds all of them at once.
            if (slowTextBytes(split) > limits.wholeTextBytes) {
                throw wholeTextTooLarge(limits);
            }
            std::size_t zones = 0;  // of the calendars that hold slow events, as slowText writes
            for (std::size_t i = 0; i < split.slow.size(); ++i) {
                if (i == 0 || split.slow[i].calendar != split.slow[i - 1].calendar) {
                    zones += split.zones[split.slow[i].calendar].size();
                }
            }
            if (zones > kMaxWholeTextZones) {
                throw wholeTextTooManyZones();
            }
            ImportLimits slowLimits = limits;
            slowLimits.progress = nullptr;  // the fast reader has told the bytes already
            std::vector<std::size_t> sources;
            slow = importWithLibical(slowText(split), now, slowLimits, &sources);
            ordinals.clear();
            for (const std::size_t source : sources) {
                // libical counts the VEVENTs of the text as the fast reader split them.
                ordinals.push_back(split.slow[std::min(source, split.slow.size()) - 1].ordinal);
            }
        }
    }
    if (cancelled(limits.progress)) {
        return {};
    }
    if (split.records.empty()) {
        // Every event was libical's: its records are the result as they stand.
        slow.counts.notEvents += split.notEvents;
        return slow;
    }
    ImportResult joined;
    joined.counts = slow.counts;
    joined.series = std::move(slow.series);
    joined.counts.notEvents += split.notEvents;
    joined.counts.added += split.records.size();
    for (const std::uint8_t flags : split.flags) {
        joined.counts.changed += (flags & ImportResult::kChanged) != 0 ? 1 : 0;
    }
    if (slow.records.empty()) {
        joined.records = std::move(split.records);
        joined.uids = std::move(split.uids);
        joined.flags = std::move(split.flags);
        joined.occurrences.resize(joined.records.size());
        return joined;
    }
    const std::size_t total = split.records.size() + slow.records.size();
    joined.records.reserve(total);
    joined.uids.reserve(total);
    joined.occurrences.reserve(total);
    joined.flags.reserve(total);
    std::size_t s = 0;
    const auto takeSlow = [&] {
        joined.records.push_back(std::move(slow.records[s]));
        joined.uids.push_back(std::move(slow.uids[s]));
        joined.occurrences.push_back(std::move(slow.occurrences[s]));
        joined.flags.push_back(slow.flags[s]);
        ++s;
    };
    for (std::size_t f = 0; f < split.records.size(); ++f) {
        while (s < slow.records.size() && ordinals[s] < split.ordinals[f]) {
            takeSlow();
        }
        joined.records.push_back(std::move(split.records[f]));
        joined.uids.push_back(std::move(split.uids[f]));
        joined.occurrences.emplace_back();
        joined.flags.push_back(split.flags[f]);
    }
    while (s < slow.records.size()) {
        takeSlow();
    }
    return joined;
}

// libical's reader takes time in the square of a line's length; real writers fold.
void checkLineLengths(std::string_view text) {
    for (std::size_t from = 0; from < text.size();) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end - from > kMaxLineBytes) {
            throw ICalendarError("содержит строку длиннее " + std::to_string(kMaxLineBytes) +
                                 " байт");
        }
        from = end + 1;
    }
}

}  // namespace

ImportResult ImportCalendarText(std::string_view text, Moment now, const ImportLimits& limits) {
    quietLibical();
    // libical reads up to a NUL; a NUL inside the text ends it there.
    text = text.substr(0, std::min(text.find('\0'), text.size()));
    if (limits.fastPath) {
        // The fast reader looks at every line's length itself when it reads the whole text.
        FastSplit split = FastReader(text, limits.progress, limits.apartBytes).Split();
        if (split.understood) {
            return joinFastAndSlow(std::move(split), now, limits);
        }
        if (cancelled(limits.progress)) {
            return {};
        }
        checkLineLengths(text);
        if (text.size() > limits.wholeTextBytes) {
            throw wholeTextTooLarge(limits);
        }
        if (zoneLines(text) > kMaxWholeTextZones) {
            throw wholeTextTooManyZones();
        }
    } else {
        checkLineLengths(text);
    }
    return importWithLibical(text, now, limits, nullptr);
}

ImportCounts KeptCounts(const ImportResult& result, const std::vector<std::size_t>& taken,
                        std::size_t already) {
    ImportCounts counts = result.counts;
    counts.added = counts.fromRepeats = counts.changed = counts.unknownZone = 0;
    counts.already = already;
    for (const std::size_t i : taken) {
        const std::uint8_t flags = result.flags[i];
        ++counts.added;
        counts.fromRepeats += (flags & ImportResult::kFromRepeat) != 0 ? 1 : 0;
        counts.changed += (flags & ImportResult::kChanged) != 0 ? 1 : 0;
        counts.unknownZone += (flags & ImportResult::kUnknownZone) != 0 ? 1 : 0;
    }
    return counts;
}

void KeepImported(ImportResult& result, const std::vector<std::size_t>& taken,
                  std::size_t already) {
    const ImportCounts counts = KeptCounts(result, taken, already);
    if (taken.size() == result.records.size()) {
        // Every record is taken (positions in order): the counts alone change.
        result.counts = counts;
        return;
    }
    ImportResult kept;
    kept.counts = counts;
    kept.series = std::move(result.series);
    kept.records.reserve(taken.size());
    for (const std::size_t i : taken) {
        kept.records.push_back(std::move(result.records[i]));
        kept.uids.push_back(std::move(result.uids[i]));
        kept.occurrences.push_back(std::move(result.occurrences[i]));
        kept.flags.push_back(result.flags[i]);
    }
    result = std::move(kept);
}

ExportResult ExportCalendarFile(const std::string& path, RecordsView list, Moment now,
                                const ReminderSpan& lead, const SeriesList* series) {
    ExportResult result = ExportCalendarText(list, now, lead, series);
    AtomicFileWriter writer(path);
    if (!writer.Begin() || !writer.Write(result.text) || !writer.Commit()) {
        const WriteFailure& failure = writer.Failure();
        if (failure.stage == WriteStage::Write) {
            throw FileError("Stream write error");
        }
        throw FileError("Cannot create file \"" + path + "\". " + std::strerror(failure.error));
    }
    return result;
}

ImportResult ImportCalendarFile(const std::string& path, Moment now, const ImportLimits& limits) {
    const auto openError = [&](const char* cause) {
        return FileError("Cannot open file \"" + path + "\". " + cause);
    };
    // A pipe, device or socket may never end (/dev/zero) or never answer.
    RegularFile file(path);
    if (!file.IsOpen()) {
        throw openError(file.Cause().c_str());
    }
    if (static_cast<std::uint64_t>(file.Info().st_size) > kMaxImportFileBytes) {
        throw FileError("Файл \"" + path + "\" больше " +
                        std::to_string(kMaxImportFileBytes >> 20) +
                        " МБ: календарь такого размера не импортируется");
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(file.Info().st_size));
    if (!file.ReadRest(bytes)) {
        throw openError(file.Cause().c_str());
    }
    try {
        return ImportCalendarText(bytes, now, limits);
    } catch (const ICalendarError& e) {
        throw FileError("Файл \"" + path + "\" " + e.what());
    }
}

std::string ExportReportText(const ExportResult& result) {
    if (result.leftOut == 0) {
        return {};
    }
    return "Не выгружено записей с неверной датой или временем: " + std::to_string(result.leftOut);
}

std::string ImportReportText(const ImportCounts& counts) {
    std::string text = "Добавлено событий: " + std::to_string(counts.added);
    if (counts.fromRepeats != 0) {
        text += ", из них повторений: " + std::to_string(counts.fromRepeats);
    }
    if (counts.unknownZone != 0) {
        text += "; с неизвестным часовым поясом: " + std::to_string(counts.unknownZone) +
                ", взяты как местное время";
    }
    text += ".";
    if (counts.Skipped() != 0) {
        text += "\nПропущено: " + std::to_string(counts.Skipped());
        const std::pair<std::size_t, const char*> reasons[] = {
            {counts.cancelled, "отменённых"},    {counts.notEvents, "задач и заметок"},
            {counts.noStart, "без даты начала"}, {counts.outOfRange, "с недопустимой датой"},
            {counts.tooLong, "слишком длинных"}, {counts.already, "уже в списке"},
        };
        const char* separator = " (";
        for (const auto& [count, reason] : reasons) {
            if (count != 0) {
                text += separator;
                text += reason;
                text += ": " + std::to_string(count);
                separator = ", ";
            }
        }
        text += ").";
    }
    if (counts.truncated != 0) {
        text += "\nПовторений больше " + std::to_string(kMaxOccurrences) +
                " за год, взяты первые: " + std::to_string(counts.truncated);
        text += ".";
    }
    if (counts.notExpanded != 0) {
        text += "\nПравило повторения слишком сложное, взято только первое событие: " +
                std::to_string(counts.notExpanded) + ".";
    }
    if (counts.changed != 0) {
        text += "\nИзменено при переводе в кодировку и формат записи: " +
                std::to_string(counts.changed) + ".";
    }
    return text;
}

}  // namespace orvenda
