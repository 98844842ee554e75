#pragma once
// The companion of a list file that holds its repeating events: NAME.ovd-repeat beside NAME.ovd,
// plain UTF-8 text, one series a line after a first line that names the list it was written with
// (its number of records, their digest, and whether they stood in order). The list file itself
// is never changed by it.
//
//   orvenda-repeat 1	records=1250	digest=0123456789abcdef	ordered=1
//   first=05.01.2026     10:00     Планёрка$$	rule=FREQ=WEEKLY;BYDAY=MO	through=2027-01-05
//       removed=2026-03-09	changed=2026-03-16=17.03.2026     11:00     Планёрка$$
//
// (one line a series, fields apart by tabs; in a record "\" "\t" "\r" "\n" stand for a
// backslash, a tab, CR and LF).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/RepeatSeries.h"

namespace orvenda {

// NAME.ovd-repeat for NAME.ovd: the list's own name with "-repeat" added.
std::string RepeatFilePath(const std::string& listPath);

std::string FormatRepeatText(const SeriesList& series, std::size_t records, std::uint64_t digest,
                             bool ordered);

struct RepeatFileState {
    enum class Kind {
        Missing,    // no companion: a list without series
        Fits,       // read, and written with the list as it was read
        Damaged,    // cannot be read, or a line is not ours
        OtherList,  // written with another list, or the list changed without it
    };
    Kind kind = Kind::Missing;
    SeriesList series;         // when it fits
    bool listOrdered = false;  // when it fits: the list was in order when saved with it
    std::string message;       // when it does not: what to tell the user, UTF-8
};

// The state of text as the companion of a list read as records with digest (ListDigest).
RepeatFileState ParseRepeatText(std::string_view text, std::size_t records, std::uint64_t digest,
                                const std::string& path);
// The companion of the list at listPath, read just now as records with digest. Never throws: a
// companion that cannot be used is told about, and the list opens without series; so is one
// that belongs neither to the user nor to the list's owner.
RepeatFileState ReadRepeatFile(const std::string& listPath, std::size_t records,
                               std::uint64_t digest);
// Written through the safe save, as the list is, and never into a file that belongs neither to
// the user nor to the list's owner. Throws FileError "Cannot create file "%s". %s" or "Stream
// write error", the old companion untouched.
void WriteRepeatFile(const std::string& listPath, const SeriesList& series, std::size_t records,
                     std::uint64_t digest, bool ordered);

}  // namespace orvenda
