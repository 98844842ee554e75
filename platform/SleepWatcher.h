#pragma once
// The machine waking from sleep, as logind announces it on the system bus, behind one seam so
// tests can wake the window. Where there is no system bus (or no logind) nothing is heard.

#include <QDBusConnection>
#include <QObject>
#include <functional>

namespace orvenda {

class SleepWatcher : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

  signals:
    void Woke();
};

// The watcher in force: the real one unless a test installed its own.
SleepWatcher& CurrentSleepWatcher();
// nullptr puts the real one back.
void SetSleepWatcher(SleepWatcher* watcher);

// logind's PrepareForSleep(false) on the given bus.
class LogindSleepWatcher final : public SleepWatcher {
    Q_OBJECT
  public:
    using BusFn = std::function<QDBusConnection()>;
    explicit LogindSleepWatcher(BusFn bus = &QDBusConnection::systemBus, QObject* parent = nullptr);

    // Whether the bus could be reached at all (for tests).
    bool Listening() const { return listening_; }

  private slots:
    void prepareForSleep(bool goingToSleep);

  private:
    bool listening_ = false;
};

}  // namespace orvenda
