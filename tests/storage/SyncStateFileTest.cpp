/*
 * Checks that a sync state survives the trip to disk byte for byte and that damaged text is
 * refused. One sample holds the hard cases: bytes that are not UTF-8, line ends inside records,
 * empty fields and a repeating series. The tests write it with WriteSyncFile and compare what
 * ReadSyncFile gives, or take its text from FormatSyncFile, damage it and hand it to
 * ParseSyncFile. A test that writes files works in a TempFolder of its own, so none depends on
 * another.
 */
#include "storage/SyncStateFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "TempFolder.h"
#include "storage/FileError.h"

namespace orvenda {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

ListSyncFile sample() {
    ListSyncFile f;
    // These bytes are not valid UTF-8, so the path must be kept as raw bytes; converting it to
    // text and back would change it.
    f.listFile = "/home/u/\xC4\xE5\xEB\xE0.ovd";
    f.link = {"https://cal.example/u/work/", "u", true};
    f.state.syncToken = "http://radicale.org/ns/sync/5";
    f.state.ctag = "\"c1\"";
    // The record holds a CRLF, a bare LF and "5:colon", which looks like the format's own length
    // prefix. It comes back whole only if the reader goes by the stored byte count and not by line
    // ends.
    f.state.events.push_back({"a.ics",
                              "a@orvenda",
                              "\"e1\"",
                              {"01.01.2030     10:00     A$$line\r\nnext\nwith 5:colon"},
                              false});
    f.state.events.push_back({"w.ics",
                              "w@peer",
                              "\"e2\"",
                              {"01.01.2030     09:00     W$$", "08.01.2030     09:00     W$$"},
                              true});
    f.state.events.push_back({"task.ics", "t@peer", "\"e3\"", {}, false});
    RepeatSeries weekly;
    weekly.first = "07.01.2030     10:00     S$$";
    weekly.removed = {47497};
    f.state.events.push_back({"s.ics",
                              "s-0-repeat@orvenda",
                              "\"e4\"",
                              {weekly.first, "21.01.2030     10:00     S$$"},
                              true,
                              {},
                              SeriesSignature(weekly)});
    // The length 14 is given because the text starts with a NUL: built from the pointer alone, the
    // string would be empty.
    std::string odd("\0\x01\xFF record 9:\n", 14);
    f.state.events.push_back({"o.ics", "o", "", {odd, ""}, false});
    return f;
}

TEST(SyncStateFile, WritesAndReadsBackEveryByte) {
    TempFolder folder;
    const std::string path = folder.Path("deep/er/x.sync");
    WriteSyncFile(path, sample());
    EXPECT_EQ(ReadSyncFile(path, sample().listFile), sample());

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the state names the user's appointments";
    ASSERT_EQ(::stat(folder.Path("deep").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(SyncStateFile, TheFileOfAnotherListIsNotTaken) {
    TempFolder folder;
    WriteSyncFile(folder.Path("x.sync"), sample());
    EXPECT_FALSE(ReadSyncFile(folder.Path("x.sync"), "/home/u/other.ovd"));
    EXPECT_FALSE(ReadSyncFile(folder.Path("none.sync"), sample().listFile));
}

TEST(SyncStateFile, NoPasswordFieldExists) {
    const std::string text = FormatSyncFile(sample());
    EXPECT_EQ(text.find("pass"), std::string::npos);
}

TEST(SyncStateFile, DamagedTextsAreRefused) {
    const std::string good = FormatSyncFile(sample());
    struct Row {
        const char* name;
        std::string text;
    };
    // The header "orvenda-sync 1\n" is 15 bytes, so substr(15) swaps the version and keeps the
    // rest. "999:abc" promises more bytes than follow, and a count of twenty nines does not fit in
    // 64 bits.
    const Row rows[] = {
        {"empty", ""},
        {"other magic", "orvenda-sync 2\n" + good.substr(15)},
        {"cut in a field", good.substr(0, good.size() / 2)},
        {"cut before the last newline", good.substr(0, good.size() - 1)},
        {"trailing bytes", good + "x"},
        {"length too long", "orvenda-sync 1\nlist 999:abc\n"},
        {"length not a number", "orvenda-sync 1\nlist x:abc\n"},
        {"length with a leading zero", "orvenda-sync 1\nlist 03:abc\n"},
        {"huge event count", std::string("orvenda-sync 1\nlist 0:\nurl 0:\nuser 0:\nevery5 1:0\n"
                                         "token 0:\nctag 0:\nevents 20:99999999999999999999\n")},
        {"flag not 0 or 1", std::string("orvenda-sync 1\nlist 0:\nurl 0:\nuser 0:\nevery5 1:7\n")},
    };
    for (const Row& row : rows) {
        EXPECT_FALSE(ParseSyncFile(row.text)) << row.name;
    }
}

TEST(SyncStateFile, EachListHasAFileOfItsOwnInTheFolder) {
    EXPECT_NE(SyncStateFileName("/a.ovd", "/f"), SyncStateFileName("/b.ovd", "/f"));
    EXPECT_EQ(SyncStateFileName("/a.ovd", "/f").rfind("/f/", 0), 0u);
}

TEST(SyncStateFile, AFailedWriteKeepsTheOldFile) {
    if (test::RunningAsRoot()) {
        GTEST_SKIP() << "permission bits do not stop the superuser";
    }
    TempFolder folder;
    const std::string path = folder.Path("x.sync");
    WriteSyncFile(path, sample());
    // Both ways of writing are shut below: the folder's 0500 stops a new file or a rename in it,
    // and the file's own 0400 stops opening it for writing in place.
    const std::string before = ReadBytes(path);
    ::chmod(folder.Path().c_str(), 0500);
    ::chmod(path.c_str(), 0400);  // a file the folder's lock does not make writable in place
    ListSyncFile other = sample();
    other.state.events.clear();
    EXPECT_THROW(WriteSyncFile(path, other), FileError);
    ::chmod(folder.Path().c_str(), 0700);
    EXPECT_EQ(ReadBytes(path), before);
}

}  // namespace
}  // namespace orvenda
