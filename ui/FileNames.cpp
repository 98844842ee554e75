/*
 * Converts file names and error text between Qt's strings, the system's bytes and Windows-1251,
 * and picks the settings paths, where a folder held here overrides the usual choice.
 */
#include "ui/FileNames.h"

#include <QFile>

#include "platform/Codec.h"
#include "platform/ProgramFolder.h"
#include "storage/UserFolders.h"

namespace orvenda {
namespace {

// Starts empty, which SettingsFilePaths takes as no override.
std::string& settingsFolder() {
    static std::string folder;
    return folder;
}

}  // namespace

std::string NativeFileName(const QString& path) {
    return FileNameBytes(path);
}

std::string ShownFileErrorText(const std::string& nativeMessage) {
    // The system's error texts come in the same encoding as its file names.
    return ToCp1251(QFile::decodeName(QByteArray::fromStdString(nativeMessage)));
}

SettingsPaths SettingsFilePaths() {
    const std::string& folder = settingsFolder();
    if (!folder.empty()) {
        // One path serves for both reading and writing; folder and name are joined as they stand,
        // with no separator added.
        return {folder + kSettingsFileName, folder + kSettingsFileName, false};
    }
    return ChooseSettingsPaths(ProgramFolder(), UserSettingsFolder(), RunsInstalled());
}

void SetSettingsFolder(std::string folder) {
    settingsFolder() = std::move(folder);
}

}  // namespace orvenda
