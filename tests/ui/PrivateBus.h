#pragma once
// A session bus of the test's own, started from dbus-daemon and stopped with the test, so no
// test ever talks to the desktop it runs on.

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

namespace orvenda::test {

class PrivateBus {
  public:
    PrivateBus() {
        // No service starts by itself on it: the desktop's own notification server would.
        if (!config_.open()) {
            return;
        }
        config_.write(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
            "<auth>EXTERNAL</auth><policy context=\"default\">"
            "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
            "<allow own=\"*\"/></policy></busconfig>\n");
        config_.flush();
        daemon_.start(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--config-file=") + config_.fileName(), QStringLiteral("--nofork"),
             QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (daemon_.waitForStarted(5000) && daemon_.waitForReadyRead(5000)) {
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        }
    }
    ~PrivateBus() {
        for (const QString& name : names_) {
            QDBusConnection::disconnectFromBus(name);
        }
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool Running() const { return !address_.isEmpty(); }
    // For a real server or a monitor started on this bus.
    const QString& Address() const { return address_; }
    // A new connection of its own to this bus.
    QDBusConnection Connect() {
        const QString name = QStringLiteral("private-bus-%1-%2")
                                 .arg(reinterpret_cast<quintptr>(this))
                                 .arg(names_.size());
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

  private:
    QTemporaryFile config_;
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

}  // namespace orvenda::test
