#pragma once
// Debian's radicale and xandikos as calendar servers of the tests.

#include <signal.h>
#include <sys/prctl.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "sync/DavClient.h"

namespace orvenda::test {

// Runs the event loop until done() holds or the time is up; true when done() held.
inline bool RunUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
    QElapsedTimer clock;
    clock.start();
    // Sleeps in the event loop until something happens, waking at least every 20 ms.
    QTimer wake;
    wake.start(20);
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A port nobody listens on at this moment.
inline quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One request made and waited for, for setting up and checking the server.
inline DavReply SendAndWait(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                            const DavClient::Headers& headers, const QString& user,
                            const QString& password) {
    DavClient client;
    client.SetAccount(user, password);
    DavReply answer;
    bool done = false;
    client.Send(verb, url, body, headers, [&](const DavReply& r) {
        answer = r;
        done = true;
    });
    RunUntil([&] { return done; });
    return answer;
}

// A calendar server of one test: its own port on 127.0.0.1 and its own folder, started by the
// test and stopped (by its process) with it.
class DavServer {
  public:
    const QString user = QStringLiteral("anna");
    const QString password = QStringLiteral("pa55-w0rd");

    virtual ~DavServer() { Stop(); }
    virtual const char* Name() const = 0;
    // Whether a wrong password is refused (Xandikos leaves that to a proxy before it).
    virtual bool ChecksPasswords() const = 0;

    void Start() {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Should the test itself die, the server goes with it.
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process_.start(program(), arguments());
        process_.waitForStarted();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 15000) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port_);
            if (probe.waitForConnected(200)) {
                return;
            }
            QThread::msleep(50);
        }
    }
    void Stop() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    QUrl Root() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port_)); }
    // The user's principal, whose calendar home holds the calendars.
    virtual QUrl UserUrl() const = 0;
    virtual QUrl HomeUrl() const = 0;
    // A new calendar collection of the user that takes events, or the component given.
    QUrl MakeCalendar(const QString& name, const QByteArray& component = "VEVENT") const {
        const QUrl url = HomeUrl().resolved(QUrl(name + u'/'));
        const QByteArray body =
            "<?xml version=\"1.0\"?><c:mkcalendar xmlns:d=\"DAV:\" "
            "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:set><d:prop><d:displayname>" +
            name.toUtf8() + "</d:displayname><c:supported-calendar-component-set><c:comp name=\"" +
            component +
            "\"/>"
            "</c:supported-calendar-component-set></d:prop></d:set></c:mkcalendar>";
        // The user's folder appears at the first authenticated request.
        SendAndWait("PROPFIND", UserUrl(), {}, {{"Depth", "0"}}, user, password);
        SendAndWait("MKCALENDAR", url, body, {{"Content-Type", "application/xml"}}, user, password);
        return url;
    }
    QString Folder() const { return folder_.path(); }
    quint16 Port() const { return port_; }

  protected:
    virtual QString program() const = 0;
    virtual QStringList arguments() const = 0;

    QTemporaryDir folder_;
    QProcess process_;
    quint16 port_ = FreePort();
};

// Debian's radicale with an htpasswd user; rights, when given, are a rights file's text.
class Radicale final : public DavServer {
  public:
    // extra: more of radicale's own options, such as a cap on a request's body.
    explicit Radicale(const QString& rights = {}, QStringList extra = {})
        : extra_(std::move(extra)) {
        QProcess htpasswd;
        htpasswd.start(
            QStringLiteral("htpasswd"),
            {QStringLiteral("-bcm"), folder_.filePath(QStringLiteral("users")), user, password});
        htpasswd.waitForFinished();
        htpasswd.start(QStringLiteral("htpasswd"),
                       {QStringLiteral("-bm"), folder_.filePath(QStringLiteral("users")), otherUser,
                        password});
        htpasswd.waitForFinished();
        if (!rights.isEmpty()) {
            QFile file(folder_.filePath(QStringLiteral("rights")));
            file.open(QIODevice::WriteOnly);
            file.write(rights.toUtf8());
            rights_ = file.fileName();
        }
        Start();
    }
    ~Radicale() override { Stop(); }
    const char* Name() const override { return "Radicale"; }
    bool ChecksPasswords() const override { return true; }
    QUrl UserUrl() const override { return Root().resolved(QUrl(user + u'/')); }
    QUrl HomeUrl() const override { return UserUrl(); }

    // A second user with the same password, for rights between users.
    const QString otherUser = QStringLiteral("boris");

  private:
    QString program() const override { return QStringLiteral("/usr/bin/python3"); }
    QStringList arguments() const override {
        QStringList args{QStringLiteral("-m"),
                         QStringLiteral("radicale"),
                         QStringLiteral("--config"),
                         QString(),
                         QStringLiteral("--server-hosts"),
                         QStringLiteral("127.0.0.1:%1").arg(port_),
                         QStringLiteral("--storage-filesystem-folder"),
                         folder_.filePath(QStringLiteral("collections")),
                         QStringLiteral("--auth-type"),
                         QStringLiteral("htpasswd"),
                         QStringLiteral("--auth-htpasswd-filename"),
                         folder_.filePath(QStringLiteral("users")),
                         QStringLiteral("--auth-htpasswd-encryption"),
                         QStringLiteral("md5"),
                         QStringLiteral("--logging-level"),
                         QStringLiteral("error")};
        if (rights_.isEmpty()) {
            args << QStringLiteral("--rights-type") << QStringLiteral("owner_only");
        } else {
            args << QStringLiteral("--rights-type") << QStringLiteral("from_file")
                 << QStringLiteral("--rights-file") << rights_;
        }
        return args + extra_;
    }
    QString rights_;
    QStringList extra_;
};

// Debian's xandikos, with its default principal /user/ and calendar home /user/calendars/.
class Xandikos final : public DavServer {
  public:
    Xandikos() { Start(); }
    ~Xandikos() override { Stop(); }
    const char* Name() const override { return "Xandikos"; }
    bool ChecksPasswords() const override { return false; }
    QUrl UserUrl() const override { return Root().resolved(QUrl(QStringLiteral("user/"))); }
    QUrl HomeUrl() const override { return UserUrl().resolved(QUrl(QStringLiteral("calendars/"))); }

  private:
    QString program() const override { return QStringLiteral("/usr/bin/xandikos"); }
    QStringList arguments() const override {
        return {QStringLiteral("-d"),         folder_.path(),
                QStringLiteral("--defaults"), QStringLiteral("-l"),
                QStringLiteral("127.0.0.1"),  QStringLiteral("-p"),
                QString::number(port_)};
    }
};

// A server no real one imitates: answers each request, once it is whole, with the bytes it is
// told, or never.
class HostileServer {
  public:
    explicit HostileServer(std::function<void(QTcpSocket*)> answer) : answer_(std::move(answer)) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    while (answer_) {
                        const qsizetype head = buffer->indexOf("\r\n\r\n");
                        if (head < 0) {
                            return;
                        }
                        const qsizetype whole = head + 4 + contentLength(buffer->left(head));
                        if (buffer->size() < whole) {
                            return;
                        }
                        request_ = buffer->left(whole);
                        buffer->remove(0, whole);
                        answer_(socket);
                    }
                });
            }
        });
    }
    QUrl Url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/cal/").arg(server_.serverPort()));
    }
    // The verb of the request being answered.
    QByteArray Verb() const {
        for (const char* verb : {"PROPFIND", "REPORT", "PUT", "DELETE", "GET"}) {
            if (request_.contains(QByteArray(verb) + " /")) {
                return verb;
            }
        }
        return {};
    }
    // The request being answered, head and body.
    const QByteArray& Request() const { return request_; }

  private:
    static qsizetype contentLength(const QByteArray& head) {
        for (const QByteArray& line : head.split('\n')) {
            const QByteArray field = line.trimmed().toLower();
            if (field.startsWith("content-length:")) {
                return field.mid(15).trimmed().toLongLong();
            }
        }
        return 0;
    }

    QTcpServer server_;
    QByteArray request_;
    std::function<void(QTcpSocket*)> answer_;
};

inline void Reply(QTcpSocket* s, const QByteArray& headers, const QByteArray& body) {
    s->write("HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\n" + headers + "\r\n" +
             body);
}

// Debian's SabreDAV, the engine of Nextcloud and Baikal, under PHP's own server with sqlite:
// principals /principals/USER/, calendar home /calendars/USER/, ctags and no sync tokens.
class SabreDav final : public DavServer {
  public:
    SabreDav() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVENDA_DAV_FOLDER"), folder_.path());
        env.insert(QStringLiteral("ORVENDA_DAV_USERS"),
                   user + u':' + password + u' ' + QStringLiteral("boris:") + password);
        process_.setProcessEnvironment(env);
        Start();
    }
    ~SabreDav() override { Stop(); }
    const char* Name() const override { return "SabreDAV"; }
    bool ChecksPasswords() const override { return true; }
    QUrl UserUrl() const override {
        return Root().resolved(QUrl(QStringLiteral("principals/") + user + u'/'));
    }
    QUrl HomeUrl() const override {
        return Root().resolved(QUrl(QStringLiteral("calendars/") + user + u'/'));
    }

  private:
    QString program() const override { return QStringLiteral("/usr/bin/php"); }
    QStringList arguments() const override {
        const QString script = QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() +
                               QStringLiteral("/sabredav_server.php");
        return {QStringLiteral("-q"), QStringLiteral("-S"),
                QStringLiteral("127.0.0.1:%1").arg(port_), script};
    }
};

enum class ServerKind { Radicale, Xandikos, SabreDav };

inline std::unique_ptr<DavServer> StartServer(ServerKind kind) {
    switch (kind) {
        case ServerKind::Radicale:
            return std::make_unique<Radicale>();
        case ServerKind::Xandikos:
            return std::make_unique<Xandikos>();
        default:
            return std::make_unique<SabreDav>();
    }
}

inline std::string ServerName(const ::testing::TestParamInfo<ServerKind>& info) {
    switch (info.param) {
        case ServerKind::Radicale:
            return "Radicale";
        case ServerKind::Xandikos:
            return "Xandikos";
        default:
            return "SabreDav";
    }
}

}  // namespace orvenda::test
