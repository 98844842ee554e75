/*
 * Checks the record of reminders already given, which several processes share through one folder.
 * A claim takes a set of keys and answers for each whether the caller is the one to give it; the
 * tests repeat the question through further objects and child processes on the same folder. The
 * later tests cover the followed and the missing lists kept in such a folder, and the events told
 * as missed. Moments are doubles that count days and are compared exactly. Within a test the calls
 * build on the state left by the calls before, so their order matters.
 */
#include "storage/GivenReminders.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Conversions.h"
#include "tests/storage/ChildRun.h"
#include "tests/storage/TempFolder.h"

namespace orvenda {
namespace {

// Moments count days, so a second is 1/86400 of one. In the same way 47184.375 is day 47184 at
// 09:00, since 0.375 * 24 = 9.
constexpr double kSecond = 1.0 / 86400.0;
// The two keys differ in their kind alone, so finding one given and the other not shows that the
// kind is part of what makes a key.
const GivenKey kEarly{GivenKind::Early, 47184.375, 0x1234};
const GivenKey kAtTime{GivenKind::AtTime, 47184.375, 0x1234};

TEST(GivenRemindersTest, TheRecordReadsBackAndDamagedLinesAreSkipped) {
    // The hash with all 64 bits set and the moments with fractions would show any digit lost on
    // the way through the text.
    const GivenRecordText record{47000.5, {kEarly, kAtTime, {GivenKind::ToldMissed, 1.25, ~0ull}}};
    EXPECT_EQ(ParseGivenRecord(FormatGivenRecord(record)), record);
    // Only the second line is whole. The others have a moment that is no number, an unknown kind,
    // no hash, a hash that is not hexadecimal, and a kind with nothing after it; each is dropped
    // without harm to the good line.
    const GivenRecordText damaged =
        ParseGivenRecord("ran x\nA 47184.375 0000000000001234\nQ 1 2\nA 1.5\nA 1.5 zz\nE\n");
    EXPECT_FALSE(damaged.lastRan);
    EXPECT_EQ(damaged.given, std::vector<GivenKey>{kAtTime});
}

TEST(GivenRemindersTest, EachReminderIsClaimedOnceAcrossProcesses) {
    test::TempFolder folder;
    // Eight processes claim the same reminders at once: each is given by exactly one.
    constexpr int kProcesses = 8;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = ::fork();
        if (child == 0) {
            GivenReminders record(folder.Path());
            // A child hands its count back through its exit status, of which the parent gets 8
            // bits. The count fits: a child can win at most the 20 round keys and the early one,
            // 21 in all.
            int mine = 0;
            for (int round = 0; round < 20; ++round) {
                // The round's key is new in each round but the same in all children, while kEarly
                // is claimed again in each round.
                const GivenKey key{GivenKind::AtTime, 47184.0 + round, 7};
                const std::vector<bool> claimed = record.Claim({key, kEarly}, 47184.0);
                mine += (claimed[0] ? 1 : 0) + (claimed[1] ? 1 : 0);
            }
            ::_exit(mine);
        }
        children.push_back(child);
    }
    int total = 0;
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        total += WEXITSTATUS(status);
    }
    // 20 round keys and the one early key make 21. A key given to two children would raise the
    // sum, a key given to none would lower it.
    EXPECT_EQ(total, 21);
    GivenReminders record(folder.Path());
    EXPECT_EQ(record.Given({kEarly, kAtTime}), (std::vector<bool>{true, false}));
    // Claiming ran the record: the moment a process last ran is the latest claim's.
    EXPECT_EQ(record.TakeLastRan(47190.0), 47184.0);
    // Taking the moment also stores the new one, so this call gets the 47190.0 passed by the call
    // before.
    EXPECT_EQ(record.TakeLastRan(47191.0), 47190.0);
    // A week later the old entries are gone and may be given again.
    EXPECT_EQ(record.Claim({kEarly}, 47184.375 + 8), std::vector<bool>{true});
}

TEST(GivenRemindersTest, AReminderClaimedIsRefusedToAClaimASecondLater) {
    // Real moments (08:20 is no exact double), claimed at their time as the window and the
    // service do: the second claimant, a second later, finds each one given.
    const std::string record = "22.12.2026     08:20     Planning$$room 4";
    // The moment and the hash both come from the record's text, so two claimants that read the
    // same text build equal keys.
    const Moment at = RecordMoment(record);
    const std::vector<GivenKey> keys = {
        {GivenKind::Early, at - 5 * 60 * kSecond, EventTextHash(record)},
        {GivenKind::AtTime, at, EventTextHash(record)},
    };
    struct Row {
        const char* name;
        Moment first;  // when the first claim is made
        Moment later;  // and the second
        std::vector<bool> second;
    };
    // An entry must still count after 6.9 days and be gone after 7.1. The early key lies 5
    // minutes, about 0.0035 day, before the event, so both keys fall on the same side of the limit
    // in each row.
    const Row rows[] = {
        {"a second after the event's time", at, at + kSecond, {false, false}},
        {"a second before it", at - kSecond, at, {false, false}},
        {"nearly a week later", at, at + 6.9, {false, false}},
        {"more than a week later", at, at + 7.1, {true, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs a new folder: keys claimed in the row before would otherwise refuse this
        // row's first claim.
        test::TempFolder folder;
        EXPECT_EQ(GivenReminders(folder.Path()).Claim(keys, row.first),
                  (std::vector<bool>{true, true}));
        // The other claimant, in a process of its own, with a record object of its own.
        const test::ChildOutcome other = test::RunInChild(5, [&] {
            // The child's memory is its own, so the answers come back as text: "00" for both
            // refused, "11" for both fresh.
            std::string out;
            for (const bool fresh : GivenReminders(folder.Path()).Claim(keys, row.later)) {
                out += fresh ? '1' : '0';
            }
            return out;
        });
        std::string expected;
        for (const bool fresh : row.second) {
            expected += fresh ? '1' : '0';
        }
        EXPECT_EQ(other.text, expected);
    }
}

TEST(GivenRemindersTest, FollowedListsAndTheWindowsHold) {
    test::TempFolder folder;
    const std::string f = folder.Path();
    EXPECT_TRUE(ReadFollowedLists(f).empty());
    EXPECT_TRUE(FollowList(f, "/home/u/a.ovd"));
    EXPECT_TRUE(FollowList(f, "/home/u/b b.ovd"));
    // Following a list again succeeds but adds no second entry.
    EXPECT_TRUE(FollowList(f, "/home/u/a.ovd"));
    EXPECT_EQ(ReadFollowedLists(f), (std::vector<std::string>{"/home/u/a.ovd", "/home/u/b b.ovd"}));
    {
        // The lock lasts as long as this object, so the same question is answered with no after
        // the block. It is seen even from the process that holds it.
        const ListOpenLock held(f, "/home/u/a.ovd");
        ASSERT_TRUE(held.Held());
        EXPECT_TRUE(ListOpenInWindow(f, "/home/u/a.ovd"));
        EXPECT_FALSE(ListOpenInWindow(f, "/home/u/b b.ovd"));
    }
    EXPECT_FALSE(ListOpenInWindow(f, "/home/u/a.ovd"));
    EXPECT_TRUE(FollowNoList(f));
    // Clearing succeeds too when nothing is followed any more.
    EXPECT_TRUE(FollowNoList(f));
    EXPECT_TRUE(ReadFollowedLists(f).empty());
}

TEST(GivenRemindersTest, ListsLeaveTheFollowedOnesAndTheMissingOnesAreKeptWithTheirDay) {
    test::TempFolder folder;
    const std::string f = folder.Path();
    for (const char* path : {"/home/u/a.ovd", "/home/u/b b.ovd", "/home/u/c.ovd"}) {
        ASSERT_TRUE(FollowList(f, path));
    }
    // A path that was not followed is no failure and leaves the other entries and their order as
    // they are.
    EXPECT_TRUE(UnfollowLists(f, {"/home/u/b b.ovd", "/home/u/not followed.ovd"}));
    EXPECT_EQ(ReadFollowedLists(f), (std::vector<std::string>{"/home/u/a.ovd", "/home/u/c.ovd"}));
    EXPECT_TRUE(UnfollowLists(f, {"/home/u/a.ovd", "/home/u/c.ovd"}));
    EXPECT_TRUE(ReadFollowedLists(f).empty());
    EXPECT_FALSE(std::filesystem::exists(FollowedListsPath(f))) << "none left: no file";

    EXPECT_TRUE(ReadMissingLists(f).empty());
    // A third of a day has no exact decimal or binary form, so the text must carry enough digits
    // to give the same double again. The path with a space must come back unsplit.
    const std::vector<MissingList> missing{{"/mnt/share/a b.ovd", 46378.375, 12},
                                           {"/home/u/c.ovd", 46379.0 + 1.0 / 3, 0}};
    ASSERT_TRUE(WriteMissingLists(f, missing));
    EXPECT_EQ(ReadMissingLists(f), missing) << "the moment read back to the bit";
    // A damaged line (no count, a count that is no number, no path) is skipped.
    std::ofstream(f + "/followed-missing", std::ios::app)
        << "46380 /no/count.ovd\n46380 x /bad/count.ovd\n46380 3 \n46380 3\n";
    EXPECT_EQ(ReadMissingLists(f), missing);
    ASSERT_TRUE(WriteMissingLists(f, {}));
    EXPECT_TRUE(ReadMissingLists(f).empty());
    EXPECT_FALSE(std::filesystem::exists(f + "/followed-missing"));
}

TEST(GivenRemindersTest, APassedEventIsToldAsMissedOnceAndNotAfterItsAtTimeReminder) {
    test::TempFolder folder;
    GivenReminders record(folder.Path());
    const std::string reminded = "22.12.2026     08:10     Reminded$$";
    const std::string missed = "22.12.2026     08:20     Missed$$";
    // The fractions are times of day: .3 is 07:12, before both events, and .4 is 09:36, after
    // both.
    record.Claim({{GivenKind::AtTime, RecordMoment(reminded), EventTextHash(reminded)}}, 46378.3);
    // Only the early one given: still missed.
    record.Claim({{GivenKind::Early, RecordMoment(missed), EventTextHash(missed)}}, 46378.3);
    // The last record has no date to read; it is passed over and does not keep the others from
    // being judged.
    const std::vector<EventRecord> passed{reminded, missed, "garbage"};
    EXPECT_EQ(record.ClaimMissed(passed, 46378.4), std::vector<EventRecord>{missed});
    EXPECT_TRUE(GivenReminders(folder.Path()).ClaimMissed(passed, 46378.4).empty())
        << "told once, by whichever process asks first";
    // Asking for missed events counts as a run as well: the moment is 46378.4, not the 46378.3 of
    // the two claims.
    EXPECT_EQ(record.TakeLastRan(46378.5), std::optional<Moment>(46378.4));
}

}  // namespace
}  // namespace orvenda
