/*
 * Decides which imported records are new to a list, and remembers between runs what earlier
 * imports became. MergeImported counts how often each imported text stands in the list, then walks
 * the import in order and uses up those counts. EarlierImports keeps one hash per event key, with
 * a second index from hash back to that value, so an edit known only by its text hashes can be
 * followed.
 */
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
        // Starts each distinct text at zero; a text repeated in the import shares one count.
        standing.emplace(r, 0);
    }
    ImportMerge merge;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Position 0 is looked at too, so a stop set beforehand returns with nothing taken.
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
        // Every imported text was entered above, so the lookup cannot miss. With one copy in the
        // list and two unkeyed ones in the import, the first lowers the count to 0 and the second
        // is taken.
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

void EarlierImports::Assign(std::vector<Entry> entries) {
    Clear();
    byKey_.reserve(entries.size());
    byHash_.reserve(entries.size());
    order_.reserve(entries.size());
    for (Entry& e : entries) {
        const auto [at, added] = byKey_.emplace(std::move(e.first), e.second);
        if (added) {
            // Growth of an unordered_map never moves its elements, so these pointers hold until
            // Clear.
            byHash_.emplace(at->second, &at->second);
            order_.push_back(&*at);
        }
    }
}

void EarlierImports::Clear() {
    byKey_.clear();
    byHash_.clear();
    order_.clear();
}

const std::uint64_t* EarlierImports::Find(const std::string& key) const {
    const auto found = byKey_.find(key);
    return found == byKey_.end() ? nullptr : &found->second;
}

bool EarlierImports::FollowEdit(std::uint64_t oldHash, std::uint64_t newHash) {
    const auto found = byHash_.find(oldHash);
    if (found == byHash_.end()) {
        return false;
    }
    // Copied out before the erase, which invalidates found.
    std::uint64_t* text = found->second;
    byHash_.erase(found);
    *text = newHash;
    // Filed under the new hash, so a further edit of the same record finds it again.
    byHash_.emplace(newHash, text);
    return true;
}

std::vector<EarlierImports::Entry> EarlierImports::Entries() const {
    std::vector<Entry> entries;
    entries.reserve(order_.size());
    for (const auto* e : order_) {
        entries.emplace_back(e->first, e->second);
    }
    return entries;
}

}  // namespace orvenda
