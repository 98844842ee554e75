#pragma once
// The event list file: one record per line, CR LF after each, Windows-1251 bytes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/EventRecord.h"
#include "core/RecordStore.h"
#include "storage/FileIdentity.h"

namespace orvenda {

// The one reader of the list file's format, for the window, the reminder service, benchmarks and
// tools alike. The list file's rules over bytes in memory, for tests, benchmarks and fuzzers;
// the window reads with ReadListStore, the reminder service with ReadListRecords and
// ReadListRecordAt, and both write with WriteListFile.
// Lines end at CR LF, CR or LF; a final line end opens no line; NUL ends the text.
// Each 0x0B inside a line becomes CR LF (line breaks of a content).
RecordList ParseListText(std::string_view bytes);
// Each record then CR LF; line breaks inside a record (CR LF, CR, LF) are written as 0x0B.
std::string FormatListText(RecordsView list);

// Hears the bytes done so far and the total (the total may grow while a file is read whose
// size was not known).
using ReadProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;
using WriteProgress = ReadProgress;

// Throws FileError "Cannot open file "%s". %s", also for a file that is not a regular file
// (a pipe, device or socket) and for one that kept changing while it was read (a file that
// changed is read again). For tests and benchmarks.
RecordList ReadListFile(const std::string& path);
// The same rules, read with large reads straight into one block of record bytes; nothing is
// returned (and no list touched) unless the whole file has been read. seen, when given, takes
// what the file was when read.
RecordStore ReadListStore(const std::string& path, const ReadProgress& progress = {},
                          FileIdentity* seen = nullptr);

// Where a record's line stands in the list file: its first byte and its length, the line end
// left out (a line break of a content counts as the one byte 0x0B the file holds).
struct ListLine {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// Hears the records of a list file one at a time, for a reader that keeps less than them.
class ListRecordSink {
  public:
    virtual ~ListRecordSink() = default;
    // The file is read from its start again (it changed while it was read): what was taken
    // before is not the file's.
    virtual void Restart() = 0;
    // The record (valid only during the call) and where its line stands.
    virtual void Take(std::string_view record, ListLine line) = 0;
};

// The records ReadListStore gives, in the file's order, handed to sink one by one, with its
// rules and its errors.
void ReadListRecords(const std::string& path, ListRecordSink& sink);
// The same over bytes in memory, for tests and fuzzers.
void ParseListRecords(std::string_view bytes, ListRecordSink& sink);

struct ListRecordAt {
    EventRecord record;
    std::uint64_t length = 0;  // of its line in the file, as ListLine
};
// The record on the line that starts at offset, read to that line's end: what ReadListRecords
// gave there while the file is unchanged. None when the file cannot be read (a pipe or device
// included, without waiting) or no line starts there. A line of expectedLength is read at once.
std::optional<ListRecordAt> ReadListRecordAt(const std::string& path, std::uint64_t offset,
                                             std::uint64_t expectedLength);

// Writes through a temporary file in the same folder renamed over the old one; on failure the
// old file is untouched. Throws FileError "Cannot create file "%s". %s" or "Stream write error".
// written, when given, takes what the file is after the write.
void WriteListFile(const std::string& path, RecordsView list, const WriteProgress& progress = {},
                   FileIdentity* written = nullptr);

}  // namespace orvenda
