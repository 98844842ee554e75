#pragma once
// The user's folders of a window test inside its temporary folder: the state folder, the
// config folder and the settings file, with the reminder service's start left to the test.

#include <QFile>
#include <QString>
#include <functional>

#include "tests/ui/TempFiles.h"
#include "ui/FileNames.h"
#include "ui/KestorUnit.h"

namespace orvenda::test {

inline void UseFoldersIn(const TempFiles& files, std::function<void()> serviceStarter) {
    qputenv("XDG_STATE_HOME", QFile::encodeName(files.Path(QStringLiteral("state"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(files.Path(QStringLiteral("config"))));
    SetSettingsFolder(files.Folder());
    SetReminderServiceStarter(std::move(serviceStarter));
}

inline void LeaveFolders() {
    SetReminderServiceStarter({});
    SetSettingsFolder({});
    qunsetenv("XDG_STATE_HOME");
    qunsetenv("XDG_CONFIG_HOME");
}

}  // namespace orvenda::test
