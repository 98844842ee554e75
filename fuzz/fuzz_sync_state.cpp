// The readers of a list's state (the sync state, the record of its imports) on arbitrary
// bytes: each refuses or reads, never crashes, and what it reads writes back to the very same
// bytes.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "storage/ImportedRecordFile.h"
#include "storage/SyncStateFile.h"

using namespace orvenda;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto file = ParseSyncFile(text); file && FormatSyncFile(*file) != text) {
        std::abort();
    }
    if (const auto record = ParseImportedRecord(text);
        record && FormatImportedRecord(*record) != text) {
        std::abort();
    }
    return 0;
}
