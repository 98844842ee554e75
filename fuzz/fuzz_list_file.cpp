// The list-file reader on arbitrary bytes: it never fails, and what it reads writes back and
// reads again to the very same list.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "storage/ListFile.h"

using namespace orvenda;

namespace {

// A record read from a file holds line breaks only as CR LF pairs, and neither NUL nor 0x0B.
bool wellFormed(std::string_view record) {
    for (std::size_t i = 0; i < record.size(); ++i) {
        const char c = record[i];
        if (c == '\0' || c == '\x0B') {
            return false;
        }
        if (c == '\r' && (i + 1 == record.size() || record[i + 1] != '\n')) {
            return false;
        }
        if (c == '\n' && (i == 0 || record[i - 1] != '\r')) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const RecordList list = ParseListText(text);
    if (list.size() > size) {
        std::abort();
    }
    for (const auto& record : list) {
        if (!wellFormed(record)) {
            std::abort();
        }
    }
    const std::string written = FormatListText(list);
    if (ParseListText(written) != list) {
        std::abort();
    }
    if (FormatListText(ParseListText(written)) != written) {
        std::abort();
    }
    return 0;
}
