#include "app/ReminderService.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/EventSchedule.h"
#include "core/FollowedList.h"
#include "core/ReminderNotice.h"
#include "core/Snooze.h"
#include "platform/Clock.h"
#include "platform/Codec.h"
#include "platform/DesktopIdentity.h"
#include "platform/DesktopNotifier.h"
#include "platform/SleepWatcher.h"
#include "storage/EventScheduleFile.h"
#include "storage/FileIdentity.h"
#include "storage/GivenReminders.h"
#include "storage/RegularFile.h"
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

// Something is there that is no list of ours. Any other error (no file, a mount gone or not
// answering) may pass.
bool cannotBeRead(int error) {
    return error == 0 || error == EISDIR || error == EACCES || error == EPERM || error == ELOOP;
}

QString watchName(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

class ReminderService final : public QObject {
  public:
    explicit ReminderService(std::string folder) : given_(folder), folder_(std::move(folder)) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] { lookAndWake(); });
        // While a list has no file its folder may be a mount not back yet, or made again: no
        // watch tells of it.
        missingLook_.setInterval(static_cast<int>(kMissingListLookMs));
        connect(&missingLook_, &QTimer::timeout, this, [this] { noticed(); });
        connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { noticed(); });
        connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { noticed(); });
        DesktopNotifier& notifier = CurrentDesktopNotifier();
        connect(&notifier, &DesktopNotifier::SnoozePressed, this,
                [this](std::uint64_t t, std::int32_t minutes) { snoozed(t, minutes); });
        connect(&notifier, &DesktopNotifier::OpenPressed, this,
                [this](std::uint64_t t) { opened(t); });
        connect(&notifier, &DesktopNotifier::Dismissed, this,
                [this](std::uint64_t t) { forget(t); });
        connect(&CurrentSleepWatcher(), &SleepWatcher::Woke, this, [this] { lookAndWake(); });
        watchClockChanges();
    }

    // False when no list is followed: nothing to do.
    bool Start() {
        const Moment now = SystemNow();
        const std::optional<Moment> lastRan = given_.TakeLastRan(now);
        missing_ = ReadMissingLists(folder_);
        if (look(lastRan.value_or(now)) == Look::Ended) {
            return telling_;  // the loop runs until the last notice is out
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
        FileIdentity seen;  // of the file the schedule was read from
        bool everRead = false;
        std::optional<Moment> backFrom;  // found again: its marks are looked at from then
    };
    enum class Look { Same, Changed, Ended };

    // A watch said something changed: the service's own writes in the state folder, a file
    // beside a list or a list touched to the same bytes wake nothing further.
    void noticed() {
        if (look() == Look::Changed) {
            wake();  // what fell due meanwhile, by the same rule as a late tick
        }
    }
    void lookAndWake() {
        if (look() != Look::Ended) {
            wake();
        }
    }

    // Reads anew what changed since the last look (the followed lists, the lead, each list);
    // Ended (and the service ends) when no list is left.
    Look look(std::optional<Moment> from = std::nullopt) {
        if (ending_) {
            return Look::Ended;
        }
        const Moment now = SystemNow();
        bool changed = false;
        // The lead the window last wrote: a window closed after a new pick says so here.
        settingsPath_ = SettingsFilePaths().read;
        const FileIdentity settings = StatIdentity(settingsPath_);
        if (!looked_ || !SameLook(settings, settingsSeen_)) {
            settingsSeen_ = settings;
            lead_ = LeadOfMinutes(
                ReadSettingsFile(settingsPath_).leadMinutes.value_or(kDefaultLead.minutes));
            changed = true;
        }
        const FileIdentity followed = StatIdentity(FollowedListsPath(folder_));
        if (!looked_ || !SameLook(followed, followedSeen_)) {
            followedSeen_ = followed;
            follow(ReadFollowedLists(folder_));
            changed = true;
        }
        looked_ = true;
        bool missingChanged =
            std::erase_if(missing_, [&](const MissingList& m) {
                return std::none_of(lists_.begin(), lists_.end(),
                                    [&](const Followed& list) { return list.path == m.path; });
            }) > 0;
        // Kept from a minute back, so a wake just after a mark still finds it, and from the
        // last look, so a change seen after the clock stepped ahead still finds what it passed.
        const Moment keptFrom =
            std::min({from.value_or(now), before_.value_or(now), now - 60 * kSecond});
        std::vector<std::string> gone;
        for (Followed& list : lists_) {
            const auto missing =
                std::find_if(missing_.begin(), missing_.end(),
                             [&](const MissingList& m) { return m.path == list.path; });
            const std::optional<Moment> since =
                missing == missing_.end() ? std::nullopt : std::optional<Moment>(missing->since);
            const RegularFile file(list.path);
            const ListSight sight = file.IsOpen()                ? ListSight::Read
                                    : cannotBeRead(file.Error()) ? ListSight::Unreadable
                                                                 : ListSight::NoFile;
            if (sight == ListSight::Read) {
                if (since) {
                    list.backFrom = std::min(*since, before_.value_or(*since));
                    missing_.erase(missing);
                    missingChanged = changed = true;
                }
                const FileIdentity seen = IdentityOfStat(file.Info());
                if (!list.everRead || !SameLook(seen, list.seen)) {
                    list.schedule = ReadEventSchedule(
                        list.path, std::min(keptFrom, list.backFrom.value_or(now)));
                    list.seen = seen;
                    list.everRead = changed = true;
                }
                continue;
            }
            if (FollowedListGone(sight, since, list.everRead, now)) {
                gone.push_back(list.path);
                gone_.push_back({ToCp1251(watchName(list.path)),
                                 since ? missing->eventsAhead : eventsAhead(list.schedule, now)});
                if (since) {
                    missing_.erase(missing);
                    missingChanged = true;
                }
                continue;
            }
            if (!since) {
                missing_.push_back({list.path, now, eventsAhead(list.schedule, now)});
                missingChanged = true;
            }
        }
        if (!gone.empty()) {
            std::erase_if(lists_, [&](const Followed& list) {
                return std::find(gone.begin(), gone.end(), list.path) != gone.end();
            });
            UnfollowLists(folder_, gone);
            followedSeen_ = StatIdentity(FollowedListsPath(folder_));
            changed = true;
        }
        if (missingChanged) {
            WriteMissingLists(folder_, missing_);
        }
        if (lists_.empty()) {
            end(now);
            return Look::Ended;
        }
        if (missing_.empty()) {
            missingLook_.stop();
        } else if (!missingLook_.isActive()) {
            missingLook_.start();
        }
        rewatch();
        return changed ? Look::Changed : Look::Same;
    }

    // The lists now followed, each one still followed kept as it was read.
    void follow(const std::vector<std::string>& paths) {
        std::vector<Followed> next;
        for (const std::string& path : paths) {
            const auto was = std::find_if(lists_.begin(), lists_.end(),
                                          [&](const Followed& list) { return list.path == path; });
            if (was != lists_.end()) {
                next.push_back(std::move(*was));
            } else {
                next.push_back({path, {}, {}, false, std::nullopt});
            }
        }
        lists_ = std::move(next);
    }

    static std::size_t eventsAhead(const EventSchedule& schedule, Moment now) {
        return schedule.Size() -
               schedule.PassedBetween(std::numeric_limits<Moment>::lowest(), now).size();
    }

    // Nothing left to follow: what is left to tell goes out first.
    void end(Moment now) {
        ending_ = true;
        timer_.stop();
        missingLook_.stop();
        telling_ = !gone_.empty() && tell({}, now);
        if (telling_) {
            DesktopNotifier& notifier = CurrentDesktopNotifier();
            connect(&notifier, &DesktopNotifier::Shown, qApp, &QCoreApplication::quit);
            connect(&notifier, &DesktopNotifier::Unavailable, qApp, &QCoreApplication::quit);
            return;
        }
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

    // A save renames a new file over the old one and an unmount ends every watch in the mount:
    // each path is watched again whenever what it names is not what the watch was set on.
    void rewatch() {
        std::vector<QString> names{watchName(FollowedListsPath(folder_)), watchName(settingsPath_),
                                   watchName(folder_)};
        for (const Followed& list : lists_) {
            names.push_back(watchName(list.path));
            names.push_back(
                watchName(list.path.substr(0, std::max<std::size_t>(list.path.rfind('/'), 1))));
        }
        std::map<QString, std::pair<dev_t, ino_t>> next;
        const QStringList files = watcher_.files();
        const QStringList folders = watcher_.directories();
        for (const QString& name : names) {
            if (next.contains(name)) {
                continue;
            }
            struct stat info {};
            const bool there = ::stat(QFile::encodeName(name).constData(), &info) == 0;
            const auto was = watched_.find(name);
            bool watching = files.contains(name) || folders.contains(name);
            if (watching && (!there || was == watched_.end() ||
                             was->second != std::pair(info.st_dev, info.st_ino))) {
                watcher_.removePath(name);
                watching = false;
            }
            if (there && (watching || watcher_.addPath(name))) {
                next[name] = {info.st_dev, info.st_ino};
            }
        }
        for (const auto& [name, id] : watched_) {
            if (!next.contains(name)) {
                watcher_.removePath(name);
            }
        }
        watched_ = std::move(next);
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
    // The lists no longer followed are told of in the same notice; true when one went out.
    bool tell(std::vector<EventRecord> passed, Moment now) {
        const std::vector<EventRecord> missed = given_.ClaimMissed(std::move(passed), now);
        const ReminderNotice notice = MissedNotice(missed, std::exchange(gone_, {}));
        if (notice.summary.empty()) {
            return false;
        }
        send(notice, std::nullopt, {});
        return true;
    }

    void wake() {
        const Moment now = SystemNow();
        std::vector<std::pair<EventRecord, ReminderWhen>> due;
        std::vector<GivenKey> keys;
        std::vector<std::string> owners;
        std::vector<EventRecord> passed;
        for (Followed& list : lists_) {
            // A list found again is looked at from when it went missing.
            const std::optional<Moment> from = list.backFrom ? list.backFrom : before_;
            list.backFrom.reset();
            const auto marks = list.schedule.DueAt(from, now, lead_);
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
        // Nothing due is nothing written: a wake that finds nothing new leaves the state folder
        // as it was.
        const std::vector<bool> claimed =
            keys.empty() ? std::vector<bool>{} : given_.Claim(keys, now);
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
        timer_.start(static_cast<int>(WaitMilliseconds(now, *next)));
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
            lookAndWake();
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
    std::vector<MissingList> missing_;
    std::vector<GoneList> gone_;  // to tell in the next missed notice
    bool looked_ = false;
    bool ending_ = false;
    bool telling_ = false;  // ending once the server has the last notice
    std::string settingsPath_;
    FileIdentity settingsSeen_;
    FileIdentity followedSeen_;
    std::map<QString, std::pair<dev_t, ino_t>> watched_;  // what each watch was set on
    QTimer missingLook_;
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
