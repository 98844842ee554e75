#include "core/ImportMerge.h"

#include <unordered_map>
#include <unordered_set>

namespace orvenda {

std::string ImportKey(std::string_view uid, std::string_view occurrence) {
    if (uid.empty()) {
        return {};
    }
    std::string key(uid);
    key += '\n';  // a UID is one line of text: nothing in it is a line feed
    key += occurrence;
    return key;
}

ImportMerge MergeImported(RecordsView list, const RecordList& records,
                          const std::vector<std::string>& keys, const std::atomic<bool>* stop) {
    // Only the texts the import brings are counted in the list, so a large list costs one pass.
    std::unordered_map<std::string_view, std::size_t> standing;
    standing.reserve(records.size());
    for (const EventRecord& r : records) {
        standing.emplace(r, 0);
    }
    ImportMerge merge;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (stop != nullptr && (i & 4095) == 0 && stop->load(std::memory_order_relaxed)) {
            merge.stopped = true;
            return merge;
        }
        const auto found = standing.find(list[i]);
        if (found != standing.end()) {
            ++found->second;
        }
    }
    merge.taken.reserve(records.size());
    std::unordered_set<std::string> seenKeys;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string& key = i < keys.size() ? keys[i] : std::string();
        const auto same = standing.find(records[i]);
        if (same->second != 0) {
            --same->second;
            ++merge.already;
            continue;
        }
        if (!key.empty() && seenKeys.count(key) != 0) {
            ++merge.already;
            continue;
        }
        if (!key.empty()) {
            seenKeys.insert(key);
        }
        merge.taken.push_back(i);
    }
    return merge;
}

}  // namespace orvenda
