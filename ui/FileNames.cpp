#include "ui/FileNames.h"

#include <QFile>

#include "platform/Codec.h"
#include "platform/ProgramFolder.h"

namespace orvenda {
namespace {

std::string& settingsFolder() {
    static std::string folder;
    return folder;
}

}  // namespace

std::string NativeFileName(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

std::string ShownFileErrorText(const std::string& nativeMessage) {
    // The system's error texts come in the same encoding as its file names.
    return ToCp1251(QFile::decodeName(QByteArray::fromStdString(nativeMessage)));
}

std::string SettingsFilePath() {
    const std::string& folder = settingsFolder();
    return (folder.empty() ? ProgramFolder() : folder) + "kestor.ini";
}

void SetSettingsFolder(std::string folder) {
    settingsFolder() = std::move(folder);
}

}  // namespace orvenda
