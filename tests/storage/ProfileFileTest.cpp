/*
 * Checks ProfileFile, an INI-like settings text held in memory, and the functions that carry such
 * bytes to and from disk. The first half builds a ProfileFile from literal bytes, reads or edits
 * it, and compares results with whole expected texts. The second half works in a temporary folder
 * and looks at contents, errors and leftover names after each call. The parsing and editing rules
 * live in the tables, so a new rule belongs there as a row.
 */
#include "storage/ProfileFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "TableRows.h"
#include "TempFolder.h"
#include "storage/FileError.h"

namespace orvenda {
namespace {

using test::PrintTo;

using test::FileSizeLimit;
using test::ReadBytes;
using test::RunningAsRoot;
using test::TempFolder;
using test::WriteBytes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What the six default writes make out of an empty file, byte for byte. The negative numbers are
// 32-bit patterns read as signed: 0xFF000005 is 4278190085, and less 4294967296 that is -16777211.
const std::string kFirstRunFile =
    "[1.1]\r\nColor=-16777211\r\nFontColor=-16777208\r\nFontSize=8\r\n"
    "[1.2]\r\nColor2=-16777211\r\nFontColor2=-16777208\r\nFontSize2=8\r\n";

// The order of calls sets the order of lines when starting from empty: a missing section goes to
// the end, a missing key behind the last key of its section. Swapping FontColor and FontSize here
// would swap their lines.
void writeSixDefaults(ProfileFile& file) {
    file.WriteInteger("1.1", "Color", -16777211);
    file.WriteInteger("1.1", "FontColor", -16777208);
    file.WriteInteger("1.1", "FontSize", 8);
    file.WriteInteger("1.2", "Color2", -16777211);
    file.WriteInteger("1.2", "FontColor2", -16777208);
    file.WriteInteger("1.2", "FontSize2", 8);
}

struct NumberCase {
    const char* name;
    std::string value;
    std::int32_t expected;
};

class ReadIntegerValue : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ReadIntegerValue, FollowsWholeNumberRule) {
    const ProfileFile file("[1.1]\r\nFontSize=" + GetParam().value + "\r\n");
    EXPECT_EQ(file.ReadInteger("1.1", "FontSize"), GetParam().expected);
}

// Leading blanks and one sign may come first, then decimal digits, or hex digits behind $, x or
// 0x; anything left over, even a blank at the end, makes the value 0. Decimals must fit 32 signed
// bits, so 2147483648 gives 0. Hex may fill all 32 bits and is taken as a pattern: $FFFFFFFF gives
// -1, but $100000000 gives 0. The limit is on the value, not on the number of digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadIntegerValue,
    ::testing::Values(NumberCase{"Decimal", "8", 8}, NumberCase{"Negative", "-16777211", -16777211},
                      NumberCase{"PlusSign", "+5", 5}, NumberCase{"LeadingBlanks", "  \t42", 42},
                      NumberCase{"LeadingZeros", "0000000000000000000000012", 12},
                      NumberCase{"DollarHexIsRed", "$0000FF", 255},
                      NumberCase{"HexGivesBitPattern", "$FF000005", -16777211},
                      NumberCase{"ZeroXLower", "0xff", 255}, NumberCase{"ZeroXUpper", "0XFf", 255},
                      NumberCase{"XAlone", "xA", 10}, NumberCase{"CapitalXAlone", "X1f", 31},
                      NumberCase{"NegativeHex", "-$10", -16},
                      NumberCase{"AllOnesHex", "$FFFFFFFF", -1},
                      NumberCase{"Largest", "2147483647", INT32_MAX},
                      NumberCase{"Smallest", "-2147483648", INT32_MIN},
                      NumberCase{"DecimalAboveRange", "2147483648", 0},
                      NumberCase{"DecimalBelowRange", "-2147483649", 0},
                      NumberCase{"HexBeyond32Bits", "$100000000", 0},
                      NumberCase{"LongHexBeyond32Bits", "0x1FFFFFFFFFFFFFFFFFFFF", 0},
                      NumberCase{"TrailingLetters", "12abc", 0}, NumberCase{"Empty", "", 0},
                      NumberCase{"OneBlank", " ", 0}, NumberCase{"TrailingBlank", "12 ", 0},
                      NumberCase{"BlankAfterSign", "- 5", 0}, NumberCase{"SignAlone", "+", 0},
                      NumberCase{"PrefixAlone", "$", 0}, NumberCase{"ZeroXAlone", "0x", 0},
                      NumberCase{"TwoPrefixes", "$0x10", 0},
                      NumberCase{"HexDigitsWithoutPrefix", "FF", 0},
                      NumberCase{"Exponent", "1e3", 0}, NumberCase{"Quoted", "\"5\"", 0}),
    test::RowName());

struct LookupCase {
    const char* name;
    std::string bytes;
    std::int32_t expected;  // of section "1.1", key "Color"
};

class ReadIntegerLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(ReadIntegerLookup, FindsKeyInItsSection) {
    EXPECT_EQ(ProfileFile(GetParam().bytes).ReadInteger("1.1", "Color"), GetParam().expected);
}

// Names are compared whole, without regard to case or to blanks around them, and the first match
// wins. A section given twice is searched in both places: Color is found under the second [1.1]
// although the first has only X. A key standing before any section belongs to none.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadIntegerLookup,
    ::testing::Values(
        LookupCase{"EmptyFile", "", 0}, LookupCase{"SectionMissing", "[1.2]\r\nColor=5\r\n", 0},
        LookupCase{"KeyMissing", "[1.1]\r\nFontColor=5\r\n", 0},
        LookupCase{"KeyOnlyInOtherSection", "[1.1]\r\n[1.2]\r\nColor=5\r\n", 0},
        LookupCase{"KeyBeforeAnySection", "Color=5\r\n[1.1]\r\n", 0},
        LookupCase{"CrLf", "[1.1]\r\nColor=5\r\n", 5}, LookupCase{"LfOnly", "[1.1]\nColor=5\n", 5},
        LookupCase{"CrOnly", "[1.1]\rColor=5\r", 5},
        LookupCase{"LastLineWithoutEnd", "[1.1]\r\nColor=5", 5},
        LookupCase{"NamesInOtherCase", "[1.1]\r\ncOLOR=5\r\n", 5},
        LookupCase{"BlanksAroundNames", "  [ 1.1 ]  \r\n  Color \t=5\r\n", 5},
        LookupCase{"CommentLineIgnored", "[1.1]\r\n;Color=7\r\n  ; Color=8\r\nColor=5\r\n", 5},
        LookupCase{"FirstOfTwiceGivenKeyWins", "[1.1]\r\nColor=5\r\nColor=6\r\n", 5},
        LookupCase{"SectionGivenTwice", "[1.1]\r\nX=1\r\n[1.2]\r\n[1.1]\r\nColor=5\r\n", 5},
        LookupCase{"KeyPrefixIsNotKey", "[1.1]\r\nColor2=5\r\nColo=6\r\n", 0},
        LookupCase{"LineWithoutEqualsIgnored", "[1.1]\r\nColor\r\nColor=5\r\n", 5}),
    test::RowName());

// The first write to a section adds two lines, its heading and the key, and the next two add one
// each: 2+1+1 for each section, eight in all.
TEST(WriteInteger, SixKeysIntoEmptyFileGiveTheEightLines) {
    ProfileFile file;
    writeSixDefaults(file);
    EXPECT_EQ(file.Bytes(), kFirstRunFile);
}

TEST(WriteInteger, RewritingSameValuesLeavesFileUnchanged) {
    ProfileFile file(kFirstRunFile);
    writeSixDefaults(file);
    EXPECT_EQ(file.Bytes(), kFirstRunFile);
}

struct WriteCase {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    std::int32_t value;
    std::string after;
};

class WriteIntegerEdit : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteIntegerEdit, ChangesOnlyWhatItMust) {
    ProfileFile file(GetParam().before);
    file.WriteInteger(GetParam().section, GetParam().key, GetParam().value);
    EXPECT_EQ(file.Bytes(), GetParam().after);
    // Reading through the same object shows that its lookup follows the edit, and that reading and
    // writing pick the same line when a key is given twice.
    EXPECT_EQ(file.ReadInteger(GetParam().section, GetParam().key), GetParam().value);
}

// A known key keeps its text up to the equals sign and its own line end; what lies between is
// replaced, so "color = 5" becomes "color =6". A missing key goes behind the last key line of the
// first section of that name, ahead of blank lines and comments, or right under a heading without
// keys. Added lines end in CR LF even among LF lines, and a last line without an end is given one
// first.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteIntegerEdit,
    ::testing::Values(
        WriteCase{"HexValueWrittenBackInDecimal", "[1.1]\r\nColor=$0000FF\r\n", "1.1", "Color", 255,
                  "[1.1]\r\nColor=255\r\n"},
        WriteCase{"ReplacedInPlaceOthersKept",
                  "; my colours\r\n[Other]\r\nColor=1\r\n\r\n[1.1]\nColor=12abc\nFontSize=8\n",
                  "1.1", "Color", -16777211,
                  "; my colours\r\n[Other]\r\nColor=1\r\n\r\n[1.1]\nColor=-16777211\nFontSize=8\n"},
        WriteCase{"HandWrittenNameAndLineEndKept", "[1.1]\r\n  color = 5\r", "1.1", "Color", 6,
                  "[1.1]\r\n  color =6\r"},
        WriteCase{"MissingKeyAfterLastKeyLine",
                  "[1.1]\r\nColor=1\r\n\r\n; about 1.2\r\n[1.2]\r\nColor2=2\r\n", "1.1", "FontSize",
                  8, "[1.1]\r\nColor=1\r\nFontSize=8\r\n\r\n; about 1.2\r\n[1.2]\r\nColor2=2\r\n"},
        WriteCase{"MissingKeyInEmptySection", "[1.1]\r\n\r\n[1.2]\r\n", "1.1", "Color", 3,
                  "[1.1]\r\nColor=3\r\n\r\n[1.2]\r\n"},
        WriteCase{"MissingKeyAfterLastLineWithoutEnd", "[1.1]\r\nColor=1", "1.1", "FontSize", 8,
                  "[1.1]\r\nColor=1\r\nFontSize=8\r\n"},
        WriteCase{"MissingKeyInFirstOfTwiceGivenSection", "[1.1]\r\nA=1\r\n[1.1]\r\nB=2\r\n", "1.1",
                  "Color", 4, "[1.1]\r\nA=1\r\nColor=4\r\n[1.1]\r\nB=2\r\n"},
        WriteCase{"MissingSectionAtEnd", "[1.1]\r\nColor=1\r\n", "1.2", "Color2", 2,
                  "[1.1]\r\nColor=1\r\n[1.2]\r\nColor2=2\r\n"},
        WriteCase{"MissingSectionAfterLastLineWithoutEnd", "; note", "1.1", "Color", 0,
                  "; note\r\n[1.1]\r\nColor=0\r\n"},
        WriteCase{"MissingSectionAfterLfFile", "[x]\nA=1\n", "1.1", "Color", 1,
                  "[x]\nA=1\n[1.1]\r\nColor=1\r\n"},
        WriteCase{"FirstOfTwiceGivenKeyReplaced", "[1.1]\r\nColor=1\r\nColor=2\r\n", "1.1", "Color",
                  9, "[1.1]\r\nColor=9\r\nColor=2\r\n"},
        WriteCase{"SmallestValue", "", "1.1", "Color", INT32_MIN,
                  "[1.1]\r\nColor=-2147483648\r\n"}),
    test::RowName());

class ProfileFilesTest : public ::testing::Test {
  protected:
    TempFolder folder_;
};

// An empty file counts as existing, a link is judged by what it points at, and a folder does not
// count.
TEST_F(ProfileFilesTest, FileExistsOnlyForFiles) {
    const std::string file = folder_.Path("kestor.ini");
    EXPECT_FALSE(FileExists(file));
    WriteBytes(file, "");
    EXPECT_TRUE(FileExists(file));
    const std::string link = folder_.Path("link.ini");
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    EXPECT_TRUE(FileExists(link));
    EXPECT_FALSE(FileExists(folder_.Path()));
}

TEST_F(ProfileFilesTest, ReadWholeFileGivesBytesOrNothing) {
    const std::string file = folder_.Path("kestor.ini");
    // The length is given because a plain C string would end at the zero byte: 5 for [1.1], 2 for
    // the line end, then the zero and 0xFF make 9.
    const std::string bytes = std::string("[1.1]\r\n\0\xFF", 9);
    WriteBytes(file, bytes);
    EXPECT_EQ(ReadWholeFile(file), bytes);
    // A missing file and a folder give the same empty text as an empty file, with no error.
    EXPECT_EQ(ReadWholeFile(folder_.Path("missing.ini")), "");
    EXPECT_EQ(ReadWholeFile(folder_.Path()), "");
}

TEST_F(ProfileFilesTest, WriteProfileBytesWritesExactlyAndLeavesNoTemporary) {
    const std::string file = folder_.Path("kestor.ini");
    WriteBytes(file, "old contents, longer than the new");
    WriteProfileBytes(file, kFirstRunFile);
    EXPECT_EQ(ReadBytes(file), kFirstRunFile);
    EXPECT_THAT(folder_.Names(), ElementsAre("kestor.ini"));
}

// The message carries the path the caller gave. A missing parent folder is not created, and a
// folder standing at the target is an error.
TEST_F(ProfileFilesTest, FailedWritesNameThePath) {
    const std::string inMissingFolder = folder_.Path("gone/kestor.ini");
    try {
        WriteProfileBytes(inMissingFolder, kFirstRunFile);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + inMissingFolder);
    }
    EXPECT_THROW(WriteProfileBytes(folder_.Path(), kFirstRunFile), FileError);
    EXPECT_THAT(folder_.Names(), IsEmpty());
}

// Renaming a new file over the old one asks for write permission on the folder alone, so a
// read-only file has to be refused on its own account.
TEST_F(ProfileFilesTest, ReadOnlyFileIsNotReplaced) {
    if (RunningAsRoot()) {
        GTEST_SKIP() << "permission bits do not stop the superuser";
    }
    const std::string file = folder_.Path("kestor.ini");
    WriteBytes(file, "[1.1]\r\nColor=1\r\n");
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    EXPECT_THROW(WriteProfileBytes(file, kFirstRunFile), FileError);
    EXPECT_EQ(ReadBytes(file), "[1.1]\r\nColor=1\r\n");
    EXPECT_THAT(folder_.Names(), ElementsAre("kestor.ini"));
}

TEST_F(ProfileFilesTest, ReadOnlyFolderWithWritableFileIsWrittenInPlace) {
    if (RunningAsRoot()) {
        GTEST_SKIP() << "permission bits do not stop the superuser";
    }
    const std::string file = folder_.Path("kestor.ini");
    WriteBytes(file, "[1.1]\r\nColor=1\r\n");
    // With 0555 no file can be created or renamed here, but the existing one can still be opened
    // for writing.
    ASSERT_EQ(::chmod(folder_.Path().c_str(), 0555), 0);
    EXPECT_NO_THROW(WriteProfileBytes(file, kFirstRunFile));
    EXPECT_EQ(ReadBytes(file), kFirstRunFile);
    EXPECT_THAT(folder_.Names(), ElementsAre("kestor.ini"));
}

TEST_F(ProfileFilesTest, FullDiskKeepsOldFileAndLeavesNoTemporary) {
    const std::string file = folder_.Path("kestor.ini");
    WriteBytes(file, "[1.1]\r\nColor=1\r\n");
    {
        // Far below the size of kFirstRunFile, so the write breaks off. The old bytes survive only
        // if the new ones were going elsewhere.
        FileSizeLimit limit(10);
        EXPECT_THROW(WriteProfileBytes(file, kFirstRunFile), FileError);
    }
    EXPECT_EQ(ReadBytes(file), "[1.1]\r\nColor=1\r\n");
    EXPECT_THAT(folder_.Names(), ElementsAre("kestor.ini"));
}

}  // namespace
}  // namespace orvenda
