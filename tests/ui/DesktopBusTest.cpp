// The real notifier and sleep watcher on a private session bus: no server, a server that never
// answers, no bus at all, answers no real server gives, and logind's wake-up signal.
#include <gtest/gtest.h>
#include <QAction>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>
#include <utility>
#include <vector>

#include "core/Moment.h"
#include "platform/Codec.h"
#include "platform/DesktopNotifier.h"
#include "platform/SleepWatcher.h"
#include "tests/common/AnsweringNotices.h"
#include "tests/ui/PrivateBus.h"
#include "tests/ui/ScriptedDialogs.h"
#include "ui/KestorUnit.h"

namespace orvenda {
namespace {

// Puts the notifier, the sleep watcher and the main window on a throwaway bus and checks what they
// signal or show when the far end is missing, silent, odd or well behaved. A test plays the far
// end on a second connection, and messages cross only while Qt's event loop runs, so the steps
// alternate between sending and waiting. The window tests stop its timer and call the tick by hand
// on a clock they advance themselves, so an hour of reminders passes quickly. Moments count in
// days, which makes a second 1/86400.
constexpr double kSecond = 1.0 / 86400.0;
// The box the window must show when notices cannot be delivered. The silent-server test also
// compares against it to tell this box from a reminder.
const QString kNoServer = QStringLiteral("Рабочий стол не показывает уведомления");

DesktopNotice aNotice() {
    DesktopNotice n;
    n.summary = QStringLiteral("Orvenda: сейчас");
    n.body = QStringLiteral("22.12.2026 08:10 test");
    // The ticket is the caller's own number, distinct from the id the server hands out. It comes
    // back as the first argument of SnoozePressed, where the tests expect 1.
    n.critical = true;
    n.ticket = 1;
    return n;
}

// Takes every call to the notification service and never answers it.
class SilentServer final : public QDBusVirtualObject {
  public:
    int calls = 0;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override {
        ++calls;
        // True tells Qt the message is taken care of. With false Qt would send an error reply
        // itself, and that would count as an answer instead of silence.
        return true;
    }
};

class DesktopBusTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so without a daemon the tests
    // stop here instead of failing on timeouts.
    void SetUp() override { ASSERT_TRUE(bus_.Running()) << "dbus-daemon did not start"; }
    // GoogleTest builds a new fixture for each test, so service names registered in one test are
    // not still owned in the next.
    test::PrivateBus bus_;
};

TEST_F(DesktopBusTest, NoServerOnTheBusIsReportedForAProbeAndForANotice) {
    // The notifier gets a function that yields a connection, not a connection, which lets a test
    // hand it a working bus or a dead one. The second argument is how long a call may go
    // unanswered, in milliseconds.
    DBusNotifier notifier([this] { return bus_.Connect(); }, 5000);
    QSignalSpy unavailable(&notifier, &DesktopNotifier::Unavailable);
    notifier.Probe();
    ASSERT_TRUE(unavailable.wait(5000));
    // Sent only after the probe's signal has arrived, so the next wait can be satisfied by this
    // notice alone and the total of 2 means one report per request.
    notifier.Send(aNotice());
    ASSERT_TRUE(unavailable.wait(5000));
    EXPECT_EQ(unavailable.count(), 2);
    EXPECT_FALSE(notifier.Capabilities());
}

TEST_F(DesktopBusTest, NoBusAtAllIsReportedAfterTheCallReturns) {
    DBusNotifier notifier(
        [] {
            return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                 QStringLiteral("no-bus"));
        },
        5000);
    QSignalSpy unavailable(&notifier, &DesktopNotifier::Unavailable);
    notifier.Send(aNotice());
    EXPECT_EQ(unavailable.count(), 0);  // not from inside the caller's handler
    ASSERT_TRUE(unavailable.wait(2000));
    // Qt keeps named connections, even failed ones, until they are dropped by name. A later
    // connectToBus with the same name would get this dead one back.
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

TEST_F(DesktopBusTest, AServerThatNeverAnswersHoldsUpNoTickAndIsToldOnceAfterItsTimeout) {
    QDBusConnection serverSide = bus_.Connect();
    SilentServer server;
    ASSERT_TRUE(serverSide.registerService(QStringLiteral("org.freedesktop.Notifications")));
    ASSERT_TRUE(serverSide.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"),
                                                 &server));

    test::ScriptedDialogs dialogs;
    // Short enough to expire within the waiting loop below, yet far longer than the 45 ticks
    // should take, so no timeout is expected among them.
    DBusNotifier notifier([this] { return bus_.Connect(); }, 1500);
    SetDesktopNotifier(&notifier);
    Moment now = EncodeMoment({2026, 12, 22, 8, 0, 0, 0});
    auto form1 = std::make_unique<TForm1>([&] { return now; });
    // From here only the explicit TimerTimer calls tick, which keeps the ticks in step with the
    // made-up clock.
    form1->Timer->stop();
    form1->NoticeMsg->trigger();
    form1->EventList.Assign({"22.12.2026     08:06     test$$"});
    // Up to the five-minute reminder and on: each tick shows its count and its box at once,
    // while the server sits on the calls.
    for (int i = 0; i < 45; ++i) {
        form1->TimerTimer();
        now += 1.5 * kSecond;
        EXPECT_EQ(form1->Label1->text(), QString::number(form1->SecondsLeft));
    }
    // Fatal because the next lines index the list. Exactly one box means the reminder was shown
    // and nothing has been said about the server yet.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0], kNoServer);
    EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("22.12.2026     08:06     test")));
    // Notices stay switched on while the call is still pending.
    EXPECT_TRUE(form1->NoticeMsg->isChecked());

    // The call times out: the user hears of it once, and the ticks went on all the while.
    for (int i = 0; i < 40 && dialogs.messages.size() < 2; ++i) {
        QTest::qWait(100);
        form1->TimerTimer();
        now += 1.5 * kSecond;
    }
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1], kNoServer);
    // Shows that a call did reach the server, so the complaint came from its silence and not from
    // a missing service.
    EXPECT_GE(server.calls, 1);
    // Leaves time for a repeated complaint to turn up before the count is checked again.
    QTest::qWait(1000);
    EXPECT_EQ(dialogs.messages.size(), 2u);
    // The window goes while the notifier is still set and alive. The global pointer is cleared
    // next, because it refers to a local of this test.
    form1.reset();
    SetDesktopNotifier(nullptr);
    // The bus connection is shared and can outlive this handle, so the object is taken off it
    // before the local server is destroyed.
    serverSide.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

// Answers what a server with actions answers, and says what the test tells it to say.
class AnsweringServer final : public QDBusVirtualObject {
  public:
    QStringList actions;  // of the last Notify
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override {
        if (m.member() == QLatin1String("GetCapabilities")) {
            c.send(m.createReply(QStringList{QStringLiteral("actions"), QStringLiteral("body")}));
        } else if (m.member() == QLatin1String("Notify")) {
            // Argument 5 of Notify is the action list, after the application name, replaced id,
            // icon, summary and body. It is stored before the reply goes out, so a filled list
            // does not yet mean the notifier knows its id.
            actions = m.arguments().at(5).toStringList();
            // The id must travel as an unsigned 32-bit value, as the protocol declares it. Every
            // notification gets 7, so the tests can use 7 for "ours" and 8 for a stranger's.
            c.send(m.createReply(uint(7)));
        } else {
            c.send(m.createReply());
        }
        return true;
    }
};

TEST_F(DesktopBusTest, OnlyTheFirstKnownAnswerToANotificationCounts) {
    QDBusConnection serverSide = bus_.Connect();
    AnsweringServer server;
    ASSERT_TRUE(serverSide.registerService(QStringLiteral("org.freedesktop.Notifications")));
    ASSERT_TRUE(serverSide.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"),
                                                 &server));
    DBusNotifier notifier([this] { return bus_.Connect(); }, 5000);
    QSignalSpy snoozed(&notifier, &DesktopNotifier::SnoozePressed);
    QSignalSpy opened(&notifier, &DesktopNotifier::OpenPressed);
    QSignalSpy dismissed(&notifier, &DesktopNotifier::Dismissed);
    notifier.Send(aNotice());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.actions.isEmpty(); }, 5000));
    EXPECT_EQ(server.actions, NoticeActions());
    QTest::qWait(200);  // the server's id comes back to the notifier
    auto answer = [&](uint id, const QString& key) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
        // The id is a uint so that the signal carries the signature the protocol gives
        // ActionInvoked, an unsigned id followed by a string.
        signal << id << key;
        ASSERT_TRUE(serverSide.send(signal));
    };
    // Keys we never sent and ids that are not ours do nothing, and the notification can still
    // be answered.
    answer(7, QStringLiteral("snooze"));
    answer(7, QStringLiteral("snooze-30"));
    answer(7, QStringLiteral("default"));
    answer(8, QStringLiteral("snooze-60"));
    QTest::qWait(300);
    // All three signals are summed, so an unknown key may not pass as a dismissal either.
    EXPECT_EQ(snoozed.count() + opened.count() + dismissed.count(), 0);
    answer(7, QStringLiteral("snooze-60"));
    ASSERT_TRUE(snoozed.wait(3000));
    // The ticket from aNotice comes back, not the server's 7.
    EXPECT_EQ(snoozed.at(0).at(0).toULongLong(), 1u);
    EXPECT_EQ(snoozed.at(0).at(1).toInt(), 60);
    // A second answer to the same notification, of any kind, gives nothing.
    answer(7, QStringLiteral("snooze-5"));
    answer(7, QStringLiteral("open"));
    QTest::qWait(300);
    EXPECT_EQ(snoozed.count(), 1);
    EXPECT_EQ(opened.count(), 0);
    serverSide.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

// On Wayland the server sends an activation token just before "open": it is in the
// environment while the window is raised, for that press alone, and gone afterwards.
TEST_F(DesktopBusTest, OpenCarriesTheActivationTokenOfItsPressAlone) {
    QDBusConnection serverSide = bus_.Connect();
    AnsweringServer server;
    ASSERT_TRUE(serverSide.registerService(QStringLiteral("org.freedesktop.Notifications")));
    ASSERT_TRUE(serverSide.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"),
                                                 &server));
    // The session running the tests may have left a token of its own, which would show up in the
    // rows that expect none.
    qunsetenv("XDG_ACTIVATION_TOKEN");
    DBusNotifier notifier([this] { return bus_.Connect(); }, 5000);
    std::vector<QByteArray> tokensSeen;  // in the environment as each open was handled
    // Sender and receiver live in one thread, so the lambda runs inside the emit and reads the
    // environment at the moment a window would be raised.
    QObject::connect(&notifier, &DesktopNotifier::OpenPressed, &notifier,
                     [&] { tokensSeen.push_back(qgetenv("XDG_ACTIVATION_TOKEN")); });
    auto say = [&](const char* member, uint id, const QString& text) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QString::fromLatin1(member));
        signal << id << text;
        ASSERT_TRUE(serverSide.send(signal));
    };
    const struct {
        const char* name;
        std::vector<std::pair<uint, QString>> tokensBefore;  // (id, token) sent before "open"
        QByteArray seen;
    } rows[] = {
        {"the token of the press", {{7, QStringLiteral("tok-7")}}, "tok-7"},
        {"no token: none, not the last one", {}, ""},
        {"a token of another notification is not ours", {{8, QStringLiteral("stray")}}, ""},
    };
    for (const auto& r : rows) {
        // Emptied so that the wait below is ended by this row's Notify and not by the list left
        // from the previous row.
        server.actions.clear();
        tokensSeen.clear();
        notifier.Send(aNotice());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.actions.isEmpty(); }, 5000)) << r.name;
        QTest::qWait(200);  // the server's id comes back to the notifier
        for (const auto& [id, token] : r.tokensBefore) {
            say("ActivationToken", id, token);
        }
        // Signals from one connection arrive in the order sent, so the token is handled before the
        // press.
        say("ActionInvoked", 7, QStringLiteral("open"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !tokensSeen.empty(); }, 3000)) << r.name;
        EXPECT_EQ(tokensSeen.front(), r.seen) << r.name;
        EXPECT_TRUE(qgetenv("XDG_ACTIVATION_TOKEN").isEmpty()) << r.name << ": left behind";
    }
    serverSide.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

TEST_F(DesktopBusTest, TheWindowSnoozesForNoStrangeKeyAndOnceForAnswersToOneNotification) {
    test::AnsweringNotices server(bus_.Connect());
    ASSERT_TRUE(server.Register());
    test::ScriptedDialogs dialogs;
    DBusNotifier notifier([this] { return bus_.Connect(); }, 5000);
    SetDesktopNotifier(&notifier);
    Moment now = EncodeMoment({2026, 12, 22, 8, 9, 57, 0});
    auto form1 = std::make_unique<TForm1>([&] { return now; });
    form1->Timer->stop();
    form1->NoticeMsg->trigger();
    form1->EventList.Assign({"22.12.2026     08:10     test$$room 5"});
    // Ticks for the given seconds of the window's clock, the bus served between them.
    auto tickFor = [&](double seconds) {
        for (double t = 0; t < seconds; t += 1.5) {
            form1->TimerTimer();
            now += 1.5 * kSecond;
            // Delivers what has arrived on the bus without waiting, so thousands of ticks take
            // little real time.
            QCoreApplication::processEvents();
        }
    };
    const QString snoozed = QStringLiteral("Orvenda: отложенное напоминание");
    // Four ticks, at 08:09:57, 08:09:58.5, 08:10:00 and 08:10:01.5. The third reaches the event's
    // time, and the clock is left at 08:10:03.
    tickFor(6);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return server.Count(QStringLiteral("Orvenda: сейчас")) == 1; }, 5000));
    // Ids here are one-based positions in the list of summaries: a notice at index 0 has id 1.
    const uint id =
        static_cast<uint>(server.Summaries().indexOf(QStringLiteral("Orvenda: сейчас")) + 1);
    QTest::qWait(300);  // the server's id comes back to the notifier
    ASSERT_TRUE(server.AnswerAsNoServerDoes(id));
    QTest::qWait(300);
    // Six minutes, to 08:16:03, is long enough for even the shortest snooze, five minutes, to come
    // due had a strange key started one.
    tickFor(6 * 60);
    QTest::qWait(300);
    EXPECT_EQ(server.Count(snoozed), 0) << server.Summaries().join(u'|').toStdString();

    ASSERT_TRUE(server.Answer(id, QStringLiteral("snooze-5")));
    QTest::qWait(300);
    ASSERT_TRUE(server.Answer(id, QStringLiteral("snooze-15")));
    ASSERT_TRUE(server.Answer(id, QStringLiteral("snooze-60")));
    QTest::qWait(300);
    // 61 minutes, to 09:17:03, outlasts the longest snooze offered. Had the 15 or 60 minute answer
    // also been taken, its reminder would have come by now and the count would exceed 1.
    tickFor(61 * 60);
    QTest::qWait(300);
    EXPECT_EQ(server.Count(snoozed), 1) << server.Summaries().join(u'|').toStdString();
    // The notice at the event's time and one snoozed reminder, with no further notice of any kind.
    EXPECT_EQ(server.Summaries().size(), 2) << server.Summaries().join(u'|').toStdString();
    form1.reset();
    SetDesktopNotifier(nullptr);
}

TEST(NoticeActionsTest, EachSnoozeKeyStandsForItsMinutesAndNoOtherKeyForAny) {
    // The list alternates key and label, as the notification protocol wants, so an odd insertion
    // would turn labels into keys.
    EXPECT_EQ(NoticeActions(),
              (QStringList{QStringLiteral("snooze-5"), QStringLiteral("Отложить на 5 минут"),
                           QStringLiteral("snooze-15"), QStringLiteral("на 15 минут"),
                           QStringLiteral("snooze-60"), QStringLiteral("на 1 час"),
                           QStringLiteral("open"), QStringLiteral("Открыть")}));
    struct Case {
        const char* key;
        std::optional<std::int32_t> minutes;
    };
    // snooze-30 is well formed but not offered, so the number may not simply be read off the key.
    // The open key is offered but yields no minutes, which keeps it apart from a snooze.
    const Case cases[] = {
        {"snooze-5", 5},          {"snooze-15", 15},           {"snooze-60", 60},
        {"snooze", std::nullopt}, {"snooze-30", std::nullopt}, {"open", std::nullopt},
        {"", std::nullopt}};
    for (const Case& c : cases) {
        EXPECT_EQ(SnoozeMinutesOfAction(QString::fromLatin1(c.key)), c.minutes) << c.key;
    }
}

TEST_F(DesktopBusTest, LogindsWakeSignalIsHeardAndItsSleepSignalIsNot) {
    QDBusConnection logind = bus_.Connect();
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    LogindSleepWatcher watcher([this] { return bus_.Connect(); });
    // Checked before anything is sent, since a bus signal is not kept for those who subscribe
    // later.
    ASSERT_TRUE(watcher.Listening());
    QSignalSpy woke(&watcher, &SleepWatcher::Woke);
    auto announce = [&](bool goingToSleep) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
        signal << goingToSleep;
        ASSERT_TRUE(logind.send(signal));
    };
    // logind sends true before the machine sleeps and false after it wakes. Both are sent, so a
    // watcher that ignored the argument would count 2.
    announce(true);
    announce(false);
    ASSERT_TRUE(woke.wait(5000));
    // If the first signal had wrongly counted, the wait could have ended on it; this pause lets
    // the second arrive too.
    QTest::qWait(200);
    EXPECT_EQ(woke.count(), 1);
}

TEST(SleepWatcherTest, NoSystemBusIsNoError) {
    LogindSleepWatcher watcher([] {
        return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/system"),
                                             QStringLiteral("no-system-bus"));
    });
    EXPECT_FALSE(watcher.Listening());
    QDBusConnection::disconnectFromBus(QStringLiteral("no-system-bus"));
}

TEST(NoticeMarkupTest, TheBodysMarkupCharactersBecomeEntities) {
    // The ampersand must not be escaped after the others, or the &lt; made from < would turn into
    // &amp;lt;. The line break and the Cyrillic letter pass through unchanged.
    EXPECT_EQ(EscapeNoticeMarkup(QStringLiteral("a <b>&</b> \"c\" 'd'\nе")),
              QStringLiteral("a &lt;b&gt;&amp;&lt;/b&gt; &quot;c&quot; &apos;d&apos;\nе"));
}

}  // namespace
}  // namespace orvenda
