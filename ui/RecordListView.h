#pragma once
// The record list view: a virtual list of the header line and one heading per record shown.

#include <QAbstractListModel>
#include <QListView>
#include <cstddef>
#include <functional>
#include <string_view>

#include "core/ListKeys.h"

namespace orvenda {

// Hands out line 0 (the header) and each record's heading on demand, so a million records cost
// nothing until they are scrolled into sight.
class RecordListModel final : public QAbstractListModel {
  public:
    using RecordAt = std::function<std::string_view(std::size_t)>;

    explicit RecordListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    // The header alone or the header and count records; recordAt(i) gives record i's text.
    void Show(std::size_t count, RecordAt recordAt);
    // Puts the header into line 0 (the view's first line when it was empty).
    void ShowHeader();
    // The list shown has changed at one record: record i is new (the ones after it moved one
    // line down), record i is gone (the ones after it moved up), or record i has a new text.
    // Only that line is told to the view; the other lines keep what the view knows of them.
    // While the view is told, the lines read as they stood before the change.
    void RecordInserted(std::size_t i);
    void RecordRemoved(std::size_t i);
    void RecordReplaced(std::size_t i);
    // Number of records on the lines after the header.
    std::size_t RecordCount() const { return count_; }
    // The text of line n (0 the header), as Windows-1251 bytes.
    std::string LineText(int line) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Without the virtual row and column counts the base asks for: the list view asks for the
    // index of every line each time it lays them out.
    QModelIndex index(int row, int column = 0,
                      const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    // Record i's text as the view knows it: while a change is told, as it stood before.
    std::string_view recordText(std::size_t i) const;

    bool headerShown_ = false;
    static constexpr std::size_t kNoChange = ~std::size_t{0};
    std::size_t changeAt_ = kNoChange;  // the record being inserted or removed, while told
    bool changeInserts_ = false;
    std::size_t count_ = 0;
    RecordAt recordAt_;
};

// Lines never wrap and take no typing; only a mouse click picks a line (the keys move nothing).
// All lines have one height, so where a line stands is worked out from its number: the view
// never lays out every line, and a line put in or taken out costs the lines in sight.
class RecordListView final : public QListView {
    Q_OBJECT
  public:
    explicit RecordListView(QWidget* parent = nullptr);

    // Highlights the whole line n, or nothing for n < 0.
    void HighlightLine(int line);
    // Puts the focus mark (the current line) on line n, within the lines there are; selects
    // nothing.
    void SetKeyLine(int line);
    // How many whole lines the view shows at a time (at least 1).
    int LinesPerPage() const;

    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void setModel(QAbstractItemModel* model) override;
    void doItemsLayout() override;
    void reset() override;

  signals:
    // A left click: the line it landed on; below the last line, the last line.
    void LineClicked(int line);
    // Up, Down, PgUp, PgDn, Home or End: the window decides which line that selects.
    void LineKeyPressed(ListKey key);
    // Enter, or a double click on a line.
    void EditRequested();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    QSize viewportSizeHint() const override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    // The line the keys are on is the focused item of the list for a screen reader, and the
    // highlight its selection: both are told by line number (the base asks a layout there is
    // not).
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

  private:
    void tellFocusedLine();

    int rows() const;
    // The height of every line and the width of the header line, which all lines share (as
    // a list of lines of one size lays them out); measured again when the font changes.
    int lineHeight() const;
    int lineWidth() const;
    void measure() const;

    mutable int lineHeight_ = 0;
    mutable int lineWidth_ = 0;
    mutable QFont measuredFont_;
};

// The style's focus mark is drawn on w whenever it holds the focus, not only after a Tab.
void ShowFocusMark(QWidget* w);

}  // namespace orvenda
