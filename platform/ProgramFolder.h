#pragma once
// Where the program's own files (the settings file, the reminder sound) live.

#include <string>
#include <string_view>

namespace orvenda {

// The path cut after its last "/" (and "\" or ":" on Windows), that separator included.
std::string FolderOfPath(std::string_view path);
// The folder of the running executable as the system reports it (/proc/self/exe on Linux).
std::string ProgramFolder();
// The running executable itself, as an absolute path.
std::string ProgramFile();
// The folder of the data installed with the program (share/orvenda beside bin), ending in "/".
std::string ProgramDataFolder();
// Whether this copy runs where it was installed: its bin folder is the one it was built for, or
// holds the desktop entry that an install puts beside it (a package, or cmake --install).
bool RunsInstalled();
// The same rule for a given program folder (ending in "/").
bool IsInstalledProgramFolder(const std::string& programFolder);

}  // namespace orvenda
