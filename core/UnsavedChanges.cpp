#include "core/UnsavedChanges.h"

#include <functional>
#include <string_view>

namespace orvenda {

std::uint64_t ListDigest(RecordsView records) {
    // Each record's hash with its place folded in, so that reordered or split records differ.
    std::uint64_t digest = 0xcbf29ce484222325u ^ records.size();
    for (const std::string_view record : records) {
        const std::uint64_t h = std::hash<std::string_view>{}(record);
        digest =
            (digest ^ (h + 0x9e3779b97f4a7c15u + (digest << 6) + (digest >> 2))) * 0x100000001b3u;
    }
    return digest;
}

void ListBaseline::Mark(const EventBook& book) {
    generation_ = book.Generation();
    size_ = book.Size();
    digest_ = ListDigest(book.Records());
}

bool ListBaseline::Differs(const EventBook& book) const {
    if (book.Generation() == generation_) {
        return false;
    }
    return book.Size() != size_ || ListDigest(book.Records()) != digest_;
}

}  // namespace orvenda
