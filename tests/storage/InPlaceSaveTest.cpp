// A save written in place survives a kill at any moment: the file is afterwards whole old, whole
// new, or given back whole through the record of the copy; no file planted by another user is
// written, waited on or followed.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "SyncCalls.h"
#include "storage/AtomicWrite.h"
#include "storage/FileIdentity.h"
#include "storage/ListFile.h"
#include "storage/SaveJournal.h"
#include "tests/storage/ChildRun.h"
#include "tests/storage/OtherUsers.h"
#include "tests/storage/TempFolder.h"

namespace orvenda {
namespace {

using test::AsUser;
using test::ErrorOf;
using test::kAlice;
using test::kBob;
using test::kShared;
using test::ReadBytes;
using test::RunningAsRoot;
using test::TempFolder;
using test::UserState;
using test::WriteBytes;

// A list of count records whose text says which list it is: several pieces of an in-place write.
RecordList Records(const std::string& tag, int count) {
    // The number makes each record differ from its neighbours. The tags "old" and "new" are
    // equally long, so equal counts give texts of equal size, and the bytes alone tell them apart.
    RecordList list;
    for (int i = 0; i < count; ++i) {
        list.push_back("01.01.2030     10:00     " + tag + " " + std::to_string(i) + "$$");
    }
    return list;
}

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    // A folder that does not exist gives an empty list instead of an exception, so a state folder
    // not yet made counts as empty. The names are sorted because a directory is read in no fixed
    // order.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// How an in-place save comes about, and where its copy of the old bytes then lies.
enum class Path { TwoNames, ReadOnlyFolder };

// Alice's list, saved in place by the path the row names.
class InPlaceSaveTest : public ::testing::Test {
  protected:
    // Needs root, because the tests change owners and act as other users. The temporary folder is
    // opened to 0755 so that those users can pass through it to the list.
    void SetUp() override {
        if (!RunningAsRoot()) {
            GTEST_SKIP() << "only the superuser can act as the other users";
        }
        ::chmod(folder_.Path().c_str(), 0755);
        lists_ = folder_.Path("lists");
        ASSERT_EQ(::mkdir(lists_.c_str(), 0755), 0);
        ASSERT_EQ(::chown(lists_.c_str(), kAlice, kAlice), 0);
        file_ = lists_ + "/list.ovd";
    }

    // The list with old as its bytes, in place for the path.
    void Prepare(Path path, const RecordList& old) {
        // Rows of one test share the fixture, so the lists folder is built anew each time. The
        // state folder is not touched here: what a row leaves there is still present in the next
        // one.
        std::filesystem::remove_all(lists_);
        ASSERT_EQ(::mkdir(lists_.c_str(), 0755), 0);
        ASSERT_EQ(::chown(lists_.c_str(), kAlice, kAlice), 0);
        WriteBytes(file_, FormatListText(old));
        ASSERT_EQ(::chown(file_.c_str(), kAlice, kAlice), 0);
        ASSERT_EQ(::chmod(file_.c_str(), 0600), 0);
        if (path == Path::TwoNames) {
            // A rename over the list would leave the second name with the old file. Both names
            // must keep showing the same bytes, so the save has to write in place.
            ASSERT_EQ(::link(file_.c_str(), (lists_ + "/other name.ovd").c_str()), 0);
        } else {
            // Alice still owns the file itself and may write its bytes, but neither a temporary
            // file nor a copy can be made beside it.
            ASSERT_EQ(::chown(lists_.c_str(), 0, 0), 0);  // root's: Alice may not add a file
        }
    }

    // Saves list as Alice; stop, when given, is where the save kills itself.
    std::string Save(const RecordList& list, std::function<bool(SaveStep)> stop = {}) {
        // The work runs in a child process, so SIGKILL ends only the child and comes back as the
        // text "killed by signal 9". The hook, and any counter it raises, change only in the
        // child's copy of memory.
        return AsUser(kAlice, state_, [&] {
            if (stop) {
                SetSaveStepHook([&](SaveStep at) {
                    if (stop(at)) {
                        ::raise(SIGKILL);
                    }
                });
            }
            return ErrorOf([&] { WriteListFile(file_, list); });
        });
    }

    // As Alice: what opening the list would ask about, and the file after answering "Да".
    std::string FindAndRestore() {
        // Gives "nothing to ask", "restored" or the text of the error. Looking and restoring
        // happen in a new process that knows the killed save only by what it left on disk.
        return AsUser(kAlice, state_, [&] {
            const auto save = FindInterruptedSave(file_);
            if (!save) {
                return std::string("nothing to ask");
            }
            const std::string error = ErrorOf([&] { RestoreInterruptedSave(*save); });
            return error == "no error" ? "restored" : error;
        });
    }

    // What is left once the list and its second name are taken out: copies and temporary files
    // that a finished save must not leave.
    std::vector<std::string> LeftBeside() const {
        std::vector<std::string> names = NamesIn(lists_);
        std::erase(names, "list.ovd");
        std::erase(names, "other name.ovd");
        return names;
    }

    TempFolder folder_;
    // Alice's own state folder. The record of a copy lies in its Orvenda() folder, and so does the
    // copy itself when the list's folder cannot take it.
    UserState state_{kAlice};
    std::string lists_;
    std::string file_;
};

const Path kPaths[] = {Path::TwoNames, Path::ReadOnlyFolder};

const char* NameOf(Path path) {
    return path == Path::TwoNames ? "a file with two names" : "a file in a read-only folder";
}

TEST_F(InPlaceSaveTest, AKillAtTheFirstChangeIsUndoneThroughTheCopy) {
    const RecordList old = Records("old", 6000);  // about 240 KB: several pieces
    // The new text is shorter than the old, so a save cut after its first piece leaves new bytes
    // followed by old ones.
    const RecordList next = Records("new", 4000);
    for (const Path path : kPaths) {
        SCOPED_TRACE(NameOf(path));
        Prepare(path, old);
        // The && in the hook counts only the PieceWritten steps, so the save dies right after the
        // first piece.
        int pieces = 0;
        EXPECT_EQ(
            Save(next, [&](SaveStep at) { return at == SaveStep::PieceWritten && ++pieces == 1; }),
            "killed by signal 9");
        const std::string partial = ReadBytes(file_);
        EXPECT_NE(partial, FormatListText(old));
        EXPECT_NE(partial, FormatListText(next));
        // The copy lies beside the file where the folder takes it, else in the state folder.
        const std::vector<std::string> stateNames = NamesIn(state_.Orvenda());
        const auto copies = std::count_if(stateNames.begin(), stateNames.end(),
                                          [](auto& n) { return n.ends_with(".bak"); });
        const auto records = std::count_if(stateNames.begin(), stateNames.end(),
                                           [](auto& n) { return n.ends_with(".record"); });
        // There is one record on either path; only the place of the copy differs.
        EXPECT_EQ(records, 1);
        EXPECT_EQ(copies, path == Path::TwoNames ? 0 : 1);
        EXPECT_EQ(LeftBeside().size(), path == Path::TwoNames ? 1u : 0u);

        EXPECT_EQ(FindAndRestore(), "restored");
        EXPECT_EQ(ReadBytes(file_), FormatListText(old));
        // Restoring ends the matter: a second look finds nothing, and the copy and the record are
        // both gone.
        EXPECT_EQ(FindAndRestore(), "nothing to ask");
        EXPECT_THAT(LeftBeside(), ::testing::IsEmpty());
        EXPECT_THAT(NamesIn(state_.Orvenda()), ::testing::IsEmpty());
    }
}

TEST_F(InPlaceSaveTest, AKillBeforeAnyChangeOrAfterTheLastAsksNothing) {
    const RecordList old = Records("old", 3000);
    const RecordList next = Records("new", 3000);
    struct Row {
        const char* name;
        std::function<bool(SaveStep)> stop;
        // A reference to old or next, which outlive the rows.
        const RecordList& after;
    };
    // Declared outside the rows because the second one's hook counts through a reference to it.
    // The 3000 records go out in two pieces, so stopping at the second leaves the whole new text
    // in the file.
    int pieces = 0;
    const Row rows[] = {
        {"copy kept, nothing written", [](SaveStep at) { return at == SaveStep::CopyKept; }, old},
        {"every piece written",
         [&](SaveStep at) { return at == SaveStep::PieceWritten && ++pieces == 2; }, next},
    };
    for (const Path path : kPaths) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(NameOf(path)) + ", " + row.name);
            Prepare(path, old);
            pieces = 0;
            EXPECT_EQ(Save(next, row.stop), "killed by signal 9");
            // Both rows leave a whole file, old or new, which is why there is nothing to ask
            // although the save never finished.
            ASSERT_EQ(ReadBytes(file_), FormatListText(row.after));
            EXPECT_EQ(FindAndRestore(), "nothing to ask");
            // The look itself has to leave the state folder empty, since nothing else runs between
            // the kill and this check.
            EXPECT_THAT(NamesIn(state_.Orvenda()), ::testing::IsEmpty());
            // What the kill left beside the file goes with the next save.
            EXPECT_EQ(Save(next), "no error");
            EXPECT_THAT(LeftBeside(), ::testing::IsEmpty());
        }
    }
}

TEST_F(InPlaceSaveTest, AFilePartialFromAKilledSaveIsNeverTakenForTheOldBytes) {
    const RecordList old = Records("old", 6000);
    for (const Path path : kPaths) {
        SCOPED_TRACE(NameOf(path));
        Prepare(path, old);
        // The second save starts on a file that the first left partial. If it took those bytes for
        // the old ones and replaced the copy with them, the original list would be lost.
        for (const char* tag : {"first", "second"}) {
            int pieces = 0;
            EXPECT_EQ(
                Save(Records(tag, 4000),
                     [&](SaveStep at) { return at == SaveStep::PieceWritten && ++pieces == 1; }),
                "killed by signal 9");
        }
        EXPECT_EQ(FindAndRestore(), "restored");
        EXPECT_EQ(ReadBytes(file_), FormatListText(old));
        // Opened as it is instead ("Нет"): a save that goes through ends the matter.
        int pieces = 0;
        // Killed again, so that the next save starts on a partial file with a copy still waiting.
        Save(Records("third", 4000),
             [&](SaveStep at) { return at == SaveStep::PieceWritten && ++pieces == 1; });
        // This save completes, so the file is whole again and the copy from before must not be
        // offered any more.
        EXPECT_EQ(Save(Records("fourth", 10)), "no error");
        EXPECT_EQ(FindAndRestore(), "nothing to ask");
        EXPECT_EQ(ReadBytes(file_), FormatListText(Records("fourth", 10)));
        EXPECT_THAT(LeftBeside(), ::testing::IsEmpty());
    }
}

TEST_F(InPlaceSaveTest, KilledAtRandomMomentsTheFileIsWholeOrGivenBackWhole) {
    const std::string a = FormatListText(Records("a", 60000));  // many pieces: a long window
    const std::string b = FormatListText(Records("b", 40000));
    // The fixed seed repeats the same waits in each run, though where in a save the kill lands
    // still depends on the machine.
    std::mt19937 random(20260101);
    for (const Path path : kPaths) {
        SCOPED_TRACE(NameOf(path));
        Prepare(path, Records("a", 60000));
        // Only reported as a property of the test and not checked, since chance decides how many
        // kills land inside a write.
        int asked = 0;
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(round);
            // Forked here and not through Save, because the parent needs the child's number to
            // kill it from outside after 1 to 120 ms.
            const pid_t saver = ::fork();
            if (saver == 0) {
                const gid_t groups[] = {kShared};
                // The groups go first and the user last: once the user is changed, the process may
                // no longer change its groups.
                if (::setgroups(1, groups) != 0 || ::setgid(kAlice) != 0 || ::setuid(kAlice) != 0) {
                    ::_exit(1);
                }
                ::setenv("XDG_STATE_HOME", state_.Path().c_str(), 1);
                // The loop has no end of its own; it starts with b because the file first holds a.
                // A save that throws leaves with status 2, which the check for a signal below then
                // reports.
                for (int i = 0;; ++i) {
                    try {
                        WriteListFile(file_, ParseListText(i % 2 == 0 ? b : a));
                    } catch (...) {
                        ::_exit(2);
                    }
                }
            }
            ::usleep(std::uniform_int_distribution<useconds_t>(1000, 120000)(random));
            ::kill(saver, SIGKILL);
            int status = 0;
            ::waitpid(saver, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped by itself: " << status;
            const std::string found = FindAndRestore();
            ASSERT_TRUE(found == "restored" || found == "nothing to ask") << found;
            asked += found == "restored";
            const std::string now = ReadBytes(file_);
            // Either text is right, since the saver turns from one to the other and the kill may
            // fall in any of its saves. The next round starts from whatever this one leaves.
            ASSERT_TRUE(now == a || now == b) << "a file of " << now.size() << " bytes";
        }
        EXPECT_EQ(Save(Records("last", 1)), "no error");
        EXPECT_THAT(LeftBeside(), ::testing::IsEmpty());
        EXPECT_THAT(NamesIn(state_.Orvenda()), ::testing::IsEmpty());
        RecordProperty(std::string("asked_") + (path == Path::TwoNames ? "two" : "ro"), asked);
    }
}

TEST_F(InPlaceSaveTest, AFailedSaveKeepsItsCopyUnlessTheOldBytesAreBackForGood) {
    // About 3.5 KB of records: small enough for the copy to be written under the 64 KB limit set
    // below, but too large to be put back under the 1 KB one. The new text, near 300 KB, passes
    // the first limit partway.
    const RecordList old = Records("old", 100);  // about 4 KB
    const RecordList next = Records("new", 8000);
    struct Row {
        const char* name;
        bool restoringFails;
    };
    const Row rows[] = {{"the old bytes put back", false}, {"putting them back fails too", true}};
    for (const Path path : kPaths) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(NameOf(path)) + ", " + row.name);
            Prepare(path, old);
            // The limits and the ignored signal belong to the child alone, so the later restoring
            // runs without them. With SIGXFSZ ignored, a write beyond the limit returns an error
            // instead of ending the process.
            const std::string error = AsUser(kAlice, state_, [&] {
                ::signal(SIGXFSZ, SIG_IGN);
                // Real writes that fail: beyond the limit the disk takes no byte.
                rlimit limit{64 * 1024, RLIM_INFINITY};
                ::setrlimit(RLIMIT_FSIZE, &limit);
                // The limit drops only when the save begins to put the old bytes back, so in that
                // row both the save and its own repair fail.
                SetSaveStepHook([&](SaveStep at) {
                    if (at == SaveStep::Restoring && row.restoringFails) {
                        rlimit none{1024, RLIM_INFINITY};
                        ::setrlimit(RLIMIT_FSIZE, &none);
                    }
                });
                return ErrorOf([&] { WriteListFile(file_, next); });
            });
            // Both rows report the failed write; whether the repair worked shows only in the file
            // and in what is offered next.
            EXPECT_EQ(error, "Stream write error");
            if (row.restoringFails) {
                // The repair failed, so the copy and its record must still be there for the next
                // opening to use.
                EXPECT_NE(ReadBytes(file_), FormatListText(old));
                EXPECT_EQ(FindAndRestore(), "restored");
            } else {
                EXPECT_EQ(FindAndRestore(), "nothing to ask");
                EXPECT_THAT(NamesIn(state_.Orvenda()), ::testing::IsEmpty());
            }
            EXPECT_EQ(ReadBytes(file_), FormatListText(old));
            EXPECT_THAT(LeftBeside(), ::testing::IsEmpty());
        }
    }
}

// Where a save in progress is looked at from: inside the save itself, or from another process.
enum class Looker { ThisProcess, OtherProcess };

TEST_F(InPlaceSaveTest, ASaveStillRunningIsNeverOfferedAsCutShort) {
    const RecordList old = Records("old", 6000);
    const RecordList next = Records("new", 4000);
    struct Row {
        const char* name;
        bool overPartial;  // a killed save left the file partial before this one
        Looker looker;
    };
    const Row rows[] = {
        {"a first save, seen by itself", false, Looker::ThisProcess},
        {"a first save, seen by another process", false, Looker::OtherProcess},
        {"a save over a partial file, seen by itself", true, Looker::ThisProcess},
        {"a save over a partial file, seen by another process", true, Looker::OtherProcess},
    };
    // Used as the stop of a save, this kills it at its first piece.
    const auto firstPiece = [](SaveStep at) { return at == SaveStep::PieceWritten; };
    for (const Path path : kPaths) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(NameOf(path)) + ", " + row.name);
            Prepare(path, old);
            if (row.overPartial) {
                ASSERT_EQ(Save(Records("killed", 4000), firstPiece), "killed by signal 9");
            }
            if (row.looker == Looker::ThisProcess) {
                EXPECT_EQ(AsUser(kAlice, state_,
                                 [&] {
                                     // Stays "not looked" if the hook never ran, so a save that
                                     // skipped the step cannot pass. Only the first piece sets it.
                                     std::string seen = "not looked";
                                     SetSaveStepHook([&](SaveStep at) {
                                         if (at == SaveStep::PieceWritten && seen == "not looked") {
                                             // Asked from inside the running save: a save of the
                                             // same process must be known as running too, not only
                                             // one held by another process.
                                             seen = FindInterruptedSave(file_) ? "offered"
                                                                               : "not offered";
                                         }
                                     });
                                     return ErrorOf([&] { WriteListFile(file_, next); }) + ", " +
                                            seen;
                                 }),
                          "no error, not offered");
                EXPECT_EQ(ReadBytes(file_), FormatListText(next));
                continue;
            }
            // The saver stops after its first piece and waits there until it is killed.
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            const pid_t saver = ::fork();
            if (saver == 0) {
                const gid_t groups[] = {kShared};
                if (::setgroups(1, groups) != 0 || ::setgid(kAlice) != 0 || ::setuid(kAlice) != 0) {
                    ::_exit(1);
                }
                ::setenv("XDG_STATE_HOME", state_.Path().c_str(), 1);
                SetSaveStepHook([&](SaveStep at) {
                    if (at == SaveStep::PieceWritten) {
                        (void)!::write(ready[1], "x", 1);
                        ::pause();
                    }
                });
                WriteListFile(file_, next);
                ::_exit(0);
            }
            ::close(ready[1]);
            char x = 0;
            // The parent has closed its own writing end, so a saver that ends early makes this
            // read return 0 instead of waiting without end.
            ASSERT_EQ(::read(ready[0], &x, 1), 1);
            ::close(ready[0]);
            // Had the running save been offered, this call would have written the old bytes back
            // underneath it.
            EXPECT_EQ(FindAndRestore(), "nothing to ask");
            // Read before the kill, while the saver is paused, so it shows the file as the look
            // above found it.
            const std::string during = ReadBytes(file_);
            ::kill(saver, SIGKILL);
            ::waitpid(saver, nullptr, 0);
            EXPECT_NE(during, FormatListText(old)) << "the save had begun to write";
            // Killed, it is a save cut short.
            EXPECT_EQ(FindAndRestore(), "restored");
            // The original list comes back even in the rows where an earlier killed save had
            // already left the file partial.
            EXPECT_EQ(ReadBytes(file_), FormatListText(old));
        }
    }
}

TEST_F(InPlaceSaveTest, ACopyOnlyTheStateFolderCanTakeIsNeverWithoutItsRecord) {
    const RecordList old = Records("old", 100);
    const RecordList next = Records("new", 100);
    struct Row {
        const char* name;
        // Returns nothing, as the ASSERT macros inside need; a failed one leaves only this
        // function and not the test.
        std::function<void()> spoil;
    };
    const Row rows[] = {
        {"its record cannot be written",
         [&] {
             ASSERT_EQ(::mkdir(state_.Orvenda().c_str(), 0700), 0);
             const std::string record = SaveRecordPath(file_, state_.Orvenda());
             ASSERT_EQ(::mkdir(record.c_str(), 0700), 0);  // a rename cannot replace a folder
             ASSERT_EQ(::chown(state_.Orvenda().c_str(), kAlice, kAlice), 0);
             ASSERT_EQ(::chown(record.c_str(), kAlice, kAlice), 0);
         }},
        {"the state folder is not the user's own",
         [&] {
             // Alice has to refuse a state folder whose owner is Bob, whatever its mode would let
             // her write.
             ASSERT_EQ(::mkdir(state_.Orvenda().c_str(), 0777), 0);
             ASSERT_EQ(::chown(state_.Orvenda().c_str(), kBob, kBob), 0);
         }},
    };
    for (const Path path : kPaths) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(NameOf(path)) + ", " + row.name);
            Prepare(path, old);
            // Each row makes the state folder itself, so the one left by the row before has to go
            // first.
            std::filesystem::remove_all(state_.Orvenda());
            row.spoil();
            const std::string error = Save(next);
            if (path == Path::TwoNames) {
                // The copy beside the file keeps the old bytes: the save goes ahead.
                EXPECT_EQ(error, "no error");
                EXPECT_EQ(ReadBytes(file_), FormatListText(next));
            } else {
                // With no place for a recorded copy the save is refused before the file changes,
                // so the old bytes are still whole.
                EXPECT_EQ(error, "Cannot create file \"" + file_ +
                                     "\". Не удалось сохранить копию прежнего содержимого файла");
                EXPECT_EQ(ReadBytes(file_), FormatListText(old));
            }
            EXPECT_THAT(LeftBeside(), ::testing::IsEmpty());
            const std::vector<std::string> names = NamesIn(state_.Orvenda());
            // A copy without a record could not be found again, so none may stay in the state
            // folder.
            EXPECT_EQ(std::count_if(names.begin(), names.end(),
                                    [](const std::string& n) { return n.ends_with(".bak"); }),
                      0);
        }
    }
}

TEST_F(InPlaceSaveTest, TheCopyAndItsRecordAreSyncedBeforeTheFirstByteChanges) {
    const RecordList old = Records("old", 3000);
    const RecordList next = Records("new", 3000);
    for (const Path path : kPaths) {
        SCOPED_TRACE(NameOf(path));
        Prepare(path, old);
        // Each sync of the save as one letter: c the copy, r its record, f the file with its new
        // bytes, d a folder; "|" where the file's first byte has changed.
        const std::string order = AsUser(kAlice, state_, [&] {
            // Collected and judged in the child, because the save runs there; only the finished
            // string goes back to the test.
            std::vector<test::SyncCall> calls;
            {
                test::SyncWatch watch(file_);
                WriteListFile(file_, next);
                calls = watch.Calls();
            }
            std::string out;
            bool changed = false;
            for (const test::SyncCall& call : calls) {
                // The mark goes in once, before the first sync at which the list no longer holds
                // its old bytes. A sync to the left of it therefore ran while the file was still
                // whole.
                if (!changed && call.watchedBytes != FormatListText(old)) {
                    changed = true;
                    out += '|';
                }
                // Files are told apart by what they hold at the sync. Anything unexpected becomes
                // a question mark, which makes the comparison below fail.
                out += call.folder                                  ? 'd'
                       : call.bytes == FormatListText(old)          ? 'c'
                       : call.bytes.starts_with("orvenda save 1\n") ? 'r'
                       : call.bytes == FormatListText(next)         ? 'f'
                                                                    : '?';
            }
            return out;
        });
        // The copy and its folder, the record and its folder, then the new bytes; at last the
        // removal of the copy and of the record, each made durable.
        EXPECT_EQ(order, "cdrd|fdd");
        EXPECT_EQ(ReadBytes(file_), FormatListText(next));
    }
}

// Files another user placed where our scratch files go, and names taken before the save.
class PlantedFilesTest : public InPlaceSaveTest {};

TEST_F(PlantedFilesTest, AreNeitherWrittenNorWaitedOnNorFollowed) {
    // A folder both may write, so Bob can plant files in it.
    ASSERT_EQ(::chown(lists_.c_str(), 0, kShared), 0);
    // The shared group may write here, so Alice can add her scratch files and Bob his.
    ASSERT_EQ(::chmod(lists_.c_str(), 0770), 0);
    // Belongs to Alice, so her save would be able to overwrite it if it followed a planted link
    // that points here.
    const std::string secret = folder_.Path("alice-secret.ovd");
    WriteBytes(secret, "alice's other list\r\n");
    ASSERT_EQ(::chown(secret.c_str(), kAlice, kAlice), 0);
    // Lies outside the lists folder and gets a second name inside it, so bytes written through
    // that name would end up in a file Bob keeps.
    const std::string bobs = folder_.Path("bob.keep");
    struct Plant {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    // An empty file or a hard link would take Alice's bytes, a pipe could hold up a process that
    // opens it, and a symbolic link leads to another file of hers.
    const Plant plants[] = {
        {"a regular file open to all",
         [](const std::string& p) {
             WriteBytes(p, "");
             ::chmod(p.c_str(), 0666);
         }},
        {"a hard link to a file of Bob's",
         [&](const std::string& p) {
             WriteBytes(bobs, "");
             ::chown(bobs.c_str(), kBob, kBob);
             ::chmod(bobs.c_str(), 0666);
             ::link(bobs.c_str(), p.c_str());
         }},
        {"a pipe", [](const std::string& p) { ::mkfifo(p.c_str(), 0666); }},
        {"a link to Alice's other list",
         [&](const std::string& p) { ::symlink(secret.c_str(), p.c_str()); }},
    };
    const std::string list = lists_ + "/list.ovd";
    struct Taken {
        const char* name;
        int names;  // how many names the save is given, each planted before it
        bool inPlace;
        std::string error;
    };
    // With 3 names the fourth one handed out is free. With 1000 the save gives up while it is
    // still being handed taken names; a rename then fails, while a save in place has the state
    // folder to turn to.
    const Taken takens[] = {
        {"the old backup name only", 0, true, "no error"},
        {"the first names of a save by rename", 3, false, "no error"},
        {"the first names of a save in place", 3, true, "no error"},
        {"every name of a save by rename", 1000, false,
         "Cannot create file \"" + list + "\". Не удалось выбрать свободное имя временного файла"},
        // The copy then goes to the state folder.
        {"every name of a save in place", 1000, true, "no error"},
    };
    for (const Plant& plant : plants) {
        for (const Taken& taken : takens) {
            SCOPED_TRACE(std::string(plant.name) + ", " + taken.name);
            // Clears the plants of the row before as well; removing a symbolic link takes away the
            // link and not what it points to.
            for (const auto& name : NamesIn(lists_)) {
                std::filesystem::remove(lists_ + "/" + name);
            }
            WriteBytes(list, "alice's old bytes\r\n");
            ASSERT_EQ(::chown(list.c_str(), kAlice, kShared), 0);
            ASSERT_EQ(::chmod(list.c_str(), 0600), 0);
            // The second name is what forces the save to write in place; without it the save goes
            // by rename.
            if (taken.inPlace) {
                ASSERT_EQ(::link(list.c_str(), (lists_ + "/other name.ovd").c_str()), 0);
            }
            // Bob's plants: the name the backup had, and the names this save will be given.
            std::vector<std::string> planted = {list + "~"};
            // Sixteen hexadecimal digits and the closing zero fill the 17 characters: nameOf(1) is
            // "0000000000000001".
            const auto nameOf = [](int i) {
                char text[17];
                std::snprintf(text, sizeof text, "%016x", i);
                return std::string(text);
            };
            // Three numbers are enough even for 1000 names, since the source below repeats them.
            // Each is planted in both forms, the temporary file of a rename and the copy of a save
            // in place.
            for (int i = 0; i < std::min(taken.names, 3); ++i) {
                planted.push_back(TemporaryNameFor(list, nameOf(i)));
                planted.push_back(CopyNameFor(list, nameOf(i)));
            }
            for (const std::string& p : planted) {
                // The owner is set with lchown afterwards, so that for a symbolic link the link
                // becomes Bob's and Alice's file keeps its owner.
                plant.make(p);
                ::lchown(p.c_str(), kBob, kBob);
            }
            const std::string error = AsUser(
                kAlice, state_,
                [&] {
                    int given = 0;
                    // With 0 names the save picks its own, and only the planted name with the
                    // tilde is in its folder.
                    if (taken.names > 0) {
                        SetScratchNameSource([&] {
                            // The three planted names over and over, then free ones.
                            const int i = given++;
                            // For 3 names, i runs 0, 1, 2 through the planted ones, and i = 3
                            // gives nameOf(103), which nobody has taken.
                            return i < taken.names ? nameOf(i % 3) : nameOf(100 + i);
                        });
                    }
                    return ErrorOf([&] { WriteListFile(list, {"alice's new bytes"}); });
                },
                5);
            EXPECT_EQ(error, taken.error);
            EXPECT_EQ(ReadBytes(list), taken.error == "no error" ? "alice's new bytes\r\n"
                                                                 : "alice's old bytes\r\n");
            EXPECT_EQ(ReadBytes(secret), "alice's other list\r\n");
            for (const std::string& p : planted) {
                struct stat info {};
                // Looks at the planted entry itself, not through a link. It must still exist and
                // still be Bob's: replacing or removing it would also be wrong.
                ASSERT_EQ(::lstat(p.c_str(), &info), 0) << p;
                EXPECT_EQ(info.st_uid, kBob);
                // Covers the regular file and the hard link, both planted empty; any size above 0
                // means the save wrote into them.
                if (S_ISREG(info.st_mode)) {
                    EXPECT_EQ(info.st_size, 0) << "Alice's bytes went into " << p;
                }
            }
            EXPECT_THAT(NamesIn(state_.Orvenda()), ::testing::IsEmpty());
        }
    }
}

TEST(FileChangedSinceTest, TheSameSizeInTheSameSecondWithOtherBytesIsAChange) {
    TempFolder folder;
    const std::string path = folder.Path("list.ovd");
    WriteListFile(path, {"first"});
    FileIdentity seen;
    // Fills seen with the file as it was read, the state that both rows are compared against.
    ReadListStore(path, {}, &seen);
    struct Row {
        const char* name;
        std::string bytes;
        bool changed;
    };
    // Both texts are 7 bytes with the line end, so the size cannot tell them apart from the first
    // one.
    const Row rows[] = {
        {"other bytes of the same size", "FIRST\r\n", true},
        {"the same bytes written again", "first\r\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Writing sets a new time, so the chosen time has to be put on after it. The remainder
        // keeps the nanoseconds in range: 999999999 becomes 0 while the second stays the same.
        WriteBytes(path, row.bytes);
        // The same second, other nanoseconds: only the bytes can tell.
        const timespec times[2] = {
            {seen.modifiedSeconds, (seen.modifiedNanoseconds + 1) % 1000000000},
            {seen.modifiedSeconds, (seen.modifiedNanoseconds + 1) % 1000000000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        // A new time with the same bytes is no change, and other bytes are one, so neither the
        // time nor the size may decide alone.
        EXPECT_EQ(FileChangedSince(path, seen), row.changed);
    }
}

}  // namespace
}  // namespace orvenda
