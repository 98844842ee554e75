#pragma once
// The user's own folders as the desktop names them (XDG base directories), as the system's
// file name bytes ending with "/".

#include <string>

namespace orvenda {

// $XDG_CONFIG_HOME when it is an absolute path, otherwise ~/.config.
std::string UserConfigFolder();
// The program's folder inside it, where the settings go when the program's folder is closed.
std::string UserSettingsFolder();
// ~/.config/autostart: the desktop starts the entries there at login.
std::string UserAutostartFolder();

}  // namespace orvenda
