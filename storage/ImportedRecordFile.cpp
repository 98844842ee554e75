/*
 * Turns the import record of one list into text and back, and stores it as a state file. Writing
 * goes from record to text to WriteStateFile; reading hands ParseImportedRecord to ReadListState.
 * The parser takes fields in exactly the order the formatter appends them, so the two must change
 * together. One bad field discards the whole record, never just its event.
 */
#include "storage/ImportedRecordFile.h"

#include <unistd.h>

#include "storage/StateFileFormat.h"

namespace orvenda {

namespace {

constexpr std::string_view kImportedMagic = "orvenda-imported 1\n";
// Every event at its longest, with room for the fields' names and lengths.
constexpr std::size_t kLargestImported =
    kMostImportedEvents * (kLongestImportedKey + 64) + 4096 + 4096;

}  // namespace

std::string ImportedRecordFileName(std::string_view listFile, std::string_view folder) {
    return ListStateFileName(listFile, folder, "imported");
}

// Does not check the bounds: a record with too many events, or an empty or overlong key, gives
// text that ParseImportedRecord refuses.
std::string FormatImportedRecord(const ImportedRecord& record) {
    std::string out(kImportedMagic);
    AppendStateField(out, "list", record.listFile);
    AppendStateField(out, "events", std::to_string(record.events.size()));
    std::size_t size = out.size();
    for (const auto& e : record.events) {
        size += e.first.size() + 40;
    }
    out.reserve(size);
    char hash[17] = {};
    for (const auto& [key, textHash] : record.events) {
        AppendStateField(out, "key", key);
        for (int i = 0; i < 16; ++i) {
            // Highest four bits first, zeros kept: 47 becomes fourteen zeros and "2f", the fixed
            // width the parser demands.
            hash[i] = "0123456789abcdef"[(textHash >> (60 - 4 * i)) & 15];
        }
        AppendStateField(out, "text", std::string_view(hash, 16));
    }
    return out;
}

std::optional<ImportedRecord> ParseImportedRecord(std::string_view text) {
    if (text.substr(0, kImportedMagic.size()) != kImportedMagic) {
        return std::nullopt;
    }
    StateFieldReader in(text.substr(kImportedMagic.size()));
    const auto list = in.Take("list");
    const auto events = in.Count("events");
    // The count is bounded before the reserve below, so a damaged one cannot ask for huge memory.
    if (!list || list->size() > 4096 || !events || *events > kMostImportedEvents) {
        return std::nullopt;
    }
    ImportedRecord record;
    record.listFile = *list;
    record.events.reserve(*events);
    for (std::size_t i = 0; i < *events; ++i) {
        const auto key = in.Take("key");
        const auto hash = in.Take("text");
        if (!key || key->empty() || key->size() > kLongestImportedKey || !hash ||
            hash->size() != 16) {
            return std::nullopt;
        }
        std::uint64_t textHash = 0;
        for (const char c : *hash) {
            // Lower-case only, so what is read writes back byte for byte.
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
            if (digit < 0) {
                return std::nullopt;
            }
            // Sixteen digits of four bits fill the 64 exactly, so nothing is shifted out.
            textHash = textHash << 4 | static_cast<std::uint64_t>(digit);
        }
        record.events.emplace_back(std::string(*key), textHash);
    }
    // Text after the counted events means the count is wrong, so nothing is kept.
    if (!in.AtEnd()) {
        return std::nullopt;
    }
    return record;
}

std::optional<ImportedRecord> ReadImportedRecord(const std::string& path,
                                                 std::string_view listFile) {
    // The parser accepts any list name; listFile goes along for matching the owner.
    return ReadListState(path, kLargestImported, listFile, ParseImportedRecord);
}

void WriteImportedRecord(const std::string& path, const ImportedRecord& record) {
    WriteStateFile(path, FormatImportedRecord(record));
}

// The result of unlink is dropped, so a failed removal goes unreported.
void RemoveImportedRecord(const std::string& path) {
    ::unlink(path.c_str());
}

}  // namespace orvenda
