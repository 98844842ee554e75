/*
 * Checks the file that keeps, for one list, the keys of imported events with a 64-bit hash each.
 * One test takes a sample through writing, reading and removing on disk; the other feeds damaged
 * texts to the parser, which must refuse them whole. Fields are written with their length in
 * front, which lets a key hold any byte.
 */
#include "storage/ImportedRecordFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "TempFolder.h"
#include "storage/SyncStateFile.h"

namespace orvenda {
namespace {

using test::TempFolder;

// The list's name is not valid UTF-8, and the keys hold newlines, a colon and zero bytes. The
// length 12 is given because a plain literal would end at its first zero; it also takes in the
// literal's closing zero. The hashes include both extremes, 0 and all bits set.
ImportedRecord importedSample() {
    return {"/home/u/\xC4\xE5\xEB\xE0.ovd",
            {{"one@peer\n", 0x0123456789abcdefu},
             {"daily@peer\n20261224T090000", 0},
             {std::string("o\0\xFF key 9:\n", 12), ~std::uint64_t{0}}}};
}

TEST(ImportedRecordFile, WritesAndReadsBackEveryByteBesideTheSyncState) {
    TempFolder folder;
    const std::string path = ImportedRecordFileName(importedSample().listFile, folder.Path("s"));
    EXPECT_NE(path, SyncStateFileName(importedSample().listFile, folder.Path("s")));
    WriteImportedRecord(path, importedSample());
    EXPECT_EQ(ReadImportedRecord(path, importedSample().listFile), importedSample());
    // The record names its list, so asking on behalf of another list finds none even at the right
    // path.
    EXPECT_FALSE(ReadImportedRecord(path, "/home/u/other.ovd"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    RemoveImportedRecord(path);
    EXPECT_FALSE(ReadImportedRecord(path, importedSample().listFile));
}

TEST(ImportedRecordFile, DamagedOrOversizedRecordsAreReadAsNone) {
    const std::string good = FormatImportedRecord(importedSample());
    // The good text must parse first, or the rows cut from it would prove nothing.
    ASSERT_TRUE(ParseImportedRecord(good));
    const std::string head = "orvenda-imported 1\nlist 3:/a.\n";
    ImportedRecord longKey{"/a.", {{std::string(kLongestImportedKey + 1, 'k'), 1}}};
    // A key of exactly the longest length is accepted and one byte more is refused, so the bound
    // is inclusive.
    ImportedRecord longestKey{"/a.", {{std::string(kLongestImportedKey, 'k'), 1}}};
    ASSERT_TRUE(ParseImportedRecord(FormatImportedRecord(longestKey)));
    ImportedRecord tooMany{"/a.", {}};
    // The <= makes one event more than the bound.
    for (std::size_t i = 0; i <= kMostImportedEvents; ++i) {
        tooMany.events.emplace_back("k", i);
    }
    struct Row {
        const char* name;
        std::string text;
    };
    // The first line of a good record is 19 bytes with its newline, so substr(19) swaps that line
    // alone. The huge count is twenty nines, more than 64 bits hold, and must be refused rather
    // than wrapped round to a small number.
    const Row rows[] = {
        {"empty", ""},
        {"the sync state's magic", "orvenda-sync 1\n" + good.substr(19)},
        {"cut in a field", good.substr(0, good.size() / 2)},
        {"cut before the last newline", good.substr(0, good.size() - 1)},
        {"trailing bytes", good + "x"},
        {"more events counted than written",
         head + "events 1:2\nkey 1:k\ntext 16:0000000000000001\n"},
        {"hash too short", head + "events 1:1\nkey 1:k\ntext 15:000000000000001\n"},
        {"hash not hexadecimal", head + "events 1:1\nkey 1:k\ntext 16:000000000000000g\n"},
        {"hash in upper case", head + "events 1:1\nkey 1:k\ntext 16:000000000000000A\n"},
        {"empty key", head + "events 1:1\nkey 0:\ntext 16:0000000000000001\n"},
        {"key longer than the bound", FormatImportedRecord(longKey)},
        {"more events than the bound", FormatImportedRecord(tooMany)},
        {"huge event count", head + "events 20:99999999999999999999\n"},
    };
    for (const Row& row : rows) {
        EXPECT_FALSE(ParseImportedRecord(row.text)) << row.name;
    }
}

}  // namespace
}  // namespace orvenda
