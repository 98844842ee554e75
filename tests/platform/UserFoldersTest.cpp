/*
 * Checks how the configuration folder is worked out from XDG_CONFIG_HOME and HOME, and that the
 * settings and autostart folders lie under it. The variables are set through a scoped object that
 * puts the former values back, so the cases do not affect each other or later tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/UserFolders.h"

namespace orvenda {
namespace {

// Sets or clears an environment variable for one scope.
class EnvironmentValue {
  public:
    // The old value is copied before the change, because setenv may invalidate the pointer getenv
    // gave. An absent value unsets the variable, which differs from setting it to an empty string.
    EnvironmentValue(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    ~EnvironmentValue() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

  private:
    // The pointer is kept without a copy, so the name must outlive the object, as a string literal
    // does.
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
        const EnvironmentValue xdg("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(UserConfigFolder(), c.expected) << c.name;
        EXPECT_EQ(UserSettingsFolder(), c.expected + "orvenda/") << c.name;
        EXPECT_EQ(UserAutostartFolder(), c.expected + "autostart/") << c.name;
    }
}

}  // namespace
}  // namespace orvenda
