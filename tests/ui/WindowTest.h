#pragma once
// The three windows as main() joins them, on a clock the test sets and with scripted boxes: the
// fixture every widget test starts from, each adding its own helpers.

#include <gtest/gtest.h>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>

#include "core/Moment.h"
#include "platform/Codec.h"
#include "tests/ui/ScriptedDialogs.h"
#include "ui/KestorUnit.h"
#include "ui/OptionsUnit.h"
#include "ui/Unit2.h"

namespace orvenda::test {

// A list file's bytes for UTF-8 source text: list files are in CP1251.
inline std::string cp(const char* utf8) {
    return ToCp1251(QString::fromUtf8(utf8));
}

class WindowTest : public ::testing::Test {
  protected:
    // A fixture that must prepare something first (now_, the settings file) does it in its own
    // SetUp before calling this one, or leaves the windows to a later makeWindows().
    void SetUp() override { makeWindows(); }
    // The windows go before the fixture's other members, which they may still use.
    void TearDown() override { closeWindows(); }

    void makeWindows() {
        form1_ = std::make_unique<TForm1>([this] {
            ++clockReads_;
            return now_;
        });
        form2_ = std::make_unique<TForm2>();
        options_ = std::make_unique<TOptionsForm>();
        form1_->AttachWindows(form2_.get(), options_.get());
    }
    void closeWindows() {
        form1_.reset();
        form2_.reset();
        options_.reset();
    }

    // The ticks are run by hand.
    void stopTimer() { form1_->Timer->stop(); }

    // The main window on the screen and active, as after start-up.
    void showMainWindow() {
        form1_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form1_.get()));
        form1_->FormActivate();
    }

    ScriptedDialogs dialogs_;
    Moment now_ = EncodeMoment({2026, 12, 22, 8, 0, 0, 0});
    int clockReads_ = 0;
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<TForm2> form2_;
    std::unique_ptr<TOptionsForm> options_;
};

}  // namespace orvenda::test
