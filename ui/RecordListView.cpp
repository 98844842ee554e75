#include "ui/RecordListView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <algorithm>

#include "core/EventRecord.h"
#include "core/ListHeader.h"
#include "platform/Codec.h"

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
        const bool overHighlight =
            (option->state & State_Selected) ||
            (focus != nullptr &&
             focus->backgroundColor == option->palette.color(QPalette::Highlight));
        painter->save();
        painter->setPen(
            QPen(option->palette.color(overHighlight ? QPalette::HighlightedText : QPalette::Text),
                 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(1, 1, -2, -2));
        painter->restore();
    }
};

}  // namespace

void ShowFocusMark(QWidget* w) {
    auto* style = new FocusMarkStyle;
    style->setParent(w);
    w->setStyle(style);
}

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
    beginInsertRows(QModelIndex(), 0, 0);
    headerShown_ = true;
    endInsertRows();
}

void RecordListModel::RecordInserted(std::size_t i) {
    const int line = static_cast<int>(i) + 1;
    changeAt_ = i;
    changeInserts_ = true;
    beginInsertRows(QModelIndex(), line, line);
    ++count_;
    changeAt_ = kNoChange;
    endInsertRows();
}

void RecordListModel::RecordRemoved(std::size_t i) {
    const int line = static_cast<int>(i) + 1;
    changeAt_ = i;
    changeInserts_ = false;
    beginRemoveRows(QModelIndex(), line, line);
    --count_;
    changeAt_ = kNoChange;
    endRemoveRows();
}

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
    if (parent.isValid() || !headerShown_) {
        return 0;
    }
    return static_cast<int>(count_ + 1);
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) {
        return {};
    }
    return FromCp1251(LineText(index.row()));
}

RecordListView::RecordListView(QWidget* parent) : QListView(parent) {
    setUniformItemSizes(true);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The highlight is put only by a click (HighlightLine); the keys select nothing.
    setSelectionMode(QAbstractItemView::NoSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void RecordListView::HighlightLine(int line) {
    if (selectionModel() == nullptr) {
        return;
    }
    selectionModel()->clearSelection();
    if (line < 0 || model() == nullptr || line >= model()->rowCount()) {
        return;
    }
    const QModelIndex target = model()->index(line, 0);
    selectionModel()->select(target, QItemSelectionModel::ClearAndSelect);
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
    const int lineHeight = sizeHintForRow(0);
    if (lineHeight <= 0) {
        return 1;
    }
    return std::max(1, viewport()->height() / lineHeight);
}

void RecordListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QListView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) {
        emit EditRequested();
    }
}

void RecordListView::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QListView::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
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
            return;
    }
    event->accept();
}

}  // namespace orvenda
