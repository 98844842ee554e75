#pragma once
// Shows that long file work is under way: once it looks like taking more than half a second, a
// busy cursor and a progress bar in the status bar, and the window keeps repainting. Small
// files show nothing. Everything shown goes when the work ends, by success or by error.

#include <QElapsedTimer>
#include <cstdint>
#include <functional>

class QProgressBar;
class QStatusBar;

namespace orvenda {

class LongWork {
  public:
    // Seconds since some fixed start; tests pass their own.
    using Seconds = std::function<double()>;
    static double SteadySeconds();

    LongWork(QStatusBar* bar, Seconds seconds = SteadySeconds);
    ~LongWork();
    LongWork(const LongWork&) = delete;
    LongWork& operator=(const LongWork&) = delete;

    // To be handed to the reader or writer: hears the bytes done of the total.
    std::function<void(std::uint64_t, std::uint64_t)> Progress();
    // Whether some long work is under way now (a command that would start another waits).
    static bool Running();

  private:
    void report(std::uint64_t done, std::uint64_t total);

    QStatusBar* bar_;
    Seconds seconds_;
    double start_ = 0.0;
    double lastEvents_ = 0.0;
    QProgressBar* progress_ = nullptr;
    bool cursorSet_ = false;
};

}  // namespace orvenda
