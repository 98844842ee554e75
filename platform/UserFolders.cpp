#include "platform/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace orvenda {
namespace {

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return home;
    }
    // A session without HOME (a service, su without -l) still has a home in the user database.
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return pw->pw_dir;
    }
    return "/tmp";
}

std::string withSlash(std::string path) {
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path;
}

}  // namespace

std::string UserConfigFolder() {
    // A relative XDG_CONFIG_HOME is invalid and is to be ignored.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        return withSlash(config);
    }
    return withSlash(homeFolder()) + ".config/";
}

std::string UserSettingsFolder() {
    return UserConfigFolder() + "orvenda/";
}

std::string UserAutostartFolder() {
    return UserConfigFolder() + "autostart/";
}

}  // namespace orvenda
