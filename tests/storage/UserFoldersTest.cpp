/*
 * Checks where the settings, autostart and state folders lie for a given environment, and when a
 * state folder may be used. The tests are tables of rows: EnvironmentValue sets HOME or an XDG
 * variable for a row or a whole test, the folder functions are asked, and the old values come back
 * at the end of the scope. The environment belongs to the whole process, so that restoring is what
 * keeps rows and tests apart. The last test also prepares real folders on disk and checks the mode
 * they end up with.
 */
#include "storage/UserFolders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "tests/storage/OtherUsers.h"
#include "tests/storage/TempFolder.h"

namespace orvenda {
namespace {

// Sets or clears an environment variable for one scope.
class EnvironmentValue {
  public:
    EnvironmentValue(const char* name, std::optional<std::string> value) : name_(name) {
        // The old value is copied, since setenv may free or overwrite the text that getenv points
        // to. An empty old_ means the variable was not set, and the destructor then unsets it
        // again.
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    ~EnvironmentValue() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

  private:
    // Kept as a pointer, so the name must outlive the object; the tests pass string literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(UserFoldersTest, TheConfigFolderFollowsXdgConfigHomeOrTheHome) {
    struct Case {
        const char* name;
        std::optional<std::string> xdg;
        std::string expected;
    };
    const Case cases[] = {
        {"XDG_CONFIG_HOME when it is absolute", "/srv/conf", "/srv/conf/"},
        {"a trailing slash is not doubled", "/srv/conf/", "/srv/conf/"},
        {"a relative XDG_CONFIG_HOME is ignored", "conf", "/home/anna/.config/"},
        {"an empty XDG_CONFIG_HOME is ignored", "", "/home/anna/.config/"},
        {"no XDG_CONFIG_HOME gives ~/.config", std::nullopt, "/home/anna/.config/"},
    };
    const EnvironmentValue home("HOME", "/home/anna");
    for (const Case& c : cases) {
        // Lives for one row, so a row with no value is not affected by the row before it. HOME
        // above stays the same for all rows.
        const EnvironmentValue xdg("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(UserConfigFolder(), c.expected) << c.name;
        EXPECT_EQ(UserSettingsFolder(), c.expected + "orvenda/") << c.name;
        EXPECT_EQ(UserAutostartFolder(), c.expected + "autostart/") << c.name;
    }
}

TEST(UserFoldersTest, WithoutHomeTheUserDatabaseGivesItAndNeverASharedFolder) {
    const passwd* pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    // Copied at once, because the entry getpwuid returns is in static storage that a later lookup
    // may overwrite.
    const std::string own = pw->pw_dir;
    struct Case {
        const char* name;
        std::optional<std::string> home;
        std::optional<std::string> xdgState;
        std::string state;
    };
    const Case cases[] = {
        {"XDG_STATE_HOME when it is absolute", "/home/anna", "/srv/st", "/srv/st/orvenda"},
        {"a relative XDG_STATE_HOME is ignored", "/home/anna", "st",
         "/home/anna/.local/state/orvenda"},
        {"no XDG_STATE_HOME gives ~/.local/state", "/home/anna", std::nullopt,
         "/home/anna/.local/state/orvenda"},
        {"no HOME: the user database's home", std::nullopt, std::nullopt,
         own + "/.local/state/orvenda"},
        {"an empty HOME: the same", "", std::nullopt, own + "/.local/state/orvenda"},
        {"a relative HOME: the same", "anna", std::nullopt, own + "/.local/state/orvenda"},
    };
    for (const Case& c : cases) {
        const EnvironmentValue home("HOME", c.home);
        const EnvironmentValue xdg("XDG_STATE_HOME", c.xdgState);
        const EnvironmentValue config("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ(UserStateFolder(), c.state) << c.name;
        // The expected folder follows HOME only when it is absolute. "/home/anna" gives
        // "/home/anna/.config/", while an unset, empty or relative HOME such as "anna" gives the
        // home from the user database.
        EXPECT_EQ(UserConfigFolder(),
                  (c.home && c.home->starts_with('/') ? *c.home : own) + "/.config/")
            << c.name;
    }
    // A user the database has no home for keeps no state at all.
    const std::string child = test::AsUser(54321, [] {
        ::unsetenv("HOME");
        ::unsetenv("XDG_STATE_HOME");
        return UserStateFolder() + "|" + PrivateStateFolder() + "|" +
               (StateFolderTrouble().empty() ? "silent" : "said");
    });
    // The result means something only if the test could switch users and the database has no entry
    // for this id. "||said" reads as: no state folder, no private folder, and a message that tells
    // why.
    if (test::RunningAsRoot() && ::getpwuid(54321) == nullptr) {
        EXPECT_EQ(child, "||said");
    }
}

TEST(UserFoldersTest, TheStateFolderIsUsedOnlyWhenItIsTheUsersOwnAndClosed) {
    test::TempFolder root;
    ::chmod(root.Path().c_str(), 0755);
    const EnvironmentValue xdg("XDG_STATE_HOME", root.Path("state"));
    const std::string folder = root.Path("state/orvenda");
    struct Case {
        const char* name;
        std::function<void()> make;
        bool existed;  // before the first look
        bool used;
        mode_t mode;  // of the folder afterwards, when used
        bool needsRoot;
    };
    const std::string elsewhere = root.Path("elsewhere");
    const Case cases[] = {
        {"missing: made private", [] {}, false, true, 0700, false},
        {"the user's own, open to all: closed", [&] { ::mkdir(folder.c_str(), 0777); }, true, true,
         0700, false},
        {"a link to a folder of the user's",
         [&] {
             ::mkdir(elsewhere.c_str(), 0700);
             ::symlink(elsewhere.c_str(), folder.c_str());
         },
         true, false, 0, false},
        {"a folder another user made first",
         [&] {
             ::mkdir(folder.c_str(), 0777);
             ::chown(folder.c_str(), test::kBob, test::kBob);
         },
         true, false, 0, true},
    };
    for (const Case& c : cases) {
        if (c.needsRoot && !test::RunningAsRoot()) {
            continue;
        }
        SCOPED_TRACE(c.name);
        // Both places are cleared before each row, as a link or folder left by the row before
        // would make `make` fail or change the case.
        std::filesystem::remove_all(root.Path("state"));
        std::filesystem::remove_all(elsewhere);
        ::mkdir(root.Path("state").c_str(), 0700);
        c.make();
        // This look must come before PrivateStateFolder, which creates a missing folder. In the
        // "missing" row nothing is found here, yet the next line gives the folder.
        EXPECT_EQ(ExistingPrivateStateFolder().empty(), !(c.existed && c.used));
        EXPECT_EQ(PrivateStateFolder(), c.used ? folder : std::string());
        EXPECT_EQ(StateFolderTrouble().empty(), c.used);
        struct stat info {};
        if (c.used) {
            // lstat looks at the name itself and would not follow a link. The mask 07777 takes in
            // the set-id and sticky bits too, so none of them may be left on the folder.
            ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, c.mode);
        }
    }
}

}  // namespace
}  // namespace orvenda
