#pragma once
// Events of the desktop's accessibility bus that Qt's own bridge (as of Qt 6.4) never sends:
// the child that became a list's active one and a list's changed selection; and a result said
// aloud once, the way the bridge can carry it. They go out on the
// bridge's own connection and name its objects, so a screen reader takes them for the objects it
// already knows; without an accessibility bus they do nothing.

#include <QString>

class QAccessibleInterface;
class QWidget;

namespace orvenda {

// object:active-descendant-changed of container, naming child.
void TellActiveDescendant(QAccessibleInterface* container, QAccessibleInterface* child);
// object:selection-changed of container.
void TellSelectionChanged(QAccessibleInterface* container);
// Says text once as a status of near (a notification of near that shows with that text, which
// a screen reader reads out when it appears, whether or not the focus is there); nothing for an
// empty text or without a screen reader.
void Announce(QWidget* near, const QString& text);

}  // namespace orvenda
