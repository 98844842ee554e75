#pragma once
// What the window and the reminder service share in the user's state folder, so a reminder is
// given once whichever of them is due first: the record of reminders given (the event's text
// as a hash, its moment, the kind) with the moment either last ran, taken under a file lock;
// the lists followed with the window closed; and which lists a window has open.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/EventRecord.h"
#include "core/Moment.h"

namespace orvenda {

// The kinds the record tells apart.
enum class GivenKind : char { Early = 'E', AtTime = 'A', Snoozed = 'S', ToldMissed = 'M' };

struct GivenKey {
    GivenKind kind = GivenKind::AtTime;
    Moment moment = 0.0;
    std::uint64_t textHash = 0;  // EventTextHash of the record
    friend bool operator==(const GivenKey&, const GivenKey&) = default;
};

// FNV-1a over the record's bytes.
std::uint64_t EventTextHash(std::string_view record);

struct GivenRecordText {
    std::optional<Moment> lastRan;
    std::vector<GivenKey> given;
    friend bool operator==(const GivenRecordText&, const GivenRecordText&) = default;
};
// "ran <moment>" then one "<kind> <moment> <hash>" line each; damaged lines are skipped.
GivenRecordText ParseGivenRecord(std::string_view text);
std::string FormatGivenRecord(const GivenRecordText& record);

// The record in folder (the private state folder), each call one locked read-change-write.
class GivenReminders {
  public:
    explicit GivenReminders(std::string folder);

    // For each key: true when it had not been given and is recorded as given now; false when
    // some process gave it before. Entries a week older than now are dropped on the way.
    std::vector<bool> Claim(const std::vector<GivenKey>& keys, Moment now);
    // Of the events passed (records with their moments), those whose at-time reminder was
    // never given and that were not told as missed before; these are recorded as told now.
    std::vector<EventRecord> ClaimMissed(std::vector<EventRecord> passed, Moment now);
    // Whether each key has been given, without claiming.
    std::vector<bool> Given(const std::vector<GivenKey>& keys);
    // The moment a window or service following lists last ran, and sets it to now.
    std::optional<Moment> TakeLastRan(Moment now);
    void MarkRan(Moment now);

  private:
    template <class F>
    void locked(F&& change);
    std::string folder_;
};

// The lists followed with the window closed, one absolute path a line.
std::vector<std::string> ReadFollowedLists(const std::string& folder);
// Adds path unless it is there; false when the file could not be written.
bool FollowList(const std::string& folder, const std::string& path);
// No list is followed any more: the service ends when it sees this.
bool FollowNoList(const std::string& folder);
// Takes paths out of the followed lists; with none left, as FollowNoList.
bool UnfollowLists(const std::string& folder, const std::vector<std::string>& paths);
std::string FollowedListsPath(const std::string& folder);

// A followed list the service found without its file: since when, and how many of its events
// were still to come then. Kept in the state folder, so its day counts across the service's
// starts; "<since> <events ahead> <path>" a line, damaged lines skipped.
struct MissingList {
    std::string path;
    Moment since = 0.0;
    std::size_t eventsAhead = 0;
    friend bool operator==(const MissingList&, const MissingList&) = default;
};
std::vector<MissingList> ReadMissingLists(const std::string& folder);
// None is no file; false when it could not be written.
bool WriteMissingLists(const std::string& folder, const std::vector<MissingList>& lists);

// Held by a window while it has a list open, so the service leaves that list's reminders to
// it; the system lets it go when the window ends, however it ends.
class ListOpenLock {
  public:
    ListOpenLock() = default;
    ListOpenLock(const std::string& folder, const std::string& listPath);
    ~ListOpenLock();
    ListOpenLock(ListOpenLock&& other) noexcept;
    ListOpenLock& operator=(ListOpenLock&& other) noexcept;
    bool Held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};
// Whether a window holds the list open now.
bool ListOpenInWindow(const std::string& folder, const std::string& listPath);

}  // namespace orvenda
