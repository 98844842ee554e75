/*
 * Drives a SnoozeBook through the life of a notification: Remember hands out a ticket for a
 * record, Press spends the ticket and starts the wait, and TakeDue gives the record back once the
 * time has come. Time is simulated by adding seconds to a fixed press moment, so the tests need no
 * clock. TakeDue also gets the current record list, and a waiting reminder comes out only if its
 * text is still in that list.
 */
#include "core/Snooze.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Moment.h"

namespace orvenda {
namespace {

// Moments count in days, so a second is 1/86400 of one; 300 seconds add about 0.00347.
constexpr double kSecond = 1.0 / 86400.0;

// Twenty seconds past the minute, so a due time rounded to a whole minute would land on the wrong
// tick.
const Moment kPress = EncodeMoment({2030, 3, 7, 10, 0, 20, 0});
const EventRecord kEvent = "07.03.2030     10:00     Meeting$$Room 4";
const EventRecord kOther = "07.03.2030     11:00     Lunch$$Cafe";

// Ticks every 1.5 s from start for the given seconds; what each tick took, with its time.
struct Taken {
    double secondsAfterPress;
    EventRecord record;
};
std::vector<Taken> tickThrough(SnoozeBook& book, const RecordList& list, double seconds) {
    std::vector<Taken> taken;
    for (double t = 0; t <= seconds; t += 1.5) {
        for (EventRecord& r : book.TakeDue(kPress + t * kSecond, list)) {
            taken.push_back({t, std::move(r)});
        }
    }
    return taken;
}

TEST(SnoozeTest, OnePressGivesExactlyOneReminderAsLongAfterAsAsked) {
    struct Case {
        const char* name;
        std::int32_t minutes;
        double firstTickAfter;  // the first tick at or after the press plus that span
    };
    const Case cases[] = {
        {"5 minutes", 5, 300},
        {"15 minutes", 15, 900},
        {"1 hour", 60, 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnoozeBook book;
        const NoticeTicket ticket = book.Remember(kEvent);
        EXPECT_EQ(book.RecordOf(ticket), kEvent);
        ASSERT_TRUE(book.Press(ticket, kPress, SnoozeOfMinutes(c.minutes)));
        // Pressing the same notification again (a server that repeats itself, or another of
        // its snooze buttons) changes nothing.
        EXPECT_FALSE(book.Press(ticket, kPress + 2 * kSecond, SnoozeOfMinutes(5)));
        // The first press spent the ticket, so its record can no longer be looked up.
        EXPECT_FALSE(book.RecordOf(ticket));

        // Two hours go past even the one-hour span, so a repeated reminder would be counted too.
        const std::vector<Taken> taken = tickThrough(book, {kOther, kEvent}, 2 * 3600);
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(taken[0].record, kEvent);
        // Exact comparison of doubles works because 1.5 and its multiples here have exact binary
        // forms: 300 is reached at step 200.
        EXPECT_EQ(taken[0].secondsAfterPress, c.firstTickAfter);
        EXPECT_EQ(book.Waiting(), 0u);
    }
}

TEST(SnoozeTest, EachNotificationSnoozesOnceAndTheSnoozedOneCanBeSnoozedAgain) {
    SnoozeBook book;
    const NoticeTicket first = book.Remember(kEvent);
    const NoticeTicket second = book.Remember(kEvent);  // the at-time one of the same event
    EXPECT_NE(first, second);
    ASSERT_TRUE(book.Press(first, kPress));
    ASSERT_TRUE(book.Press(second, kPress + 10 * kSecond));
    EXPECT_EQ(book.Waiting(), 2u);
    // The default span is five minutes, so the presses fall due at 300 s and 310 s; at 305 s only
    // the first is ready.
    std::vector<EventRecord> due = book.TakeDue(kPress + 305 * kSecond, {kEvent});
    EXPECT_EQ(due.size(), 1u);
    due = book.TakeDue(kPress + 310 * kSecond, {kEvent});
    EXPECT_EQ(due.size(), 1u);

    // The snoozed reminder went out as a notification of its own, with a new ticket.
    const NoticeTicket again = book.Remember(kEvent);
    ASSERT_TRUE(book.Press(again, kPress + 310 * kSecond));
    // Pressed at 310 s, it falls due at 610 s, so one second earlier nothing may come.
    EXPECT_TRUE(book.TakeDue(kPress + 609 * kSecond, {kEvent}).empty());
    EXPECT_EQ(book.TakeDue(kPress + 610 * kSecond, {kEvent}).size(), 1u);
}

TEST(SnoozeTest, DueInTheOrderOfThePressesWhicheverCameFirst) {
    SnoozeBook book;
    const NoticeTicket late = book.Remember(kOther);
    const NoticeTicket early = book.Remember(kEvent);
    ASSERT_TRUE(book.Press(late, kPress + 60 * kSecond));
    ASSERT_TRUE(book.Press(early, kPress));
    // Both are due by now, at 300 s and 360 s. The tickets were given and the presses made in the
    // opposite order, so only sorting by due time gives this result.
    const std::vector<EventRecord> due = book.TakeDue(kPress + 3600 * kSecond, {kEvent, kOther});
    EXPECT_EQ(due, (std::vector<EventRecord>{kEvent, kOther}));
}

TEST(SnoozeTest, ReminderIsDroppedWhenItsRecordChangedOrWent) {
    const EventRecord edited = "07.03.2030     10:00     Meeting$$Room 5";
    struct Case {
        const char* name;
        RecordList listAtDue;
        bool given;
    };
    const Case cases[] = {
        {"the record still stands", {kOther, kEvent}, true},
        {"the record was deleted", {kOther}, false},
        {"the record's content was edited", {edited, kOther}, false},
        {"the list was emptied", {}, false},
        {"another list holds the same text", {kEvent}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnoozeBook book;
        ASSERT_TRUE(book.Press(book.Remember(kEvent), kPress));
        const std::vector<Taken> taken = tickThrough(book, c.listAtDue, 600);
        EXPECT_EQ(taken.size(), c.given ? 1u : 0u);
        // Given or dropped, it is gone: no later tick brings it.
        EXPECT_EQ(book.Waiting(), 0u);
        // The record is in the list again here, so a reminder that was merely held back would come
        // out.
        EXPECT_TRUE(tickThrough(book, {kEvent}, 600).empty());
    }
}

TEST(SnoozeTest, UnknownForgottenAndCrowdedOutTicketsSnoozeNothing) {
    SnoozeBook book;
    EXPECT_FALSE(book.Press(12345, kPress));
    const NoticeTicket dismissed = book.Remember(kEvent);
    book.Forget(dismissed);
    EXPECT_FALSE(book.Press(dismissed, kPress));

    const NoticeTicket oldest = book.Remember(kEvent);
    NoticeTicket newest = oldest;
    // Remembering kMaxNotices further records pushes out the oldest ticket, while the newest stays
    // usable.
    for (std::size_t i = 0; i < SnoozeBook::kMaxNotices; ++i) {
        newest = book.Remember(kOther);
    }
    EXPECT_FALSE(book.RecordOf(oldest));
    EXPECT_FALSE(book.Press(oldest, kPress));
    EXPECT_TRUE(book.Press(newest, kPress));
    // Only the newest ticket's press counts; the refused ones left nothing waiting.
    EXPECT_EQ(book.Waiting(), 1u);
}

}  // namespace
}  // namespace orvenda
