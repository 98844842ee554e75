/*
 * Checks that the different ways of reading a list file agree on its records. One loads the whole
 * list, as the window does; another builds a schedule of moments with places in the file and reads
 * each record back from its place; further calls gather passed records or ask whether a record is
 * still there. Odd line ends, NULs and very long lines are written to a temporary file and the
 * answers compared. The last test rewrites the file under a schedule made earlier.
 */
#include "storage/EventScheduleFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/Conversions.h"
#include "core/Moment.h"
#include "storage/ListFile.h"
#include "tests/storage/TempFolder.h"

namespace orvenda {
namespace {

// Date, time and content stand five blanks apart, so the content starts at offset 10 + 5 + 5 + 5 =
// 25. The first 20 characters, which one row uses, are the date and time alone.
const std::string kRecord = "22.12.2026     08:10     First$$one";

TEST(ListFileHoldsTest, OnlyAWholeRecordEqualToTheRecordCounts) {
    // A line long enough that the record's line starts in the second piece read.
    const std::string filler = "01.01.2026     08:00     " + std::string((1 << 20) - 30, 'x');
    struct Row {
        const char* name;
        std::string bytes;
        std::string record;
        bool holds;
    };
    // The filler line is 25 + 1048546 = 1048571 bytes and its CR LF ends at 1048573, so three
    // bytes of the record lie before the 1 MiB mark and the rest after it. The NUL is added as a
    // std::string of length 1, since a literal appended as a C string would end at it.
    const Row rows[] = {
        {"between other lines", "a\r\n" + kRecord + "\r\nb\r\n", kRecord, true},
        {"first line", kRecord + "\r\nb\r\n", kRecord, true},
        {"last line without its end", "a\r\n" + kRecord, kRecord, true},
        {"lines ended by LF alone", "a\n" + kRecord + "\n", kRecord, true},
        {"across the boundary of the pieces read", filler + "\r\n" + kRecord + "\r\n", kRecord,
         true},
        {"a content of two lines, kept as the file keeps it", "a\r\n" + kRecord + "\x0Btwo\r\n",
         kRecord + "\r\ntwo", true},
        {"the raw line of such a content is no record", "a\r\n" + kRecord + "\x0Btwo\r\n",
         kRecord + "\x0Btwo", false},
        {"changed content", "a\r\n" + kRecord + "s\r\n", kRecord, false},
        {"only the start of a line", "a\r\n" + kRecord.substr(0, 20) + "\r\n", kRecord, false},
        {"after a NUL, where the list ends", "a\r\n" + std::string(1, '\0') + kRecord, kRecord,
         false},
        {"an empty file", "", kRecord, false},
    };
    for (const Row& row : rows) {
        test::TempFolder folder;
        test::WriteBytes(folder.Path("list.ovd"), row.bytes);
        EXPECT_EQ(ListFileHolds(folder.Path("list.ovd"), row.record), row.holds) << row.name;
    }
    // A file that does not exist has to give false as well, not an exception.
    test::TempFolder folder;
    EXPECT_FALSE(ListFileHolds(folder.Path("gone.ovd"), kRecord));
}

using Timed = std::pair<Moment, EventRecord>;

// What the window reminds of: the records ReadListStore gives that have a moment from from on,
// in the order of their moments (the file's order within a moment).
std::vector<Timed> windowView(const std::string& path, Moment from) {
    std::vector<Timed> timed;
    for (EventRecord& record : ReadListStore(path).ToList()) {
        Moment moment = 0;
        // Records whose date or time cannot be read drop out here, while an event exactly at from
        // stays.
        if (TryRecordMoment(record, moment) && moment >= from) {
            timed.emplace_back(moment, std::move(record));
        }
    }
    std::stable_sort(timed.begin(), timed.end(),
                     [](const Timed& a, const Timed& b) { return a.first < b.first; });
    return timed;
}

// What the reminder service reminds of: its schedule's events, each record read back from its
// place in the file.
std::vector<Timed> serviceView(const std::string& path, Moment from) {
    std::vector<Timed> timed;
    const EventSchedule schedule = ReadEventSchedule(path, from);
    // Moments count days, so this asks from a day before from on: an event at 23:59 on the eve
    // that the schedule wrongly kept would show up as one too many.
    for (const EventSchedule::Event& e : schedule.PassedBetween(from - 1.0, from + 1e6)) {
        const std::optional<EventRecord> record = ReadScheduledRecord(path, e);
        // A record that cannot be read back stays in the list as a placeholder, so the comparison
        // fails on its text and the counts still match.
        timed.emplace_back(e.moment, record ? *record : "(not read back)");
    }
    return timed;
}

std::string line(const char* date, const char* time, const std::string& rest) {
    return std::string(date) + "     " + time + "     " + rest;
}

TEST(ListFileViewsTest, TheWindowAndTheServiceReadEveryListAlike) {
    const Moment from = EncodeMoment({2030, 1, 1, 0, 0, 0, 0});
    const std::string a = line("07.03.2030", "10:00", "A$$one");
    const std::string b = line("08.03.2030", "09:30", "B$$");
    const std::string piece = std::string((1 << 20) - 26, 'x');  // with its date: a MiB less 1
    const std::string big = std::string((16 << 20) + 100, 'y');  // over what a place holds
    struct Row {
        const char* name;
        std::string bytes;
        std::size_t events;  // the window's count, so a row shows what it is about
    };
    // piece is 1048550 characters and the date part 25, so that line is 1048575 bytes: its CR is
    // the last byte of the first MiB and its LF the first of the second. With 100 more characters
    // the line itself crosses the mark. big has 16777316 characters, and its record must still
    // come back whole.
    const Row rows[] = {
        {"lines ended by CR LF", a + "\r\n" + b + "\r\n", 2},
        {"contents of several lines",
         line("07.03.2030", "10:00", "Two$$one\x0Btwo\x0B\x0Bfour") + "\r\n" + b + "\x0B\r\n", 2},
        {"a line break inside the date or the time",
         line("07.03.2030\x0B", "10:00", "X$$") + "\r\n" + line("07.03.2030", "10:0\x0B", "Y$$") +
             "\r\n" + "07.03.2030     10:00\x0B     Z$$\r\n" + b + "\r\n",
         2},
        {"lone CR and lone LF line ends, and a CR at the end", a + "\r" + b + "\n" + a + "\r", 3},
        {"a CR between two LFs and empty lines", a + "\n\r\n\r\n\n" + b + "\r\n\r\n", 2},
        {"a NUL inside a line ends the list",
         a + "\r\n" + line("07.03.2030", "11:00", "N$$be") + std::string(1, '\0') + "fore\r\n" + b +
             "\r\n",
         2},
        {"a NUL at a line's start ends the list", a + "\r\n" + std::string(1, '\0') + b, 1},
        {"bad lines",
         "garbage\r\n" + line("31.04.2030", "10:00", "bad date$$") + "\r\n" +
             line("07.03.2030", "25:00", "bad time$$") + "\r\n" + line("7.3.2030", "10:00", "$$") +
             "\r\n          \r\n" + a + "\r\n\xFF\xFE\r\n" + b,
         2},
        {"an event before from", line("31.12.2029", "23:59", "Old$$") + "\r\n" + a + "\r\n", 1},
        {"out of order and two at one moment", b + "\r\n" + a + "\r\n" + a + "x\r\n", 3},
        {"a last line without its end", a + "\r\n" + b, 2},
        {"a line without end over several pieces read",
         a + "\r\n" + line("08.03.2030", "09:30", "Long$$") + std::string(3 << 20, 'z'), 2},
        {"a line across the pieces read",
         line("06.03.2030", "10:00", piece + std::string(100, 'x')) + "\r\n" + a + "\r\n", 2},
        {"a CR LF split across the pieces read",
         line("06.03.2030", "10:00", piece) + "\r\n" + a + "\r\n", 2},
        {"a line longer than a place holds",
         a + "\r\n" + line("07.03.2030", "12:00", big) + "\r\n" + b, 3},
        {"a long line with content breaks, without end",
         line("07.03.2030", "12:00", big + "\x0B" + "end" + "\x0B"), 1},
        {"an empty file", "", 0},
    };
    for (const Row& row : rows) {
        test::TempFolder folder;
        const std::string path = folder.Path("list.ovd");
        test::WriteBytes(path, row.bytes);
        const std::vector<Timed> window = windowView(path, from);
        EXPECT_EQ(window.size(), row.events) << row.name;
        const std::vector<Timed> service = serviceView(path, from);
        // Compared inside EXPECT_TRUE with the counts as the message, since EXPECT_EQ would print
        // records of 16 MiB on a failure.
        EXPECT_TRUE(service == window) << row.name << ": " << service.size() << " events, "
                                       << window.size() << " in the window";
        // The same records, whole, when they are told as missed and when a snooze looks for them.
        std::vector<EventRecord> records;
        for (const Timed& t : window) {
            records.push_back(t.second);
            // ListFileHolds looks for content breaks given as CR LF, so the window's records have
            // to hold them in that form and not as the file's 0x0B.
            EXPECT_TRUE(ListFileHolds(path, t.second)) << row.name << ": " << t.second.size();
        }
        // Half a second before from: an event exactly at from would fall inside the span, while
        // the one at 23:59, a full minute earlier, stays outside.
        const Moment justBefore = from - 0.5 / 86400;
        EXPECT_TRUE(PassedInListFiles({path}, justBefore, from + 1e6) == records) << row.name;
    }
}

TEST(ListFileViewsTest, ARecordIsReadBackOnlyFromTheLineItWasScheduledAt) {
    const Moment from = EncodeMoment({2030, 1, 1, 0, 0, 0, 0});
    const std::string a = line("07.03.2030", "10:00", "A$$one");
    test::TempFolder folder;
    const std::string path = folder.Path("list.ovd");
    test::WriteBytes(path, a + "\r\n");
    const EventSchedule schedule = ReadEventSchedule(path, from);
    ASSERT_EQ(schedule.Size(), 1u);
    // Keeps the place found in the first content of the file; each row below overwrites the same
    // path and reads with this old place. The size check above guards the index.
    const EventSchedule::Event event = schedule.PassedBetween(from, from + 1e6)[0];
    struct Row {
        const char* name;
        std::string bytes;
        bool read;
    };
    // The scheduled line is 25 + 6 = 31 bytes. A longer or shorter one is refused, and so is 11:00
    // in place of 10:00 at the same 31 bytes: matching length alone is not enough.
    const Row rows[] = {
        {"unchanged", a + "\r\n", true},
        {"unchanged, its end gone", a, true},
        {"the line grown: not taken cut", a + "two\r\n", false},
        {"the line shortened", a.substr(0, a.size() - 1) + "\r\n", false},
        {"another moment of the same length", line("07.03.2030", "11:00", "A$$one") + "\r\n",
         false},
        {"emptied", "", false},
    };
    for (const Row& row : rows) {
        test::WriteBytes(path, row.bytes);
        const std::optional<EventRecord> record = ReadScheduledRecord(path, event);
        EXPECT_EQ(record.has_value(), row.read) << row.name;
        if (record && row.read) {
            EXPECT_EQ(*record, a) << row.name;
        }
    }
}

}  // namespace
}  // namespace orvenda
