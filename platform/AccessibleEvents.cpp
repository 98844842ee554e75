#include "platform/AccessibleEvents.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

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

}  // namespace orvenda
