#pragma once
// What imports left in a list, beside it in the user's state folder (the folder of its sync
// state): each imported event's key (ImportKey) and EventTextHash of the record it became when
// the list was last saved, newest first. A help against importing an event twice, never the
// user's data: a file that is in any way not ours is read as none.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvenda {

struct ImportedRecord {
    using Events = std::vector<std::pair<std::string, std::uint64_t>>;
    std::string listFile;  // the list file it belongs to, as an absolute path
    Events events;
    friend bool operator==(const ImportedRecord&, const ImportedRecord&) = default;
};
// Bounds of what is kept: the newest events up to the count, keys up to the length.
inline constexpr std::size_t kMostImportedEvents = 200000;
inline constexpr std::size_t kLongestImportedKey = 512;

std::string ImportedRecordFileName(std::string_view listFile, std::string_view folder);
std::string FormatImportedRecord(const ImportedRecord& record);
// Nothing when the text is not a whole, well-formed record of ours within the bounds.
std::optional<ImportedRecord> ParseImportedRecord(std::string_view text);
// Nothing when there is none, or it is not ours, or it belongs to another list.
std::optional<ImportedRecord> ReadImportedRecord(const std::string& path,
                                                 std::string_view listFile);
// Throws FileError. Removing one that is not there is no error.
void WriteImportedRecord(const std::string& path, const ImportedRecord& record);
void RemoveImportedRecord(const std::string& path);

}  // namespace orvenda
