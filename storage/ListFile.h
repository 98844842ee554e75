#pragma once
// The event list file: one record per line, CR LF after each, Windows-1251 bytes.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/EventRecord.h"
#include "core/RecordStore.h"
#include "storage/FileIdentity.h"

namespace orvenda {

// The list file's rules over bytes in memory, for tests, benchmarks and fuzzers; the program
// reads with ReadListStore and writes with WriteListFile.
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
// Writes through a temporary file in the same folder renamed over the old one; on failure the
// old file is untouched. Throws FileError "Cannot create file "%s". %s" or "Stream write error".
// written, when given, takes what the file is after the write.
void WriteListFile(const std::string& path, RecordsView list, const WriteProgress& progress = {},
                   FileIdentity* written = nullptr);

}  // namespace orvenda
