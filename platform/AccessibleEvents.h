#pragma once
// Events of the desktop's accessibility bus that Qt's own bridge (as of Qt 6.4) never sends:
// the child that became a list's active one and a list's changed selection. They go out on the
// bridge's own connection and name its objects, so a screen reader takes them for the objects it
// already knows; without an accessibility bus they do nothing.

#include <QString>

class QAccessibleInterface;

namespace orvenda {

// object:active-descendant-changed of container, naming child.
void TellActiveDescendant(QAccessibleInterface* container, QAccessibleInterface* child);
// object:selection-changed of container.
void TellSelectionChanged(QAccessibleInterface* container);

}  // namespace orvenda
