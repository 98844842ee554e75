// The files of the state folder (the record of given reminders, the followed lists, the locks,
// a list's sync state, the records of saves) with a pipe or a link at any of their names, the
// scratch and lock names included: nothing waits, nothing is followed, each works as before.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "core/CalendarSync.h"
#include "storage/AtomicWrite.h"
#include "storage/GivenReminders.h"
#include "storage/SaveJournal.h"
#include "storage/SyncStateFile.h"
#include "tests/storage/ChildRun.h"
#include "tests/storage/TempFolder.h"

namespace orvenda {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

// Moments here count in days, so a second is 1/86400 of one.
constexpr double kSecond = 1.0 / 86400.0;
// Sixteen characters, the same length as what Hex returns.
constexpr const char* kTaken = "aaaaaaaaaaaaaaaa";  // the random part every save is given first
const std::string kList = "/home/u/list.ovd";

// Sixteen digits padded with zeros, plus the terminating zero, fill the 17 bytes: 2 becomes
// "0000000000000002". The cast matches the format on platforms where uint64_t is unsigned long.
std::string Hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// Everything the window and the service do in the state folder, as one line of results.
std::string UseEveryFile(const std::string& folder) {
    int given = 0;
    // The first request in a run gets kTaken, the second Hex(2), the third Hex(3), so a name once
    // found taken is not offered again. The source refers to the local counter, so nothing may ask
    // for a scratch name after this function returns.
    SetScratchNameSource([&] { return given++ == 0 ? std::string(kTaken) : Hex(given); });
    const GivenKey key{GivenKind::AtTime, 47184.35, 0x1234};
    std::string out = "claimed";
    // The same key is claimed twice, a second apart, each time through a new object. The second
    // claim can be refused only if the first was kept in the folder, hence "1 0".
    out += GivenReminders(folder).Claim({key}, 47184.3)[0] ? " 1" : " 0";
    out += GivenReminders(folder).Claim({key}, 47184.3 + kSecond)[0] ? " 1" : " 0";
    out += FollowList(folder, kList) && ReadFollowedLists(folder) == std::vector{kList}
               ? ", followed"
               : ", not followed";
    // Asked before the lock is taken: a list that already counts as open adds words that the
    // expected line lacks.
    out += ListOpenInWindow(folder, kList) ? ", held before" : "";
    // A local, so the lock is held until the function returns and the steps below run under it.
    const ListOpenLock lock(folder, kList);
    out += lock.Held() && ListOpenInWindow(folder, kList) ? ", held" : ", not held";
    const ListSyncFile sync{kList, {"https://dav.example/cal/", "u", false}, {}};
    const std::string syncPath = SyncStateFileName(kList, folder);
    // Writing without an error is not enough: what is read back must equal what was written. The
    // save record below is held to the same.
    out += test::ErrorOf([&] { WriteSyncFile(syncPath, sync); }) == "no error" &&
                   ReadSyncFile(syncPath, kList) == sync
               ? ", synced"
               : ", not synced";
    const InterruptedSave save{kList, folder + "/copy.bak", 1, 2, 3, 4};
    const std::string record = SaveRecordPath(kList, folder);
    out += WriteSaveRecord(record, save) && ReadSaveRecord(record) == save ? ", recorded"
                                                                           : ", not recorded";
    return out;
}

TEST(StateFolderFilesTest, APipeOrALinkAtAnyNameIsNeitherWaitedOnNorFollowed) {
    // Built with the program's own naming functions where they exist, for a folder given by the
    // caller. The list is used for its last path parts only.
    const auto names = [](const std::string& f) {
        const std::string given = f + "/reminders-given";
        const std::string followed = f + "/followed-lists";
        const std::string sync = SyncStateFileName(kList, f);
        return std::vector<std::string>{
            given,
            given + ".new",  // the scratch name of earlier versions
            given + ".lock",
            TemporaryNameFor(given, kTaken),
            followed,
            TemporaryNameFor(followed, kTaken),
            f + "/open-" + Hex(EventTextHash(kList)) + ".lock",
            sync,
            TemporaryNameFor(sync, kTaken),
            SaveRecordPath(kList, f),
        };
    };
    // make puts the obstacle at the first path; mine is the outside file that a link may point to,
    // and the pipe ignores it.
    struct Plant {
        const char* name;
        std::function<void(const std::string& at, const std::string& mine)> make;
    };
    const Plant plants[] = {
        {"a pipe", [](const std::string& at, const std::string&) { ::mkfifo(at.c_str(), 0600); }},
        {"a link to nowhere",
         [](const std::string& at, const std::string& mine) {
             ::symlink((mine + ".made").c_str(), at.c_str());
         }},
        {"a link to another file of the user's",
         [](const std::string& at, const std::string& mine) {
             ::symlink(mine.c_str(), at.c_str());
         }},
    };
    // What a folder with nothing planted in it would give, so an obstacle may not change a single
    // result.
    const std::string expected = "claimed 1 0, followed, held, synced, recorded";
    // The user's file lies outside the state folder, so it can be reached only through a planted
    // link.
    TempFolder outside;
    const std::string mine = outside.Path("mine");
    for (const Plant& plant : plants) {
        // Nothing is planted in this folder; it only supplies paths to take the names from. Three
        // plants at ten names make thirty rounds.
        TempFolder probe;
        for (const std::string& name : names(probe.Path())) {
            const std::string leaf = name.substr(name.rfind('/') + 1);
            SCOPED_TRACE(std::string(plant.name) + " at " + leaf);
            TempFolder state;
            // The name is carried over to a fresh state folder, which works because none of the
            // names depends on the folder's path.
            const std::string at = state.Path() + "/" + leaf;
            // The outside file is written anew and the link's missing target removed, so damage
            // done in one round can't show up in the next.
            WriteBytes(mine, "the user's own bytes");
            ::unlink((mine + ".made").c_str());
            plant.make(at, mine);
            // A child for each round also keeps its name source and list lock from reaching the
            // next one.
            const test::ChildOutcome outcome =
                test::RunInChild(5, [&] { return UseEveryFile(state.Path()); });
            EXPECT_EQ(outcome.signal, 0) << "hung";
            EXPECT_EQ(outcome.text, expected);
            EXPECT_EQ(ReadBytes(mine), "the user's own bytes");
            struct stat info {};
            // lstat has to fail here: opening the dangling link with permission to create would
            // have made this very file.
            EXPECT_NE(::lstat((mine + ".made").c_str(), &info), 0)
                << "a file made through the link";
        }
    }
}

}  // namespace
}  // namespace orvenda
