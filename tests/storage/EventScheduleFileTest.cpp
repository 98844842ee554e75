/*
 * Checks that a record counts as present in a list file when a whole line equals it, with either
 * line ending or none at the end of the file. The rows write their bytes to a temporary folder and
 * ask ListFileHolds; a missing file must answer no instead of failing.
 */
#include "storage/EventScheduleFile.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/storage/TempFolder.h"

namespace orvenda {
namespace {

const std::string kRecord = "22.12.2026     08:10     First$$one";

TEST(ListFileHoldsTest, OnlyAWholeLineEqualToTheRecordCounts) {
    // A line long enough that the record's line starts in the second piece read.
    const std::string filler = "01.01.2026     08:00     " + std::string((1 << 20) - 30, 'x');
    struct Row {
        const char* name;
        std::string bytes;
        bool holds;
    };
    // The long filler line with its CRLF takes 25 + 1048546 + 2 = 1048573 bytes, so the record
    // after it begins three bytes before the 1 MiB offset and lies across it. In the NUL row the
    // record's bytes are in the file, yet they come after the end of the list.
    const Row rows[] = {
        {"between other lines", "a\r\n" + kRecord + "\r\nb\r\n", true},
        {"first line", kRecord + "\r\nb\r\n", true},
        {"last line without its end", "a\r\n" + kRecord, true},
        {"lines ended by LF alone", "a\n" + kRecord + "\n", true},
        {"across the boundary of the pieces read", filler + "\r\n" + kRecord + "\r\n", true},
        {"changed content", "a\r\n" + kRecord + "s\r\n", false},
        {"only the start of a line", "a\r\n" + kRecord.substr(0, 20) + "\r\n", false},
        {"after a NUL, where the list ends", "a\r\n" + std::string(1, '\0') + kRecord, false},
        {"an empty file", "", false},
    };
    for (const Row& row : rows) {
        test::TempFolder folder;
        test::WriteBytes(folder.Path("list.ovd"), row.bytes);
        EXPECT_EQ(ListFileHolds(folder.Path("list.ovd"), kRecord), row.holds) << row.name;
    }
    test::TempFolder folder;
    EXPECT_FALSE(ListFileHolds(folder.Path("gone.ovd"), kRecord));
}

}  // namespace
}  // namespace orvenda
