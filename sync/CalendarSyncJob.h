#pragma once
// One two-way sync of EventList with a calendar collection, run over the network without
// blocking anything: read what changed there, decide with the sync rule, write what changed
// here. Nothing of EventList or the state changes until the whole run has succeeded; then the
// caller applies the plan.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/CalendarSync.h"
#include "core/EventBook.h"
#include "core/ReminderLead.h"
#include "exchange/ICalendar.h"
#include "platform/Clock.h"
#include "sync/DavXml.h"

namespace orvenda {

class DavClient;
struct DavReply;
struct DavResponse;

struct CalendarAccount {
    QUrl collection;  // the calendar collection; a final "/" is added when missing
    QString user;
    QString password;
};

// The collection URL as we use it: with a final "/", so member names resolve inside it.
QUrl CollectionUrl(const QString& typed);

// What the PROPFIND of the collection tells: a calendar that takes events, or why not.
struct CalendarCheck {
    bool ok = false;
    QString failure;      // Russian, when not ok
    QString displayName;  // the calendar's name, when it has one
    QByteArray ctag, syncToken;
    bool readOnly = false;  // the server says the user may not write here
};
// Reads the answer to the collection PROPFIND (Depth 0).
CalendarCheck ReadCalendarCheck(const DavReply& reply, const QUrl& collection);

// PROPFIND of the collection alone ("Проверить"); done runs once from the event loop.
void CheckCalendar(DavClient& client, const CalendarAccount& account,
                   std::function<void(const CalendarCheck&)> done);

class CalendarSyncJob final : public QObject {
    Q_OBJECT
  public:
    // book and binding are read when the server's changes are in, and must outlive the job
    // (or the job be cancelled first).
    CalendarSyncJob(CalendarAccount account, SyncState base, const EventBook& book,
                    const SyncBinding& binding, ClockFn clock, QObject* parent = nullptr);
    ~CalendarSyncJob() override;

    // Its own connection, whose limits tests and the benchmark set before Start.
    DavClient& Client() { return *client_; }
    void Start();
    // Stops at once; finished is not sent.
    void Cancel();
    // Asked, from the event loop, before a run removes here most of what the server removed
    // ("Да": true). Without a question the records are kept and go back to the server.
    void SetRemovalQuestion(std::function<bool(int events)> ask) { askRemovals_ = std::move(ask); }
    // The early reminder's lead, which the alarm of each event written here carries.
    void SetReminderLead(const ReminderSpan& lead) { lead_ = lead; }
    // The list's series, each synced as one event; read with the book, and as long.
    void SetSeries(const SeriesList* series) { series_ = series; }
    // The list and its series are as the last good sync of this state left them: when the
    // server says nothing changed either, the run decides nothing and NothingChanged holds.
    void SetListUnchanged(bool unchanged) { listUnchanged_ = unchanged; }
    // After finished(true): neither side changed, and the state stands as it was (no plan to
    // apply).
    bool NothingChanged() const { return nothingChanged_; }

    // After finished(true): the decided and confirmed plan, for ApplyPlan.
    SyncPlan& Plan() { return plan_; }
    // Records this run could not write (a date or time that does not convert).
    int Unsendable() const { return unsendable_; }
    // Local changes not sent because the calendar is read-only for the user.
    int KeptLocal() const { return keptLocal_; }
    // A write the server refused for that one event (a 4xx or 5xx of its own): the change stays
    // here, the run goes on with the others, and the next run sends it again.
    struct RefusedWrite {
        EventRecord record;  // what was to be written; for a removal, what was removed here
        QString reason;      // the status as the program says it, and the server's own words
    };
    const std::vector<RefusedWrite>& Refused() const { return refused_; }
    // Requests sent, for the benchmark and the tests.
    int RequestsSent() const { return requestsSent_; }
    // Records of the events read this run whose TZID named no known zone (taken as local time),
    // and events whose repeat rule was given up (taken at their start alone).
    int UnknownZone() const;
    int NotExpanded() const;

    // Reads one resource's calendar data into records; run off the window's thread, so it reads
    // nothing of the job. ImportCalendarText unless a test gives another.
    using Reader =
        std::function<ImportResult(std::string_view text, Moment now, const ImportLimits& limits)>;
    void SetReader(Reader reader) { reader_ = std::move(reader); }

    // How many members one calendar-multiget asks for, and how many writes run at once.
    static constexpr int kMultigetBatch = 500;
    static constexpr int kParallelWrites = 4;
    // The copies of other clients' events kept in the state: each, and all of one run.
    // Past either bound the copy is not kept, and an edit of that event fetches it first.
    static constexpr qsizetype kLargestKeptCopy = 64 << 10;
    static constexpr qsizetype kKeptCopiesBytes = 32 << 20;
    // For tests: a smaller bound of all the copies one run keeps.
    void SetKeptCopiesBytes(qsizetype bytes) { keptCopiesBound_ = bytes; }

  signals:
    void Progress(const QString& text);
    void Finished(bool ok, const QString& failure);

  private:
    void listChanges(const CalendarCheck& check);
    void syncCollection();
    void listAll();
    void queryAll();
    void propfindAll();
    void fetchChanged(QStringList names);
    void fetchBatch();
    void decide();
    // The copies of other clients' events to be edited that the state does not hold, each
    // fetched before its edit is made over it; then the writes.
    void fetchCopies();
    void writeNext();
    void write(std::size_t decision);
    void refetchAfterConflict(std::size_t decision);
    // After our writes: the token that covers them, when nobody else wrote meanwhile.
    void confirmToken();
    // The iCalendar text of decisions[decision]'s request, made once; false when the record
    // does not convert and the request was dropped.
    bool prepareText(std::size_t decision);
    // A write the calendar refuses to this user: the change stays here.
    void keepLocal(std::size_t decision);
    // A write the server refused for this event alone: the change stays here, named.
    void keepRefused(std::size_t decision, const DavReply& reply);
    // The multistatus of a 207 answer, parsed in a worker, for then on the job's thread (unless
    // the run has ended meanwhile); otherwise, or when it does not parse, the run fails.
    void readMultistatus(const DavReply& reply, std::function<void(const Multistatus&)> then);
    void fail(const QString& failure);
    void succeed();

    QUrl memberUrl(const QString& name) const;
    QString memberPath(const QString& name) const;
    // The member name of an href of the collection; empty for the collection itself.
    QString memberName(const QString& href) const;
    struct Fetched {
        QString name;
        QByteArray etag, data;
    };
    // Reads the calendar data of the resources in a worker, so the window goes on painting and
    // ticking; then, back on the job's thread and unless the run has ended meanwhile, gives the
    // events in the order of items.
    void readEvents(std::vector<Fetched> items, std::function<void(std::vector<ServerEvent>)> then);
    ServerEvent readEvent(const Fetched& item, std::optional<ImportResult>& read);
    void send(const QByteArray& verb, const QUrl& url, const QByteArray& body,
              QList<QPair<QByteArray, QByteArray>> headers,
              std::function<void(const DavReply&)> done);

    DavClient* client_;
    CalendarAccount account_;
    SyncState base_;
    // Built at the first listing: a sync with nothing changed never needs it.
    const SyncIndex& baseIndex();
    std::optional<SyncIndex> baseIndex_;
    const EventBook& book_;
    const SyncBinding& binding_;
    ClockFn clock_;
    ServerChanges changes_;
    QStringList toFetch_;
    int fetched_ = 0;
    int toFetchTotal_ = 0;
    SyncPlan plan_;
    std::vector<std::size_t> writes_;  // decisions with a request, in order
    std::size_t nextWrite_ = 0;
    std::vector<std::size_t> copies_;  // decisions whose event's copy is fetched first
    std::size_t nextCopy_ = 0;
    qsizetype keptCopiesBound_ = kKeptCopiesBytes;
    int writing_ = 0;
    int written_ = 0;
    int unsendable_ = 0;
    ReminderSpan lead_ = kDefaultLead;
    int keptLocal_ = 0;
    bool listUnchanged_ = false;
    bool nothingChanged_ = false;
    std::vector<RefusedWrite> refused_;
    qsizetype keptCopyBytes_ = 0;
    int requestsSent_ = 0;
    bool readOnly_ = false;
    bool done_ = false;
    std::function<bool(int)> askRemovals_;
    Reader reader_;
    // Set when the run ends: a worker still reading stops within the resource it reads, so
    // neither a cancel nor the program's end waits for a batch of slow resources.
    std::shared_ptr<ImportProgress> stopReading_ = std::make_shared<ImportProgress>();
    // By member read: its records with an unknown zone, and whether its rule was given up. A
    // member read again after a conflict counts once.
    QHash<QString, QPair<int, int>> bent_;
    const SeriesList* series_ = nullptr;
    std::vector<QByteArray> texts_;            // by decision: what its request writes
    QHash<QString, QByteArray> writtenEtags_;  // member written by this run: its new ETag
    QSet<QString> removedHere_;                // members this run removed
};

}  // namespace orvenda
