/*
 * Finds the event calendars behind an address the user typed, and can create a new calendar in a
 * calendar home. A search is a Run, a chain of PROPFIND requests: the typed address is asked
 * first, and answered decides from the reply whether to finish, ask a principal, list a calendar
 * home or fall back to the well-known address. Two flags allow the principal and well-known steps
 * once each, so the chain ends. The callbacks share ownership of the Run, which keeps it alive
 * between requests, while the DavClient is held by reference and must outlive them.
 */
#include "sync/CalendarDiscovery.h"

#include <QUuid>
#include <memory>

#include "sync/DavClient.h"
#include "sync/DavXml.h"

namespace orvenda {

namespace {

const QByteArray kXml = "application/xml; charset=utf-8";

// Resolves an absolute or relative href against base and adds a final slash if needed, so
// "/cal/work" and "/cal/work/" compare as equal. The path stays percent-encoded, which keeps an
// encoded slash apart from a real one.
QString pathOf(const QUrl& base, const QString& href) {
    QString path = base.resolved(QUrl(href)).path(QUrl::FullyEncoded);
    if (!path.endsWith(u'/')) {
        path += u'/';
    }
    return path;
}

// The response that speaks of url itself.
const DavResponse* selfOf(const Multistatus& m, const QUrl& url) {
    const QString want = pathOf(url, url.path(QUrl::FullyEncoded));
    for (const DavResponse& r : m.responses) {
        if (pathOf(url, r.href) == want) {
            return &r;
        }
    }
    // A lone response is taken as the answer about url even when its href is spelled differently.
    // With several responses and no match there is no telling which one is meant, so the caller
    // gets null.
    return m.responses.size() == 1 ? &m.responses.front() : nullptr;
}

// A calendar that names no component set puts no limit on what it takes, so it counts as taking
// events. One that does name a set must have VEVENT in it.
bool takesEvents(const DavResponse& r) {
    return r.isCalendar && (!r.hasComponentSet || r.components.contains(QStringLiteral("VEVENT")));
}

FoundCalendar found(const QUrl& base, const DavResponse& r) {
    QUrl url = base.resolved(QUrl(r.href));
    // pathOf returns an encoded path, and StrictMode keeps it so. The default mode of setPath
    // would read the percent sign literally and turn "%20" into "%2520".
    url.setPath(pathOf(base, r.href), QUrl::StrictMode);
    QString name = r.displayName;
    if (name.isEmpty()) {
        // A calendar without a name is called by its last folder. The path ends with a slash, so
        // the last section is empty and section -2 is the one wanted: "/cal/my%20work/" gives "my
        // work".
        name = QUrl::fromPercentEncoding(
            url.path(QUrl::FullyEncoded).section(u'/', -2, -2).toLatin1());
    }
    // Read-only has to be shown by a privilege list that lacks writing. A server that sends no
    // list leaves the calendar marked as writable.
    return FoundCalendar{url, name, r.color, r.hasPrivileges && !r.canWrite};
}

// One discovery in flight: its steps, each a request whose answer decides the next.
struct Run : std::enable_shared_from_this<Run> {
    DavClient& client;
    QUrl typed;
    std::function<void(const Discovery&)> done;
    bool wellKnownTried = false;
    bool principalTried = false;

    Run(DavClient& c, QUrl t, std::function<void(const Discovery&)> d)
        : client(c), typed(std::move(t)), done(std::move(d)) {}

    // The callback is moved out and cleared before it runs, so a second finish on the same Run
    // does nothing.
    void finish(Discovery d) {
        auto call = std::move(done);
        done = nullptr;
        if (call) {
            call(d);
        }
    }
    void failWith(const QString& why) {
        Discovery d;
        d.failure = why;
        finish(d);
    }
    // The reading of a 207 answer; nothing (and why, to done) otherwise.
    std::optional<Multistatus> read(const DavReply& reply, bool quiet) {
        if (!reply.failure.isEmpty()) {
            failWith(reply.failure);
            return std::nullopt;
        }
        if (reply.status != 207) {
            if (!quiet) {
                failWith(HttpStatusText(reply.status));
            }
            return std::nullopt;
        }
        QString why;
        auto parsed = ParseMultistatus(reply.body, &why);
        if (!parsed) {
            failWith(QStringLiteral("не удалось прочитать ответ сервера: %1").arg(why));
        }
        return parsed;
    }

    void start() { ask(typed); }

    // What an address is: a calendar, or a way to the user's calendars.
    void ask(const QUrl& url) {
        // The pointer captured below is what keeps the Run alive: DiscoverCalendars drops its own
        // as soon as start returns.
        auto self = shared_from_this();
        client.Send("PROPFIND", url, PrincipalPropfindBody(),
                    {{"Depth", "0"}, {"Content-Type", kXml}},
                    [self, url](const DavReply& reply) { self->answered(url, reply); });
    }

    void answered(const QUrl& url, const DavReply& reply) {
        // Answers such as 404, 405 or a plain 200 mean that this address knows nothing of
        // calendars, and the search moves on. A connection failure, 401, a redirect or a 5xx says
        // nothing of the kind, so read reports it and the search stops.
        const bool nothingThere = reply.failure.isEmpty() && reply.status != 207 &&
                                  reply.status != 401 && reply.status < 500 &&
                                  reply.status / 100 != 3;
        if (nothingThere) {
            tryWellKnown(HttpStatusText(reply.status));
            return;
        }
        const auto parsed = read(reply, false);
        if (!parsed) {
            return;
        }
        const DavResponse* me = selfOf(*parsed, url);
        // Only the typed address may end the search as a calendar itself; a principal or the
        // well-known address is just a step on the way to a home.
        if (me && takesEvents(*me) && url == typed) {
            Discovery d;
            d.ok = true;
            d.typedIsCalendar = true;
            d.calendars.push_back(found(url, *me));
            finish(d);
            return;
        }
        if (me && me->isCalendar && url == typed) {
            failWith(QStringLiteral("календарь по этому адресу не принимает события (VEVENT)"));
            return;
        }
        if (me && !me->calendarHomes.isEmpty()) {
            listHome(url.resolved(QUrl(me->calendarHomes.front())));
            return;
        }
        // One principal hop at most, or two principals naming each other would be asked forever. A
        // principal equal to url would give the same answer again, so that case drops to the
        // well-known address.
        if (me && !me->principal.isEmpty() && !principalTried) {
            const QUrl principal = url.resolved(QUrl(me->principal));
            principalTried = true;
            if (principal != url) {
                ask(principal);
                return;
            }
        }
        tryWellKnown(QStringLiteral("по этому адресу нет календаря, только папка или файл"));
    }

    void tryWellKnown(const QString& otherwise) {
        // The second arrival here, when the well-known address led nowhere either, ends the search
        // with the reason found last.
        if (wellKnownTried) {
            failWith(otherwise);
            return;
        }
        wellKnownTried = true;
        // Copying typed keeps its scheme, host and port; just the path and the query are replaced.
        QUrl wellKnown = typed;
        wellKnown.setPath(QStringLiteral("/.well-known/caldav"));
        wellKnown.setQuery(QString());
        auto self = shared_from_this();
        client.Send("PROPFIND", wellKnown, PrincipalPropfindBody(),
                    {{"Depth", "0"}, {"Content-Type", kXml}},
                    [self, wellKnown, otherwise](const DavReply& reply) {
                        if (!reply.failure.isEmpty() || reply.status != 207) {
                            // No such service there: what the typed address said stands.
                            self->failWith(reply.status == 401 ? HttpStatusText(401) : otherwise);
                            return;
                        }
                        // The reply goes through the same decisions as the typed address did, with
                        // wellKnown as the base for its relative hrefs.
                        self->answered(wellKnown, reply);
                    });
    }

    // Depth 1 brings the home and its direct children in one answer. The home itself and plain
    // folders drop out at takesEvents, since they are not calendars.
    void listHome(const QUrl& home) {
        auto self = shared_from_this();
        client.Send("PROPFIND", home, CalendarListPropfindBody(),
                    {{"Depth", "1"}, {"Content-Type", kXml}}, [self, home](const DavReply& reply) {
                        const auto parsed = self->read(reply, false);
                        if (!parsed) {
                            return;
                        }
                        Discovery d;
                        for (const DavResponse& r : parsed->responses) {
                            if (takesEvents(r)) {
                                d.calendars.push_back(found(home, r));
                            }
                        }
                        if (d.calendars.empty()) {
                            d.failure =
                                QStringLiteral("у пользователя на сервере нет календарей событий");
                            // Handed back so that the caller can offer to make a calendar there
                            // with MakeCalendar.
                            d.emptyHome = home;
                            self->finish(d);
                            return;
                        }
                        d.ok = true;
                        self->finish(d);
                    });
    }
};

}  // namespace

void MakeCalendar(DavClient& client, const CalendarAccount& account, const QUrl& home,
                  const QString& displayName, std::function<void(const MadeCalendar&)> done) {
    QUrl url = home;
    QString path = home.path(QUrl::FullyEncoded);
    if (!path.endsWith(u'/')) {
        path += u'/';
    }
    // A name of the address's own: the one shown may hold anything, and a calendar of the same
    // name may be there already.
    path += QUuid::createUuid().toString(QUuid::WithoutBraces) + u'/';
    url.setPath(path, QUrl::StrictMode);
    client.SetAccount(account.user, account.password);
    client.Send("MKCALENDAR", url, MkcalendarBody(displayName), {{"Content-Type", kXml}},
                [url, done = std::move(done)](const DavReply& reply) {
                    MadeCalendar made;
                    if (!reply.failure.isEmpty()) {
                        made.failure = reply.failure;
                    } else if (reply.status != 201) {
                        made.failure = HttpStatusText(reply.status);
                    } else {
                        made.ok = true;
                        made.url = url;
                    }
                    done(made);
                });
}

void DiscoverCalendars(DavClient& client, const CalendarAccount& account,
                       std::function<void(const Discovery&)> done) {
    const QUrl typed = account.collection;
    // Checked before SetAccount, so the password is not handed to the client for an address that
    // will not be asked.
    if (!typed.isValid() ||
        (typed.scheme() != QLatin1String("https") && typed.scheme() != QLatin1String("http"))) {
        Discovery d;
        d.failure = QStringLiteral("адрес должен начинаться с https:// или http://");
        done(d);
        return;
    }
    client.SetAccount(account.user, account.password);
    std::make_shared<Run>(client, typed, std::move(done))->start();
}

}  // namespace orvenda
