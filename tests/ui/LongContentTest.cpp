// A long content without blanks is shown whole in the content view, wrapped as the view's own
// wrapping would, and shorter contents are shown exactly as before.
#include <gtest/gtest.h>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <memory>

#include "platform/Codec.h"
#include "tests/ui/WindowTest.h"
#include "ui/KestorUnit.h"
#include "ui/TextAreas.h"

namespace orvenda {
namespace {

class LongContentTest : public test::WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        stopTimer();
        form1_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form1_.get()));
    }
    QString shown() const { return form1_->Memo2->toPlainText(); }
};

TEST_F(LongContentTest, AMegabyteWithoutBlanksIsShownWhole) {
    std::string content;
    for (int i = 0; content.size() < (1u << 20); ++i) {
        content += static_cast<char>('a' + i % 26);
        content += '\xe6';  // a Cyrillic letter too
    }
    const std::string record = "01.01.2030     10:00     Long$$" + content;
    form1_->EventList.Assign({record});
    form1_->ShowList(form1_->EventList);
    form1_->Memo1Click(1);
    // Every character is there, in order; the view only holds it in pieces it can lay out.
    QString joined = shown();
    joined.remove(u'\n');
    EXPECT_EQ(joined, FromCp1251(content));
    QTextDocument* doc = form1_->Memo2->document();
    EXPECT_GT(doc->blockCount(), 100);
    // Each piece already fits: the view's own wrapping makes 32 lines of it, none cut short.
    const QTextBlock first = doc->firstBlock();
    form1_->Memo2->grab();
    ASSERT_TRUE(first.layout() != nullptr);
    EXPECT_EQ(first.layout()->lineCount(), 32);
    // The end can be scrolled to and drawn.
    QScrollBar* bar = form1_->Memo2->verticalScrollBar();
    bar->setValue(bar->maximum());
    EXPECT_FALSE(form1_->Memo2->grab().isNull());
    // The record itself is untouched.
    EXPECT_EQ(std::string(form1_->EventList.Records()[0]), record);
}

TEST_F(LongContentTest, ShortAndMultiLineContentsAreShownAsTheyStand) {
    struct Row {
        const char* name;
        std::string content;
        QString expected;
    };
    const std::string words(4000, 'w');
    const Row rows[] = {
        {"one short line", "hello there", QStringLiteral("hello there")},
        {"line breaks of every kind", "a\r\nb\rc\nd", QStringLiteral("a\nb\nc\nd")},
        {"a line just under the long limit", words, QString::fromStdString(words)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetContentText(form1_->Memo2, row.content);
        EXPECT_EQ(shown(), row.expected);
    }
}

}  // namespace
}  // namespace orvenda
