/*
 * Keeps the reminder state that must outlast a process, as small text files in one folder. The
 * record of given reminders is read, changed and written back inside locked(), so that processes
 * sharing the folder can agree on who gives a reminder. The followed and missing lists are plain
 * files with a line for each list. Whether a list is open in a window is not written down at all:
 * it is shown by a lock held on a file named after the list's path.
 */
#include "storage/GivenReminders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <utility>

#include "core/Conversions.h"
#include "core/Fnv1a.h"
#include "storage/FileError.h"
#include "storage/StateFileFormat.h"

namespace orvenda {
namespace {

// Subtracted directly from a Moment, which therefore counts in days.
constexpr double kKeptDays = 7.0;
// A record or list of lists bigger than this is not ours.
constexpr std::size_t kLargestFile = std::size_t{64} << 20;

std::string recordPath(const std::string& folder) {
    return folder + "/reminders-given";
}

// Always 16 digits, padded with zeros; with the closing null that fills the 17 bytes.
std::string hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::string momentText(Moment m) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", m);  // reads back to the same double
    return text;
}

// The whole text must be a number: "12.5x" and an empty text give nothing.
std::optional<Moment> parseMoment(std::string_view t) {
    double value = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (error != std::errc() || end != t.data() + t.size()) {
        return std::nullopt;
    }
    return value;
}

// Through the safe save, as every file of the state folder: a write cut short leaves the old
// record, and nothing at its names (a pipe, a link) is waited on or followed.
bool writeWhole(const std::string& path, const std::string& bytes) {
    try {
        WriteStateFile(path, bytes);
        return true;
    } catch (const FileError&) {
        return false;
    }
}

// The whole file, or nothing when it is missing or not a file of ours.
std::string readWhole(const std::string& path) {
    return ReadStateFile(path, kLargestFile).value_or(std::string());
}

std::string missingPath(const std::string& folder) {
    return folder + "/followed-missing";
}

// The name comes from the text of the path, so the window and whoever asks about it must spell the
// path the same way, or they look at different locks.
std::string lockPath(const std::string& folder, const std::string& listPath) {
    return folder + "/open-" + hex(EventTextHash(listPath)) + ".lock";
}

}  // namespace

// This value is stored in the record and used in lock file names, so it has to be the same in each
// run and each process. With another hash, reminders already given would no longer be recognised.
std::uint64_t EventTextHash(std::string_view record) {
    return Fnv1a(record);
}

// A line it cannot read is skipped rather than failing the whole record, and is gone once the
// record is next written. If there are several "ran" lines, the last one counts.
GivenRecordText ParseGivenRecord(std::string_view text) {
    GivenRecordText record;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.starts_with("ran ")) {
            record.lastRan = parseMoment(line.substr(4));
            continue;
        }
        // The search starts at 2, past the blank after the kind letter. In "E 45000.5
        // 00000000000000ff" it finds index 9, so the moment is the 7 characters from 2 and the
        // hash is read from 10 as 255.
        const std::size_t space = line.find(' ', 2);
        if (line.size() < 4 || line[1] != ' ' || space == std::string_view::npos) {
            continue;
        }
        const char kind = line[0];
        // The letters are the enum's own values, which the cast below relies on. A new kind must
        // be added here too, or its lines are lost at the next rewrite.
        if (kind != 'E' && kind != 'A' && kind != 'S' && kind != 'M') {
            continue;
        }
        const auto moment = parseMoment(line.substr(2, space - 2));
        const std::string_view hashText = line.substr(space + 1);
        std::uint64_t hash = 0;
        const auto [hashEnd, error] =
            std::from_chars(hashText.data(), hashText.data() + hashText.size(), hash, 16);
        if (!moment || error != std::errc() || hashEnd != hashText.data() + hashText.size()) {
            continue;
        }
        record.given.push_back({static_cast<GivenKind>(kind), *moment, hash});
    }
    return record;
}

// Must stay the inverse of ParseGivenRecord: locked() compares two of these texts to see whether
// anything changed.
std::string FormatGivenRecord(const GivenRecordText& record) {
    std::string text;
    if (record.lastRan) {
        text += "ran " + momentText(*record.lastRan) + "\n";
    }
    for (const GivenKey& key : record.given) {
        text += static_cast<char>(key.kind);
        text += ' ' + momentText(key.moment) + ' ' + hex(key.textHash) + '\n';
    }
    return text;
}

GivenReminders::GivenReminders(std::string folder) : folder_(std::move(folder)) {}

// Runs change once on the record as it stands on disk, waiting for another holder of the lock
// first. The reading has to come after the lock, or a change made meanwhile would be overwritten.
// When no lock file can be opened, the change goes ahead without one. change must not call
// locked() again, since the second lock would wait for the first.
template <class F>
void GivenReminders::locked(F&& change) {
    const std::string path = recordPath(folder_);
    // A lock file of its own: the record itself is replaced by a rename, which a lock on it
    // would not survive.
    const int lock = OpenStateLock(path + ".lock", true);
    if (lock >= 0) {
        ::flock(lock, LOCK_EX);
    }
    GivenRecordText record = ParseGivenRecord(readWhole(path));
    // Formatted from the parsed record, not taken from the file's raw text, so a change that
    // alters nothing writes nothing.
    const std::string before = FormatGivenRecord(record);
    change(record);
    const std::string after = FormatGivenRecord(record);
    if (after != before) {
        writeWhole(path, after);
    }
    if (lock >= 0) {
        ::close(lock);  // lets the lock go
    }
}

// The answers stand in the order of keys, true where the caller is the first to claim. Looking and
// adding happen under one lock, so of two processes claiming the same key one gets true. A key
// repeated within keys is fresh only the first time.
std::vector<bool> GivenReminders::Claim(const std::vector<GivenKey>& keys, Moment now) {
    std::vector<bool> claimed;
    locked([&](GivenRecordText& record) {
        // Keeps the record from growing without end. With now at 100.5 the limit is 93.5: a key at
        // 93.4 goes, one at exactly 93.5 stays.
        std::erase_if(record.given, [&](const GivenKey& k) { return k.moment < now - kKeptDays; });
        for (const GivenKey& key : keys) {
            const bool fresh =
                std::find(record.given.begin(), record.given.end(), key) == record.given.end();
            if (fresh) {
                record.given.push_back(key);
            }
            claimed.push_back(fresh);
        }
        // Never moves the time back: a caller with an older now leaves a later lastRan standing.
        record.lastRan = std::max(record.lastRan.value_or(now), now);
    });
    return claimed;
}

// Returns the passed records not yet told and marks them in the same step. A record is held back
// by an AtTime or ToldMissed key with its moment and text hash, not by keys of other kinds. An
// edited text has another hash and so counts as a new event. With nothing passed, lastRan is left
// alone too.
std::vector<EventRecord> GivenReminders::ClaimMissed(std::vector<EventRecord> passed, Moment now) {
    std::vector<EventRecord> told;
    if (passed.empty()) {
        return told;
    }
    locked([&](GivenRecordText& record) {
        const auto has = [&](const GivenKey& key) {
            return std::find(record.given.begin(), record.given.end(), key) != record.given.end();
        };
        for (EventRecord& r : passed) {
            Moment moment = 0;
            if (!TryRecordMoment(r, moment)) {
                continue;
            }
            // Taken before r is moved into told below, while its text is still there.
            const std::uint64_t hash = EventTextHash(r);
            const GivenKey missed{GivenKind::ToldMissed, moment, hash};
            if (has({GivenKind::AtTime, moment, hash}) || has(missed)) {
                continue;
            }
            record.given.push_back(missed);
            told.push_back(std::move(r));
        }
        record.lastRan = std::max(record.lastRan.value_or(now), now);
    });
    return told;
}

// Changes nothing in the record, so locked() does not write; a key seen as not given here may be
// claimed by another process right after.
std::vector<bool> GivenReminders::Given(const std::vector<GivenKey>& keys) {
    std::vector<bool> given;
    locked([&](GivenRecordText& record) {
        for (const GivenKey& key : keys) {
            given.push_back(std::find(record.given.begin(), record.given.end(), key) !=
                            record.given.end());
        }
    });
    return given;
}

// Hands out the old time and sets the new one under one lock, so two starters do not both get the
// same earlier time. Unlike Claim, it sets now even when that is earlier. Nothing is returned when
// no run was recorded.
std::optional<Moment> GivenReminders::TakeLastRan(Moment now) {
    std::optional<Moment> last;
    locked([&](GivenRecordText& record) {
        last = record.lastRan;
        record.lastRan = now;
    });
    return last;
}

void GivenReminders::MarkRan(Moment now) {
    locked([&](GivenRecordText& record) { record.lastRan = now; });
}

std::string FollowedListsPath(const std::string& folder) {
    return folder + "/followed-lists";
}

std::vector<std::string> ReadFollowedLists(const std::string& folder) {
    std::vector<std::string> lists;
    const std::string text = readWhole(FollowedListsPath(folder));
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        // Empty lines name no list and are skipped.
        if (end > at) {
            lists.push_back(text.substr(at, end - at));
        }
        at = end + 1;
    }
    return lists;
}

// A list already followed is a success without a write; a new one goes to the end, so the order of
// following is kept.
bool FollowList(const std::string& folder, const std::string& path) {
    std::vector<std::string> lists = ReadFollowedLists(folder);
    if (std::find(lists.begin(), lists.end(), path) != lists.end()) {
        return true;
    }
    lists.push_back(path);
    std::string text;
    for (const std::string& list : lists) {
        text += list + '\n';
    }
    return writeWhole(FollowedListsPath(folder), text);
}

// errno is looked at only after unlink has failed; a file already gone is what was wanted.
bool FollowNoList(const std::string& folder) {
    return ::unlink(FollowedListsPath(folder).c_str()) == 0 || errno == ENOENT;
}

bool UnfollowLists(const std::string& folder, const std::vector<std::string>& paths) {
    std::string text;
    for (const std::string& list : ReadFollowedLists(folder)) {
        if (std::find(paths.begin(), paths.end(), list) == paths.end()) {
            text += list + '\n';
        }
    }
    // When no list is left the file is removed, not written empty.
    return text.empty() ? FollowNoList(folder) : writeWhole(FollowedListsPath(folder), text);
}

std::vector<MissingList> ReadMissingLists(const std::string& folder) {
    std::vector<MissingList> lists;
    const std::string text = readWhole(missingPath(folder));
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        const std::size_t first = line.find(' ');
        // A line without a blank leaves both positions at npos, and the test below drops it, as it
        // does a line with an empty path.
        const std::size_t second = line.find(' ', first == line.npos ? first : first + 1);
        if (second == line.npos || second + 1 >= line.size()) {
            continue;
        }
        const auto since = parseMoment(line.substr(0, first));
        const std::string_view count = line.substr(first + 1, second - first - 1);
        std::size_t ahead = 0;
        const auto [countEnd, error] =
            std::from_chars(count.data(), count.data() + count.size(), ahead);
        if (!since || error != std::errc() || countEnd != count.data() + count.size()) {
            continue;
        }
        lists.push_back({std::string(line.substr(second + 1)), *since, ahead});
    }
    return lists;
}

bool WriteMissingLists(const std::string& folder, const std::vector<MissingList>& lists) {
    if (lists.empty()) {
        return ::unlink(missingPath(folder).c_str()) == 0 || errno == ENOENT;
    }
    std::string text;
    for (const MissingList& list : lists) {
        text += momentText(list.since) + ' ' + std::to_string(list.eventsAhead) + ' ' + list.path +
                '\n';
    }
    return writeWhole(missingPath(folder), text);
}

// The lock is shared, so several windows can hold it for the same list. It does not wait: when the
// lock is refused, fd_ is -1 and the object holds nothing. The lock lasts as long as the
// descriptor, and the system also drops it when the process dies, so a crash leaves no list marked
// as open.
ListOpenLock::ListOpenLock(const std::string& folder, const std::string& listPath) {
    fd_ = OpenStateLock(lockPath(folder, listPath), true);
    if (fd_ >= 0 && ::flock(fd_, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

ListOpenLock::~ListOpenLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
ListOpenLock::ListOpenLock(ListOpenLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ListOpenLock& ListOpenLock::operator=(ListOpenLock&& other) noexcept {
    // Moving onto itself would otherwise close the very descriptor it is to keep.
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool ListOpenInWindow(const std::string& folder, const std::string& listPath) {
    const int fd = OpenStateLock(lockPath(folder, listPath), false);
    if (fd < 0) {
        return false;
    }
    // An exclusive lock is refused while anyone holds a shared one, so the refusal is the answer.
    // If it is granted, closing the descriptor gives it straight back. A lock held by this same
    // process counts as well, because flock ties it to the opened file, not to the process.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

}  // namespace orvenda
