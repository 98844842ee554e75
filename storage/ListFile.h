#pragma once
// The event list file: one record per line, CR LF after each, Windows-1251 bytes.

#include <string>
#include <string_view>

#include "core/EventRecord.h"

namespace orvenda {

// Lines end at CR LF, CR or LF; a final line end opens no line; NUL ends the text.
// Each 0x0B inside a line becomes CR LF (line breaks of a content).
RecordList ParseListText(std::string_view bytes);
// Each record then CR LF; line breaks inside a record (CR LF, CR, LF) are written as 0x0B.
std::string FormatListText(const RecordList& list);

// Throws FileError "Cannot open file "%s". %s".
RecordList ReadListFile(const std::string& path);
// Writes through a temporary file in the same folder renamed over the old one; on failure the
// old file is untouched. Throws FileError "Cannot create file "%s". %s" or "Stream write error".
void WriteListFile(const std::string& path, const RecordList& list);

}  // namespace orvenda
