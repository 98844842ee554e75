// Reading never hangs and never takes a file in part: pipes, devices and sockets are refused as
// list (the window's and the reminder service's), settings, identity, state and import files
// alike (one reader opens them all), and a list file that changes while it is read is read again.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "core/Moment.h"
#include "storage/EventScheduleFile.h"
#include "storage/FileError.h"
#include "storage/ImportedRecordFile.h"
#include "storage/ListFile.h"
#include "storage/ProfileFile.h"
#include "storage/RegularFile.h"
#include "storage/SyncStateFile.h"
#include "tests/storage/ChildRun.h"
#include "tests/storage/TempFolder.h"

namespace orvenda {
namespace {

using test::ChildOutcome;
using test::ErrorOf;
using test::ReadBytes;
using test::RunInChild;
using test::TempFolder;
using test::WriteBytes;

// Runs f in a child process that SIGALRM ends after a few seconds, so a read that hangs fails
// the test instead of hanging it. The child's text (what f returns) comes back.
std::string WithinTimeLimit(const std::function<std::string()>& f) {
    // SIGALRM is 14 on Linux, so a blocked read comes back as "hung (signal 14)". No test expects
    // that text, so the comparison in the parent fails and shows it.
    const ChildOutcome outcome = RunInChild(5, f);
    // Any signal lands here, a crash as well as the alarm; the number in the text tells them
    // apart.
    if (outcome.signal != 0) {
        return "hung (signal " + std::to_string(outcome.signal) + ")";
    }
    return outcome.text;
}

// Each kind defeats a plain open-and-read differently: opening a pipe for reading waits for a
// writer, /dev/zero never comes to an end, and a socket file cannot be opened at all. The link
// spares the test from making a device node, which needs privileges.
enum class Special { Fifo, ZeroDeviceLink, Socket };

// Puts a special file at path.
void MakeSpecial(Special kind, const std::string& path) {
    // The path must still be free, as mkfifo, symlink and bind all fail on a name that exists. A
    // failed ASSERT leaves only this function: the caller goes on, with the failure recorded.
    switch (kind) {
        case Special::Fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case Special::ZeroDeviceLink:
            ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
            break;
        case Special::Socket: {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // sun_path is a fixed array, and the strict comparison leaves room for the terminating
            // zero that strcpy adds.
            ASSERT_LT(path.size(), sizeof address.sun_path);
            std::strcpy(address.sun_path, path.c_str());
            // bind is what creates the file. Closing the descriptor leaves the name in the folder,
            // now with nobody listening.
            ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ::close(fd);
            break;
        }
    }
}

struct SpecialRow {
    const char* name;
    Special kind;
};
const SpecialRow kSpecials[] = {
    {"a pipe with no writer", Special::Fifo},
    {"a link to /dev/zero", Special::ZeroDeviceLink},
    {"a socket", Special::Socket},
};

// Runs test(folder, path) on a special file of each kind at path, named name in a folder of
// its own.
template <class Test>
void ForEachSpecial(const char* name, const Test& test) {
    // The trace puts the kind's name into each failure message, since the same expectations run
    // for every row.
    for (const SpecialRow& row : kSpecials) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        const std::string path = folder.Path(name);
        MakeSpecial(row.kind, path);
        test(folder, path);
    }
}

TEST(NonRegularFilesTest, AsListFileAreRefusedAtOnce) {
    ForEachSpecial("s.ovd", [](const TempFolder&, const std::string& path) {
        // The expectation stands outside the child: a failure recorded in the child's own memory
        // would be lost with it. So the error is turned into text there, and the text is compared
        // here.
        const std::string store =
            WithinTimeLimit([&] { return ErrorOf([&] { ReadListStore(path); }); });
        EXPECT_EQ(store, "Cannot open file \"" + path + "\". Это не обычный файл");
        const std::string list =
            WithinTimeLimit([&] { return ErrorOf([&] { ReadListFile(path); }); });
        // Both ways of reading a list must give the same message, so only the first is spelled
        // out.
        EXPECT_EQ(list, store);
    });
}

TEST(NonRegularFilesTest, AsAFollowedListAreReadAsNoEventsAtOnce) {
    const Moment from = EncodeMoment({2030, 1, 1, 0, 0, 0, 0});
    ForEachSpecial("s.ovd", [&](const TempFolder&, const std::string& path) {
        // Unlike the readers in the test above, these report no error: a list that can't be read
        // counts as one without events, and each answer is the empty or negative one.
        EXPECT_EQ(WithinTimeLimit([&] {
                      return std::to_string(ReadEventSchedule(path, from).Size()) + " events";
                  }),
                  "0 events");
        EXPECT_EQ(WithinTimeLimit([&] {
                      return std::to_string(PassedInListFiles({path}, from, from + 1).size()) +
                             " passed";
                  }),
                  "0 passed");
        // The record is well formed and falls on the day that from begins, so the answer can only
        // come from the file.
        EXPECT_EQ(WithinTimeLimit([&] {
                      return std::string(ListFileHolds(path, "01.01.2030     10:00     A$$")
                                             ? "holds"
                                             : "holds not");
                  }),
                  "holds not");
        EXPECT_EQ(WithinTimeLimit(
                      [&] { return std::string(ReadListRecordAt(path, 0, 27) ? "read" : "none"); }),
                  "none");
    });
}

TEST(NonRegularFilesTest, AsSettingsFileAreNeitherReadNorWrittenInto) {
    ForEachSpecial("kestor.ini", [](const TempFolder& folder, const std::string& path) {
        EXPECT_FALSE(FileExists(path));
        // The prefix tells a read that ended with no bytes from a child that returned no text at
        // all.
        EXPECT_EQ(WithinTimeLimit([&] { return "read:" + ReadWholeFile(path); }), "read:");
        EXPECT_EQ(WithinTimeLimit([&] { return ErrorOf([&] { WriteProfileBytes(path, "x"); }); }),
                  "Unable to write to " + path);
        // Still the special file it was, and nothing left beside it.
        struct stat info {};
        // lstat looks at the name itself, where stat would follow the link to the device. A save
        // that renamed a new file over the name would make S_ISREG true.
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_FALSE(S_ISREG(info.st_mode));
        // A temporary file left by the refused save would show up here as a second name.
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"kestor.ini"});
    });
}

TEST(NonRegularFilesTest, AsAListsStateAreReadAsNone) {
    ForEachSpecial("s.state", [](const TempFolder&, const std::string& path) {
        // Both readers must answer with an empty result rather than an error, the same as for a
        // list that has no state.
        EXPECT_EQ(WithinTimeLimit(
                      [&] { return std::string(ReadSyncFile(path, "/a.ovd") ? "read" : "none"); }),
                  "none");
        EXPECT_EQ(WithinTimeLimit([&] {
                      return std::string(ReadImportedRecord(path, "/a.ovd") ? "read" : "none");
                  }),
                  "none");
    });
}

TEST(NonRegularFilesTest, TheOneReaderSaysWhatAPathIs) {
    struct Row {
        const char* name;
        std::function<void(const std::string&)> make;
        std::string cause;  // empty: opens, and reads "bytes"
    };
    // A folder and a missing path keep the system's own words for EISDIR and ENOENT; the three
    // special kinds share one cause.
    const Row rows[] = {
        {"a regular file", [](const std::string& p) { WriteBytes(p, "bytes"); }, ""},
        {"a pipe with no writer", [](const std::string& p) { MakeSpecial(Special::Fifo, p); },
         kNotRegularFileCause},
        {"a link to /dev/zero",
         [](const std::string& p) { MakeSpecial(Special::ZeroDeviceLink, p); },
         kNotRegularFileCause},
        {"a socket", [](const std::string& p) { MakeSpecial(Special::Socket, p); },
         kNotRegularFileCause},
        {"a folder", [](const std::string& p) { ::mkdir(p.c_str(), 0700); }, std::strerror(EISDIR)},
        {"nothing", [](const std::string&) {}, std::strerror(ENOENT)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        const std::string path = folder.Path("f");
        row.make(path);
        // The file is constructed inside the child because opening alone can block. A refusal may
        // come at the opening or at the read, and Cause gives the text for both.
        EXPECT_EQ(WithinTimeLimit([&] {
                      RegularFile file(path);
                      std::string bytes;
                      if (!file.IsOpen()) {
                          return file.Cause();
                      }
                      return file.ReadRest(bytes) ? "read:" + bytes : file.Cause();
                  }),
                  row.cause.empty() ? "read:bytes" : row.cause);
    }
}

TEST(NonRegularFilesTest, InPlaceOfAFileSeenBeforeCountAsAChangeWithoutWaiting) {
    TempFolder folder;
    const std::string path = folder.Path("list.ovd");
    WriteBytes(path, "");
    FileIdentity seen = StatIdentity(path);
    // The identity is completed by hand with the hash of no bytes, which is what the empty file
    // holds, so it differs in nothing from one taken by reading the file.
    seen.hashed = true;
    seen.hash = StreamHash().Value();
    // The name has to be freed first, or mkfifo would fail with EEXIST.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    MakeSpecial(Special::Fifo, path);  // the same size, 0, so only its bytes could tell
    EXPECT_EQ(WithinTimeLimit([&] { return FileChangedSince(path, seen) ? "changed" : "same"; }),
              "changed");
}

// A list file of many pieces of the reader, with numbered records.
std::string ManyRecords(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        // A line is 36 bytes plus the digits of its number: 37 for record 5, 39 for record 500, 42
        // for record 119999.
        text += "01.01.2030     10:00     record " + std::to_string(i) + "$$\r\n";
    }
    return text;
}

TEST(ChangedWhileReadTest, IsReadAgainAsItNowStands) {
    struct Row {
        const char* name;
        std::function<void(const std::string&)> change;
        std::string after;  // the file's bytes after the change
    };
    const std::string before = ManyRecords(120000);  // about 5 MB
    // This is 38000 bytes, not 1000 records: records 0 to 976 take 37993 bytes, and 7 bytes of
    // record 977 follow. The cut inside a record does no harm, as the expected list is parsed from
    // these same bytes.
    const std::string truncated = before.substr(0, 1000 * 38);
    const std::string appended = before + "02.01.2030     11:00     tail$$\r\n";
    const Row rows[] = {
        {"truncated by another program",
         [&](const std::string& p) { ::truncate(p.c_str(), 38000); }, truncated},
        {"appended to", [&](const std::string& p) { WriteBytes(p, appended); }, appended},
        {"replaced by a rename",
         [&](const std::string& p) {
             // After the rename an open descriptor still gives the old file in full, so reading on
             // without an error proves nothing about what now stands at the path.
             WriteBytes(p + ".new", truncated);
             ::rename((p + ".new").c_str(), p.c_str());
         },
         truncated},
    };
    // Guards the truncated row: on a shorter file truncate would pad with zero bytes up to 38000,
    // while substr would just return less.
    ASSERT_EQ(before.substr(0, 38000).size(), 38000u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        const std::string path = folder.Path("list.ovd");
        WriteBytes(path, before);
        bool changed = false;
        FileIdentity seen;
        const RecordStore store = ReadListStore(
            path,
            [&](std::uint64_t, std::uint64_t) {
                // The change is made once, at the first progress report, when the reading is
                // already under way. The reading that follows is then left undisturbed and can
                // succeed.
                if (!changed) {
                    changed = true;
                    row.change(path);
                }
            },
            &seen);
        // Without a progress report there was no change, and the checks below would say nothing
        // about reading again.
        ASSERT_TRUE(changed);
        EXPECT_EQ(store.ToList(), ParseListText(row.after));
        EXPECT_EQ(ReadBytes(path), row.after);
        // The identity must belong to the reading that counted: after the truncation 38000, not
        // the 4928890 bytes the first reading began with.
        EXPECT_EQ(seen.size, row.after.size());
        EXPECT_TRUE(seen.hashed);
    }
}

TEST(ChangedWhileReadTest, AFileThatKeepsChangingIsRefused) {
    TempFolder folder;
    const std::string path = folder.Path("list.ovd");
    WriteBytes(path, ManyRecords(120000));
    // This reading runs in the test's own process, not in a child, so the count made in the
    // callback can be checked afterwards.
    int changes = 0;
    const std::string error = ErrorOf([&] {
        ReadListStore(path, [&](std::uint64_t done, std::uint64_t) {
            if (done <= (1u << 20)) {  // once per reading, at its first piece
                ++changes;
                // Each change drops one more record, so every reading meets a new size: the first
                // change takes off record 119999, 42 bytes.
                WriteBytes(path, ManyRecords(120000 - changes));
            }
        });
    });
    EXPECT_EQ(error, "Cannot open file \"" + path + "\". Файл изменился во время чтения");
    // Two changes mean the reader began again at least once before it gave up. How many attempts
    // it makes is left open.
    EXPECT_GE(changes, 2);
}

}  // namespace
}  // namespace orvenda
