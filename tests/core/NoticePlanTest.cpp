#include "core/NoticePlan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Conversions.h"
#include "core/Moment.h"

namespace orvenda {
namespace {

constexpr double kSecond = 1.0 / 86400.0;

const EventRecord kA = "07.03.2030     10:00     A$$first";
const EventRecord kTwin = "07.03.2030     10:00     Twin$$same moment";
const EventRecord kSoon = "07.03.2030     10:03     Soon$$three minutes after A";
const EventRecord kBad = "not a record";
const Moment kTen = EncodeMoment({2030, 3, 7, 10, 0, 0, 0});

struct Given {
    EventRecord record;
    ReminderWhen when;
    std::int64_t secondsLeft;  // at the tick that gave it
};

// Ticks every 1.5 s; a leg is a stretch of ticks starting at a moment of its own, so a leg
// that starts elsewhere than the last one ended is a clock that jumped.
struct Leg {
    double fromSeconds;  // relative to 10:00
    double toSeconds;
};

std::vector<Given> run(const RecordList& list, const std::vector<Leg>& legs, double phase,
                       ReminderSpan lead = kDefaultLead) {
    NoticePlan plan;
    std::vector<Given> given;
    for (const Leg& leg : legs) {
        for (double t = leg.fromSeconds + phase; t <= leg.toSeconds; t += 1.5) {
            const Moment now = kTen + t * kSecond;
            for (DueNotice& n : plan.Tick(list, 1, now, lead)) {
                given.push_back({n.record, n.when, SecondsBetween(now, RecordMoment(n.record))});
            }
        }
    }
    return given;
}

int count(const std::vector<Given>& given, const EventRecord& record, ReminderWhen when) {
    int n = 0;
    for (const Given& g : given) {
        n += g.record == record && g.when == when ? 1 : 0;
    }
    return n;
}

TEST(NoticePlanTest, EveryEventGetsBothNotificationsOnceWhateverThePhaseAndTheClock) {
    struct Case {
        const char* name;
        RecordList list;
        std::vector<Leg> legs;
        // Per record of the list: early and at-time notifications given.
        std::vector<std::pair<int, int>> counts;
    };
    const Case cases[] = {
        {"two events at the same moment", {kA, kTwin}, {{-600, 60}}, {{1, 1}, {1, 1}}},
        {"two events three minutes apart, closer than the lead",
         {kA, kSoon},
         {{-600, 300}},
         {{1, 1}, {1, 1}}},
        {"a line that does not convert has none and stops none",
         {kBad, kA},
         {{-600, 60}},
         {{0, 0}, {1, 1}}},
        {"started four minutes before: the lead had passed", {kA}, {{-240, 60}}, {{0, 1}}},
        {"a jump over the lead's mark gives it once, late",
         {kA},
         {{-600, -400}, {-120, 60}},
         {{1, 1}}},
        {"a jump over both marks gives the at-time one alone, late",
         {kA, kSoon},
         {{-600, -400}, {200, 400}},
         {{0, 1}, {0, 1}}},
        {"a jump back after both repeats nothing", {kA}, {{-600, 60}, {-600, 60}}, {{1, 1}}},
        {"a jump back between the marks repeats nothing",
         {kA},
         {{-600, -200}, {-400, 60}},
         {{1, 1}}},
    };
    for (const Case& c : cases) {
        for (int p = 0; p < 10; ++p) {
            const std::vector<Given> given = run(c.list, c.legs, 0.15 * p);
            for (std::size_t i = 0; i < c.list.size(); ++i) {
                EXPECT_EQ(count(given, c.list[i], ReminderWhen::Early), c.counts[i].first)
                    << c.name << ", record " << i << ", phase " << p;
                EXPECT_EQ(count(given, c.list[i], ReminderWhen::AtTime), c.counts[i].second)
                    << c.name << ", record " << i << ", phase " << p;
            }
            // In time: at the lead's 300 s or a second under it, at 0 or a second past it;
            // late only after a jump.
            if (c.legs.size() == 1) {
                for (const Given& g : given) {
                    const std::int64_t mark = g.when == ReminderWhen::Early ? 300 : 0;
                    EXPECT_TRUE(g.secondsLeft == mark || g.secondsLeft == mark - 1)
                        << c.name << " " << g.secondsLeft;
                }
            }
        }
    }
}

TEST(NoticePlanTest, TheEarlyOneComesAtTheLeadInForce) {
    for (const std::int32_t minutes : {15, 1440}) {
        const ReminderSpan lead = LeadOfMinutes(minutes);
        const std::vector<Given> given = run({kA, kTwin}, {{-lead.Seconds() - 30.0, 5}}, 0.4, lead);
        ASSERT_EQ(given.size(), 4u) << minutes;
        EXPECT_EQ(given[0].when, ReminderWhen::Early);
        EXPECT_EQ(given[1].when, ReminderWhen::Early);
        EXPECT_TRUE(given[0].secondsLeft == lead.Seconds() ||
                    given[0].secondsLeft == lead.Seconds() - 1)
            << given[0].secondsLeft;
        EXPECT_EQ(given[2].when, ReminderWhen::AtTime);
        EXPECT_EQ(given[3].when, ReminderWhen::AtTime);
    }
}

TEST(NoticePlanTest, AChangedListAndAResetStartAfresh) {
    NoticePlan plan;
    RecordList list = {kA};
    EXPECT_TRUE(plan.Tick(list, 1, kTen - 302 * kSecond, kDefaultLead).empty());
    // An event added between two ticks right at its mark still gets it.
    list.push_back(kSoon);
    const auto at = plan.Tick(list, 2, kTen - 300.5 * kSecond, kDefaultLead);
    ASSERT_EQ(at.size(), 1u);
    EXPECT_EQ(at[0].record, kA);
    // Turned off and on again later: a mark stepped over while off is not made up.
    plan.Reset();
    EXPECT_TRUE(plan.Tick(list, 2, kTen - 10 * kSecond, kDefaultLead).empty());
    const auto now = plan.Tick(list, 2, kTen + 0.5 * kSecond, kDefaultLead);
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].record, kA);
    EXPECT_EQ(now[0].when, ReminderWhen::AtTime);
}

}  // namespace
}  // namespace orvenda
