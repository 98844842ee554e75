#pragma once
// An iCalendar import read in a worker thread: while it runs, a progress bar of the bytes read
// and an "Отмена" button stand in the status bar, and the window goes on painting, ticking and
// answering. The list is not touched here; the window takes the result in one step at the end.

#include <QObject>
#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <thread>

#include "core/Moment.h"
#include "exchange/ICalendar.h"

class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;

namespace orvenda {

class ImportJob final : public QObject {
    Q_OBJECT

  public:
    // Reads the file into records, in the worker; ImportCalendarFile unless a test gives another.
    using Reader =
        std::function<ImportResult(const std::string& path, Moment now, const ImportLimits&)>;
    static ImportResult ReadFile(const std::string& path, Moment now, const ImportLimits& limits);
    // Work on the records read that the window need not wait for, run in the worker after the
    // reader (not after a cancel or an error).
    using AfterRead = std::function<void(ImportResult&)>;

    ImportJob(QStatusBar* bar, Reader reader, std::string path, Moment now,
              QObject* parent = nullptr, AfterRead afterRead = {});
    // Cancels and waits for the worker, which stops within a line of the text.
    ~ImportJob() override;
    ImportJob(const ImportJob&) = delete;
    ImportJob& operator=(const ImportJob&) = delete;

    // "Отмена": the bar and the button go at once, the worker stops soon, Finished comes at once
    // with Cancelled() true.
    void Cancel();
    bool Cancelled() const { return cancelled_; }
    // After Finished and not cancelled: the records read, left in the job for RunAgain, or the
    // reader's error thrown again.
    ImportResult& Result();
    // After Finished and not cancelled: afterRead runs in a worker again over the records read
    // (Result()), and Finished comes again when it has ended.
    void RunAgain(AfterRead afterRead);
    // deleteLater once the worker has ended, so that nothing waits for a cancelled one.
    void DeleteWhenDone();
    // How many times the worker has run: 1, and one more for each RunAgain.
    int Runs() const { return runs_; }

  signals:
    // Once for each run of the worker (see RunAgain), or once when the import is cancelled.
    void Finished();

  private:
    void poll();
    void showProgress();
    void removeProgress();
    void join();

    QStatusBar* bar_;
    ImportProgress progress_;
    ImportResult result_;
    std::exception_ptr error_;
    std::atomic<bool> done_{false};
    bool cancelled_ = false;
    bool finished_ = false;
    int polls_ = 0;
    int runs_ = 1;
    QTimer* poll_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    std::thread worker_;
};

}  // namespace orvenda
