#include "app/ReminderService.h"

#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/EventSchedule.h"
#include "core/ReminderNotice.h"
#include "core/Snooze.h"
#include "platform/Clock.h"
#include "platform/Codec.h"
#include "platform/DesktopIdentity.h"
#include "platform/DesktopNotifier.h"
#include "platform/SleepWatcher.h"
#include "storage/EventScheduleFile.h"
#include "storage/GivenReminders.h"
#include "storage/SaveJournal.h"
#include "storage/SettingsFile.h"
#include "ui/FileNames.h"

namespace orvenda {
namespace {

constexpr double kSecond = 1.0 / 86400.0;

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}

GivenKind givenKind(ReminderWhen when) {
    switch (when) {
        case ReminderWhen::Early:
            return GivenKind::Early;
        case ReminderWhen::AtTime:
            return GivenKind::AtTime;
        case ReminderWhen::Snoozed:
            break;
    }
    return GivenKind::Snoozed;
}

class ReminderService final : public QObject {
  public:
    explicit ReminderService(std::string folder) : given_(folder), folder_(std::move(folder)) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] { wake(); });
        connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { followChanged(); });
        connect(&watcher_, &QFileSystemWatcher::directoryChanged, this,
                [this] { followChanged(); });
        DesktopNotifier& notifier = CurrentDesktopNotifier();
        connect(&notifier, &DesktopNotifier::SnoozePressed, this,
                [this](std::uint64_t t, std::int32_t minutes) { snoozed(t, minutes); });
        connect(&notifier, &DesktopNotifier::OpenPressed, this,
                [this](std::uint64_t t) { opened(t); });
        connect(&notifier, &DesktopNotifier::Dismissed, this,
                [this](std::uint64_t t) { forget(t); });
        connect(&CurrentSleepWatcher(), &SleepWatcher::Woke, this, [this] { wake(); });
        watchClockChanges();
    }

    // False when no list is followed: nothing to do.
    bool Start() {
        const Moment now = SystemNow();
        const std::optional<Moment> lastRan = given_.TakeLastRan(now);
        if (!followChanged(lastRan.value_or(now))) {
            return false;
        }
        tellMissed(lastRan, now);
        before_ = now;
        arm(now);
        return true;
    }

  private:
    struct Followed {
        std::string path;
        EventSchedule schedule;
    };

    // Reads the followed lists anew; false (and the service ends) when none is left.
    bool followChanged(std::optional<Moment> from = std::nullopt) {
        const Moment now = SystemNow();
        // The lead the window last wrote: a window closed after a new pick says so here.
        const std::string settings = SettingsFilePaths().read;
        lead_ =
            LeadOfMinutes(ReadSettingsFile(settings).leadMinutes.value_or(kDefaultLead.minutes));
        const std::vector<std::string> paths = ReadFollowedLists(folder_);
        if (paths.empty()) {
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            return false;
        }
        // Kept from a minute back, so a wake just after a mark still finds it, and from the
        // last look, so a change seen after the clock stepped ahead still finds what it passed.
        const Moment keptFrom =
            std::min({from.value_or(now), before_.value_or(now), now - 60 * kSecond});
        lists_.clear();
        for (const std::string& path : paths) {
            lists_.push_back({path, ReadEventSchedule(path, keptFrom)});
        }
        // A save renames a new file over the old one, which drops it from the watch: watch the
        // folders too, and add the files again each time.
        QStringList files{QString::fromStdString(FollowedListsPath(folder_)),
                          QString::fromStdString(settings)};
        QStringList folders{QString::fromStdString(folder_)};
        for (const std::string& path : paths) {
            files << QString::fromStdString(path);
            folders << QFileInfo(QString::fromStdString(path)).absolutePath();
        }
        for (const QStringList& names : {files, folders}) {
            for (const QString& name : names) {
                if (!watcher_.files().contains(name) && !watcher_.directories().contains(name)) {
                    watcher_.addPath(name);
                }
            }
        }
        if (before_) {
            wake();  // what fell due meanwhile, by the same rule as a late tick
        } else {
            arm(now);
        }
        return true;
    }

    void tellMissed(std::optional<Moment> since, Moment now) {
        if (!since || *since >= now) {
            return;
        }
        std::vector<EventRecord> passed;
        for (const Followed& list : lists_) {
            if (ListOpenInWindow(folder_, list.path)) {
                continue;  // the window tells of its own list
            }
            std::vector<EventRecord> more = PassedInSchedule(list.path, list.schedule, *since, now);
            passed.insert(passed.end(), std::make_move_iterator(more.begin()),
                          std::make_move_iterator(more.end()));
        }
        tell(std::move(passed), now);
    }

    // Passed without their at-time reminder, and not told before: one notice.
    void tell(std::vector<EventRecord> passed, Moment now) {
        const std::vector<EventRecord> missed = given_.ClaimMissed(std::move(passed), now);
        if (!missed.empty()) {
            send(MissedNotice(missed), std::nullopt, {});
        }
    }

    void wake() {
        const Moment now = SystemNow();
        std::vector<std::pair<EventRecord, ReminderWhen>> due;
        std::vector<GivenKey> keys;
        std::vector<std::string> owners;
        std::vector<EventRecord> passed;
        for (const Followed& list : lists_) {
            const auto marks = list.schedule.DueAt(before_, now, lead_);
            if (marks.empty() || ListOpenInWindow(folder_, list.path)) {
                continue;  // while the window has the list open, the window reminds
            }
            // A step over several events (a wake, the clock set ahead) reminds of the latest
            // as a late tick would; the ones before it are over and told as missed.
            const Moment latest = LatestAtTimeMark(marks);
            for (const EventSchedule::Due& d : marks) {
                auto record = ReadScheduledRecord(list.path, d.event);
                if (!record) {
                    continue;
                }
                if (d.when == ReminderWhen::AtTime && d.event.moment < latest) {
                    passed.push_back(std::move(*record));
                    continue;
                }
                keys.push_back({givenKind(d.when), d.event.moment, EventTextHash(*record)});
                due.emplace_back(std::move(*record), d.when);
                owners.push_back(list.path);
            }
        }
        tell(std::move(passed), now);
        const std::vector<bool> claimed = given_.Claim(keys, now);
        for (std::size_t i = 0; i < due.size(); ++i) {
            if (claimed[i]) {
                send(NoticeFor(due[i].first, due[i].second, lead_), due[i].first, owners[i]);
            }
        }
        for (EventRecord& record : snoozes_.TakeDue(now, snoozedRecords_)) {
            // Deleted or changed in its list meanwhile: the snooze is over.
            const std::string& owner = snoozedOwner_[record];
            if (ListFileHolds(owner, record)) {
                send(NoticeFor(record, ReminderWhen::Snoozed, lead_), record, owner);
            }
        }
        if (snoozes_.Waiting() == 0) {
            snoozedRecords_.clear();
        }
        if (due.empty()) {
            given_.MarkRan(now);
        }
        before_ = now;
        arm(now);
    }

    void arm(Moment now) {
        std::optional<Moment> next = snoozes_.NextDue();
        for (const Followed& list : lists_) {
            const auto at = list.schedule.NextDue(now, lead_);
            if (at && (!next || *at < *next)) {
                next = at;
            }
        }
        if (!next) {
            timer_.stop();  // nothing ahead: the watch wakes the service when a list changes
            return;
        }
        // A day at most: a clock set meanwhile is also heard by itself.
        const double ms = std::clamp((*next - now) * 86400000.0 + 50.0, 0.0, 86400000.0);
        timer_.start(static_cast<int>(ms));
    }

    void send(const ReminderNotice& n, std::optional<EventRecord> record,
              const std::string& owner) {
        DesktopNotice out;
        out.summary = FromCp1251(n.summary);
        out.body = FromCp1251(n.body);
        out.critical = n.critical;
        out.desktopEntry = DesktopId();
        if (record) {
            out.ticket = snoozes_.Remember(*record);
            ticketOwner_[out.ticket] = owner;
        }
        CurrentDesktopNotifier().Send(out);
    }

    void snoozed(std::uint64_t ticket, std::int32_t minutes) {
        const auto record = snoozes_.RecordOf(ticket);
        if (record && snoozes_.Press(ticket, SystemNow(), SnoozeOfMinutes(minutes))) {
            snoozedRecords_.push_back(*record);
            snoozedOwner_[*record] = ticketOwner_[ticket];
            arm(SystemNow());
        }
    }

    void opened(std::uint64_t ticket) {
        const auto it = ticketOwner_.find(ticket);
        snoozes_.Forget(ticket);
        if (it == ticketOwner_.end() || it->second.empty()) {
            return;
        }
        // The window with that list; a running one takes it over.
        QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                {QString::fromStdString(it->second)});
    }

    void forget(std::uint64_t ticket) {
        snoozes_.Forget(ticket);
        ticketOwner_.erase(ticket);
    }

    // The system says when its clock is set (a time change, or a jump the time service makes):
    // the due moments are looked at again at once.
    void watchClockChanges() {
        clockFd_ = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (clockFd_ < 0) {
            return;
        }
        armClockWatch();
        auto* notifier = new QSocketNotifier(clockFd_, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            std::uint64_t expirations = 0;
            [[maybe_unused]] const auto n = ::read(clockFd_, &expirations, sizeof expirations);
            armClockWatch();
            wake();
        });
    }
    void armClockWatch() {
        itimerspec far{};
        far.it_value.tv_sec = std::numeric_limits<time_t>::max() / 2;
        ::timerfd_settime(clockFd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr);
    }

    GivenReminders given_;
    std::string folder_;
    std::vector<Followed> lists_;
    ReminderSpan lead_ = kDefaultLead;
    std::optional<Moment> before_;
    QTimer timer_;
    QFileSystemWatcher watcher_;
    SnoozeBook snoozes_;
    RecordList snoozedRecords_;
    std::map<EventRecord, std::string> snoozedOwner_;
    std::map<std::uint64_t, std::string> ticketOwner_;
    int clockFd_ = -1;
};

}  // namespace

int RunReminderService(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const std::string folder = PrivateStateFolder();
    if (folder.empty() || ReadFollowedLists(folder).empty()) {
        return 0;  // nothing to follow
    }
    // One service per user session.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.registerService(DesktopId() + QStringLiteral(".Reminders"))) {
        return 0;
    }
    // The session's end, or kill: the moment it last ran is kept, for the missed notice.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
        std::signal(SIGHUP, onSignal);
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    }
    ReminderService service(folder);
    if (!service.Start()) {
        return 0;
    }
    const int status = app.exec();
    GivenReminders(folder).MarkRan(SystemNow());
    return status;
}

}  // namespace orvenda
