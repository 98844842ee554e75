#pragma once
// HTTP for a calendar server: asynchronous (the window never waits on the network), every
// answer size-limited, every wait bounded, certificate errors never ignored, the password sent
// only to the calendar's own origin.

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
    QByteArray etag;  // the ETag header
    QString failure;  // why no answer came (Russian), empty when one did
};

class DavClient final : public QObject {
    Q_OBJECT
  public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    using Done = std::function<void(const DavReply&)>;

    explicit DavClient(QObject* parent = nullptr);
    ~DavClient() override;

    void SetAccount(const QString& user, const QString& password);
    // An answer larger than this is refused, and so is one that stays silent this long.
    void SetLimits(qint64 maxBodyBytes, int silenceMs);
    qint64 MaxBodyBytes() const { return maxBody_; }

    // done runs once, later, from the event loop; never after Abort.
    void Send(const QByteArray& verb, const QUrl& url, const QByteArray& body,
              const Headers& headers, Done done);
    // Drops every request in flight; their done callbacks do not run.
    void Abort();
    int InFlight() const { return inFlight_; }

  private:
    // Forgets a reply: its callbacks never run after this.
    void finish(QNetworkReply* reply);

    QNetworkAccessManager* network_ = nullptr;
    QByteArray authorization_;
    qint64 maxBody_ = 64ll << 20;
    int silenceMs_ = 30000;
    int inFlight_ = 0;
    QList<QNetworkReply*> pending_;
};

// The failure texts for the HTTP statuses a sync cannot go on after (Russian).
QString HttpStatusText(int status);

}  // namespace orvenda
