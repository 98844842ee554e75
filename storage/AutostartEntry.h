#pragma once
// The desktop entry that starts the program at login with a list open
// (~/.config/autostart/<id>.desktop): its text, and writing and removing it.

#include <string>
#include <string_view>

namespace orvenda {

// One argument of an Exec line, quoted as desktop entries want: in double quotes, with '"',
// '`', '$' and '\' escaped, then written as a string value ('\' doubled, '%' as "%%").
std::string ExecArgument(std::string_view argument);

// The whole entry for program (absolute path) opening listFile, as UTF-8 bytes; desktopId names
// the icon.
std::string AutostartEntryText(std::string_view program, std::string_view listFile,
                               std::string_view desktopId);

// The entry is there and not switched off (Hidden=true) by the desktop's own settings.
bool AutostartEntryActive(const std::string& path);
// Written whole or not at all; throws FileError "Cannot create file "%s". %s" when it cannot.
void WriteAutostartEntry(const std::string& path, const std::string& text);
// Removes the entry; a missing one is no error. Throws FileError when it stays.
void RemoveAutostartEntry(const std::string& path);

}  // namespace orvenda
