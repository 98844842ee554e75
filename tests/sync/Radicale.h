#pragma once
// Debian's radicale as the calendar server of one test: its own port on 127.0.0.1, its own
// storage folder and an htpasswd user, started by the test and stopped with it.

#include <signal.h>
#include <sys/prctl.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <string>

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

class Radicale {
  public:
    const QString user = QStringLiteral("anna");
    const QString password = QStringLiteral("pa55-w0rd");

    Radicale() {
        port_ = FreePort();
        QProcess htpasswd;
        htpasswd.start(
            QStringLiteral("htpasswd"),
            {QStringLiteral("-bcm"), folder_.filePath(QStringLiteral("users")), user, password});
        htpasswd.waitForFinished();
        Start();
    }
    ~Radicale() { Stop(); }

    void Start() {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Should the test itself die, the server goes with it.
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process_.start(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-m"), QStringLiteral("radicale"), QStringLiteral("--config"),
             QString(), QStringLiteral("--server-hosts"), QStringLiteral("127.0.0.1:%1").arg(port_),
             QStringLiteral("--storage-filesystem-folder"),
             folder_.filePath(QStringLiteral("collections")), QStringLiteral("--auth-type"),
             QStringLiteral("htpasswd"), QStringLiteral("--auth-htpasswd-filename"),
             folder_.filePath(QStringLiteral("users")),
             QStringLiteral("--auth-htpasswd-encryption"), QStringLiteral("md5"),
             QStringLiteral("--rights-type"), QStringLiteral("owner_only"),
             QStringLiteral("--logging-level"), QStringLiteral("error")});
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
    QUrl UserUrl() const { return Root().resolved(QUrl(user + u'/')); }
    // A new calendar collection of the user that takes events.
    QUrl MakeCalendar(const QString& name) const {
        const QUrl url = UserUrl().resolved(QUrl(name + u'/'));
        const QByteArray body =
            "<?xml version=\"1.0\"?><c:mkcalendar xmlns:d=\"DAV:\" "
            "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:set><d:prop><d:displayname>" +
            name.toUtf8() +
            "</d:displayname><c:supported-calendar-component-set><c:comp name=\"VEVENT\"/>"
            "</c:supported-calendar-component-set></d:prop></d:set></c:mkcalendar>";
        // The user's folder appears at the first authenticated request.
        SendAndWait("PROPFIND", UserUrl(), {}, {{"Depth", "0"}}, user, password);
        SendAndWait("MKCALENDAR", url, body, {{"Content-Type", "application/xml"}}, user, password);
        return url;
    }
    QString Folder() const { return folder_.path(); }
    quint16 Port() const { return port_; }

  private:
    QTemporaryDir folder_;
    QProcess process_;
    quint16 port_ = 0;
};

}  // namespace orvenda::test
