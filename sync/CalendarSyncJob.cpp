#include "sync/CalendarSyncJob.h"

#include <QSet>
#include <exception>
#include <string_view>

#include "exchange/ICalendar.h"
#include "sync/DavClient.h"
#include "sync/DavXml.h"

namespace orvenda {

namespace {

const QByteArray kXml = "application/xml; charset=utf-8";
const QByteArray kCalendar = "text/calendar; charset=utf-8";

std::string uidFor(const EventRecord& record, int rank) {
    return RecordUid(record, static_cast<std::size_t>(rank));
}

QString collectionPath(const QUrl& collection) {
    return collection.path(QUrl::FullyEncoded);
}

// The response of a multistatus that speaks of the collection itself.
const DavResponse* collectionResponse(const Multistatus& m, const QUrl& collection) {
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

QString unreadable(const QString& why) {
    return QStringLiteral("не удалось прочитать ответ сервера: %1").arg(why);
}

}  // namespace

QUrl CollectionUrl(const QString& typed) {
    QUrl url(typed.trimmed(), QUrl::StrictMode);
    if (url.isValid() && !url.path().endsWith(u'/')) {
        url.setPath(url.path(QUrl::FullyEncoded) + u'/', QUrl::StrictMode);
    }
    return url;
}

CalendarCheck ReadCalendarCheck(const DavReply& reply, const QUrl& collection) {
    CalendarCheck check;
    if (!reply.failure.isEmpty()) {
        check.failure = reply.failure;
        return check;
    }
    if (reply.status != 207) {
        check.failure =
            reply.status == 401 || reply.status == 403 || reply.status == 404 || reply.status >= 500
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
    if (self->hasComponentSet && !self->components.contains(QStringLiteral("VEVENT"))) {
        check.failure = QStringLiteral("календарь по этому адресу не принимает события (VEVENT)");
        return check;
    }
    check.ok = true;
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

CalendarSyncJob::~CalendarSyncJob() {
    client_->Abort();
}

void CalendarSyncJob::Start() {
    emit Progress(QStringLiteral("Синхронизация: чтение календаря..."));
    ++requestsSent_;
    CheckCalendar(*client_, account_, [this](const CalendarCheck& check) {
        if (!check.ok) {
            fail(check.failure);
            return;
        }
        listChanges(check);
    });
}

void CalendarSyncJob::Cancel() {
    done_ = true;
    client_->Abort();
}

void CalendarSyncJob::send(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                           QList<QPair<QByteArray, QByteArray>> headers,
                           std::function<void(const DavReply&)> done) {
    ++requestsSent_;
    client_->Send(verb, url, body, headers, std::move(done));
}

QUrl CalendarSyncJob::memberUrl(const QString& name) const {
    return QUrl::fromEncoded(account_.collection.toEncoded() + QUrl::toPercentEncoding(name),
                             QUrl::StrictMode);
}

QString CalendarSyncJob::memberPath(const QString& name) const {
    return collectionPath(account_.collection) + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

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

ServerEvent CalendarSyncJob::readEvent(const QString& name, const QByteArray& etag,
                                       const QByteArray& data) {
    ServerEvent event;
    event.href = name.toStdString();
    event.etag = etag.toStdString();
    try {
        ImportResult read =
            ImportCalendarText(std::string_view(data.constData(), data.size()), clock_());
        event.records = std::move(read.records);
        event.repeating = read.counts.fromRepeats > 0;
        if (!read.uids.empty()) {
            event.uid = read.uids.front();
        }
    } catch (const std::exception&) {
        // Kept as an event the list cannot show, so it is neither fetched again nor touched.
        event.records.clear();
    }
    return event;
}

void CalendarSyncJob::listChanges(const CalendarCheck& check) {
    changes_.ctag = check.ctag.toStdString();
    changes_.syncToken = check.syncToken.toStdString();
    const bool known = !base_.events.empty() || !base_.syncToken.empty() || !base_.ctag.empty();
    if (known &&
        ((!check.syncToken.isEmpty() && changes_.syncToken == base_.syncToken) ||
         (check.syncToken.isEmpty() && !check.ctag.isEmpty() && changes_.ctag == base_.ctag))) {
        decide();  // nothing changed there since the last sync
        return;
    }
    if (!base_.syncToken.empty() && !check.syncToken.isEmpty()) {
        syncCollection();
    } else {
        listAll();
    }
}

std::optional<Multistatus> CalendarSyncJob::readMultistatus(const DavReply& reply) {
    if (!reply.failure.isEmpty() || reply.status != 207) {
        fail(reply.failure.isEmpty() ? HttpStatusText(reply.status) : reply.failure);
        return std::nullopt;
    }
    QString why;
    auto parsed = ParseMultistatus(reply.body, &why);
    if (!parsed) {
        fail(unreadable(why));
    }
    return parsed;
}

void CalendarSyncJob::syncCollection() {
    send("REPORT", account_.collection,
         SyncCollectionBody(QByteArray::fromStdString(base_.syncToken)), {{"Content-Type", kXml}},
         [this](const DavReply& reply) {
             if (reply.failure.isEmpty() && reply.status != 207 && reply.status != 401) {
                 listAll();  // a token the server no longer knows, or no such report
                 return;
             }
             const auto parsed = readMultistatus(reply);
             if (!parsed) {
                 return;
             }
             QStringList names;
             for (const DavResponse& r : parsed->responses) {
                 const QString name = memberName(r.href);
                 if (name.isEmpty()) {
                     continue;
                 }
                 const SyncedEvent* known = base_.Find(name.toStdString());
                 if (r.status == 404) {
                     if (known) {
                         changes_.removed.push_back(name.toStdString());
                     }
                 } else if (!known || known->etag != r.etag.toStdString() || r.etag.isEmpty()) {
                     names << name;
                 }
             }
             if (!parsed->syncToken.isEmpty()) {
                 changes_.syncToken = parsed->syncToken.toStdString();
             }
             fetchChanged(names);
         });
}

void CalendarSyncJob::listAll() {
    send("PROPFIND", account_.collection, EtagPropfindBody(),
         {{"Depth", "1"}, {"Content-Type", kXml}}, [this](const DavReply& reply) {
             const auto parsed = readMultistatus(reply);
             if (!parsed) {
                 return;
             }
             QStringList names;
             QSet<QString> present;
             for (const DavResponse& r : parsed->responses) {
                 const QString name = memberName(r.href);
                 if (name.isEmpty() || r.isCollection) {
                     continue;
                 }
                 present.insert(name);
                 const SyncedEvent* known = base_.Find(name.toStdString());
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
}

void CalendarSyncJob::fetchChanged(QStringList names) {
    toFetch_ = std::move(names);
    toFetchTotal_ = static_cast<int>(toFetch_.size());
    fetched_ = 0;
    fetchBatch();
}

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
             const auto parsed = readMultistatus(reply);
             if (!parsed) {
                 return;
             }
             QSet<QString> answered;
             for (const DavResponse& r : parsed->responses) {
                 const QString name = memberName(r.href);
                 if (!batch.contains(name) || answered.contains(name)) {
                     continue;
                 }
                 answered.insert(name);
                 if (r.status == 404) {
                     if (base_.Find(name.toStdString())) {
                         changes_.removed.push_back(name.toStdString());
                     }
                     continue;
                 }
                 changes_.changed.push_back(readEvent(name, r.etag, r.calendarData));
             }
             for (const QString& name : batch) {
                 if (!answered.contains(name)) {
                     fail(QStringLiteral("сервер не прислал событие %1").arg(name));
                     return;
                 }
             }
             fetched_ += static_cast<int>(batch.size());
             emit Progress(QStringLiteral("Синхронизация: получено %1 из %2")
                               .arg(fetched_)
                               .arg(toFetchTotal_));
             fetchBatch();
         });
}

void CalendarSyncJob::decide() {
    plan_ = PlanSync(base_, book_, binding_, changes_, uidFor);
    const Moment now = clock_();
    for (std::size_t i = 0; i < plan_.decisions.size(); ++i) {
        const auto& request = plan_.decisions[i].request;
        if (!request) {
            continue;
        }
        if (request->kind != SyncRequest::Kind::Remove &&
            EventCalendarText(request->record, request->uid, now).empty()) {
            DropRequest(plan_, i);
            ++unsendable_;
            continue;
        }
        writes_.push_back(i);
    }
    writeNext();
}

void CalendarSyncJob::writeNext() {
    if (done_) {
        return;
    }
    while (writing_ < kParallelWrites && nextWrite_ < writes_.size()) {
        ++writing_;
        write(writes_[nextWrite_++]);
    }
    if (writing_ == 0 && nextWrite_ == writes_.size()) {
        succeed();
    }
}

void CalendarSyncJob::write(std::size_t decision) {
    const SyncRequest q = *plan_.decisions[decision].request;
    const QString name = QString::fromStdString(q.href);
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray verb = "PUT";
    QByteArray body;
    if (q.kind == SyncRequest::Kind::Remove) {
        verb = "DELETE";
        headers.append(
            qMakePair(QByteArray("If-Match"), QByteArray(QByteArray::fromStdString(q.ifMatch))));
    } else {
        body = QByteArray::fromStdString(EventCalendarText(q.record, q.uid, clock_()));
        headers.append(qMakePair(QByteArray("Content-Type"), QByteArray(kCalendar)));
        if (q.kind == SyncRequest::Kind::Create) {
            headers.append(qMakePair(QByteArray("If-None-Match"), QByteArray("*")));
        } else {
            headers.append(qMakePair(QByteArray("If-Match"),
                                     QByteArray(QByteArray::fromStdString(q.ifMatch))));
        }
    }
    send(verb, memberUrl(name), body, headers, [this, decision, q](const DavReply& reply) {
        if (!reply.failure.isEmpty()) {
            fail(reply.failure);
            return;
        }
        const bool goneAlready = q.kind == SyncRequest::Kind::Remove && reply.status == 404;
        if (reply.status / 100 == 2 || goneAlready) {
            ConfirmRequest(plan_, decision, reply.etag.toStdString());
            ++written_;
            emit Progress(QStringLiteral("Синхронизация: записано %1 из %2")
                              .arg(written_)
                              .arg(writes_.size()));
            --writing_;
            writeNext();
            return;
        }
        if (reply.status == 412) {
            refetchAfterConflict(decision);
            return;
        }
        fail(HttpStatusText(reply.status));
    });
}

void CalendarSyncJob::refetchAfterConflict(std::size_t decision) {
    const QString name = QString::fromStdString(plan_.decisions[decision].request->href);
    send("GET", memberUrl(name), {}, {}, [this, decision, name](const DavReply& reply) {
        if (!reply.failure.isEmpty()) {
            fail(reply.failure);
            return;
        }
        std::optional<ServerEvent> now;
        if (reply.status == 200) {
            now = readEvent(name, reply.etag, reply.body);
        } else if (reply.status != 404 && reply.status != 410) {
            fail(HttpStatusText(reply.status));
            return;
        }
        if (!RetryAfterPreconditionFailed(plan_, decision, now, uidFor)) {
            fail(HttpStatusText(412));
            return;
        }
        const auto& request = plan_.decisions[decision].request;
        if (request && request->kind != SyncRequest::Kind::Remove &&
            EventCalendarText(request->record, request->uid, clock_()).empty()) {
            DropRequest(plan_, decision);
            ++unsendable_;
        }
        if (request) {
            write(decision);
        } else {
            --writing_;
            writeNext();
        }
    });
}

void CalendarSyncJob::fail(const QString& failure) {
    if (done_) {
        return;
    }
    done_ = true;
    client_->Abort();
    emit Finished(false, failure);
}

void CalendarSyncJob::succeed() {
    if (done_) {
        return;
    }
    done_ = true;
    emit Finished(true, {});
}

}  // namespace orvenda
