/*
 * Turns logind's signal into Woke() and hands out one shared watcher, built on first use unless
 * another has been installed.
 */
#include "platform/SleepWatcher.h"

#include <QCoreApplication>

namespace orvenda {
namespace {

SleepWatcher* installed = nullptr;
LogindSleepWatcher* realWatcher = nullptr;

void endRealWatcher() {
    // Runs as the application object is destroyed; clearing the pointer lets a later call build a
    // fresh watcher instead of returning a deleted one.
    delete realWatcher;
    realWatcher = nullptr;
}

}  // namespace

LogindSleepWatcher::LogindSleepWatcher(BusFn bus, QObject* parent) : SleepWatcher(parent) {
    QDBusConnection connection = bus();
    if (!connection.isConnected()) {
        return;  // no system bus: a container, a test, a minimal system
    }
    listening_ = connection.connect(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
        SLOT(prepareForSleep(bool)));
}

void LogindSleepWatcher::prepareForSleep(bool goingToSleep) {
    // logind sends true before sleeping and false after resuming, so just false becomes Woke().
    if (!goingToSleep) {
        emit Woke();
    }
}

SleepWatcher& CurrentSleepWatcher() {
    if (installed != nullptr) {
        return *installed;
    }
    if (realWatcher == nullptr) {
        realWatcher = new LogindSleepWatcher;
        qAddPostRoutine(endRealWatcher);
    }
    return *realWatcher;
}

void SetSleepWatcher(SleepWatcher* watcher) {
    installed = watcher;
}

}  // namespace orvenda
