#pragma once
// The desktop entry that starts the program at login with a list open
// (~/.config/autostart/<id>.desktop): its text, and writing and removing it.

#include <string>
#include <string_view>

namespace orvenda {

// One argument of an Exec line, quoted as desktop entries want: in double quotes, with '"',
// '`', '$' and '\' escaped, then written as a string value ('\' doubled, '%' as "%%").
std::string ExecArgument(std::string_view argument);

// The file:// URL of path, every byte but letters, digits and "/-._~" percent-encoded.
std::string FileUrl(std::string_view path);
// The list file as the entry names it: as it is when it is UTF-8, else as its file:// URL (a
// desktop entry holds UTF-8 only; the command line takes both).
std::string ListArgument(std::string_view listFile);

// The whole entry for program (absolute path) opening listFile, as UTF-8 bytes; desktopId names
// the icon. TryExec names the program, so the entry of a removed program is skipped.
std::string AutostartEntryText(std::string_view program, std::string_view listFile,
                               std::string_view desktopId);

// The entry is there and not switched off (Hidden=true) by the desktop's own settings.
bool AutostartEntryActive(const std::string& path);
// Written whole or not at all; throws FileError "Cannot create file "%s". %s" when it cannot.
void WriteAutostartEntry(const std::string& path, const std::string& text);
// Removes the entry; a missing one is no error. Throws FileError when it stays.
void RemoveAutostartEntry(const std::string& path);

}  // namespace orvenda
