/*
 * Presents a RecordListView to assistive tools as a list of line items. Qt reaches it through the
 * factory that Install registers, and answers are read from the view's model, geometry and
 * selection at the moment they are asked for. Items are addressed by row number, so hit tests,
 * focus and cell lookups all end in child, which makes an item on first request. The map items_
 * holds row to id in Qt's accessibility registry and is emptied whole on a model change, because a
 * row may then stand for another line.
 */
#include "ui/RecordListAccessible.h"

#include <QItemSelectionModel>

#include "ui/RecordListView.h"

namespace orvenda {
namespace {

// Qt passes class names from the object's own meta-object chain, so a match means the object is a
// RecordListView or derives from it, and the static_cast holds.
QAccessibleInterface* recordListFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("orvenda::RecordListView") && object->isWidgetType()) {
        return new RecordListAccessible(static_cast<RecordListView*>(object));
    }
    return nullptr;
}

}  // namespace

// The view's constructor calls this each time; the function-local static lets the lambda run once
// per process, so the factory is not registered again for a second view.
void RecordListAccessible::Install() {
    static const bool installed = [] {
        QAccessible::installFactory(recordListFactory);
        return true;
    }();
    (void)installed;
}

RecordListAccessible::RecordListAccessible(RecordListView* view)
    : QAccessibleWidget(view, QAccessible::List) {}

// Registered items belong to Qt's registry, not to this object, and would outlive the list if they
// were not deleted here.
RecordListAccessible::~RecordListAccessible() {
    forgetItems();
}

RecordListView* RecordListAccessible::view() const {
    return static_cast<RecordListView*>(widget());
}

void RecordListAccessible::forgetItems() {
    for (const auto& [row, id] : items_) {
        // This destroys the item as well as its id, so a pointer handed out earlier by child must
        // not be kept across a model change.
        QAccessible::deleteAccessibleInterface(id);
    }
    items_.clear();
}

void* RecordListAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableInterface) {
        // The cast must name the table base: with two bases it lies at another address than this,
        // and a void* keeps no type to correct it by. Qt also delivers modelChange through this
        // interface.
        return static_cast<QAccessibleTableInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
}

int RecordListAccessible::childCount() const {
    return view()->model() != nullptr ? view()->model()->rowCount() : 0;
}

QAccessibleInterface* RecordListAccessible::child(int index) const {
    if (index < 0 || index >= childCount()) {
        return nullptr;
    }
    // The bounds test comes first, so a row past the end gets null even if it were cached. A known
    // row gives back the same object, which lets a reader compare items by identity.
    if (const auto known = items_.find(index); known != items_.end()) {
        return QAccessible::accessibleInterface(known->second);
    }
    auto* item = new RecordLineAccessible(view(), index);
    items_.emplace(index, QAccessible::registerAccessibleInterface(item));
    return item;
}

int RecordListAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* line = dynamic_cast<const RecordLineAccessible*>(child);
    // A line of another list may have the same row number, so its parent must be this very view
    // before the row counts as an answer.
    if (line == nullptr || line->parent() == nullptr || line->parent()->object() != view() ||
        line->Row() >= childCount()) {
        return -1;
    }
    return line->Row();
}

QAccessibleInterface* RecordListAccessible::focusChild() const {
    const QModelIndex current = view()->currentIndex();
    if (!view()->hasFocus() || !current.isValid()) {
        return nullptr;
    }
    return child(current.row());
}

QAccessibleInterface* RecordListAccessible::childAt(int x, int y) const {
    // Readers ask in screen coordinates, while indexAt wants viewport ones.
    const QPoint at = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex hit = view()->indexAt(at);
    return hit.isValid() ? child(hit.row()) : nullptr;
}

QAccessibleInterface* RecordListAccessible::cellAt(int row, int column) const {
    return column == 0 ? child(row) : nullptr;
}

int RecordListAccessible::selectedCellCount() const {
    return static_cast<int>(selectedRows().size());
}

QList<QAccessibleInterface*> RecordListAccessible::selectedCells() const {
    QList<QAccessibleInterface*> cells;
    for (const int row : selectedRows()) {
        if (QAccessibleInterface* cell = child(row)) {
            cells.append(cell);
        }
    }
    return cells;
}

QList<int> RecordListAccessible::selectedRows() const {
    QList<int> rows;
    if (const QItemSelectionModel* selection = view()->selectionModel()) {
        // Only a click highlights, one line at a time.
        for (const QItemSelectionRange& range : selection->selection()) {
            // Both ends of a range belong to it: top 4 and bottom 4 give the single row 4.
            for (int row = range.top(); row <= range.bottom(); ++row) {
                rows.append(row);
            }
        }
    }
    return rows;
}

bool RecordListAccessible::isRowSelected(int row) const {
    const QItemSelectionModel* selection = view()->selectionModel();
    return selection != nullptr && view()->model() != nullptr &&
           selection->isSelected(view()->model()->index(row, 0));
}

// The event's kind and rows are not looked at; dropping everything is simpler than renumbering,
// and child makes items again on demand.
void RecordListAccessible::modelChange(QAccessibleTableModelChangeEvent*) {
    forgetItems();
}

bool RecordLineAccessible::isValid() const {
    // The QPointer turns null when the view is destroyed, so an item still held by a reader turns
    // invalid instead of touching a dead view. Only the upper bound is tested, as child refuses
    // negative rows.
    return view_ != nullptr && view_->model() != nullptr && row_ < view_->model()->rowCount();
}

QWindow* RecordLineAccessible::window() const {
    return view_ != nullptr ? view_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* RecordLineAccessible::parent() const {
    return view_ != nullptr ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
}

QString RecordLineAccessible::text(QAccessible::Text t) const {
    if (t != QAccessible::Name || !isValid()) {
        return {};
    }
    return view_->model()->index(row_, 0).data(Qt::DisplayRole).toString();
}

QRect RecordLineAccessible::rect() const {
    if (!isValid()) {
        return {};
    }
    const QRect line = view_->visualRect(view_->model()->index(row_, 0));
    return {view_->viewport()->mapToGlobal(line.topLeft()), line.size()};
}

bool RecordLineAccessible::isSelected() const {
    return isValid() && view_->selectionModel() != nullptr &&
           view_->selectionModel()->isSelected(view_->model()->index(row_, 0));
}

QAccessible::State RecordLineAccessible::state() const {
    QAccessible::State st;
    if (!isValid()) {
        st.invalid = true;
        return st;
    }
    st.selectable = true;
    st.focusable = true;
    st.selected = isSelected();
    st.focused = view_->hasFocus() && view_->currentIndex().row() == row_;
    st.disabled = !view_->isEnabled();
    const QRect line = view_->visualRect(view_->model()->index(row_, 0));
    // Only a line wholly outside the viewport counts as out of sight; one cut by the edge is still
    // visible.
    if (!view_->isVisible() || !view_->viewport()->rect().intersects(line)) {
        st.invisible = true;
        st.offscreen = true;
    }
    return st;
}

void* RecordLineAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableCellInterface) {
        return static_cast<QAccessibleTableCellInterface*>(this);
    }
    return nullptr;
}

}  // namespace orvenda
