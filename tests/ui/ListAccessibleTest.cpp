// The event list as a screen reader reads it: its lines as items, the line the keys are on as
// its focused child. (The events told as the keys move are read over the accessibility bus by
// the end-to-end journey: without one, Qt tells none.)
#include <gtest/gtest.h>
#include <QAccessible>
#include <QPushButton>
#include <QTest>
#include <string>

#include "core/Moment.h"
#include "tests/ui/WindowTest.h"
#include "ui/KestorUnit.h"
#include "ui/RecordListView.h"

namespace orvenda {
namespace {

// Reads the event list through Qt's accessibility interfaces and compares it with what the view
// shows and where the keys are. The fixture loads three records and waits until the list has the
// focus, since the focused states depend on it. Child numbers are line numbers: child 0 is this
// header and the records follow. The tests then move by keys, take the focus away, or redraw the
// model directly, and ask the interface again after each change.
const char* const kHeader = "     Дата         Время     Тема cобытия            ";

class ListAccessibleTest : public test::WindowTest {
  protected:
    ListAccessibleTest() { now_ = EncodeMoment({2026, 12, 22, 8, 0, 30, 0}); }
    void SetUp() override {
        WindowTest::SetUp();
        stopTimer();
        showMainWindow();
        form1_->activateWindow();
        // The third theme goes in through test::cp and is expected back as Unicode, so a wrong
        // conversion on the way to the screen reader would show.
        form1_->EventList.Assign({"23.12.2026     09:00     Morning$$first",
                                  "23.12.2026     18:00     Evening$$second",
                                  test::cp("24.12.2026     10:00     Ёлка$$third")});
        form1_->ShowList(form1_->EventList);
        form1_->Memo1->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form1_->Memo1->hasFocus(); }));
    }
    // Asks Qt for the interface at each call; the tests hold no copy of it in the fixture.
    QAccessibleInterface* list() const {
        return QAccessible::queryAccessibleInterface(form1_->Memo1);
    }
};

TEST_F(ListAccessibleTest, EachLineIsAnItemOfTheListReadAsItShows) {
    QAccessibleInterface* face = list();
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::List);
    EXPECT_EQ(face->text(QAccessible::Name), QString::fromUtf8("Список событий"));
    ASSERT_EQ(face->childCount(), 4) << "the header and one line a record";
    const QString lines[] = {QString::fromUtf8(kHeader),
                             QStringLiteral("23.12.2026     09:00     Morning"),
                             QStringLiteral("23.12.2026     18:00     Evening"),
                             QString::fromUtf8("24.12.2026     10:00     Ёлка")};
    // Goes from number to item and back: child(i) gives the line, and indexOfChild must return the
    // same i.
    for (int i = 0; i < 4; ++i) {
        QAccessibleInterface* line = face->child(i);
        ASSERT_NE(line, nullptr) << i;
        EXPECT_EQ(line->role(), QAccessible::ListItem) << i;
        EXPECT_EQ(line->text(QAccessible::Name), lines[i]) << i;
        EXPECT_EQ(face->indexOfChild(line), i);
        EXPECT_EQ(line->parent()->object(), form1_->Memo1) << i;
        EXPECT_EQ(face->child(i), line) << "asked again, the same item";
        EXPECT_TRUE(line->state().selectable && line->state().focusable) << i;
        EXPECT_FALSE(line->state().invisible) << "all four lines are in sight";
        // Both rect and childAt use screen coordinates, so the middle of a line's own rectangle
        // must lead back to that line.
        EXPECT_EQ(face->childAt(line->rect().center().x(), line->rect().center().y()), line) << i;
    }
    // With four lines the valid numbers are 0 to 3; one step outside at either end gives null and
    // not a neighbouring line.
    EXPECT_EQ(face->child(4), nullptr);
    EXPECT_EQ(face->child(-1), nullptr);
    ASSERT_NE(face->tableInterface(), nullptr);
    EXPECT_EQ(face->tableInterface()->rowCount(), 4);
    // The table has a single column, so the cell at row 2 and child 2 must be the same item, not
    // two items for one line.
    EXPECT_EQ(face->tableInterface()->cellAt(2, 0), face->child(2));
}

TEST_F(ListAccessibleTest, TheLineTheKeysMoveToIsTheFocusedChildSelectedAndTold) {
    // Each step goes on from the line where the one before ended: 1, then 3, then 2, then 0.
    const struct {
        const char* name;
        Qt::Key key;
        int line;
    } steps[] = {
        {"down from the header", Qt::Key_Down, 1},
        {"end to the last record", Qt::Key_End, 3},
        {"up", Qt::Key_Up, 2},
        {"home to the header", Qt::Key_Home, 0},
    };
    for (const auto& s : steps) {
        QTest::keyClick(form1_->Memo1, s.key);
        QAccessibleInterface* face = list();
        QAccessibleInterface* focused = face->focusChild();
        ASSERT_NE(focused, nullptr) << s.name;
        EXPECT_EQ(face->indexOfChild(focused), s.line) << s.name;
        // Every line is looked at, not just the new one, so a line that keeps its focused or
        // selected state after the keys have left it fails.
        for (int i = 0; i < face->childCount(); ++i) {
            const QAccessible::State state = face->child(i)->state();
            EXPECT_EQ(state.focused, i == s.line) << s.name << ", line " << i;
            EXPECT_EQ(state.selected, i == s.line) << s.name << ", line " << i;
        }
        EXPECT_EQ(face->tableInterface()->selectedRows(), QList<int>{s.line}) << s.name;
    }
}

TEST_F(ListAccessibleTest, WithoutTheFocusNoLineIsFocused) {
    QTest::keyClick(form1_->Memo1, Qt::Key_Down);
    form1_->Button2->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form1_->Memo1->hasFocus(); }));
    form1_->Memo1Click(2);  // a click's work, as the window's other commands do it
    EXPECT_EQ(list()->focusChild(), nullptr);
    EXPECT_FALSE(list()->child(2)->state().focused);
    EXPECT_TRUE(list()->child(2)->state().selected);
    form1_->Memo1->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form1_->Memo1->hasFocus(); }));
    EXPECT_EQ(list()->focusChild(), list()->child(2));
}

TEST_F(ListAccessibleTest, AMillionLinesAreCountedAndALinePastTheEndReadsAsGone) {
    std::string record = "01.01.2030     10:00     Theme$$content";
    // The function returns a view, not a copy, so record has to live as long as the lines are
    // read. The same text serves for each line, which spares building a million strings.
    form1_->Memo1Lines->Show(1'000'000, [&](std::size_t) -> std::string_view { return record; });
    QAccessibleInterface* face = list();
    EXPECT_EQ(face->childCount(), 1'000'001);
    QAccessibleInterface* last = face->child(1'000'000);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->text(QAccessible::Name), QStringLiteral("01.01.2030     10:00     Theme"));
    EXPECT_TRUE(last->state().invisible) << "far below the lines in sight";
    // The id is kept because the item itself may be destroyed when the lines shrink; an id can
    // still be looked up then, while a stored pointer could not be used.
    const QAccessible::Id lastId = QAccessible::uniqueId(last);
    // Drawn anew, the count follows the lines, and an item past them reads as gone.
    form1_->Memo1Lines->Show(2, [&](std::size_t) -> std::string_view { return record; });
    EXPECT_EQ(face->childCount(), 3);
    EXPECT_EQ(face->child(3), nullptr);
    // Two outcomes are right: the item is gone from Qt's table, or it is still there and says it
    // is no longer valid.
    QAccessibleInterface* gone = QAccessible::accessibleInterface(lastId);
    EXPECT_TRUE(gone == nullptr || !gone->isValid());
    // The model is told of single changes without a redraw, and the count follows: 3 lines become
    // 4, then two removals leave the header and one record.
    form1_->Memo1Lines->RecordInserted(0);
    EXPECT_EQ(face->childCount(), 4);
    form1_->Memo1Lines->RecordRemoved(0);
    form1_->Memo1Lines->RecordRemoved(0);
    EXPECT_EQ(face->childCount(), 2);
}

}  // namespace
}  // namespace orvenda
