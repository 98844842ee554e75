// Discovery of the user's calendars on Debian's radicale: only calendars that take events are
// offered, whatever address the user typed. (Xandikos takes every component in every calendar,
// so it has no calendar of tasks alone to show.)
#include <gtest/gtest.h>

#include <optional>

#include "DavServers.h"
#include "sync/CalendarDiscovery.h"
#include "sync/DavClient.h"

namespace orvenda {
namespace {

using test::RunUntil;
using test::ServerKind;

// Runs one discovery to its end. The callback writes to a local by reference, so the event loop
// has to turn here, before the return, for up to RunUntil's default 30 seconds.
Discovery Discover(const test::DavServer& server, const QUrl& typed) {
    DavClient client;
    std::optional<Discovery> found;
    DiscoverCalendars(client, {typed, server.user, server.password},
                      [&](const Discovery& d) { found = d; });
    EXPECT_TRUE(RunUntil([&] { return found.has_value(); }));
    // EXPECT_TRUE records a timeout but doesn't stop the test, so an empty result stands in for
    // the answer that never came.
    return found.value_or(Discovery{});
}

QStringList Names(const Discovery& d) {
    QStringList names;
    for (const FoundCalendar& c : d.calendars) {
        names << c.displayName;
    }
    return names;
}

class EventCalendars : public ::testing::Test {
  protected:
    // Must stay the first member: the initialisers of both calendars below send their requests
    // through it. GoogleTest builds a new fixture for each test, so each gets its own server and
    // folder.
    std::unique_ptr<test::DavServer> server_ = test::StartServer(ServerKind::Radicale);
    QUrl work_ = server_->MakeCalendar(QStringLiteral("work"));
    QUrl tasks_ = server_->MakeCalendar(QStringLiteral("tasks"), "VTODO");
};

TEST_F(EventCalendars, AloneAreOfferedFromTheServerAndTheUser) {
    // For Radicale these are / and /anna/, and the second is also the calendar home.
    for (const QUrl& typed : {server_->Root(), server_->UserUrl()}) {
        const Discovery d = Discover(*server_, typed);
        ASSERT_TRUE(d.ok) << typed.toString().toStdString() << ": " << d.failure.toStdString();
        EXPECT_FALSE(d.typedIsCalendar);
        const QStringList names = Names(d);
        EXPECT_TRUE(names.contains(QStringLiteral("work"))) << names.join(u',').toStdString();
        EXPECT_FALSE(names.contains(QStringLiteral("tasks")))
            << "a calendar of tasks alone is offered: " << names.join(u',').toStdString();
    }
}

TEST_F(EventCalendars, ACalendarOfTasksTypedIsRefusedWithItsReason) {
    const Discovery d = Discover(*server_, tasks_);
    EXPECT_FALSE(d.ok);
    EXPECT_TRUE(d.calendars.empty());
    EXPECT_EQ(d.failure, QStringLiteral("календарь по этому адресу не принимает события (VEVENT)"));

    // The control case: an event calendar typed the same way is accepted, so the refusal above
    // comes from the component, and its neighbour "tasks" stays out of the list.
    const Discovery typedWork = Discover(*server_, work_);
    ASSERT_TRUE(typedWork.ok) << typedWork.failure.toStdString();
    EXPECT_TRUE(typedWork.typedIsCalendar);
    EXPECT_EQ(Names(typedWork), QStringList{QStringLiteral("work")});
}

}  // namespace
}  // namespace orvenda
