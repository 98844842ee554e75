/*
 * Brings an event book and one CalDAV calendar into agreement in a single run. Start checks the
 * calendar; listChanges picks the cheapest way to learn what changed there, from an equal token to
 * a full query or paged fetches; decide turns that into a plan; the writes follow, then a closing
 * check of the sync token. The steps are callbacks that fill changes_ and then plan_, whose
 * decisions are addressed by index. Parsing runs on worker threads and its results come back to
 * the job. fail, succeed and Cancel set done_, after which late results are ignored.
 */
#include "sync/CalendarSyncJob.h"

#include <QFutureWatcher>
#include <QSet>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <exception>
#include <iterator>
#include <string_view>
#include <thread>

#include "exchange/EventEdit.h"
#include "exchange/ICalendar.h"
#include "sync/DavClient.h"
#include "sync/DavXml.h"

namespace orvenda {

namespace {

const QByteArray kXml = "application/xml; charset=utf-8";
const QByteArray kCalendar = "text/calendar; charset=utf-8";

// The one naming rule given to PlanSync, KeepServerRemovals and RetryAfterPreconditionFailed, so
// an event planned again gets its UID by the same rule as the first time.
std::string uidFor(const EventRecord& record, int rank) {
    return RecordUid(record, static_cast<std::size_t>(rank));
}

// Our own events keep the shape we give them; another client's is edited over its copy.
bool madeHere(std::string_view uid) {
    constexpr std::string_view kOurs = "@orvenda";
    return uid.size() >= kOurs.size() && uid.substr(uid.size() - kOurs.size()) == kOurs;
}

QString collectionPath(const QUrl& collection) {
    return collection.path(QUrl::FullyEncoded);
}

// The response of a multistatus that speaks of the collection itself.
const DavResponse* collectionResponse(const Multistatus& m, const QUrl& collection) {
    // The wanted path is used as it is, while a slash is added to the server's path if missing. So
    // the collection must already end with "/", as CollectionUrl leaves it.
    const QString want = collectionPath(collection);
    for (const DavResponse& r : m.responses) {
        QString path = collection.resolved(QUrl(r.href)).path(QUrl::FullyEncoded);
        if (!path.endsWith(u'/')) {
            path += u'/';
        }
        if (path == want) {
            return &r;
        }
    }
    return m.responses.size() == 1 ? &m.responses.front() : nullptr;
}

// A status that speaks of the one resource written, not of the account or the connection: the
// run goes on without that event. 401 and 407 are the account's; 412 is answered by a re-read.
bool RefusedForThisEvent(int status) {
    // So 404, 413 or 507 costs one event, while 401 or a redirect does not pass and ends the run.
    // In write, 412 and 403 are handled before this is asked.
    return status >= 400 && status != 401 && status != 407 && status != 412;
}

// What the server said in a plain-text refusal, short and on one line; nothing for markup.
QString ServerWords(const QByteArray& body) {
    constexpr qsizetype kMostShown = 160;
    // A UTF-8 character takes at most four bytes, so 640 bytes are enough for 160 characters, and
    // a huge error page is not decoded whole. simplified folds line breaks and runs of spaces into
    // single spaces.
    const QString text = QString::fromUtf8(body.left(kMostShown * 4)).simplified();
    if (text.isEmpty() || text.startsWith(u'<')) {
        return {};
    }
    QString words;
    for (const QChar c : text) {
        words += c.isPrint() ? c : QChar(u' ');
    }
    if (words.size() > kMostShown) {
        // 159 characters and the ellipsis make exactly kMostShown.
        words = words.left(kMostShown - 1) + QChar(0x2026);
    }
    return words;
}

// An edit of another client's plain event whose copy the state does not hold (it was over the
// bound when it came): the copy is fetched before the edit is made over it.
bool needsCopy(const EventDecision& d) {
    // A series is written whole and an event of ours is built from its record, so neither needs
    // the server's text. The index is tested before the outcome is looked at, because a request
    // need not have one.
    const SyncRequest& q = *d.request;
    return q.kind == SyncRequest::Kind::Update && !q.series && !madeHere(q.uid) &&
           d.requestFor < d.outcomes.size() && d.outcomes[d.requestFor].event.serverCopy.empty();
}

// Fewer events than this a reader are not worth a thread of their own.
constexpr std::size_t kEventsPerReader = 64;

QString unreadable(const QString& why) {
    return QStringLiteral("не удалось прочитать ответ сервера: %1").arg(why);
}

}  // namespace

QUrl CollectionUrl(const QString& typed) {
    QUrl url(typed.trimmed(), QUrl::StrictMode);
    // An address that does not parse is returned unchanged and invalid, for CheckCalendar to
    // refuse. The final slash matters later: member names are appended straight to the collection,
    // and memberName compares by prefix.
    if (url.isValid() && !url.path().endsWith(u'/')) {
        // The path is read and set in encoded form, so an escape such as "%20" survives as typed
        // and is not encoded twice.
        url.setPath(url.path(QUrl::FullyEncoded) + u'/', QUrl::StrictMode);
    }
    return url;
}

// Judges the answer from the outside in: the connection, the status, the XML, then whether the
// address is a calendar and takes events. The first obstacle becomes the failure text and the
// remaining fields keep their defaults.
CalendarCheck ReadCalendarCheck(const DavReply& reply, const QUrl& collection) {
    CalendarCheck check;
    if (!reply.failure.isEmpty()) {
        check.failure = reply.failure;
        return check;
    }
    if (reply.status != 207) {
        // These statuses have a meaning of their own worth showing. Others, such as 405 or a 200
        // with a web page, suggest a server without CalDAV at this address, so the text says that
        // and gives the code.
        check.failure =
            reply.status == 401 || reply.status == 403 || reply.status == 404 ||
                    reply.status / 100 == 3 || reply.status >= 500
                ? HttpStatusText(reply.status)
                : QStringLiteral("по этому адресу нет календаря CalDAV (код %1)").arg(reply.status);
        return check;
    }
    QString why;
    const auto parsed = ParseMultistatus(reply.body, &why);
    if (!parsed) {
        check.failure = unreadable(why);
        return check;
    }
    const DavResponse* self = collectionResponse(*parsed, collection);
    if (!self || !self->isCalendar) {
        check.failure = QStringLiteral("по этому адресу нет календаря, только папка или файл");
        return check;
    }
    // A missing component set is no limit; only a set that is present and lacks VEVENT rules the
    // calendar out.
    if (self->hasComponentSet && !self->components.contains(QStringLiteral("VEVENT"))) {
        check.failure = QStringLiteral("календарь по этому адресу не принимает события (VEVENT)");
        return check;
    }
    check.ok = true;
    // Without a privilege list the calendar is taken as writable, and a 403 on a write then shows
    // otherwise.
    check.readOnly = self->hasPrivileges && !self->canWrite;
    check.displayName = self->displayName;
    check.ctag = self->ctag;
    check.syncToken = self->syncToken;
    return check;
}

void CheckCalendar(DavClient& client, const CalendarAccount& account,
                   std::function<void(const CalendarCheck&)> done) {
    const QUrl collection = account.collection;
    if (!collection.isValid() || (collection.scheme() != QLatin1String("https") &&
                                  collection.scheme() != QLatin1String("http"))) {
        CalendarCheck check;
        check.failure = QStringLiteral("адрес должен начинаться с https:// или http://");
        done(check);
        return;
    }
    // Reached only with an http or https address, so the password is not given to the client for
    // anything else.
    client.SetAccount(account.user, account.password);
    client.Send("PROPFIND", collection, CollectionPropfindBody(),
                {{"Depth", "0"}, {"Content-Type", kXml}},
                [collection, done = std::move(done)](const DavReply& reply) {
                    done(ReadCalendarCheck(reply, collection));
                });
}

CalendarSyncJob::CalendarSyncJob(CalendarAccount account, SyncState base, const EventBook& book,
                                 const SyncBinding& binding, ClockFn clock, QObject* parent)
    : QObject(parent),
      client_(new DavClient(this)),
      account_(std::move(account)),
      base_(std::move(base)),
      book_(book),
      binding_(binding),
      clock_(std::move(clock)) {}

// A worker may still be reading. It is told to stop and not waited for: it holds its own shared
// pointer to the stop flag and its own copies of the texts, so it does not touch the job.
CalendarSyncJob::~CalendarSyncJob() {
    stopReading_->cancel.store(true);
    client_->Abort();
}

// Built on the first lookup, so a run that ends because nothing changed does not pay for it. It is
// not rebuilt, so base_ has to stay as it is from then on.
const SyncIndex& CalendarSyncJob::baseIndex() {
    if (!baseIndex_) {
        baseIndex_.emplace(base_);
    }
    return *baseIndex_;
}

void CalendarSyncJob::Start() {
    emit Progress(QStringLiteral("Синхронизация: чтение календаря..."));
    // CheckCalendar talks to the client directly and not through send, so its request is counted
    // here.
    ++requestsSent_;
    CheckCalendar(*client_, account_, [this](const CalendarCheck& check) {
        if (!check.ok) {
            fail(check.failure);
            return;
        }
        readOnly_ = check.readOnly;
        listChanges(check);
    });
}

// Ends the run without a Finished signal: with done_ set, a later fail or succeed returns at once,
// and results of workers still reading are dropped.
void CalendarSyncJob::Cancel() {
    done_ = true;
    stopReading_->cancel.store(true);
    client_->Abort();
}

void CalendarSyncJob::send(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                           QList<QPair<QByteArray, QByteArray>> headers,
                           std::function<void(const DavReply&)> done) {
    ++requestsSent_;
    client_->Send(verb, url, body, headers, std::move(done));
}

// Encoding the name keeps it one path segment: "a b.ics" becomes "a%20b.ics", and a slash inside a
// name becomes "%2F" and not a subfolder. The collection has to end with "/".
QUrl CalendarSyncJob::memberUrl(const QString& name) const {
    return QUrl::fromEncoded(account_.collection.toEncoded() + QUrl::toPercentEncoding(name),
                             QUrl::StrictMode);
}

QString CalendarSyncJob::memberPath(const QString& name) const {
    return collectionPath(account_.collection) + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

// The reverse of memberPath: with the collection at "/cal/u/", the href "/cal/u/a%20b.ics" gives
// "a b.ics". An empty result means no member: the collection itself, something outside it, or a
// path with a further folder.
QString CalendarSyncJob::memberName(const QString& href) const {
    const QString path = account_.collection.resolved(QUrl(href)).path(QUrl::FullyEncoded);
    const QString base = collectionPath(account_.collection);
    if (!path.startsWith(base) || path.size() == base.size()) {
        return {};
    }
    const QString rest = path.mid(base.size());
    if (rest.contains(u'/')) {
        return {};  // a folder inside the calendar holds no events of it
    }
    return QUrl::fromPercentEncoding(rest.toLatin1());
}

// Summed on demand from the counts kept by resource name. The first of each pair counts unknown
// zones, the second, used by NotExpanded, the repeats that were not expanded.
int CalendarSyncJob::UnknownZone() const {
    int n = 0;
    for (const auto& bent : bent_) {
        n += bent.first;
    }
    return n;
}

int CalendarSyncJob::NotExpanded() const {
    int n = 0;
    for (const auto& bent : bent_) {
        n += bent.second;
    }
    return n;
}

// Reads the fetched texts on worker threads and passes the events to then in the order of items.
// With nothing to read, then runs at once, before this returns. After a cancel or failure it is
// not called at all.
void CalendarSyncJob::readEvents(std::vector<Fetched> items,
                                 std::function<void(std::vector<ServerEvent>)> then) {
    if (items.empty()) {
        then({});
        return;
    }
    using Readings = std::vector<std::optional<ImportResult>>;
    const Reader reader =
        reader_ ? reader_ : [](std::string_view text, Moment now, const ImportLimits& l) {
            return ImportCalendarText(text, now, l);
        };
    // Taken once, so the whole batch is read against the same moment however long the reading
    // lasts.
    const Moment now = clock_();
    std::vector<QByteArray> texts;
    texts.reserve(items.size());
    for (const Fetched& item : items) {
        // Filled before items moves into the callback below. Both keep the same order, which is
        // what lets readings[i] be matched with items[i] afterwards.
        texts.push_back(item.data);  // shared, not copied: the worker only reads it
    }
    auto* watcher = new QFutureWatcher<Readings>(this);
    // Connected before setFuture, so that a future which finishes very quickly is not missed.
    connect(watcher, &QFutureWatcher<Readings>::finished, this,
            [this, watcher, items = std::move(items), then = std::move(then)] {
                watcher->deleteLater();
                if (done_) {
                    return;  // cancelled or failed while the worker read
                }
                Readings readings = watcher->result();
                std::vector<ServerEvent> events;
                events.reserve(items.size());
                for (std::size_t i = 0; i < items.size(); ++i) {
                    events.push_back(readEvent(items[i], readings[i]));
                }
                then(std::move(events));
            });
    // The worker gets copies or shared pointers and never the job itself, since the job may be
    // destroyed while it reads.
    watcher->setFuture(
        QtConcurrent::run([reader, now, texts = std::move(texts), stop = stopReading_] {
            // Other clients write their zone into every event: it is read once for them all.
            const std::shared_ptr<ZoneCache> zones = MakeZoneCache();
            ImportLimits limits;
            limits.progress = stop.get();
            limits.zones = zones.get();
            Readings readings(texts.size());
            // Each resource is read on its own, so they are read side by side: other clients'
            // events, each with its zone, cost the same time on as many cores as there are.
            std::atomic<std::size_t> next{0};
            const auto readSome = [&] {
                // The shared counter hands every index to one reader only, so the threads write to
                // different elements of readings and need no lock. A stop request is noticed
                // between two texts; those not read stay empty.
                for (std::size_t i = next++; i < texts.size() && !stop->cancel.load(); i = next++) {
                    try {
                        readings[i] = reader(
                            std::string_view(texts[i].constData(), texts[i].size()), now, limits);
                    } catch (const std::exception&) {
                        // Left empty: an event the list cannot show.
                    }
                }
            };
            // This thread reads too, hence one less than the cores. With 8 cores, 200 texts give
            // min(7, 200 / 64) = 3 helpers, so four readers; fewer than 64 texts start none.
            const std::size_t helpers = std::min<std::size_t>(
                std::max(1, QThread::idealThreadCount()) - 1, texts.size() / kEventsPerReader);
            std::vector<std::thread> threads;
            threads.reserve(helpers);
            for (std::size_t t = 0; t < helpers; ++t) {
                threads.emplace_back(readSome);
            }
            // The joins below must come before the return: the helpers use next, limits, zones and
            // readings, which live in this function.
            readSome();
            for (std::thread& t : threads) {
                t.join();
            }
            return readings;
        }));
}

ServerEvent CalendarSyncJob::readEvent(const Fetched& item, std::optional<ImportResult>& read) {
    ServerEvent event;
    event.href = item.name.toStdString();
    event.etag = item.etag.toStdString();
    // An empty reading means that the reader threw. The event goes on with its href and ETag but
    // no records.
    if (!read) {
        // Kept as an event the list cannot show, so it is neither fetched again nor touched.
        bent_.remove(item.name);
        return event;
    }
    event.records = std::move(read->records);
    event.repeating = read->counts.fromRepeats > 0;
    if (!read->uids.empty()) {
        event.uid = read->uids.front();
    }
    if (madeHere(event.uid) && read->series.size() == 1) {
        // A series of ours, as this or another list wrote it: a series here too, whose
        // occurrences before today the list holds as well, as for a series made here (the
        // latest kMaxOccurrences of them).
        event.series = std::move(read->series.front());
        RecordList all =
            SeriesOccurrences(*event.series, event.series->Start(), event.series->through);
        const std::size_t window = event.records.size();
        // The import gave window occurrences, and up to kMaxOccurrences earlier ones are added. If
        // all has 30, window is 10 and kMaxOccurrences were 15, then keep is 25 and the first 5
        // are dropped. The minimum keeps the iterator below from starting before all begins.
        const std::size_t keep = std::min(all.size(), window + kMaxOccurrences);
        event.records.assign(std::make_move_iterator(all.end() - static_cast<std::ptrdiff_t>(keep)),
                             std::make_move_iterator(all.end()));
    }
    // Stored under the resource name so that an event read again after a conflict is reported with
    // its latest counts.
    bent_.insert(item.name, {static_cast<int>(read->counts.unknownZone),
                             static_cast<int>(read->counts.notExpanded)});
    const QByteArray& data = item.data;
    // The copy is kept for editing another client's event in place later. Two bounds apply, one
    // for a single copy and one for the run's total. Over either, serverCopy stays empty, and
    // needsCopy makes decide fetch the text if the event has to be edited.
    if (!madeHere(event.uid) && data.size() <= kLargestKeptCopy &&
        keptCopyBytes_ + data.size() <= keptCopiesBound_) {
        event.serverCopy = data.toStdString();
        keptCopyBytes_ += data.size();
    }
    return event;
}

// Chooses how to learn the changes. If both sides have a sync token, the server is asked for the
// difference; otherwise the whole calendar is listed.
void CalendarSyncJob::listChanges(const CalendarCheck& check) {
    changes_.ctag = check.ctag.toStdString();
    changes_.syncToken = check.syncToken.toStdString();
    // A first sync has nothing to compare with, so it must not be taken for an unchanged calendar.
    const bool known = !base_.events.empty() || !base_.syncToken.empty() || !base_.ctag.empty();
    // The sync token decides when the server gives one; the ctag counts only in its absence. So an
    // equal ctag beside a different token still leads to a reading of the changes.
    if (known &&
        ((!check.syncToken.isEmpty() && changes_.syncToken == base_.syncToken) ||
         (check.syncToken.isEmpty() && !check.ctag.isEmpty() && changes_.ctag == base_.ctag))) {
        if (listUnchanged_) {
            // Nothing changed on either side: no pass over the events at all.
            nothingChanged_ = true;
            succeed();
            return;
        }
        decide();  // nothing changed there since the last sync
        return;
    }
    if (!base_.syncToken.empty() && !check.syncToken.isEmpty()) {
        syncCollection();
    } else {
        listAll();
    }
}

// Any answer but a 207 ends the run here, so callers with a fallback of their own test the status
// first. The XML is parsed on a worker, and then runs back in the job's thread, unless the run was
// closed meanwhile.
void CalendarSyncJob::readMultistatus(const DavReply& reply,
                                      std::function<void(const Multistatus&)> then) {
    if (!reply.failure.isEmpty() || reply.status != 207) {
        fail(reply.failure.isEmpty() ? HttpStatusText(reply.status) : reply.failure);
        return;
    }
    struct Parsed {
        std::optional<Multistatus> multistatus;
        QString why;
    };
    auto* watcher = new QFutureWatcher<Parsed>(this);
    connect(watcher, &QFutureWatcher<Parsed>::finished, this,
            [this, watcher, then = std::move(then)] {
                watcher->deleteLater();
                if (done_) {
                    return;  // cancelled or failed while the worker read
                }
                const Parsed parsed = watcher->result();
                if (!parsed.multistatus) {
                    fail(unreadable(parsed.why));
                    return;
                }
                then(*parsed.multistatus);
            });
    // The body is captured by value, so it stays valid after the reply is gone.
    watcher->setFuture(QtConcurrent::run([body = reply.body] {
        Parsed parsed;
        parsed.multistatus = ParseMultistatus(body, &parsed.why);
        return parsed;
    }));
}

// Asks for what changed since the token of the last sync. Members not mentioned are unchanged, so
// unlike the full listings this draws no conclusion from an event's absence.
void CalendarSyncJob::syncCollection() {
    send("REPORT", account_.collection,
         SyncCollectionBody(QByteArray::fromStdString(base_.syncToken)), {{"Content-Type", kXml}},
         [this](const DavReply& reply) {
             // 401 is left to readMultistatus, which ends the run with it: a full listing with the
             // same account would be refused as well.
             if (reply.failure.isEmpty() && reply.status != 207 && reply.status != 401) {
                 listAll();  // a token the server no longer knows, or no such report
                 return;
             }
             readMultistatus(reply, [this](const Multistatus& parsed) {
                 QStringList names;
                 for (const DavResponse& r : parsed.responses) {
                     const QString name = memberName(r.href);
                     if (name.isEmpty()) {
                         continue;
                     }
                     const SyncedEvent* known = baseIndex().ByHref(name.toStdString());
                     if (r.status == 404) {
                         // A removal of something the last sync never held needs no action, such
                         // as an event both made and deleted since then.
                         if (known) {
                             changes_.removed.push_back(name.toStdString());
                         }
                     } else if (!known || known->etag != r.etag.toStdString() || r.etag.isEmpty()) {
                         names << name;
                     }
                 }
                 // The report's own token replaces the one from the check, because it belongs to
                 // exactly the changes listed here.
                 if (!parsed.syncToken.isEmpty()) {
                     changes_.syncToken = parsed.syncToken.toStdString();
                 }
                 fetchChanged(names);
             });
         });
}

void CalendarSyncJob::listAll() {
    emit Progress(QStringLiteral("Синхронизация: чтение всех событий..."));
    queryAll();
}

void CalendarSyncJob::queryAll() {
    // One answer with every member's data: far cheaper on real servers than a listing of ETags
    // followed by fetches.
    send("REPORT", account_.collection, CalendarQueryBody(),
         {{"Depth", "1"}, {"Content-Type", kXml}}, [this](const DavReply& reply) {
             // Statuses like 400, 403 or 501 are not alike here: those below 500 lead to the
             // PROPFIND way, while 401 and 5xx go on to readMultistatus and end the run, unless
             // the answer was cut or too large.
             const bool refused = reply.failure.isEmpty() && reply.status != 207 &&
                                  reply.status != 401 && reply.status < 500;
             if (reply.cut) {
                 // A long answer cut short, or one Qt could not inflate: pages are shorter.
                 emit Progress(QStringLiteral(
                     "Синхронизация: ответ сервера оборван, чтение событий по частям..."));
             }
             if (refused || reply.tooLarge || reply.cut) {
                 propfindAll();  // no such report here, or more than one answer may hold
                 return;
             }
             readMultistatus(reply, [this](const Multistatus& parsed) {
                 QSet<QString> present;
                 std::vector<Fetched> read;
                 for (const DavResponse& r : parsed.responses) {
                     const QString name = memberName(r.href);
                     if (name.isEmpty() || r.isCollection) {
                         // The collection's own href gives an empty name, and a 507 on it marks a
                         // truncated answer. No removals have been recorded yet, so propfindAll
                         // can begin its own listing without counting any twice.
                         if (name.isEmpty() && r.status == 507) {
                             propfindAll();  // the server cut the answer short: fetch in pages
                             return;
                         }
                         continue;
                     }
                     if (present.contains(name) || r.status / 100 == 4) {
                         continue;
                     }
                     present.insert(name);
                     const SyncedEvent* known = baseIndex().ByHref(name.toStdString());
                     // Equal ETags mean the version already known, so its data is not parsed. An
                     // empty ETag proves nothing, and such an event is read each time.
                     if (known && !r.etag.isEmpty() && known->etag == r.etag.toStdString()) {
                         continue;
                     }
                     read.push_back({name, r.etag, r.calendarData});
                 }
                 // The answer covers the whole calendar, so a base event missing from it counts as
                 // deleted on the server. This holds only for a complete answer, which is why the
                 // truncated case leaves above.
                 for (const SyncedEvent& e : base_.events) {
                     if (!present.contains(QString::fromStdString(e.href))) {
                         changes_.removed.push_back(e.href);
                     }
                 }
                 readEvents(std::move(read), [this](std::vector<ServerEvent> events) {
                     for (ServerEvent& e : events) {
                         changes_.changed.push_back(std::move(e));
                     }
                     decide();
                 });
             });
         });
}

// Lists names and ETags without the data, compares them with the base, and leaves the texts to
// fetchChanged in batches. The answer stays small even for a calendar too large for one query.
void CalendarSyncJob::propfindAll() {
    send("PROPFIND", account_.collection, EtagPropfindBody(),
         {{"Depth", "1"}, {"Content-Type", kXml}}, [this](const DavReply& reply) {
             readMultistatus(reply, [this](const Multistatus& parsed) {
                 QStringList names;
                 QSet<QString> present;
                 for (const DavResponse& r : parsed.responses) {
                     const QString name = memberName(r.href);
                     if (name.isEmpty() || r.isCollection) {
                         continue;
                     }
                     present.insert(name);
                     const SyncedEvent* known = baseIndex().ByHref(name.toStdString());
                     if (!known || known->etag != r.etag.toStdString() || r.etag.isEmpty()) {
                         names << name;
                     }
                 }
                 for (const SyncedEvent& e : base_.events) {
                     if (!present.contains(QString::fromStdString(e.href))) {
                         changes_.removed.push_back(e.href);
                     }
                 }
                 fetchChanged(names);
             });
         });
}

void CalendarSyncJob::fetchChanged(QStringList names) {
    toFetch_ = std::move(names);
    // Remembered before the batches shorten the list, as the total shown in the progress.
    toFetchTotal_ = static_cast<int>(toFetch_.size());
    fetched_ = 0;
    fetchBatch();
}

// Takes up to kMultigetBatch names from the front and calls itself again when they are read, so
// one batch is in flight at a time. The list gets shorter on each round, and the empty list leads
// to decide. With a batch of 50, 120 names would go as 50, 50 and 20.
void CalendarSyncJob::fetchBatch() {
    if (toFetch_.isEmpty()) {
        decide();
        return;
    }
    const QStringList batch = toFetch_.mid(0, kMultigetBatch);
    toFetch_ = toFetch_.mid(batch.size());
    QStringList paths;
    for (const QString& name : batch) {
        paths << memberPath(name);
    }
    send("REPORT", account_.collection, MultigetBody(paths),
         {{"Depth", "1"}, {"Content-Type", kXml}}, [this, batch](const DavReply& reply) {
             readMultistatus(reply, [this, batch](const Multistatus& parsed) {
                 QSet<QString> answered;
                 std::vector<Fetched> read;
                 for (const DavResponse& r : parsed.responses) {
                     const QString name = memberName(r.href);
                     // Responses for names not asked for, and repeated ones, are passed over. That
                     // includes the collection itself, whose name is empty.
                     if (!batch.contains(name) || answered.contains(name)) {
                         continue;
                     }
                     answered.insert(name);
                     // Deleted between the listing and this fetch. It is a removal if the last
                     // sync knew it, and otherwise nothing to us.
                     if (r.status == 404) {
                         if (baseIndex().ByHref(name.toStdString())) {
                             changes_.removed.push_back(name.toStdString());
                         }
                         continue;
                     }
                     read.push_back({name, r.etag, r.calendarData});
                 }
                 // A name left without an answer must stop the run. The new sync token would
                 // already cover that change, so if it were skipped here the next run would not
                 // hear of it.
                 for (const QString& name : batch) {
                     if (!answered.contains(name)) {
                         fail(QStringLiteral("сервер не прислал событие %1").arg(name));
                         return;
                     }
                 }
                 readEvents(std::move(read), [this, batch](std::vector<ServerEvent> events) {
                     for (ServerEvent& e : events) {
                         changes_.changed.push_back(std::move(e));
                     }
                     // Counts the whole batch, with those found deleted, so that the progress
                     // reaches the total.
                     fetched_ += static_cast<int>(batch.size());
                     emit Progress(QStringLiteral("Синхронизация: получено %1 из %2")
                                       .arg(fetched_)
                                       .arg(toFetchTotal_));
                     fetchBatch();
                 });
             });
         });
}

// Plans from the base, the book and the collected changes, then sorts the requests: some are
// dropped as local only, some wait in copies_ for the server's text, the others go to writes_ with
// their text ready. Nothing is written before the copies are in.
void CalendarSyncJob::decide() {
    plan_ = PlanSync(base_, book_, binding_, changes_, uidFor, series_);
    const ServerRemovals removals = CountServerRemovals(plan_);
    if (RemovalsNeedAsking(removals)) {
        // Without a callback to ask, the answer is no and the events are kept.
        const bool remove = askRemovals_ && askRemovals_(removals.removing);
        if (done_) {
            return;  // cancelled while the question was open
        }
        if (!remove) {
            KeepServerRemovals(plan_, uidFor);
        }
    }
    // Runs parallel to the decisions: texts_[i] is the body for decision i and stays empty for a
    // removal.
    texts_.assign(plan_.decisions.size(), {});
    for (std::size_t i = 0; i < plan_.decisions.size(); ++i) {
        if (!plan_.decisions[i].request) {
            continue;
        }
        if (readOnly_) {
            keepLocal(i);
            continue;
        }
        if (needsCopy(plan_.decisions[i])) {
            copies_.push_back(i);
            continue;
        }
        if (prepareText(i)) {
            writes_.push_back(i);
        }
    }
    fetchCopies();
}

// Fetches the missing copies one after another and moves to writeNext after the last. A lost
// connection ends the run, while a refusal of one copy sets just that event aside.
void CalendarSyncJob::fetchCopies() {
    if (done_) {
        return;
    }
    if (nextCopy_ == copies_.size()) {
        writeNext();
        return;
    }
    const std::size_t decision = copies_[nextCopy_++];
    const QString name = QString::fromStdString(plan_.decisions[decision].request->href);
    emit Progress(QStringLiteral("Синхронизация: чтение события %1 из %2")
                      .arg(nextCopy_)
                      .arg(copies_.size()));
    send("GET", memberUrl(name), {}, {}, [this, decision](const DavReply& reply) {
        if (!reply.failure.isEmpty()) {
            fail(reply.failure);
            return;
        }
        EventDecision& d = plan_.decisions[decision];
        if (reply.status == 200) {
            d.outcomes[d.requestFor].event.serverCopy = reply.body.toStdString();
        } else if (reply.status != 404 && reply.status != 410) {
            // Without its copy the edit would write a bare shape over what the other client
            // keeps there: it waits here for the next run.
            keepRefused(decision, reply);
            fetchCopies();
            return;
        }
        // Gone meanwhile: the write's precondition fails and the event is decided again.
        if (prepareText(decision)) {
            // Queued only if there is a text to send; prepareText has already dropped the request
            // otherwise.
            writes_.push_back(decision);
        }
        fetchCopies();
    });
}

// Builds the body for one decision. False means that no text could be made: the request is
// dropped, counted in unsendable_, and must not be written. A removal has no body and is always
// ready.
bool CalendarSyncJob::prepareText(std::size_t decision) {
    const EventDecision& d = plan_.decisions[decision];
    const SyncRequest& q = *d.request;
    if (q.kind == SyncRequest::Kind::Remove) {
        return true;
    }
    if (texts_.size() < plan_.decisions.size()) {
        texts_.resize(plan_.decisions.size());
    }
    // One branch is a temporary, so copy names a string of its own whose life the reference
    // extends. It stays valid whatever happens to the plan below.
    const std::string& copy =
        q.kind == SyncRequest::Kind::Update && d.requestFor < d.outcomes.size()
            ? d.outcomes[d.requestFor].event.serverCopy
            : std::string();
    std::string text;
    // The order matters. A whole series is written out new; changed occurrences are worked into
    // the server's text; a plain event of another client is edited over its copy, which keeps what
    // that client stored there.
    if (q.series) {
        text = SeriesCalendarText(*q.series, q.uid, clock_(), lead_);
    } else if (!q.occurrences.empty()) {
        std::vector<OccurrenceChange> changes;
        for (const auto& [was, becomes] : q.occurrences) {
            changes.push_back({was, becomes});
        }
        text = SeriesWithChanges(copy, changes, clock_());
    } else if (!copy.empty() && !madeHere(q.uid)) {
        text = EditedServerCopy(copy, q.before, q.record, clock_());
    }
    // The plain shape is for single events only. If changed occurrences could not be worked into
    // the series, a lone event written in its place would replace the whole series, so the text
    // stays empty and the request is dropped.
    if (text.empty() && q.occurrences.empty() && !q.series) {
        text = EventCalendarText(q.record, q.uid, clock_(), lead_);
    }
    texts_[decision] = QByteArray::fromStdString(text);
    if (texts_[decision].isEmpty()) {
        DropRequest(plan_, decision);
        ++unsendable_;
        return false;
    }
    return true;
}

void CalendarSyncJob::keepLocal(std::size_t decision) {
    DropRequest(plan_, decision);
    ++keptLocal_;
}

// Fills the free slots up to kParallelWrites. A finished write gives its slot back and calls this
// again. Only when nothing is in flight and the queue is used up does the run go on to
// confirmToken, so the token is not checked while writes are pending.
void CalendarSyncJob::writeNext() {
    if (done_) {
        return;
    }
    while (writing_ < kParallelWrites && nextWrite_ < writes_.size()) {
        ++writing_;
        write(writes_[nextWrite_++]);
    }
    if (writing_ == 0 && nextWrite_ == writes_.size()) {
        confirmToken();
    }
}

void CalendarSyncJob::write(std::size_t decision) {
    // A copy, because the callback needs the request as it was sent, while the plan's own is
    // confirmed, dropped or decided again in the meantime.
    const SyncRequest q = *plan_.decisions[decision].request;
    const QString name = QString::fromStdString(q.href);
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray verb = "PUT";
    QByteArray body;
    if (q.kind == SyncRequest::Kind::Remove) {
        verb = "DELETE";
        // The server deletes only the version we know. If another client changed it since, the
        // answer is 412 and the event is decided again.
        headers.append(
            qMakePair(QByteArray("If-Match"), QByteArray(QByteArray::fromStdString(q.ifMatch))));
    } else {
        body = texts_[decision];
        headers.append(qMakePair(QByteArray("Content-Type"), QByteArray(kCalendar)));
        if (q.kind == SyncRequest::Kind::Create) {
            // Creates only where nothing exists yet, so a resource that already has this name is
            // not overwritten.
            headers.append(qMakePair(QByteArray("If-None-Match"), QByteArray("*")));
        } else {
            headers.append(qMakePair(QByteArray("If-Match"),
                                     QByteArray(QByteArray::fromStdString(q.ifMatch))));
        }
    }
    send(verb, memberUrl(name), body, headers, [this, decision, q, name](const DavReply& reply) {
        if (!reply.failure.isEmpty()) {
            fail(reply.failure);
            return;
        }
        // A 404 to a DELETE is the state that was wanted, so it counts as done.
        const bool goneAlready = q.kind == SyncRequest::Kind::Remove && reply.status == 404;
        if (reply.status / 100 == 2 || goneAlready) {
            ConfirmRequest(plan_, decision, reply.etag.toStdString());
            if (q.kind == SyncRequest::Kind::Remove) {
                removedHere_.insert(name);
            } else {
                // Kept for confirmToken, which compares it with the ETag the server lists
                // afterwards. It may be empty if the server sent none.
                writtenEtags_.insert(name, reply.etag);
                EventDecision& d = plan_.decisions[decision];
                if (d.requestFor < d.outcomes.size() && !madeHere(q.uid)) {
                    // What we wrote is the server's copy now.
                    d.outcomes[d.requestFor].event.serverCopy = texts_[decision].toStdString();
                }
            }
            ++written_;
            emit Progress(QStringLiteral("Синхронизация: записано %1 из %2")
                              .arg(written_)
                              .arg(writes_.size()));
            --writing_;
            writeNext();
            return;
        }
        // The slot stays taken: writing_ is not lowered until the conflict is settled, so
        // writeNext cannot think the run finished meanwhile.
        if (reply.status == 412) {
            refetchAfterConflict(decision);
            return;
        }
        if (reply.status == 403) {
            // The calendar is read-only to us after all: the rest of the run goes on.
            keepLocal(decision);
            --writing_;
            writeNext();
            return;
        }
        if (RefusedForThisEvent(reply.status)) {
            keepRefused(decision, reply);
            --writing_;
            writeNext();
            return;
        }
        // What is left concerns the account or the connection, such as 401, 407 or a redirect, and
        // further writes would meet the same.
        fail(HttpStatusText(reply.status));
    });
}

// Sets one event aside with the server's reason for the user. Record and reason are gathered
// first, as DropRequest takes the request away.
void CalendarSyncJob::keepRefused(std::size_t decision, const DavReply& reply) {
    const EventDecision& d = plan_.decisions[decision];
    EventRecord record = d.request->record;
    // A removal may carry no record, so the event is then shown by the first record of the last
    // sync.
    if (record.empty() && d.base && !d.base->records.empty()) {
        record = d.base->records.front();
    }
    QString reason = HttpStatusText(reply.status);
    if (const QString words = ServerWords(reply.body); !words.isEmpty()) {
        reason += QStringLiteral(" («%1»)").arg(words);
    }
    refused_.push_back({std::move(record), std::move(reason)});
    DropRequest(plan_, decision);
}

// Reads the version that stood in the way and has the plan decide this event again from it. The
// new decision may be another write, which can meet 412 once more and come back here, or no write
// at all.
void CalendarSyncJob::refetchAfterConflict(std::size_t decision) {
    const QString name = QString::fromStdString(plan_.decisions[decision].request->href);
    send("GET", memberUrl(name), {}, {}, [this, decision, name](const DavReply& reply) {
        if (!reply.failure.isEmpty()) {
            fail(reply.failure);
            return;
        }
        auto retry = [this, decision](std::optional<ServerEvent> now) {
            // False means there is no further attempt to make, and the run ends with the 412
            // itself.
            if (!RetryAfterPreconditionFailed(plan_, decision, now, uidFor)) {
                fail(HttpStatusText(412));
                return;
            }
            const auto& request = plan_.decisions[decision].request;
            if (request) {
                prepareText(decision);
            }
            // Tested again because prepareText may have dropped the request. Without one, the slot
            // is given back here, as no write will do it.
            if (request) {
                write(decision);
            } else {
                --writing_;
                writeNext();
            }
        };
        if (reply.status == 200) {
            readEvents({{name, reply.etag, reply.body}}, [retry](std::vector<ServerEvent> events) {
                // One item went in, so exactly one event comes out and front exists, even when its
                // text could not be read.
                retry(std::move(events.front()));
            });
        } else if (reply.status == 404 || reply.status == 410) {
            // Gone from the server, which the plan is told by an empty value and not by an event
            // without records.
            retry(std::nullopt);
        } else {
            fail(HttpStatusText(reply.status));
        }
    });
}

// After our writes the planned token is older than the server's state, and the next run would be
// told of our own changes. This asks what happened since that token and moves to the newer one
// only if the list holds nothing but our writes.
void CalendarSyncJob::confirmToken() {
    const bool wrote = !writtenEtags_.isEmpty() || !removedHere_.isEmpty();
    if (wrote) {
        // A tag read before our writes would let the next run skip them, and then miss a
        // collection reset that brings the tag back to an old value.
        plan_.ctag.clear();
    }
    if (!wrote || plan_.syncToken.empty()) {
        succeed();
        return;
    }
    send("REPORT", account_.collection,
         SyncCollectionBody(QByteArray::fromStdString(plan_.syncToken)), {{"Content-Type", kXml}},
         [this](const DavReply& reply) {
             if (!reply.failure.isEmpty() || reply.status != 207) {
                 succeed();  // the next run starts from the older token: slower, never wrong
                 return;
             }
             QString why;
             const auto parsed = ParseMultistatus(reply.body, &why);
             if (!parsed || parsed->syncToken.isEmpty()) {
                 succeed();
                 return;
             }
             for (const DavResponse& r : parsed->responses) {
                 const QString name = memberName(r.href);
                 if (name.isEmpty()) {
                     continue;
                 }
                 // A write answered without an ETag cannot be told from another client's write
                 // after it: only the ETag our write got proves the version listed is ours.
                 const QByteArray written = writtenEtags_.value(name);
                 // A listed deletion has to be one we made, and a listed version must carry the
                 // ETag our PUT received. If we wrote a.ics and got "5", then a.ics with "5"
                 // passes, while a.ics with "6" or an unknown b.ics keeps the older token.
                 const bool ours = r.status == 404 ? removedHere_.contains(name)
                                                   : !written.isEmpty() && written == r.etag;
                 if (!ours) {
                     succeed();  // someone else may have written meanwhile: the next run reads it
                     return;
                 }
             }
             // Our writes only: the new token covers them.
             plan_.syncToken = parsed->syncToken.toStdString();
             succeed();
         });
}

// The first ending wins: several writes may fail at about the same time, but Finished is emitted
// once. done_ is set before Abort and the signal, so whatever they set off finds the run already
// closed.
void CalendarSyncJob::fail(const QString& failure) {
    if (done_) {
        return;
    }
    done_ = true;
    stopReading_->cancel.store(true);
    client_->Abort();
    emit Finished(false, failure);
}

// Also the end of runs in which some events were kept local, refused or unsendable; those are told
// by their own counts and lists, not by Finished.
void CalendarSyncJob::succeed() {
    if (done_) {
        return;
    }
    done_ = true;
    emit Finished(true, {});
}

}  // namespace orvenda
