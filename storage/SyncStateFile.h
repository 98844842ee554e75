#pragma once
// Our small file beside each list that has a calendar on a server: which calendar, which user,
// and the state of the last good sync. Never the password. It lives in the user's state folder
// (PrivateStateFolder), never inside the list file or the settings file.

#include <optional>
#include <string>
#include <string_view>

#include "core/CalendarSync.h"

namespace orvenda {

struct CalendarLink {
    std::string url;   // the calendar collection, http or https
    std::string user;  // the user name on the server
    bool every5Minutes = false;
    friend bool operator==(const CalendarLink&, const CalendarLink&) = default;
};

struct ListSyncFile {
    std::string listFile;  // the list file it belongs to, as an absolute path
    CalendarLink link;
    SyncState state;
    friend bool operator==(const ListSyncFile&, const ListSyncFile&) = default;
};

// The state file of a list file inside the private state folder (PrivateStateFolder): named by
// a hash of the list's path.
std::string SyncStateFileName(std::string_view listFile, std::string_view folder);

// Every field as a name, its byte length and its bytes, so records with any bytes go through.
std::string FormatSyncFile(const ListSyncFile& file);
// Nothing when the text is not a whole, well-formed file of ours.
std::optional<ListSyncFile> ParseSyncFile(std::string_view text);

// Nothing when there is no such file or it is not ours, or it belongs to another list.
std::optional<ListSyncFile> ReadSyncFile(const std::string& path, std::string_view listFile);
// Written through a temporary file, readable by the user alone; the folder is made as needed.
// Throws FileError on failure, the old file untouched.
void WriteSyncFile(const std::string& path, const ListSyncFile& file);
// Removes the state of a list that no longer has a server; no error when there is none.
void RemoveSyncFile(const std::string& path);

}  // namespace orvenda
