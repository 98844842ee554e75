/*
 * Checks that EventBook ends where simpler steps on a plain RecordList end, although it may get
 * there in another way. The sorting tests run the same input through the book and through a
 * reference list sorted by SortListByPasses, then compare records and error texts; a map from id
 * to text shows that ids moved with their records. The merge tests lend the list to a reader,
 * build a MergedList under the reading's lock and hand it back with TakeMerged, which works only
 * if the book has not changed since the lending.
 */
#include "core/EventBook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BookTexts.h"
#include "StoreMoments.h"
#include "TestText.h"
#include "core/ConversionError.h"
#include "core/Conversions.h"
#include "core/EditorRules.h"
#include "core/NextEvent.h"
#include "core/SortList.h"

namespace orvenda {
namespace {

using test::FailureOf;
using test::RecordAt;

// Sorts through the book and through the reference passes; both must agree on the records,
// the error and, through the ids, on which record went where.
void expectSortsLikeThePasses(const RecordList& list) {
    EventBook book;
    book.Assign(list);
    // Assign gives ids in list order, so before the sort the id at i belongs to list[i]. The map
    // keeps that pairing for the check after the sort.
    std::map<RecordId, EventRecord> textOf;
    for (std::size_t i = 0; i < list.size(); ++i) {
        textOf[book.Ids()[i]] = list[i];
    }
    RecordList reference = list;
    // Each side keeps what it had done when it failed, and the lists are compared below even after
    // an error, so the book must end with the same exchanges made.
    const auto referenceError = FailureOf([&] { SortListByPasses(reference); });
    const auto bookError = FailureOf([&] { book.Sort(); });
    EXPECT_EQ(bookError, referenceError);
    EXPECT_EQ(book.Records(), reference);
    ASSERT_EQ(book.Ids().size(), book.Size());
    for (std::size_t i = 0; i < book.Size(); ++i) {
        EXPECT_EQ(textOf[book.Ids()[i]], book.Records()[i]) << "line " << i;
    }
}

// A lone bad record gives no error because there is no second record to compare it with. The time
// is read only when two dates are equal, so 24:00 fails beside another record of 01.01.2030. In
// the case across years a comparison of the texts would put 05.01.2011 before 20.12.2010, so it
// proves that dates are compared as dates.
TEST(EventBookSort, MovesIdsWithTheirRecords) {
    struct Case {
        const char* name;
        RecordList list;
    } cases[] = {
        {"empty", {}},
        {"one bad record is left alone", {RecordAt("31.04.2030", "10:00", "Bad")}},
        {"reverse order",
         {RecordAt("04.01.2030", "10:00", "D"), RecordAt("03.01.2030", "10:00", "C"),
          RecordAt("02.01.2030", "10:00", "B"), RecordAt("01.01.2030", "10:00", "A")}},
        {"equal moments and duplicates keep their order",
         {RecordAt("02.01.2030", "10:00", "X"), RecordAt("01.01.2030", "10:00", "Same"),
          RecordAt("01.01.2030", "10:00", "Same"), RecordAt("01.01.2030", "09:00", "Early"),
          RecordAt("01.01.2030", "10:00", "Same")}},
        {"across years",
         {RecordAt("05.01.2011", "10:00", "Late"), RecordAt("20.12.2010", "10:00", "Early")}},
        {"bad date part way: exchanges made stay made",
         {RecordAt("05.01.2030", "10:00", "E"), RecordAt("04.01.2030", "10:00", "D"),
          RecordAt("03.01.2030", "10:00", "C"), RecordAt("31.04.2030", "10:00", "Bad"),
          RecordAt("01.01.2030", "10:00", "A")}},
        {"bad time beside the same date",
         {RecordAt("02.01.2030", "10:00", "B"), RecordAt("01.01.2030", "24:00", "Bad"),
          RecordAt("01.01.2030", "10:00", "A")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSortsLikeThePasses(c.list);
    }
}

TEST(EventBook, GivesEveryRecordItsOwnIdForTheWholeRun) {
    EventBook book;
    const RecordId a = book.Append("a");
    const RecordId b = book.Append("a");
    EXPECT_NE(a, b);
    // Assign must not start the ids again: an id held from before would then name one of the new
    // records.
    book.Assign({"a", "a"});
    for (RecordId id : book.Ids()) {
        EXPECT_NE(id, a);
        EXPECT_NE(id, b);
    }
    EXPECT_NE(book.Ids()[0], book.Ids()[1]);
    EXPECT_FALSE(book.IndexOf(a));
    book.Clear();
    EXPECT_TRUE(book.Empty());
    EXPECT_TRUE(book.Ids().empty());
}

TEST(EventBook, RemoveTakesOnlyTheNamedRecord) {
    EventBook book;
    const RecordId a = book.Append("same");
    const RecordId b = book.Append("same");
    const RecordId c = book.Append("other");
    // Both a and b have the same text, so only the ids show that the first twin is the one left.
    EXPECT_TRUE(book.Remove(b));
    EXPECT_EQ(book.Records(), (RecordList{"same", "other"}));
    EXPECT_EQ(book.Ids(), (RecordIdList{a, c}));
    EXPECT_FALSE(book.Remove(b));
    EXPECT_EQ(book.Size(), 2u);
    book.RemoveAt(0);
    EXPECT_EQ(book.Ids(), (RecordIdList{c}));
}

TEST(LineRecordId, NamesARecordOnlyForLinesOfTheShownList) {
    const RecordIdList shown = {7, 3, 9};
    struct Case {
        const char* name;
        std::int64_t line;
        std::optional<RecordId> expected;
    } cases[] = {
        {"header line", 0, std::nullopt},  {"first record", 1, 7},         {"last record", 3, 9},
        {"past the end", 4, std::nullopt}, {"negative", -1, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LineRecordId(shown, c.line), c.expected) << c.name;
    }
    EXPECT_EQ(LineRecordId({}, 1), std::nullopt);
}

// One OK, Edit's OK or Delete on the list as it stands: what a user does between two looks.
struct Step {
    enum Kind { Add, Edit, Delete } kind;
    EventRecord record;  // the record OK puts in (Add, Edit)
    // It counts in the list as the step before left it, not in the order of Case::start.
    std::size_t at = 0;  // the position edited or deleted
};

// Each sequence runs on a book through ApplyOk and RemoveAt and on a plain list through the
// described steps (remove, append, the passes); after every step both must hold the same
// records and fail alike, the book's ids must stay with their records, and the moments the
// store works out from its keys must be the records' own, so that the next event is the one a
// scan of the plain list chooses.
TEST(EventBookInOrder, ChangeSequencesEndAsTheSortWould) {
    // The first sort turns this into A, B, C1, C2, D, E at 0 to 5, and the positions in the steps
    // start from that order. C1 and C2 share a moment, so the order among equals is tested too.
    const RecordList usual = {
        RecordAt("05.01.2030", "10:00", "E"),  RecordAt("01.01.2030", "10:00", "A"),
        RecordAt("03.01.2030", "09:00", "C1"), RecordAt("03.01.2030", "09:00", "C2"),
        RecordAt("02.01.2030", "23:59", "B"),  RecordAt("04.01.2030", "00:00", "D")};
    struct Case {
        const char* name;
        RecordList start;  // sorted once (the first OK) before the steps
        std::vector<Step> steps;
        // An OK counts when it reports no insertion place or fails. In the bad date case the first
        // add fails and leaves its record in, so the second add fails too, which makes 2; the
        // delete isn't counted.
        int wholeSorts;  // the OKs that could not be one insertion
    } cases[] = {
        {"an add at the front", usual, {{Step::Add, RecordAt("31.12.2029", "10:00", "F")}}, 0},
        {"an add in the middle", usual, {{Step::Add, RecordAt("03.01.2030", "08:59", "M")}}, 0},
        {"an add at the end", usual, {{Step::Add, RecordAt("06.01.2030", "00:00", "Z")}}, 0},
        {"same-moment twins go after the records of their moment",
         usual,
         {{Step::Add, RecordAt("03.01.2030", "09:00", "C3")},
          {Step::Add, RecordAt("03.01.2030", "09:00", "C4")},
          {Step::Add, RecordAt("01.01.2030", "10:00", "A2")}},
         0},
        {"edits that move a record down, up and nowhere",
         usual,
         {{Step::Edit, RecordAt("07.01.2030", "10:00", "A moved"), 0},
          {Step::Edit, RecordAt("01.01.2029", "10:00", "D moved"), 3},
          {Step::Edit, RecordAt("03.01.2030", "09:00", "C1"), 1}},
         0},
        {"an unchanged edit comes back after its twin",
         usual,
         {{Step::Edit, RecordAt("03.01.2030", "09:00", "C1"), 2}},
         0},
        {"deletes, then adds where they were",
         usual,
         {{Step::Delete, {}, 0},
          {Step::Delete, {}, 4},
          {Step::Delete, {}, 1},
          {Step::Add, RecordAt("01.01.2030", "10:00", "A again")},
          {Step::Add, RecordAt("05.01.2030", "10:00", "E again")}},
         0},
        {"every record deleted, then adds",
         usual,
         {{Step::Delete, {}, 0},
          {Step::Delete, {}, 0},
          {Step::Delete, {}, 0},
          {Step::Delete, {}, 0},
          {Step::Delete, {}, 0},
          {Step::Delete, {}, 0},
          {Step::Add, RecordAt("02.02.2030", "10:00", "X")},
          {Step::Add, RecordAt("01.02.2030", "10:00", "Y")}},
         0},
        {"a bad date added fails as the passes fail, then the list is sorted whole",
         usual,
         {{Step::Add, RecordAt("31.04.2030", "10:00", "bad")},
          {Step::Add, RecordAt("01.01.2031", "10:00", "after")},
          {Step::Delete, {}, 0}},
         2},
        {"a failing time alone on its date goes in by its date; a neighbour of that date meets it",
         usual,
         {{Step::Add, RecordAt("10.01.2030", "25:00", "odd time")},
          {Step::Add, RecordAt("11.01.2030", "10:00", "next day")},
          {Step::Add, RecordAt("10.01.2030", "09:00", "same day")}},
         1},
        {"a failing time added on a date that is taken",
         usual,
         {{Step::Add, RecordAt("03.01.2030", "24:00", "odd time")}},
         1},
        {"a bad record opened in the list: every OK sorts whole",
         {RecordAt("02.01.2030", "10:00", "B"), "garbage", RecordAt("01.01.2030", "10:00", "A")},
         {{Step::Add, RecordAt("03.01.2030", "10:00", "C")},
          {Step::Delete, {}, 1},
          {Step::Add, RecordAt("04.01.2030", "10:00", "D")}},
         2},
        {"one record whose date fails, then an add",
         {RecordAt("31.04.2030", "10:00", "bad")},
         {{Step::Add, RecordAt("01.01.2030", "10:00", "A")}},
         1},
        {"a record whose moment fails though its date and time read goes in by them",
         usual,
         {{Step::Add, test::WithJoin(RecordAt("03.01.2030", "09:30", "slash"), 2, '/')},
          {Step::Add, RecordAt("03.01.2030", "09:45", "after it")},
          {Step::Add, test::WithJoin(RecordAt("03.01.2030", "09:40", "no blank"), 14, 'x')},
          {Step::Edit, RecordAt("03.01.2030", "09:30", "mended"), 4},
          {Step::Delete, {}, 5}},
         0},
        {"before day zero a later hour of the day is an earlier moment",
         usual,
         {{Step::Add, RecordAt("29.12.1899", "10:00", "ten")},
          {Step::Add, RecordAt("29.12.1899", "09:00", "nine")},
          {Step::Add, RecordAt("29.12.1899", "11:00", "eleven")},
          {Step::Edit, RecordAt("30.12.1899", "09:00", "day zero"), 1},
          {Step::Delete, {}, 0},
          {Step::Delete, {}, 0}},
         0},
        {"an empty list, then adds",
         {},
         {{Step::Add, RecordAt("02.01.2030", "10:00", "B")},
          {Step::Add, RecordAt("01.01.2030", "10:00", "A")},
          {Step::Edit, RecordAt("03.01.2030", "10:00", "B moved"), 1}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventBook book;
        book.Assign(c.start);
        RecordList reference = c.start;
        // Some start lists can't be sorted, such as the one with garbage in it. Both sides must
        // then fail with the same text and leave the same list for the steps to start from.
        EXPECT_EQ(FailureOf([&] { book.Sort(); }), FailureOf([&] { SortListByPasses(reference); }));
        std::map<RecordId, EventRecord> textOf = test::TextsById(book);
        int wholeSorts = 0;
        for (std::size_t s = 0; s < c.steps.size(); ++s) {
            SCOPED_TRACE("step " + std::to_string(s));
            const Step& step = c.steps[s];
            std::optional<std::string> failure, expectedFailure;
            if (step.kind == Step::Delete) {
                book.RemoveAt(step.at);
                reference.erase(reference.begin() + static_cast<std::ptrdiff_t>(step.at));
            } else {
                std::optional<RecordId> edited;
                if (step.kind == Step::Edit) {
                    // The id has to be read before ApplyOk takes the record out.
                    edited = book.IdAt(step.at);
                    reference.erase(reference.begin() + static_cast<std::ptrdiff_t>(step.at));
                }
                // The reference goes the long way for each OK: the new record at the end, then the
                // full passes. The book may reach the same list with one insertion.
                reference.push_back(step.record);
                expectedFailure = FailureOf([&] { SortListByPasses(reference); });
                OkChange change;
                // If ApplyOk throws, the assignment doesn't happen and change stays empty, so it
                // is read only when there is no failure.
                failure = FailureOf([&] { change = ApplyOk(book, edited, step.record, step.at); });
                if (!failure) {
                    wholeSorts += !change.insertedAt;
                    textOf[change.id] = step.record;
                    if (change.insertedAt) {
                        EXPECT_EQ(book.IdAt(*change.insertedAt), change.id);
                    }
                    EXPECT_EQ(change.removedAt.has_value(), edited.has_value());
                } else {
                    ++wholeSorts;  // the new record's id is not told; the others are checked
                }
            }
            EXPECT_EQ(failure, expectedFailure);
            // Must stop on a mismatch, because the next steps use the same position in both lists.
            ASSERT_EQ(book.Records(), reference);
            for (std::size_t i = 0; i < book.Size(); ++i) {
                if (const auto known = textOf.find(book.IdAt(i)); known != textOf.end()) {
                    EXPECT_EQ(known->second, book.Records()[i]) << "line " << i;
                }
                // IdAt and IndexOf have to stay inverse to each other after each step.
                EXPECT_EQ(book.IndexOf(book.IdAt(i)), i);
            }
            test::ExpectMomentsAsParsed(book.Store());
            // The first moment lies among the records of 03.01.2030, the second on the day before
            // day zero, where 11:00 is an earlier moment than 10:00.
            for (const char* now : {"03.01.2030 09:35:00", "29.12.1899 09:30:00"}) {
                NextEventChoice overStore, overList;
                // The choice is filled through a reference, so what it held when a failure came is
                // compared too. A list with a bad record may fail here, but then on both sides.
                const auto storeFailure = FailureOf(
                    [&] { ChooseNextEvent(book.Records(), MomentFromText(now), overStore); });
                const auto listFailure = FailureOf([&] {
                    ChooseNextEvent(book.Records().ToList(), MomentFromText(now), overList);
                });
                EXPECT_EQ(storeFailure, listFailure) << now;
                EXPECT_EQ(overStore.record, overList.record) << now;
            }
        }
        EXPECT_EQ(wholeSorts, c.wholeSorts);
    }
}

// A merge made by a reader of the list on another thread ends as an Append of each record and a
// Sort on the book itself do: the same records, ids, failure and next id.
TEST(MergedList, EndsAsAppendAndSortWould) {
    const RecordList usual = {RecordAt("05.01.2030", "10:00", "E"),
                              RecordAt("01.01.2030", "10:00", "A"),
                              RecordAt("03.01.2030", "09:00", "C1")};
    // C2 has the moment of C1, and E is a copy of a record in the list, so the merge has to put
    // both after the list's own.
    const RecordList coming = {
        RecordAt("03.01.2030", "09:00", "C2"), RecordAt("31.12.2029", "10:00", "F"),
        RecordAt("05.01.2030", "10:00", "E"), RecordAt("02.01.2030", "23:59", "B")};
    const std::vector<std::size_t> all = {0, 1, 2, 3};
    struct Case {
        const char* name;
        RecordList list;
        bool sortedFirst;  // the list sorted before the import: known to be in order
        bool removeFirst;  // then its first record removed: its ids no longer a range
        RecordList records;
        // Positions in records, in the order of appending: {3, 0} appends B and then C2 and leaves
        // the others out.
        std::vector<std::size_t> taken;
    } cases[] = {
        {"into an empty list", {}, false, false, coming, all},
        {"into a list out of order, twins after the list's own", usual, false, false, coming, all},
        {"into a list in order", usual, true, false, coming, all},
        {"into a list whose ids are no range", usual, true, true, coming, all},
        {"only the records taken, in their order", usual, false, false, coming, {3, 0}},
        {"a date that fails stops the sort where it fails",
         usual,
         false,
         false,
         {RecordAt("31.04.2030", "10:00", "Bad"), coming[1]},
         {0, 1}},
        {"a failing date in the list",
         {RecordAt("32.01.2030", "10:00", "Bad"), usual[0]},
         false,
         false,
         coming,
         all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventBook merged, reference;
        // Both books go through the same steps, so they have given out the same ids and can be
        // compared id by id later.
        for (EventBook* book : {&merged, &reference}) {
            book->Assign(c.list);
            if (c.sortedFirst) {
                book->Sort();
            }
            if (c.removeFirst) {
                book->RemoveAt(0);
            }
        }
        // Lent only after the preparation, because a change after the lending would stop the
        // reading.
        const std::shared_ptr<ListReading> reading = merged.LendForReading();
        MergedList result;
        {
            std::unique_lock<std::mutex> lock = reading->Lock();
            // The lock goes in held. MergeAppended gives it up itself, because a change of the
            // book waits for whoever holds it.
            ASSERT_TRUE(MergeAppended(*reading, lock, c.records, c.taken, result));
            EXPECT_FALSE(lock.owns_lock()) << "the list is let go once read";
        }
        // Read before TakeMerged, so that four records and a sort must show as one step of the
        // generation, not five.
        const std::uint64_t generation = merged.Generation();
        ASSERT_TRUE(merged.TakeMerged(result));
        EXPECT_EQ(merged.Generation(), generation + 1) << "one change of the list";
        std::optional<std::string> mergedError;
        // A failed sort doesn't make the merge fail: MergeAppended still returns true and carries
        // the exception in the result. It is rethrown here only to get its text.
        if (result.sortError) {
            mergedError = FailureOf([&] { std::rethrow_exception(result.sortError); });
        }
        const auto referenceError = FailureOf([&] {
            // The order in taken is the order of the appends, and a single sort follows the last
            // of them.
            for (const std::size_t i : c.taken) {
                reference.Append(c.records[i]);
            }
            reference.Sort();
        });
        EXPECT_EQ(mergedError, referenceError);
        EXPECT_EQ(merged.Records(), reference.Records());
        EXPECT_EQ(merged.Ids(), reference.Ids());
        EXPECT_EQ(merged.KnownOrdered(), reference.KnownOrdered());
        // Comes last because it changes both books. Equal ids show that the merge used up as many
        // ids as the appends did.
        EXPECT_EQ(merged.Append("x"), reference.Append("x")) << "the next id";
    }
}

// Any change of the book after the lending stops the reader, and a merge made before it is
// refused.
TEST(MergedList, AChangeStopsTheReaderAndRefusesItsMerge) {
    const RecordList list = {RecordAt("05.01.2030", "10:00", "E"),
                             RecordAt("01.01.2030", "10:00", "A")};
    const RecordList records = {RecordAt("03.01.2030", "09:00", "C")};
    const struct {
        const char* name;
        void (*change)(EventBook&);
    } changes[] = {
        {"an append", [](EventBook& b) { b.Append(RecordAt("02.01.2030", "10:00", "N")); }},
        {"a removal", [](EventBook& b) { b.RemoveAt(0); }},
        {"a sort", [](EventBook& b) { b.Sort(); }},
        {"a new list", [](EventBook& b) { b.Assign({}); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        EventBook book;
        book.Assign(list);
        // First the change comes before the merge: the reading is stopped at once, and a merge
        // started on it returns false.
        std::shared_ptr<ListReading> reading = book.LendForReading();
        c.change(book);
        EXPECT_TRUE(reading->Stopped());
        MergedList result;
        std::unique_lock<std::mutex> lock = reading->Lock();
        EXPECT_FALSE(MergeAppended(*reading, lock, records, {0}, result));
        // Assign waits until the reading's lock is free. With the lock still held by this same
        // thread it would wait for ever.
        lock.unlock();

        book.Assign(list);
        reading = book.LendForReading();
        // Now the merge is finished first and the change comes after it. MergeAppended releases
        // the lock taken here, so the change can go ahead.
        lock = reading->Lock();
        ASSERT_TRUE(MergeAppended(*reading, lock, records, {0}, result));
        c.change(book);
        // Read after the change, so the check below shows that the refused merge altered nothing.
        const RecordList before = book.Records().ToList();
        EXPECT_FALSE(book.TakeMerged(result));
        EXPECT_EQ(book.Records(), before);
    }

    // A change waits for a reader that holds the list to let go of it, at its next look.
    EventBook book;
    book.Assign(list);
    std::shared_ptr<ListReading> reading = book.LendForReading();
    std::atomic<bool> holding{false}, readerSawTheStop{false};
    std::thread reader([&] {
        std::unique_lock<std::mutex> lock = reading->Lock();
        holding = true;
        // Stopped() has to turn true while this thread still holds the lock, so the book must
        // announce its change before it waits. The other order would hang here.
        while (!reading->Stopped()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Set before the lambda returns and lets the lock go, so the flag is already true once
        // Append is back.
        readerSawTheStop = true;
    });
    // Without this wait Append could finish before the reader holds the lock, and nothing would
    // have been waited for.
    while (!holding) {
        std::this_thread::yield();
    }
    book.Append(RecordAt("02.01.2030", "10:00", "N"));
    EXPECT_TRUE(readerSawTheStop);
    reader.join();
}

// A list opened in order is not known to be so; OK's Append and sort then move the new record
// to its place when the others are in order, and sort whole otherwise. Either way the records,
// the failure and the ids are those of the described steps.
TEST(EventBookFirstSort, AListInOrderButItsLastRecordEndsAsThePassesLeaveIt) {
    const RecordList inOrder = {
        RecordAt("01.01.2030", "10:00", "A"),  RecordAt("02.01.2030", "23:59", "B"),
        RecordAt("03.01.2030", "09:00", "C1"), RecordAt("03.01.2030", "09:00", "C2"),
        RecordAt("04.01.2030", "00:00", "D"),  RecordAt("05.01.2030", "10:00", "E")};
    RecordList outOfOrder = inOrder;
    // B and D change places, which gives A, D, C1, C2, B, E, so a single insertion of the new
    // record can't put the list in order.
    std::swap(outOfOrder[1], outOfOrder[4]);
    RecordList loneBadTime = inOrder;
    loneBadTime.insert(loneBadTime.begin() + 5, RecordAt("04.02.2030", "24:00", "odd"));
    struct Case {
        const char* name;
        const RecordList* list;
        EventRecord added;
    } cases[] = {
        {"to the front", &inOrder, RecordAt("31.12.2029", "10:00", "F")},
        {"to the middle", &inOrder, RecordAt("03.01.2030", "08:59", "M")},
        {"after the twins of its moment", &inOrder, RecordAt("03.01.2030", "09:00", "C3")},
        {"at the end", &inOrder, RecordAt("06.01.2030", "10:00", "Z")},
        {"a record whose moment fails though its date and time read", &inOrder,
         test::WithJoin(RecordAt("02.01.2030", "10:00", "slash"), 2, '/')},
        {"a bad date: the passes fail", &inOrder, RecordAt("31.04.2030", "10:00", "bad")},
        {"a bad time beside its date", &inOrder, RecordAt("03.01.2030", "25:00", "odd")},
        {"beside a lone bad time", &loneBadTime, RecordAt("04.02.2030", "10:00", "same day")},
        {"the others out of order: a whole sort", &outOfOrder,
         RecordAt("03.01.2030", "08:59", "M")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventBook book;
        // Assign doesn't mark the list as ordered and no sort follows here, so ApplyOk has to find
        // out whether the other records are in order.
        book.Assign(*c.list);
        RecordList reference = *c.list;
        std::map<RecordId, EventRecord> textOf = test::TextsById(book);
        reference.push_back(c.added);
        const auto expectedFailure = FailureOf([&] { SortListByPasses(reference); });
        const auto failure = FailureOf([&] { ApplyOk(book, std::nullopt, c.added); });
        EXPECT_EQ(failure, expectedFailure);
        ASSERT_EQ(book.Records(), reference);
        for (std::size_t i = 0; i < book.Size(); ++i) {
            if (const auto known = textOf.find(book.IdAt(i)); known != textOf.end()) {
                EXPECT_EQ(known->second, book.Records()[i]) << "line " << i;
            }
            EXPECT_EQ(book.IndexOf(book.IdAt(i)), i);
        }
        // A sort that ran through leaves a list known to be ordered. One that threw must not claim
        // it, or later adds would be inserted into a list that is out of order.
        EXPECT_EQ(book.KnownOrdered(), !failure);
        test::ExpectMomentsAsParsed(book.Store());
    }
}

}  // namespace
}  // namespace orvenda
