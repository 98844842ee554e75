// Time zones and rules from outside that would keep libical busy without end: they are read in
// bounded time, fall back to the system's zone of the same name, or are said in the report.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/Conversions.h"
#include "exchange/ICalendar.h"
#include "tests/storage/TempFolder.h"

namespace orvenda {
namespace {

class BoundedZonesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Expected times are Moscow local times, UTC+3; tzset makes the C library take up the new
        // TZ.
        setenv("TZ", "Europe/Moscow", 1);
        tzset();
    }
    // A hang would stop the whole test program; a bound far above any real reading says which.
    ImportResult importWithin(const std::string& text, const char* name) {
        // The import runs on its own thread, so the test can stop waiting for it. The references
        // captured by the lambda stay valid because this function waits for the result or aborts
        // before it returns.
        auto reading =
            std::async(std::launch::async, [&] { return ImportCalendarText(text, now_); });
        if (reading.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            std::fprintf(stderr, "reading did not end: %s\n", name);
            // Returning or throwing here would hang as well: the destructor of a future from
            // std::async blocks until its task has ended.
            std::abort();
        }
        // get() also rethrows in the test's own thread whatever the import threw.
        return reading.get();
    }
    const Moment now_ = MomentFromText("23.12.2026 10:00:00");
};

std::string calendar(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//test//EN\r\n" + body +
           "END:VCALENDAR\r\n";
}

std::string event(const std::string& lines) {
    // The UID is fixed, so several events built here into one calendar share u1.
    return "BEGIN:VEVENT\r\nUID:u1\r\nDTSTAMP:20260101T000000Z\r\n" + lines + "END:VEVENT\r\n";
}

// A VTIMEZONE of one STANDARD part at +01:00 whose recurrence is `rule` (none when empty).
std::string zone(const std::string& tzid, const std::string& rule, const std::string& extra = "") {
    // Both offsets are +01:00, so the transitions never move the clock: the rule adds work and no
    // change of offset. A zone taken from this text would turn 12:00 into 14:00 Moscow time.
    return "BEGIN:VTIMEZONE\r\nTZID:" + tzid + "\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\n" +
           (rule.empty() ? "" : "RRULE:" + rule + "\r\n") + extra +
           "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
}

// A bounded zone of its own, "Own zone", at +05:00 in winter and +06:00 in summer.
std::string ownZone() {
    return "BEGIN:VTIMEZONE\r\nTZID:Own zone\r\nBEGIN:STANDARD\r\n"
           "DTSTART:16011028T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
           "TZOFFSETFROM:+0600\r\nTZOFFSETTO:+0500\r\nEND:STANDARD\r\n"
           "BEGIN:DAYLIGHT\r\nDTSTART:16010325T020000\r\n"
           "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
           "TZOFFSETFROM:+0500\r\nTZOFFSETTO:+0600\r\nEND:DAYLIGHT\r\n"
           "END:VTIMEZONE\r\n";
}

// Three thousand single transitions, each one a line.
std::string manyDates() {
    std::string lines;
    for (int i = 0; i < 3000; ++i) {
        char line[40];
        // i / 12 runs from 0 to 249, so the years go from 1700 to 1949 and twelve lines in a row
        // carry the same date.
        std::snprintf(line, sizeof line, "RDATE:%04d0101T000000\r\n", 1700 + i / 12);
        lines += line;
    }
    return lines;
}

TEST_F(BoundedZonesTest, HostileZonesAreReadInBoundedTimeAndUnknownOnesSaid) {
    struct Row {
        const char* name;
        std::string zones;
        std::string tzid;
        std::string record;  // Moscow time of 15.03.2027 12:00 in the event's zone
        std::size_t unknown;
    };
    const std::string own = ownZone();
    const Row rows[] = {
        {"secondly rule under a system zone's name falls back to that zone",
         zone("Europe/Berlin", "FREQ=SECONDLY"), "Europe/Berlin", "15.03.2027     14:00     $$", 0},
        {"secondly rule under a name no system knows", zone("Hostile", "FREQ=SECONDLY"), "Hostile",
         "15.03.2027     12:00     $$", 1},
        {"minutely and hourly rules", zone("Hostile", "FREQ=MINUTELY") + zone("H2", "FREQ=HOURLY"),
         "Hostile", "15.03.2027     12:00     $$", 1},
        {"thousands of transitions from a monthly rule",
         zone("Asia/Tokyo", "FREQ=MONTHLY;BYMONTHDAY=1,2,3,4,5,6,7,8,9,10,11,12"), "Asia/Tokyo",
         "15.03.2027     06:00     $$", 0},
        {"thousands of single dates", zone("Many", "", manyDates()), "Many",
         "15.03.2027     12:00     $$", 1},
        {"a rule whose days never come", zone("Never", "FREQ=MONTHLY;BYMONTH=2;BYMONTHDAY=30"),
         "Never", "15.03.2027     12:00     $$", 1},
        {"a rule of hours in a yearly one", zone("Hours", "FREQ=YEARLY;BYHOUR=1,2,3"), "Hours",
         "15.03.2027     12:00     $$", 1},
        {"a bounded zone of its own is used", own, "Own zone", "15.03.2027     10:00     $$", 0},
        // libical steps the rules from the last DTSTART of a part.
        {"a secondly rule from a second start after one no calendar holds",
         "BEGIN:VTIMEZONE\r\nTZID:Two starts\r\nBEGIN:DAYLIGHT\r\nDTSTART:31176588T020000\r\n"
         "RRULE:FREQ=SECONDLY\r\nDTSTART:16010101T000000\r\nTZOFFSETFROM:+0100\r\n"
         "TZOFFSETTO:+0100\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n",
         "Two starts", "15.03.2027     12:00     $$", 1},
        {"thousands of transitions from a second start centuries before the first",
         "BEGIN:VTIMEZONE\r\nTZID:Two starts\r\nBEGIN:STANDARD\r\nDTSTART:20900101T000000\r\n"
         "RRULE:FREQ=MONTHLY;BYMONTHDAY=1,2,3,4,5,6,7,8,9,10,11,12\r\n"
         "DTSTART:16010101T000000\r\nTZOFFSETFROM:+0600\r\nTZOFFSETTO:+0600\r\n"
         "END:STANDARD\r\nEND:VTIMEZONE\r\n",
         "Two starts", "15.03.2027     12:00     $$", 1},
        {"a system zone without a VTIMEZONE", "", "Europe/Berlin", "15.03.2027     14:00     $$",
         0},
        {"a writer's prefix before a system zone", "",
         "/freeassociation.sourceforge.net/Europe/Berlin", "15.03.2027     14:00     $$", 0},
        {"an abbreviation no system knows", "", "CEST", "15.03.2027     12:00     $$", 1},
        {"a path for a name", "", "../../../../etc/passwd", "15.03.2027     12:00     $$", 1},
        {"a device for a name", "", "../../../../dev/zero", "15.03.2027     12:00     $$", 1},
    };
    for (const Row& row : rows) {
        const std::string text =
            calendar(row.zones + event("DTSTART;TZID=" + row.tzid + ":20270315T120000\r\n"));
        const ImportResult r = importWithin(text, row.name);
        EXPECT_EQ(r.records, RecordList{row.record}) << row.name;
        EXPECT_EQ(r.counts.unknownZone, row.unknown) << row.name;
        EXPECT_EQ(r.counts.added, 1u) << row.name;
    }
}

// The readings of one run share their zones: each zone's text is counted and expanded once,
// and every reading, on any thread, gives what it gives alone.
TEST_F(BoundedZonesTest, ZonesSharedByTheReadingsOfARunGiveWhatEachGivesAlone) {
    const std::string own = ownZone();
    std::vector<std::string> texts;
    for (const auto& [zones, tzid] : std::vector<std::pair<std::string, std::string>>{
             {own, "Own zone"},
             {zone("Hostile", "FREQ=SECONDLY"), "Hostile"},
             {zone("Europe/Berlin", "FREQ=SECONDLY"), "Europe/Berlin"},
             {own + zone("Own zone", "FREQ=SECONDLY"), "Own zone"},
             {"", "Asia/Tokyo"}}) {
        for (const char* start : {"20270315T120000", "20270715T080000", "20271231T235900"}) {
            texts.push_back(calendar(zones + event("DTSTART;TZID=" + tzid + ":" + start + "\r\n")));
        }
    }
    std::vector<ImportResult> alone;
    for (const std::string& text : texts) {
        alone.push_back(importWithin(text, "alone"));
    }
    const auto shared = MakeZoneCache();
    ImportLimits limits;
    limits.zones = shared.get();
    const auto same = [&](std::size_t i) {
        const ImportResult r = ImportCalendarText(texts[i], now_, limits);
        return r.records == alone[i].records && r.counts.unknownZone == alone[i].counts.unknownZone;
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_TRUE(same(i)) << "reading " << i << " with the run's zones, first time";
        EXPECT_TRUE(same(i)) << "reading " << i << " with the run's zones, again";
    }
    std::atomic<int> differing{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t) {
        readers.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                differing += same((t + round) % texts.size()) ? 0 : 1;
            }
        });
    }
    for (std::thread& r : readers) {
        r.join();
    }
    EXPECT_EQ(differing.load(), 0) << "readings side by side";
}

TEST_F(BoundedZonesTest, ZonesOfRealWritersStayAsTheyWere) {
    // Outlook's form: from 1601, two yearly rules; 500 transitions each up to 2100.
    const std::string outlook =
        "BEGIN:VTIMEZONE\r\nTZID:W. Europe Standard Time\r\nBEGIN:STANDARD\r\n"
        "DTSTART:16011028T030000\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\n"
        "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\n"
        "DTSTART:16010325T020000\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\n"
        "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
    const std::string text =
        calendar(outlook + event("DTSTART;TZID=W. Europe Standard Time:20270715T120000\r\n") +
                 event("DTSTART;TZID=W. Europe Standard Time:20270115T120000\r\n"));
    // In July the daylight offset +02:00 makes 12:00 into 10:00 UTC and 13:00 in Moscow; in
    // January +01:00 gives 14:00. The records keep the order of the events in the text.
    const ImportResult r = ImportCalendarText(text, now_);
    EXPECT_EQ(r.records,
              (RecordList{"15.07.2027     13:00     $$", "15.01.2027     14:00     $$"}));
    EXPECT_EQ(r.counts.unknownZone, 0u);
}

TEST_F(BoundedZonesTest, RulesThatWouldSearchWithoutEndAreGivenUpAndSaid) {
    struct Row {
        const char* name;
        std::string rule;
        std::size_t added;
        // Counts series of which just the start was taken because the rule was given up; a rule
        // that runs out without a match leaves this at 0.
        std::size_t notExpanded;
    };
    const Row rows[] = {
        {"secondly with days that never come", "FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30", 1, 1},
        {"hourly with days that never come", "FREQ=HOURLY;BYMONTH=4;BYMONTHDAY=31", 1, 1},
        {"secondly limited to one hour a day", "FREQ=SECONDLY;BYHOUR=9", 1, 1},
        // No day of the window passes: nothing is given up, the series has its start alone.
        {"daily with days that never come", "FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30", 1, 0},
        {"monthly with days that never come", "FREQ=MONTHLY;BYMONTH=2;BYMONTHDAY=31", 1, 0},
        {"another calendar's rule", "RSCALE=HEBREW;FREQ=YEARLY", 1, 1},
        {"a plain weekly rule is expanded", "FREQ=WEEKLY;COUNT=3", 3, 0},
    };
    for (const Row& row : rows) {
        // The start lies a day after now_, so it is inside the window, and it must survive even
        // when its rule is given up.
        const std::string text =
            calendar(event("DTSTART:20261224T090000\r\nRRULE:" + row.rule + "\r\n"));
        const ImportResult r = importWithin(text, row.name);
        EXPECT_EQ(r.counts.added, row.added) << row.name;
        EXPECT_EQ(r.counts.notExpanded, row.notExpanded) << row.name;
        ASSERT_FALSE(r.records.empty()) << row.name;
        EXPECT_EQ(r.records.front(), "24.12.2026     09:00     $$") << row.name;
    }
}

TEST_F(BoundedZonesTest, ManyCostlyRulesShareOneBudget) {
    // Each series alone is within its own limit; together they are not.
    std::string events;
    for (int i = 0; i < 40; ++i) {
        // 10000 days from 1900 end in 1927, long before the window, so a series gives its first
        // event whether it is expanded or given up: 40 added in both cases.
        events += event("DTSTART:19000101T090000\r\nRRULE:FREQ=DAILY;COUNT=10000\r\n");
    }
    ImportLimits limits;
    // Five series of 10000 steps make 50000 and fit; a sixth would need 60000, so the remaining 35
    // are given up.
    limits.repeatSteps = 55000;
    const ImportResult r = ImportCalendarText(calendar(events), now_, limits);
    EXPECT_EQ(r.counts.added, 40u);
    EXPECT_EQ(r.counts.notExpanded, 35u);
    // Spent time gives up the same way.
    limits = {};
    // The reset above restored the default step budget, so here it is the time limit that stops
    // the series, from the first one on.
    limits.repeatTime = std::chrono::milliseconds{0};
    EXPECT_EQ(ImportCalendarText(calendar(events), now_, limits).counts.notExpanded, 40u);
    EXPECT_NE(ImportReportText(r.counts).find(
                  "\nПравило повторения слишком сложное, взято только первое событие: "),
              std::string::npos);
}

TEST_F(BoundedZonesTest, TheZonesOfOneReadingShareOneBudget) {
    // Each zone alone is bounded (two yearly rules from 1601, as Outlook writes them), but
    // libical takes milliseconds to expand each: a calendar of hundreds of them, each used,
    // would keep one reading busy for seconds upon seconds.
    const auto ownZone = [](const std::string& tzid) {
        return "BEGIN:VTIMEZONE\r\nTZID:" + tzid +
               "\r\nBEGIN:STANDARD\r\nDTSTART:16011028T030000\r\n"
               "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
               "TZOFFSETFROM:+0500\r\nTZOFFSETTO:+0500\r\nEND:STANDARD\r\n"
               "BEGIN:DAYLIGHT\r\nDTSTART:16010325T020000\r\n"
               "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
               "TZOFFSETFROM:+0500\r\nTZOFFSETTO:+0500\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
    };
    constexpr int kZones = 400;
    std::string zones, events;
    for (int i = 0; i < kZones; ++i) {
        const std::string tzid = "Zone " + std::to_string(i);
        zones += ownZone(tzid);
        events += event("DTSTART;TZID=" + tzid + ":20270315T120000\r\n");
    }
    // Past the budget, a zone under a system zone's name is that zone.
    zones += ownZone("Europe/Berlin");
    events += event("DTSTART;TZID=Europe/Berlin:20270315T120000\r\n");
    const ImportResult r = importWithin(calendar(zones + events), "hundreds of zones");
    ASSERT_EQ(r.records.size(), kZones + 1u);
    // Read zone by zone or whole, the budget runs out at the same zone.
    ImportLimits libicalOnly;
    libicalOnly.fastPath = false;
    EXPECT_EQ(ImportCalendarText(calendar(zones + events), now_, libicalOnly).records, r.records);
    const std::string own = "15.03.2027     10:00     $$", local = "15.03.2027     12:00     $$";
    EXPECT_EQ(r.records.front(), own);
    EXPECT_EQ(r.records.back(), "15.03.2027     14:00     $$");
    // The zones used first are their own; those past the budget are said as unknown.
    const auto firstLocal = std::find(r.records.begin(), r.records.end(), local);
    EXPECT_TRUE(std::all_of(r.records.begin(), firstLocal, [&](auto& x) { return x == own; }));
    EXPECT_TRUE(std::all_of(firstLocal, r.records.end() - 1, [&](auto& x) { return x == local; }));
    EXPECT_GT(r.counts.unknownZone, 0u);
    EXPECT_LT(r.counts.unknownZone, static_cast<std::size_t>(kZones));
    EXPECT_EQ(r.counts.unknownZone, static_cast<std::size_t>(r.records.end() - 1 - firstLocal));
}

TEST_F(BoundedZonesTest, AZoneNameIsNeverReadThroughAPath) {
    // A real zone file planted where a name climbing out of the zone folder leads: were it
    // read, the event would be at Tokyo's time (06:00 in Moscow), not taken as local time.
    test::TempFolder folder;
    std::filesystem::copy_file("/usr/share/zoneinfo/Asia/Tokyo", folder.Path("x"));
    const char* tzdir = std::getenv("TZDIR");
    const std::filesystem::path zones =
        tzdir != nullptr && *tzdir != '\0' ? tzdir : "/usr/share/zoneinfo";
    std::string up;
    for (const auto& part : zones.relative_path()) {
        (void)part;
        up += "../";
    }
    const std::string planted = std::filesystem::path(folder.Path("x")).relative_path().string();
    struct Row {
        const char* name;
        std::string tzid;
    };
    const Row rows[] = {
        {"up out of the zone folder", up + planted},
        {"one more step up than the folder is deep", "../" + up + planted},
        {"behind a writer's prefix", "/vendor.example/" + up + planted},
        {"a step up inside a name", "Asia/../" + up + planted},
    };
    for (const Row& row : rows) {
        ASSERT_LE(row.tzid.size(), 64u) << row.name;  // longer names are refused unlooked-at
        const ImportResult r = importWithin(
            calendar(event("DTSTART;TZID=" + row.tzid + ":20270315T120000\r\n")), row.name);
        EXPECT_EQ(r.records, RecordList{"15.03.2027     12:00     $$"}) << row.name;
        EXPECT_EQ(r.counts.unknownZone, 1u) << row.name;
    }
}

}  // namespace
}  // namespace orvenda
