/*
 * Drives the reminder rule through ticks on a fake clock and checks which reminders, label texts
 * and errors come out. A Ticker keeps the record list, its generation number, the choice and the
 * tick memory, and hands them to RunTick, which carries choice and memory over to the next tick.
 * The usual test places its start some seconds before an event, calls Choose, then Run, and looks
 * at what was delivered. Without Choose the first tick counts from moment zero. The tests at the
 * end check delivery kind, sound path and sound title without a Ticker.
 */
#include "core/ReminderRule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TestText.h"
#include "core/ConversionError.h"
#include "core/Conversions.h"
#include "core/EventRecord.h"
#include "core/NextEvent.h"

namespace orvenda {
namespace {

// With a period of one and a half seconds the truncated count can step over a mark: 301.2 is
// followed by 299.7, which read 301 and 299.
constexpr double kTickSeconds = 1.5;
// A Moment counts days, so 600 seconds are 600 / 86400, about 0.00694.
constexpr double kSecondsPerDay = 24.0 * 60.0 * 60.0;

// Negative seconds give a moment after the target; the delay and truncation tables use this to
// land past the event.
Moment earlier(Moment target, double seconds) {
    return target - seconds / kSecondsPerDay;
}
Moment later(Moment start, double seconds) {
    return start + seconds / kSecondsPerDay;
}

// Records in the fixed layout; the moments lie far from any day boundary.
const EventRecord kEventA = "07.03.2030     10:00     Meeting$$Room 4";
const EventRecord kEventTwin = "07.03.2030     10:00     Twin$$same moment";
const EventRecord kEventLater = "07.03.2030     11:00     Lunch$$Cafe";
const EventRecord kPastFirst = "01.02.2001     08:00     Old$$one";
const EventRecord kPastSecond = "02.02.2001     08:00     Old$$two";
const EventRecord kBadLine = "garbage line without a date";

struct Delivered {
    ReminderWhen when;
    std::string text;
    std::int64_t secondsLeft;
};

// The window's side of the tick: a fake clock, the shared state, and what reached the user.
class Ticker {
  public:
    explicit Ticker(RecordList list) : list_(std::move(list)) {}

    // As the editor's OK does after changing the list (its failure is shown by the window).
    void Choose(Moment now) {
        // Dropping the exception lets a test go on to the ticks, which report an unreadable line
        // themselves through errorToShow.
        try {
            ChooseNextEvent(list_, now, choice_);
        } catch (const ConversionError&) {
        }
    }
    void SetList(RecordList list) {
        list_ = std::move(list);
        // RunTick sees from this number that the list has changed and may report a failure again.
        // The choice stays as it is, so the countdown goes on to the old event.
        ++generation_;
    }

    TickResult Tick(Moment now) {
        TickResult r = RunTick(list_, generation_, now, choice_, memory_, lead_);
        if (r.label) {
            label_ = *r.label;
        }
        if (r.reminder) {
            delivered_.push_back({r.reminder->when, r.reminder->text, r.secondsLeft});
        }
        if (r.errorToShow) {
            errors_.push_back(*r.errorToShow);
        }
        return r;
    }

    // Ticks every 1.5 s from start for the given number of ticks.
    void Run(Moment start, int ticks) {
        // Moments are worked out from start and not from the tick before, so rounding errors don't
        // add up over runs of up to 57673 ticks.
        for (int k = 0; k < ticks; ++k) {
            Tick(later(start, k * kTickSeconds));
        }
    }

    int Count(ReminderWhen when) const {
        int n = 0;
        for (const auto& d : delivered_) {
            n += d.when == when ? 1 : 0;
        }
        return n;
    }

    RecordList list_;
    ReminderSpan lead_ = kDefaultLead;
    std::uint64_t generation_ = 1;
    NextEventChoice choice_;
    TickMemory memory_;
    std::string label_ = "Label1";
    std::vector<Delivered> delivered_;
    std::vector<std::string> errors_;
};

struct LeadCase {
    const char* name;
    double leadSeconds;  // how far ahead the event is when chosen, before the start phase
    double phaseSpan;    // start phases spread over [0, phaseSpan) seconds earlier
    int fiveMinute;
    int atTime;
};

TEST(ReminderRuleTest, TheEarlyReminderComesAtTheLeadInForce) {
    struct Case {
        const char* name;
        std::int32_t leadMinutes;
        double aheadSeconds;  // how far ahead the event is when chosen
        int early;
    };
    // A mark already behind at the choice is not made up: 1200 seconds ahead still has the
    // 900-second mark before it, 600 seconds ahead does not.
    const Case cases[] = {
        {"15 minutes, chosen 20 minutes ahead", 15, 1200.0, 1},
        {"15 minutes, chosen 10 minutes ahead: the lead has passed", 15, 600.0, 0},
        {"1 hour", 60, 3700.0, 1},
        {"1 day", 1440, 86400.0 + 100.0, 1},
    };
    const Moment event = RecordMoment(kEventA);
    for (const Case& c : cases) {
        const ReminderSpan lead = LeadOfMinutes(c.leadMinutes);
        ASSERT_EQ(lead.minutes, c.leadMinutes) << c.name;
        for (int p = 0; p < 4; ++p) {
            const Moment start = earlier(event, c.aheadSeconds + p * 0.4);
            Ticker t({kEventA});
            t.lead_ = lead;
            t.Choose(start);
            // Runs a few seconds past the event: 1210 / 1.5 gives 806 ticks, the last of them
            // 1207.5 seconds after a start at most 1201.2 seconds ahead.
            t.Run(start, static_cast<int>((c.aheadSeconds + 10) / kTickSeconds));
            ASSERT_EQ(t.Count(ReminderWhen::Early), c.early) << c.name << " phase " << p;
            ASSERT_EQ(t.Count(ReminderWhen::AtTime), 1) << c.name << " phase " << p;
            for (const auto& d : t.delivered_) {
                if (d.when == ReminderWhen::Early) {
                    // The tick before still read more than the lead, so at 15 minutes the true
                    // distance is now from 899.5 to under 901 and truncates to 900 or 899.
                    EXPECT_TRUE(d.secondsLeft == lead.Seconds() ||
                                d.secondsLeft == lead.Seconds() - 1)
                        << c.name << " " << d.secondsLeft;
                }
            }
        }
    }
}

TEST(ReminderRuleTest, ALeadPickedAfterItsMarkHasPassedGivesNoEarlyReminderForThatChoice) {
    const Moment event = RecordMoment(kEventA);
    Ticker t({kEventA});
    const Moment start = earlier(event, 600.0);
    t.Choose(start);
    t.Run(start, 10);
    // Ten minutes ahead, 15 minutes picked: its mark lies behind; the five-minute one is gone.
    t.lead_ = LeadOfMinutes(15);
    // The ticks end 763.5 seconds after start, past the event. On the way they cross 300 seconds
    // left, which stays silent because the lead in force is now 900.
    t.Run(later(start, 15.0), 500);
    EXPECT_EQ(t.Count(ReminderWhen::Early), 0);
    EXPECT_EQ(t.Count(ReminderWhen::AtTime), 1);
}

TEST(ReminderRuleTest, EachChoiceGetsEachReminderOnceWhateverThePhase) {
    // Spans of 0.8 and 0.9 keep a row's spread inside one whole second, 301.1 to 301.9 for
    // instance, so its first reading is the same at each phase. A first reading of 300 still earns
    // the early reminder; at 299 the mark lies behind.
    const LeadCase cases[] = {
        {"ten minutes ahead", 600.0, kTickSeconds, 1, 1},
        {"four minutes ahead", 240.0, kTickSeconds, 0, 1},
        {"first tick reads 301", 301.1, 0.8, 1, 1},
        {"first tick reads 300", 300.1, 0.8, 1, 1},
        {"first tick already reads 299", 299.05, 0.9, 0, 1},
        {"first tick already reads 0", 0.05, 0.9, 0, 1},
    };
    const Moment event = RecordMoment(kEventA);
    constexpr int kPhases = 1000;
    for (const auto& c : cases) {
        for (int p = 0; p < kPhases; ++p) {
            const double phase = c.phaseSpan * p / kPhases;
            const Moment start = earlier(event, c.leadSeconds + phase);
            Ticker t({kEventA, kEventLater});
            t.Choose(start);
            ASSERT_EQ(t.choice_.record, kEventA) << c.name;
            // Long enough to pass the event; the later event stays an hour off.
            t.Run(start, static_cast<int>((c.leadSeconds + 30) / kTickSeconds));
            ASSERT_EQ(t.Count(ReminderWhen::Early), c.fiveMinute) << c.name << " phase " << p;
            ASSERT_EQ(t.Count(ReminderWhen::AtTime), c.atTime) << c.name << " phase " << p;
            for (const auto& d : t.delivered_) {
                EXPECT_EQ(d.text, ReminderText(kEventA)) << c.name;
                if (d.when == ReminderWhen::Early) {
                    EXPECT_TRUE(d.secondsLeft == 300 || d.secondsLeft == 299) << c.name;
                } else {
                    EXPECT_TRUE(d.secondsLeft == 0 || d.secondsLeft == -1) << c.name;
                }
            }
            ASSERT_EQ(t.choice_.record, kEventLater) << c.name << " phase " << p;
        }
    }
}

TEST(ReminderRuleTest, LabelFollowsEveryTicksSecondsLeft) {
    const Moment event = RecordMoment(kEventA);
    // The distances 40.25, 38.75, 37.25 and 35.75 read 40, 38, 37 and 35, hence steps of 2 and 1.
    // The twentieth tick is still 11.75 seconds ahead, so the choice doesn't change midway.
    const Moment start = earlier(event, 40.25);
    Ticker t({kEventA, kEventLater});
    t.Choose(start);
    std::int64_t previous = 0;
    for (int k = 0; k < 20; ++k) {
        const TickResult r = t.Tick(later(start, k * kTickSeconds));
        ASSERT_TRUE(r.label.has_value());
        EXPECT_EQ(*r.label, std::to_string(r.secondsLeft));
        if (k > 0) {
            const std::int64_t step = previous - r.secondsLeft;
            EXPECT_TRUE(step == 1 || step == 2) << "tick " << k;
        }
        previous = r.secondsLeft;
    }
}

TEST(ReminderRuleTest, TwoEventsAtOneMomentRemindOnlyTheFirstInListOrder) {
    const Moment event = RecordMoment(kEventA);
    const Moment start = earlier(event, 600.0);
    // The later event stands first, so the choice has to go by moment; list order decides just
    // between the two records at 10:00.
    Ticker t({kEventLater, kEventA, kEventTwin});
    t.Choose(start);
    t.Run(start, 420);
    ASSERT_EQ(t.delivered_.size(), 2u);
    for (const auto& d : t.delivered_) {
        EXPECT_EQ(d.text, ReminderText(kEventA));
    }
    // Both passed together, so the choice moves on past the twin.
    EXPECT_EQ(t.choice_.record, kEventLater);
}

TEST(ReminderRuleTest, AllEventsPastStaysOnRecordZeroWithoutReminder) {
    // Choose is not called, so the first tick renews. With no event ahead it takes the first
    // record, although the second one is earlier.
    Ticker t({kPastSecond, kPastFirst});
    const Moment start = RecordMoment(kEventA);
    std::int64_t previous = 0;
    for (int k = 0; k < 30; ++k) {
        const TickResult r = t.Tick(later(start, k * kTickSeconds));
        ASSERT_TRUE(r.label.has_value());
        EXPECT_LT(r.secondsLeft, 0);
        // Tick 0 counts from moment zero and tick 1 from kPastSecond, so tick 1 reads nearer to 0.
        // From tick 2 on both readings refer to the same event.
        if (k > 1) {
            EXPECT_LT(r.secondsLeft, previous) << "the count grows in size every tick";
        }
        previous = r.secondsLeft;
        EXPECT_EQ(t.choice_.record, kPastSecond);
        EXPECT_EQ(t.choice_.moment, RecordMoment(kPastSecond));
    }
    EXPECT_TRUE(t.delivered_.empty());
    EXPECT_TRUE(t.errors_.empty());
}

TEST(ReminderRuleTest, FirstTickWithRecordsShowsCountFromTheZeroMomentAndChooses) {
    Ticker t({kEventA});
    const Moment now = earlier(RecordMoment(kEventA), 600.0);
    const TickResult first = t.Tick(now);
    // The count is taken before the choice is renewed: this tick measures to the default moment
    // 0.0 and yet leaves kEventA chosen.
    EXPECT_EQ(first.secondsLeft, SecondsBetween(now, 0.0));
    EXPECT_EQ(t.label_, std::to_string(first.secondsLeft));
    EXPECT_FALSE(first.reminder.has_value());
    EXPECT_EQ(t.choice_.record, kEventA);
    // 598.5 seconds remain and truncate to 598.
    EXPECT_EQ(t.Tick(later(now, kTickSeconds)).secondsLeft, 598);
}

TEST(ReminderRuleTest, EmptyListLeavesLabelAloneAndSpendsRemindersWithoutDelivery) {
    const Moment event = RecordMoment(kEventA);
    const Moment start = earlier(event, 600.0);
    Ticker t{RecordList{}};
    t.Run(start, 10);
    EXPECT_EQ(t.label_, "Label1");
    EXPECT_EQ(t.choice_.moment, 0.0);

    // New list while a choice lies ahead: nothing shows as the event comes and goes.
    Ticker n({kEventA, kEventLater});
    n.Choose(start);
    n.Tick(start);
    ASSERT_EQ(n.label_, "600");
    n.SetList({});
    // These ticks run from 1.5 to 630 seconds after start and so cross both the 300-second mark
    // and the event while there is no list to remind from.
    n.Run(later(start, kTickSeconds), 420);
    EXPECT_EQ(n.label_, "600");
    EXPECT_TRUE(n.delivered_.empty());
    EXPECT_EQ(n.choice_.record, kEventA) << "an empty list changes no choice";

    // A list opened later (Open does not choose) brings no late reminder of the old event.
    n.SetList({kEventA, kEventLater});
    // 2400 seconds past kEventA and 1200 before kEventLater. Both reminders of the old event are
    // spent by now, so the tick just renews the choice.
    const TickResult r = n.Tick(later(start, 3000.0));
    EXPECT_FALSE(r.reminder.has_value());
    EXPECT_EQ(n.choice_.record, kEventLater);
}

TEST(ReminderRuleTest, OpenedListKeepsCountingToTheOldChoice) {
    const Moment event = RecordMoment(kEventA);
    const Moment start = earlier(event, 10.0);
    Ticker t({kEventA});
    t.Choose(start);
    // kEventA leaves the list but remains the choice, so the one reminder still carries its text.
    // Ten seconds ahead the early mark has passed, which leaves the at-time one.
    t.SetList({kEventLater});
    t.Run(start, 10);
    ASSERT_EQ(t.delivered_.size(), 1u);
    EXPECT_EQ(t.delivered_[0].text, ReminderText(kEventA));
    EXPECT_EQ(t.choice_.record, kEventLater);
}

struct DelayCase {
    const char* name;
    double wakeSecondsLeft;  // where the delayed tick lands, from 400 s ahead
    bool fiveMinute;
    bool atTime;
};

TEST(ReminderRuleTest, DelayedTickStillRemindsOnce) {
    // Landing past the event skips both marks at once, and the at-time reminder alone comes.
    // Landing at 100.4 seconds steps over the 300-second mark but not the event, so the early
    // reminder is made up late.
    const DelayCase cases[] = {
        {"slept half an hour past the event", -1800.4, false, true},
        {"slept a second past", -1.5, false, true},
        {"slept over the five-minute mark", 100.4, true, false},
    };
    const Moment event = RecordMoment(kEventA);
    for (const auto& c : cases) {
        Ticker t({kEventA, kEventLater});
        const Moment start = earlier(event, 400.0);
        t.Choose(start);
        t.Tick(start);
        const Moment wake = earlier(event, c.wakeSecondsLeft);
        const TickResult r = t.Tick(wake);
        EXPECT_EQ(r.secondsLeft, static_cast<std::int64_t>(c.wakeSecondsLeft)) << c.name;
        ASSERT_EQ(r.reminder.has_value(), c.fiveMinute || c.atTime) << c.name;
        EXPECT_EQ(r.reminder->when, c.atTime ? ReminderWhen::AtTime : ReminderWhen::Early)
            << c.name;
        EXPECT_EQ(r.reminder->text, ReminderText(kEventA)) << c.name;
        if (c.atTime) {
            EXPECT_EQ(t.choice_.record, kEventLater) << c.name << ": renewed on the same tick";
        }
        // In these 30 seconds nothing else falls due: from 100.4 the countdown reaches 70.4, and
        // after the half-hour sleep kEventLater is still 1769.6 seconds off.
        t.Run(later(wake, kTickSeconds), 20);
        EXPECT_EQ(t.delivered_.size(), 1u) << c.name;
    }
}

TEST(ReminderRuleTest, NewTextAtTheSameMomentIsANewChoice) {
    // Edited in place between the tick at 301 and the tick at 299: same moment, other content.
    // The edited event was never seen more than five minutes ahead, so it gets no five-minute
    // reminder; the unchanged one makes up the mark it stepped over.
    const EventRecord edited = "07.03.2030     10:00     Meeting$$Room 5";
    const struct {
        const char* name;
        EventRecord after;
        int fiveMinute;
    } cases[] = {
        {"record unchanged", kEventA, 1},
        {"content edited", edited, 0},
    };
    const Moment event = RecordMoment(kEventA);
    for (const auto& c : cases) {
        const Moment start = earlier(event, 301.2);
        Ticker t({kEventA});
        t.Choose(start);
        ASSERT_EQ(t.Tick(start).secondsLeft, 301) << c.name;
        // The generation goes up in both rows, so the record's content and not the list change
        // decides whether the reading of 301 still counts.
        t.SetList({c.after});
        // Chosen again 300.2 seconds ahead, between the ticks at 301.2 and 299.7. The edited
        // record's first reading is therefore 299, below the mark.
        t.Choose(later(start, 1.0));
        t.Run(later(start, kTickSeconds), 220);
        EXPECT_EQ(t.Count(ReminderWhen::Early), c.fiveMinute) << c.name;
        ASSERT_EQ(t.Count(ReminderWhen::AtTime), 1) << c.name;
        EXPECT_EQ(t.delivered_.back().text, ReminderText(c.after)) << c.name;
    }
}

TEST(ReminderRuleTest, BadLineIsReportedOncePerListGeneration) {
    Ticker t({kPastFirst, kBadLine, kEventA});
    const Moment start = earlier(RecordMoment(kEventA), 600.0);
    for (int k = 0; k < 10; ++k) {
        // No event is chosen yet, so the tick tries to renew, meets the bad line and gives up,
        // although kEventA behind it could be read.
        const TickResult r = t.Tick(later(start, k * kTickSeconds));
        EXPECT_FALSE(r.label.has_value()) << "a failed renewal skips the label";
        EXPECT_FALSE(r.reminder.has_value());
    }
    ASSERT_EQ(t.errors_.size(), 1u);
    EXPECT_NE(t.errors_[0].find("is not a valid date and time"), std::string::npos);
    EXPECT_EQ(t.label_, "Label1");

    // Any change of the list earns the failure one more report.
    t.SetList({kPastFirst, kBadLine, kEventA, kEventLater});
    t.Run(later(start, 100.0), 10);
    EXPECT_EQ(t.errors_.size(), 2u);

    // Once the bad line is gone the countdown shows again.
    t.SetList({kPastFirst, kEventA});
    // Two ticks are needed: the first renews the choice after taking its count, the second has
    // 398.5 seconds left and shows 398.
    t.Run(later(start, 200.0), 2);
    EXPECT_EQ(t.errors_.size(), 2u);
    EXPECT_EQ(t.choice_.record, kEventA);
    EXPECT_EQ(t.label_, "398");
}

TEST(ReminderRuleTest, DelayedAtTimeReminderSurvivesAFailedRenewal) {
    const Moment event = RecordMoment(kEventA);
    const Moment start = earlier(event, 400.0);
    Ticker t({kEventA, kBadLine});
    t.Choose(start);
    t.Tick(start);
    // Two things fall on this tick: the at-time reminder is due, and the renewal runs into the bad
    // line. The result carries the reminder and the error together and leaves out the label.
    const TickResult r = t.Tick(later(event, 5.0));
    ASSERT_TRUE(r.reminder.has_value());
    EXPECT_EQ(r.reminder->when, ReminderWhen::AtTime);
    EXPECT_EQ(r.reminder->text, ReminderText(kEventA));
    EXPECT_TRUE(r.errorToShow.has_value());
    EXPECT_FALSE(r.label.has_value());
    t.Run(later(event, 6.5), 10);
    EXPECT_EQ(t.delivered_.size(), 1u);
    EXPECT_EQ(t.errors_.size(), 1u);
}

struct TruncationCase {
    const char* name;
    double secondsAhead;
    std::int64_t secondsLeft;
    bool renewed;
};

TEST(ReminderRuleTest, SecondsLeftTruncatesTowardZeroAndSurvivesRenewal) {
    // Renewal goes by the truncated count and not by the true distance: at -0.5 the count is 0 and
    // the event is kept, at -1.2 it is -1 and the next event is chosen.
    const TruncationCase cases[] = {
        {"2.9 gives 2", 2.9, 2, false},
        {"0.4 gives 0", 0.4, 0, false},
        {"-0.5 gives 0 and keeps the choice", -0.5, 0, false},
        {"-1.2 gives -1 and renews", -1.2, -1, true},
        {"300.7 gives 300", 300.7, 300, false},
        {"-3000.3 gives -3000", -3000.3, -3000, true},
    };
    const Moment event = RecordMoment(kEventA);
    for (const auto& c : cases) {
        Ticker t({kEventA, kEventLater});
        t.Choose(earlier(event, 1000.0));
        const TickResult r = t.Tick(earlier(event, c.secondsAhead));
        EXPECT_EQ(r.secondsLeft, c.secondsLeft) << c.name;
        // The label belongs to the event chosen when the tick began, so a renewing tick shows -1
        // while the choice is already kEventLater.
        EXPECT_EQ(t.label_, std::to_string(c.secondsLeft)) << c.name;
        EXPECT_EQ(t.choice_.record, c.renewed ? kEventLater : kEventA) << c.name;
    }
}

TEST(ReminderRuleTest, ProgramReminderFallsBackToTextBox) {
    struct Case {
        const char* name;
        ReminderKind kind;
        bool haveProgram;
        ReminderKind delivered;
    } cases[] = {
        {"text stays text", ReminderKind::Text, false, ReminderKind::Text},
        {"sound needs no program", ReminderKind::Sound, false, ReminderKind::Sound},
        {"program picked", ReminderKind::Program, true, ReminderKind::Program},
        {"no program picked or it failed", ReminderKind::Program, false, ReminderKind::Text},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseDelivery(c.kind, c.haveProgram), c.delivered) << c.name;
    }
}

TEST(ReminderRuleTest, SoundNameMapsIntoTheProgramFolderOffWindows) {
    struct Case {
        const char* name;
        std::string_view sound;
        bool onWindows;
        // Off Windows the name is cut after its last slash, backslash or colon and the rest is
        // joined to the program folder, so C:bell.wav becomes /opt/orvenda/bell.wav.
        std::string path;
    } cases[] = {
        {"fixed name on Linux", kReminderSoundName, false, "/opt/orvenda/21.wav"},
        {"fixed name on Windows as it stands", kReminderSoundName, true, "I:\\21.wav"},
        {"bare file name", "21.wav", false, "/opt/orvenda/21.wav"},
        {"forward slashes", "sounds/x/bell.wav", false, "/opt/orvenda/bell.wav"},
        {"drive without backslash", "C:bell.wav", false, "/opt/orvenda/bell.wav"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SoundFilePath(c.sound, "/opt/orvenda/", c.onWindows), c.path) << c.name;
    }
    EXPECT_EQ(SoundFilePath("/home/u/a b/"),
              kRunsOnWindows ? std::string("I:\\21.wav") : std::string("/home/u/a b/21.wav"));
}

TEST(ReminderRuleTest, SoundFileBesideTheProgramFirstThenTheInstalledOne) {
    if (kRunsOnWindows) {
        GTEST_SKIP() << "the fixed name stands as it is";
    }
    const std::string beside = "/opt/o/bin/21.wav";
    const std::string installed = "/opt/o/bin/../share/orvenda/21.wav";
    const struct {
        const char* name;
        std::vector<std::string> present;
        std::string chosen;
    } cases[] = {
        {"the user's own sound beside the program wins", {beside, installed}, beside},
        {"the installed chime when none is beside", {installed}, installed},
        {"neither: the name beside, which then plays the built-in chime", {}, beside},
    };
    for (const auto& c : cases) {
        // Looks in the row's list and not on the disk, so the order of preference is checked
        // without real files.
        const auto exists = [&](const std::string& path) {
            return std::find(c.present.begin(), c.present.end(), path) != c.present.end();
        };
        EXPECT_EQ(ChooseSoundFile("/opt/o/bin/", "/opt/o/bin/../share/orvenda/", exists), c.chosen)
            << c.name;
    }
}

TEST(ReminderSoundTitleTest, NamesTheEventsThemeWithoutItsBlanks) {
    const struct {
        const char* name;
        std::string record;
        std::string title;
    } cases[] = {
        {"theme and content", test::RecordAt("22.12.2026", "08:10", "Совещание", "Комната 5"),
         "Напоминание: Совещание"},
        {"blanks around the theme", test::RecordAt("22.12.2026", "08:10", "  Обед  ", "x"),
         "Напоминание: Обед"},
        {"blank theme", test::RecordAt("22.12.2026", "08:10", "   ", "Комната 5"), "Напоминание"},
    };
    for (const auto& c : cases) {
        // The function takes and returns text in code page 1251, so both the record and the
        // expected title are converted first. A blank theme drops the colon too.
        EXPECT_EQ(ReminderSoundTitle(test::Cp1251(c.record)), test::Cp1251(c.title)) << c.name;
    }
}

}  // namespace
}  // namespace orvenda
