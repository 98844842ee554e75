#pragma once
// HTTP for a calendar server: asynchronous (the window never waits on the network), every
// answer size-limited (the connection closed at the cap), every request ended by a silence timer
// and an overall deadline, certificate errors never ignored, the password sent only to the
// calendar's own origin.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace orvenda {

struct DavReply {
    int status = 0;  // the HTTP status; 0 when no whole answer came
    QByteArray body;
    QByteArray etag;        // the ETag header
    QString failure;        // why no answer came (Russian), empty when one did
    bool tooLarge = false;  // the failure is the size cap
    bool cut = false;       // the failure is an answer that did not come whole
};

class DavClient final : public QObject {
    Q_OBJECT
  public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    using Done = std::function<void(const DavReply&)>;

    explicit DavClient(QObject* parent = nullptr);
    ~DavClient() override;

    void SetAccount(const QString& user, const QString& password);
    // An answer larger than this is refused, and so is one that stays silent silenceMs, or
    // that is not whole deadlineMs after the request went out (0 keeps the deadline as it is).
    void SetLimits(qint64 maxBodyBytes, int silenceMs, int deadlineMs = 0);
    qint64 MaxBodyBytes() const { return maxBody_; }

    // A trickle of bytes resets the silence timer; this ends it all the same.
    static constexpr int kDefaultDeadlineMs = 120000;

    // done runs once, later, from the event loop; never after Abort.
    void Send(const QByteArray& verb, const QUrl& url, const QByteArray& body,
              const Headers& headers, Done done);
    // Drops every request in flight; their done callbacks do not run.
    void Abort();

  private:
    // Forgets a reply: its callbacks never run after this.
    void finish(QNetworkReply* reply);
    // A fresh manager for what comes next; the old one, with every connection it holds, is the
    // caller's to delete.
    QNetworkAccessManager* newNetwork();

    QNetworkAccessManager* network_ = nullptr;
    QByteArray authorization_;
    qint64 maxBody_ = 64ll << 20;
    int silenceMs_ = 30000;
    int deadlineMs_ = kDefaultDeadlineMs;
    QList<QNetworkReply*> pending_;
};

// The failure texts for the HTTP statuses a sync cannot go on after (Russian).
QString HttpStatusText(int status);

}  // namespace orvenda
