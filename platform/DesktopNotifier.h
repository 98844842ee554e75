#pragma once
// Desktop notifications (org.freedesktop.Notifications over the session bus), behind one seam
// so tests can script the server. Nothing here waits for the server: every call is
// asynchronous, and what the server says, or its silence, comes back as signals.

#include <QDBusConnection>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QDBusPendingCallWatcher;

namespace orvenda {

struct DesktopNotice {
    QString summary;
    QString body;  // plain text; escaped here when the server takes markup
    bool critical = false;
    std::uint64_t ticket = 0;  // handed back with the user's answer
    QString desktopEntry;      // the desktop entry's name without ".desktop"
    QIcon icon;                // sent as the notification's picture
};

class DesktopNotifier : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    // Asks the server to show notice, with the snooze and open actions where it has actions.
    virtual void Send(const DesktopNotice& notice) = 0;
    // Asks whether a server answers; unavailable() follows when none does.
    virtual void Probe() = 0;

  signals:
    // One of the snooze actions: the reminder again that many minutes after the press.
    void SnoozePressed(std::uint64_t ticket, std::int32_t minutes);
    // "Открыть". Where the server sent an activation token for the press (Wayland), it is in
    // XDG_ACTIVATION_TOKEN while the signal's receivers run, so the window they raise is let to
    // the front; it is taken away afterwards.
    void OpenPressed(std::uint64_t ticket);
    // The notification is gone without an answer that concerns us.
    void Dismissed(std::uint64_t ticket);
    // The server has taken a notice and shows it.
    void Shown(std::uint64_t ticket);
    // No server answered a call, or it answered with an error.
    void Unavailable();
};

// The notifier in force: the real one unless a test installed its own.
DesktopNotifier& CurrentDesktopNotifier();
// nullptr puts the real one back.
void SetDesktopNotifier(DesktopNotifier* notifier);

// Action keys and their captions: "snooze-5" "Отложить на 5 минут", "snooze-15" "на 15 минут",
// "snooze-60" "на 1 час", one for each snooze choice, then "open" "Открыть".
QStringList NoticeActions();
// The minutes a snooze action's key stands for; none for any other key.
std::optional<std::int32_t> SnoozeMinutesOfAction(const QString& key);
inline constexpr const char* kOpenAction = "open";
QString OpenCaption();  // "Открыть"

// The real notifier. The bus is connected at the first call, so a user who never turns
// notifications on never touches it.
class DBusNotifier final : public DesktopNotifier {
    Q_OBJECT
  public:
    using BusFn = std::function<QDBusConnection()>;
    explicit DBusNotifier(BusFn bus = &QDBusConnection::sessionBus, int timeoutMs = 10000,
                          QObject* parent = nullptr);

    void Send(const DesktopNotice& notice) override;
    void Probe() override;

    // What the server said it can do, once it has said so (for tests).
    const std::optional<QStringList>& Capabilities() const { return capabilities_; }

  private:
    QDBusConnection& bus();
    void askCapabilities();
    void capabilitiesAnswered(QDBusPendingCallWatcher* call);
    void notify(const DesktopNotice& notice);
    void notifyAnswered(QDBusPendingCallWatcher* call, std::uint64_t ticket);

  private slots:
    void actionInvoked(uint id, const QString& key);
    void activationToken(uint id, const QString& token);
    void notificationClosed(uint id, uint reason);

  private:
    BusFn busFn_;
    std::optional<QDBusConnection> bus_;
    int timeoutMs_;
    bool asking_ = false;
    std::optional<QStringList> capabilities_;
    std::vector<DesktopNotice> waiting_;   // sent before the capabilities were known
    std::map<uint, std::uint64_t> shown_;  // server's id -> ticket, while it can be answered
    std::map<uint, QString> tokens_;       // server's id -> the token sent before its action
};

// text with "&", "<", ">" and quotes made entities, for a server that reads markup.
QString EscapeNoticeMarkup(const QString& text);

}  // namespace orvenda
