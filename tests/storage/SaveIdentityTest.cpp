// Saves keep what the user sees as the file: its privacy from the first moment, its owner and
// group, its other hard links, its user attributes, the link that names it, and its name
// however long; a link in a folder others may write is not followed into someone's file.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <poll.h>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "storage/AtomicWrite.h"
#include "storage/FileError.h"
#include "storage/ListFile.h"
#include "storage/ProfileFile.h"
#include "tests/storage/ChildRun.h"
#include "tests/storage/OtherUsers.h"
#include "tests/storage/TempFolder.h"

namespace orvenda {
namespace {

using test::AsUser;
using test::ChildOutcome;
using test::ErrorOf;
using test::kAlice;
using test::kBob;
using test::kShared;
using test::ReadBytes;
using test::RunInChild;
using test::RunningAsRoot;
using test::TempFolder;
using test::WriteBytes;
using ::testing::ElementsAre;

constexpr const char* kSixteenHex = "ffffffffffffffff";  // the widest random part

// The names in a folder, sorted.
std::vector<std::string> TempFolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // The directory iterator gives names in no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

// Uses lstat, so a link is described itself and not its target; the S_ISLNK checks depend on that.
// The result starts zeroed, which is what a missing path gives.
struct stat StatOf(const std::string& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info;
}

class SaveIdentityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Other users must reach the folder to save into it.
        ::chmod(folder_.Path().c_str(), 0755);
    }
    TempFolder folder_;
};

TEST_F(SaveIdentityTest, TheTemporaryFileIsNeverReadableByOthers) {
    const std::string path = folder_.Path("private.ovd");
    WriteBytes(path, "secret\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);

    // A watcher looks at each new file in the folder the moment it appears.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, folder_.Path().c_str(), IN_CREATE), 0);
    std::atomic<bool> done{false};
    std::atomic<int> seen{0};
    // A plain vector without a lock: the watcher alone fills it, and the test reads it only after
    // join.
    std::vector<std::string> exposed;
    std::thread watcher([&] {
        alignas(inotify_event) char events[65536];
        while (!done) {
            pollfd p{watch, POLLIN, 0};
            // The 20 ms limit lets the loop look at done again when no more events come; waiting
            // without limit would hang join.
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            const ssize_t n = ::read(watch, events, sizeof events);
            // Events differ in length: each is the fixed header followed by len bytes of name, so
            // the step is computed from the event itself. When read fails, n is -1 and the loop
            // does not run.
            for (ssize_t i = 0; i < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(events + i);
                i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                if (e->len == 0) {
                    continue;
                }
                struct stat info {};
                // The save may have renamed or removed the file already, and then there is nothing
                // to look at. That is why seen is counted and must end above zero: a watcher that
                // came too late each time would prove nothing.
                if (::stat((folder_.Path() + "/" + e->name).c_str(), &info) == 0) {
                    ++seen;
                    // Picks out the group and other bits: 0600 gives 0, while 0644 would give 044
                    // and be reported.
                    if ((info.st_mode & 077) != 0) {
                        exposed.push_back(e->name);
                    }
                }
            }
        }
    });
    // Each save is a race with the watcher, so one alone could easily go unseen.
    for (int i = 0; i < 200; ++i) {
        WriteListFile(path, {"secret " + std::to_string(i)});
    }
    done = true;
    watcher.join();
    ::close(watch);
    EXPECT_THAT(exposed, ::testing::IsEmpty());
    EXPECT_GT(seen.load(), 0) << "the watcher saw no temporary file at all";
    EXPECT_EQ(StatOf(path).st_mode & 07777, 0600u);
    EXPECT_THAT(folder_.Names(), ElementsAre("private.ovd"));
}

// A rename would put a new file under one name and leave the other with the old text. The same
// inode and a link count still at 2 show that the bytes went into the existing file.
TEST_F(SaveIdentityTest, AFileWithTwoNamesIsWrittenInPlaceForBoth) {
    const std::string path = folder_.Path("list.ovd");
    const std::string other = folder_.Path("other name.ovd");
    WriteBytes(path, "old\r\n");
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    const ino_t inode = StatOf(path).st_ino;
    WriteListFile(path, {"new"});
    EXPECT_EQ(ReadBytes(other), "new\r\n");
    EXPECT_EQ(StatOf(path).st_ino, inode);
    EXPECT_EQ(StatOf(path).st_nlink, 2u);
    EXPECT_THAT(folder_.Names(), ElementsAre("list.ovd", "other name.ovd"));
}

TEST_F(SaveIdentityTest, UserAttributesAndModeAreKept) {
    const std::string path = folder_.Path("tagged.ovd");
    WriteBytes(path, "old\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    if (::setxattr(path.c_str(), "user.orvenda.tag", "blue", 4, 0) != 0) {
        GTEST_SKIP() << "no user attributes on this file system";
    }
    WriteListFile(path, {"new"});
    // The attribute is stored as 4 bytes without a terminator; the zeroed buffer supplies it for
    // the string comparison.
    char value[16] = {};
    EXPECT_EQ(::getxattr(path.c_str(), "user.orvenda.tag", value, sizeof value), 4);
    EXPECT_STREQ(value, "blue");
    EXPECT_EQ(StatOf(path).st_mode & 07777, 0640u);
}

TEST_F(SaveIdentityTest, ADanglingLinkGetsItsTargetCreated) {
    const std::string link = folder_.Path("link.ovd");
    // A relative target counts from the folder holding the link, not from the working folder, so
    // the new file belongs in sub.
    ASSERT_EQ(::symlink("sub/target.ovd", link.c_str()), 0);
    ASSERT_EQ(::mkdir(folder_.Path("sub").c_str(), 0755), 0);
    WriteListFile(link, {"new"});
    EXPECT_TRUE(S_ISLNK(StatOf(link).st_mode));
    EXPECT_EQ(ReadBytes(folder_.Path("sub/target.ovd")), "new\r\n");
}

// NAME_MAX bounds one name in bytes, so a temporary name made by merely adding to a name of that
// length could not be created. Each name is saved twice: the first save creates the file, the
// second finds one there.
TEST_F(SaveIdentityTest, LongNamesAreSaved) {
    for (const std::size_t length : {std::size_t{240}, std::size_t{NAME_MAX}}) {
        SCOPED_TRACE(length);
        std::string name(length - 4, 'n');
        name += ".ovd";
        const std::string path = folder_.Path(name);
        EXPECT_EQ(ErrorOf([&] { WriteListFile(path, {"a"}); }), "no error");
        EXPECT_EQ(ReadBytes(path), "a\r\n");
        EXPECT_EQ(ErrorOf([&] { WriteListFile(path, {"b"}); }), "no error");
        EXPECT_EQ(ReadBytes(path), "b\r\n");
        // Cyrillic names are cut between characters, never inside one.
        std::string cyrillic;
        // Each letter is two bytes in UTF-8, so the name grows in steps of 2 while the letter and
        // ".ovd" still fit. For 240 it ends at 236 + 4 = 240, for 255 at 250 + 4 = 254.
        while (cyrillic.size() + 2 + 4 <= length) {
            cyrillic += "ж";
        }
        cyrillic += ".ovd";
        for (const std::string& temp : {TemporaryNameFor(folder_.Path(cyrillic), kSixteenHex),
                                        CopyNameFor(folder_.Path(cyrillic), kSixteenHex)}) {
            const std::string tempName = temp.substr(temp.rfind('/') + 1);
            EXPECT_LE(tempName.size(), std::size_t{NAME_MAX});
            // Looks at the byte before the tilde. The letter is D0 B6 in UTF-8: a whole one ends
            // in B6, and B6 & C0 is 80, while one cut in half would leave D0, and D0 & C0 is C0.
            EXPECT_NE(static_cast<unsigned char>(tempName[tempName.find('~') - 1]) & 0xC0, 0xC0u);
        }
        std::filesystem::remove(path);
    }
}

// A save clears up after earlier saves of the same file that never finished. Of the six files only
// left and leftCopy may go: held is locked by a live process, otherFile belongs to another list,
// lookalike has more behind its name, and notOurs has capital hex digits.
TEST_F(SaveIdentityTest, ScratchFilesOfAKilledSaveAreRemovedOnlyWhenTheyAreOursAndLeft) {
    const std::string path = folder_.Path("list.ovd");
    WriteBytes(path, "old\r\n");
    const auto nameOf = [](const std::string& p) { return p.substr(p.rfind('/') + 1); };
    const std::string left = TemporaryNameFor(path, "0123456789abcdef");
    const std::string leftCopy = CopyNameFor(path, "fedcba9876543210");
    const std::string held = TemporaryNameFor(path, "00000000000000aa");
    const std::string otherFile = TemporaryNameFor(folder_.Path("other.ovd"), kSixteenHex);
    const std::string lookalike = folder_.Path(nameOf(left) + ".keep");
    const std::string notOurs = TemporaryNameFor(path, "0123456789ABCDEF");  // not our digits
    for (const std::string& p : {left, leftCopy, held, otherFile, lookalike, notOurs}) {
        WriteBytes(p, "half written");
    }
    // A save still running in another process holds its temporary locked.
    int ready[2];
    // The child writes a byte here once it has the lock, and the parent waits for it; otherwise
    // the save could run before held is locked.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t saver = ::fork();
    if (saver == 0) {
        // Opened after the fork, so the lock belongs to the child alone and lasts until it is
        // killed. The child then sleeps in pause and never returns into the test.
        const int fd = ::open(held.c_str(), O_RDONLY);
        ::flock(fd, LOCK_EX);
        (void)!::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char x;
    ASSERT_EQ(::read(ready[0], &x, 1), 1);
    WriteListFile(path, {"new"});
    ::kill(saver, SIGKILL);
    ::waitpid(saver, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    std::vector<std::string> expected = {"list.ovd", nameOf(held), nameOf(otherFile),
                                         nameOf(lookalike), nameOf(notOurs)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder_.Names(), expected);
    EXPECT_EQ(ReadBytes(path), "new\r\n");
}

// The cases that need other users on the machine.
class OtherUsersTest : public SaveIdentityTest {
  protected:
    void SetUp() override {
        // The skip returns from SetUp at once and the test body is not run, so nothing below needs
        // to check for root again.
        if (!RunningAsRoot()) {
            GTEST_SKIP() << "only the superuser can act as the other users";
        }
        SaveIdentityTest::SetUp();
    }
};

// Alice cannot give a file to Bob, as changing the owner takes root, and a file she creates is her
// own. Bob stays the owner only if her text goes into his existing file. His save afterwards shows
// that he has not lost access to it.
TEST_F(OtherUsersTest, ASharedFileKeepsItsOwnerAndGroup) {
    // Bob's list in a folder of the shared group, group-writable; Alice saves it.
    const std::string shared = folder_.Path("team");
    ASSERT_EQ(::mkdir(shared.c_str(), 0770), 0);
    ASSERT_EQ(::chown(shared.c_str(), 0, kShared), 0);
    const std::string path = shared + "/team.ovd";
    WriteBytes(path, "bob's\r\n");
    ASSERT_EQ(::chown(path.c_str(), kBob, kShared), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0660), 0);
    EXPECT_EQ(AsUser(kAlice, [&] { return ErrorOf([&] { WriteListFile(path, {"alice's"}); }); }),
              "no error");
    const struct stat after = StatOf(path);
    EXPECT_EQ(after.st_uid, kBob);
    EXPECT_EQ(after.st_gid, kShared);
    EXPECT_EQ(after.st_mode & 07777, 0660u);
    EXPECT_EQ(ReadBytes(path), "alice's\r\n");
    // Bob can still work on his file, and nothing is left beside it.
    EXPECT_EQ(AsUser(kBob, [&] { return ErrorOf([&] { WriteListFile(path, {"bob again"}); }); }),
              "no error");
    EXPECT_THAT(TempFolderNames(shared), ElementsAre("team.ovd"));
}

// Alice owns the file but can create nothing beside it, so a temporary file with a rename is out
// of reach. Both the list and the settings writer must then use the file itself.
TEST_F(OtherUsersTest, AFileInAFolderTheSaverCannotWriteIsWrittenInPlace) {
    const std::string locked = folder_.Path("locked");
    ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);  // root's folder
    const std::string path = locked + "/mine.ovd";
    WriteBytes(path, "old\r\n");
    ASSERT_EQ(::chown(path.c_str(), kAlice, kAlice), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(AsUser(kAlice, [&] { return ErrorOf([&] { WriteListFile(path, {"new"}); }); }),
              "no error");
    EXPECT_EQ(ReadBytes(path), "new\r\n");
    EXPECT_EQ(StatOf(path).st_uid, kAlice);
    EXPECT_EQ(
        AsUser(kAlice, [&] { return ErrorOf([&] { WriteProfileBytes(path, "[1.1]\r\n"); }); }),
        "no error");
    EXPECT_THAT(TempFolderNames(locked), ElementsAre("mine.ovd"));
}

// A link in a folder that others may write is followed when it belongs to the saver or to the
// folder's owner, and refused otherwise. Each kind of folder meets each kind of link, so the rule
// is shown to hold with and without the sticky bit, and for both the list and the settings writer.
TEST_F(OtherUsersTest, ALinkInAFolderOthersMayWriteIsFollowedOnlyWhenItsOwnerMayBeTrusted) {
    struct Folder {
        const char* name;
        mode_t mode;  // root's folder, of the shared group
    };
    const Folder folders[] = {
        {"a sticky folder everyone may write", 01777},
        {"a folder the group may write", 0770},
        {"a folder everyone may write, not sticky", 0777},
    };
    struct Row {
        const char* name;
        uid_t linkOwner;
        bool followed;
    };
    const Row rows[] = {
        {"a link of someone else", kBob, false},
        {"the saver's own link", kAlice, true},
        {"a link of the folder's owner", 0, true},
    };
    // Alice's own files, which a link placed in the shared folder points at.
    const std::string alices = folder_.Path("alice.ovd");
    const std::string alicesSettings = folder_.Path("alice.ini");
    for (const Folder& f : folders) {
        const std::string shared = folder_.Path("shared");
        std::filesystem::remove_all(shared);
        ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
        ASSERT_EQ(::chown(shared.c_str(), 0, kShared), 0);
        // Set separately because the mode passed to mkdir is narrowed by the umask, which would
        // take away the write bits under test.
        ASSERT_EQ(::chmod(shared.c_str(), f.mode), 0);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(f.name) + ", " + row.name);
            const std::string link = shared + "/list.ovd";
            const std::string settingsLink = shared + "/kestor.ini";
            for (const auto& [from, to] :
                 {std::pair{link, alices}, {settingsLink, alicesSettings}}) {
                // Removes the link and not its target. Links and contents are made anew for each
                // row, so a save from the row before cannot pass for this one.
                std::filesystem::remove(from);
                WriteBytes(to, "alice's\r\n");
                ASSERT_EQ(::chown(to.c_str(), kAlice, kAlice), 0);
                ASSERT_EQ(::symlink(to.c_str(), from.c_str()), 0);
                // With chown instead, the owner of Alice's file would change and the link would
                // keep root.
                ASSERT_EQ(::lchown(from.c_str(), row.linkOwner, row.linkOwner), 0);
            }
            // Alice may write the target herself in every row, so a refusal can come only from the
            // rule about links.
            const std::string error =
                AsUser(kAlice, [&] { return ErrorOf([&] { WriteListFile(link, {"saved"}); }); });
            const std::string settingsError = AsUser(
                kAlice, [&] { return ErrorOf([&] { WriteProfileBytes(settingsLink, "[1.1]"); }); });
            if (row.followed) {
                EXPECT_EQ(error, "no error");
                EXPECT_EQ(ReadBytes(alices), "saved\r\n");
                EXPECT_EQ(settingsError, "no error");
                EXPECT_EQ(ReadBytes(alicesSettings), "[1.1]");
            } else {
                // The list writer gives the reason, the settings writer the path alone. Both name
                // the link the caller passed, and the files behind the links stay untouched.
                EXPECT_EQ(error, "Cannot create file \"" + link +
                                     "\". Ссылка в общей папке принадлежит другому пользователю");
                EXPECT_EQ(ReadBytes(alices), "alice's\r\n");
                EXPECT_EQ(settingsError, "Unable to write to " + settingsLink);
                EXPECT_EQ(ReadBytes(alicesSettings), "alice's\r\n");
            }
            // Followed or refused, the link must still be a link and not have been replaced by a
            // file.
            EXPECT_TRUE(S_ISLNK(StatOf(link).st_mode));
            EXPECT_TRUE(S_ISLNK(StatOf(settingsLink).st_mode));
        }
    }
}

// The folder is Alice's, so a new file can take the old one's place here, and it would start out
// in her primary group. She belongs to kShared and may hand her own file to it, so the save has to
// bring that group back along with the mode.
TEST_F(OtherUsersTest, AFileInTheSaversOwnSecondaryGroupKeepsThatGroup) {
    const std::string own = folder_.Path("alice");
    ASSERT_EQ(::mkdir(own.c_str(), 0755), 0);
    ASSERT_EQ(::chown(own.c_str(), kAlice, kAlice), 0);
    const std::string path = own + "/team.ovd";
    WriteBytes(path, "old\r\n");
    ASSERT_EQ(::chown(path.c_str(), kAlice, kShared), 0);  // not her primary group
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    EXPECT_EQ(AsUser(kAlice, [&] { return ErrorOf([&] { WriteListFile(path, {"new"}); }); }),
              "no error");
    const struct stat after = StatOf(path);
    EXPECT_EQ(after.st_uid, kAlice);
    EXPECT_EQ(after.st_gid, kShared);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadBytes(path), "new\r\n");
    EXPECT_THAT(TempFolderNames(own), ElementsAre("team.ovd"));
}

}  // namespace
}  // namespace orvenda
