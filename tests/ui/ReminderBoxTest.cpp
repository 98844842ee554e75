// The text reminder's real box: it stands open while the timer ticks on, and a later reminder
// opens its own box on top of it.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <memory>
#include <vector>

#include "core/Moment.h"
#include "platform/Codec.h"
#include "platform/Dialogs.h"
#include "tests/ui/WindowTest.h"
#include "ui/KestorUnit.h"

namespace orvenda {
namespace {

constexpr double kSecond = 1.0 / 86400.0;
const Moment kStart = EncodeMoment({2026, 12, 22, 7, 59, 30, 0});
// Five minutes and thirty seconds after kStart.
const char* const kEvent = "22.12.2026     08:05     Standup$$Room 5";
const char* const kEventText = "22.12.2026     08:05     Standup   Room 5";

std::vector<QMessageBox*> shownBoxes() {
    std::vector<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
            boxes.push_back(box);
        }
    }
    return boxes;
}

class ReminderBoxTest : public test::WindowTest {
  protected:
    ReminderBoxTest() { now_ = kStart; }
    void SetUp() override {
        SetDialogs(nullptr);  // the real boxes
        WindowTest::SetUp();
        stopTimer();
        form1_->EventList.Assign({kEvent});
    }
    void TearDown() override {
        for (QMessageBox* box : shownBoxes()) {
            box->close();
        }
        QApplication::processEvents();
        WindowTest::TearDown();
    }

    // One tick by hand; a box that held the tick up is closed by the watchdog and recorded.
    void tick() {
        auto returned = std::make_shared<bool>(false);
        QTimer::singleShot(3000, form1_.get(), [this, returned] {
            if (!*returned) {
                heldUp_ = true;
                for (QMessageBox* box : shownBoxes()) {
                    box->close();
                }
            }
        });
        form1_->TimerTimer();
        *returned = true;
        ++ticks_;
        now_ = kStart + ticks_ * 1.5 * kSecond;
    }

    int ticks_ = 0;
    bool heldUp_ = false;
};

TEST_F(ReminderBoxTest, FiveMinuteBoxLeftOpenIsJoinedByTheAtTimeBoxWhileTheLabelCountsOn) {
    QPointer<QMessageBox> first;
    QPointer<QMessageBox> second;
    std::int64_t firstAt = 0;
    for (int i = 0; i < 240 && !second; ++i) {  // six minutes of ticks at most
        tick();
        ASSERT_FALSE(heldUp_) << "the tick waited for its box";
        if (ticks_ > 1) {
            ASSERT_EQ(form1_->Label1->text(), QString::number(form1_->SecondsLeft));
        }
        const auto boxes = shownBoxes();
        if (!first && !boxes.empty()) {
            ASSERT_EQ(boxes.size(), 1u);
            first = boxes[0];
            firstAt = form1_->SecondsLeft;
        } else if (first && boxes.size() == 2) {
            second = boxes[0] == first ? boxes[1] : boxes[0];
            EXPECT_EQ(form1_->SecondsLeft, 0);
        } else if (first) {
            ASSERT_EQ(boxes.size(), 1u) << "at " << form1_->SecondsLeft;
        }
    }
    ASSERT_TRUE(first) << "no five-minute box";
    EXPECT_GE(firstAt, 299);
    EXPECT_LE(firstAt, 300);
    ASSERT_TRUE(second) << "no at-time box while the first stood open";

    // Both look as the message box does: the title, the text, no icon, one OK, modal.
    for (QMessageBox* box : {first.data(), second.data()}) {
        EXPECT_EQ(box->windowTitle(), ApplicationTitle());
        EXPECT_EQ(box->text(), QString::fromUtf8(kEventText));
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        ASSERT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->buttons()[0]->text(), QStringLiteral("OK"));
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    }
    // The newer box is on top: it takes the keys, and Enter closes one box at a time.
    EXPECT_EQ(QApplication::activeModalWidget(), second.data());
    QTest::keyClick(second.data(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(second.isNull() || !second->isVisible());
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isVisible());
    QTest::keyClick(first.data(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(shownBoxes().empty());

    // Each reminder came once: the ticks after the event bring no third box.
    for (int i = 0; i < 8; ++i) {
        tick();
    }
    EXPECT_LE(shownBoxes().size(), 1u);  // the at-time reminder may come on two ticks
}

TEST_F(ReminderBoxTest, TheRealTimerKeepsTickingWhileTheBoxStandsOpen) {
    tick();                          // makes the choice
    now_ = kStart + 29.5 * kSecond;  // 300.5 s before the event
    tick();
    ASSERT_FALSE(heldUp_);
    ASSERT_EQ(shownBoxes().size(), 1u) << form1_->SecondsLeft;
    now_ = kStart + 39.5 * kSecond;
    const int readsBefore = clockReads_;
    form1_->Timer->start();
    QTest::qWait(3400);  // two periods of 1.5 s and some room
    form1_->Timer->stop();
    EXPECT_GE(clockReads_ - readsBefore, 2);
    EXPECT_EQ(form1_->Label1->text(), QStringLiteral("290"));
    EXPECT_EQ(shownBoxes().size(), 1u);
}

TEST_F(ReminderBoxTest, AnErrorBoxOfTheTimerLetsTheTicksGoOn) {
    // A line that does not convert after the event: the first renewal reports it.
    form1_->EventList.Assign({kEvent, "31.04.2030     10:00     bad$$"});
    tick();
    ASSERT_FALSE(heldUp_) << "the tick waited for its error box";
    const auto boxes = shownBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    QMessageBox* error = boxes[0];
    EXPECT_EQ(error->icon(), QMessageBox::Critical);
    EXPECT_EQ(error->windowTitle(), ApplicationTitle());
    EXPECT_EQ(error->text(), QStringLiteral("'31.04.2030 10:00:00' is not a valid date and time."));
    // While it stands open the countdown goes on and the five-minute box joins it.
    for (int i = 0; i < 30 && shownBoxes().size() < 2; ++i) {
        tick();
        ASSERT_FALSE(heldUp_);
        EXPECT_EQ(form1_->Label1->text(), QString::number(form1_->SecondsLeft));
    }
    EXPECT_EQ(shownBoxes().size(), 2u);
    EXPECT_TRUE(error->isVisible());
}

}  // namespace
}  // namespace orvenda
