// OK, Edit's OK and Delete tell the list view the one line they change: the lines stay those a
// fresh drawing of the list gives, and the model's signals are checked by Qt's model tester.
#include <gtest/gtest.h>
#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "core/EventRecord.h"
#include "core/ListHeader.h"
#include "core/SortList.h"
#include "tests/ui/WindowTest.h"
#include "ui/KestorUnit.h"
#include "ui/RecordListView.h"
#include "ui/Unit2.h"

namespace orvenda {
namespace {

// Builds a record whose content follows from its theme: at("05.01.2030", "10:00", "E") gives
// "05.01.2030     10:00     E$$E content".
std::string at(const char* date, const char* time, const char* theme) {
    return std::string(date) + "     " + time + "     " + theme + "$$" + theme + " content";
}

// Counts the model's signals, so a test can tell a change of one line from a drawing of the whole
// list, which would leave the same text on the screen.
class ListChangesTest : public test::WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        stopTimer();
        showMainWindow();
        // In Fatal mode the tester ends the run at the first signal that breaks the model's
        // contract, such as a row count that does not match the rows announced.
        tester_ = std::make_unique<QAbstractItemModelTester>(
            form1_->Memo1Lines, QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The counters count signals, not rows: a reset is one, however long the list is.
        QObject::connect(form1_->Memo1Lines, &QAbstractItemModel::modelReset,
                         [this] { ++resets_; });
        QObject::connect(form1_->Memo1Lines, &QAbstractItemModel::rowsInserted,
                         [this] { ++inserts_; });
        QObject::connect(form1_->Memo1Lines, &QAbstractItemModel::rowsRemoved,
                         [this] { ++removals_; });
        QObject::connect(form1_->Memo1Lines, &QAbstractItemModel::dataChanged,
                         [this] { ++replacements_; });
    }
    void TearDown() override {
        // The tester goes first, while the model it watches still exists.
        tester_.reset();
        WindowTest::TearDown();
    }

    void clickLine(int line) {
        // Scrolled into view first, so that the middle of the line lies inside the viewport and
        // the click lands on it.
        form1_->Memo1->scrollTo(form1_->Memo1Lines->index(line));
        const QRect r = form1_->Memo1->visualRect(form1_->Memo1Lines->index(line));
        ASSERT_TRUE(r.isValid());
        QTest::mouseClick(form1_->Memo1->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Fills the open editor and presses its OK button as a user would. Month, year and minutes are
    // fixed, so day and hour alone decide the place in the list. The content has the same form as
    // in at().
    void okWith(const char* day, const char* hour, const char* theme) {
        form2_->DateDay->setEditText(QString::fromLatin1(day));
        form2_->DateMonth->setEditText(QStringLiteral("01"));
        form2_->DateYear->setEditText(QStringLiteral("2030"));
        form2_->TimeHour->setEditText(QString::fromLatin1(hour));
        form2_->TimeMin->setEditText(QStringLiteral("00"));
        form2_->EditTheme->setText(QString::fromLatin1(theme));
        form2_->MemoContent->setPlainText(QString::fromLatin1(theme) + " content");
        QTest::mouseClick(form2_->BitBtn1, Qt::LeftButton);
    }
    // What ShowList of EventList draws, line by line, against what the view's model now holds.
    void expectLinesOfAFreshDrawing() {
        const RecordsView records = form1_->EventList.Records();
        // One line more than records, for the header. The loop below reads by line number, so a
        // wrong count has to stop here.
        ASSERT_EQ(form1_->Memo1Lines->rowCount(), static_cast<int>(records.size()) + 1);
        EXPECT_EQ(form1_->Memo1Lines->LineText(0), std::string(ListHeader));
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(form1_->Memo1Lines->LineText(static_cast<int>(i) + 1),
                      std::string(RecordHeading(records[i])))
                << "line " << i + 1;
        }
        // Sorting a copy must change nothing. This shows that a record put in singly stands where
        // a sort of the whole list would have left it.
        RecordList sorted = records.ToList();
        SortListByPasses(sorted);
        EXPECT_EQ(records, sorted);
        // A change leaves neither a highlight nor a content behind, whichever way it reached the
        // view.
        EXPECT_TRUE(form1_->Memo1->selectionModel()->selectedIndexes().isEmpty());
        EXPECT_TRUE(form1_->Memo2->toPlainText().isEmpty());
    }

    std::unique_ptr<QAbstractItemModelTester> tester_;
    int resets_ = 0, inserts_ = 0, removals_ = 0, replacements_ = 0;
};

TEST_F(ListChangesTest, EachChangeTellsItsOwnLineAndTheLinesStayThoseOfAFreshDrawing) {
    // Deliberately out of order, so that the first OK has something to sort. With D added the list
    // is A, B, C, D, E.
    form1_->EventList.Assign({at("05.01.2030", "10:00", "E"), at("01.01.2030", "10:00", "A"),
                              at("03.01.2030", "09:00", "C"), at("02.01.2030", "10:00", "B")});
    form1_->ShowList(form1_->EventList);
    // The first OK sorts the opened list as a whole: one reset.
    form1_->AddExecute();
    okWith("04", "10", "D");
    expectLinesOfAFreshDrawing();

    struct Case {
        const char* name;
        int line;         // the line clicked first (0: none, Add)
        const char* day;  // the OK's fields; nullptr: Delete
        const char* hour;
        const char* theme;
        int inserts, removals, replacements;
    } cases[] = {
        {"an add at the front", 0, "01", "09", "Front", 1, 0, 0},
        {"an add at the end", 0, "31", "10", "End", 1, 0, 0},
        {"a twin of a moment goes after it", 0, "03", "09", "C twin", 1, 0, 0},
        {"an edit that moves its record down", 1, "06", "10", "Front moved", 1, 1, 0},
        {"an edit that keeps its place is one changed line", 2, "01", "10", "A changed", 0, 0, 1},
        {"a delete in the middle", 3, nullptr, nullptr, nullptr, 0, 1, 0},
        {"a delete of the last line", 7, nullptr, nullptr, nullptr, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set back before the click, so the counts cover selecting the line as well as the change.
        resets_ = inserts_ = removals_ = replacements_ = 0;
        if (c.line > 0) {
            clickLine(c.line);
        }
        if (c.day == nullptr) {
            dialogs_.confirmAnswers = {true};
            // Triggered as the menu would do it; the confirmation takes the answer set just above.
            form1_->Delete->trigger();
        } else {
            if (c.line > 0) {
                form1_->Edit->trigger();
            } else {
                form1_->AddExecute();
            }
            okWith(c.day, c.hour, c.theme);
            EXPECT_FALSE(form2_->isVisible());
        }
        EXPECT_EQ(resets_, 0);
        EXPECT_EQ(inserts_, c.inserts);
        EXPECT_EQ(removals_, c.removals);
        EXPECT_EQ(replacements_, c.replacements);
        expectLinesOfAFreshDrawing();
        // Later cases count on the lines this one leaves, so after a failure they would only
        // report follow-on errors.
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
}

// Whatever the view last drew is what it follows: after the list changed behind it (a failed
// OK, a list replaced without a drawing) or over a filtered view, the next change draws anew.
TEST_F(ListChangesTest, AViewThatDoesNotShowTheListAsItStandsIsDrawnAnew) {
    form1_->EventList.Assign({at("01.01.2030", "10:00", "A"), at("02.01.2030", "10:00", "B")});
    // Sorted beforehand, so the OK has no unsorted list to put in order and the reset counted
    // below comes from the view being out of step.
    form1_->EventList.Sort();
    form1_->ShowList(form1_->EventList);
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas capture nothing and get the form
        // as an argument.
        void (*before)(TForm1&);
    } cases[] = {
        {"a filtered view shown", [](TForm1& f) { f.ShowList(f.FilteredList); }},
        {"the list replaced behind the view",
         [](TForm1& f) {
             f.EventList.Assign({at("07.01.2030", "10:00", "X"), at("08.01.2030", "10:00", "Y")});
             f.EventList.Sort();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before(*form1_);
        // Set to zero only after the preparation, which may draw the view and so reset the model
        // itself.
        resets_ = 0;
        form1_->AddExecute();
        okWith("05", "10", "New");
        // Exactly one reset: the view is drawn anew once. In the second case New, on the 5th, must
        // then stand before X and Y.
        EXPECT_EQ(resets_, 1);
        expectLinesOfAFreshDrawing();
    }
}

}  // namespace
}  // namespace orvenda
