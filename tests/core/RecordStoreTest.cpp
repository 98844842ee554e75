/*
 * Runs RecordStore and EventBook beside plain reference values and requires both to agree after
 * each change. The store tests keep a RecordList as the model, make the same change on both and
 * compare texts, then look at what a list can't show: addresses, held bytes, lengths near 2^24 and
 * the counts of failing moments. The book tests change a book whose moments, sort keys or ids may
 * already be worked out, then compare its next choice, sort or lookup with one made from a plain
 * list or a second book. Work kept from before a change must therefore either follow the change or
 * be dropped. Random tests use fixed seeds, so a failing step comes up again on the next run.
 */
#include "core/RecordStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <numeric>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "StoreMoments.h"
#include "TestText.h"
#include "core/ConversionError.h"
#include "core/Conversions.h"
#include "core/EditorRules.h"
#include "core/EventBook.h"
#include "core/NextEvent.h"
#include "core/SortList.h"

namespace orvenda {
namespace {

using test::FailureOf;
using test::RecordAt;

// The sizes are asserted first so that the loop can't index past either side. A failing ASSERT
// returns from this helper alone, so a caller that must stop has to ask HasFatalFailure itself.
void expectSame(const RecordStore& store, const RecordList& model) {
    ASSERT_EQ(store.Size(), model.size());
    for (std::size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(store[i], model[i]) << "record " << i;
    }
}

// Gives a permutation in the form Reorder takes: entry k is the old index of the record that ends
// up at k. Each index from 0 to n - 1 occurs exactly once, and n of zero gives an empty order.
std::vector<std::size_t> shuffled(std::size_t n, std::mt19937& rng) {
    std::vector<std::size_t> from(n);
    std::iota(from.begin(), from.end(), std::size_t{0});
    std::shuffle(from.begin(), from.end(), rng);
    return from;
}

// Makes 4000 weighted random changes to the store and to a list of strings, comparing the two in
// full after each one, so a damaged record shows at the step that damaged it and not at the end.
TEST(RecordStore, HoldsTheSameTextsAsAListOfStringsThroughEveryChange) {
    std::mt19937 rng(2026);
    RecordStore store;
    RecordList model;
    auto randomText = [&rng] {
        // The lengths mix empty and tiny texts with ones of thousands of bytes, so that replacing
        // a record both shrinks and grows it by large amounts.
        const std::size_t lengths[] = {0, 1, 15, 48, 300, 5000};
        std::string text(lengths[rng() % std::size(lengths)], ' ');
        // Every byte value can occur, zero included, so the store passes only if it goes by stored
        // lengths and never by a terminator.
        for (char& c : text) {
            c = static_cast<char>(rng() % 256);
        }
        return text;
    };
    for (int step = 0; step < 4000; ++step) {
        const unsigned op = rng() % 100;
        // An empty model always takes this branch, because the branches below draw an index with
        // rng() % model.size(), which would divide by zero.
        if (op < 40 || model.empty()) {
            const std::string text = randomText();
            store.Append(text);
            model.push_back(text);
        } else if (op < 50) {  // a record of the store itself, which may move as it grows
            const std::size_t j = rng() % model.size();
            // The argument points into the store's own block. If the append has to move that
            // block, the text must still be read correctly, which an append from a separate string
            // would not test.
            store.Append(store[j]);
            model.push_back(model[j]);
        } else if (op < 70) {
            const std::size_t i = rng() % model.size();
            const std::size_t j = rng() % model.size();
            if (op < 60) {
                const std::string text = randomText();
                store.Replace(i, text);
                model[i] = text;
            } else {
                // Source and target both lie in the store, and i may equal j, so a record can also
                // be replaced by itself.
                store.Replace(i, store[j]);
                model[i] = model[j];
            }
        } else if (op < 80) {
            // The index may equal the size, so inserting at the very end is covered too.
            const std::size_t i = rng() % (model.size() + 1);
            const std::string text = randomText();
            store.Insert(i, text);
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(i), text);
        } else if (op < 95) {
            const std::size_t i = rng() % model.size();
            store.Erase(i);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (op < 99) {
            const std::vector<std::size_t> from = shuffled(model.size(), rng);
            store.Reorder(from);
            RecordList reordered;
            // Builds the model's new order by the same rule: position k takes the record that was
            // at from[k]. With from = {2, 0, 1}, the list a, b, c becomes c, a, b.
            for (const std::size_t f : from) {
                reordered.push_back(model[f]);
            }
            model = reordered;
        } else {
            store.Clear();
            model.clear();
        }
        expectSame(store, model);
        // The assertion inside expectSame only ended that helper. Without this check the loop
        // would go on with a store that already differs, and the step number would be lost.
        if (::testing::Test::HasFatalFailure()) {
            FAIL() << "after step " << step;
        }
    }
    // TextBytes must count the live texts alone, whatever the erased and replaced ones have left
    // behind in the block.
    std::size_t bytes = 0;
    for (const auto& r : model) {
        bytes += r.size();
    }
    EXPECT_EQ(store.TextBytes(), bytes);
    // The last state also has to survive a copy of the store, a conversion to a list and a store
    // built anew from the list.
    expectSame(RecordStore(store), model);
    EXPECT_EQ(store.ToList(), model);
    EXPECT_EQ(RecordStore(model).ToList(), model);
}

// The store keeps no moments of its own: it works them out from its keys, and counts beside
// them the records whose moment fails though their key is whole and the places where the
// moments stop ascending. Each change, made with the keys parsed or not yet parsed, must leave
// those counts as a fresh parse would find them.
TEST(RecordStoreMoments, FollowEveryChangeOfTheRecords) {
    const EventRecord nine = RecordAt("07.03.2030", "09:00", "nine");
    const EventRecord ten = RecordAt("07.03.2030", "10:00", "ten");
    const EventRecord later = RecordAt("08.03.2030", "10:00", "later");
    // WithJoin changes one joining character and leaves the digits, which gives a record whose key
    // is whole while its moment fails. The colonless record does the same at another place.
    const EventRecord slash = test::WithJoin(RecordAt("07.03.2030", "09:30", "slash"), 5, '/');
    const EventRecord colonless = test::WithJoin(RecordAt("07.03.2030", "09:30", "x"), 17, '.');
    // 29.12.1899 lies before day zero, where moments fall as the hours rise: 09:00 followed by
    // 10:00 ascends by key but not by moment.
    const EventRecord early = RecordAt("29.12.1899", "09:00", "early");
    const EventRecord earlyLater = RecordAt("29.12.1899", "10:00", "later that day");
    // Every case starts from these three records in ascending order, so the indices in the changes
    // count from nine at 0, ten at 1 and later at 2.
    const RecordList ascending = {nine, ten, later};
    struct Case {
        const char* name;
        std::function<void(RecordStore&)> change;
    } cases[] = {
        {"nothing changed", [](RecordStore&) {}},
        {"a failing join inserted at the front", [&](RecordStore& s) { s.Insert(0, slash); }},
        {"a failing join inserted in the middle, then erased",
         [&](RecordStore& s) {
             s.Insert(1, slash);
             s.Erase(1);
         }},
        {"a failing join appended, then replaced by a whole record",
         [&](RecordStore& s) {
             // The appended record lands at index 3, so the Replace hits exactly it and the count
             // of failing moments must return to zero.
             s.Append(colonless);
             s.Replace(3, RecordAt("09.03.2030", "10:00", "mended"));
         }},
        {"a whole record replaced by a failing join", [&](RecordStore& s) { s.Replace(0, slash); }},
        {"two failing joins, one erased",
         [&](RecordStore& s) {
             // The list becomes nine, slash, ten, colonless, later, and the erase takes slash out.
             // The count must go from two to one, so a mere flag for "some record fails" would not
             // be enough.
             s.Insert(1, slash);
             s.Insert(3, colonless);
             s.Erase(1);
         }},
        {"twins of one moment ascend", [&](RecordStore& s) { s.Insert(1, nine); }},
        {"a record before the one before it, then erased",
         [&](RecordStore& s) {
             // Gives nine, ten, nine, later, with the ascent broken between indices 1 and 2.
             // Erasing index 2 joins ten to later again, so the break has to be uncounted.
             s.Insert(2, nine);
             s.Erase(2);
         }},
        {"before day zero a later hour is an earlier moment",
         [&](RecordStore& s) {
             // The second insert puts early in front of earlyLater, so the keys ascend through the
             // whole list while the moments drop from index 0 to index 1.
             s.Insert(0, earlyLater);
             s.Insert(0, early);
         }},
        {"a failing date and a failing time",
         [&](RecordStore& s) {
             s.Append(RecordAt("31.04.2030", "10:00", "bad date"));
             s.Insert(0, RecordAt("01.03.2030", "25:00", "bad time"));
         }},
        {"a line too short for a time", [&](RecordStore& s) { s.Insert(1, "07.03.2030"); }},
        {"the first erased, then the new first fails",
         [&](RecordStore& s) {
             // Erasing index 0 leaves ten and later, and the Replace then makes the first of them
             // fail. The first record has no neighbour before it, which is the edge to get right
             // when breaks are counted by pairs.
             s.Erase(0);
             s.Replace(0, slash);
         }},
        {"reordered with a failing join",
         [&](RecordStore& s) {
             // The result is slash, later, ten, nine: one failing moment, and descents from later
             // to ten and from ten to nine.
             s.Append(slash);
             s.Reorder({3, 2, 1, 0});
         }},
        {"copied and moved with a failing join",
         [&](RecordStore& s) {
             // The counts have to travel with the records through the copy constructor and then
             // through the move assignment back into the same store.
             s.Insert(1, slash);
             RecordStore copy(s);
             s = std::move(copy);
         }},
        {"a record built in place after a failing join",
         [&](RecordStore& s) {
             s.Append(slash);
             // RecordSpace hands out room for the text, the caller fills it, and CommitRecord
             // turns it into a record. The three steps belong together in this order, since the
             // text must be in place before it is committed.
             char* space = s.RecordSpace(later.size());
             std::copy(later.begin(), later.end(), space);
             s.CommitRecord(later.size());
         }},
        {"every record erased, then one added",
         [&](RecordStore& s) {
             // Taking the records out one by one must bring the counts down to nothing, so that
             // the single failing record added afterwards is all they show.
             while (!s.Empty()) {
                 s.Erase(0);
             }
             s.Append(slash);
         }},
    };
    for (const Case& c : cases) {
        for (const bool parsedFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (parsedFirst ? ", keys parsed first" : ""));
            RecordStore store(ascending);
            // Asking for MomentsAscending makes the store parse its keys, so the change has to
            // keep existing counts up to date. In the other round the keys are first parsed after
            // the change.
            if (parsedFirst) {
                EXPECT_TRUE(store.MomentsAscending());
            }
            c.change(store);
            test::ExpectMomentsAsParsed(store);
            // A store built from the resulting texts has no earlier state, so it checks the same
            // records without the counts having been carried through the change.
            test::ExpectMomentsAsParsed(RecordStore(store.ToList()));
        }
    }
}

// A pass over the list in its order reads memory front to back: after a reorder that scatters
// the records they are laid out again, one right after the other.
TEST(RecordStore, LaysRecordsOutInListOrderAfterAScatteringReorder) {
    std::mt19937 rng(7);
    RecordStore store;
    for (int i = 0; i < 20000; ++i) {
        store.Append(RecordAt("01.01.2030", "10:00", "Theme " + std::to_string(i)));
    }
    store.Reorder(shuffled(store.Size(), rng));
    for (std::size_t i = 1; i < store.Size(); ++i) {
        // Each record must start at the byte where the one before it ends, which rules out gaps as
        // well as a wrong order.
        ASSERT_EQ(store[i - 1].data() + store[i - 1].size(), store[i].data()) << "record " << i;
    }
}

TEST(RecordStore, KeepsTheLengthOfRecordsOfSixteenMegabytesAndMore) {
    // This is 16777216 bytes, and the next text is four bytes longer, so both lengths are too big
    // for the length field, and mixing the two up would show.
    const std::string big(std::size_t{1} << 24, 'x');
    const std::string bigger = big + "tail";
    RecordStore store;
    store.Append("short");
    store.Append(big);
    store.Append(bigger);
    store.Reorder({2, 0, 1});
    expectSame(store, {bigger, "short", big});
    // A long record becomes a short one, another long one goes and a third is added. A side table
    // entry left behind or tied to the wrong index would give one of them a false length.
    store.Replace(0, "small now");
    store.Erase(2);
    store.Append(bigger);
    expectSame(store, {"small now", "short", bigger});
    // The original is cleared before the copy is read, so the copy must own both its texts and its
    // long lengths.
    RecordStore copy = store;
    store.Clear();
    expectSame(copy, {"small now", "short", bigger});
}

// The length field holds up to 2^24 - 2; a length of exactly 2^24 - 1 is the mark that sends
// it to the side table, so it must come back whole through every change.
TEST(RecordStore, KeepsALengthOfExactlyTheLongMark) {
    const std::string edge((std::size_t{1} << 24) - 1, 'e');
    const std::string below((std::size_t{1} << 24) - 2, 'b');
    RecordStore store;
    store.Append(edge);
    // Both inserts go in front of edge, so its entry in the side table must follow it from index 0
    // to index 2. The text one byte shorter still fits the field.
    store.Insert(0, below);
    store.Insert(1, "short");
    expectSame(store, {below, "short", edge});
    store.Replace(1, edge);
    store.Reorder({2, 0, 1});
    expectSame(store, {edge, below, edge});
    store.Erase(1);
    expectSame(store, {edge, edge});
    expectSame(RecordStore(store), {edge, edge});
}

// What a filter keeps is reordered by its slots: the records in the new order, their bytes
// where they were, the parsed keys following them.
TEST(RecordStore, ReordersItsSlotsAloneWhenAskedTo) {
    const std::string big((std::size_t{1} << 24) + 1, 'b');
    const RecordList model = {RecordAt("03.01.2030", "10:00", "c"), big,
                              RecordAt("01.01.2030", "10:00", "a"), ""};
    RecordStore store(model);
    // Parses the keys before the reorder, so that there are keys which have to follow their
    // records.
    store.SortKeys();
    std::vector<const char*> where;
    for (std::size_t i = 0; i < store.Size(); ++i) {
        where.push_back(store[i].data());
    }
    // The record from old index 2 comes first, then 0, 3 and 1. The address checks below skip
    // position 2, which holds the empty record and has no bytes to find.
    store.ReorderSlots({2, 0, 3, 1});
    expectSame(store, {model[2], model[0], model[3], model[1]});
    EXPECT_EQ(store[0].data(), where[2]);
    EXPECT_EQ(store[1].data(), where[0]);
    EXPECT_EQ(store[3].data(), where[1]);
    test::ExpectMomentsAsParsed(store);
}

// The layout made for a first OK: the records in the order given, one after another, long
// records and their side table included, and nothing once the work is told to stop.
TEST(RecordStore, LaysAnotherStoreOutInAGivenOrderOrStopsWhenTold) {
    const std::string edge((std::size_t{1} << 24) - 1, 'e');
    const std::string big((std::size_t{1} << 24) + 3, 'b');
    RecordStore source;
    source.Append("first");
    source.Append(edge);
    source.Append("");
    source.Append(big);
    source.Erase(0);  // garbage in the source's block is not copied
    source.Insert(0, "again");
    std::atomic<bool> stop{false};
    RecordStore laid;
    // The source now reads again, edge, an empty text, big, so this order gives big, again, the
    // empty text, edge. Both long records change places, and their lengths must go with them.
    ASSERT_TRUE(laid.LayOutFrom(source, {3, 0, 2, 1}, stop));
    expectSame(laid, {big, "again", "", edge});
    expectSame(source, {"again", edge, "", big});  // only read
    // Equal figures mean that the laid out block holds no byte beyond the live texts.
    EXPECT_EQ(laid.HeldBytes(), laid.TextBytes());
    EXPECT_NE(laid.Version(), source.Version());
    for (std::size_t i = 1; i < laid.Size(); ++i) {
        EXPECT_EQ(laid[i - 1].data() + laid[i - 1].size(), laid[i].data()) << "record " << i;
    }
    laid.Append("more");  // the laid store takes changes as any other
    expectSame(laid, {big, "again", "", edge, "more"});

    // The flag is already set when the second layout begins, so the call must report false instead
    // of a finished layout.
    stop = true;
    RecordStore stopped;
    EXPECT_FALSE(stopped.LayOutFrom(source, {0, 1, 2, 3}, stop));
}

// Erased texts are given back once they are more than 1 MiB and more than half of the block.
TEST(RecordStore, CompactsOnlyWhenTheErasedTextsAreOverAMegabyteAndOverHalf) {
    const std::string record(64 * 1024 - 1, 'r');  // 64 KiB with the digit that tells them apart
    // A record is 65536 bytes, so 16 erased ones make exactly 1048576 bytes and 17 make 1114112.
    // Of 20 records 17 are over half, of 40 they are not; 9 of 10 are over half but come to only
    // 589824 bytes.
    struct Case {
        const char* name;
        std::size_t records;
        std::size_t erased;
        bool compacts;
    } cases[] = {
        {"17 of 20 records of 64 KiB erased: over 1 MiB and over half", 20, 17, true},
        {"17 of 40 erased: over 1 MiB, under half", 40, 17, false},
        {"9 of 10 erased: over half, under 1 MiB", 10, 9, false},
        {"16 of 20 erased: exactly 1 MiB is not over it", 20, 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordStore store;
        for (std::size_t i = 0; i < c.records; ++i) {
            store.Append(record + std::to_string(i % 10));
        }
        const std::size_t held = store.HeldBytes();
        for (std::size_t i = 0; i < c.erased; ++i) {
            store.Erase(0);
        }
        // Held and live bytes can agree only if the erased texts were given back. In the
        // compacting case the 17th and last erase is the first to pass 1 MiB, so no new garbage
        // follows it.
        EXPECT_EQ(store.HeldBytes() == store.TextBytes(), c.compacts);
        EXPECT_EQ(store.HeldBytes() < held, c.compacts);
        for (std::size_t i = 0; i < store.Size(); ++i) {
            // Erasing from the front leaves the later records: after 17 erasures the first one
            // left is number 17, which ends in the digit 7.
            EXPECT_EQ(store[i], record + std::to_string((c.erased + i) % 10));
        }
    }
}

TEST(RecordsView, ReadsAListAndAStoreAlikeAndFollowsTheirChanges) {
    RecordList list = {"a", "", "ccc"};
    RecordStore store(list);
    // The views are made once and read again after the changes below, so they must look through to
    // the list and the store and not keep a size or pointers of their own. What they look at has
    // to outlive them.
    const RecordsView overList = list;
    const RecordsView overStore = store;
    EXPECT_EQ(overList, overStore);
    EXPECT_EQ(overStore, list);
    EXPECT_EQ(overStore.ToList(), list);
    EXPECT_EQ(std::vector<std::string_view>(overStore.begin(), overStore.end()),
              (std::vector<std::string_view>{"a", "", "ccc"}));
    EXPECT_EQ(overStore.back(), "ccc");
    EXPECT_THROW(overStore.at(3), std::out_of_range);
    store.Append("dd");
    list.push_back("dd");
    EXPECT_EQ(overStore.size(), 4u);
    EXPECT_EQ(overStore, overList);
    store.Replace(0, "z");
    EXPECT_NE(overStore, overList);
    EXPECT_TRUE(RecordsView().empty());
}

// Whatever change comes between two choices, the second one is what a plain scan of the list
// as it now stands gives: the parsed moments never answer for an older list.
TEST(EventBookMoments, EveryChangeIsSeenByTheNextChoice) {
    const Moment now = MomentFromText("07.03.2030 08:00:00");
    // At 08:00 on 07.03.2030 the nearest event ahead is "ten" at index 2, ahead of "noon" at index
    // 1. The cases that remove or edit the chosen one rely on that index.
    const RecordList usual = {
        RecordAt("06.03.2030", "09:00", "past"), RecordAt("07.03.2030", "12:00", "noon"),
        RecordAt("07.03.2030", "10:00", "ten"), RecordAt("08.03.2030", "10:00", "later")};
    const RecordList allPast = {RecordAt("06.03.2030", "09:00", "past"),
                                RecordAt("05.03.2030", "12:00", "p")};
    const RecordList failing = {RecordAt("06.03.2030", "09:00", "past"), "garbage",
                                RecordAt("07.03.2030", "10:00", "ten")};
    struct Case {
        const char* name;
        std::function<void(EventBook&)> change;
        const RecordList* start = nullptr;  // the usual list when not given
    } cases[] = {
        {"all past, then an event ahead appended",
         [](EventBook& b) { b.Append(RecordAt("07.03.2030", "09:00", "nine")); }, &allPast},
        {"all past, then one edited to lie ahead",
         [](EventBook& b) { ApplyOk(b, b.Ids()[1], RecordAt("09.03.2030", "10:00", "moved")); },
         &allPast},
        {"a failing line removed", [](EventBook& b) { b.RemoveAt(1); }, &failing},
        {"a failing line moved by a sort that fails on it",
         [](EventBook& b) {
             b.Append(RecordAt("01.01.2030", "10:00", "first"));
             // The sort throws on the garbage line but may already have moved records, so the next
             // choice must go by the list as the failed sort left it.
             EXPECT_THROW(b.Sort(), ConversionError);
         },
         &failing},
        {"append a nearer event",
         [](EventBook& b) { b.Append(RecordAt("07.03.2030", "09:00", "nine")); }},
        {"append a line that does not convert", [](EventBook& b) { b.Append("garbage"); }},
        {"remove the chosen one", [](EventBook& b) { b.RemoveAt(2); }},
        {"remove by id", [](EventBook& b) { b.Remove(b.Ids()[2]); }},
        {"edit the chosen one to a later time",
         [](EventBook& b) { ApplyOk(b, b.Ids()[2], RecordAt("09.03.2030", "10:00", "moved")); }},
        {"sort", [](EventBook& b) { b.Sort(); }},
        {"sort, then an equal moment earlier in the list",
         [](EventBook& b) {
             b.Sort();
             // Two records now share 10:00, and the choice between them after the second sort must
             // be the one the plain scan makes.
             b.Append(RecordAt("07.03.2030", "10:00", "twin"));
             b.Sort();
         }},
        {"assign a new list",
         [](EventBook& b) { b.Assign({RecordAt("07.03.2030", "08:30", "new")}); }},
        {"assign a list whose every event is past",
         [](EventBook& b) {
             b.Assign({RecordAt("01.01.2020", "08:30", "old"), RecordAt("01.01.2021", "1", "x")});
         }},
        {"assign a store",
         [](EventBook& b) {
             b.AssignStore(RecordStore(RecordList{"bad", RecordAt("07.03.2030", "08:30", "new")}));
         }},
        {"clear", [](EventBook& b) { b.Clear(); }},
        {"clear, then a new event",
         [](EventBook& b) {
             b.Clear();
             b.Append(RecordAt("07.03.2030", "11:00", "eleven"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventBook book;
        book.Assign(c.start ? *c.start : usual);
        NextEventChoice choice;
        // With the failing list this first choice may throw, which is no error here: it only has
        // to leave the book with moments already parsed before the change.
        try {
            ChooseNextEvent(book.Records(), now, choice);  // parses and keeps the moments
        } catch (const ConversionError&) {
        }
        c.change(book);
        // The choice is passed in and written to, so both calls start from equal values. That way
        // the comparison also holds for what a call leaves there when it fails or finds nothing
        // ahead.
        NextEventChoice expected = choice;
        const auto expectedFailure =
            FailureOf([&] { ChooseNextEvent(book.Records().ToList(), now, expected); });
        const auto failure = FailureOf([&] { ChooseNextEvent(book.Records(), now, choice); });
        EXPECT_EQ(failure, expectedFailure);
        EXPECT_EQ(choice.record, expected.record);
        EXPECT_EQ(choice.moment, expected.moment);
    }
}

// The keys the sort keeps between sorts follow every edit: a later sort still ends exactly as
// the passes would, failures and partial orders included.
TEST(EventBookSortKeys, ASortAfterEditsAgreesWithThePasses) {
    struct Case {
        const char* name;
        std::function<void(EventBook&)> edits;
    } cases[] = {
        {"appends",
         [](EventBook& b) {
             b.Append(RecordAt("01.01.2030", "10:00", "first"));
             b.Append(RecordAt("03.01.2030", "07:00", "middle"));
         }},
        {"an edit moves a record",
         [](EventBook& b) { ApplyOk(b, b.Ids()[0], RecordAt("31.12.2031", "23:59", "last")); }},
        {"removals",
         [](EventBook& b) {
             b.RemoveAt(1);
             b.RemoveAt(0);
         }},
        {"a bad date appended",
         [](EventBook& b) { b.Append(RecordAt("31.04.2030", "10:00", "bad")); }},
        {"a bad time beside its date",
         [](EventBook& b) { b.Append(RecordAt("02.01.2030", "25:00", "t")); }},
        {"a bad time alone on its date",
         [](EventBook& b) { b.Append(RecordAt("09.09.2031", "25:00", "t")); }},
        {"the bad record removed again",
         [](EventBook& b) {
             b.Append(RecordAt("31.04.2030", "10:00", "bad"));
             b.RemoveAt(b.Size() - 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventBook book;
        book.Assign({RecordAt("05.01.2030", "10:00", "E"), RecordAt("02.01.2030", "10:00", "B"),
                     RecordAt("02.01.2030", "09:00", "A"), RecordAt("04.01.2030", "10:00", "D")});
        book.Sort();  // the keys are now kept
        c.edits(book);
        // The copy is taken after the edits and before either sort, so both sorts start from the
        // same order. The lists are compared even when both fail, since the order left by a
        // failure counts too.
        RecordList reference = book.Records().ToList();
        const auto referenceError = FailureOf([&] { SortListByPasses(reference); });
        const auto bookError = FailureOf([&] { book.Sort(); });
        EXPECT_EQ(bookError, referenceError);
        EXPECT_EQ(book.Records(), reference);
    }
}

}  // namespace
}  // namespace orvenda

namespace orvenda {
namespace {

// A book opened from a file does not hold its ids one by one until something needs them; its
// ids must read the same through every change as those of a book that always holds them.
TEST(EventBookIds, ReadTheSameWhetherHeldOneByOneOrNot) {
    std::mt19937 rng(99);
    EventBook lazy, held;
    // Applies one change to both books. Random values are drawn before the call, not inside the
    // change, or the two books would receive different ones.
    auto both = [&](auto&& change) {
        change(lazy);
        change(held);
        held.Ids();  // makes the book hold them
    };
    for (int step = 0; step < 3000; ++step) {
        const unsigned op = rng() % 100;
        const std::size_t n = lazy.Size();
        // Only 50 different texts are possible, so equal records come up often and a mistaken id
        // can't be noticed from the text alone.
        const std::string text = RecordAt("01.01.2030", "10:00", std::to_string(rng() % 50));
        if (op < 5) {
            RecordList list(rng() % 20, text);
            both([&](EventBook& b) { b.Assign(list); });
        } else if (op < 45 || n == 0) {
            both([&](EventBook& b) { b.Append(text); });
        } else if (op < 65) {
            // Removing the last record has a branch of its own, apart from the removal at any
            // place below, so the ids are tested both with and without records moving up behind
            // the gap.
            both([&](EventBook& b) { b.RemoveAt(n - 1); });
        } else if (op < 80) {
            const std::size_t i = rng() % n;
            both([&](EventBook& b) { b.RemoveAt(i); });
        } else if (op < 90) {
            // In about one draw of three the id is shifted by 1000, so that Remove also meets ids
            // that may belong to no record. Both books must treat such an id alike.
            const RecordId id = lazy.IdAt(rng() % n) + (rng() % 3 == 0 ? 1000 : 0);
            both([&](EventBook& b) { b.Remove(id); });
        } else {
            both([&](EventBook& b) { b.Sort(); });
        }
        ASSERT_EQ(lazy.Size(), held.Size());
        for (std::size_t i = 0; i < lazy.Size(); ++i) {
            // The lazy book is asked through IdAt and IndexOf only. A call to its Ids here would
            // make it hold them and end the difference under test, so that call waits until after
            // the loop.
            ASSERT_EQ(lazy.IdAt(i), held.Ids()[i]) << "step " << step << " record " << i;
            ASSERT_EQ(lazy.IndexOf(held.Ids()[i]), i) << "step " << step;
        }
        // Ids that no record has must give no index, whether they lie below or far above those in
        // use.
        ASSERT_EQ(lazy.IndexOf(0), std::nullopt);
        ASSERT_EQ(lazy.IndexOf(held.Size() + 100000), std::nullopt);
    }
    EXPECT_EQ(lazy.Ids(), held.Ids());
}

}  // namespace
}  // namespace orvenda
