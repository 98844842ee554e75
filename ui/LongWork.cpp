#include "ui/LongWork.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QProgressBar>
#include <QStatusBar>
#include <chrono>

#include "core/WorkProgress.h"

namespace orvenda {

namespace {

int running = 0;

// How often the window gets its events while the work goes on: enough to repaint smoothly.
constexpr double kEventsEverySeconds = 0.03;

}  // namespace

double LongWork::SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

LongWork::LongWork(QStatusBar* bar, Seconds seconds) : bar_(bar), seconds_(std::move(seconds)) {
    start_ = seconds_();
    lastEvents_ = start_;
    ++running;
}

LongWork::~LongWork() {
    --running;
    if (cursorSet_) {
        QApplication::restoreOverrideCursor();
    }
    delete progress_;
}

bool LongWork::Running() {
    return running > 0;
}

std::function<void(std::uint64_t, std::uint64_t)> LongWork::Progress() {
    return [this](std::uint64_t done, std::uint64_t total) { report(done, total); };
}

void LongWork::report(std::uint64_t done, std::uint64_t total) {
    const double now = seconds_();
    if (progress_ == nullptr) {
        if (!ProgressWorthShowing(now - start_, done, total)) {
            return;
        }
        QApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
        cursorSet_ = true;
        progress_ = new QProgressBar(bar_);
        progress_->setObjectName(QStringLiteral("WorkProgress"));
        progress_->setRange(0, kProgressSteps);
        progress_->setTextVisible(false);
        progress_->setFixedWidth(150);
        bar_->addPermanentWidget(progress_);
        progress_->show();
    }
    progress_->setValue(ProgressStep(done, total));
    if (now - lastEvents_ >= kEventsEverySeconds || done >= total) {
        lastEvents_ = now;
        // Paints and timer ticks go on; clicks, keys and other programs' requests wait until
        // the work is done, so no other command starts in the middle of it.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::ExcludeSocketNotifiers);
    }
}

}  // namespace orvenda
