/*
 * Checks the texts shown to the user about events: the notice for a single reminder, the notice
 * for events that passed unseen, and the tray tip naming the next event. Each test walks a table
 * of cases, passes plain records and moments to the function under test, and compares the returned
 * text exactly, spaces and line breaks included. The current time is an argument of the tray tip
 * call, so no result hangs on the clock. The cases share only constant inputs and can be reordered
 * or extended freely.
 */
#include "core/ReminderNotice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Moment.h"
#include "tests/core/TestText.h"

namespace orvenda {
namespace {

// Moments are counted in days, so a second is 1/86400 of one; 600 * kSecond below is ten minutes.
constexpr double kSecond = 1.0 / 86400.0;

TEST(ReminderNoticeTest, SummaryUrgencyAndBodyOfEachReminder) {
    using test::Cp1251;
    // One record covers three rules at once: the five-space gaps of the heading shrink to single
    // spaces, the CRLF in the content becomes a bare LF, and the markup characters come through
    // unescaped.
    const EventRecord twoLines =
        Cp1251("07.03.2030     10:00     Совещание$$Комната 4\r\nотчёт <b>&</b>");
    struct Case {
        const char* name;
        EventRecord record;
        ReminderWhen when;
        std::int32_t leadMinutes;
        std::string summary;
        bool critical;
        std::string body;
    };
    // The lead shapes the summary only for Early: 60 minutes reads as 1 hour and 1440 as 1 day.
    // The AtTime case passes 15 and the Snoozed one 5, yet neither number may appear in the
    // expected text. An empty content after $$ must leave no trailing line break.
    const Case cases[] = {
        {"five minutes before: an ordinary notification", twoLines, ReminderWhen::Early, 5,
         Cp1251("Orvenda: через 5 минут"), false,
         Cp1251("07.03.2030 10:00 Совещание\nКомната 4\nотчёт <b>&</b>")},
        {"a lead of 15 minutes says so", twoLines, ReminderWhen::Early, 15,
         Cp1251("Orvenda: через 15 минут"), false,
         Cp1251("07.03.2030 10:00 Совещание\nКомната 4\nотчёт <b>&</b>")},
        {"a lead of 1 hour", twoLines, ReminderWhen::Early, 60, Cp1251("Orvenda: через 1 час"),
         false, Cp1251("07.03.2030 10:00 Совещание\nКомната 4\nотчёт <b>&</b>")},
        {"a lead of 1 day", twoLines, ReminderWhen::Early, 1440, Cp1251("Orvenda: через 1 день"),
         false, Cp1251("07.03.2030 10:00 Совещание\nКомната 4\nотчёт <b>&</b>")},
        {"at the time: a critical one, whatever the lead", twoLines, ReminderWhen::AtTime, 15,
         Cp1251("Orvenda: сейчас"), true,
         Cp1251("07.03.2030 10:00 Совещание\nКомната 4\nотчёт <b>&</b>")},
        {"snoozed: says so, critical, never \"now\"", twoLines, ReminderWhen::Snoozed, 5,
         Cp1251("Orvenda: отложенное напоминание"), true,
         Cp1251("07.03.2030 10:00 Совещание\nКомната 4\nотчёт <b>&</b>")},
        {"no content: the heading line alone", "07.03.2030     10:00     Meeting$$",
         ReminderWhen::AtTime, 5, Cp1251("Orvenda: сейчас"), true, "07.03.2030 10:00 Meeting"},
        {"lone CR and LF stay as they are", "07.03.2030     10:00     M$$a\rb\nc",
         ReminderWhen::AtTime, 5, Cp1251("Orvenda: сейчас"), true, "07.03.2030 10:00 M\na\rb\nc"},
    };
    for (const Case& c : cases) {
        // All cases share the same expectations, so the trace is what tells which one failed.
        SCOPED_TRACE(c.name);
        const ReminderNotice n = NoticeFor(c.record, c.when, LeadOfMinutes(c.leadMinutes));
        EXPECT_EQ(n.summary, c.summary);
        EXPECT_EQ(n.critical, c.critical);
        EXPECT_EQ(n.body, c.body);
    }
}

// The list is cut at ten lines, while the summary still counts every missed event.
TEST(ReminderNoticeTest, MissedNoticeCountsAllAndListsTenThenSaysHowManyMore) {
    using test::Cp1251;
    // Events at 08:00, 08:01 ... in the order they passed.
    auto events = [](int n) {
        std::vector<EventRecord> list;
        for (int i = 0; i < n; ++i) {
            // Pads the minute to two digits, so 9 gives 08:09 and 10 gives 08:10. The count must
            // stay at 60 or below for the times to be valid.
            list.push_back("07.03.2030     08:" + std::string(i < 10 ? "0" : "") +
                           std::to_string(i) + "     E" + std::to_string(i) + "$$body");
        }
        return list;
    };
    // The range is half-open: lines(0, 10) yields E0 to E9.
    auto lines = [](int from, int to) {
        std::string body;
        for (int i = from; i < to; ++i) {
            // The break goes before each line but the first, so the text ends without one and the
            // "more" suffix has to bring its own.
            body += std::string(i > from ? "\n" : "") + "07.03.2030 08:" + (i < 10 ? "0" : "") +
                    std::to_string(i) + " E" + std::to_string(i);
        }
        return body;
    };
    struct Case {
        const char* name;
        int missed;
        std::string body;
    };
    // Ten and eleven sit on either side of the limit: 11 - 10 leaves 1 to mention, 25 - 10 leaves
    // 15.
    const Case cases[] = {
        {"one: its heading alone", 1, lines(0, 1)},
        {"ten: all of them", 10, lines(0, 10)},
        {"eleven: ten, then one more", 11, lines(0, 10) + Cp1251("\nи ещё 1")},
        {"twenty-five: ten, then fifteen more", 25, lines(0, 10) + Cp1251("\nи ещё 15")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReminderNotice n = MissedNotice(events(c.missed));
        EXPECT_EQ(n.summary, Cp1251("Orvenda: пропущено событий: ") + std::to_string(c.missed));
        EXPECT_EQ(n.body, c.body);
        EXPECT_FALSE(n.critical);
    }
}

TEST(ReminderNoticeTest, AGoneListIsALineOfTheMissedNoticeOnlyWhenItHadEventsToCome) {
    using test::Cp1251;
    const std::vector<EventRecord> one{"07.03.2030     08:00     E0$$body"};
    const std::string gone = Cp1251("Список не найден и больше не отслеживается: ");
    struct Case {
        const char* name;
        std::vector<EventRecord> missed;
        std::vector<GoneList> lists;
        std::string summary;
        std::string body;
    };
    // Missed events decide the summary when there are any; otherwise it counts the gone lists that
    // had events ahead. Of the three lists in the second case, /b.ovd has 0 and is skipped, giving
    // 2. Empty summary and body together stand for no notice.
    const Case cases[] = {
        {"a gone list with events: its line after the missed ones",
         one,
         {{"/home/u/a.ovd", 3}},
         Cp1251("Orvenda: пропущено событий: 1"),
         "07.03.2030 08:00 E0\n" + gone + "/home/u/a.ovd" + Cp1251(" (событий впереди: 3)")},
        {"nothing missed: the summary counts the lists told",
         {},
         {{"/a.ovd", 1}, {"/b.ovd", 0}, {"/c.ovd", 2}},
         Cp1251("Orvenda: не найдено списков: 2"),
         gone + "/a.ovd" + Cp1251(" (событий впереди: 1)\n") + gone + "/c.ovd" +
             Cp1251(" (событий впереди: 2)")},
        {"a gone list with nothing to come says nothing",
         one,
         {{"/b.ovd", 0}},
         Cp1251("Orvenda: пропущено событий: 1"),
         "07.03.2030 08:00 E0"},
        {"nothing at all: no notice", {}, {{"/b.ovd", 0}}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReminderNotice n = MissedNotice(c.missed, c.lists);
        EXPECT_EQ(n.summary, c.summary);
        EXPECT_EQ(n.body, c.body);
        EXPECT_FALSE(n.critical);
    }
}

TEST(ReminderNoticeTest, TrayTipNamesTheEventTheCountdownRunsTo) {
    using test::Cp1251;
    const EventRecord event = Cp1251("07.03.2030     10:00     Совещание$$Комната 4");
    const Moment at = EncodeMoment({2030, 3, 7, 10, 0, 0, 0});
    const std::string next = Cp1251("Следующее событие: 07.03.2030 10:00 Совещание");
    const std::string none = Cp1251("Событий нет");
    struct Case {
        const char* name;
        RecordList list;
        NextEventChoice choice;
        Moment now;
        std::string tip;
    };
    // The moment itself still counts as ahead, and two seconds later it does not. The last case
    // keeps a choice that is still in the future but empties the list, so the list must win over a
    // stale choice.
    const Case cases[] = {
        {"an event ahead", {event}, {at, event}, at - 600 * kSecond, next},
        {"its very moment still counts", {event}, {at, event}, at, next},
        {"a past choice: nothing ahead", {event}, {at, event}, at + 2 * kSecond, none},
        {"no choice made yet", {event}, {}, at, none},
        {"an empty list, whatever the old choice", {}, {at, event}, at - 600 * kSecond, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NextEventTip(c.list, c.choice, c.now), c.tip);
    }
}

}  // namespace
}  // namespace orvenda
