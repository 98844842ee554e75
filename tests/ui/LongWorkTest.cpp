// Open and Save of lists large enough to take a while show a busy cursor and a progress bar,
// keep the window's events going and leave EventList alone until the file has been read.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "tests/ui/ScriptedDialogs.h"
#include "tests/ui/TempFiles.h"
#include "tests/ui/WindowTest.h"
#include "ui/FileNames.h"
#include "ui/KestorUnit.h"
#include "ui/OptionsUnit.h"
#include "ui/Unit2.h"

namespace orvenda {
namespace {

const std::string kOldRecord = "07.03.2030     09:30     Old$$list";

// About 6 MiB of records: several pieces of reading and writing.
std::string bigFile() {
    std::string bytes;
    for (int i = 0; i < 120000; ++i) {
        bytes += "01.02.2031     10:00     Record " + std::to_string(i) + "$$content\r\n";
    }
    return bytes;
}

// What the window looked like at a moment inside the work.
struct Sample {
    bool barShown = false;
    int value = 0;
    bool busyCursor = false;
    std::size_t records = 0;
};

class LongWorkTest : public test::WindowTest {
  protected:
    void SetUp() override {
        SetSettingsFolder(files_.Folder());
        WindowTest::SetUp();
        stopTimer();
        form1_->FormActivate();
        form1_->EventList.Assign({kOldRecord});
        // A timer that looks at the window whenever its events run, as a tick would.
        sampler_.setInterval(0);
        QObject::connect(&sampler_, &QTimer::timeout, [this] {
            Sample s;
            const auto* bar = form1_->StatusBar1->findChild<QProgressBar*>("WorkProgress");
            s.barShown = bar != nullptr && bar->isVisibleTo(form1_.get());
            s.value = bar ? bar->value() : -1;
            s.busyCursor = QApplication::overrideCursor() != nullptr;
            s.records = form1_->EventList.Size();
            samples_.push_back(s);
        });
    }
    void TearDown() override {
        sampler_.stop();
        WindowTest::TearDown();
        SetSettingsFolder({});
    }

    // A clock on which each look takes a fifth of a second: every work looks long.
    void slowClock() {
        form1_->WorkSeconds = [t = 0.0]() mutable { return t += 0.2; };
    }
    // After the work: nothing of it is left on the screen.
    void expectNothingShown() {
        EXPECT_EQ(form1_->StatusBar1->findChild<QProgressBar*>("WorkProgress"), nullptr);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }

    test::TempFiles files_;
    QTimer sampler_;
    std::vector<Sample> samples_;
};

TEST_F(LongWorkTest, ALongOpenShowsItsProgressWhileTheOldListStays) {
    const QString path = files_.Path(QStringLiteral("big.ovd"));
    files_.Write(path, bigFile());
    slowClock();
    dialogs_.fileAnswers = {path};
    sampler_.start();
    form1_->Open->trigger();
    sampler_.stop();
    ASSERT_FALSE(samples_.empty()) << "the window's events did not run during the read";
    for (const Sample& s : samples_) {
        EXPECT_TRUE(s.barShown);
        EXPECT_TRUE(s.busyCursor);
        EXPECT_EQ(s.records, 1u) << "a tick during the read must see the old list";
    }
    EXPECT_LT(samples_.front().value, samples_.back().value);
    EXPECT_EQ(form1_->EventList.Size(), 120000u);
    EXPECT_TRUE(dialogs_.errors.empty());
    expectNothingShown();
}

TEST_F(LongWorkTest, ASmallOpenShowsNothingNew) {
    const QString path = files_.Path(QStringLiteral("small.ovd"));
    files_.Write(path, kOldRecord + "\r\n" + kOldRecord + "\r\n");
    dialogs_.fileAnswers = {path};
    sampler_.start();
    form1_->Open->trigger();
    sampler_.stop();
    EXPECT_TRUE(samples_.empty());
    EXPECT_EQ(form1_->EventList.Size(), 2u);
    expectNothingShown();
}

TEST_F(LongWorkTest, ALongSaveShowsItsProgressAndWritesTheList) {
    const QString path = files_.Path(QStringLiteral("out.ovd"));
    const std::string bytes = bigFile();
    const QString source = files_.Path(QStringLiteral("source.ovd"));
    files_.Write(source, bytes);
    dialogs_.fileAnswers = {source, path};
    form1_->Open->trigger();
    slowClock();
    sampler_.start();
    form1_->SaveAs->trigger();
    sampler_.stop();
    ASSERT_FALSE(samples_.empty());
    for (const Sample& s : samples_) {
        EXPECT_TRUE(s.barShown);
        EXPECT_TRUE(s.busyCursor);
    }
    EXPECT_EQ(files_.Read(path), bytes);
    expectNothingShown();
}

TEST_F(LongWorkTest, AFailedOpenChangesNothingAndLeavesNothingShown) {
    slowClock();
    dialogs_.fileAnswers = {files_.Path(QStringLiteral("missing.ovd"))};
    form1_->Open->trigger();
    EXPECT_EQ(dialogs_.errors.size(), 1u);
    EXPECT_EQ(form1_->EventList.Records(), RecordList{kOldRecord});
    expectNothingShown();
}

}  // namespace
}  // namespace orvenda
