#pragma once
// The user's own folders as the desktop names them (XDG base directories), as the system's
// file name bytes, and the checks that make the state folder the user's alone. The one place
// that knows them; the runtime folder of the running copy's socket is checked the same way
// beside it (platform/SingleInstance).

#include <string>

namespace orvenda {

// $HOME when it is an absolute path, else the home of the user database's entry; empty when
// neither gives one.
std::string UserHomeFolder();

// Ending with "/": $XDG_CONFIG_HOME when it is an absolute path, otherwise ~/.config.
std::string UserConfigFolder();
// The program's folder inside it, where the settings go when the program's folder is closed.
std::string UserSettingsFolder();
// ~/.config/autostart: the desktop starts the entries there at login.
std::string UserAutostartFolder();

// Where the program's state lives: $XDG_STATE_HOME/orvenda when it is absolute, otherwise
// ~/.local/state/orvenda; empty without a home. Never a folder everyone shares: nothing is read
// from or written to it until PrivateStateFolder has checked it.
std::string UserStateFolder();
// The state folder, made (0700) if missing, when it is a folder of the user's own (not a link)
// that nobody else may enter (made 0700 if it was more open); empty otherwise, and then the
// program keeps no state. Every state file is read and written only through what this returns.
std::string PrivateStateFolder();
// The same without making it: empty when it is missing too, for readers that find nothing then.
std::string ExistingPrivateStateFolder();
// Why there is no state folder, for the user (UTF-8): empty when PrivateStateFolder has one.
std::string StateFolderTrouble();

}  // namespace orvenda
