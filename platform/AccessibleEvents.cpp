#include "platform/AccessibleEvents.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace orvenda {
namespace {

// The bridge's private connection to the accessibility bus, by the name Qt gives it, and the
// paths under which the bridge puts its objects.
const QString kBridgeConnection = QStringLiteral("a11y");
const QString kObjectPrefix = QStringLiteral("/org/a11y/atspi/accessible/");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

// An object as the accessibility bus names it: the owner's bus name and the object's path.
struct ObjectReference {
    QString service;
    QDBusObjectPath path;
};

QDBusArgument& operator<<(QDBusArgument& out, const ObjectReference& ref) {
    out.beginStructure();
    out << ref.service << ref.path;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, ObjectReference& ref) {
    in.beginStructure();
    in >> ref.service >> ref.path;
    in.endStructure();
    return in;
}

}  // namespace
}  // namespace orvenda

Q_DECLARE_METATYPE(orvenda::ObjectReference)

namespace orvenda {
namespace {

// The status a widget last said: a notification among its accessible children, shown anew for
// each text.
class StatusNotification final : public QAccessibleInterface {
  public:
    explicit StatusNotification(QWidget* near) : near_(near) {}

    void SetText(const QString& text) { text_ = text; }

    bool isValid() const override { return near_ != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return near_ != nullptr ? near_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return near_ != nullptr ? QAccessible::queryAccessibleInterface(near_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? text_ : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        return near_ != nullptr ? QRect(near_->mapToGlobal(QPoint(0, 0)), near_->size()) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override {
        QAccessible::State st;
        st.readOnly = true;
        return st;
    }

  private:
    QPointer<QWidget> near_;
    QString text_;
};

const char* const kNotificationProperty = "orvendaStatusNotification";

QString pathOf(QAccessibleInterface* face) {
    return kObjectPrefix + QString::number(QAccessible::uniqueId(face));
}

// Sends one event of org.a11y.atspi.Event.Object as the bridge shapes them: a detail, two
// numbers, a value and the application's root.
void sendObjectEvent(QAccessibleInterface* source, const QString& name, const QVariant& value) {
    if (!QAccessible::isActive() || source == nullptr || !source->isValid()) {
        return;
    }
    QDBusConnection bus(kBridgeConnection);
    if (!bus.isConnected()) {
        return;
    }
    static const QMetaType registered = qDBusRegisterMetaType<ObjectReference>();
    (void)registered;
    QDBusMessage signal = QDBusMessage::createSignal(
        pathOf(source), QStringLiteral("org.a11y.atspi.Event.Object"), name);
    signal << QString() << 0 << 0 << QVariant::fromValue(QDBusVariant(value))
           << QVariant::fromValue(ObjectReference{bus.baseService(), QDBusObjectPath(kRootPath)});
    bus.send(signal);
}

}  // namespace

void TellActiveDescendant(QAccessibleInterface* container, QAccessibleInterface* child) {
    if (child == nullptr || !child->isValid()) {
        return;
    }
    QDBusConnection bus(kBridgeConnection);
    sendObjectEvent(
        container, QStringLiteral("ActiveDescendantChanged"),
        QVariant::fromValue(ObjectReference{bus.baseService(), QDBusObjectPath(pathOf(child))}));
}

void TellSelectionChanged(QAccessibleInterface* container) {
    sendObjectEvent(container, QStringLiteral("SelectionChanged"), QVariant(0));
}

void Announce(QWidget* near, const QString& text) {
    if (near == nullptr || text.isEmpty() || !QAccessible::isActive()) {
        return;
    }
    QAccessible::Id id = near->property(kNotificationProperty).toUInt();
    auto* notification = static_cast<StatusNotification*>(QAccessible::accessibleInterface(id));
    if (notification == nullptr) {
        notification = new StatusNotification(near);
        id = QAccessible::registerAccessibleInterface(notification);
        near->setProperty(kNotificationProperty, id);
        QObject::connect(near, &QObject::destroyed,
                         [id] { QAccessible::deleteAccessibleInterface(id); });
    }
    notification->SetText(text);
    // The bridge tells a shown object as showing; a screen reader reads a notification then.
    QAccessibleEvent shown(notification, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

}  // namespace orvenda
