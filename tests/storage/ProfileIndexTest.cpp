// The settings file is split into lines once; its index must follow every write exactly as a
// file read afresh would.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "storage/ProfileFile.h"

namespace orvenda {
namespace {

struct Write {
    const char* section;
    const char* key;
    std::int32_t value;
};

// One object, kept, goes through all eleven writes with the index it built at the start. Before
// each write a second object is parsed from the same bytes and given the same write, and after it
// a third is parsed from the result. Equal bytes show that the edit landed in the right place;
// equal reads of every key show that no line position went stale.
TEST(ProfileIndexTest, WritesKeepTheIndexAsAFreshReadingWouldMakeIt) {
    struct Row {
        const char* name;
        const char* start;
    };
    const Row rows[] = {
        {"an empty file", ""},
        {"the eight lines",
         "[1.1]\r\nColor=-16777211\r\nFontColor=-16777208\r\nFontSize=8\r\n"
         "[1.2]\r\nColor2=-16777211\r\nFontColor2=-16777208\r\nFontSize2=8\r\n"},
        {"a last line without line end", "[1.1]\r\nColor=5"},
        {"a comment last, without line end", "[1.1]\r\nColor=5\r\n; note"},
        {"blank lines, comments and other sections",
         "\r\n\r\n; top\r\n[other]\r\nx=1\r\n\r\n[1.2]\r\n  FontSize2 = 12abc \r\n\r\n; tail\r\n"},
        {"LF and CR line ends, a section given twice",
         "[1.1]\nColor=1\r[1.2]\nColor2=2\n[1.1]\nFontSize=9\n"},
        {"a section line without its bracket", "[1.1\r\nColor=3\r\n"},
    };
    // Values change length, sections appear at the end and earlier lines are edited again
    // afterwards, so lines move in both ways an index could miss. The writes to 1.2 and 1.1 after
    // "new" change lines that lie ahead of that section.
    const std::vector<Write> writes = {
        {"1.1", "Color", 255},
        {"1.1", "FontColor", -16777208},
        {"1.1", "FontSize", 12},
        {"1.2", "Color2", 0},
        {"1.2", "FontColor2", 1234567},
        {"1.2", "FontSize2", -3},
        {"1.1", "Color", -1},
        {"new", "Key", 7},
        {"new", "Other", 8},
        {"1.2", "FontSize2", 100000000},
        {"1.1", "FontSize", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProfileFile kept{std::string(row.start)};
        for (const Write& w : writes) {
            // Must be made before kept is written, so that both start from the same bytes.
            ProfileFile fresh(kept.Bytes());
            kept.WriteInteger(w.section, w.key, w.value);
            fresh.WriteInteger(w.section, w.key, w.value);
            ASSERT_EQ(kept.Bytes(), fresh.Bytes()) << w.section << "/" << w.key;
            const ProfileFile reread(kept.Bytes());
            for (const Write& r : writes) {
                ASSERT_EQ(kept.ReadInteger(r.section, r.key), reread.ReadInteger(r.section, r.key))
                    << "after " << w.section << "/" << w.key << ", reading " << r.section << "/"
                    << r.key;
            }
            EXPECT_EQ(kept.ReadInteger(w.section, w.key), w.value);
        }
    }
}

TEST(ProfileIndexTest, ALargeFileOfBlankLinesKeepsItsBytesAndTakesTheKeys) {
    // No blank line may be lost or given another line end: the missing section goes behind all two
    // million, and only the added lines end in CR LF.
    std::string blanks(2'000'000, '\n');
    ProfileFile file(blanks);
    EXPECT_EQ(file.ReadInteger("1.1", "Color"), 0);
    file.WriteInteger("1.1", "Color", 5);
    file.WriteInteger("1.1", "FontSize", 8);
    EXPECT_EQ(file.Bytes(), blanks + "[1.1]\r\nColor=5\r\nFontSize=8\r\n");
    EXPECT_EQ(file.ReadInteger("1.1", "FontSize"), 8);
}

}  // namespace
}  // namespace orvenda
