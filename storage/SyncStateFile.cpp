#include "storage/SyncStateFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "storage/AtomicWrite.h"
#include "storage/FileError.h"
#include "storage/RegularFile.h"

namespace orvenda {

namespace {

constexpr std::string_view kMagic = "orvenda-sync 1\n";
// A state bigger than this is not ours: the reader never takes a file of any size.
constexpr std::size_t kLargestFile = std::size_t{1} << 30;

void field(std::string& out, std::string_view name, std::string_view bytes) {
    out += name;
    out += ' ';
    out += std::to_string(bytes.size());
    out += ':';
    out += bytes;
    out += '\n';
}

class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    // The bytes of the next field when it has this name; nothing (and the reader spoilt)
    // otherwise.
    std::optional<std::string_view> Take(std::string_view name) {
        if (!ok_ || text_.substr(0, name.size()) != name || text_.size() <= name.size() ||
            text_[name.size()] != ' ') {
            return fail();
        }
        std::string_view rest = text_.substr(name.size() + 1);
        std::size_t length = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), length);
        // One spelling per length, so what is read writes back byte for byte.
        if (error != std::errc() || end == rest.data() || end == rest.data() + rest.size() ||
            *end != ':' || (rest[0] == '0' && end - rest.data() > 1)) {
            return fail();
        }
        rest = rest.substr(static_cast<std::size_t>(end - rest.data()) + 1);
        if (length >= rest.size() || rest[length] != '\n') {
            return fail();
        }
        text_ = rest.substr(length + 1);
        return rest.substr(0, length);
    }
    std::optional<std::size_t> Count(std::string_view name) {
        const auto bytes = Take(name);
        if (!bytes) {
            return std::nullopt;
        }
        std::size_t n = 0;
        const auto [end, error] = std::from_chars(bytes->data(), bytes->data() + bytes->size(), n);
        if (error != std::errc() || end != bytes->data() + bytes->size() || bytes->empty() ||
            ((*bytes)[0] == '0' && bytes->size() > 1)) {
            return fail();
        }
        // Every counted item takes a few bytes at least, which bounds what a count can ask for.
        if (n > text_.size()) {
            return fail();
        }
        return n;
    }
    bool Peek(std::string_view name) const {
        return text_.substr(0, name.size()) == name && text_.size() > name.size() &&
               text_[name.size()] == ' ';
    }
    bool AtEnd() const { return ok_ && text_.empty(); }

  private:
    std::nullopt_t fail() {
        ok_ = false;
        return std::nullopt;
    }
    std::string_view text_;
    bool ok_ = true;
};

}  // namespace

std::string SyncStateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') {
        return std::string(state) + "/orvenda";
    }
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] ? home : "/tmp") + "/.local/state/orvenda";
}

namespace {

// The file of a list in folder: named by a hash of the list's path, with its kind after it.
std::string listStateName(std::string_view listFile, std::string_view folder,
                          std::string_view kind) {
    std::uint64_t hash = 14695981039346656037u;  // FNV-1a
    for (const char c : listFile) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
    }
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.", static_cast<unsigned long long>(hash));
    return std::string(folder) + "/" + name + std::string(kind);
}

// The whole file, or nothing when it cannot be read, is no regular file (a pipe would wait for
// a writer) or is larger than largest.
std::optional<std::string> readState(const std::string& path, std::size_t largest) {
    RegularFile file(path);
    if (!file.IsOpen() || file.Info().st_size < 0 ||
        static_cast<std::uint64_t>(file.Info().st_size) > largest) {
        return std::nullopt;
    }
    std::string text;
    text.reserve(static_cast<std::size_t>(file.Info().st_size));
    char buffer[65536];
    for (ssize_t got; (got = file.Read(buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > largest) {
            return std::nullopt;  // grown while read
        }
    }
    return text;
}

void writeState(const std::string& path, const std::string& text) {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        // mkdir -p, private to the user like the rest of the state folder.
        const std::string folder = path.substr(0, slash);
        for (std::size_t at = 1; at != std::string::npos;) {
            at = folder.find('/', at + 1);
            const std::string part = folder.substr(0, at);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
                throw FileError("Cannot create file \"" + path + "\". " + std::strerror(errno));
            }
        }
    }
    AtomicFileWriter writer(path);
    if (!writer.Begin() || !writer.Write(text) || !writer.Commit()) {
        throw FileError("Cannot create file \"" + path + "\". " +
                        std::strerror(writer.Failure().error));
    }
    ::chmod(path.c_str(), 0600);
}

}  // namespace

std::string SyncStateFileName(std::string_view listFile, std::string_view folder) {
    return listStateName(listFile, folder, "sync");
}

std::string FormatSyncFile(const ListSyncFile& file) {
    std::string out(kMagic);
    field(out, "list", file.listFile);
    field(out, "url", file.link.url);
    field(out, "user", file.link.user);
    field(out, "every5", file.link.every5Minutes ? "1" : "0");
    field(out, "token", file.state.syncToken);
    field(out, "ctag", file.state.ctag);
    field(out, "events", std::to_string(file.state.events.size()));
    for (const SyncedEvent& e : file.state.events) {
        field(out, "href", e.href);
        field(out, "uid", e.uid);
        field(out, "etag", e.etag);
        field(out, "repeating", e.repeating ? "1" : "0");
        field(out, "records", std::to_string(e.records.size()));
        for (const EventRecord& r : e.records) {
            field(out, "record", r);
        }
        if (!e.serverCopy.empty()) {
            field(out, "copy", e.serverCopy);
        }
        if (!e.series.empty()) {
            field(out, "series", e.series);
        }
    }
    return out;
}

std::optional<ListSyncFile> ParseSyncFile(std::string_view text) {
    if (text.substr(0, kMagic.size()) != kMagic) {
        return std::nullopt;
    }
    Reader in(text.substr(kMagic.size()));
    ListSyncFile file;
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
    if (!list || !url || !user || !every5 || !token || !ctag || !events) {
        return std::nullopt;
    }
    file.listFile = *list;
    file.link = {std::string(*url), std::string(*user), *every5};
    file.state.syncToken = *token;
    file.state.ctag = *ctag;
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
            if (!series || SeriesOfSignature(*series).empty()) {
                return std::nullopt;
            }
            e.series = *series;
        }
        file.state.events.push_back(std::move(e));
    }
    if (!in.AtEnd()) {
        return std::nullopt;
    }
    return file;
}

std::optional<ListSyncFile> ReadSyncFile(const std::string& path, std::string_view listFile) {
    const auto text = readState(path, kLargestFile);
    if (!text) {
        return std::nullopt;
    }
    auto file = ParseSyncFile(*text);
    if (!file || file->listFile != listFile) {
        return std::nullopt;
    }
    return file;
}

void WriteSyncFile(const std::string& path, const ListSyncFile& file) {
    writeState(path, FormatSyncFile(file));
}

void RemoveSyncFile(const std::string& path) {
    ::unlink(path.c_str());
}

namespace {

constexpr std::string_view kImportedMagic = "orvenda-imported 1\n";
// Every event at its longest, with room for the fields' names and lengths.
constexpr std::size_t kLargestImported =
    kMostImportedEvents * (kLongestImportedKey + 64) + 4096 + 4096;

}  // namespace

std::string ImportedRecordFileName(std::string_view listFile, std::string_view folder) {
    return listStateName(listFile, folder, "imported");
}

std::string FormatImportedRecord(const ImportedRecord& record) {
    std::string out(kImportedMagic);
    field(out, "list", record.listFile);
    field(out, "events", std::to_string(record.events.size()));
    std::size_t size = out.size();
    for (const auto& e : record.events) {
        size += e.first.size() + 40;
    }
    out.reserve(size);
    char hash[17] = {};
    for (const auto& [key, textHash] : record.events) {
        field(out, "key", key);
        for (int i = 0; i < 16; ++i) {
            hash[i] = "0123456789abcdef"[(textHash >> (60 - 4 * i)) & 15];
        }
        field(out, "text", std::string_view(hash, 16));
    }
    return out;
}

std::optional<ImportedRecord> ParseImportedRecord(std::string_view text) {
    if (text.substr(0, kImportedMagic.size()) != kImportedMagic) {
        return std::nullopt;
    }
    Reader in(text.substr(kImportedMagic.size()));
    const auto list = in.Take("list");
    const auto events = in.Count("events");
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
            textHash = textHash << 4 | static_cast<std::uint64_t>(digit);
        }
        record.events.emplace_back(std::string(*key), textHash);
    }
    if (!in.AtEnd()) {
        return std::nullopt;
    }
    return record;
}

std::optional<ImportedRecord> ReadImportedRecord(const std::string& path,
                                                 std::string_view listFile) {
    const auto text = readState(path, kLargestImported);
    if (!text) {
        return std::nullopt;
    }
    auto record = ParseImportedRecord(*text);
    if (!record || record->listFile != listFile) {
        return std::nullopt;
    }
    return record;
}

void WriteImportedRecord(const std::string& path, const ImportedRecord& record) {
    writeState(path, FormatImportedRecord(record));
}

void RemoveImportedRecord(const std::string& path) {
    ::unlink(path.c_str());
}

}  // namespace orvenda
