/*
 * Picks the settings file to read and the one to write by probing the disk, and makes the folder
 * such a path needs. ChooseSettingsPaths itself creates nothing; with userFolder set in its
 * result, MakeFolderFor has to come before the write.
 */
#include "storage/SettingsLocation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "storage/ProfileFile.h"

namespace orvenda {
namespace {

// AT_EACCESS asks for the effective user, the one an open would go by; plain access() takes the
// real one.
bool writable(const std::string& path, int mode) {
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

}  // namespace

SettingsPaths ChooseSettingsPaths(const std::string& programFolder, const std::string& userFolder,
                                  bool installed) {
    const std::string beside = programFolder + kSettingsFileName;
    const std::string own = userFolder + kSettingsFileName;
    if (installed) {
        return {own, own, true};
    }
    const bool besideExists = FileExists(beside);
    if (besideExists && writable(beside, W_OK)) {
        return {beside, beside, false};
    }
    const bool ownExists = FileExists(own);
    // A read-only file beside the program gives way to one the user already has.
    if (!(besideExists && ownExists) && writable(programFolder, W_OK | X_OK)) {
        return {beside, beside, false};
    }
    return {ownExists || !besideExists ? own : beside, own, true};
}

void MakeFolderFor(const std::string& filePath) {
    const auto cut = filePath.find_last_of('/');
    if (cut == std::string::npos || cut == 0) {
        return;
    }
    const std::string folder = filePath.substr(0, cut);
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        return;
    }
    // Parents first, since mkdir makes one level; the recursion ends at a folder that exists or
    // when no parent is left.
    MakeFolderFor(folder);
    ::mkdir(folder.c_str(), 0700);
}

}  // namespace orvenda
