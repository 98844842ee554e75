// What counts as a change of EventList since it was last read or written.
#include <gtest/gtest.h>

#include "core/UnsavedChanges.h"

namespace orvenda {
namespace {

const std::string kA = "01.01.2030     10:00     A$$";
const std::string kB = "02.01.2030     10:00     B$$";

// Every row starts from the list {kA, kB}, marks it as saved, applies one change and asks whether
// the list differs. The Add-then-Delete row appends a second kA, giving {kA, kB, kA}; Remove must
// take off the appended one, since dropping the first would leave {kB, kA}, which counts as a
// change of order.
TEST(ListBaselineTest, DiffersOnlyWhenTheRecordsDiffer) {
    struct Row {
        const char* shows;
        void (*change)(EventBook&);
        bool differs;
    };
    const Row rows[] = {
        {"nothing done", [](EventBook&) {}, false},
        {"a record added", [](EventBook& b) { b.Append(kA); }, true},
        {"an Add then a Delete of it", [](EventBook& b) { b.Remove(b.Append(kA)); }, false},
        {"a record deleted", [](EventBook& b) { b.RemoveAt(0); }, true},
        {"an Edit that changed nothing",
         [](EventBook& b) {
             // kB is the last record, so removing index 1 and appending kB again restores both
             // content and position.
             b.RemoveAt(1);
             b.Append(kB);
         },
         false},
        {"an Edit of one character",
         [](EventBook& b) {
             b.RemoveAt(1);
             b.Append(kB + "x");
         },
         true},
        {"the same texts in another order",
         [](EventBook& b) {
             b.Assign({kB, kA});
         },
         true},
        {"the same texts read again",
         [](EventBook& b) {
             b.Assign({kA, kB});
         },
         false},
        {"a record split in two at the same bytes",
         [](EventBook& b) {
             // Joined end to end these three texts have the same bytes as kA followed by kB, so a
             // comparison that ignored record boundaries would miss the change.
             b.Assign({kA, "02.01.2030     10:00", "     B$$"});
         },
         true},
        {"emptied", [](EventBook& b) { b.Clear(); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shows);
        EventBook book;
        book.Assign({kA, kB});
        ListBaseline saved;
        saved.Mark(book);
        row.change(book);
        EXPECT_EQ(saved.Differs(book), row.differs);
    }
}

TEST(ListBaselineTest, AFreshBaselineTakesAnEmptyListAsUnchanged) {
    EventBook book;
    const ListBaseline fresh;
    EXPECT_FALSE(fresh.Differs(book));
    book.Clear();
    EXPECT_FALSE(fresh.Differs(book));
    // Mark was not called on this baseline, so a single record is enough to differ.
    book.Append(kA);
    EXPECT_TRUE(fresh.Differs(book));
}

}  // namespace
}  // namespace orvenda
