// A save reaches the disk before it replaces the old file: the new bytes are synced first, and
// a sync the disk refuses fails the save with the old file untouched.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "SyncCalls.h"
#include "TableRows.h"
#include "TempFolder.h"
#include "storage/FileError.h"
#include "storage/ListFile.h"
#include "storage/ProfileFile.h"

namespace orvenda {
namespace {

using test::PrintTo;

using test::ReadBytes;
using test::SyncCall;
using test::SyncWatch;
using test::TempFolder;
using test::WriteBytes;

struct SaveCase {
    const char* name;
    const char* fileName;
    std::function<void(const std::string& path)> save;
    std::string newBytes;
    std::function<std::string(const std::string& path)> failure;  // the message of a failed sync
};

const std::vector<SaveCase> kSaves = {
    {"ListFile", "list.ovd",
     [](const std::string& path) {
         WriteListFile(path, {"new", "list"});
     },
     "new\r\nlist\r\n", [](const std::string&) { return std::string("Stream write error"); }},
    {"SettingsFile", "kestor.ini",
     [](const std::string& path) { WriteProfileBytes(path, "[1.1]\r\nFontSize=9\r\n"); },
     "[1.1]\r\nFontSize=9\r\n",
     [](const std::string& path) { return "Unable to write to " + path; }},
};

const std::string kOldBytes = "the old file, which only a finished save may replace\r\n";

class SaveSyncTest : public ::testing::TestWithParam<SaveCase> {
  protected:
    TempFolder folder_;
};

TEST_P(SaveSyncTest, NewBytesAreSyncedBeforeTheyReplaceTheOldFile) {
    const std::string path = folder_.Path(GetParam().fileName);
    WriteBytes(path, kOldBytes);
    std::vector<SyncCall> calls;
    {
        SyncWatch watch(path);
        GetParam().save(path);
        calls = watch.Calls();
    }
    EXPECT_EQ(ReadBytes(path), GetParam().newBytes);
    int newBytesSynced = 0;
    for (const SyncCall& call : calls) {
        if (!call.folder && call.bytes == GetParam().newBytes) {
            ++newBytesSynced;
            EXPECT_EQ(call.watchedBytes, kOldBytes)
                << "synced only after the old file was replaced";
        }
    }
    EXPECT_EQ(newBytesSynced, 1);
    // The rename itself is made durable too: the folder is synced once the new file stands.
    ASSERT_FALSE(calls.empty());
    EXPECT_TRUE(calls.back().folder);
    EXPECT_EQ(calls.back().watchedBytes, GetParam().newBytes);
}

TEST_P(SaveSyncTest, RefusedSyncFailsTheSaveAndKeepsTheOldFile) {
    const std::string path = folder_.Path(GetParam().fileName);
    WriteBytes(path, kOldBytes);
    std::string message = "no error";
    {
        SyncWatch watch(path, EIO);
        try {
            GetParam().save(path);
        } catch (const FileError& e) {
            message = e.what();
        }
        EXPECT_FALSE(watch.Calls().empty());
    }
    EXPECT_EQ(message, GetParam().failure(path));
    EXPECT_EQ(ReadBytes(path), kOldBytes);
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{GetParam().fileName});  // no temporary
}

INSTANTIATE_TEST_SUITE_P(Saves, SaveSyncTest, ::testing::ValuesIn(kSaves), test::RowName());

}  // namespace
}  // namespace orvenda
