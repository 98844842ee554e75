/*
 * Runs a calendar import on a std::thread and reports its end on the thread that owns the job. The
 * worker fills result_ or error_ and then sets done_, while a timer polls that flag, draws the
 * progress and emits Finished. The two sides share only atomics until done_ is seen, and join()
 * comes before result_ or error_ is read. Cancelling raises a flag for the reader and does not
 * wait for the thread.
 */
#include "ui/ImportJob.h"

#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "core/WorkProgress.h"

namespace orvenda {

namespace {

constexpr int kPollMs = 40;
// A small file is read before anything would show: no bar flashes by.
constexpr int kPollsBeforeShowing = 5;

}  // namespace

ImportResult ImportJob::ReadFile(const std::string& path, Moment now, const ImportLimits& limits) {
    return ImportCalendarFile(path, now, limits);
}

ImportJob::ImportJob(QStatusBar* bar, Reader reader, std::string path, Moment now, QObject* parent,
                     AfterRead afterRead)
    : QObject(parent), bar_(bar) {
    poll_ = new QTimer(this);
    poll_->setInterval(kPollMs);
    connect(poll_, &QTimer::timeout, this, &ImportJob::poll);
    worker_ = std::thread([this, reader = std::move(reader), path = std::move(path), now,
                           afterRead = std::move(afterRead)] {
        ImportLimits limits;
        limits.progress = &progress_;
        try {
            // The limits carry a pointer to progress_, so the job must outlive the reader; the
            // destructor's join ensures it.
            result_ = reader(path, now, limits);
            if (afterRead && !progress_.cancel.load()) {
                afterRead(result_);
            }
        } catch (...) {
            // An exception leaving a std::thread would end the program, so it is kept for join()
            // to throw again.
            error_ = std::current_exception();
        }
        // Release pairs with the acquire loads of done_: whoever sees true also sees the finished
        // result_ or error_.
        done_.store(true, std::memory_order_release);
    });
    poll_->start();
}

ImportJob::~ImportJob() {
    // Set before the join, so the wait is for a reader told to stop and not for a whole import.
    progress_.cancel.store(true);
    if (worker_.joinable()) {
        worker_.join();
    }
    removeProgress();
}

void ImportJob::Cancel() {
    // A second click or a late call must not emit Finished again.
    if (finished_) {
        return;
    }
    progress_.cancel.store(true);
    cancelled_ = true;
    finished_ = true;
    poll_->stop();
    removeProgress();
    emit Finished();
}

void ImportJob::join() {
    if (worker_.joinable()) {
        worker_.join();
    }
    // error_ is not cleared, so each later call throws it again, and RunAgain throws before it
    // changes anything.
    if (error_) {
        std::rethrow_exception(error_);
    }
}

ImportResult& ImportJob::Result() {
    join();
    return result_;
}

void ImportJob::DeleteWhenDone() {
    if (done_.load(std::memory_order_acquire)) {
        deleteLater();
        return;
    }
    // poll() is unhooked so that the restarted timer only waits for the worker and emits no second
    // Finished.
    disconnect(poll_, &QTimer::timeout, this, nullptr);
    connect(poll_, &QTimer::timeout, this, [this] {
        if (done_.load(std::memory_order_acquire)) {
            poll_->stop();
            deleteLater();
        }
    });
    poll_->start();
}

void ImportJob::RunAgain(AfterRead afterRead) {
    // Assigning to a thread that is still joinable would end the program.
    join();
    ++runs_;
    finished_ = false;
    polls_ = 0;  // a long run shows its bar and "Отмена" again
    done_.store(false, std::memory_order_relaxed);
    worker_ = std::thread([this, afterRead = std::move(afterRead)] {
        try {
            if (!progress_.cancel.load()) {
                afterRead(result_);
            }
        } catch (...) {
            error_ = std::current_exception();
        }
        done_.store(true, std::memory_order_release);
    });
    poll_->start();
}

void ImportJob::poll() {
    if (done_.load(std::memory_order_acquire)) {
        poll_->stop();
        removeProgress();
        // Set before the signal: a handler may call RunAgain, which clears it and restarts the
        // timer.
        finished_ = true;
        emit Finished();
        return;
    }
    // Equality makes this happen once a run, at the fifth tick, about 5 x 40 = 200 ms in.
    if (++polls_ == kPollsBeforeShowing) {
        showProgress();
    }
    if (progressBar_ != nullptr) {
        progressBar_->setValue(ProgressStep(progress_.done.load(), progress_.total.load()));
    }
}

void ImportJob::showProgress() {
    progressBar_ = new QProgressBar(bar_);
    progressBar_->setObjectName(QStringLiteral("ImportProgress"));
    progressBar_->setAccessibleName(QStringLiteral("Импорт из iCalendar"));
    progressBar_->setRange(0, kProgressSteps);
    progressBar_->setTextVisible(false);
    progressBar_->setFixedWidth(150);
    cancelButton_ = new QPushButton(QStringLiteral("Отмена"), bar_);
    cancelButton_->setObjectName(QStringLiteral("ImportCancel"));
    cancelButton_->setAccessibleName(QStringLiteral("Отменить импорт"));
    connect(cancelButton_, &QPushButton::clicked, this, &ImportJob::Cancel);
    bar_->addPermanentWidget(progressBar_);
    bar_->addPermanentWidget(cancelButton_);
    progressBar_->show();
    cancelButton_->show();
}

void ImportJob::removeProgress() {
    // Deleted later: Cancel may run inside the button's own click.
    if (progressBar_ != nullptr) {
        progressBar_->hide();
        progressBar_->deleteLater();
        progressBar_ = nullptr;
    }
    if (cancelButton_ != nullptr) {
        cancelButton_->hide();
        cancelButton_->deleteLater();
        cancelButton_ = nullptr;
    }
}

}  // namespace orvenda
