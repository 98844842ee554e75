/*
 * Runs the two-way calendar sync against an in-memory server and checks which requests go out,
 * what both sides hold afterwards and what is counted. Machine::Sync drives the whole path:
 * PlanSync compares the last state, the list and the server's changes, the plan's requests go to
 * Collection::Apply, a 412 is retried once, and ApplyPlan then writes the list, the links and the
 * new state. The table of cases starts from three events in step and ends with another sync that
 * must find nothing to do. Some tests call the steps themselves, to change something between
 * planning and applying.
 */
#include "core/CalendarSync.h"

#include <gtest/gtest.h>

#include "SyncBook.h"
#include "TableRows.h"
#include "TestText.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvenda {
namespace {

// day must be two digits, since it goes straight into the date: "11" gives 11.01.2030. The time is
// the same for all these records, so two of them differ only by day and theme.
EventRecord rec(const std::string& day, const std::string& theme) {
    return test::RecordAt(day + ".01.2030", "10:00", theme);
}

// The UID of a record in these tests: its theme and the rank.
std::string testUid(const EventRecord& r, int rank) {
    // An edit that keeps the theme keeps the UID at the same rank. That is why a second event for
    // theme A shows up as "A-1" and not under a name of its own.
    return std::string(RecordTheme(r)) + "-" + std::to_string(rank);
}

// A calendar collection as a server keeps it: the reference the rule is run against. Every
// write gives a new ETag; If-Match and If-None-Match hold as HTTP says.
class Collection {
  public:
    // One event holds several records when it repeats, and none when it has nothing the list can
    // show. Requests write exactly one record, so an item with more can only come from a direct
    // Put.
    struct Item {
        std::string etag, uid;
        RecordList records;
        bool repeating = false;
    };
    // The map is ordered by href, so ChangesSince reports the changed events in href order,
    // whatever order they were written in.
    std::map<std::string, Item> items;

    // Replaces whatever is at href without any precondition. Tests call it directly to play
    // another client, while Apply checks the ETag first and then comes here.
    void Put(const std::string& href, const std::string& uid, RecordList records,
             bool repeating = false) {
        // The counter is raised before use, so the first write gets the tag "1" with its quotes.
        // After the three creates that begin each case, the next write gets "4".
        items[href] =
            Item{"\"" + std::to_string(++version_) + "\"", uid, std::move(records), repeating};
    }
    // The HTTP status of the request, and the new ETag on success.
    int Apply(const SyncRequest& q, std::string& etag) {
        // Looked up before the write, so for a create this still points at the end afterwards. The
        // new tag is therefore read through items again.
        const auto found = items.find(q.href);
        switch (q.kind) {
            case SyncRequest::Kind::Create:
                // This is If-None-Match: a create must not overwrite an event that appeared at the
                // same name. The client answers the 412 by looking at what is there.
                if (found != items.end()) {
                    return 412;
                }
                Put(q.href, q.uid, {q.record});
                etag = items[q.href].etag;
                return 201;
            case SyncRequest::Kind::Update:
                // A missing event and a changed one both give 412. The caller tells them apart by
                // calling Get, which returns nothing when the event is gone.
                if (found == items.end() || found->second.etag != q.ifMatch) {
                    return 412;
                }
                Put(q.href, q.uid, {q.record});
                etag = items[q.href].etag;
                return 204;
            case SyncRequest::Kind::Remove:
                if (found == items.end() || found->second.etag != q.ifMatch) {
                    return 412;
                }
                // etag is left untouched here, so a removal is confirmed with an empty tag.
                items.erase(found);
                return 204;
        }
        return 500;
    }
    // Returns a copy of the event as it is now, or nothing when href is not in the collection. The
    // retry after a 412 needs this present content, not what the plan was made from.
    std::optional<ServerEvent> Get(const std::string& href) const {
        const auto found = items.find(href);
        if (found == items.end()) {
            return std::nullopt;
        }
        const Item& i = found->second;
        return ServerEvent{href, i.etag, i.uid, i.records, i.repeating};
    }
    // What changed since a state, as a listing of ETags shows it.
    ServerChanges ChangesSince(const SyncState& state) const {
        // The sync token and the tag of the collection stay empty here. Keeping the last ones in
        // that case is checked by the SyncMarks rows.
        ServerChanges c;
        for (const auto& [href, item] : items) {
            const SyncedEvent* known = SyncIndex(state).ByHref(href);
            // An event unknown to the state and one with another ETag are both reported as
            // changed, with their full content. A rewrite with the same text also counts, because
            // only the tags are compared.
            if (!known || known->etag != item.etag) {
                c.changed.push_back(*Get(href));
            }
        }
        // A deleted event leaves nothing in items, so removals can be found only from the state's
        // side.
        for (const SyncedEvent& e : state.events) {
            if (!items.count(e.href)) {
                c.removed.push_back(e.href);
            }
        }
        return c;
    }
    // The records of all events in one sorted list, duplicates kept, to be compared with a
    // machine's Sorted(). It shows what is stored but not how the records are split into events.
    RecordList AllRecords() const {
        RecordList all;
        for (const auto& [href, item] : items) {
            all.insert(all.end(), item.records.begin(), item.records.end());
        }
        std::sort(all.begin(), all.end());
        return all;
    }

  private:
    // Never set back, not even when an event is erased. An event deleted and put again thus gets a
    // tag it never had, and no old If-Match or old state can take it for unchanged.
    int version_ = 0;
};

// The short form in which the tables list their requests, such as "update A-0.ics". It leaves out
// the record and the If-Match tag.
std::string describe(const SyncRequest& q) {
    switch (q.kind) {
        case SyncRequest::Kind::Create:
            return "create " + q.href;
        case SyncRequest::Kind::Update:
            return "update " + q.href;
        case SyncRequest::Kind::Remove:
            return "remove " + q.href;
    }
    return "?";
}

// One machine's side: EventList, its links to the collection and the last state.
struct Machine {
    EventBook book;
    // Links are kept by record id, not by text. New ids from Assign therefore make them useless
    // until BindByText builds them again.
    SyncBinding binding;
    // What both sides agreed on after the last finished sync. PlanSync needs it to tell a record
    // added here from one deleted on the server.
    SyncState state;
    bool removeWhenAsked = true;  // the answer to "remove them here too?"
    int asked = 0;                // how many removals the last question named, 0: none asked

    // A whole sync against the collection; `meanwhile` runs once, just before the first request
    // that touches `meanwhileHref` (another client writing at that moment).
    SyncCounts Sync(Collection& server, std::vector<std::string>* sent = nullptr,
                    const std::string& meanwhileHref = {},
                    const std::function<void(Collection&)>& meanwhile = {}) {
        SyncPlan plan = PlanSync(state, book, binding, server.ChangesSince(state), testUid);
        asked = 0;
        // The question comes before the first request, because a "no" changes the plan: the
        // records the server dropped are then sent up as new events. asked is set for either
        // answer.
        if (const ServerRemovals r = CountServerRemovals(plan); RemovalsNeedAsking(r)) {
            asked = r.removing;
            if (!removeWhenAsked) {
                KeepServerRemovals(plan, testUid);
            }
        }
        bool interfered = false;
        // A decision without a request, such as a change that only comes in, is passed over here
        // and takes effect in ApplyPlan.
        for (std::size_t i = 0; i < plan.decisions.size(); ++i) {
            while (plan.decisions[i].request) {
                // A copy, since a retry rewrites or drops the request inside the plan while q.href
                // is still needed for the lookup and the failure text.
                const SyncRequest q = *plan.decisions[i].request;
                if (!interfered && meanwhile && q.href == meanwhileHref) {
                    meanwhile(server);
                    interfered = true;
                }
                // Recorded before the answer is known, so a request refused with 412 is in the
                // list too. An edit that meets another change shows as "update A-0.ics" followed
                // by "create A-1.ics".
                if (sent) {
                    sent->push_back(describe(q));
                }
                std::string etag;
                // For the three kinds Apply answers 201, 204 or 412, so every status but 412 means
                // the write took place and can be confirmed.
                const int status = server.Apply(q, etag);
                if (status == 412) {
                    if (!RetryAfterPreconditionFailed(plan, i, server.Get(q.href), testUid)) {
                        ADD_FAILURE() << "second 412 on " << q.href;
                        // Leaves before ApplyPlan, so the list, the links and the state stay as
                        // they were before this sync, though earlier requests may already have
                        // changed the collection.
                        return {};
                    }
                    // Back to the loop's condition, which reads the request again. The retry may
                    // have put a new one there or none at all: a delete that meets another
                    // client's edit is dropped, and the loop ends with nothing to confirm.
                    continue;
                }
                ConfirmRequest(plan, i, etag);
                break;
            }
        }
        SyncCounts counts;
        // The state is replaced only after all requests are through. Replacing it earlier would
        // make an interrupted sync forget changes still to be sent.
        state = ApplyPlan(plan, book, binding, &counts);
        book.Sort();
        return counts;
    }

    RecordList Sorted() const {
        RecordList r = book.Records().ToList();
        std::sort(r.begin(), r.end());
        return r;
    }
    // Nothing when the text is not in the list. Edit and Remove use the id unchecked, so their
    // record must be present; of several equal ones the first is taken.
    std::optional<RecordId> IdOf(const EventRecord& text) const {
        return test::IdOfText(book, text);
    }
    // The editor's OK in edit mode: the old record out, the new one in under a new id.
    void Edit(const EventRecord& from, const EventRecord& to) {
        test::EditFollowed(book, binding, from, to);
    }
    void Remove(const EventRecord& text) { book.Remove(*IdOf(text)); }
};

// Puts an expected list in the order Sorted() and AllRecords() use, so the rows may name their
// records in any order.
RecordList sortedList(RecordList r) {
    std::sort(r.begin(), r.end());
    return r;
}

// One step on either side. Only an Edit reads `to`; rows for Add and Delete leave it empty.
struct Change {
    enum Kind { Add, Edit, Delete } kind;
    EventRecord text;  // the record added, or the one edited or deleted
    EventRecord to;    // the edit's new text
};

using test::PrintTo;

// In a row where both sides edit A, kA2 here and kA3 there, the server's text keeps A-0.ics and
// ours goes up as "create A-1.ics". Both texts end up on both sides, and the counts are {1, 1, 0,
// 1}.
struct Case {
    const char* name;
    bool restarted;  // the program was started again since the last sync: no links in memory
    std::vector<Change> local;
    std::vector<Change> remote;  // another client on the collection
    std::string meanwhileHref;   // that client also writes this event just before we do
    std::vector<Change> meanwhile;
    std::vector<std::string> requests;
    RecordList list;    // EventList afterwards, in any order
    RecordList server;  // the collection afterwards
    // In the order from server, to server, removed, conflicts. A removal counts in the same place
    // whichever side it started on: deleting B here and deleting C there both give {0, 0, 1, 0}.
    SyncCounts counts;
};

// Goes through the book and its links as the editor would, so an edit keeps its link to the
// server's event while an added record has none.
void applyLocal(Machine& m, const std::vector<Change>& changes) {
    for (const Change& c : changes) {
        if (c.kind == Change::Add) {
            m.book.Append(c.text);
        } else if (c.kind == Change::Edit) {
            m.Edit(c.text, c.to);
        } else {
            m.Remove(c.text);
        }
    }
}

void applyRemote(Collection& s, const std::vector<Change>& changes) {
    for (const Change& c : changes) {
        // The event is found by the theme of c.text at rank 0, so only events named that way can
        // be reached: kA, kA2 and kA3 all lead to A-0.ics.
        const std::string href = HrefForUid(testUid(c.text, 0));
        if (c.kind == Change::Add) {
            s.Put(href, testUid(c.text, 0), {c.text});
        } else if (c.kind == Change::Edit) {
            // The UID stays while the content and the ETag change, as when another client edits
            // the event. at() throws if the row names an event that is not there.
            s.Put(href, s.items.at(href).uid, {c.to});
        } else {
            s.items.erase(href);
        }
    }
}

// These must stand above kCases, which copies them when it is initialised; within one source file
// that happens in order of definition.
const EventRecord kA = rec("01", "A"), kB = rec("02", "B"), kC = rec("03", "C");
// Same themes as kA and kB on other days, so they are edits of the same event. A and its edits
// share the UID "A-0", which forces a kept second text to rank 1.
const EventRecord kA2 = rec("11", "A"), kA3 = rec("21", "A"), kB2 = rec("12", "B");
const EventRecord kN = rec("05", "N"), kS = rec("06", "S");

// Every row starts from A, B and C in step on both sides (hrefs A-0.ics, B-0.ics, C-0.ics).
const Case kCases[] = {
    {"NothingChangedSendsNothing", false, {}, {}, {}, {}, {}, {kA, kB, kC}, {kA, kB, kC}, {}},
    {"NothingChangedAfterRestartSendsNothing",
     true,
     {},
     {},
     {},
     {},
     {},
     {kA, kB, kC},
     {kA, kB, kC},
     {}},
    {"LocalAddIsCreated",
     false,
     {{Change::Add, kN, {}}},
     {},
     {},
     {},
     {"create N-0.ics"},
     {kA, kB, kC, kN},
     {kA, kB, kC, kN},
     {0, 1, 0, 0}},
    {"LocalDeleteIsRemoved",
     false,
     {{Change::Delete, kB, {}}},
     {},
     {},
     {},
     {"remove B-0.ics"},
     {kA, kC},
     {kA, kC},
     {0, 0, 1, 0}},
    {"LocalEditUpdatesTheSameEvent",
     false,
     {{Change::Edit, kA, kA2}},
     {},
     {},
     {},
     {"update A-0.ics"},
     {kA2, kB, kC},
     {kA2, kB, kC},
     {0, 1, 0, 0}},
    {"EditAfterRestartUpdatesTheSameEvent",
     true,
     {{Change::Edit, kA, kA2}},
     {},
     {},
     {},
     {"update A-0.ics"},
     {kA2, kB, kC},
     {kA2, kB, kC},
     {0, 1, 0, 0}},
    {"ServerAddComesIn",
     false,
     {},
     {{Change::Add, kS, {}}},
     {},
     {},
     {},
     {kA, kB, kC, kS},
     {kA, kB, kC, kS},
     {1, 0, 0, 0}},
    {"ServerEditReplacesTheRecord",
     false,
     {},
     {{Change::Edit, kB, kB2}},
     {},
     {},
     {},
     {kA, kB2, kC},
     {kA, kB2, kC},
     {1, 0, 0, 0}},
    {"ServerDeleteRemovesTheRecord",
     false,
     {},
     {{Change::Delete, kC, {}}},
     {},
     {},
     {},
     {kA, kB},
     {kA, kB},
     {0, 0, 1, 0}},
    {"BothEditedKeepsBoth",
     false,
     {{Change::Edit, kA, kA2}},
     {{Change::Edit, kA, kA3}},
     {},
     {},
     {"create A-1.ics"},
     {kA2, kA3, kB, kC},
     {kA2, kA3, kB, kC},
     {1, 1, 0, 1}},
    {"BothEditedAlikeIsNoConflict",
     false,
     {{Change::Edit, kA, kA2}},
     {{Change::Edit, kA, kA2}},
     {},
     {},
     {},
     {kA2, kB, kC},
     {kA2, kB, kC},
     {}},
    {"EditedHereDeletedThereComesBackAsNew",
     false,
     {{Change::Edit, kA, kA2}},
     {{Change::Delete, kA, {}}},
     {},
     {},
     {"create A-1.ics"},
     {kA2, kB, kC},
     {kA2, kB, kC},
     {0, 1, 0, 0}},
    {"DeletedHereEditedThereKeepsTheEdit",
     false,
     {{Change::Delete, kB, {}}},
     {{Change::Edit, kB, kB2}},
     {},
     {},
     {},
     {kA, kB2, kC},
     {kA, kB2, kC},
     {1, 0, 0, 0}},
    {"DeletedOnBothSidesIsQuiet",
     false,
     {{Change::Delete, kC, {}}},
     {{Change::Delete, kC, {}}},
     {},
     {},
     {},
     {kA, kB},
     {kA, kB},
     {}},
    {"SameNewRecordOnBothSidesIsOneEvent",
     false,
     {{Change::Add, kN, {}}},
     {{Change::Add, kN, {}}},
     {},
     {},
     {},
     {kA, kB, kC, kN},
     {kA, kB, kC, kN},
     {}},
    {"TwoIdenticalNewRecordsGetTwoEvents",
     false,
     {{Change::Add, kN, {}}, {Change::Add, kN, {}}},
     {},
     {},
     {},
     {"create N-0.ics", "create N-1.ics"},
     {kA, kB, kC, kN, kN},
     {kA, kB, kC, kN, kN},
     {0, 2, 0, 0}},
    {"EditMeetingAChangeMadeMeanwhileRetriesAsConflict",
     false,
     {{Change::Edit, kA, kA2}},
     {},
     "A-0.ics",
     {{Change::Edit, kA, kA3}},
     {"update A-0.ics", "create A-1.ics"},
     {kA2, kA3, kB, kC},
     {kA2, kA3, kB, kC},
     {1, 1, 0, 1}},
    {"DeleteMeetingAChangeMadeMeanwhileKeepsTheChange",
     false,
     {{Change::Delete, kB, {}}},
     {},
     "B-0.ics",
     {{Change::Edit, kB, kB2}},
     {"remove B-0.ics"},
     {kA, kB2, kC},
     {kA, kB2, kC},
     {1, 0, 0, 0}},
    {"EditMeetingADeleteMadeMeanwhileCreatesAgain",
     false,
     {{Change::Edit, kC, rec("13", "C")}},
     {},
     "C-0.ics",
     {{Change::Delete, kC, {}}},
     {"update C-0.ics", "create C-1.ics"},
     {kA, kB, rec("13", "C")},
     {kA, kB, rec("13", "C")},
     {0, 1, 0, 0}},
    {"CreateMeetingAnotherTextAtItsNameTakesTheNextName",
     false,
     {{Change::Add, kN, {}}},
     {},
     "N-0.ics",
     {{Change::Add, rec("07", "N"), {}}},
     {"create N-0.ics", "create N-1.ics"},
     {kA, kB, kC, kN, rec("07", "N")},
     {kA, kB, kC, kN, rec("07", "N")},
     {1, 1, 0, 0}},
};

// The plain tests below use the same suite name. The rows run as Cases/SyncRule, so the two sets
// stay apart in the test list.
class SyncRule : public ::testing::TestWithParam<Case> {};

TEST_P(SyncRule, RequestsListAndCollection) {
    const Case& c = GetParam();
    Collection server;
    Machine m;
    for (const EventRecord& r : {kA, kB, kC}) {
        m.book.Append(r);
    }
    // Ends the test on failure, since every row's expectations rest on A, B and C being in step.
    // Three records went up and none came down.
    ASSERT_EQ(m.Sync(server), (SyncCounts{0, 3, 0, 0}));
    // Done before the local changes: the links are found by text, so the list must still hold the
    // texts of the last sync. An edit made first would leave nothing for A-0.ics to match.
    if (c.restarted) {
        // As Open does it: new ids, the links found again by text.
        const RecordList reopened = m.book.Records().ToList();
        m.book.Assign(reopened);
        m.binding.Clear();
        BindByText(m.state, m.book, m.binding);
    }
    applyLocal(m, c.local);
    applyRemote(server, c.remote);

    std::vector<std::string> sent;
    // The callback is passed for every row, but an empty meanwhileHref equals no request's href,
    // so it does not run there.
    const SyncCounts counts =
        m.Sync(server, &sent, c.meanwhileHref, [&](Collection& s) { applyRemote(s, c.meanwhile); });
    EXPECT_EQ(sent, c.requests);
    EXPECT_EQ(m.Sorted(), sortedList(c.list));
    EXPECT_EQ(server.AllRecords(), sortedList(c.server));
    EXPECT_EQ(counts, c.counts) << "from " << counts.fromServer << " to " << counts.toServer
                                << " removed " << counts.removed << " conflicts "
                                << counts.conflicts;

    // The state now matches the collection, so another sync has nothing to do.
    sent.clear();
    // Catches a state that differs from the collection even though the lists look right, for
    // example a stale ETag, which would bring the event in again.
    EXPECT_EQ(m.Sync(server, &sent), SyncCounts{});
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(m.Sorted(), sortedList(c.list));
}

INSTANTIATE_TEST_SUITE_P(Cases, SyncRule, ::testing::ValuesIn(kCases), test::RowName{});

// Neither machine sees the other's list; all they share is the collection, so each change needs a
// sync on the side that made it and then one on the other.
TEST(SyncRule, TwoMachinesThroughOneCollection) {
    Collection server;
    Machine one, two;
    one.book.Append(kA);
    one.book.Append(kB);
    one.Sync(server);
    two.Sync(server);
    EXPECT_EQ(two.Sorted(), sortedList({kA, kB}));

    two.book.Append(kN);
    two.Sync(server);
    one.Sync(server);
    EXPECT_EQ(one.Sorted(), sortedList({kA, kB, kN}));

    one.Edit(kB, kB2);
    one.Remove(kA);
    one.Sync(server);
    two.Sync(server);
    EXPECT_EQ(two.Sorted(), sortedList({kB2, kN}));

    one.Edit(kN, rec("15", "N"));
    two.Edit(kN, rec("25", "N"));
    // The first to sync wins the event: its text for day 15 updates N in place. The second finds a
    // new ETag beside its own edit, which is the one conflict, and sends day 25 as another event.
    one.Sync(server);
    const SyncCounts counts = two.Sync(server);
    EXPECT_EQ(counts.conflicts, 1);
    // Without this further sync the first machine would lack the text the second has just sent up.
    one.Sync(server);
    EXPECT_EQ(one.Sorted(), sortedList({kB2, rec("15", "N"), rec("25", "N")}));
    EXPECT_EQ(two.Sorted(), one.Sorted());
    EXPECT_EQ(server.AllRecords(), one.Sorted());
}

// The token and the tag a run keeps are those the server gave this run; the last ones stay only
// where the server gave none.
struct MarkRow {
    const char* name;
    std::string syncToken, ctag;  // what the server gave this run
    std::string keptToken, keptCtag;
};

const MarkRow kMarks[] = {
    {"BothNew", "sync/2", "\"c2\"", "sync/2", "\"c2\""},
    {"OnlyATokenGiven", "sync/2", "", "sync/2", "\"c1\""},
    {"OnlyATagGiven", "", "\"c2\"", "sync/1", "\"c2\""},
    {"NoneGiven", "", "", "sync/1", "\"c1\""},
};

class SyncMarks : public ::testing::TestWithParam<MarkRow> {};

// The two marks are kept independently. With a token and no tag given, the token moves to sync/2
// while the tag stays "c1".
TEST_P(SyncMarks, AreTheServersOfThisRun) {
    const MarkRow& row = GetParam();
    SyncState base;
    base.syncToken = "sync/1";
    base.ctag = "\"c1\"";
    // Here the UID comes before the ETag; in the server's event added to the changes below it is
    // the other way round.
    base.events.push_back({"a.ics", "A-0", "\"e1\"", {kA}});
    EventBook book;
    book.Append(kA);
    SyncBinding binding;
    BindByText(base, book, binding);
    ServerChanges changes;
    changes.syncToken = row.syncToken;
    changes.ctag = row.ctag;
    changes.changed.push_back({"n.ics", "\"e9\"", "N-0", {kN}});
    const SyncPlan plan = PlanSync(base, book, binding, changes, testUid);
    // Nothing changed in the list, so the plan has no request to send and can be applied at once.
    const SyncState state = ApplyPlan(plan, book, binding);
    EXPECT_EQ(state.syncToken, row.keptToken);
    EXPECT_EQ(state.ctag, row.keptCtag);
    EXPECT_EQ(state.events.size(), 2u) << "the server's new event came in";
}

INSTANTIATE_TEST_SUITE_P(Rows, SyncMarks, ::testing::ValuesIn(kMarks), test::RowName{});

TEST(SyncRule, RepeatsFromTheServerAreShownAndNeverWrittenBack) {
    Collection server;
    const RecordList weekly = {rec("01", "W"), rec("08", "W"), rec("15", "W")};
    server.Put("w.ics", "w@peer", weekly, true);
    Machine m;
    // fromServer counts records, not events: this one event brings three.
    EXPECT_EQ(m.Sync(server).fromServer, 3);
    EXPECT_EQ(m.Sorted(), weekly);

    // Deleting or editing an occurrence here stays here.
    m.Remove(rec("01", "W"));
    m.Edit(rec("08", "W"), rec("09", "W"));
    std::vector<std::string> sent;
    m.Sync(server, &sent);
    EXPECT_EQ(sent, (std::vector<std::string>{}));
    EXPECT_EQ(server.AllRecords(), weekly);

    // A change of the repeat replaces what was not edited; the edit stays, as an event of its own.
    const RecordList moved = {rec("02", "W"), rec("09", "W"), rec("16", "W")};
    server.Put("w.ics", "w@peer", moved, true);
    sent.clear();
    m.Sync(server, &sent);
    // Day 09 stands there twice: once as the user's edit of day 08 and once as the server's moved
    // occurrence. Day 15, untouched here, is replaced.
    EXPECT_EQ(m.Sorted(),
              sortedList({rec("02", "W"), rec("09", "W"), rec("09", "W"), rec("16", "W")}));
    EXPECT_EQ(sent, (std::vector<std::string>{}));
}

TEST(SyncRule, EventsTheListCannotShowAreKeptAndLeftAlone) {
    Collection server;
    server.Put("task.ics", "t@peer", {});
    Machine m;
    m.Sync(server);
    EXPECT_TRUE(m.book.Empty());
    // The event must be in the state although it gave no record. Otherwise each sync would report
    // it as new, and its missing record must not be read as a deletion here.
    ASSERT_EQ(m.state.events.size(), 1u);
    std::vector<std::string> sent;
    m.Sync(server, &sent);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(server.items.count("task.ics"));
}

TEST(SyncRule, EditsMadeWhileTheServerAnswersStayTheUsers) {
    Collection server;
    Machine m;
    m.book.Append(kA);
    m.book.Append(kB);
    m.Sync(server);
    applyRemote(server, {{Change::Edit, kA, kA3}, {Change::Edit, kB, kB2}});

    // The steps are called singly because Machine::Sync leaves no gap between planning and
    // applying, and the user's changes have to fall into that gap.
    SyncPlan plan = PlanSync(m.state, m.book, m.binding, server.ChangesSince(m.state), testUid);
    // Before the answer is put into the list, the user edits A and deletes B.
    m.Edit(kA, kA2);
    m.Remove(kB);
    m.state = ApplyPlan(plan, m.book, m.binding);
    // The plan was made for texts no longer in the list. The edit kA2 is not overwritten by kA3
    // but stands beside it, and the deleted B comes back as the server's changed kB2.
    EXPECT_EQ(m.Sorted(), sortedList({kA2, kA3, kB2}));

    // The edit is no longer linked to the changed event: it goes up as an event of its own.
    std::vector<std::string> sent;
    m.Sync(server, &sent);
    EXPECT_EQ(sent, (std::vector<std::string>{"create A-1.ics"}));
    EXPECT_EQ(server.AllRecords(), sortedList({kA2, kA3, kB2}));
}

TEST(SyncRule, SecondPreconditionFailureFailsTheSync) {
    Collection server;
    Machine m;
    m.book.Append(kA);
    m.Sync(server);
    m.Edit(kA, kA2);
    SyncPlan plan = PlanSync(m.state, m.book, m.binding, server.ChangesSince(m.state), testUid);
    ASSERT_TRUE(plan.decisions[0].request);
    // Only the ETag moved: the update goes again with the new one.
    server.Put("A-0.ics", "A-0", {kA});
    ASSERT_TRUE(RetryAfterPreconditionFailed(plan, 0, server.Get("A-0.ics"), testUid));
    ASSERT_TRUE(plan.decisions[0].request);
    EXPECT_EQ(plan.decisions[0].request->ifMatch, server.items.at("A-0.ics").etag);
    EXPECT_FALSE(RetryAfterPreconditionFailed(plan, 0, server.Get("A-0.ics"), testUid));
}

// How much of what the last sync matched may vanish on the server before the user is asked.
struct RemovalRow {
    const char* name;
    int matched;  // events in step on both sides
    int gone;     // of them removed on the server
    bool asks;
};

// More than half gone is not enough by itself: 19 of 25 go quietly. Exactly half, 20 of 40, does
// too, while 21 of 40 asks. Losing everything asks from two events on, but not for a single one.
const RemovalRow kRemovals[] = {
    {"OneOfThreeGoesQuietly", 3, 1, false},
    {"AllOfThreeAsks", 3, 3, true},
    {"TheOnlyOneGoesQuietly", 1, 1, false},
    {"AllOfTwoAsks", 2, 2, true},
    {"HalfOfFortyGoesQuietly", 40, 20, false},
    {"TwentyOneOfFortyAsks", 40, 21, true},
    {"NineteenOfTwentyFiveGoesQuietly", 25, 19, false},
};

class ServerRemoval : public ::testing::TestWithParam<RemovalRow> {};

TEST_P(ServerRemoval, AsksOnlyWhenMostOfTheCalendarVanished) {
    const RemovalRow& row = GetParam();
    for (const bool remove : {true, false}) {
        Collection server;
        Machine m;
        RecordList all;
        for (int i = 0; i < row.matched; ++i) {
            // From the tenth record on all share day 10; the theme, E9, E10 and so on, keeps both
            // the records and their UIDs apart.
            all.push_back(rec(i < 9 ? "0" + std::to_string(i + 1) : "10", "E" + std::to_string(i)));
            m.book.Append(all.back());
        }
        m.Sync(server);
        RecordList left(all.begin() + row.gone, all.end());
        for (int i = 0; i < row.gone; ++i) {
            // Each theme occurs once, so every event was created at rank 0 and its name can be
            // worked out again here.
            server.items.erase(HrefForUid(testUid(all[i], 0)));
        }
        m.removeWhenAsked = remove;
        const SyncCounts counts = m.Sync(server);
        EXPECT_EQ(m.asked, row.asks ? row.gone : 0);
        // The answer matters only when the question was asked. With three of three gone and "no",
        // asked is 3, three records go up again and none is removed; with "yes" three are removed
        // and none is sent.
        const bool kept = row.asks && !remove;
        EXPECT_EQ(m.Sorted(), sortedList(kept ? all : left)) << (remove ? "yes" : "no");
        EXPECT_EQ(server.AllRecords(), sortedList(kept ? all : left))
            << "kept records go back as new events";
        EXPECT_EQ(counts.toServer, kept ? row.gone : 0);
        EXPECT_EQ(counts.removed, kept ? 0 : row.gone);

        // Either answer leaves both sides in step.
        std::vector<std::string> sent;
        m.Sync(server, &sent);
        EXPECT_TRUE(sent.empty());
        EXPECT_EQ(m.asked, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ServerRemoval, ::testing::ValuesIn(kRemovals), test::RowName{});

TEST(SyncRule, AnEmptiedRepeatIsAskedAboutAndItsOccurrencesComeBack) {
    Collection server;
    const RecordList weekly = {rec("01", "W"), rec("08", "W")};
    server.Put("w.ics", "w@peer", weekly, true);
    server.Put("x.ics", "x@peer", {kA});
    Machine m;
    m.Sync(server);
    server.items.clear();
    m.removeWhenAsked = false;
    m.Sync(server);
    // Events are counted here, not records: the repeat with its two occurrences is one and the
    // single event the other, while three records come back.
    EXPECT_EQ(m.asked, 2);
    EXPECT_EQ(m.Sorted(), sortedList({rec("01", "W"), rec("08", "W"), kA}));
    EXPECT_EQ(server.AllRecords(), m.Sorted());
}

TEST(SyncRule, BindingByTextAfterOpenFollowsDuplicatesInOrder) {
    Collection server;
    Machine m;
    m.book.Append(kA);
    m.book.Append(kA);
    m.book.Append(kB);
    m.Sync(server);
    m.book.Assign(m.book.Records().ToList());
    m.binding.Clear();
    m.book.Append(kA);  // a third A, new since the last sync
    BindByText(m.state, m.book, m.binding);
    int bound = 0;
    for (const RecordId id : m.book.Ids()) {
        bound += m.binding.HrefOf(id) ? 1 : 0;
    }
    // Four records stand against three events, so two of the three A's and B get a link and one A
    // stays without.
    EXPECT_EQ(bound, 3);
    m.Edit(kB, kB2);
    m.Remove(kA);
    std::vector<std::string> sent;
    m.Sync(server, &sent);
    // Whichever A went, the two left stand for the two events of A: nothing to send for them.
    EXPECT_EQ(sent, (std::vector<std::string>{"update B-0.ics"}));
    EXPECT_EQ(server.AllRecords(), sortedList({kA, kA, kB2}));
    EXPECT_EQ(m.Sorted(), sortedList({kA, kA, kB2}));
}

// Which sync state survives when the list's server is set again in the calendar dialog.
struct CalendarChangeRow {
    const char* name;
    CalendarChange change;
    SurvivingState survives;
};

using ToFile = SurvivingState::ToFile;
// In these rows the state in memory survives only with the second flag set. The file gets that
// memory when the third is set as well, what is on disk when the third is clear and the fourth
// set, and an empty state otherwise.
const CalendarChangeRow kCalendarChanges[] = {
    {"SameCalendarSavedListKeepsAndWritesTheMemory",
     {true, true, true, true},
     {true, ToFile::Memory}},
    {"SameCalendarUnsavedListLeavesTheFileAsSaved",
     {true, true, false, true},
     {true, ToFile::Disk}},
    {"OtherCalendarSavedListStartsFromNothing", {true, false, true, false}, {false, ToFile::Empty}},
    {"OtherCalendarUnsavedListWritesNothingOfTheOld",
     {true, false, false, false},
     {false, ToFile::Empty}},
    {"FirstCalendarOfASavedList", {false, false, true, false}, {false, ToFile::Empty}},
    {"UnsavedListBackToTheCalendarOnDisk", {true, false, false, true}, {false, ToFile::Disk}},
    {"FirstCalendarOfAnUnsavedListWithAnOldFile",
     {false, false, false, true},
     {false, ToFile::Disk}},
};

class CalendarChangeState : public ::testing::TestWithParam<CalendarChangeRow> {};

TEST_P(CalendarChangeState, KeepsOnlyAStateOfThisCalendarAndOfTheSavedFile) {
    EXPECT_EQ(StateAfterCalendarChange(GetParam().change), GetParam().survives);
}

INSTANTIATE_TEST_SUITE_P(Rows, CalendarChangeState, ::testing::ValuesIn(kCalendarChanges),
                         test::RowName{});

TEST(SyncRule, PasswordInClearOnlyOverHttpToAnotherMachine) {
    const struct {
        const char* scheme;
        const char* host;
        bool clear;
    } rows[] = {
        {"https", "dav.example.org", false},
        {"http", "dav.example.org", true},
        {"http", "localhost", false},
        {"http", "localhost.", false},
        {"http", "127.0.0.1", false},
        {"http", "127.45.6.7", false},
        {"http", "[::1]", false},
        {"http", "::1", false},
        {"http", "127.example.org", true},
        {"http", "localhost.example.org", true},
        {"http", "128.0.0.1", true},
        {"http", "192.168.1.2", true},
        {"http", "127.0.0.1.nip.io", true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(PasswordInClear(row.scheme, row.host), row.clear)
            << row.scheme << "://" << row.host;
    }
}

TEST(SyncRule, HrefKeepsOnlyPathSafeCharacters) {
    EXPECT_EQ(HrefForUid("1f2e-0@orvenda"), "1f2e-0@orvenda.ics");
    // The slash, the question mark, the space and the percent sign each become one underscore;
    // left in, they would change how the path is read.
    EXPECT_EQ(HrefForUid("a/b?c d%"), "a_b_c_d_.ics");
}

}  // namespace
}  // namespace orvenda
