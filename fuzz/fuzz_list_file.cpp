// The list-file reader on arbitrary bytes: it never fails, what it reads writes back and reads
// again to the very same list, and each record is read again from where its line stands, as the
// reminder service reads it back.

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

// Each record with its place, against the list read whole.
class PlacesCheck final : public ListRecordSink {
  public:
    PlacesCheck(std::string_view text, const RecordList& list) : text_(text), list_(list) {}
    void Restart() override { taken_ = 0; }
    void Take(std::string_view record, ListLine line) override {
        if (taken_ >= list_.size() || record != list_[taken_] || line.offset > text_.size() ||
            line.length > text_.size() - line.offset) {
            std::abort();
        }
        ++taken_;
        // The line read on from its place, with the byte after it that may end it.
        const RecordList again = ParseListText(text_.substr(line.offset, line.length + 1));
        if (line.length > 0 && (again.empty() || again[0] != record)) {
            std::abort();
        }
    }
    std::size_t Taken() const { return taken_; }

  private:
    std::string_view text_;
    const RecordList& list_;
    std::size_t taken_ = 0;
};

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
    PlacesCheck places(text, list);
    ParseListRecords(text, places);
    if (places.Taken() != list.size()) {
        std::abort();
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
