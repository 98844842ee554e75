#include "storage/UserFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace orvenda {
namespace {

std::string withSlash(std::string path) {
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path;
}

// The folder as a private folder of the user's: not a link, owned by the user, closed to the
// others (closed now if it was open and is ours); empty when it is not.
std::string checkedPrivate(const std::string& folder) {
    struct stat info {};
    if (folder.empty() || ::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid()) {
        return {};
    }
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        return {};
    }
    return folder;
}

}  // namespace

std::string UserHomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return home;
    }
    // A session without HOME (a service, su without -l) still has a home in the user database.
    if (const passwd* pw = ::getpwuid(::getuid());
        pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/') {
        return pw->pw_dir;
    }
    return {};
}

std::string UserConfigFolder() {
    // A relative XDG_CONFIG_HOME is invalid and is to be ignored.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        return withSlash(config);
    }
    const std::string home = UserHomeFolder();
    return withSlash(home.empty() ? "/tmp" : home) + ".config/";
}

std::string UserSettingsFolder() {
    return UserConfigFolder() + "orvenda/";
}

std::string UserAutostartFolder() {
    return UserConfigFolder() + "autostart/";
}

std::string UserStateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        return std::string(state) + "/orvenda";
    }
    const std::string home = UserHomeFolder();
    return home.empty() ? std::string() : home + "/.local/state/orvenda";
}

std::string PrivateStateFolder() {
    const std::string folder = UserStateFolder();
    if (folder.empty()) {
        return {};
    }
    // mkdir -p, each folder made private to the user; one that exists stays as it is.
    for (std::size_t at = 1; at != std::string::npos;) {
        at = folder.find('/', at + 1);
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return {};
        }
    }
    return checkedPrivate(folder);
}

std::string ExistingPrivateStateFolder() {
    return checkedPrivate(UserStateFolder());
}

std::string StateFolderTrouble() {
    const std::string folder = UserStateFolder();
    if (folder.empty()) {
        return "У пользователя нет домашней папки (HOME не задан): программа не хранит "
               "состояние синхронизации, импорта и напоминаний";
    }
    if (PrivateStateFolder().empty()) {
        return "Папка состояния «" + folder +
               "» не принадлежит пользователю или открыта другим: программа не хранит "
               "состояние синхронизации, импорта и напоминаний";
    }
    return {};
}

}  // namespace orvenda
