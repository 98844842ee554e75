#include "sync/DavClient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>
#include <optional>

namespace orvenda {

namespace {

constexpr qint64 kReadBufferBytes = 1 << 20;

// Doubles as a marker: the finished handler sets tooLarge by comparing the failure with this text,
// so a size refusal has to take its words from here.
QString tooLargeText() {
    return QStringLiteral("ответ сервера слишком велик");
}

// What one request in flight keeps beside its reply.
struct Pending : QObject {
    QByteArray body;
    QString failure;
    QTimer silence;
    QTimer deadline;
    DavClient::Done done;
    bool dropConnection = false;  // we ended it: the connection must not be read to its end
};

QString cutText() {
    return QStringLiteral("ответ сервера оборван");
}

// A plain body (an encoded one is announced compressed) and the length it was announced with,
// when it was.
std::optional<qint64> plainLength(QNetworkReply* reply) {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!length.isValid() || !(encoding.isEmpty() || encoding == "identity")) {
        return std::nullopt;
    }
    return length.toLongLong();
}

// An answer of a success status that did not come whole: shorter than announced (Qt does not
// always say the connection closed early), or an error beside it that its length does not
// prove harmless (a chunked body cut, a compressed one that does not inflate). A connection the
// server closes right after a whole answer is no cut.
bool cutShort(QNetworkReply* reply, int status, qint64 received) {
    if (status / 100 != 2) {
        return false;  // Qt's errors for other statuses are the status's own
    }
    const std::optional<qint64> announced = plainLength(reply);
    if (announced && received < *announced) {
        return true;
    }
    const QNetworkReply::NetworkError e = reply->error();
    return e != QNetworkReply::NoError && e != QNetworkReply::OperationCanceledError &&
           !(announced && received >= *announced);
}

QString networkFailure(QNetworkReply* reply) {
    switch (reply->error()) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::UnknownNetworkError:
            return QStringLiteral("нет связи с сервером (%1)").arg(reply->errorString());
        case QNetworkReply::SslHandshakeFailedError:
            return QStringLiteral("защищённое соединение не установлено (%1)")
                .arg(reply->errorString());
        case QNetworkReply::TooManyRedirectsError:
        case QNetworkReply::InsecureRedirectError:
            return QStringLiteral("сервер перенаправляет запрос туда, куда пароль не посылается");
        case QNetworkReply::ProtocolUnknownError:
            return QStringLiteral("адрес должен начинаться с https:// или http://");
        default:
            return QStringLiteral("ошибка связи с сервером (%1)").arg(reply->errorString());
    }
}

}  // namespace

DavClient::DavClient(QObject* parent) : QObject(parent), network_(new QNetworkAccessManager(this)) {
    // No cookies, no cache: every answer is the server's own, now.
    network_->setCookieJar(nullptr);
}

DavClient::~DavClient() {
    // Done while pending_ still exists; the manager is a child object and goes later, in the
    // QObject destructor.
    Abort();
}

void DavClient::SetAccount(const QString& user, const QString& password) {
    // HTTP Basic: the UTF-8 bytes of user:password in Base64. Even two empty strings give "Basic
    // Og==", so after the first call the header is sent.
    authorization_ = "Basic " + (user + u':' + password).toUtf8().toBase64();
}

// The timers take their intervals when Send runs, so new times reach later requests only; maxBody_
// is read at each check and so applies to requests in flight too.
void DavClient::SetLimits(qint64 maxBodyBytes, int silenceMs, int deadlineMs) {
    maxBody_ = maxBodyBytes;
    silenceMs_ = silenceMs;
    if (deadlineMs > 0) {
        deadlineMs_ = deadlineMs;
    }
}

void DavClient::Send(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                     const Headers& headers, Done done) {
    QNetworkRequest request(url);
    // The password goes with the request; a redirect elsewhere must not carry it along.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    if (!authorization_.isEmpty()) {
        request.setRawHeader("Authorization", authorization_);
    }
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }
    // Qt gives up inflating a highly compressible answer past 10 MiB; our own cap on the
    // inflated body is the bound that holds.
    request.setDecompressedSafetyCheckThreshold(maxBody_);
    QNetworkReply* reply = network_->sendCustomRequest(request, verb, body);
    // Without a bound Qt's network thread reads on into memory however far we are behind, and
    // an abort at the cap then comes after the server has sent it all.
    reply->setReadBufferSize(kReadBufferBytes);
    pending_.append(reply);

    auto* pending = new Pending;
    pending->setParent(reply);
    pending->done = std::move(done);
    pending->silence.setSingleShot(true);
    pending->silence.setInterval(silenceMs_);
    pending->silence.start();
    pending->deadline.setSingleShot(true);
    pending->deadline.setInterval(deadlineMs_);
    pending->deadline.start();

    auto failWith = [reply, pending](const QString& why) {
        if (pending->failure.isEmpty()) {
            pending->failure = why;
        }
        pending->dropConnection = true;
        reply->abort();  // finished follows, and reports the failure
    };
    connect(&pending->silence, &QTimer::timeout, reply,
            [failWith] { failWith(QStringLiteral("сервер не отвечает")); });
    connect(&pending->deadline, &QTimer::timeout, reply, [failWith, seconds = deadlineMs_ / 1000] {
        failWith(QStringLiteral("сервер не прислал ответ за %1 с").arg(seconds));
    });
    connect(reply, &QNetworkReply::metaDataChanged, reply, [this, reply, failWith] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBody_) {
            failWith(tooLargeText());
        }
    });
    connect(reply, &QNetworkReply::readyRead, reply, [this, reply, pending, failWith] {
        pending->silence.start();
        pending->body += reply->readAll();
        if (pending->body.size() > maxBody_) {
            pending->body.clear();
            failWith(tooLargeText());
        }
    });
    connect(reply, &QNetworkReply::uploadProgress, reply, [pending] { pending->silence.start(); });
    connect(reply, &QNetworkReply::sslErrors, reply, [pending](const QList<QSslError>& errors) {
        // Never ignored: the reply fails; we only keep the reason.
        if (!errors.isEmpty() && pending->failure.isEmpty()) {
            pending->failure = QStringLiteral("сертификат сервера не принят (%1)")
                                   .arg(errors.first().errorString());
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, pending] {
        DavReply answer;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!pending->failure.isEmpty()) {
            answer.failure = pending->failure;
        } else if (status.isValid() && reply->error() != QNetworkReply::OperationCanceledError) {
            answer.status = status.toInt();
            pending->body += reply->readAll();
            if (pending->body.size() > maxBody_) {
                answer.status = 0;
                answer.failure = tooLargeText();
                pending->dropConnection = true;
            } else if (cutShort(reply, answer.status, pending->body.size())) {
                answer.status = 0;
                answer.failure = cutText();
                answer.cut = true;
            } else {
                answer.body = std::move(pending->body);
                answer.etag = reply->rawHeader("ETag");
            }
        } else {
            answer.failure = networkFailure(reply);
        }
        answer.tooLarge = answer.failure == tooLargeText();
        Done done = std::move(pending->done);
        const bool drop = pending->dropConnection;
        finish(reply);
        if (!drop) {
            if (done) {
                done(answer);
            }
            return;
        }
        // Qt's abort leaves the connection open and reads it to its end: only dropping the
        // manager with its connections stops a server that keeps sending. It goes before the
        // answer is told, so no box the answer opens holds back its deletion.
        QNetworkAccessManager* old = newNetwork();
        QMetaObject::invokeMethod(
            this,
            [old, done = std::move(done), answer = std::move(answer)] {
                delete old;
                if (done) {
                    done(answer);
                }
            },
            Qt::QueuedConnection);
    });
}

QNetworkAccessManager* DavClient::newNetwork() {
    Abort();
    QNetworkAccessManager* old = network_;
    network_ = new QNetworkAccessManager(this);
    network_->setCookieJar(nullptr);
    return old;
}

void DavClient::finish(QNetworkReply* reply) {
    pending_.removeOne(reply);
    reply->disconnect();
    reply->deleteLater();
}

void DavClient::Abort() {
    // A copy, because finish takes entries out of pending_ while the loop runs.
    const QList<QNetworkReply*> replies = pending_;
    for (QNetworkReply* reply : replies) {
        // Before abort(), which makes the reply emit finished: with the signals disconnected, the
        // handler in Send is not reached.
        finish(reply);
        reply->abort();
    }
}

QString HttpStatusText(int status) {
    switch (status) {
        case 401:
            return QStringLiteral("сервер не принял имя пользователя или пароль");
        case 403:
            return QStringLiteral("сервер не разрешает доступ к этому календарю");
        case 404:
            return QStringLiteral("по этому адресу на сервере ничего нет");
        case 412:
            return QStringLiteral("событие меняют на сервере в это же время");
        case 301:
        case 302:
        case 303:
        case 307:
        case 308:
            // Followed only within the calendar's own origin; what is left points elsewhere.
            return QStringLiteral("сервер перенаправляет запрос туда, куда пароль не посылается");
        case 507:
            return QStringLiteral("на сервере не хватает места");
        default:
            // Codes with a case of their own never get here: 503 takes this text, 507 the one
            // above.
            if (status >= 500) {
                return QStringLiteral("ошибка на сервере (код %1)").arg(status);
            }
            return QStringLiteral("сервер ответил кодом %1").arg(status);
    }
}

}  // namespace orvenda
