/*
 * Checks the progress reports made while a list file is read into a store or written from one, and
 * that a failed open yields an error and no report. Generated text of over 4 MB is passed through
 * the reader or writer, a callback collects each pair of bytes done and total, and the pairs are
 * then compared with the real file size. The records and bytes are checked too, so reporting
 * cannot disturb the data.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "TempFolder.h"
#include "storage/FileError.h"
#include "storage/ListFile.h"

namespace orvenda {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

std::string manyLines(std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) {
        // A line is 42 bytes plus the digits of i, 43 for the first and 47 for the last of 100000.
        // The 0x0B puts a line break inside each record, which the parser has to expand and the
        // writer has to fold back.
        bytes += "07.03.2030     09:30     Theme " + std::to_string(i) + "$$one\x0Btwo\r\n";
    }
    return bytes;
}

using Reports = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

TEST(ListStoreProgress, ReadingReportsGrowingCountsUpToTheFileSize) {
    TempFolder folder;
    const std::string path = folder.Path("big.ovd");
    const std::string bytes = manyLines(100000);  // several pieces
    WriteBytes(path, bytes);
    Reports reports;
    const RecordStore store = ReadListStore(
        path, [&](std::uint64_t done, std::uint64_t total) { reports.emplace_back(done, total); });
    EXPECT_EQ(store.ToList(), ParseListText(bytes));
    // With a single report the check for growth would have nothing to compare.
    ASSERT_GE(reports.size(), 2u);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].second, bytes.size());
        EXPECT_LE(reports[i].first, reports[i].second);
        if (i > 0) {
            // Strictly greater, so a reading may not repeat a count.
            EXPECT_GT(reports[i].first, reports[i - 1].first);
        }
    }
    EXPECT_EQ(reports.back().first, bytes.size());
}

TEST(ListStoreProgress, WritingReportsUpToTheBytesWritten) {
    TempFolder folder;
    const std::string path = folder.Path("out.ovd");
    const RecordStore store(ParseListText(manyLines(100000)));
    Reports reports;
    WriteListFile(path, store, [&](std::uint64_t done, std::uint64_t total) {
        reports.emplace_back(done, total);
    });
    const std::string written = ReadBytes(path);
    EXPECT_EQ(written, FormatListText(store));
    ASSERT_GE(reports.size(), 2u);
    // Total is only held to be no less than done here; the last report alone must equal the file
    // size.
    for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_GT(reports[i].first, reports[i - 1].first);
        EXPECT_LE(reports[i].first, reports[i].second);
    }
    // The casts make both members std::uint64_t, the pair type stored in reports.
    EXPECT_EQ(reports.back(),
              std::make_pair(std::uint64_t{written.size()}, std::uint64_t{written.size()}));
}

TEST(ListStoreErrors, AFileThatCannotBeReadGivesTheOpenErrorAndNoStore) {
    TempFolder folder;
    const std::string missing = folder.Path("missing.ovd");
    bool heard = false;
    try {
        ReadListStore(missing, [&](std::uint64_t, std::uint64_t) { heard = true; });
        // Reached only when nothing was thrown; FAIL then returns from the test.
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open file \"" + missing + "\". No such file or directory");
    }
    // The open fails before any byte is read, so the callback must not have run.
    EXPECT_FALSE(heard);
}

}  // namespace
}  // namespace orvenda
