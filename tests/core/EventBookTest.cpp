#include "core/EventBook.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "TestText.h"
#include "core/ConversionError.h"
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
    std::map<RecordId, EventRecord> textOf;
    for (std::size_t i = 0; i < list.size(); ++i) {
        textOf[book.Ids()[i]] = list[i];
    }
    RecordList reference = list;
    const auto referenceError = FailureOf([&] { SortListByPasses(reference); });
    const auto bookError = FailureOf([&] { book.Sort(); });
    EXPECT_EQ(bookError, referenceError);
    EXPECT_EQ(book.Records(), reference);
    ASSERT_EQ(book.Ids().size(), book.Size());
    for (std::size_t i = 0; i < book.Size(); ++i) {
        EXPECT_EQ(textOf[book.Ids()[i]], book.Records()[i]) << "line " << i;
    }
}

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

}  // namespace
}  // namespace orvenda
