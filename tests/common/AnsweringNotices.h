#pragma once
// A notification server of the test's own on a private bus, for the answers no real server
// gives: a second answer to one notification, and action keys it was never sent. It shows each
// Notify's summary under a new id and sends ActionInvoked when the test says so.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>

namespace orvenda::test {

class AnsweringNotices final : public QDBusVirtualObject {
  public:
    explicit AnsweringNotices(QDBusConnection connection) : connection_(std::move(connection)) {}
    ~AnsweringNotices() override { connection_.unregisterObject(path()); }

    // False when the bus gave the name or the path to someone else.
    bool Register() {
        return connection_.registerService(QStringLiteral("org.freedesktop.Notifications")) &&
               connection_.registerVirtualObject(path(), this);
    }
    // The summaries shown, in order; the id of the k-th is k + 1.
    const QStringList& Summaries() const { return summaries_; }
    int Count(const QString& summary) const { return static_cast<int>(summaries_.count(summary)); }
    // The bodies, in the same order.
    const QStringList& Bodies() const { return bodies_; }
    // The user picks key on the notification with id.
    bool Answer(uint id, const QString& key) {
        QDBusMessage signal =
            QDBusMessage::createSignal(path(), QStringLiteral("org.freedesktop.Notifications"),
                                       QStringLiteral("ActionInvoked"));
        signal << id << key;
        return connection_.send(signal);
    }

    // Answers no real server gives for the notification with id: keys it was never sent, and
    // the snooze key on the id after it.
    bool AnswerAsNoServerDoes(uint id) {
        for (const char* key : {"snooze-30", "snooze", "default", "", "snooze-5x"}) {
            if (!Answer(id, QString::fromLatin1(key))) {
                return false;
            }
        }
        return Answer(id + 1, QStringLiteral("snooze-5"));
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override {
        if (m.member() == QLatin1String("GetCapabilities")) {
            c.send(m.createReply(QStringList{QStringLiteral("actions"), QStringLiteral("body")}));
        } else if (m.member() == QLatin1String("Notify")) {
            summaries_ << m.arguments().at(3).toString();
            bodies_ << m.arguments().at(4).toString();
            c.send(m.createReply(uint(summaries_.size())));
        } else {
            c.send(m.createReply());
        }
        return true;
    }

  private:
    static QString path() { return QStringLiteral("/org/freedesktop/Notifications"); }
    QDBusConnection connection_;
    QStringList summaries_;
    QStringList bodies_;
};

}  // namespace orvenda::test
