// A list's companion put beside it by another user, where everyone may write: it receives none
// of the list's series and gives none to it, while the list itself is saved; a companion of the
// list's own owner still goes with a list shared in a team.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/Conversions.h"
#include "storage/ListFile.h"
#include "storage/RepeatFile.h"
#include "tests/storage/ChildRun.h"
#include "tests/storage/OtherUsers.h"
#include "tests/storage/TempFolder.h"

namespace orvenda {
namespace {

using test::AsUser;
using test::ErrorOf;
using test::kAlice;
using test::kBob;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

// The owner of the planted files, a third user beside kAlice and kBob; no child runs as him.
constexpr uid_t kNobody = 65534;
// Serves both as the list's record and as the first event of the series, so its words can be
// looked for in either file.
const std::string kSecret = "05.01.2027     10:00     Secret meeting$$phone 555";

SeriesList SecretSeries() {
    RepeatSeries weekly;
    weekly.first = kSecret;
    weekly.rule.frequency = RepeatFrequency::Weekly;
    // One bit set means one weekday, so the series has a single event a week.
    weekly.rule.weekdays = 1u << 1;
    weekly.through = EncodeDate(2027, 3, 1);
    return {weekly};
}

// lstat gives the owner of a link rather than of its target. If it fails, the zeroed st_uid reads
// as root, which is not kNobody, so the check below fails too. The word struct is needed because
// the function stat hides the type's name.
struct stat StatOf(const std::string& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info;
}

TEST(PlantedCompanionTest, AnotherUsersCompanionReceivesNothingAndTheListIsSaved) {
    // Both chown to another user and the setuid in AsUser need root.
    if (!test::RunningAsRoot()) {
        GTEST_SKIP() << "only the superuser can act as the other users";
    }
    // The other users must be able to pass through this folder to reach the shared one; 0755 lets
    // them do that without writing here.
    TempFolder root;
    ::chmod(root.Path().c_str(), 0755);
    const std::string shared = root.Path("shared");  // like /tmp: everyone writes, sticky
    const std::string list = shared + "/list.ovd";
    const std::string companion = RepeatFilePath(list);
    const std::string theirs = shared + "/theirs";
    struct Row {
        const char* name;
        uid_t listOwner;  // who saved the list first
        std::function<void()> plant;
        std::string error;  // of the companion's write; the list's is always none
    };
    const auto planted = [&](uid_t owner) {
        // owner is captured by value: the row calls this lambda long after planted has returned,
        // when a reference to its parameter would dangle.
        return [&, owner] {
            WriteBytes(companion, "");
            ASSERT_EQ(::chown(companion.c_str(), owner, owner), 0);
            // With 0666 the permission bits would let Alice write, so it is the ownership that has
            // to stop the save.
            ASSERT_EQ(::chmod(companion.c_str(), 0666), 0);
        };
    };
    const Row rows[] = {
        {"a file another user left open to all", kAlice, planted(kNobody),
         "Cannot create file \"" + companion + "\". Файл принадлежит другому пользователю"},
        {"another user's link to a file of his", kAlice,
         [&] {
             WriteBytes(theirs, "");
             ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
             ASSERT_EQ(::chmod(theirs.c_str(), 0666), 0);
             ASSERT_EQ(::symlink(theirs.c_str(), companion.c_str()), 0);
             // lchown changes the link itself. chown would follow it to the target, and the link
             // would stay root's.
             ASSERT_EQ(::lchown(companion.c_str(), kNobody, kNobody), 0);
         },
         "Cannot create file \"" + companion +
             "\". Ссылка в общей папке принадлежит другому пользователю"},
        {"the saver's own companion", kAlice, planted(kAlice), "no error"},
        {"the companion of a teammate's list, his too", kBob, planted(kBob), "no error"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts without the list and companion of the row before.
        std::filesystem::remove_all(shared);
        ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
        // mkdir's mode is cut by the umask, so the exact one is set here. In a sticky folder only
        // a file's owner, the folder's owner or root may remove or rename it.
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        // Saving in a child of that user is what makes the list his own.
        EXPECT_EQ(AsUser(row.listOwner, [&] { return ErrorOf([&] { WriteListFile(list, {}); }); }),
                  "no error");
        ASSERT_EQ(::chmod(list.c_str(), 0666), 0);  // open to the team
        // Planted between the two saves, so that the companion is already there when Alice makes
        // hers.
        row.plant();
        // Only text returns from the child, so the three results are joined with a bar. The third
        // row, for example, gives "no error|no error|read".
        const std::string written = AsUser(kAlice, [&] {
            const std::string listError = ErrorOf([&] { WriteListFile(list, {kSecret}); });
            const std::string companionError =
                ErrorOf([&] { WriteRepeatFile(list, SecretSeries(), 1, 7, true); });
            // The numbers 1 and 7 are those passed to the write, so a companion that was written
            // is expected to fit.
            const RepeatFileState read = ReadRepeatFile(list, 1, 7);
            return listError + "|" + companionError + "|" +
                   (read.kind == RepeatFileState::Kind::Fits ? "read" : read.message);
        });
        const bool refused = row.error != "no error";
        const std::string told = "Файл повторений «" + companion +
                                 "» принадлежит другому пользователю. Список открыт без "
                                 "повторений: события серий остались в нём обычными записями";
        // Through a link too, the file it names is another user's.
        const std::string readBack = refused ? told : "read";
        EXPECT_EQ(written, "no error|" + row.error + "|" + readBack);
        EXPECT_EQ(ReadBytes(list), kSecret + "\r\n") << "the list itself is saved";
        if (refused) {
            EXPECT_EQ(ReadBytes(companion), "") << "the series went into another user's file";
            // The name must still belong to the other user: Alice has not put a file of her own in
            // place of his file or link.
            EXPECT_EQ(StatOf(companion).st_uid, kNobody);
        } else {
            // Shows that the series does reach an accepted companion, so the empty one above is
            // due to the refusal.
            EXPECT_NE(ReadBytes(companion).find("Secret meeting"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace orvenda
