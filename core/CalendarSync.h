#pragma once
// The two-way sync rule between EventList and a calendar collection on a server: what the last
// good sync left, what changed on either side since, which requests that asks for and how the
// list changes. No network here: the caller fetches, sends, and reports back.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/EventBook.h"
#include "core/EventRecord.h"
#include "core/RepeatSeries.h"

namespace orvenda {

// One event of the collection as both sides last agreed on it.
struct SyncedEvent {
    std::string href;        // the resource's name inside the collection
    std::string uid;         // its iCalendar UID
    std::string etag;        // the server's version tag, quotes included
    RecordList records;      // what it stood for in EventList: one, or the occurrences of a repeat
    bool repeating = false;  // a repeat from the server: its occurrences are edited one by one
    // The last copy the server sent of an event another client made, so our edit changes only
    // what the record holds; empty for our own events and for copies over the size bound.
    std::string serverCopy;
    // A series of this list written as one event: SeriesSignature of what was last written;
    // its records are the series' occurrences. Empty for every other event.
    std::string series;
    friend bool operator==(const SyncedEvent&, const SyncedEvent&) = default;
};

// The state of the last successful sync of one list.
struct SyncState {
    std::string syncToken;  // for REPORT sync-collection; empty when the server gave none
    std::string ctag;       // the collection's change tag, when it has one
    std::vector<SyncedEvent> events;
    friend bool operator==(const SyncState&, const SyncState&) = default;
};

// The events of a state found by href in constant time; valid while the state is
// not changed.
class SyncIndex {
  public:
    explicit SyncIndex(const SyncState& state);
    const SyncedEvent* ByHref(std::string_view href) const;

  private:
    const SyncState* state_;
    std::unordered_map<std::string_view, std::size_t> byHref_;
};

// Which record of EventList stands for which event (by href), as far as this run knows. The
// editor replaces a record under a new id; FollowEdit carries the link over, so an edit is told
// apart from a delete and an add. Across runs the link is found again by the record's text.
class SyncBinding {
  public:
    // shownAs: the record's text when it was bound (which occurrence of a repeat it was).
    void Bind(RecordId id, std::string href, EventRecord shownAs = {}) {
        hrefOf_[id] = std::move(href);
        if (!shownAs.empty()) {
            shownAs_[id] = std::move(shownAs);
        }
    }
    void FollowEdit(RecordId oldId, RecordId newId);
    // "Все события серии" put a new series (by its first record) in place of a whole one.
    void FollowSeries(const EventRecord& oldFirst, const EventRecord& newFirst) {
        seriesMovedTo_[oldFirst] = newFirst;
    }
    void Clear() {
        hrefOf_.clear();
        editedTo_.clear();
        shownAs_.clear();
        seriesMovedTo_.clear();
    }
    const std::string* HrefOf(RecordId id) const;
    const EventRecord* ShownAs(RecordId id) const;
    // The id a record has now, after the edits FollowEdit was told of.
    RecordId Latest(RecordId id) const;
    bool empty() const { return hrefOf_.empty(); }
    // The first record of the series that now stands for the one first, after FollowSeries.
    const EventRecord* SeriesNow(const EventRecord& first) const;

  private:
    std::unordered_map<RecordId, std::string> hrefOf_;
    std::unordered_map<RecordId, RecordId> editedTo_;
    std::unordered_map<RecordId, EventRecord> shownAs_;
    std::unordered_map<EventRecord, EventRecord> seriesMovedTo_;
};

// After Open: each record bound to the event of the state it still reads as, so the first edit
// of the session is an edit of that event. Records of one text go to events of that text in
// order; a record bound already keeps its link.
void BindByText(const SyncState& state, const EventBook& book, SyncBinding& binding);

// An event as the server has it now, already read into records.
struct ServerEvent {
    std::string href;
    std::string etag;
    std::string uid;
    RecordList records;  // empty for what the list cannot show (a task, a cancelled event)
    bool repeating = false;
    std::string serverCopy;  // as SyncedEvent keeps it
    // An event of ours that is exactly a series the list can hold, as an import makes it.
    std::optional<RepeatSeries> series;
};

// What changed on the server since the state: new or changed events with their data, and the
// hrefs gone; plus the collection's new token and tag.
struct ServerChanges {
    std::vector<ServerEvent> changed;
    std::vector<std::string> removed;
    std::string syncToken;
    std::string ctag;
};

struct SyncRequest {
    enum class Kind { Create, Update, Remove };
    Kind kind = Kind::Create;
    std::string href;
    std::string uid;
    std::string ifMatch;  // the ETag for Update and Remove; Create sends If-None-Match: *
    EventRecord record;   // what Create and Update write
    EventRecord before;   // what an Update's event read as before the edit
    // An Update of a repeat: occurrences (as they read) edited to a record, or removed.
    std::vector<std::pair<EventRecord, std::optional<EventRecord>>> occurrences;
    // Create and Update of a series of the list: the one event is written from it.
    std::optional<RepeatSeries> series;
    friend bool operator==(const SyncRequest&, const SyncRequest&) = default;
};

// The UID the iCalendar writer gives a record; rank tells identical records apart and is
// raised until the UID is free in the collection.
using UidFn = std::function<std::string(const EventRecord& record, int rank)>;

// The resource name for a UID: its characters that are safe in a URL path, then ".ics".
std::string HrefForUid(std::string_view uid);

// What the one event of a series is written from: its first record, rule, and the occurrences
// removed or edited on their own (not how far it has been put into the list). The first record
// comes first, so SeriesOfSignature finds it again.
std::string SeriesSignature(const RepeatSeries& series);
std::string_view SeriesOfSignature(std::string_view signature);
// The whole series a signature was made of (how far it reached aside), or nothing when the text
// is not a signature.
std::optional<RepeatSeries> SeriesFromSignature(std::string_view signature);

// What one event (or one new local record) comes to in this sync.
struct EventDecision {
    // An event after the sync; when `added` is set its records are appended to EventList.
    struct Outcome {
        SyncedEvent event;
        std::vector<RecordId> keptIds;  // records of EventList that stand for it
        bool added = false;
        std::optional<RepeatSeries> series;  // when added: it comes into the list's series too
    };
    std::vector<Outcome> outcomes;
    std::vector<RecordId> removeIds;  // records of EventList to remove
    // Records appended to EventList as new, unlinked: an occurrence edited here that the server
    // changed otherwise, kept beside the series; the next sync sends it as an event.
    RecordList appendHere;
    std::optional<SyncRequest> request;  // at most one; its answer completes outcomes[requestFor]
    std::size_t requestFor = 0;
    bool conflict = false;    // both sides changed it: both versions kept
    bool retried = false;     // a 412 was answered once already
    bool serverGone = false;  // removeIds go because the server no longer has the event

    // The inputs, kept for a second decision after a 412.
    std::optional<SyncedEvent> base;
    std::vector<RecordId> localIds;
    RecordList localTexts;
    RecordList localShownAs;                  // by localIds: the text each had when bound, or empty
    std::optional<RepeatSeries> localSeries;  // the series of the list it decides on
    // Series of the list (by SeriesSignature) that ApplyPlan takes out: the server's version
    // or its removal replaces them.
    std::vector<std::string> dropSeries;
};

struct SyncCounts {
    int fromServer = 0;  // records that came from the server, new or changed
    int toServer = 0;    // events written to the server
    int removed = 0;     // records removed here plus events removed there
    int conflicts = 0;   // events both sides changed; both kept
    friend bool operator==(const SyncCounts&, const SyncCounts&) = default;
};

struct SyncPlan {
    std::vector<EventDecision> decisions;
    std::string syncToken;
    std::string ctag;
};

// The whole decision for one sync: the last state, EventList with what this run knows of its
// links, the server's changes. Both sides changed: keep both, the local text as a new event.
// Changed here, gone there: the local text goes back as a new event. Gone here, changed there:
// the server's version comes back. The same text on both sides is no conflict.
// Each series of the list is one event (its occurrences are not sent one by one), decided the
// same way as a whole; a series whose later occurrences the state already holds as events of
// their own (synced before series were) stays synced record by record.
SyncPlan PlanSync(const SyncState& base, const EventBook& book, const SyncBinding& binding,
                  const ServerChanges& server, const UidFn& uid,
                  const SeriesList* series = nullptr);

// The request of decisions[index] was answered 2xx; etag is the new ETag (empty when the
// server sent none, and the next sync fetches it).
void ConfirmRequest(SyncPlan& plan, std::size_t index, std::string etag);

// The request of decisions[index] got 412: decide again from what the server has now (nothing
// when it is gone). Returns false when it was retried once already: the sync fails.
bool RetryAfterPreconditionFailed(SyncPlan& plan, std::size_t index,
                                  const std::optional<ServerEvent>& now, const UidFn& uid);

// The request of decisions[index] cannot be written (the record's date or time does not
// convert): it is dropped; the server keeps what it has and the record stays here as it is,
// to be tried again at the next sync.
void DropRequest(SyncPlan& plan, std::size_t index);

// Puts the plan into EventList (records removed and appended, then sorted), links the records
// to their events, and gives the new state. Records removed or edited meanwhile by the user
// are left as the user left them. A sort failure propagates after everything else is done.
// With series, the series replaced or removed by the server go and the server's come in
// (a series the user changed meanwhile stays).
SyncState ApplyPlan(const SyncPlan& plan, EventBook& book, SyncBinding& binding,
                    SyncCounts* counts = nullptr, SeriesList* series = nullptr);

SyncCounts CountPlan(const SyncPlan& plan);

// Events removed on the server whose records this plan would remove here, beside the events of
// the state that had records here. A server side that empties that much is asked about first.
struct ServerRemovals {
    int removing = 0;
    int matched = 0;
};
ServerRemovals CountServerRemovals(const SyncPlan& plan);
// Every matched event gone (at least two), or more than half of them (at least twenty gone).
bool RemovalsNeedAsking(const ServerRemovals& removals);
// The user kept them: the records the server removed stay and go back as new events.
void KeepServerRemovals(SyncPlan& plan, const UidFn& uid);

// Whether a password sent to this address travels unencrypted to another machine: http to
// any host but this one (localhost, 127.0.0.0/8, ::1). The host as a URL gives it, lower case.
bool PasswordInClear(std::string_view scheme, std::string_view host);

// When the server of a list is set in the calendar dialog while the list may be unsaved, which
// sync state the window keeps in memory and which goes to the state file beside the list.
struct CalendarChange {
    bool hadCalendar = false;       // the list had a server before
    bool sameCalendar = false;      // the same address and user as before
    bool listSaved = false;         // EventList is what the list file holds
    bool diskSameCalendar = false;  // the state file on disk is of this address and user
};
struct SurvivingState {
    bool keepMemory = false;  // false: the calendar's first sync starts from nothing
    enum class ToFile { Memory, Disk, Empty } toFile = ToFile::Empty;
    friend bool operator==(const SurvivingState&, const SurvivingState&) = default;
};
// The state on disk always describes the list file as saved: an unsaved list never puts its
// in-memory state there, and a state of another calendar never survives.
SurvivingState StateAfterCalendarChange(const CalendarChange& change);

}  // namespace orvenda
