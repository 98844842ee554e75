// The first OK after an Open takes the order worked out on a thread meanwhile: the list, the
// ids and the failures must be those of OK's own steps, whether the work is done, still
// running or stopped by a change.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "BookTexts.h"
#include "StoreMoments.h"
#include "TestText.h"
#include "core/EditorRules.h"
#include "core/EventBook.h"
#include "core/SortList.h"

namespace orvenda {
namespace {

using test::FailureOf;
using test::RecordAt;

RecordList manyRecords(bool shuffled) {
    RecordList list;
    for (std::size_t i = 0; i < EventBook::kPrepareFrom + 500; ++i) {
        char date[16];
        std::snprintf(date, sizeof date, "%02zu.%02zu.%04zu", 1 + i % 28, 1 + (i / 28) % 12,
                      2030 + i / 336);
        list.push_back(RecordAt(date, i % 3 ? "10:00" : "09:30", "R" + std::to_string(i)));
    }
    std::sort(list.begin(), list.end(), [](const EventRecord& a, const EventRecord& b) {
        return RecordSortKey(a) < RecordSortKey(b);
    });
    if (shuffled) {
        std::shuffle(list.begin(), list.end(), std::mt19937(5));
    }
    return list;
}

bool waitForPreparation(const EventBook& book) {
    for (int i = 0; i < 500 && !book.OrderPrepared(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return book.OrderPrepared();
}

bool waitForLayout(const EventBook& book) {
    for (int i = 0; i < 100 && !book.LayoutPrepared(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return book.LayoutPrepared();
}

TEST(PreparedOrder, TheFirstOkEndsAsOkOwnStepsDo) {
    const RecordList inOrder = manyRecords(false);
    const RecordList shuffled = manyRecords(true);
    RecordList withBadDate = shuffled;
    withBadDate[100] = RecordAt("31.04.2031", "10:00", "bad date");
    RecordList withBadTime = shuffled;
    withBadTime[200] = RecordAt("05.05.2030", "24:00", "bad time beside its date");
    // Moments that fail though their keys are whole, and moments before day zero that fall
    // as the hours of their day rise: the counts the preparation hands over must see them.
    RecordList inOrderWithJoins = inOrder;
    inOrderWithJoins[300] = test::WithJoin(inOrderWithJoins[300], 2, '/');
    RecordList shuffledWithJoins = shuffled;
    shuffledWithJoins[300] = test::WithJoin(shuffledWithJoins[300], 14, '-');
    RecordList beforeDayZero = inOrder;
    for (int i = 0; i < 3; ++i) {
        beforeDayZero[static_cast<std::size_t>(i)] = RecordAt("29.12.1899",
                                                              i == 0   ? "08:00"
                                                              : i == 1 ? "09:00"
                                                                       : "10:00",
                                                              "early");
    }
    struct Case {
        const char* name;
        const RecordList* list;
        bool prepared;     // the order is at hand before OK
        bool changeFirst;  // a Delete of record 7 comes before the OK
        EventRecord record;
        bool edit;  // the OK replaces record 3
    } cases[] = {
        {"a list in order, an add", &inOrder, true, false, RecordAt("15.06.2031", "12:00", "new")},
        {"a list in order, an edit", &inOrder, true, false, RecordAt("15.06.2031", "12:00", "ed"),
         true},
        {"a list out of order, an add", &shuffled, true, false,
         RecordAt("15.06.2031", "10:00", "twin of its moment")},
        {"a list out of order, an edit", &shuffled, true, false,
         RecordAt("01.01.2029", "10:00", "first"), true},
        {"a delete first drops the prepared order", &shuffled, false, true,
         RecordAt("15.06.2031", "12:00", "new")},
        {"an add whose date fails sorts as the passes do", &shuffled, true, false,
         RecordAt("30.02.2031", "12:00", "bad")},
        {"an add whose time fails beside its date", &shuffled, true, false,
         RecordAt("05.05.2030", "25:00", "bad time")},
        {"a bad date in the list: no order is prepared", &withBadDate, false, false,
         RecordAt("15.06.2031", "12:00", "new")},
        {"a bad time beside its date: no order is prepared", &withBadTime, false, false,
         RecordAt("15.06.2031", "12:00", "new")},
        {"a list in order with a moment that fails", &inOrderWithJoins, true, false,
         RecordAt("15.06.2031", "12:00", "new")},
        {"a list out of order with a moment that fails", &shuffledWithJoins, true, false,
         RecordAt("15.06.2031", "12:00", "new")},
        {"a list in order before day zero", &beforeDayZero, true, false,
         RecordAt("29.12.1899", "09:30", "new")},
    };
    // Each case with the OK taking the order alone, and with the records laid out in it while
    // the editor was open.
    for (const bool laidOut : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            if (laidOut && !c.prepared) {
                continue;  // no order, nothing to lay out
            }
            SCOPED_TRACE(laidOut ? "laid out while the editor was open" : "the order alone");
            EventBook book;
            book.Assign(*c.list);
            RecordList reference = *c.list;
            std::map<RecordId, EventRecord> textOf = test::TextsById(book);
            if (c.changeFirst) {
                book.RemoveAt(7);
                reference.erase(reference.begin() + 7);
                EXPECT_FALSE(book.OrderPrepared());
            }
            EXPECT_EQ(waitForPreparation(book), c.prepared);
            if (laidOut) {
                book.PrepareFirstOk();
                const bool moves =
                    c.list != &inOrder && c.list != &inOrderWithJoins && c.list != &beforeDayZero;
                if (moves) {
                    EXPECT_TRUE(waitForLayout(book));
                } else {
                    EXPECT_FALSE(book.LayoutPrepared());
                }
            }
            test::ExpectMomentsAsParsed(book.Store());
            std::optional<RecordId> edited;
            if (c.edit) {
                edited = book.IdAt(3);
                reference.erase(reference.begin() + 3);
            }
            reference.push_back(c.record);
            const auto expectedFailure = FailureOf([&] { SortList(reference); });
            OkChange change;
            const auto failure =
                FailureOf([&] { change = ApplyOk(book, edited, c.record, c.edit ? 3 : 0); });
            EXPECT_EQ(failure, expectedFailure);
            ASSERT_EQ(book.Records(), reference);
            test::ExpectMomentsAsParsed(book.Store());
            if (!failure) {
                textOf[change.id] = c.record;
            }
            for (std::size_t i = 0; i < book.Size(); ++i) {
                if (const auto known = textOf.find(book.IdAt(i)); known != textOf.end()) {
                    ASSERT_EQ(known->second, book.Records()[i]) << "line " << i;
                }
            }
            EXPECT_FALSE(book.OrderPrepared());
        }
}

// Changes right after the list is assigned, while the records are being read: each stops the
// reading before it changes anything, and the book ends as the same changes on a plain list.
TEST(PreparedOrder, ChangesWhileTheOrderIsWorkedOutWaitForNothingAndLoseNothing) {
    const RecordList shuffled = manyRecords(true);
    for (int round = 0; round < 20; ++round) {
        EventBook book;
        book.Assign(shuffled);
        RecordList reference = shuffled;
        if (round % 4 == 1) {
            book.PrepareFirstOk();  // a layout begun, then dropped by the deletes
        }
        for (int k = 0; k < round % 4; ++k) {
            book.RemoveAt(0);
            reference.erase(reference.begin());
        }
        const EventRecord added = RecordAt("15.06.2031", "12:00", "new");
        if (round % 4 == 3) {
            book.PrepareFirstOk();  // the layout may be under way, done or not begun
        }
        ApplyOk(book, std::nullopt, added);
        reference.push_back(added);
        SortList(reference);
        ASSERT_EQ(book.Records(), reference) << "round " << round;
        book.Assign(shuffled);  // and one more, dropped at once
    }
}

}  // namespace
}  // namespace orvenda
