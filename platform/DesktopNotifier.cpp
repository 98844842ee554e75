/*
 * Shows reminders through the session bus and turns the server's answers into signals. The first
 * send or probe opens the bus and asks for the server's capabilities; notices sent before the
 * answer wait in a queue. Each accepted notice is kept in a map from the server's id to the
 * caller's ticket, through which a later press or close finds its reminder. An entry leaves the
 * map before its answer is emitted. A failed capability or notify call drops the notices that
 * depended on it and is reported as unavailable.
 */
#include "platform/DesktopNotifier.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QVariantMap>

#include "core/ReminderLead.h"
#include "platform/Codec.h"

namespace orvenda {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// Expired notifications stay in the map, so without this cap it could grow for as long as the
// program runs.
constexpr std::size_t kMaxShown = 256;
constexpr int kPictureSize = 64;

DesktopNotifier* installed = nullptr;
DBusNotifier* realNotifier = nullptr;

// Runs when the application object is destroyed. The cleared pointer lets a later application, as
// in tests, get a new notifier.
void endRealNotifier() {
    delete realNotifier;
    realNotifier = nullptr;
}

// The "image-data" hint: width, height, row stride, alpha, bits per sample, channels, pixels.
QVariant imageData(const QIcon& icon) {
    // The size fields come from this image, not from the constant, because an icon may give a
    // smaller pixmap. At 64 by 64 with four bytes a pixel, the stride is 256 and the data 16384
    // bytes.
    const QImage image =
        icon.pixmap(kPictureSize, kPictureSize).toImage().convertToFormat(QImage::Format_RGBA8888);
    QDBusArgument arg;
    arg.beginStructure();
    arg << image.width() << image.height() << static_cast<int>(image.bytesPerLine()) << true << 8
        << 4
        << QByteArray(reinterpret_cast<const char*>(image.constBits()),
                      static_cast<int>(image.sizeInBytes()));
    arg.endStructure();
    return QVariant::fromValue(arg);
}

}  // namespace

QStringList NoticeActions() {
    QStringList actions;
    for (const ReminderSpan& span : kSnoozeChoices) {
        // The first says what they all do; the others read on from it, as buttons in a row.
        const QString words = FromCp1251(span.words);
        const bool first = actions.isEmpty();
        actions << QStringLiteral("snooze-%1").arg(span.minutes)
                << (first ? QStringLiteral("Отложить на ") : QStringLiteral("на ")) + words;
    }
    actions << QString::fromLatin1(kOpenAction) << OpenCaption();
    return actions;
}

// Rebuilds each key with the pattern NoticeActions uses instead of parsing a number, so only
// offered spans match: "snooze-7" gives nothing. A change to the pattern must be made in both
// places.
std::optional<std::int32_t> SnoozeMinutesOfAction(const QString& key) {
    for (const ReminderSpan& span : kSnoozeChoices) {
        if (key == QStringLiteral("snooze-%1").arg(span.minutes)) {
            return span.minutes;
        }
    }
    return std::nullopt;
}

QString OpenCaption() {
    return QStringLiteral("Открыть");
}

// One pass over the source, so the ampersand of an entity just written is not escaped again.
QString EscapeNoticeMarkup(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
            case '&':
                out += QStringLiteral("&amp;");
                break;
            case '<':
                out += QStringLiteral("&lt;");
                break;
            case '>':
                out += QStringLiteral("&gt;");
                break;
            case '"':
                out += QStringLiteral("&quot;");
                break;
            case '\'':
                out += QStringLiteral("&apos;");
                break;
            default:
                out += c;
        }
    }
    return out;
}

DBusNotifier::DBusNotifier(BusFn bus, int timeoutMs, QObject* parent)
    : DesktopNotifier(parent), busFn_(std::move(bus)), timeoutMs_(timeoutMs) {}

// Calls busFn_ once and subscribes before the first call goes out, so no answer is missed. The
// SLOT strings are resolved at run time: a renamed slot or changed parameter must be repeated
// here.
QDBusConnection& DBusNotifier::bus() {
    if (!bus_) {
        bus_ = busFn_();
        if (bus_->isConnected()) {
            bus_->connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                          SLOT(actionInvoked(uint, QString)));
            bus_->connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                          SLOT(notificationClosed(uint, uint)));
            bus_->connect(kService, kPath, kInterface, QStringLiteral("ActivationToken"), this,
                          SLOT(activationToken(uint, QString)));
        }
    }
    return *bus_;
}

void DBusNotifier::Probe() {
    if (!capabilities_) {
        askCapabilities();
    }
}

void DBusNotifier::Send(const DesktopNotice& notice) {
    if (capabilities_) {
        notify(notice);
        return;
    }
    waiting_.push_back(notice);
    askCapabilities();
}

void DBusNotifier::askCapabilities() {
    if (asking_) {
        return;
    }
    QDBusConnection& connection = bus();
    if (!connection.isConnected()) {
        // No session bus at all: said after the caller's handler is done, as a server would.
        waiting_.clear();
        QTimer::singleShot(0, this, [this] { emit Unavailable(); });
        return;
    }
    asking_ = true;
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                             QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(call, timeoutMs_), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &DBusNotifier::capabilitiesAnswered);
}

void DBusNotifier::capabilitiesAnswered(QDBusPendingCallWatcher* call) {
    call->deleteLater();
    asking_ = false;
    const QDBusPendingReply<QStringList> reply = *call;
    if (reply.isError()) {
        // The kind of the reminder has gone out already; these notices are not kept for later.
        waiting_.clear();
        emit Unavailable();
        return;
    }
    // Set before the loop because notify dereferences it. The exchange empties the queue at the
    // same time, so no notice is sent twice.
    capabilities_ = reply.value();
    for (const DesktopNotice& notice : std::exchange(waiting_, {})) {
        notify(notice);
    }
}

// Needs capabilities_ to hold a value. A server without "actions" gets an empty list and shows no
// buttons.
void DBusNotifier::notify(const DesktopNotice& notice) {
    const bool markup = capabilities_->contains(QStringLiteral("body-markup"));
    QStringList actions;
    if (capabilities_->contains(QStringLiteral("actions"))) {
        actions = NoticeActions();
    }
    QVariantMap hints;
    // The hint's D-Bus type is a byte, hence uchar; an int would go out as another type. 2 is
    // critical, 1 normal.
    hints.insert(QStringLiteral("urgency"),
                 QVariant::fromValue(static_cast<uchar>(notice.critical ? 2 : 1)));
    if (!notice.desktopEntry.isEmpty()) {
        hints.insert(QStringLiteral("desktop-entry"), notice.desktopEntry);
    }
    if (!notice.icon.isNull()) {
        hints.insert(QStringLiteral("image-data"), imageData(notice.icon));
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The zero id asks for a new notification instead of replacing one. The last argument is the
    // timeout: 0 means a critical notice never expires, -1 leaves the time to the server.
    call << QStringLiteral("Orvenda") << uint(0) << notice.desktopEntry << notice.summary
         << (markup ? EscapeNoticeMarkup(notice.body) : notice.body) << actions << hints
         << int(notice.critical ? 0 : -1);
    // Copied for the lambda, because notice may be gone by the time the reply comes.
    const std::uint64_t ticket = notice.ticket;
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(call, timeoutMs_), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, ticket](QDBusPendingCallWatcher* w) { notifyAnswered(w, ticket); });
}

void DBusNotifier::notifyAnswered(QDBusPendingCallWatcher* call, std::uint64_t ticket) {
    call->deleteLater();
    const QDBusPendingReply<uint> reply = *call;
    if (reply.isError()) {
        // The server may have gone: ask again what it can do before the next notice.
        capabilities_.reset();
        emit Unavailable();
        return;
    }
    shown_.insert_or_assign(reply.value(), ticket);
    // The map is ordered by id, so entry 257 pushes out the smallest id, the oldest while the
    // server counts upward. A later press on that one is ignored.
    while (shown_.size() > kMaxShown) {
        tokens_.erase(shown_.begin()->first);
        shown_.erase(shown_.begin());
    }
    emit Shown(ticket);
}

// Tokens for unknown ids are dropped, and a token is erased along with its shown_ entry, so
// tokens_ cannot outgrow shown_.
void DBusNotifier::activationToken(uint id, const QString& token) {
    // The server sends it just before the action it belongs to.
    if (shown_.count(id) != 0) {
        tokens_[id] = token;
    }
}

void DBusNotifier::actionInvoked(uint id, const QString& key) {
    const auto it = shown_.find(id);
    if (it == shown_.end()) {
        return;  // not ours, or already answered
    }
    const std::uint64_t ticket = it->second;
    const std::optional<std::int32_t> snooze = SnoozeMinutesOfAction(key);
    if (!snooze && key != QLatin1String(kOpenAction)) {
        return;  // not a key we sent: the notification can still be answered
    }
    // Erased before the close call and the signals: the NotificationClosed that CloseNotification
    // brings then finds no entry, and an answered notice is not reported as Dismissed too.
    shown_.erase(it);
    const auto token = tokens_.find(id);
    const QString activation = token != tokens_.end() ? token->second : QString();
    if (token != tokens_.end()) {
        tokens_.erase(token);
    }
    // Answered is done with: some servers leave a notification up after its action.
    QDBusMessage close = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                        QStringLiteral("CloseNotification"));
    close << id;
    bus().asyncCall(close, timeoutMs_);
    if (snooze) {
        emit SnoozePressed(ticket, *snooze);
    } else if (activation.isEmpty()) {
        emit OpenPressed(ticket);
    } else {
        // Qt's Wayland window hands this token to the compositor when asked to activate; it is
        // good for one activation and must not reach a program the reminder starts later.
        qputenv("XDG_ACTIVATION_TOKEN", activation.toUtf8());
        emit OpenPressed(ticket);
        qunsetenv("XDG_ACTIVATION_TOKEN");
    }
}

// For reason 1 the entry and its token stay, so a late press still finds its ticket. Other
// reasons, such as 2 for a user's dismissal, end it.
void DBusNotifier::notificationClosed(uint id, uint reason) {
    // An expired notification may still sit in the server's list, where it can be answered.
    if (reason == 1) {
        return;
    }
    const auto it = shown_.find(id);
    if (it == shown_.end()) {
        return;
    }
    const std::uint64_t ticket = it->second;
    shown_.erase(it);
    tokens_.erase(id);
    emit Dismissed(ticket);
}

DesktopNotifier& CurrentDesktopNotifier() {
    if (installed != nullptr) {
        return *installed;
    }
    // Made at the first call that finds no other notifier installed, and deleted by
    // endRealNotifier.
    if (realNotifier == nullptr) {
        realNotifier = new DBusNotifier;
        qAddPostRoutine(endRealNotifier);
    }
    return *realNotifier;
}

// The pointer is not owned: the caller must reset it before destroying the notifier.
void SetDesktopNotifier(DesktopNotifier* notifier) {
    installed = notifier;
}

}  // namespace orvenda
