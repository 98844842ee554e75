#pragma once
// The desktop as a script: a notification server that remembers what it was sent and answers
// when told, a tray that keeps its tooltip, and a sleep watcher that wakes on demand.

#include <QIcon>
#include <QString>
#include <vector>

#include "platform/DesktopNotifier.h"
#include "platform/SleepWatcher.h"
#include "platform/TrayIcon.h"

namespace orvenda::test {

class ScriptedNotifier final : public DesktopNotifier {
  public:
    ScriptedNotifier() { SetDesktopNotifier(this); }
    ~ScriptedNotifier() override { SetDesktopNotifier(nullptr); }

    std::vector<DesktopNotice> sent;
    int probes = 0;
    bool serverAnswers = true;  // false: every call is followed by unavailable()

    void Send(const DesktopNotice& notice) override {
        sent.push_back(notice);
        if (!serverAnswers) {
            emit Unavailable();
        }
    }
    void Probe() override {
        ++probes;
        if (!serverAnswers) {
            emit Unavailable();
        }
    }
    // The user's answers to the notification sent as number i.
    void Snooze(std::size_t i, std::int32_t minutes = 5) {
        emit SnoozePressed(sent.at(i).ticket, minutes);
    }
    void Open(std::size_t i) { emit OpenPressed(sent.at(i).ticket); }
    void Dismiss(std::size_t i) { emit Dismissed(sent.at(i).ticket); }
};

class ScriptedTray final : public TrayIcon {
  public:
    ScriptedTray() { SetTrayIcon(this); }
    ~ScriptedTray() override { SetTrayIcon(nullptr); }

    QString tip;
    QIcon icon;
    int shows = 0;

    void Show(const QIcon& i, const QString& t) override {
        icon = i;
        tip = t;
        ++shows;
    }
    void Click() { emit Clicked(); }
};

class ScriptedSleep final : public SleepWatcher {
  public:
    ScriptedSleep() { SetSleepWatcher(this); }
    ~ScriptedSleep() override { SetSleepWatcher(nullptr); }

    void Wake() { emit Woke(); }
};

}  // namespace orvenda::test
