/*
 * Builds a reminder schedule from a list file and later goes back to the file for the records
 * themselves. An event of the schedule gives a byte offset, a length and a moment, so its record
 * is read again by position and then checked against the moment, since the file may have been
 * edited in between. A file that cannot be opened yields an empty result, not an error. No state
 * is kept between calls, so the caller must pass a schedule together with the path it was read
 * from.
 */
#include "storage/EventScheduleFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Conversions.h"
#include "storage/ListFile.h"

namespace orvenda {
namespace {

constexpr std::size_t kReadPiece = std::size_t{1} << 20;

}  // namespace

EventSchedule ReadEventSchedule(const std::string& path, Moment from) {
    EventSchedule schedule;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return schedule;
    }
    std::string piece;
    // The file offset of piece's first byte: Append gets it so that event offsets count from the
    // start of the file, where pread later looks for them.
    std::uint64_t base = 0;
    std::vector<char> buffer(kReadPiece);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // The end of the file and a read error both end the loop; what was read before still makes
        // up the schedule.
        const bool last = n <= 0;
        if (n > 0) {
            piece.append(buffer.data(), static_cast<std::size_t>(n));
        }
        const std::size_t nul = piece.find('\0');
        const bool ends = last || nul != std::string::npos;
        const std::string_view text(piece.data(), std::min(nul, piece.size()));
        // Append returns how many bytes it used up; the rest stays at the front of piece and the
        // next read is added behind it.
        const std::size_t taken = schedule.Append(text, base, from, ends);
        if (ends) {
            break;
        }
        piece.erase(0, taken);
        base += taken;
    }
    ::close(fd);
    schedule.Finish();
    return schedule;
}

std::optional<EventRecord> ReadScheduledRecord(const std::string& path,
                                               const EventSchedule::Event& event) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string line(event.Length(), '\0');
    const ssize_t n = ::pread(fd, line.data(), line.size(), static_cast<off_t>(event.Offset()));
    ::close(fd);
    if (n != static_cast<ssize_t>(line.size())) {
        return std::nullopt;
    }
    RecordList records = ParseListText(line);
    // After an edit the old byte range can cover no record or parts of several, so anything but
    // exactly one is refused.
    if (records.size() != 1) {
        return std::nullopt;
    }
    Moment moment = 0;
    if (!TryRecordMoment(records[0], moment) || moment != event.moment) {
        return std::nullopt;
    }
    return std::move(records[0]);
}

std::vector<EventRecord> PassedInSchedule(const std::string& path, const EventSchedule& schedule,
                                          Moment since, Moment now) {
    std::vector<EventRecord> passed;
    for (const EventSchedule::Event& e : schedule.PassedBetween(since, now)) {
        if (auto record = ReadScheduledRecord(path, e)) {
            passed.push_back(std::move(*record));
        }
    }
    return passed;
}

std::vector<EventRecord> PassedInListFiles(const std::vector<std::string>& paths, Moment since,
                                           Moment now) {
    std::vector<EventRecord> passed;
    for (const std::string& path : paths) {
        std::vector<EventRecord> more =
            PassedInSchedule(path, ReadEventSchedule(path, since), since, now);
        passed.insert(passed.end(), std::make_move_iterator(more.begin()),
                      std::make_move_iterator(more.end()));
    }
    return passed;
}

bool ListFileHolds(const std::string& path, std::string_view record) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::string piece;
    std::vector<char> buffer(kReadPiece);
    bool found = false;
    for (bool last = false; !found && !last;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        last = n <= 0;
        if (n > 0) {
            piece.append(buffer.data(), static_cast<std::size_t>(n));
        }
        const std::size_t nul = piece.find('\0');
        last = last || nul != std::string::npos;
        const std::string_view text(piece.data(), std::min(nul, piece.size()));
        std::size_t at = 0;
        // With "ab\ncd" in piece, "ab" is compared and at becomes 3; "cd" has no line end yet, so
        // it waits for the next read, or is compared as it is when this was the last. A CR LF pair
        // ends two lines, the second empty, which a non-empty record cannot equal.
        while (!found) {
            const std::size_t end = text.find_first_of("\r\n", at);
            if (end == std::string_view::npos && !last) {
                break;  // the line goes on in the next piece
            }
            const std::string_view line = text.substr(at, end - at);
            found = line == record;
            if (end == std::string_view::npos) {
                at = text.size();
                break;
            }
            at = end + 1;
        }
        piece.erase(0, at);
    }
    ::close(fd);
    return found;
}

}  // namespace orvenda
