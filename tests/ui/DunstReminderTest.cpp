// The window's reminders as Debian's dunst receives them, on a private bus and display, with the
// window's clock set by the test: leads, events close together, and the clock set back or ahead.
#include <gtest/gtest.h>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/Conversions.h"
#include "core/Moment.h"
#include "platform/Codec.h"
#include "platform/DesktopNotifier.h"
#include "platform/ReminderOutlet.h"
#include "tests/ui/PrivateBus.h"
#include "tests/ui/TempFiles.h"
#include "tests/ui/WindowTest.h"
#include "ui/FileNames.h"
#include "ui/KestorUnit.h"

namespace orvenda {
namespace {

// Drives the window's timer by hand and compares what a real dunst is sent with the reminders
// expected. A test sets now_ and calls TimerTimer, the window notifies through DBusNotifier,
// dbus-monitor prints the Notify call, and received() parses that text back into summaries, bodies
// and actions. The printed text gathers in one log for a whole test, so counts are totals since
// its start and not per step. Setup builds up from bus and display to dunst, monitor, notifier and
// windows, in that order.
constexpr double kSecond = 1.0 / 86400.0;
constexpr int kWaitMs = 20000;  // for dunst's answers on a loaded machine

// Registered for as long as it lives, so a due reminder plays no sound and starts no program here.
// StartProgram answers true, as if the program had started.
class QuietOutlet final : public ReminderOutlet {
  public:
    QuietOutlet() { SetReminderOutlet(this); }
    ~QuietOutlet() override { SetReminderOutlet(nullptr); }
    void PlaySound(const std::string&, const QString&) override {}
    bool StartProgram(const std::string&) override { return true; }
};

// What dunst was asked to show, as the bus carried it.
struct Received {
    QString summary;
    QString body;
    QStringList actions;  // keys and captions, in turn
};

const std::string kEvent = test::cp("22.12.2026     08:10     Совещание$$");
const QString kEventBody = QString::fromUtf8("22.12.2026 08:10 Совещание");
const QString kNow = QStringLiteral("Orvenda: сейчас");
// The early notice in the tests that pick no lead themselves; they rest on five minutes being in
// force.
const QString kIn5 = QStringLiteral("Orvenda: через 5 минут");

class DunstReminderTest : public test::WindowTest {
  protected:
    // The order matters: dunst needs the display's name, and the monitor's probe needs own_
    // connected and dunst there to answer. The settings folder and the notifier are set before the
    // windows are made. Stopping the timer leaves tickFrom as the source of ticks.
    void SetUp() override {
        ASSERT_TRUE(bus_.Running()) << "dbus-daemon did not start";
        ASSERT_TRUE(dir_.isValid());
        startDisplay();
        startDunst();
        startMonitor();
        SetSettingsFolder(files_.Folder());
        notifier_ = std::make_unique<DBusNotifier>([this] { return bus_.Connect(); });
        SetDesktopNotifier(notifier_.get());
        makeWindows();
        stopTimer();
        dialogs_.messages.clear();
    }
    // The windows go first, while the notifier they report through still exists. It is then
    // unregistered before it is freed, so no pointer to a dead object stays behind.
    void TearDown() override {
        WindowTest::TearDown();
        SetDesktopNotifier(nullptr);
        notifier_.reset();
        SetSettingsFolder({});
        for (QProcess* p : {&monitor_, &dunst_, &display_}) {
            p->terminate();
            p->waitForFinished(5000);
        }
    }

    void startDisplay() {
        // With -displayfd 1 Xvfb picks a free display number itself and prints it once it is
        // ready, so tests side by side do not clash. The line "99\n" becomes ":99" below.
        display_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("640x480x24")});
        ASSERT_TRUE(display_.waitForStarted(kWaitMs)) << "Xvfb did not start";
        ASSERT_TRUE(QTest::qWaitFor([this] { return display_.canReadLine(); }, kWaitMs));
        displayName_ = QLatin1Char(':') + QString::fromLatin1(display_.readLine()).trimmed();
    }
    void startDunst() {
        QFile config(dir_.filePath(QStringLiteral("dunstrc")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(
            "[global]\n    markup = full\n    browser = /bin/true\n    dmenu = /bin/true\n");
        config.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), displayName_);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.Address());
        // Left set, it could lead dunst to the developer's Wayland session instead of the virtual
        // X display.
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        dunst_.setProcessEnvironment(env);
        dunst_.start(QStringLiteral("dunst"), {QStringLiteral("-config"), config.fileName()});
        ASSERT_TRUE(dunst_.waitForStarted(kWaitMs)) << "dunst did not start";
        own_ = bus_.Connect();
        // A started process is not yet a ready one: dunst can take a Notify call only once it owns
        // the name.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                return own_.interface()->isServiceRegistered(
                    QStringLiteral("org.freedesktop.Notifications"));
            },
            kWaitMs))
            << "dunst did not take its name";
    }
    void startMonitor() {
        monitor_.start(QStringLiteral("dbus-monitor"),
                       {QStringLiteral("--address"), bus_.Address(),
                        QStringLiteral("interface='org.freedesktop.Notifications'")});
        ASSERT_TRUE(monitor_.waitForStarted(kWaitMs));
        // Listening once it shows a call of our own.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                // Sent anew at each poll, since a call made before the monitor listens is not
                // printed. The member is not Notify, so the probes left in the log do not count in
                // received().
                own_.call(
                    QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                   QStringLiteral("/org/freedesktop/Notifications"),
                                                   QStringLiteral("org.freedesktop.Notifications"),
                                                   QStringLiteral("GetServerInformation")));
                log_ += QString::fromUtf8(monitor_.readAllStandardOutput());
                return log_.contains(QStringLiteral("member=GetServerInformation"));
            },
            kWaitMs))
            << "dbus-monitor did not listen";
    }

    // Every Notify call the bus carried to dunst so far.
    std::vector<Received> received() {
        // The log only grows and is parsed from its start each time, so a message cut off by one
        // read is complete in a later one.
        log_ += QString::fromUtf8(monitor_.readAllStandardOutput());
        std::vector<Received> out;
        // dbus-monitor puts a message's head at the left edge, its arguments at three spaces and
        // array elements at six. The exact indents keep plain strings and actions apart, and the
        // keys of the hints stand deeper still, where neither pattern matches.
        static const QRegularExpression head(
            QStringLiteral("^(method call|method return|signal|error)"));
        static const QRegularExpression arg(QStringLiteral("^   string \"(.*)\"$"));
        static const QRegularExpression action(QStringLiteral("^      string \"(.*)\"$"));
        bool inside = false;
        bool whole = false;  // its last argument, the timeout, is written
        QStringList args;
        // Closes the message being read. Its entry was added at its head line, so an unfinished
        // one is taken out again and counts only once a later read has the rest.
        auto finish = [&] {
            if (!inside) {
                return;
            }
            if (whole && args.size() >= 4) {
                // The plain strings of Notify are the application name, the icon, the summary and
                // the body, so the last two have indexes 2 and 3. The uint32 after the first does
                // not match the pattern.
                out.back().summary = args[2];
                out.back().body = args[3];
            } else {
                out.pop_back();
            }
        };
        for (const QString& line : log_.split(QLatin1Char('\n'))) {
            if (head.match(line).hasMatch()) {
                finish();
                inside = line.endsWith(QStringLiteral("member=Notify"));
                whole = false;
                args.clear();
                if (inside) {
                    out.emplace_back();
                }
                continue;
            }
            if (!inside) {
                continue;
            }
            if (const auto m = arg.match(line); m.hasMatch()) {
                args << m.captured(1);
            } else if (const auto a = action.match(line); a.hasMatch()) {
                out.back().actions << a.captured(1);
            } else if (line.startsWith(QStringLiteral("   int32 "))) {
                whole = true;
            }
        }
        finish();
        return out;
    }
    // Waits until dunst has received n notifications in all; fails when it received more.
    std::vector<Received> waitReceived(std::size_t n) {
        std::vector<Received> got;
        // Stops at the first poll that shows n or more. A surplus one that comes later raises the
        // total of the next wait instead. The result is unused because the size check below also
        // catches a timeout.
        [[maybe_unused]] const bool reached = QTest::qWaitFor(
            [&] {
                got = received();
                return got.size() >= n;
            },
            kWaitMs);
        // ASSERT_EQ cannot be used in a function that returns a value, so callers check the size
        // again before they index.
        EXPECT_EQ(got.size(), n);
        return got;
    }

    void turnOn() {
        form1_->NoticeMsg->trigger();
        ASSERT_TRUE(form1_->NoticeMsg->isChecked());
    }
    // Ticks 1.5 s apart from the given moment for the given seconds.
    void tickFrom(Moment from, double seconds) {
        now_ = from;
        for (int i = 0; i < static_cast<int>(seconds / 1.5); ++i) {
            // The clock moves after the tick, so 12 seconds give 8 ticks, at 0, 1.5 and so on up
            // to 10.5. Started 6 seconds before a mark, the fifth tick falls on it.
            form1_->TimerTimer();
            now_ += 1.5 * kSecond;
        }
    }
    static void expectNotice(const Received& r, const QString& summary, const QString& body) {
        EXPECT_EQ(r.summary, summary);
        EXPECT_EQ(r.body, body);
        EXPECT_EQ(r.actions, NoticeActions());
    }

    // Members are destroyed from last to first, so the bus outlives the processes and the notifier
    // that use it.
    test::PrivateBus bus_;
    QTemporaryDir dir_;
    QProcess display_;
    QProcess dunst_;
    QProcess monitor_;
    QString displayName_;
    QDBusConnection own_{QString()};
    QString log_;
    test::TempFiles files_;
    QuietOutlet outlet_;
    std::unique_ptr<DBusNotifier> notifier_;
};

// Ticks run only around the two marks and the time between is jumped over. In the first case they
// go from 07:54:54 to 07:55:04.5, then from 08:09:54 to 08:10:04.5, and each stretch must give one
// notification.
TEST_F(DunstReminderTest, EachLeadGivesItsEarlyNotificationAndTheAtTimeOne) {
    struct Case {
        const char* name;
        std::size_t item;  // in "Напоминать за"
        double leadSeconds;
        QString summary;
        std::string record;  // each after the one before, so the clock only goes ahead
        QString body;
    };
    const Case cases[] = {
        {"15 minutes", 2, 900, QStringLiteral("Orvenda: через 15 минут"), kEvent, kEventBody},
        {"1 day", 5, 86400, QStringLiteral("Orvenda: через 1 день"),
         test::cp("24.12.2026     08:10     Совещание$$"),
         QString::fromUtf8("24.12.2026 08:10 Совещание")},
    };
    turnOn();
    std::size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form1_->LeadItems[c.item]->trigger();
        form1_->EventList.Assign({c.record});
        const Moment at = RecordMoment(c.record);
        tickFrom(at - (c.leadSeconds + 6) * kSecond, 12);
        auto got = waitReceived(before + 1);
        ASSERT_EQ(got.size(), before + 1);
        expectNotice(got[before], c.summary, c.body);
        tickFrom(at - 6 * kSecond, 12);
        got = waitReceived(before + 2);
        ASSERT_EQ(got.size(), before + 2);
        expectNotice(got[before + 1], kNow, c.body);
        before += 2;
    }
}

// The 800 seconds give 533 ticks, from 400 seconds before the first event to 398 after it. For the
// pair three minutes apart the marks lie at -300, 0, -120 and +180 seconds, so all four fall
// inside.
TEST_F(DunstReminderTest, EventsCloseTogetherEachGetBothNotifications) {
    struct Case {
        const char* name;
        std::string first;
        std::string other;
    };
    // Each a day after the one before, so the clock only goes ahead.
    const Case cases[] = {
        {"two events at the same moment", kEvent, test::cp("22.12.2026     08:10     Двойник$$")},
        {"two events three minutes apart", test::cp("23.12.2026     08:10     Совещание$$"),
         test::cp("23.12.2026     08:13     Следом$$")},
    };
    const auto bodyOf = [](const std::string& record) {
        return FromCp1251(std::string(RecordDateText(record)) + " " +
                          std::string(RecordTimeText(record)) + " " +
                          std::string(RecordTheme(record)));
    };
    turnOn();
    std::size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form1_->EventList.Assign({c.first, c.other});
        tickFrom(RecordMoment(c.first) - 400 * kSecond, 800);
        const auto got = waitReceived(before + 4);
        ASSERT_EQ(got.size(), before + 4);
        QStringList seen;
        for (std::size_t i = before; i < got.size(); ++i) {
            EXPECT_EQ(got[i].actions, NoticeActions());
            // Order is left open, since two notices can fall due on one tick. Joining summary and
            // body ties each title to its own event.
            seen << got[i].summary + QLatin1Char('|') + got[i].body;
        }
        for (const QString& body : {bodyOf(c.first), bodyOf(c.other)}) {
            EXPECT_EQ(seen.count(kIn5 + QLatin1Char('|') + body), 1) << body.toStdString();
            EXPECT_EQ(seen.count(kNow + QLatin1Char('|') + body), 1) << body.toStdString();
        }
        before += 4;
    }
}

// The clock passes 08:05 and 08:10, goes back to 08:00 and runs to 08:10:58.5, then jumps to just
// before 08:55, the early mark of the 09:00 event.
TEST_F(DunstReminderTest, ClockSetBackRepeatsNothingAndSetAheadGivesTheSkippedMarkOnceLate) {
    const std::string later = test::cp("22.12.2026     09:00     Обед$$");
    const QString laterBody = QString::fromUtf8("22.12.2026 09:00 Обед");
    turnOn();
    form1_->EventList.Assign({kEvent, later});
    const Moment at = RecordMoment(kEvent);
    tickFrom(at - 306 * kSecond, 12);
    tickFrom(at - 6 * kSecond, 12);
    auto got = waitReceived(2);
    ASSERT_EQ(got.size(), 2u);
    expectNotice(got[0], kIn5, kEventBody);
    expectNotice(got[1], kNow, kEventBody);

    // Set back ten minutes: both marks are passed through again.
    tickFrom(at - 600 * kSecond, 660);
    // Set ahead from before the next event's early mark to between its two marks.
    const Moment next = RecordMoment(later);
    // These four ticks end at 08:54:34.5, before the mark at 08:55:00. The next call starts at
    // 08:56:40, so no tick falls on the mark itself.
    tickFrom(next - 330 * kSecond, 6);
    tickFrom(next - 200 * kSecond, 6);
    // A total of three covers the set-back stretch too: a repeat of either earlier notice would
    // have made it higher.
    got = waitReceived(3);
    ASSERT_EQ(got.size(), 3u);
    // Late, but as the mark it stands for.
    expectNotice(got[2], kIn5, laterBody);
    // Its at-time one still comes, and nothing else came between.
    tickFrom(next - 6 * kSecond, 12);
    got = waitReceived(4);
    ASSERT_EQ(got.size(), 4u);
    expectNotice(got[3], kNow, laterBody);
}

}  // namespace
}  // namespace orvenda
