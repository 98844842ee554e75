/*
 * Checks the list file format and how lists are read from and saved to disk. Tables of small cases
 * run the parse and format functions on byte strings, and the parse table is run a second time
 * through a real file read into a store. Inputs of a megabyte and more then compare both file
 * readers with ParseListText, which sees the whole text at once and so serves as the reference.
 * The remaining tests save over existing files, links, folders and devices, and check the bytes,
 * the permissions, the error text and which files remain, also after a failure.
 */
#include "storage/ListFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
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

using namespace std::string_literals;

// The message a FileError carries, or "no error".
template <typename F>
std::string errorOf(F&& f) {
    // Only FileError is caught. An exception of another type leaves this function, and GoogleTest
    // reports it as a failure of the calling test.
    try {
        f();
    } catch (const FileError& e) {
        return e.what();
    }
    return "no error";
}

// The length is 10 + 5 + 5 + 5 + 7 + 2 + 6 = 40, and the 42-byte expectations below depend on it:
// a record is followed by CR LF, which adds 2.
const std::string kRecord40 = "01.02.2024     09:30     Dentist$$Room12";  // 40 bytes

struct ParseCase {
    // Kept to letters and digits because GoogleTest accepts nothing else but the underscore in the
    // name of a parameterised test, and the names within one suite must differ.
    const char* name;
    std::string bytes;
    RecordList records;
};

class ParseListTextTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseListTextTest, ReadsLinesAsRecords) {
    EXPECT_EQ(ParseListText(GetParam().bytes), GetParam().records);
}

// The same rules when a file is read straight into a store.
TEST_P(ParseListTextTest, AFileReadIntoAStoreGivesTheSameRecords) {
    TempFolder folder;
    const std::string path = folder.Path("list.ovd");
    WriteBytes(path, GetParam().bytes);
    EXPECT_EQ(ReadListStore(path).ToList(), GetParam().records);
}

// CR LF, LF and CR each end a line, but LF CR counts as two ends, so "a\n\rb\n" gives "a", "" and
// "b". A line end closes a record and does not open another, so "a\r\n" is one record and
// "a\r\n\r\n" is two. Byte 0x0B becomes CR LF inside its record. Cases with a NUL need the s
// suffix, since a plain literal would be cut at the NUL when turned into a std::string. Literals
// are split after \x0B where the next letter is a hex digit, or the escape would swallow it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseListTextTest,
    ::testing::Values(
        ParseCase{"EmptyTextGivesEmptyList", "", {}}, ParseCase{"CrLf", "a\r\nbb\r\n", {"a", "bb"}},
        ParseCase{"LfOnly", "a\nbb\n", {"a", "bb"}}, ParseCase{"CrOnly", "a\rbb\r", {"a", "bb"}},
        ParseCase{"MixedEnds", "a\r\nb\nc\rd\r\n", {"a", "b", "c", "d"}},
        ParseCase{"LfCrIsTwoEnds", "a\n\rb\n", {"a", "", "b"}},
        ParseCase{"LastLineWithoutEnd", "a\r\nb", {"a", "b"}},
        ParseCase{"OneCharThenCrLfIsOneRecord", "x\r\n", {"x"}},
        ParseCase{"TwoCrLfAtEndAddEmptyRecord", "a\r\n\r\n", {"a", ""}},
        ParseCase{"LineEndAloneIsOneEmptyRecord", "\r\n", {""}},
        ParseCase{"NulEndsLineAndText", "ab\0cd\r\nef\r\n"s, {"ab"}},
        ParseCase{"NulAtLineStartOpensNoLine", "ab\r\n\0cd\r\n"s, {"ab"}},
        ParseCase{"NulFirstGivesEmptyList", "\0ab\r\n"s, {}},
        ParseCase{"VerticalTabBecomesCrLf",
                  "a\x0B"
                  "b\x0B\x0B"
                  "c\r\n",
                  {"a\r\nb\r\n\r\nc"}},
        ParseCase{"VerticalTabAloneIsOneBreak", "\x0B\r\n", {"\r\n"}},
        ParseCase{"LinesTakenAsTheyStand", " x \r\n x \r\n$$\r\n", {" x ", " x ", "$$"}},
        ParseCase{
            "Windows1251BytesUnchanged", "\xC4\xE5\xED\xFF\x80\r\n", {"\xC4\xE5\xED\xFF\x80"}}),
    test::RowName());

struct FormatCase {
    const char* name;
    RecordList records;
    std::string bytes;
};

class FormatListTextTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatListTextTest, WritesEachRecordThenCrLf) {
    EXPECT_EQ(FormatListText(GetParam().records), GetParam().bytes);
}

// Inside a record a CR LF pair, a lone CR and a lone LF each become one 0x0B, so a real CR LF in
// the bytes can only be the end of a record. The pair is matched as CR then LF: "a\n\rb" holds two
// breaks and gives two 0x0B bytes. For "\r\na\r\n" the output is 0x0B, "a", 0x0B, then the CR LF
// that closes the record, 5 bytes in all.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatListTextTest,
    ::testing::Values(FormatCase{"EmptyListGivesNoBytes", {}, ""},
                      FormatCase{"EmptyRecordGivesCrLfAlone", {""}, "\r\n"},
                      FormatCase{"OneRecordOf40CharsGives42Bytes", {kRecord40}, kRecord40 + "\r\n"},
                      FormatCase{"TwoRecords", {"a", "b"}, "a\r\nb\r\n"},
                      FormatCase{"CrLfInContentIsOneByte", {"x$$l1\r\nl2"}, "x$$l1\x0Bl2\r\n"},
                      FormatCase{"LoneCrAndLoneLfInContent",
                                 {"a\rb\nc"},
                                 "a\x0B"
                                 "b\x0B"
                                 "c\r\n"},
                      FormatCase{"LoneLfWithNoCrInTheRecord", {"x$$l1\nl2"}, "x$$l1\x0Bl2\r\n"},
                      FormatCase{"LfCrIsTwoBreaks",
                                 {"a\n\rb"},
                                 "a\x0B\x0B"
                                 "b\r\n"},
                      FormatCase{"BreakAtEdges",
                                 {"\r\na\r\n"},
                                 "\x0B"
                                 "a\x0B\r\n"},
                      FormatCase{
                          "OtherBytesUnchanged", {"\t\xC0\xFF\x01$$"}, "\t\xC0\xFF\x01$$\r\n"}),
    test::RowName());

// What is written reads back as the same records; a lone CR or LF in content comes back as the
// CR LF pair it is written as, still inside its record.
struct RoundTripCase {
    // written and read are separate because the trip does not preserve lone breaks: "a$$b\rc" is
    // stored as "a$$b", 0x0B, "c" and comes back as "a$$b\r\nc".
    const char* name;
    RecordList written;
    RecordList read;
};

class ListTextRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ListTextRoundTrip, ReadsBackWhatWasWritten) {
    EXPECT_EQ(ParseListText(FormatListText(GetParam().written)), GetParam().read);
}

// Breaks here are CR LF pairs only, so this list must come back exactly equal. It also holds an
// empty record, a record made of breaks alone and one of bytes above 0x7F.
const RecordList kBreaksInContent = {kRecord40, "",
                                     "05.05.2025     10:00     Call$$first\r\nsecond\r\n",
                                     "\r\n\r\n", "\xCF\xF0\xE8\xE2\xE5\xF2"};

INSTANTIATE_TEST_SUITE_P(
    Cases, ListTextRoundTrip,
    ::testing::Values(
        RoundTripCase{"LineBreaksInContentSurvive", kBreaksInContent, kBreaksInContent},
        RoundTripCase{"LoneLfStaysInItsRecord",
                      {"05.05.2025     10:00     Call$$first\nsecond", "next"},
                      {"05.05.2025     10:00     Call$$first\r\nsecond", "next"}},
        RoundTripCase{"LoneCrStaysInItsRecord", {"a$$b\rc", "d"}, {"a$$b\r\nc", "d"}}),
    test::RowName());

// GoogleTest builds a new fixture object for each test, so the folder is not shared and the checks
// on its file names see one test's files only.
class ListFileTest : public ::testing::Test {
  protected:
    TempFolder folder_;
};

TEST_F(ListFileTest, EmptyListGivesZeroByteFileAndReadsBackEmpty) {
    const std::string path = folder_.Path("empty.ovd");
    WriteListFile(path, {});
    // An empty list still creates the file. It has no bytes at all, because a lone CR LF would
    // read back as one empty record.
    EXPECT_EQ(ReadBytes(path), "");
    EXPECT_THAT(ReadListFile(path), IsEmpty());
}

TEST_F(ListFileTest, OneRecordOf40CharsGivesFileOf42Bytes) {
    const std::string path = folder_.Path("one.ovd");
    WriteListFile(path, {kRecord40});
    EXPECT_EQ(ReadBytes(path), kRecord40 + "\r\n");
    EXPECT_EQ(ReadBytes(path).size(), 42u);
}

TEST_F(ListFileTest, SaveThenOpenGivesSameRecordsWithLineBreaks) {
    const std::string path = folder_.Path("list.ovd");
    // The first and last records are equal and the second is empty, so dropping duplicates or
    // blanks on the way would show.
    const RecordList list = {kRecord40, "", "02.02.2024     08:00     Two$$line one\r\nline two",
                             kRecord40};
    WriteListFile(path, list);
    EXPECT_EQ(ReadListFile(path), list);
    EXPECT_THAT(folder_.Names(), ElementsAre("list.ovd"));  // no temporary file left
}

TEST_F(ListFileTest, SaveReplacesOldFileAndKeepsItsPermissions) {
    const std::string path = folder_.Path("list.ovd");
    // Longer than the new contents, so any old bytes left behind after the 5 new ones would fail
    // the comparison.
    WriteBytes(path, "old contents that are longer than the new ones\r\n");
    // chmod is not subject to the umask, so the mode to be kept is exactly 0640.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    WriteListFile(path, {"new"});
    EXPECT_EQ(ReadBytes(path), "new\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // st_mode also holds the file type, and the mask leaves just the permission bits and the
    // set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(ListFileTest, SaveThroughSymbolicLinkReplacesTheFileItPointsTo) {
    const std::string target = folder_.Path("real.ovd");
    const std::string link = folder_.Path("link.ovd");
    WriteBytes(target, "old\r\n");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    WriteListFile(link, {"new"});
    EXPECT_EQ(ReadBytes(target), "new\r\n");
    struct stat info {};
    // lstat examines the link itself. A save that renamed its new file over the link's own path
    // would leave a regular file here and the target unchanged.
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

// The file is read in pieces; a piece boundary must never change what is read.
struct PieceCase {
    const char* name;
    std::string bytes;
    std::optional<RecordList> records = std::nullopt;  // when given, exactly what is read
};

class ReadListFilePieces : public ::testing::TestWithParam<PieceCase> {
  protected:
    TempFolder folder_;
};

TEST_P(ReadListFilePieces, ReadsAsTheWholeText) {
    const std::string path = folder_.Path("big.ovd");
    WriteBytes(path, GetParam().bytes);
    // Both readers are held to the same result, as a list and as a store.
    EXPECT_EQ(ReadListFile(path), ParseListText(GetParam().bytes));
    EXPECT_EQ(ReadListStore(path).ToList(), ParseListText(GetParam().bytes));
    // The comparison above would still pass if the file readers and ParseListText shared a
    // mistake, so a row can also state its records outright.
    if (GetParam().records) {
        EXPECT_EQ(ReadListFile(path), *GetParam().records);
        EXPECT_EQ(ReadListStore(path).ToList(), *GetParam().records);
    }
}

// Returns exactly size bytes of filler followed by tail, so the tail starts at offset size. Each
// full line is 27 bytes, and the loop stops while at least 4 bytes are still to fill for a size
// above 30, so the subtraction below cannot wrap. The final run of 'z' has no line end, which
// makes the tail's first bytes act on an open line.
std::string filledTo(std::size_t size, const std::string& tail) {
    std::string bytes;
    while (bytes.size() + 30 < size) {
        bytes += "0123456789012345678901234\r\n";
    }
    bytes.append(size - bytes.size(), 'z');
    return bytes + tail;
}

constexpr std::size_t kMiB = std::size_t{1} << 20;

// The tails are placed around the 1 MiB mark. With kMiB - 1 bytes of filler, CR is the last byte
// of the first MiB and LF the first byte of the next, and the two must still count as one line
// end. With kMiB - 2, two 0x0B bytes finish the first MiB and the CR LF follows it. At kMiB + 100
// the NUL lies at offset kMiB + 102, so reading has to stop inside later data.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadListFilePieces,
    ::testing::Values(
        PieceCase{"CrLfSplitAcrossPieces", filledTo(kMiB - 1, "\r\nafter\r\n")},
        PieceCase{"LoneCrAtPieceEnd", filledTo(kMiB - 1, "\rafter")},
        PieceCase{"CrAtVeryEndOfFile", filledTo(kMiB - 1, "\r")},
        PieceCase{"LineLongerThanPiece", std::string(3 * kMiB + 7, 'q') + "\r\nx"},
        PieceCase{"NulInSecondPiece", filledTo(kMiB + 100, "ab\0cd\r\nef"s)},
        // Every later piece is full of lines, and none of them may be read.
        PieceCase{"NulAfterFirstLineOf3MiB", "first\r\n\0"s + filledTo(3 * kMiB, "last\r\n"),
                  RecordList{"first"}},
        PieceCase{"VerticalTabsAcrossPieces", filledTo(kMiB - 2, "\x0B\x0B\r\n\x0B")}),
    test::RowName());

TEST_F(ListFileTest, OpenErrorsNameFileAndCause) {
    const std::string missing = folder_.Path("missing.ovd");
    EXPECT_EQ(errorOf([&] { ReadListFile(missing); }),
              "Cannot open file \"" + missing + "\". No such file or directory");
    // On Linux a folder can be opened for reading without an error, so this cause has to come from
    // something beyond a plain open.
    EXPECT_EQ(errorOf([&] { ReadListFile(folder_.Path()); }),
              "Cannot open file \"" + folder_.Path() + "\". Is a directory");
}

TEST_F(ListFileTest, UnreadableFileGivesOpenError) {
    if (RunningAsRoot()) {
        GTEST_SKIP() << "permission bits do not stop the superuser";
    }
    const std::string path = folder_.Path("locked.ovd");
    WriteBytes(path, "a\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    EXPECT_EQ(errorOf([&] { ReadListFile(path); }),
              "Cannot open file \"" + path + "\". Permission denied");
}

TEST_F(ListFileTest, CreateErrorsNameFileAndCause) {
    const std::string inMissingFolder = folder_.Path("no/such/folder.ovd");
    EXPECT_EQ(errorOf([&] { WriteListFile(inMissingFolder, {"a"}); }),
              "Cannot create file \"" + inMissingFolder + "\". No such file or directory");
    EXPECT_EQ(errorOf([&] { WriteListFile(folder_.Path(), {"a"}); }),
              "Cannot create file \"" + folder_.Path() + "\". Is a directory");
    // A failed save must not create the missing folders or leave a temporary file.
    EXPECT_THAT(folder_.Names(), IsEmpty());
}

TEST_F(ListFileTest, ReadOnlyFileIsNotReplaced) {
    if (RunningAsRoot()) {
        GTEST_SKIP() << "permission bits do not stop the superuser";
    }
    const std::string path = folder_.Path("ro.ovd");
    WriteBytes(path, "old\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // Renaming a new file over an old one needs write permission on the folder, not on the file,
    // so the file's own read-only mode has to be respected explicitly.
    EXPECT_EQ(errorOf([&] { WriteListFile(path, {"new"}); }),
              "Cannot create file \"" + path + "\". Permission denied");
    EXPECT_EQ(ReadBytes(path), "old\r\n");
    EXPECT_THAT(folder_.Names(), ElementsAre("ro.ovd"));
}

TEST_F(ListFileTest, ReadOnlyFolderWithWritableFileIsWrittenInPlace) {
    if (RunningAsRoot()) {
        GTEST_SKIP() << "permission bits do not stop the superuser";
    }
    const std::string path = folder_.Path("list.ovd");
    WriteBytes(path, "old\r\n");
    // With no write permission on the folder, no file can be created or renamed in it, while the
    // existing file can still be opened for writing. Saving therefore has to fall back to writing
    // into that file.
    ASSERT_EQ(::chmod(folder_.Path().c_str(), 0555), 0);
    EXPECT_EQ(errorOf([&] { WriteListFile(path, {"new"}); }), "no error");
    EXPECT_EQ(ReadBytes(path), "new\r\n");
    EXPECT_THAT(folder_.Names(), ElementsAre("list.ovd"));
    // A file that cannot be written either is still refused.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(errorOf([&] { WriteListFile(path, {"newer"}); }),
              "Cannot create file \"" + path + "\". Permission denied");
    EXPECT_EQ(ReadBytes(path), "new\r\n");
}

TEST_F(ListFileTest, WriteStoppingShortKeepsOldFileAndLeavesNoTemporary) {
    const std::string path = folder_.Path("list.ovd");
    const std::string old = FormatListText({kRecord40, kRecord40});
    WriteBytes(path, old);
    // 100000 records of 42 bytes make 4,200,000 bytes, far more than the 65,536 given to the limit
    // below.
    const RecordList big(100000, kRecord40);  // several pieces, so the failure comes mid-way
    {
        // The inner block ends the life of the limit before the results are checked.
        FileSizeLimit limit(64 * 1024);
        EXPECT_EQ(errorOf([&] { WriteListFile(path, big); }), "Stream write error");
    }
    EXPECT_EQ(ReadBytes(path), old);
    // The partly written new file has to be removed as well, not just kept away from the old one.
    EXPECT_THAT(folder_.Names(), ElementsAre("list.ovd"));
}

TEST(ListFileDevice, FullDeviceGivesStreamWriteError) {
    if (::access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full here";
    }
    // On Linux /dev/full opens normally and every write to it fails for lack of space, so the
    // error must be the one for writing and not the one for creating.
    EXPECT_EQ(errorOf([] { WriteListFile("/dev/full", {"a"}); }), "Stream write error");
}

}  // namespace
}  // namespace orvenda
