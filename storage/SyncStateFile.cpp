/*
 * Turns the sync state of one list into text and back, and keeps it in a state file named after
 * the list. The text is a magic line, the fields of the list and its link, a count of events, and
 * then the events with their records. The parser takes the fields in the order the formatter
 * appends them, and one wrong field refuses the whole text. Reading and writing go through the
 * shared state file functions, which check the owner and size and replace the file.
 */
#include "storage/SyncStateFile.h"

#include <unistd.h>

#include <cstddef>

#include "storage/StateFileFormat.h"

namespace orvenda {

namespace {

constexpr std::string_view kMagic = "orvenda-sync 1\n";
// A state bigger than this is not ours: the reader never takes a file of any size.
constexpr std::size_t kLargestFile = std::size_t{1} << 30;

}  // namespace

std::string SyncStateFileName(std::string_view listFile, std::string_view folder) {
    return ListStateFileName(listFile, folder, "sync");
}

std::string FormatSyncFile(const ListSyncFile& file) {
    std::string out(kMagic);
    AppendStateField(out, "list", file.listFile);
    AppendStateField(out, "url", file.link.url);
    AppendStateField(out, "user", file.link.user);
    AppendStateField(out, "every5", file.link.every5Minutes ? "1" : "0");
    AppendStateField(out, "token", file.state.syncToken);
    AppendStateField(out, "ctag", file.state.ctag);
    // The count comes before its items, because the parser has no other sign of where the events
    // end; the records below work the same way.
    AppendStateField(out, "events", std::to_string(file.state.events.size()));
    for (const SyncedEvent& e : file.state.events) {
        AppendStateField(out, "href", e.href);
        AppendStateField(out, "uid", e.uid);
        AppendStateField(out, "etag", e.etag);
        AppendStateField(out, "repeating", e.repeating ? "1" : "0");
        AppendStateField(out, "records", std::to_string(e.records.size()));
        for (const EventRecord& r : e.records) {
            AppendStateField(out, "record", r);
        }
        // An empty copy or series is left out altogether, and the parser refuses one that is
        // present but empty.
        if (!e.serverCopy.empty()) {
            AppendStateField(out, "copy", e.serverCopy);
        }
        if (!e.series.empty()) {
            AppendStateField(out, "series", e.series);
        }
    }
    return out;
}

std::optional<ListSyncFile> ParseSyncFile(std::string_view text) {
    if (text.substr(0, kMagic.size()) != kMagic) {
        return std::nullopt;
    }
    StateFieldReader in(text.substr(kMagic.size()));
    ListSyncFile file;
    // Only "0" and "1" are accepted. Another value does not spoil the reader itself, so callers
    // must test the result.
    auto flag = [&](std::string_view name) -> std::optional<bool> {
        const auto bytes = in.Take(name);
        if (!bytes || (*bytes != "0" && *bytes != "1")) {
            return std::nullopt;
        }
        return *bytes == "1";
    };
    const auto list = in.Take("list");
    const auto url = in.Take("url");
    const auto user = in.Take("user");
    const auto every5 = flag("every5");
    const auto token = in.Take("token");
    const auto ctag = in.Take("ctag");
    const auto events = in.Count("events");
    // One test after all seven is enough: once a Take fails the reader stays spoilt and the later
    // ones fail too.
    if (!list || !url || !user || !every5 || !token || !ctag || !events) {
        return std::nullopt;
    }
    file.listFile = *list;
    file.link = {std::string(*url), std::string(*user), *every5};
    file.state.syncToken = *token;
    file.state.ctag = *ctag;
    // Count has already refused a number greater than the bytes left, so a damaged count cannot
    // make this loop run on for long.
    for (std::size_t i = 0; i < *events; ++i) {
        SyncedEvent e;
        const auto href = in.Take("href");
        const auto uid = in.Take("uid");
        const auto etag = in.Take("etag");
        const auto repeating = flag("repeating");
        const auto records = in.Count("records");
        if (!href || !uid || !etag || !repeating || !records) {
            return std::nullopt;
        }
        e.href = *href;
        e.uid = *uid;
        e.etag = *etag;
        e.repeating = *repeating;
        for (std::size_t r = 0; r < *records; ++r) {
            const auto record = in.Take("record");
            if (!record) {
                return std::nullopt;
            }
            e.records.emplace_back(*record);
        }
        // Files written before copies were kept have none.
        if (in.Peek("copy")) {
            const auto copy = in.Take("copy");
            if (!copy || copy->empty()) {
                return std::nullopt;
            }
            e.serverCopy = *copy;
        }
        // Files written before series were synced as one event have none.
        if (in.Peek("series")) {
            const auto series = in.Take("series");
            // A signature from which SeriesOfSignature gets nothing refuses the file here, before
            // it can reach the state.
            if (!series || SeriesOfSignature(*series).empty()) {
                return std::nullopt;
            }
            e.series = *series;
        }
        file.state.events.push_back(std::move(e));
    }
    // Bytes after the last counted event mean the counts and the content disagree.
    if (!in.AtEnd()) {
        return std::nullopt;
    }
    return file;
}

std::optional<ListSyncFile> ReadSyncFile(const std::string& path, std::string_view listFile) {
    // ReadListState also compares the list path stored inside, so a file of another list whose
    // path has the same hash gives nothing.
    return ReadListState(path, kLargestFile, listFile, ParseSyncFile);
}

void WriteSyncFile(const std::string& path, const ListSyncFile& file) {
    WriteStateFile(path, FormatSyncFile(file));
}

void RemoveSyncFile(const std::string& path) {
    ::unlink(path.c_str());
}

}  // namespace orvenda
