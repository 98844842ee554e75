#pragma once
// From what the user typed (the server's address, the user's principal or a calendar) to the
// calendars of the user: the address itself, its current-user-principal and calendar-home-set,
// and the server's /.well-known/caldav when the address tells nothing.

#include <QString>
#include <QUrl>
#include <functional>
#include <vector>

#include "sync/CalendarSyncJob.h"

namespace orvenda {

class DavClient;

struct FoundCalendar {
    QUrl url;  // with a final "/"
    QString displayName;
    QString color;  // as the server keeps it, "#RRGGBB" or "#RRGGBBAA"; empty when none
    bool readOnly = false;
};

struct Discovery {
    bool ok = false;
    QString failure;               // Russian, when not ok
    bool typedIsCalendar = false;  // the address is a calendar itself: calendars holds it alone
    std::vector<FoundCalendar> calendars;  // those that take events, in the server's order
    // When not ok because the user's calendar home holds no calendar of events: that home,
    // where MakeCalendar can make one.
    QUrl emptyHome;
};

struct MadeCalendar {
    bool ok = false;
    QString failure;  // Russian, when not ok
    QUrl url;         // the new calendar, with a final "/"
};

// done runs once from the event loop. Every request goes to the typed address's origin only.
void DiscoverCalendars(DavClient& client, const CalendarAccount& account,
                       std::function<void(const Discovery&)> done);

// MKCALENDAR of a calendar of events named displayName in the user's calendar home; its address
// is a new one of its own below home, so no calendar there is touched. done runs once from the
// event loop.
void MakeCalendar(DavClient& client, const CalendarAccount& account, const QUrl& home,
                  const QString& displayName, std::function<void(const MadeCalendar&)> done);

}  // namespace orvenda
