// A list's state files are found again by names its path was hashed into when they were
// written: the names of files already on disk never change.
#include <gtest/gtest.h>

#include "storage/GivenReminders.h"
#include "storage/SaveJournal.h"
#include "storage/StateFileFormat.h"

namespace orvenda {
namespace {

TEST(StateFileNames, AreTheNamesFilesAlreadyHave) {
    const std::string list = "/home/anna/work.ovd";
    EXPECT_EQ(ListStateFileName(list, "/s", "sync"), "/s/43eff508561da00d.sync");
    EXPECT_EQ(SaveRecordPath(list, "/s"), "/s/save-43eff508561da00d.record");
    EXPECT_EQ(EventTextHash(list), 0x43eff508561da00du);
}

}  // namespace
}  // namespace orvenda
