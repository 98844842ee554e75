/*
 * Feeds and draws a list of one header line followed by one line per record, with all geometry
 * worked out from the row number and a single measured line height, so cost does not grow with the
 * list. The model holds no text: it asks a callback for a record when a line is read. The vertical
 * scroll bar counts lines and the horizontal one pixels; painting, hit tests and scrolling all
 * convert through lineHeight and the two offsets. Plain keys and clicks leave as signals, and the
 * caller sets the result with SetKeyLine or HighlightLine. Focus and highlight changes are passed
 * on to screen readers.
 */
#include "ui/RecordListView.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOption>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "core/EventRecord.h"
#include "core/ListHeader.h"
#include "platform/AccessibleEvents.h"
#include "platform/Codec.h"
#include "ui/RecordListAccessible.h"

namespace orvenda {
namespace {

// A dotted frame in a colour that stands out from what lies under it (the picked day is drawn
// in the highlight colour, where the style's own mark would vanish), drawn whether or not the
// focus came by a key.
class FocusMarkStyle final : public QProxyStyle {
  public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_FrameFocusRect || option == nullptr) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const auto* focus = qstyleoption_cast<const QStyleOptionFocusRect*>(option);
        // Either sign is enough: some callers set the selected state, others only pass the
        // highlight as the background colour. The text colour of the matching pair then keeps the
        // dots readable.
        const bool overHighlight =
            (option->state & State_Selected) ||
            (focus != nullptr &&
             focus->backgroundColor == option->palette.color(QPalette::Highlight));
        painter->save();
        painter->setPen(
            QPen(option->palette.color(overHighlight ? QPalette::HighlightedText : QPalette::Text),
                 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        // A one-pixel outline reaches one pixel past the rectangle's width and height, hence -2 on
        // the far sides. For a 20 by 10 area at 0,0 it runs from x 1 to 18 and y 1 to 8, one pixel
        // inside each edge.
        painter->drawRect(option->rect.adjusted(1, 1, -2, -2));
        painter->restore();
    }
};

}  // namespace

void ShowFocusMark(QWidget* w) {
    auto* style = new FocusMarkStyle;
    // QWidget::setStyle does not take ownership, so the widget is made the parent and the style is
    // deleted with it.
    style->setParent(w);
    w->setStyle(style);
}

// The count and the callback change together inside the reset, so no listener sees a new count
// with the old source. The callback is kept and called later, so what it reads must stay alive as
// long as the model shows it.
void RecordListModel::Show(std::size_t count, RecordAt recordAt) {
    beginResetModel();
    headerShown_ = true;
    count_ = count;
    recordAt_ = std::move(recordAt);
    endResetModel();
}

void RecordListModel::ShowHeader() {
    if (headerShown_) {
        // Line 0 already is the header; its text stays what it is.
        emit dataChanged(index(0), index(0));
        return;
    }
    // Until the header is shown rowCount is 0, so with count_ at 0 this takes it from 0 to 1, just
    // the one row announced.
    beginInsertRows(QModelIndex(), 0, 0);
    headerShown_ = true;
    endInsertRows();
}

void RecordListModel::RecordInserted(std::size_t i) {
    const int line = static_cast<int>(i) + 1;
    changeAt_ = i;
    changeInserts_ = true;
    beginInsertRows(QModelIndex(), line, line);
    // The count and the mapping must both be settled before endInsertRows, whose listeners read
    // the new rows at once.
    ++count_;
    changeAt_ = kNoChange;
    endInsertRows();
}

// Call this after the source has dropped the record at i. While beginRemoveRows runs the model
// still counts the old line, though its text can no longer be fetched.
void RecordListModel::RecordRemoved(std::size_t i) {
    const int line = static_cast<int>(i) + 1;
    changeAt_ = i;
    changeInserts_ = false;
    beginRemoveRows(QModelIndex(), line, line);
    --count_;
    changeAt_ = kNoChange;
    endRemoveRows();
}

// Maps a record number as listeners know it to one in the already changed source. With changeAt_
// at 2, records 0 and 1 read straight through. On an insertion old record 2 is found at 3; on a
// removal record 2 gives empty text and old record 3 is found at 2.
std::string_view RecordListModel::recordText(std::size_t i) const {
    if (i >= changeAt_) {
        if (changeInserts_) {
            return recordAt_(i + 1);
        }
        return i == changeAt_ ? std::string_view() : recordAt_(i - 1);  // the gone one is gone
    }
    return recordAt_(i);
}

void RecordListModel::RecordReplaced(std::size_t i) {
    const QModelIndex line = index(static_cast<int>(i) + 1);
    emit dataChanged(line, line, {Qt::DisplayRole});
}

std::string RecordListModel::LineText(int line) const {
    if (!headerShown_ || line < 0 || line > static_cast<int>(count_)) {
        return {};
    }
    if (line == 0) {
        return std::string(ListHeader);
    }
    return std::string(RecordHeading(recordText(static_cast<std::size_t>(line - 1))));
}

int RecordListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent means a question about children of a line, and a flat list has none.
    if (parent.isValid() || !headerShown_) {
        return 0;
    }
    return static_cast<int>(count_ + 1);
}

QModelIndex RecordListModel::index(int row, int column, const QModelIndex& parent) const {
    // The comparison is made in size_t, so count_ is not narrowed to int for the bounds test.
    const std::size_t rows = headerShown_ ? count_ + 1 : 0;
    if (row < 0 || column != 0 || static_cast<std::size_t>(row) >= rows || parent.isValid()) {
        return {};
    }
    return createIndex(row, 0);
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) {
        return {};
    }
    return FromCp1251(LineText(index.row()));
}

RecordListView::RecordListView(QWidget* parent) : QListView(parent) {
    RecordListAccessible::Install();
    setUniformItemSizes(true);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The highlight is put only by a click (HighlightLine); the keys select nothing.
    setSelectionMode(QAbstractItemView::NoSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Makes the vertical bar's value a line number, which verticalOffset, scrollTo and
    // updateGeometries rely on.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
}

void RecordListView::HighlightLine(int line) {
    if (selectionModel() == nullptr) {
        return;
    }
    // Clearing comes before the range check, so a line out of range, such as -1, takes the
    // highlight away and leaves the current line where it was.
    selectionModel()->clearSelection();
    if (line < 0 || model() == nullptr || line >= model()->rowCount()) {
        return;
    }
    const QModelIndex target = model()->index(line, 0);
    selectionModel()->select(target, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current line without touching the highlight just set.
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
}

void RecordListView::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || model() == nullptr) {
        return;
    }
    const int rows = model()->rowCount();
    if (rows == 0) {
        return;
    }
    // Lines are picked by height alone, so a click right of a short line's end picks that line.
    const int left = visualRect(model()->index(0, 0)).left() + 1;
    const QModelIndex hit = indexAt(QPoint(left, event->position().toPoint().y()));
    // A click in the blank space under the last line counts as that line: with 10 rows it emits 9.
    // The view highlights nothing itself here.
    emit LineClicked(hit.isValid() ? hit.row() : rows - 1);
}

void RecordListView::SetKeyLine(int line) {
    if (selectionModel() == nullptr || model() == nullptr || model()->rowCount() == 0) {
        return;
    }
    const int row = std::clamp(line, 0, model()->rowCount() - 1);
    selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
}

int RecordListView::LinesPerPage() const {
    // Whole lines only: 205 pixels at 20 a line give 10. The floor of 1 keeps page keys moving
    // when the viewport is lower than one line.
    return std::max(1, viewport()->height() / lineHeight());
}

int RecordListView::rows() const {
    return model() != nullptr ? model()->rowCount(rootIndex()) : 0;
}

void RecordListView::measure() const {
    if (lineHeight_ > 0 && measuredFont_ == font()) {
        return;
    }
    measuredFont_ = font();
    QSize size(0, fontMetrics().height());
    if (model() != nullptr && model()->rowCount(rootIndex()) > 0) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QModelIndex first = model()->index(0, 0, rootIndex());
        size = itemDelegateForIndex(first)->sizeHint(option, first);
        // Measured on a real line only: an empty model leaves the next look to measure again.
        lineHeight_ = std::max(1, size.height());
        lineWidth_ = size.width();
        return;
    }
    lineHeight_ = 0;
    lineWidth_ = 0;
}

int RecordListView::lineHeight() const {
    measure();
    // Callers divide by this, so it must not be 0; before there is a line to measure, the font's
    // height stands in.
    return lineHeight_ > 0 ? lineHeight_ : std::max(1, fontMetrics().height());
}

int RecordListView::lineWidth() const {
    measure();
    return lineWidth_;
}

QRect RecordListView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() ||
        index.column() != 0) {
        return {};
    }
    const int h = lineHeight();
    const int width = std::max(lineWidth(), viewport()->width());
    return {-horizontalOffset(), index.row() * h - verticalOffset(), width, h};
}

QModelIndex RecordListView::indexAt(const QPoint& point) const {
    if (model() == nullptr || point.x() + horizontalOffset() < 0) {
        return {};
    }
    const int y = point.y() + verticalOffset();
    // Integer division rounds toward zero, so without this test y = -5 would give row 0 instead of
    // no line.
    if (y < 0) {
        return {};
    }
    // The reverse of visualRect: a point at y 45 with an offset of 60 gives 105 / 20 = row 5.
    const int row = y / lineHeight();
    const int width = std::max(lineWidth(), viewport()->width());
    if (row >= rows() || point.x() + horizontalOffset() >= width) {
        return {};
    }
    return model()->index(row, 0, rootIndex());
}

void RecordListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid()) {
        return;
    }
    const int row = index.row();
    const int page = LinesPerPage();
    const int top = verticalScrollBar()->value();
    int newTop = top;
    switch (hint) {
        case PositionAtTop:
            newTop = row;
            break;
        case PositionAtBottom:
            newTop = row - page + 1;
            break;
        case PositionAtCenter:
            newTop = row - page / 2;
            break;
        case EnsureVisible:
            if (row < top) {
                newTop = row;
            } else if (row >= top + page) {
                newTop = row - page + 1;
            }
            break;
    }
    // The bar clamps to its range, so a negative or too large newTop from the cases above needs no
    // check here.
    verticalScrollBar()->setValue(newTop);
}

void RecordListView::setModel(QAbstractItemModel* model) {
    if (this->model() != nullptr) {
        // Must run while model() still names the old model. A lambda cannot be named in a
        // disconnect, so this cuts what the view has connected to that signal.
        disconnect(this->model(), &QAbstractItemModel::rowsRemoved, this, nullptr);
    }
    QListView::setModel(model);
    if (model != nullptr) {
        // The lines below the removed one move up: the scroll range and the lines in sight.
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
            // rowsRemoved comes after the model has shrunk, so rows() already gives the new count;
            // at rowsAboutToBeRemoved the range would still include the line going away.
            updateGeometries();
            viewport()->update();
        });
    }
}

// Passes over QListView's own layout, which works out positions item by item and would grow with
// the list.
void RecordListView::doItemsLayout() {
    QAbstractItemView::doItemsLayout();  // the scroll range and a repaint; no line laid out
}

void RecordListView::reset() {
    QAbstractItemView::reset();
    lineHeight_ = 0;
}

// Run this whenever the row count, viewport size or line size changes. With 1000 rows and a page
// of 10 the vertical range is 0 to 990, so the last line can just reach the bottom of the page.
// The base call comes last because it places editors by visualRect, which reads these bars.
void RecordListView::updateGeometries() {
    const int page = LinesPerPage();
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setRange(0, std::max(0, rows() - page));
    const int viewWidth = viewport()->width();
    horizontalScrollBar()->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
    horizontalScrollBar()->setPageStep(viewWidth);
    horizontalScrollBar()->setRange(0, rows() > 0 ? std::max(0, lineWidth() - viewWidth) : 0);
    QAbstractItemView::updateGeometries();
}

void RecordListView::resizeEvent(QResizeEvent* event) {
    QAbstractItemView::resizeEvent(event);
    updateGeometries();
}

// Here dy counts lines, not pixels, so the picture cannot simply be shifted by it and the viewport
// is redrawn instead.
void RecordListView::scrollContentsBy(int dx, int dy) {
    QAbstractItemView::scrollContentsBy(dx, dy);  // keeps the hover and the editors right
    viewport()->update();
}

int RecordListView::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

int RecordListView::verticalOffset() const {
    // A whole multiple of the line height, so the top line in sight is never cut.
    return verticalScrollBar()->value() * lineHeight();
}

// Gives the base class the target of a key move, as for keys with modifiers that keyPressEvent
// passes on. With no current line the move starts from row 0, so MoveDown gives 1; results are
// clamped to the list, and left and right stay put.
QModelIndex RecordListView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int count = rows();
    if (count == 0) {
        return {};
    }
    const int current = currentIndex().isValid() ? currentIndex().row() : 0;
    int row = current;
    switch (action) {
        case MoveUp:
        case MovePrevious:
            row = current - 1;
            break;
        case MoveDown:
        case MoveNext:
            row = current + 1;
            break;
        case MovePageUp:
            row = current - LinesPerPage();
            break;
        case MovePageDown:
            row = current + LinesPerPage();
            break;
        case MoveHome:
            row = 0;
            break;
        case MoveEnd:
            row = count - 1;
            break;
        case MoveLeft:
        case MoveRight:
            break;
    }
    return model()->index(std::clamp(row, 0, count - 1), 0, rootIndex());
}

void RecordListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) {
    if (model() == nullptr || selectionModel() == nullptr || rows() == 0) {
        return;
    }
    const QRect r = rect.normalized();
    const int h = lineHeight();
    const int first = std::clamp((r.top() + verticalOffset()) / h, 0, rows() - 1);
    const int last = std::clamp((r.bottom() + verticalOffset()) / h, 0, rows() - 1);
    const QItemSelection selection(model()->index(first, 0, rootIndex()),
                                   model()->index(last, 0, rootIndex()));
    selectionModel()->select(selection, flags);
}

QRegion RecordListView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const int firstInSight = verticalScrollBar()->value();
    // One more than the page takes in the line cut off at the bottom. Clipping to the lines in
    // sight keeps the region small however long the range is.
    const int lastInSight = firstInSight + LinesPerPage() + 1;
    for (const QItemSelectionRange& range : selection) {
        const int top = std::max(range.top(), firstInSight);
        const int bottom = std::min(range.bottom(), lastInSight);
        if (top <= bottom && range.parent() == rootIndex()) {
            const QRect first = visualRect(model()->index(top, 0, rootIndex()));
            const QRect last = visualRect(model()->index(bottom, 0, rootIndex()));
            region += first.united(last);
        }
    }
    return region;
}

QSize RecordListView::viewportSizeHint() const {
    return {lineWidth(), rows() * lineHeight()};
}

void RecordListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    // QAbstractItemView is called directly, here and in the handlers below, because QListView's
    // versions drive the item layout this view does without.
    QAbstractItemView::rowsInserted(parent, start, end);
    updateGeometries();
    viewport()->update();
}

void RecordListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    // The base class moves the current line off the rows that are going. They still count at this
    // point, so the scroll range is left to the rowsRemoved handler in setModel.
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
}

void RecordListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                 const QList<int>& roles) {
    // Repaints the changed lines only; the cached line width stays, so a replaced text does not
    // alter the horizontal range.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void RecordListView::paintEvent(QPaintEvent* event) {
    if (model() == nullptr) {
        return;
    }
    QPainter painter(viewport());
    const int count = rows();
    const int h = lineHeight();
    const QRect area = event->rect();
    const int first = std::max(0, (area.top() + verticalOffset()) / h);
    const int last = std::min(count - 1, (area.bottom() + verticalOffset()) / h);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const bool focus = hasFocus() && currentIndex().isValid();
    const QModelIndex current = currentIndex();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        // A fresh copy for each line, so the selected and focus flags of one do not carry over to
        // the next.
        QStyleOptionViewItem line = option;
        line.rect = visualRect(index);
        line.state |= QStyle::State_Enabled;
        if (!isEnabled()) {
            line.state &= ~QStyle::State_Enabled;
        }
        if (selectionModel() != nullptr && selectionModel()->isSelected(index)) {
            line.state |= QStyle::State_Selected;
        }
        if (focus && index == current) {
            line.state |= QStyle::State_HasFocus;
        }
        if (!isActiveWindow()) {
            line.state &= ~QStyle::State_Active;
        }
        line.palette.setCurrentColorGroup(
            isEnabled() ? (isActiveWindow() ? QPalette::Active : QPalette::Inactive)
                        : QPalette::Disabled);
        itemDelegateForIndex(index)->paint(&painter, line, index);
    }
}

void RecordListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QListView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) {
        // The signal names no line; the release of the first click has already sent LineClicked
        // for it.
        emit EditRequested();
    }
}

void RecordListView::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is masked out so that numeric pad arrows and Enter act like the plain keys;
    // Shift, Ctrl or Alt hand the key to QListView.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QListView::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        // The view does not move by itself on these keys: the current line changes only when the
        // receiver sets it.
        case Qt::Key_Up:
            emit LineKeyPressed(ListKey::Up);
            break;
        case Qt::Key_Down:
            emit LineKeyPressed(ListKey::Down);
            break;
        case Qt::Key_PageUp:
            emit LineKeyPressed(ListKey::PageUp);
            break;
        case Qt::Key_PageDown:
            emit LineKeyPressed(ListKey::PageDown);
            break;
        case Qt::Key_Home:
            emit LineKeyPressed(ListKey::Home);
            break;
        case Qt::Key_End:
            emit LineKeyPressed(ListKey::End);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            emit EditRequested();
            break;
        default:
            QListView::keyPressEvent(event);
            // Returns before accept, so QListView decides whether an unknown key travels on to the
            // parent widget.
            return;
    }
    event->accept();
}

void RecordListView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    // After the list itself is told focused (that comes once this returns), its line is.
    QTimer::singleShot(0, this, [this] {
        // Focus may have moved on before the timer fires. Passing this as the context drops the
        // call if the view is destroyed first.
        if (hasFocus()) {
            tellFocusedLine();
        }
    });
}

void RecordListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // QListView's version would send an accessible focus event of its own, and the line would be
    // announced twice.
    QAbstractItemView::currentChanged(current, previous);
    if (hasFocus() && current.isValid()) {
        tellFocusedLine();
    }
}

void RecordListView::tellFocusedLine() {
    // Stops before any interface is made when no assistive tool is listening.
    if (!QAccessible::isActive() || !currentIndex().isValid()) {
        return;
    }
    QAccessibleEvent focus(this, QAccessible::Focus);
    // The child number is the row, the same numbering RecordListAccessible::child uses, header
    // included.
    focus.setChild(currentIndex().row());
    QAccessible::updateAccessibility(&focus);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(this);
    TellActiveDescendant(list, list != nullptr ? list->child(currentIndex().row()) : nullptr);
}

void RecordListView::selectionChanged(const QItemSelection& selected,
                                      const QItemSelection& deselected) {
    QAbstractItemView::selectionChanged(selected, deselected);
    if (!QAccessible::isActive()) {
        return;
    }
    for (const auto& [lines, kind] : {std::pair{&deselected, QAccessible::SelectionRemove},
                                      std::pair{&selected, QAccessible::SelectionAdd}}) {
        if (!lines->isEmpty()) {
            QAccessibleEvent event(this, kind);
            // Naming the top of the first range is enough while one line at a time is highlighted.
            event.setChild(lines->front().top());
            QAccessible::updateAccessibility(&event);
        }
    }
    TellSelectionChanged(QAccessible::queryAccessibleInterface(this));
}

}  // namespace orvenda
