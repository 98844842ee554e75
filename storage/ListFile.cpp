#include "storage/ListFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/MappedBlocks.h"
#include "storage/AtomicWrite.h"
#include "storage/FileError.h"
#include "storage/FileIdentity.h"
#include "storage/RegularFile.h"

namespace orvenda {

namespace {

constexpr char kContentBreak = '\x0B';  // a line break inside a record, as the file holds it

// Whether any of the eight bytes at p is below 14 (the classic word-at-a-time test).
inline bool hasByteBelow14(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    return ((word - kOnes * 14) & ~word & kHighs) != 0;
}

// line as its record: each 0x0B a CR LF.
void appendUnbroken(std::string& out, std::string_view line) {
    std::size_t from = 0;
    for (;;) {
        const void* at = std::memchr(line.data() + from, kContentBreak, line.size() - from);
        if (at == nullptr) {
            out.append(line.data() + from, line.size() - from);
            return;
        }
        const auto i = static_cast<std::size_t>(static_cast<const char*>(at) - line.data());
        out.append(line.data() + from, i - from);
        out += "\r\n";
        from = i + 1;
    }
}

// Where the parser's lines go: a RecordList, one string each.
class ListSink {
  public:
    explicit ListSink(RecordList& out) : out_(out) {}
    std::size_t Size() const { return out_.size(); }
    void Reserve(std::size_t records, std::size_t) { out_.reserve(records); }
    void Take(std::string_view line, bool hasBreak, std::uint64_t) {
        if (!hasBreak) {
            out_.emplace_back(line);
            return;
        }
        std::string record;
        record.reserve(line.size() + 8);
        appendUnbroken(record, line);
        out_.push_back(std::move(record));
    }

  private:
    RecordList& out_;
};

// The lines written straight into a RecordStore's block, one after the other.
class StoreSink {
  public:
    explicit StoreSink(RecordStore& out) : out_(out) {}
    std::size_t Size() const { return out_.Size(); }
    void Reserve(std::size_t records, std::size_t bytes) { out_.Reserve(records, bytes); }
    void Take(std::string_view line, bool hasBreak, std::uint64_t) {
        if (!hasBreak) {
            char* to = out_.RecordSpace(line.size());
            if (!line.empty()) {
                std::memcpy(to, line.data(), line.size());
            }
            out_.CommitRecord(line.size());
            return;
        }
        const std::size_t breaks =
            static_cast<std::size_t>(std::count(line.begin(), line.end(), kContentBreak));
        char* to = out_.RecordSpace(line.size() + breaks);
        char* at = to;
        // The runs between the breaks copied whole: a byte loop costs most of an Open.
        std::size_t from = 0;
        for (;;) {
            const void* hit = std::memchr(line.data() + from, kContentBreak, line.size() - from);
            const std::size_t end =
                hit != nullptr
                    ? static_cast<std::size_t>(static_cast<const char*>(hit) - line.data())
                    : line.size();
            std::memcpy(at, line.data() + from, end - from);
            at += end - from;
            if (hit == nullptr) {
                break;
            }
            *at++ = '\r';
            *at++ = '\n';
            from = end + 1;
        }
        out_.CommitRecord(static_cast<std::size_t>(at - to));
    }

  private:
    RecordStore& out_;
};

// Each record handed on with where its line stands; one scratch string serves them all.
class VisitSink {
  public:
    explicit VisitSink(ListRecordSink& out) : out_(out) {}
    std::size_t Size() const { return taken_; }
    void Reserve(std::size_t, std::size_t) {}
    void Take(std::string_view line, bool hasBreak, std::uint64_t offset) {
        ++taken_;
        const ListLine place{offset, line.size()};
        if (!hasBreak) {
            out_.Take(line, place);
            return;
        }
        scratch_.clear();
        appendUnbroken(scratch_, line);
        out_.Take(scratch_, place);
    }

  private:
    ListRecordSink& out_;
    std::size_t taken_ = 0;
    std::string scratch_;
};

// Where the first line ends, for a line read back from where it stands.
class FirstSink {
  public:
    std::size_t Size() const { return taken_ ? 1 : 0; }
    void Reserve(std::size_t, std::size_t) {}
    void Take(std::string_view line, bool hasBreak, std::uint64_t) {
        if (!taken_) {
            taken_ = true;
            length_ = line.size();
            hasBreak_ = hasBreak;
        }
    }
    bool Taken() const { return taken_; }
    std::size_t Length() const { return length_; }
    bool HasBreak() const { return hasBreak_; }

  private:
    bool taken_ = false;
    bool hasBreak_ = false;
    std::size_t length_ = 0;
};

// Takes the lines of a list text into a sink; the text may arrive in pieces, so a line is
// taken only once its end is certain. Each byte is looked at once however long its line is:
// a line that goes on in the next piece is scanned on from where its scan stopped.
template <class Sink>
class ListTextParser {
  public:
    // base: where the text starts in the file, for the places of its lines.
    explicit ListTextParser(Sink& out, std::uint64_t base = 0) : out_(out), base_(base) {}

    // Takes every complete line of text and returns how many bytes it used; the rest must
    // come again at the start of the next text, followed by more. With atEnd the whole text
    // is used.
    std::size_t Feed(std::string_view text, bool atEnd) {
        const std::size_t used = feed(text, atEnd);
        base_ += used;
        return used;
    }

    bool Stopped() const { return stopped_; }

  private:
    std::size_t feed(std::string_view text, bool atEnd) {
        const char* data = text.data();
        const std::size_t size = text.size();
        std::size_t start = 0;
        // Only the first line may have been scanned in part; the rest start afresh.
        std::size_t resume = std::exchange(scanned_, 0);
        bool resumeBreak = std::exchange(scannedBreak_, false);
        for (;;) {
            std::size_t i = start + std::exchange(resume, 0);
            bool hasBreak = std::exchange(resumeBreak, false);
            unsigned char c = 0;
            for (; i < size; ++i) {
                // NUL, LF, 0x0B and CR all lie at or below CR: skip eight bytes at a time
                // while none of them is that low.
                while (i + 8 <= size && !hasByteBelow14(data + i)) {
                    i += 8;
                }
                if (i == size) {
                    break;
                }
                c = static_cast<unsigned char>(data[i]);
                if (c <= '\r') {
                    if (c == '\r' || c == '\n' || c == '\0') {
                        break;
                    }
                    hasBreak |= c == kContentBreak;
                }
            }
            if (i == size) {
                if (!atEnd) {
                    return pending(start, i, hasBreak);
                }
                if (i > start) {  // a last line without line end
                    take(text, start, i, hasBreak);
                }
                return size;
            }
            if (c == '\0') {  // ends the text and the line it interrupts
                if (i > start) {
                    take(text, start, i, hasBreak);
                }
                stopped_ = true;
                return size;
            }
            if (c == '\r' && i + 1 == size && !atEnd) {
                return pending(start, i, hasBreak);  // the LF of a CR LF may be in the next piece
            }
            take(text, start, i, hasBreak);
            start = i + 1;
            if (c == '\r' && start < size && data[start] == '\n') {
                ++start;
            }
        }
    }

    // The line from start waits for more text; the bytes before i need no second look.
    std::size_t pending(std::size_t start, std::size_t i, bool hasBreak) {
        scanned_ = i - start;
        scannedBreak_ = hasBreak;
        return start;
    }

    void take(std::string_view text, std::size_t start, std::size_t end, bool hasBreak) {
        out_.Take(text.substr(start, end - start), hasBreak, base_ + start);
    }

    Sink& out_;
    std::uint64_t base_ = 0;
    std::size_t scanned_ = 0;  // of the line the last text left waiting
    bool scannedBreak_ = false;
    bool stopped_ = false;
};

void appendRecord(std::string& out, std::string_view record) {
    const char* data = record.data();
    const std::size_t size = record.size();
    // Most records hold no line break: two vectorised searches instead of a byte loop.
    if (std::memchr(data, '\r', size) == nullptr && std::memchr(data, '\n', size) == nullptr) {
        out.append(record);
        out += "\r\n";
        return;
    }
    std::size_t from = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c != '\r' && c != '\n') {
            continue;
        }
        out.append(data + from, i - from);
        out += kContentBreak;
        if (c == '\r' && i + 1 < size && data[i + 1] == '\n') {
            ++i;
        }
        from = i + 1;
    }
    out.append(data + from, size - from);
    out += "\r\n";
}

[[noreturn]] void throwOpenError(const std::string& path, const char* cause) {
    throw FileError("Cannot open file \"" + path + "\". " + cause);
}

[[noreturn]] void throwOpenError(const std::string& path, int error) {
    throwOpenError(path, std::strerror(error));
}

// In the system's encoding, like the system's own texts beside the file name.
constexpr const char* kChangedWhileRead = "Файл изменился во время чтения";

// Another program changed the file while it was being read: what was read is not the file.
struct ChangedWhileRead {};

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

[[noreturn]] void throwWriteFailure(const std::string& path, const WriteFailure& failure) {
    if (failure.stage == WriteStage::Write) {
        throw FileError("Stream write error");
    }
    const std::string cause = failure.cause.empty() ? std::strerror(failure.error) : failure.cause;
    throw FileError("Cannot create file \"" + path + "\". " + cause);
}

constexpr std::size_t kChunk = std::size_t{1} << 20;

// Reads the file piece by piece into sink: the records, not a second copy of the whole file,
// are what stays. progress hears the bytes read so far after each piece.
template <class Sink>
void readListFile(const std::string& path, Sink& sink, const ReadProgress& progress,
                  FileIdentity* seen) {
    RegularFile file(path);
    if (!file.IsOpen()) {
        throwOpenError(path, file.Cause().c_str());
    }
    const int fd = file.Descriptor();
    const struct stat info = file.Info();
    const auto fileSize = static_cast<std::uint64_t>(info.st_size);
    StreamHash hash;

    ListTextParser<Sink> parser(sink);
    Block buffer(kChunk);  // mapped: it leaves nothing resident behind it
    std::size_t held = 0;
    std::uint64_t done = 0;
    bool firstPiece = true;
    for (;;) {
        if (held == buffer.size()) {  // one line longer than the buffer
            buffer.resize(buffer.size() * 2);
        }
        const ssize_t n = file.Read(buffer.data() + held, buffer.size() - held);
        if (n < 0) {
            throwOpenError(path, file.Error());
        }
        if (n == 0) {
            parser.Feed(std::string_view(buffer.data(), held), true);
            break;
        }
        if (seen != nullptr) {
            hash.Feed(std::string_view(buffer.data() + held, static_cast<std::size_t>(n)));
        }
        held += static_cast<std::size_t>(n);
        done += static_cast<std::uint64_t>(n);
        const std::size_t used = parser.Feed(std::string_view(buffer.data(), held), false);
        if (parser.Stopped()) {
            break;
        }
        if (firstPiece && sink.Size() > 0) {
            // Room for the whole list at once, guessed from the first piece's lines; capped so
            // that a poor guess costs no more than the file's size again.
            const auto size = static_cast<std::size_t>(fileSize);
            const std::size_t guess = size / (used / sink.Size() + 1) * 21 / 20 + 16;
            sink.Reserve(std::min(guess, size / sizeof(EventRecord) + 16), size);
        }
        firstPiece = false;
        if (used > 0) {
            std::memmove(buffer.data(), buffer.data() + used, held - used);
            held -= used;
        }
        if (progress) {
            progress(done, std::max(done, fileSize));
        }
    }
    // Truncated, appended to or replaced while read: the records taken are not the file's.
    struct stat after {};
    if (::fstat(fd, &after) != 0) {
        throwOpenError(path, errno);
    }
    if (!sameFile(info, after) || (!parser.Stopped() && done != fileSize)) {
        throw ChangedWhileRead{};
    }
    if (seen != nullptr) {
        *seen = StatIdentity(path);
        if (!seen->known || seen->inode != after.st_ino || seen->device != after.st_dev) {
            throw ChangedWhileRead{};  // the name now stands for another file
        }
        seen->size = static_cast<std::uint64_t>(after.st_size);
        seen->modifiedSeconds = after.st_mtim.tv_sec;
        seen->modifiedNanoseconds = after.st_mtim.tv_nsec;
        seen->hashed = !parser.Stopped();
        seen->hash = hash.Value();
    }
}

// A file changed while read is read again, a few times; then it is refused.
template <class Read>
auto readSettled(const std::string& path, Read read) {
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        try {
            return read();
        } catch (const ChangedWhileRead&) {
            if (attempt == kAttempts) {
                throwOpenError(path, kChangedWhileRead);
            }
        }
    }
}

}  // namespace

RecordList ParseListText(std::string_view bytes) {
    RecordList list;
    ListSink sink(list);
    ListTextParser<ListSink>(sink).Feed(bytes, true);
    return list;
}

std::string FormatListText(RecordsView list) {
    std::size_t size = 0;
    for (const std::string_view record : list) {
        size += record.size() + 2;
    }
    std::string out;
    out.reserve(size);
    for (const std::string_view record : list) {
        appendRecord(out, record);
    }
    return out;
}

RecordList ReadListFile(const std::string& path) {
    return readSettled(path, [&] {
        RecordList list;
        ListSink sink(list);
        readListFile(path, sink, ReadProgress(), nullptr);
        return list;
    });
}

RecordStore ReadListStore(const std::string& path, const ReadProgress& progress,
                          FileIdentity* seen) {
    return readSettled(path, [&] {
        RecordStore store;
        StoreSink sink(store);
        readListFile(path, sink, progress, seen);
        store.ShrinkToFit();
        return store;
    });
}

void ReadListRecords(const std::string& path, ListRecordSink& sink) {
    readSettled(path, [&] {
        sink.Restart();
        VisitSink visit(sink);
        readListFile(path, visit, ReadProgress(), nullptr);
    });
}

void ParseListRecords(std::string_view bytes, ListRecordSink& sink) {
    sink.Restart();
    VisitSink visit(sink);
    ListTextParser<VisitSink>(visit).Feed(bytes, true);
}

std::optional<ListRecordAt> ReadListRecordAt(const std::string& path, std::uint64_t offset,
                                             std::uint64_t expectedLength) {
    RegularFile file(path);
    const auto size = static_cast<std::uint64_t>(file.Info().st_size);
    if (!file.IsOpen() || offset >= size ||
        ::lseek(file.Descriptor(), static_cast<off_t>(offset), SEEK_SET) ==
            static_cast<off_t>(-1)) {
        return std::nullopt;
    }
    FirstSink first;
    ListTextParser<FirstSink> parser(first, offset);
    // The line and its CR LF in one read when it is as long as it was; a line that goes on
    // ends at a line end or the file's end, so then the rest of the file at once.
    const std::uint64_t rest = size - offset;
    std::string buffer(static_cast<std::size_t>(std::min(expectedLength + 2, rest)), '\0');
    std::size_t held = 0;
    while (!first.Taken() && !parser.Stopped()) {
        if (held == buffer.size()) {
            buffer.resize(
                std::max<std::size_t>(buffer.size() * 2, static_cast<std::size_t>(rest) + 1));
        }
        const ssize_t n = file.Read(buffer.data() + held, buffer.size() - held);
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            parser.Feed(std::string_view(buffer.data(), held), true);
            break;
        }
        held += static_cast<std::size_t>(n);
        parser.Feed(std::string_view(buffer.data(), held), false);
    }
    if (!first.Taken()) {
        return std::nullopt;
    }
    ListRecordAt at;
    at.length = first.Length();
    if (first.HasBreak()) {
        appendUnbroken(at.record, std::string_view(buffer.data(), first.Length()));
    } else {
        buffer.resize(first.Length());  // the line is the record: no copy of a long one
        at.record = std::move(buffer);
    }
    return at;
}

void WriteListFile(const std::string& path, RecordsView list, const WriteProgress& progress,
                   FileIdentity* written) {
    StreamHash hash;
    AtomicFileWriter file(path);
    if (!file.Begin()) {
        throwWriteFailure(path, file.Failure());
    }
    // The total counts each line break inside a record as two bytes, so it is the most the
    // file can take; the last report gives the bytes written of themselves.
    std::uint64_t total = 0;
    if (progress) {
        for (const std::string_view record : list) {
            total += record.size() + 2;
        }
    }
    std::uint64_t done = 0;
    std::string buffer;
    buffer.reserve(kChunk + 4096);
    for (const std::string_view record : list) {
        appendRecord(buffer, record);
        if (buffer.size() >= kChunk) {
            hash.Feed(buffer);
            if (!file.Write(buffer)) {
                throwWriteFailure(path, file.Failure());
            }
            done += buffer.size();
            buffer.clear();
            if (progress) {
                progress(done, std::max(done, total));
            }
        }
    }
    hash.Feed(buffer);
    if (!file.Write(buffer) || !file.Commit()) {
        throwWriteFailure(path, file.Failure());
    }
    done += buffer.size();
    if (written != nullptr) {
        *written = StatIdentity(file.Target());
        written->hashed = true;
        written->hash = hash.Value();
    }
    if (progress) {
        progress(done, done);
    }
}

}  // namespace orvenda
