#pragma once
// The record list view as a screen reader reads it: a list whose lines are its items, made only
// when asked for (the list may hold a million), the line the keys are on its focused child.

#include <QAccessibleWidget>
#include <QPointer>
#include <unordered_map>

namespace orvenda {

class RecordListView;

class RecordListAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
  public:
    explicit RecordListAccessible(RecordListView* view);
    ~RecordListAccessible() override;

    // The one factory of the view's interface, installed once.
    static void Install();

    QAccessible::Role role() const override { return QAccessible::List; }
    QAccessibleInterface* focusChild() const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // One column of lines, selected only by a click: a screen reader reads, it does not pick.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return selectedCellCount(); }
    int columnCount() const override { return 1; }
    int rowCount() const override { return childCount(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Lines put in, taken out or all drawn anew: the items made so far go (their lines are
    // others now), so what is kept never outgrows the lines a reader asked for since.
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

  private:
    RecordListView* view() const;
    void forgetItems();

    mutable std::unordered_map<int, QAccessible::Id> items_;
};

// Line row of the view: its text as shown, selected when highlighted, focused when it is the
// line the keys are on and the view has the focus.
class RecordLineAccessible final : public QAccessibleInterface,
                                   public QAccessibleTableCellInterface {
  public:
    RecordLineAccessible(RecordListView* view, int row) : view_(view), row_(row) {}

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    bool isSelected() const override;
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    int Row() const { return row_; }

  private:
    QPointer<RecordListView> view_;
    int row_;
};

}  // namespace orvenda
