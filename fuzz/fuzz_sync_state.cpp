// The sync state reader on arbitrary bytes: it refuses or reads, never crashes, and what it
// reads writes back to the very same bytes.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "storage/SyncStateFile.h"

using namespace orvenda;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto file = ParseSyncFile(text);
    if (!file) {
        return 0;
    }
    if (FormatSyncFile(*file) != text) {
        std::abort();
    }
    return 0;
}
