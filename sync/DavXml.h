#pragma once
// The WebDAV / CalDAV bodies we send and the multistatus answers we read, with a real XML
// reader. The server is outside input: anything it sends is either read as stated or refused.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace orvenda {

// One <response> of a multistatus, with the properties of its 200 propstat.
struct DavResponse {
    QString href;    // as sent, percent-encoded
    int status = 0;  // the response's own status line (a sync-collection removal), or 0
    QByteArray etag;
    QByteArray calendarData;
    bool isCollection = false;
    bool isCalendar = false;
    bool hasComponentSet = false;  // the server named the components it takes
    QStringList components;        // VEVENT, VTODO ...
    QByteArray ctag;
    QByteArray syncToken;
    QString displayName;
    QString color;               // the calendar's colour as the server keeps it (#RRGGBB...)
    bool hasPrivileges = false;  // the server named what the user may do here
    bool canWrite = false;       // among them write, write-content or all
    QString principal;           // current-user-principal, as sent
    QStringList calendarHomes;   // calendar-home-set, as sent
};

struct Multistatus {
    std::vector<DavResponse> responses;
    QByteArray syncToken;  // of a sync-collection report
};

// Nothing (and why, in Russian) when the body is not a well-formed multistatus: broken XML,
// a document type declaration, another root element, a response without an href.
std::optional<Multistatus> ParseMultistatus(const QByteArray& body, QString* why = nullptr);

// The status code of an HTTP status line ("HTTP/1.1 404 Not Found" -> 404), 0 when none.
int StatusLineCode(QStringView line);

// Request bodies.
QByteArray CollectionPropfindBody();  // resourcetype, components, getctag, sync-token, name
QByteArray EtagPropfindBody();        // getetag and resourcetype of each member
QByteArray SyncCollectionBody(const QByteArray& syncToken);
QByteArray MultigetBody(const QStringList& hrefPaths);  // hrefs as absolute, encoded paths
// What an address is: resourcetype, name, components, privileges, current-user-principal and
// calendar-home-set.
QByteArray PrincipalPropfindBody();
// Each calendar of a home: resourcetype, name, colour, components, privileges.
QByteArray CalendarListPropfindBody();
// Every member with its ETag and data in one answer.
QByteArray CalendarQueryBody();
// A new calendar of events with the name shown.
QByteArray MkcalendarBody(const QString& displayName);

}  // namespace orvenda
