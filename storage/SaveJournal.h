#pragma once
// The record of an in-place save under way: which file, where a complete copy of its old bytes
// is, and what the old and the new bytes are. It lives in the user's state folder from before
// the file's first byte changes until its new bytes are synced, so a save that was killed is
// found when the file is opened again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "storage/UserFolders.h"  // PrivateStateFolder, where the records and copies go

namespace orvenda {

struct InterruptedSave {
    std::string file;  // the file's real path
    std::string copy;  // the copy of its old bytes
    std::uint64_t oldSize = 0;
    std::uint64_t oldHash = 0;  // StreamHash of the old bytes
    std::uint64_t newSize = 0;
    std::uint64_t newHash = 0;
    friend bool operator==(const InterruptedSave&, const InterruptedSave&) = default;
};

// The record of the file at realFile inside folder: named by a hash of the path.
std::string SaveRecordPath(std::string_view realFile, const std::string& folder);

std::string FormatSaveRecord(const InterruptedSave& save);
std::optional<InterruptedSave> ParseSaveRecord(std::string_view text);
// Written whole and synced (through a temporary file of its own) or false.
bool WriteSaveRecord(const std::string& path, const InterruptedSave& save);
// Nothing when missing, damaged, not ours or not a regular file.
std::optional<InterruptedSave> ReadSaveRecord(const std::string& path);

// The real path of path (links and "..", resolved), or path itself when it cannot be had.
std::string RealPathOf(const std::string& path);
// Whether the copy holds exactly the old bytes the record names.
bool CopyIsWhole(const InterruptedSave& save);

// Whether the save the record names is still going on, in another process or this one.
bool SaveRunning(const InterruptedSave& save);
// An interrupted in-place save of the file at path that left it neither whole old nor whole
// new, with a whole copy to give it back; nothing otherwise. Records that no longer mean
// anything (the file whole, the copy lost) are removed on the way.
std::optional<InterruptedSave> FindInterruptedSave(const std::string& path);
// Writes the copy's bytes back in place, synced, then removes the copy and the record.
// Throws FileError "Cannot create file "%s". %s" or "Stream write error"; the copy then stays.
void RestoreInterruptedSave(const InterruptedSave& save);
// Removes the record and then the copy of a save that is over.
void ForgetSave(const InterruptedSave& save);

}  // namespace orvenda
