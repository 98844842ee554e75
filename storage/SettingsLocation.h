#pragma once
// Where kestor.ini is read and written: beside the program while that works, otherwise in the
// user's own configuration folder, so an installed program can always keep its look.

#include <string>

namespace orvenda {

inline constexpr char kSettingsFileName[] = "kestor.ini";

struct SettingsPaths {
    std::string read;         // the file LoadAppearance reads and SaveAppearance starts from
    std::string write;        // the file SaveAppearance writes
    bool userFolder = false;  // write lies in the user's folder, which may have to be made
};

// programFolder and userFolder end with "/". The file beside the program is used while it can
// be written, or while the program's folder can be written and the user's folder holds no file
// (a portable or build-tree run stays as it always was). Otherwise the user's folder is used;
// until it holds a file of its own, a file beside the program is still read, so no settings
// are lost on the way.
// An installed copy (installed) uses the user's folder alone, for every user, root included: the
// program's folder belongs to the package manager.
SettingsPaths ChooseSettingsPaths(const std::string& programFolder, const std::string& userFolder,
                                  bool installed = false);

// Creates the folder of filePath and its missing parents (owner only), as far as it can; a
// failure shows later as the write's own error.
void MakeFolderFor(const std::string& filePath);

}  // namespace orvenda
