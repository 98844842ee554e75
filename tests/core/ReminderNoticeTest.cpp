/*
 * Checks the texts that a reminder puts before the user: the summary, urgency and body that
 * NoticeFor derives from a record, and the tray tip that NextEventTip derives from the list, the
 * current choice and the time. Both tests are tables of inputs with the exact text expected. The
 * time comes in as an argument, so no real clock or window takes part, and Cyrillic text passes
 * through Cp1251 on both sides to be compared in one encoding.
 */
#include "core/ReminderNotice.h"

#include <gtest/gtest.h>

#include <string>

#include "core/Moment.h"
#include "tests/core/TestText.h"

namespace orvenda {
namespace {

// A Moment counts days, so a second is 1/86400 of one and 600 * kSecond is ten minutes.
constexpr double kSecond = 1.0 / 86400.0;

TEST(ReminderNoticeTest, SummaryUrgencyAndBodyOfEachReminder) {
    using test::Cp1251;
    const EventRecord twoLines =
        Cp1251("07.03.2030     10:00     Совещание$$Комната 4\r\nотчёт <b>&</b>");
    struct Case {
        const char* name;
        EventRecord record;
        ReminderWhen when;
        // Shapes the summary of an Early reminder; the AtTime row with a lead of 15 still reads
        // the same as those with 5.
        std::int32_t leadMinutes;
        std::string summary;
        bool critical;
        std::string body;
    };
    // In the body the wide column gaps shrink to single spaces, the $$ mark becomes a line break
    // and so does CR LF, while a lone CR or LF is kept. Markup passes through unescaped. With
    // nothing after $$ no trailing line break is left.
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
        SCOPED_TRACE(c.name);
        const ReminderNotice n = NoticeFor(c.record, c.when, LeadOfMinutes(c.leadMinutes));
        EXPECT_EQ(n.summary, c.summary);
        EXPECT_EQ(n.critical, c.critical);
        EXPECT_EQ(n.body, c.body);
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
    // A tip needs both a non-empty list and a choice that has not passed. The rows pin the exact
    // moment and two seconds after it, not where in between the tip changes.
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
