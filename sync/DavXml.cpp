/*
 * Writes the request bodies for a calendar server and reads its multistatus answers into
 * DavResponse records. On the way in, ParseMultistatus hands one QXmlStreamReader down through
 * readResponse, readPropstat and readProp. Each of them must leave the reader at the end tag of
 * the element it was called on, by reading or skipping every child, or the caller's loop loses its
 * place. On the way out, document declares the namespaces and a lambda from the body function
 * writes the root element and what is in it.
 */
#include "sync/DavXml.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <functional>
#include <initializer_list>

namespace orvenda {

namespace {

const QString kDav = QStringLiteral("DAV:");
const QString kCalDav = QStringLiteral("urn:ietf:params:xml:ns:caldav");
const QString kCalServer = QStringLiteral("http://calendarserver.org/ns/");
const QString kApple = QStringLiteral("http://apple.com/ns/ical/");

// Compares the namespace URI and the local name, not the prefix, since each server picks its own:
// D:href and d:href are the same element once both prefixes stand for DAV:.
bool is(const QXmlStreamReader& x, const QString& ns, const char* name) {
    return x.namespaceUri() == ns && x.name() == QLatin1String(name);
}

// Reads the text of the current element, however it is split into pieces and CDATA.
QString textOf(QXmlStreamReader& x) {
    // Ends on the element's own end tag, where the callers' loops expect the reader to be. Child
    // elements add their text instead of raising an error.
    return x.readElementText(QXmlStreamReader::IncludeChildElements);
}

// One propstat while it is being read. Its status may come after the prop, so the properties wait
// here until readResponse knows whether to keep them.
struct PropSet {
    DavResponse props;
    int status = 0;
};

// The hrefs inside a property (current-user-principal, calendar-home-set).
QStringList hrefsIn(QXmlStreamReader& x) {
    QStringList hrefs;
    // The loop ends at the property's end tag and on an XML error alike; the error stays in the
    // reader, where ParseMultistatus finds it.
    while (x.readNextStartElement()) {
        if (is(x, kDav, "href")) {
            const QString href = textOf(x).trimmed();
            if (!href.isEmpty()) {
                hrefs << href;
            }
        } else {
            x.skipCurrentElement();
        }
    }
    return hrefs;
}

void readPrivileges(QXmlStreamReader& x, DavResponse& r) {
    // Set even when no privilege follows, so that a user without rights differs from a server that
    // said nothing.
    r.hasPrivileges = true;
    while (x.readNextStartElement()) {
        if (!is(x, kDav, "privilege")) {
            x.skipCurrentElement();
            continue;
        }
        // Each privilege wraps its right in a child element, hence the second loop. With read in
        // one privilege and write-content in the next, canWrite ends up true; nothing here sets it
        // back.
        while (x.readNextStartElement()) {
            if (is(x, kDav, "write") || is(x, kDav, "write-content") || is(x, kDav, "all")) {
                r.canWrite = true;
            }
            x.skipCurrentElement();
        }
    }
}

// Every branch consumes its element, the last one included: the children of a property left half
// read would be taken for properties in the next round.
void readProp(QXmlStreamReader& x, DavResponse& r) {
    while (x.readNextStartElement()) {
        if (is(x, kDav, "getetag")) {
            r.etag = textOf(x).trimmed().toUtf8();
        } else if (is(x, kCalDav, "calendar-data")) {
            // Not trimmed, unlike the short values around it: this is the calendar text itself.
            r.calendarData = textOf(x).toUtf8();
        } else if (is(x, kCalServer, "getctag")) {
            r.ctag = textOf(x).trimmed().toUtf8();
        } else if (is(x, kDav, "sync-token")) {
            r.syncToken = textOf(x).trimmed().toUtf8();
        } else if (is(x, kDav, "displayname")) {
            r.displayName = textOf(x).trimmed();
        } else if (is(x, kApple, "calendar-color")) {
            r.color = textOf(x).trimmed();
        } else if (is(x, kDav, "current-user-privilege-set")) {
            readPrivileges(x, r);
        } else if (is(x, kDav, "current-user-principal")) {
            const QStringList hrefs = hrefsIn(x);
            // A server may put something other than an href here, such as unauthenticated; the
            // principal is then empty.
            r.principal = hrefs.isEmpty() ? QString() : hrefs.front();
        } else if (is(x, kCalDav, "calendar-home-set")) {
            r.calendarHomes = hrefsIn(x);
        } else if (is(x, kDav, "resourcetype")) {
            while (x.readNextStartElement()) {
                if (is(x, kDav, "collection")) {
                    r.isCollection = true;
                } else if (is(x, kCalDav, "calendar")) {
                    r.isCalendar = true;
                }
                x.skipCurrentElement();
            }
        } else if (is(x, kCalDav, "supported-calendar-component-set")) {
            r.hasComponentSet = true;
            while (x.readNextStartElement()) {
                if (is(x, kCalDav, "comp")) {
                    r.components << x.attributes().value(QStringLiteral("name")).toString();
                }
                x.skipCurrentElement();
            }
        } else {
            x.skipCurrentElement();
        }
    }
}

void readPropstat(QXmlStreamReader& x, PropSet& set) {
    while (x.readNextStartElement()) {
        if (is(x, kDav, "prop")) {
            readProp(x, set.props);
        } else if (is(x, kDav, "status")) {
            set.status = StatusLineCode(textOf(x));
        } else {
            x.skipCurrentElement();
        }
    }
}

bool readResponse(QXmlStreamReader& x, DavResponse& r) {
    bool hasHref = false;
    while (x.readNextStartElement()) {
        if (is(x, kDav, "href")) {
            // A removal in some servers' answers lists several; the first names the resource.
            const QString href = textOf(x).trimmed();
            // An empty href does not count as the address, so a later one may still fill it in.
            if (!hasHref) {
                r.href = href;
                hasHref = !href.isEmpty();
            }
        } else if (is(x, kDav, "status")) {
            r.status = StatusLineCode(textOf(x));
        } else if (is(x, kDav, "propstat")) {
            PropSet set;
            readPropstat(x, set);
            // Integer division keeps 200 to 299: 207 / 100 is 2, while 404 / 100 is 4 and an
            // unreadable status line gives 0. Properties under any other status are dropped and r
            // stays as it was.
            if (set.status / 100 == 2) {
                // The properties were read into a fresh DavResponse without address or status, so
                // both are saved and put back; otherwise the move would blank the href while
                // hasHref still claims one.
                const QString href = r.href;
                const int status = r.status;
                DavResponse merged = std::move(set.props);
                merged.href = href;
                merged.status = status;
                r = std::move(merged);
            }
        } else {
            x.skipCurrentElement();
        }
    }
    // Also false when an XML error came before any href, so the caller has to ask hasError before
    // it calls the entry incomplete.
    return hasHref;
}

// Namespaces written before any element are declared on the next one started, the root that body
// opens, so d, c, cs and a hold throughout. body runs before the return, which lets the lambdas
// capture by reference.
QByteArray document(const std::function<void(QXmlStreamWriter&)>& body) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeNamespace(kDav, QStringLiteral("d"));
    w.writeNamespace(kCalDav, QStringLiteral("c"));
    w.writeNamespace(kCalServer, QStringLiteral("cs"));
    w.writeNamespace(kApple, QStringLiteral("a"));
    body(w);
    w.writeEndDocument();
    return out;
}

// Keeps a reference, so ns must be a string that outlives the list, as the constants above do.
struct PropName {
    const QString& ns;
    const char* name;
};

// A prop element asking for each property named, in that order.
void writeProp(QXmlStreamWriter& w, std::initializer_list<PropName> names) {
    w.writeStartElement(kDav, QStringLiteral("prop"));
    for (const PropName& p : names) {
        w.writeEmptyElement(p.ns, QLatin1String(p.name));
    }
    w.writeEndElement();
}

QByteArray propfind(std::initializer_list<PropName> names) {
    // Copying an initializer_list copies no elements; the array belongs to the caller's
    // expression. That lasts long enough only because document calls the lambda at once and does
    // not keep it.
    return document([names](QXmlStreamWriter& w) {
        w.writeStartElement(kDav, QStringLiteral("propfind"));
        writeProp(w, names);
        w.writeEndElement();
    });
}

}  // namespace

int StatusLineCode(QStringView line) {
    // "HTTP/1.1 404 Not Found": the number after the first blank.
    const auto parts = line.trimmed().split(u' ', Qt::SkipEmptyParts);
    if (parts.size() < 2) {
        return 0;
    }
    bool ok = false;
    const int code = parts[1].toInt(&ok);
    // "HTTP/1.1 OK", "HTTP/1.1 99" and "HTTP/1.1 2000" all give 0, so a result divided by 100 is 1
    // to 5, or 0 for no status.
    return ok && code >= 100 && code <= 599 ? code : 0;
}

// All or nothing: the responses gather in a local result that is returned only when the reader
// ended without error, so a body cut short never passes for a shorter list. why may be null and is
// written only on refusal.
std::optional<Multistatus> ParseMultistatus(const QByteArray& body, QString* why) {
    auto refuse = [why](const QString& reason) -> std::optional<Multistatus> {
        if (why) {
            *why = reason;
        }
        return std::nullopt;
    };
    QXmlStreamReader x(body);
    Multistatus result;
    bool rootSeen = false;
    while (!x.atEnd()) {
        const auto token = x.readNext();
        // Entities declared in a document type could make a small body huge; we never need them.
        if (token == QXmlStreamReader::DTD) {
            return refuse(QStringLiteral("ответ сервера содержит объявление типа документа"));
        }
        if (token != QXmlStreamReader::StartElement) {
            continue;
        }
        if (rootSeen || !is(x, kDav, "multistatus")) {
            return refuse(QStringLiteral("ответ сервера не является списком WebDAV"));
        }
        rootSeen = true;
        while (x.readNextStartElement()) {
            if (is(x, kDav, "response")) {
                DavResponse r;
                if (!readResponse(x, r)) {
                    if (x.hasError()) {
                        // Leaving the inner loop is enough: atEnd is true after an error, so the
                        // outer loop stops too and the check below reports broken XML, not a
                        // missing address.
                        break;
                    }
                    return refuse(QStringLiteral("в ответе сервера запись без адреса"));
                }
                result.responses.push_back(std::move(r));
            } else if (is(x, kDav, "sync-token")) {
                // The token of the whole report; a sync-token inside a prop goes to that response
                // instead.
                result.syncToken = textOf(x).trimmed().toUtf8();
            } else {
                x.skipCurrentElement();
            }
        }
    }
    if (x.hasError()) {
        return refuse(
            QStringLiteral("ответ сервера не читается как XML (%1)").arg(x.errorString()));
    }
    if (!rootSeen) {
        return refuse(QStringLiteral("ответ сервера пуст"));
    }
    return result;
}

// A property the server lacks comes back under a 404 propstat, which readResponse drops, so flags
// such as hasComponentSet stay false.
QByteArray CollectionPropfindBody() {
    return propfind({{kDav, "resourcetype"},
                     {kDav, "displayname"},
                     {kCalDav, "supported-calendar-component-set"},
                     {kCalServer, "getctag"},
                     {kDav, "sync-token"},
                     {kDav, "current-user-privilege-set"}});
}

QByteArray PrincipalPropfindBody() {
    return propfind({{kDav, "resourcetype"},
                     {kDav, "displayname"},
                     {kCalDav, "supported-calendar-component-set"},
                     {kDav, "current-user-privilege-set"},
                     {kDav, "current-user-principal"},
                     {kCalDav, "calendar-home-set"}});
}

QByteArray CalendarListPropfindBody() {
    return propfind({{kDav, "resourcetype"},
                     {kDav, "displayname"},
                     {kApple, "calendar-color"},
                     {kCalDav, "supported-calendar-component-set"},
                     {kDav, "current-user-privilege-set"}});
}

QByteArray CalendarQueryBody() {
    return document([](QXmlStreamWriter& w) {
        w.writeStartElement(kCalDav, QStringLiteral("calendar-query"));
        writeProp(w, {{kDav, "getetag"}, {kCalDav, "calendar-data"}});
        w.writeStartElement(kCalDav, QStringLiteral("filter"));
        // A filter naming only VCALENDAR, with no condition inside, matches every calendar object.
        // The attribute has to follow at once, while the tag is still open; an empty element takes
        // no writeEndElement, so the two below close filter and calendar-query.
        w.writeEmptyElement(kCalDav, QStringLiteral("comp-filter"));
        w.writeAttribute(QStringLiteral("name"), QStringLiteral("VCALENDAR"));
        w.writeEndElement();
        w.writeEndElement();
    });
}

QByteArray MkcalendarBody(const QString& displayName) {
    return document([&displayName](QXmlStreamWriter& w) {
        w.writeStartElement(kCalDav, QStringLiteral("mkcalendar"));
        w.writeStartElement(kDav, QStringLiteral("set"));
        w.writeStartElement(kDav, QStringLiteral("prop"));
        // The writer escapes the name, so an ampersand or an angle bracket in it cannot break the
        // body.
        w.writeTextElement(kDav, QStringLiteral("displayname"), displayName);
        w.writeStartElement(kCalDav, QStringLiteral("supported-calendar-component-set"));
        w.writeEmptyElement(kCalDav, QStringLiteral("comp"));
        w.writeAttribute(QStringLiteral("name"), QStringLiteral("VEVENT"));
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
    });
}

QByteArray EtagPropfindBody() {
    return propfind({{kDav, "resourcetype"}, {kDav, "getetag"}});
}

QByteArray SyncCollectionBody(const QByteArray& syncToken) {
    return document([&](QXmlStreamWriter& w) {
        w.writeStartElement(kDav, QStringLiteral("sync-collection"));
        // An empty token still writes its element, which is how a first sync asks for everything.
        w.writeTextElement(kDav, QStringLiteral("sync-token"), QString::fromUtf8(syncToken));
        w.writeTextElement(kDav, QStringLiteral("sync-level"), QStringLiteral("1"));
        writeProp(w, {{kDav, "getetag"}});
        w.writeEndElement();
    });
}

QByteArray MultigetBody(const QStringList& hrefPaths) {
    return document([&](QXmlStreamWriter& w) {
        w.writeStartElement(kCalDav, QStringLiteral("calendar-multiget"));
        writeProp(w, {{kDav, "getetag"}, {kCalDav, "calendar-data"}});
        // The writer escapes XML characters only; percent-encoding must already be done, or a
        // space in a path goes out as a space.
        for (const QString& href : hrefPaths) {
            w.writeTextElement(kDav, QStringLiteral("href"), href);
        }
        w.writeEndElement();
    });
}

}  // namespace orvenda
