// The sync rule for the list's series: each series is one event of the collection, decided as a
// whole; lists synced record by record before stay so.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "SyncBook.h"
#include "TableRows.h"
#include "TestText.h"
#include "core/CalendarSync.h"
#include "core/Conversions.h"
#include "core/RepeatSeries.h"

namespace orvenda {
namespace {

// 01.01.2030 is a Tuesday; the list's "today" is the day before.
const std::int32_t kToday = DateFromText("31.12.2029");

// Week 0 is kToday + 1, the series' first day; weekly(2) falls on kToday + 15, which is
// 15.01.2030. The result has to equal the series' own record field for field, as PlaceOf and IdOf
// look records up by content.
EventRecord weekly(int week, const std::string& theme = "Meet", const std::string& time = "10:00") {
    return OccurrenceRecord(test::RecordAt("01.01.2030", time, theme), kToday + 1 + 7 * week);
}

// Repeatable uids let the tests spell out whole hrefs. The time is left out, so two records that
// differ only in time share theme and date, and only the rank keeps their uids apart.
std::string testUid(const EventRecord& r, int rank) {
    return std::string(RecordTheme(r)) + "-" + std::string(RecordDateText(r)) + "-" +
           std::to_string(rank) + "@orvenda";
}

// The occurrences a reader of the event makes of a series: every day of its rule to a year on,
// its removed days left out, its edited ones as edited.
RecordList occurrencesOf(const RepeatSeries& s) {
    RecordList out;
    // The reach is fixed here and does not come from s.through. For a weekly rule from kToday + 1,
    // week 52 falls exactly on kToday + 365.
    for (const std::int32_t day : OccurrenceDays(s.rule, s.Start(), s.Start(), kToday + 365)) {
        // Removal is looked at before the edits, so a day that stands in both lists is left out.
        if (s.IsRemoved(day)) {
            continue;
        }
        const SeriesChange* c = s.ChangeOn(day);
        out.push_back(c ? c->record : OccurrenceRecord(s.first, day));
    }
    return out;
}

// A calendar collection that keeps a series as one item, as a server keeps one resource.
class Collection {
  public:
    // A plain event has no series and holds just its records. For a series the records are worked
    // out by Put, so the two stay in step as long as items are written through Put.
    struct Item {
        std::string etag, uid;
        RecordList records;
        std::optional<RepeatSeries> series;
    };
    // Sorted by href, which fixes the order of Names and ChangesSince and lets the tests compare
    // whole lists.
    std::map<std::string, Item> items;

    // Writes without asking for an etag, so the tests also call it directly to play another
    // client. When a series is given, the records passed in are replaced by its occurrences, which
    // is why callers may pass an empty list.
    void Put(const std::string& href, const std::string& uid, RecordList records,
             std::optional<RepeatSeries> series = std::nullopt) {
        if (series) {
            records = occurrencesOf(*series);
        }
        // Each write takes a new version, even one with the same content, so a Put always shows up
        // as a change to a machine that synced before. The first etag is 1 within quotes.
        items[href] = Item{"\"" + std::to_string(++version_) + "\"", uid, std::move(records),
                           std::move(series)};
    }
    // Answers with HTTP status codes: 412 leaves the collection untouched, 204 follows a removal,
    // and 201 follows a create as well as an update. The etag is filled in only on 201.
    int Apply(const SyncRequest& q, std::string& etag) {
        const auto found = items.find(q.href);
        if (q.kind == SyncRequest::Kind::Remove) {
            if (found == items.end() || found->second.etag != q.ifMatch) {
                return 412;
            }
            items.erase(found);
            return 204;
        }
        // A create needs the href to be free; an update needs the item to be there with the very
        // etag the client last saw. Without this check a client would overwrite a change it has
        // not read.
        if (q.kind == SyncRequest::Kind::Create
                ? found != items.end()
                : found == items.end() || found->second.etag != q.ifMatch) {
            return 412;
        }
        Put(q.href, q.uid, {q.record}, q.series);
        etag = items[q.href].etag;
        return 201;
    }
    // An absent item gives nullopt, which Sync hands on after a 412 so that the retry can tell an
    // item that is gone from one that was changed.
    std::optional<ServerEvent> Get(const std::string& href) const {
        const auto found = items.find(href);
        if (found == items.end()) {
            return std::nullopt;
        }
        const Item& item = found->second;
        return ServerEvent{href, item.etag,  item.uid, item.records, item.series.has_value(),
                           {},   item.series};
    }
    // Compares the collection with what the client remembers: an unknown href or another etag
    // counts as changed, a remembered href without an item as removed. A machine's own write is
    // not reported back to it only because its state keeps the etag that Apply returned.
    ServerChanges ChangesSince(const SyncState& state) const {
        ServerChanges c;
        for (const auto& [href, item] : items) {
            const SyncedEvent* known = SyncIndex(state).ByHref(href);
            if (!known || known->etag != item.etag) {
                c.changed.push_back(*Get(href));
            }
        }
        for (const SyncedEvent& e : state.events) {
            if (!items.count(e.href)) {
                c.removed.push_back(e.href);
            }
        }
        return c;
    }
    // The " series" ending shows that an item is kept as one repeating event, which its href alone
    // does not prove: a plain event turned into a series keeps its old href.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& [href, item] : items) {
            names.push_back(href + (item.series ? " series" : ""));
        }
        return names;
    }

  private:
    int version_ = 0;
};

// One client with everything it carries from one sync to the next. Two machines share nothing but
// the Collection they are synced with, so a fresh one can serve as an independent reader.
struct Machine {
    EventBook book;
    SeriesList series;
    SyncBinding binding;
    SyncState state;
    // When false, Sync passes a null series list, not an empty one, and the occurrences are
    // treated as separate records.
    bool withSeries = true;
    bool keepWhenAsked = false;  // the answer to "remove them here too?"

    // One sync; the requests it sent, as "create", "update" or "remove" and the item's href.
    // meanwhile: another client writing just before the first request.
    std::vector<std::string> Sync(Collection& server, SyncCounts* counts = nullptr,
                                  const std::function<void(Collection&)>& meanwhile = {}) {
        SeriesList* mine = withSeries ? &series : nullptr;
        SyncPlan plan = PlanSync(state, book, binding, server.ChangesSince(state), testUid, mine);
        // This has to come before any request goes out, because KeepServerRemovals rewrites the
        // plan: what the server dropped is then created there again and not deleted here.
        if (RemovalsNeedAsking(CountServerRemovals(plan)) && keepWhenAsked) {
            KeepServerRemovals(plan, testUid);
        }
        std::vector<std::string> sent;
        bool interfered = false;
        for (std::size_t i = 0; i < plan.decisions.size(); ++i) {
            // The request is read anew on each turn, since a retry may replace it or leave nothing
            // to send. The loop ends when no request is left or one has been accepted.
            while (plan.decisions[i].request) {
                // A copy, because the retry and the confirmation both work on the plan the request
                // comes from.
                const SyncRequest q = *plan.decisions[i].request;
                // It runs once, after the plan was made and before the first Apply, so a change it
                // makes there meets a request carrying the older etag. A sync with nothing to send
                // never calls it.
                if (meanwhile && !interfered) {
                    meanwhile(server);
                    interfered = true;
                }
                // Indexed by the value of Kind, so the words must stand in the order of its
                // enumerators.
                const char* kinds[] = {"create ", "update ", "remove "};
                sent.push_back(kinds[static_cast<int>(q.kind)] + q.href +
                               (q.series ? " series" : ""));
                std::string etag;
                if (server.Apply(q, etag) == 412) {
                    EXPECT_TRUE(RetryAfterPreconditionFailed(plan, i, server.Get(q.href), testUid));
                    continue;
                }
                // The new etag goes into the plan here and reaches the state through ApplyPlan.
                // For a removal it is still empty.
                ConfirmRequest(plan, i, etag);
                break;
            }
        }
        // Book, series and state take the outcome only after all requests are answered, so the
        // merges made by retries are included.
        state = ApplyPlan(plan, book, binding, counts, mine);
        book.Sort();
        return sent;
    }
    // The default rule repeats every week, and the book is filled about a year ahead at once,
    // which gives more than 50 records.
    void MakeWeekly(const EventRecord& first) {
        MakeSeries(series, book, book.Append(first), RepeatRule{}, kToday);
    }
    std::optional<RecordId> IdOf(const EventRecord& text) const {
        return test::IdOfText(book, text);
    }
    // A record that belongs to no series fails the test, but a default place is returned so that
    // the empty optional is not read.
    SeriesPlace PlaceOf(const EventRecord& record) const {
        const auto place = FindSeriesOf(series, record);
        EXPECT_TRUE(place) << record;
        return place.value_or(SeriesPlace{});
    }
    // An edit touches three things: the series notes a changed day, the book gets the new text,
    // and the binding follows the record. Leaving one out would make the next sync see something
    // other than a single edit.
    void EditOne(const EventRecord& from, const EventRecord& to) {
        ChangeOneOccurrence(series, PlaceOf(from), to);
        test::EditFollowed(book, binding, from, to);
    }
    // The record must still be in the book, as the id is used unchecked. The series has to note
    // the day too, or the rule would go on producing it.
    void DeleteOne(const EventRecord& record) {
        RemoveOneOccurrence(series, PlaceOf(record));
        book.Remove(*IdOf(record));
    }
    // Sorted by content, so two machines that got their records in different orders can be
    // compared.
    RecordList Sorted() const {
        RecordList r = book.Records().ToList();
        std::sort(r.begin(), r.end());
        return r;
    }
};

// The href of the weekly "Meet" series at rank 0. It must stay above kRows, whose entries are
// built from it when the program starts, in order of definition.
const std::string kSeriesHref = "Meet-01.01.2030-0-repeat@orvenda.ics";

// After a first sync of one weekly series, something happens here or there; the next sync
// sends these requests and leaves these items there.
struct Row {
    // Becomes the name of the test case.
    const char* name;
    std::function<void(Machine&, Collection&)> meanwhile;
    std::vector<std::string> sent;
    std::vector<std::string> there;
};

const Row kRows[] = {
    {"NothingChangedSendsNothing", [](Machine&, Collection&) {}, {}, {kSeriesHref + " series"}},
    {"TheDailyExtensionSendsNothing",
     [](Machine& m, Collection&) { ExtendSeries(m.series, m.book, kToday + 40); },
     {},
     {kSeriesHref + " series"}},
    {"OnlyThisEditWritesTheSeriesOnce",
     [](Machine& m, Collection&) { m.EditOne(weekly(2), weekly(2, "Moved", "12:00")); },
     {"update " + kSeriesHref + " series"},
     {kSeriesHref + " series"}},
    {"OnlyThisDeleteWritesTheSeriesOnce",
     [](Machine& m, Collection&) { m.DeleteOne(weekly(3)); },
     {"update " + kSeriesHref + " series"},
     {kSeriesHref + " series"}},
    {"AllReplacedAsAWholeIsTheSameEvent",
     [](Machine& m, Collection&) {
         // Copied before the change, because FollowSeries needs the old first record as well as
         // the new one to carry the link over.
         const EventRecord first = m.series.front().first;
         // The moment given is half a day past kToday, so every occurrence, from kToday + 1 on,
         // still lies ahead.
         ChangeAllOccurrences(m.series, m.book, m.PlaceOf(weekly(4)), weekly(4, "Meet", "09:00"),
                              kToday + 0.5);
         m.binding.FollowSeries(first, m.series.front().first);
     },
     {"update " + kSeriesHref + " series"},
     {kSeriesHref + " series"}},
    {"AllReplacedWithoutItsLinkIsARemoveAndACreate",
     [](Machine& m, Collection&) {
         // The same edit as above without FollowSeries. The new series then looks unrelated to the
         // synced one, and since testUid ignores the time, it takes rank 1 beside the old item's
         // rank 0.
         ChangeAllOccurrences(m.series, m.book, m.PlaceOf(weekly(4)), weekly(4, "Meet", "09:00"),
                              kToday + 0.5);
     },
     {"remove " + kSeriesHref, "create Meet-01.01.2030-1-repeat@orvenda.ics series"},
     {"Meet-01.01.2030-1-repeat@orvenda.ics series"}},
    {"ARuleChangedAsAWholeIsTheSameEvent",
     [](Machine& m, Collection&) {
         const EventRecord first = m.series.front().first;
         RepeatRule fortnightly;
         fortnightly.interval = 2;
         // Starting from the first day, kToday + 1, the new rule replaces the whole series, so one
         // event remains and only its link has to be followed.
         ChangeRuleFrom(m.series, m.book, m.PlaceOf(weekly(0)), kToday + 1, fortnightly,
                        kToday + 0.5);
         m.binding.FollowSeries(first, m.series.front().first);
     },
     {"update " + kSeriesHref + " series"},
     {kSeriesHref + " series"}},
    {"ARuleChangedFromALaterOneEndsTheEventAndStartsAnother",
     [](Machine& m, Collection&) {
         RepeatRule fortnightly;
         fortnightly.interval = 2;
         // kToday + 22 is week 3, 22.01.2030. The old series is cut short there and updated, while
         // the new one starts on another date and so gets rank 0 under its own href.
         ChangeRuleFrom(m.series, m.book, m.PlaceOf(weekly(3)), kToday + 22, fortnightly,
                        kToday + 0.5);
     },
     {"update " + kSeriesHref + " series", "create Meet-22.01.2030-0-repeat@orvenda.ics series"},
     {kSeriesHref + " series", "Meet-22.01.2030-0-repeat@orvenda.ics series"}},
    {"DeletingTheWholeSeriesRemovesItsEvent",
     [](Machine& m, Collection&) {
         RemoveAllOccurrences(m.series, m.book, m.PlaceOf(weekly(1)), kToday + 0.5);
     },
     {"remove " + kSeriesHref},
     {}},
    {"WithoutItsCompanionFileTheSeriesStaysThereAndHere",
     [](Machine& m, Collection&) {
         // The occurrences stay in the book while the series list is unknown. That must not be
         // taken for a deletion, unlike the row above, where the records go as well.
         m.withSeries = false;
         m.series.clear();
     },
     {},
     {kSeriesHref + " series"}},
    {"ChangedThereComesInAsTheServersSeries",
     [](Machine&, Collection& c) {
         // A changed copy put back under the same href and uid gets a new etag, and that is how
         // the next sync notices it.
         RepeatSeries s = *c.items.at(kSeriesHref).series;
         s.first = weekly(0, "Renamed");
         c.Put(kSeriesHref, c.items.at(kSeriesHref).uid, {}, s);
     },
     {},
     {kSeriesHref + " series"}},
    {"RenamedThereAndOneDeletedHereIsOneSeriesWithBoth",
     [](Machine& m, Collection& c) {
         RepeatSeries s = *c.items.at(kSeriesHref).series;
         s.first = weekly(0, "Renamed");
         c.Put(kSeriesHref, c.items.at(kSeriesHref).uid, {}, s);
         // The two sides changed different parts, so they merge. The update is still needed
         // because the server does not know of the deletion in week 3.
         m.DeleteOne(weekly(3));
     },
     {"update " + kSeriesHref + " series"},
     {kSeriesHref + " series"}},
    {"OccurrencesChangedOnEachSideAreAllKept",
     [](Machine& m, Collection& c) {
         RepeatSeries s = *c.items.at(kSeriesHref).series;
         s.removed = {kToday + 1 + 7 * 2};                        // the phone deletes week 2
         s.changed = {{kToday + 1 + 7 * 5, weekly(5, "There")}};  // and edits week 5
         c.Put(kSeriesHref, c.items.at(kSeriesHref).uid, {}, s);
         // Weeks 4 and 6 here and weeks 2 and 5 there are four different days, so nothing clashes
         // and one update brings both local changes up.
         m.EditOne(weekly(4), weekly(4, "Here", "12:00"));
         m.DeleteOne(weekly(6));
     },
     {"update " + kSeriesHref + " series"},
     {kSeriesHref + " series"}},
    {"TheSameDeletionOnBothSidesIsOneDeletion",
     [](Machine& m, Collection& c) {
         RepeatSeries s = *c.items.at(kSeriesHref).series;
         s.removed = {kToday + 1 + 7 * 2};
         c.Put(kSeriesHref, c.items.at(kSeriesHref).uid, {}, s);
         // The merged series equals what the server already holds, so there is nothing to send.
         m.DeleteOne(weekly(2));
     },
     {},
     {kSeriesHref + " series"}},
    {"AnEditOutlivesADeletionOfTheSameOccurrence",
     [](Machine& m, Collection& c) {
         RepeatSeries s = *c.items.at(kSeriesHref).series;
         s.removed = {kToday + 1 + 7 * 2};
         c.Put(kSeriesHref, c.items.at(kSeriesHref).uid, {}, s);
         // The edit wins, so the server has to be told to bring week 2 back; hence an update where
         // the row above sends none.
         m.EditOne(weekly(2), weekly(2, "Kept", "11:00"));
     },
     {"update " + kSeriesHref + " series"},
     {kSeriesHref + " series"}},
    {"GoneThereGoesHere", [](Machine&, Collection& c) { c.items.clear(); }, {}, {}},
};

class SeriesSyncRule : public ::testing::TestWithParam<Row> {};
using test::PrintTo;

// Each row runs against a freshly synced weekly series. The sync after the change must send just
// the expected requests, and the one after that must send nothing, which shows that state, book
// and collection agree again.
TEST_P(SeriesSyncRule, OneEventPerSeries) {
    const Row& row = GetParam();
    Collection server;
    Machine m;
    m.MakeWeekly(weekly(0));
    // Guards the comparisons below: with a book that was hardly filled they would prove little.
    ASSERT_GT(m.book.Size(), 50u);
    ASSERT_EQ(m.Sync(server), std::vector<std::string>{"create " + kSeriesHref + " series"});

    row.meanwhile(m, server);
    EXPECT_EQ(m.Sync(server), row.sent);
    EXPECT_EQ(server.Names(), row.there);
    EXPECT_EQ(m.Sync(server), std::vector<std::string>{}) << "the next sync sends nothing";

    // What the list holds is what a reader of the collection makes of it, series for series.
    Machine reader;
    // The reader starts empty, so all it holds comes from the collection.
    reader.Sync(server);
    // Skipped when the list is gone, either deleted or without its companion file; the records are
    // then compared as they are.
    if (!m.series.empty()) {
        // Both a month on: the same series reach as far.
        ExtendSeries(m.series, m.book, kToday + 40);
        ExtendSeries(reader.series, reader.book, kToday + 40);
    }
    EXPECT_EQ(reader.Sorted(), m.Sorted());
    // Every item here is a series, so the counts match, and both are 0 when the series was
    // deleted.
    EXPECT_EQ(reader.series.size(), server.items.size());
}

// These cases run under the name Rows/SeriesSyncRule; the single tests below have the same suite
// name without the prefix and do not use the fixture.
INSTANTIATE_TEST_SUITE_P(Rows, SeriesSyncRule, ::testing::ValuesIn(kRows), test::RowName{});

TEST(SeriesSyncRule, ThePlainEventOfTheFirstRecordBecomesTheSeries) {
    Collection server;
    Machine m;
    m.book.Append(weekly(0));
    m.Sync(server);
    // The first record is already linked to a plain event. The series takes over that event's
    // href, so an update is expected, and the name has no "-repeat".
    MakeSeries(m.series, m.book, *m.IdOf(weekly(0)), RepeatRule{}, kToday);
    EXPECT_EQ(m.Sync(server),
              std::vector<std::string>{"update Meet-01.01.2030-0@orvenda.ics series"});
    EXPECT_EQ(server.Names(), std::vector<std::string>{"Meet-01.01.2030-0@orvenda.ics series"});
    EXPECT_EQ(m.Sync(server), std::vector<std::string>{});
}

TEST(SeriesSyncRule, OccurrencesSyncedOneByOneStaySo) {
    Collection server;
    Machine m;
    m.MakeWeekly(weekly(0));
    // Without a series list each occurrence goes up as an event of its own, hence more than 50
    // items.
    m.withSeries = false;
    m.Sync(server);
    const std::size_t events = server.items.size();
    ASSERT_GT(events, 50u);

    // From here the machine knows the series again, but the items it is linked to are single
    // events, and that decides how it goes on syncing.
    m.withSeries = true;
    EXPECT_EQ(m.Sync(server), std::vector<std::string>{}) << "nothing rewritten";
    m.EditOne(weekly(2), weekly(2, "Moved"));
    EXPECT_EQ(m.Sync(server), std::vector<std::string>{"update Meet-15.01.2030-0@orvenda.ics"});
    // One more week of reach adds exactly one weekly occurrence.
    ExtendSeries(m.series, m.book, kToday + 7);
    EXPECT_EQ(m.Sync(server).size(), 1u) << "the new occurrence as an event of its own";
    EXPECT_EQ(server.items.size(), events + 1);
}

TEST(SeriesSyncRule, AnEmptiedCalendarKeptHereGetsBackOneEventASeries) {
    Collection server;
    Machine m;
    m.MakeWeekly(weekly(0));
    m.MakeWeekly(weekly(0, "Talk", "15:00"));
    m.Sync(server);
    const RecordList all = m.Sorted();
    // Every item disappears at once, enough removals for the question to be asked; the answer set
    // below keeps them. The expected hrefs have rank 1, not the rank 0 of the lost items.
    server.items.clear();
    m.keepWhenAsked = true;
    EXPECT_EQ(m.Sync(server),
              (std::vector<std::string>{"create Meet-01.01.2030-1-repeat@orvenda.ics series",
                                        "create Talk-01.01.2030-1-repeat@orvenda.ics series"}));
    EXPECT_EQ(m.Sorted(), all);
    EXPECT_EQ(m.series.size(), 2u);
    EXPECT_EQ(m.Sync(server), std::vector<std::string>{});
}

TEST(SeriesSyncRule, AWriteThatMeetsAnotherClientsChangeIsMergedIntoIt) {
    Collection server;
    Machine m;
    m.MakeWeekly(weekly(0));
    m.Sync(server);
    m.DeleteOne(weekly(3));
    // Runs between planning and the first request. That request carries the old etag and gets 412;
    // the retry merges the week 3 deletion into the renamed series and sends it with the new etag.
    const auto renameThere = [](Collection& c) {
        RepeatSeries s = *c.items.at(kSeriesHref).series;
        s.first = weekly(0, "Renamed");
        c.Put(kSeriesHref, c.items.at(kSeriesHref).uid, {}, s);
    };
    SyncCounts counts;
    EXPECT_EQ(m.Sync(server, &counts, renameThere),
              (std::vector<std::string>{"update " + kSeriesHref + " series",
                                        "update " + kSeriesHref + " series"}))
        << "refused once, then written merged over the other client's";
    // A rename of the series and the deletion of one day do not contradict each other, so no
    // conflict is counted.
    EXPECT_EQ(counts.conflicts, 0);
    EXPECT_EQ(server.Names(), std::vector<std::string>{kSeriesHref + " series"});
    ASSERT_EQ(m.series.size(), 1u) << "one series, never a second";
    EXPECT_FALSE(m.IdOf(weekly(3)));
    // Looked up under both names, because laying out the renamed series anew could bring the
    // deleted day back under the new one.
    EXPECT_FALSE(m.IdOf(weekly(3, "Renamed"))) << "our deletion kept";
    EXPECT_TRUE(m.IdOf(weekly(4, "Renamed"))) << "their rename kept";
    EXPECT_EQ(server.items.at(kSeriesHref).series->removed,
              std::vector<std::int32_t>{kToday + 1 + 7 * 3});
    EXPECT_EQ(m.Sync(server), std::vector<std::string>{});
}

// The same occurrence edited on both sides, each otherwise: the server's edit stays in the
// series, ours comes in beside it as an event and goes up at the next sync.
TEST(SeriesSyncRule, AnOccurrenceEditedOnBothSidesIsKeptTwice) {
    Collection server;
    Machine m;
    m.MakeWeekly(weekly(0));
    m.Sync(server);
    RepeatSeries s = *server.items.at(kSeriesHref).series;
    s.changed = {{kToday + 1 + 7 * 2, weekly(2, "There", "08:00")}};
    server.Put(kSeriesHref, server.items.at(kSeriesHref).uid, {}, s);
    m.EditOne(weekly(2), weekly(2, "Here", "12:00"));
    // Gives the sync something to write: in week 2 the server's edit stays in the series, so this
    // deletion is what the update carries.
    m.DeleteOne(weekly(5));
    SyncCounts counts;
    EXPECT_EQ(m.Sync(server, &counts),
              std::vector<std::string>{"update " + kSeriesHref + " series"});
    EXPECT_EQ(counts.conflicts, 1);
    EXPECT_TRUE(m.IdOf(weekly(2, "There", "08:00")));
    EXPECT_TRUE(m.IdOf(weekly(2, "Here", "12:00")));
    EXPECT_FALSE(m.IdOf(weekly(5)));
    ASSERT_EQ(m.series.size(), 1u);
    // Our version of week 2 entered the book only when the plan was applied, too late for that
    // sync's requests.
    EXPECT_EQ(m.Sync(server).size(), 1u) << "ours goes up as an event of its own";
    EXPECT_EQ(server.items.size(), 2u);
    EXPECT_EQ(m.Sync(server), std::vector<std::string>{});
    Machine reader;
    reader.Sync(server);
    EXPECT_EQ(reader.Sorted(), m.Sorted());
}

TEST(SeriesSyncRule, ASeriesReplacedWhileTheServerAnswersIsFollowedNextTime) {
    Collection server;
    Machine m;
    m.MakeWeekly(weekly(0));
    m.Sync(server);
    m.DeleteOne(weekly(3));
    // This changes the machine's own series and not the server's, so the planned request is still
    // accepted. It carries the series as it was before; the state must not pass the replacement
    // off as synced, or the next sync would miss it.
    const auto replaceHere = [&m](Collection&) {
        const EventRecord first = m.series.front().first;
        ChangeAllOccurrences(m.series, m.book, m.PlaceOf(weekly(4)), weekly(4, "Meet", "09:00"),
                             kToday + 0.5);
        m.binding.FollowSeries(first, m.series.front().first);
    };
    EXPECT_EQ(m.Sync(server, nullptr, replaceHere),
              std::vector<std::string>{"update " + kSeriesHref + " series"});
    EXPECT_EQ(m.Sync(server), std::vector<std::string>{"update " + kSeriesHref + " series"})
        << "the same event, not a remove and a create";
    EXPECT_EQ(server.Names(), std::vector<std::string>{kSeriesHref + " series"});
    EXPECT_EQ(m.Sync(server), std::vector<std::string>{});
}

TEST(SeriesSyncRule, SignatureLeavesOutOnlyHowFarTheSeriesReaches) {
    RepeatSeries s;
    s.first = weekly(0);
    const std::string base = SeriesSignature(s);
    EXPECT_EQ(SeriesOfSignature(base), s.first);
    RepeatSeries further = s;
    // The reach moves on as the list is extended day by day. If it counted, every extension would
    // look like a change and be written to the server.
    further.through = kToday + 400;
    EXPECT_EQ(SeriesSignature(further), base);
    RepeatSeries other = s;
    other.rule.interval = 2;
    EXPECT_NE(SeriesSignature(other), base);
    // Starts again from s, so each check differs from the base in one field only.
    other = s;
    other.removed = {kToday + 8};
    EXPECT_NE(SeriesSignature(other), base);
    other = s;
    other.changed = {{kToday + 8, weekly(1, "Moved")}};
    EXPECT_NE(SeriesSignature(other), base);
    // Text that is not a signature gives an empty record, not an error.
    EXPECT_EQ(SeriesOfSignature("x"), "");
}

TEST(SeriesSyncRule, ASignatureGivesBackItsWholeSeries) {
    RepeatSeries s;
    s.first = weekly(0, "Meet: 10:00");  // a colon and digits inside a piece
    // With every second week the days used below, weeks 2, 4 and 6, all belong to the rule. The
    // ninth occurrence falls on kToday + 113, inside the reach of kToday + 120.
    s.rule.interval = 2;
    s.rule.end = RepeatEnd::Count;
    s.rule.count = 9;
    s.removed = {kToday + 15, kToday + 29};
    s.changed = {{kToday + 43, weekly(6, "12:Moved")}};
    s.through = kToday + 120;
    const auto back = SeriesFromSignature(SeriesSignature(s));
    // Must stop the test on failure, as the lines below read the optional.
    ASSERT_TRUE(back);
    const std::string whole = SeriesSignature(s);
    // The signature leaves out the reach, so this does not show that through comes back.
    EXPECT_EQ(SeriesSignature(*back), whole);
    EXPECT_EQ(back->first, s.first);
    EXPECT_EQ(back->removed, s.removed);
    EXPECT_EQ(back->changed, s.changed);
    EXPECT_EQ(back->rule.count, 9);
    // In turn: empty text, no signature at all, one cut short by a character, two with something
    // left over at the end, and a length of twenty digits, too large for 64 bits. Each must be
    // refused whole, not read in part.
    for (const std::string& broken :
         {std::string(), std::string("x"), whole.substr(0, whole.size() - 1), whole + "-",
          whole + "*2:10", std::string("99999999999999999999:")}) {
        EXPECT_FALSE(SeriesFromSignature(broken)) << broken;
    }
}

}  // namespace
}  // namespace orvenda
