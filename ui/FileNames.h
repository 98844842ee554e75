#pragma once
// File names between the dialogs (QString), storage (the system's bytes) and the error box
// (Windows-1251 text).

#include <QString>
#include <string>
#include <utility>

#include "platform/FileNameText.h"
#include "storage/FileError.h"
#include "storage/SettingsLocation.h"

namespace orvenda {

// The bytes the system takes for the file name the user picked (FileNameBytes: a name that came
// as bytes, not UTF-8, goes back as them).
std::string NativeFileName(const QString& path);
// A message built from file names as the system spells them, as the program's Windows-1251
// text, so the error box shows the name as the user saw it in the dialog.
std::string ShownFileErrorText(const std::string& nativeMessage);

// Runs f; a file error it throws goes on with its message made shown text.
template <class F>
decltype(auto) WithShownFileNames(F&& f) {
    try {
        return std::forward<F>(f)();
    } catch (const FileError& e) {
        throw FileError(ShownFileErrorText(e.what()));
    }
}

// The settings file to read and the one to write: beside the program, or in the user's own
// settings folder when the program's folder cannot take it; chosen anew at each call.
SettingsPaths SettingsFilePaths();
// Tests keep their settings files in a folder of their own (read and written there, whatever
// can be written); empty goes back to the program's rule.
void SetSettingsFolder(std::string folder);

}  // namespace orvenda
