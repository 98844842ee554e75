// The window and the reminder service on one record of given reminders: whichever of them
// reaches a reminder first gives it, and the other, a second later, does not give it again.
#include <gtest/gtest.h>
#include <QAction>
#include <QFile>

#include <map>
#include <string>
#include <vector>

#include "core/Conversions.h"
#include "core/EventRecord.h"
#include "core/EventSchedule.h"
#include "core/ReminderLead.h"
#include "storage/EventScheduleFile.h"
#include "storage/GivenReminders.h"
#include "storage/SaveJournal.h"
#include "tests/ui/OwnFolders.h"
#include "tests/ui/ScriptedDesktop.h"
#include "tests/ui/TempFiles.h"
#include "tests/ui/WindowTest.h"
#include "ui/FileNames.h"
#include "ui/KestorUnit.h"

namespace orvenda {
namespace {

constexpr double kSecond = 1.0 / 86400.0;
const std::string kFirst = "22.12.2026     08:10     First$$one";
const std::string kSecondEvent = "22.12.2026     08:20     Second$$two";

// What the service does at a wake, on the same record: the marks its schedule of the list
// reaches, each given when its claim succeeds.
class ServiceRound {
  public:
    ServiceRound(std::string folder, std::string list, Moment from)
        : record_(std::move(folder)),
          list_(std::move(list)),
          schedule_(ReadEventSchedule(list_, from)) {}

    void Wake(Moment now) {
        std::vector<GivenKey> keys;
        std::vector<std::string> names;
        for (const EventSchedule::Due& d : schedule_.DueAt(before_, now, kDefaultLead)) {
            const auto text = ReadScheduledRecord(list_, d.event);
            if (!text) {
                continue;
            }
            const bool early = d.when == ReminderWhen::Early;
            keys.push_back({early ? GivenKind::Early : GivenKind::AtTime, d.event.moment,
                            EventTextHash(*text)});
            names.push_back((early ? "early " : "at ") + std::string(RecordTheme(*text)));
        }
        before_ = now;
        if (keys.empty()) {
            return;
        }
        const std::vector<bool> claimed = record_.Claim(keys, now);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (claimed[i]) {
                given.push_back(names[i]);
            }
        }
    }

    std::vector<std::string> given;

  private:
    GivenReminders record_;
    std::string list_;
    EventSchedule schedule_;
    std::optional<Moment> before_;
};

class GivenOnceTest : public test::WindowTest {
  protected:
    void SetUp() override {
        test::UseFoldersIn(files_, [] {});
        makeWindows();
        stopTimer();
        list_ = files_.Native(QStringLiteral("list.ovd"));
        test::TempFiles::Write(files_.Path(QStringLiteral("list.ovd")),
                               kFirst + "\r\n" + kSecondEvent + "\r\n");
    }
    void TearDown() override {
        WindowTest::TearDown();
        test::LeaveFolders();
    }

    // What the window gave, named as the service names its own.
    std::vector<std::string> windowGave() const {
        std::vector<std::string> names;
        for (const DesktopNotice& n : notifier_.sent) {
            const QString theme =
                n.body.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char(' '), 2, 2);
            names.push_back((n.summary.contains(QStringLiteral("через")) ? "early " : "at ") +
                            theme.toStdString());
        }
        return names;
    }

    test::TempFiles files_;
    test::ScriptedNotifier notifier_;
    test::ScriptedSleep sleep_;
    std::string list_;
};

TEST_F(GivenOnceTest, EachReminderIsGivenOnceByTheWindowOrTheServiceASecondApart) {
    struct Row {
        const char* name;
        bool serviceFirst;  // the service's claims come first, its clock a second behind
    };
    const Row rows[] = {
        {"the window first, the service a second ahead of it", false},
        {"the service first, the window a second ahead of it", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        closeWindows();
        QDir(files_.Path(QStringLiteral("state"))).removeRecursively();
        notifier_.sent.clear();
        now_ = EncodeMoment({2026, 12, 22, 8, 0, 0, 0});
        makeWindows();
        stopTimer();
        dialogs_.fileAnswers = {QString::fromStdString(list_)};
        form1_->Open->trigger();
        if (!form1_->RemindClosed->isChecked()) {
            form1_->RemindClosed->trigger();
        }
        form1_->Save->trigger();
        if (!form1_->NoticeMsg->isChecked()) {
            form1_->NoticeMsg->trigger();
        }
        ASSERT_TRUE(form1_->FollowsCurrentList());
        const Moment start = now_;
        ServiceRound service(PrivateStateFolder(), RealPathOf(list_), start);
        // Both step through 08:00 to 08:21, one of them always a second behind the other.
        for (Moment t = start; t < start + 21 * 60 * kSecond; t += 1.5 * kSecond) {
            if (row.serviceFirst) {
                service.Wake(t);
                now_ = t + kSecond;
                form1_->TimerTimer();
            } else {
                now_ = t;
                form1_->TimerTimer();
                service.Wake(t + kSecond);
            }
        }
        std::map<std::string, int> times;
        for (const std::string& name : windowGave()) {
            ++times[name];
        }
        for (const std::string& name : service.given) {
            ++times[name];
        }
        EXPECT_EQ(times,
                  (std::map<std::string, int>{
                      {"early First", 1}, {"at First", 1}, {"early Second", 1}, {"at Second", 1}}))
            << "window " << windowGave().size() << ", service " << service.given.size();
        // The one whose clock is ahead reaches each mark first and gives it; the other one's
        // claim a second later fails.
        EXPECT_EQ((row.serviceFirst ? windowGave() : service.given).size(), 4u);
    }
}

}  // namespace
}  // namespace orvenda
