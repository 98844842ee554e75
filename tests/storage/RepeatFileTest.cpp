/*
 * Tests the companion file that keeps repeating series beside a list, under the list's name with
 * "-repeat" added. Its first line records how many records the list had and their digest; reading
 * compares both with the list at hand and answers Missing, Fits, OtherList or Damaged. Trouble in
 * reading comes back as a state with a message and no series, while a write that fails raises an
 * error. The tests write a sample and read it back, then feed in texts that must be refused.
 */
#include "storage/RepeatFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "TableRows.h"
#include "core/Moment.h"
#include "storage/FileError.h"
#include "tests/core/TestText.h"
#include "tests/storage/ChildRun.h"
#include "tests/storage/TempFolder.h"

namespace orvenda {
namespace {

using test::Cp1251;
using test::PrintTo;
using test::RecordAt;

// Its top digit is 0, so the written form shows that the digest is padded to sixteen hex digits.
constexpr std::uint64_t kDigest = 0x0123456789abcdefu;

SeriesList sampleSeries() {
    RepeatSeries weekly;
    // The second text holds a tab, a line break and a backslash. In the file a tab parts fields
    // and a line break parts series, so all three must be escaped to come back unchanged.
    weekly.first =
        RecordAt("05.01.2026", "10:00", Cp1251("Планёрка"), Cp1251("ком.\t4\r\nэтаж \\2"));
    weekly.rule.frequency = RepeatFrequency::Weekly;
    // The lowest bit is Monday and the third is Wednesday: 1 | 4 is written as BYDAY=MO,WE.
    weekly.rule.weekdays = 1 | 4;
    weekly.rule.end = RepeatEnd::Until;
    weekly.rule.until = EncodeDate(2026, 12, 30);
    weekly.through = EncodeDate(2026, 12, 30);
    // In ascending order, as the reader demands; the damage table has a row with two days swapped.
    weekly.removed = {EncodeDate(2026, 3, 9), EncodeDate(2026, 3, 11)};
    // The first date is the day the rule gives, the record is what takes its place, here a day
    // later.
    weekly.changed = {
        {EncodeDate(2026, 3, 16), RecordAt("17.03.2026", "11:00", Cp1251("Планёрка"))}};
    RepeatSeries monthly;
    monthly.first = RecordAt("31.01.2026", "09:00", "Pay");
    monthly.rule.frequency = RepeatFrequency::Monthly;
    // The rule names no weekday, so the SA in the written BYDAY=-1SA comes from the day of the
    // first record.
    monthly.rule.weekOfMonth = -1;  // 31.01.2026 is the last Saturday
    monthly.rule.end = RepeatEnd::Count;
    monthly.rule.count = 12;
    monthly.through = EncodeDate(2027, 1, 31);
    return {weekly, monthly};
}

TEST(RepeatFileTest, WritesPlainUtf8ThatReadsBackTheSameSeries) {
    test::TempFolder folder;
    const std::string list = folder.Path("plans.ovd");
    WriteRepeatFile(list, sampleSeries(), 250, kDigest, true);
    EXPECT_EQ(RepeatFilePath(list), folder.Path("plans.ovd-repeat"));
    const std::string text = test::ReadBytes(folder.Path("plans.ovd-repeat"));
    // One line a series after the first, the record in UTF-8, its tab and line break escaped.
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "orvenda-repeat 1\trecords=250\tdigest=0123456789abcdef\tordered=1");
    EXPECT_NE(text.find("first=05.01.2026     10:00     Планёрка$$ком.\\t4\\r\\nэтаж \\\\2\t"
                        "rule=FREQ=WEEKLY;BYDAY=MO,WE;UNTIL=20261230\tthrough=2026-12-30\t"
                        "removed=2026-03-09\tremoved=2026-03-11\t"
                        "changed=2026-03-16=17.03.2026     11:00     Планёрка$$\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("rule=FREQ=MONTHLY;BYDAY=-1SA;COUNT=12"), std::string::npos);
    // The heading and two series. A line break of a record written without its escape would make
    // it four.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);

    const RepeatFileState state = ReadRepeatFile(list, 250, kDigest);
    EXPECT_EQ(state.kind, RepeatFileState::Kind::Fits);
    EXPECT_EQ(state.series, sampleSeries());
    EXPECT_TRUE(state.listOrdered);
}

// Having no companion is an ordinary case, so unlike damage it comes without a message.
TEST(RepeatFileTest, NoCompanionIsAListWithoutSeries) {
    test::TempFolder folder;
    const RepeatFileState state = ReadRepeatFile(folder.Path("plans.ovd"), 3, kDigest);
    EXPECT_EQ(state.kind, RepeatFileState::Kind::Missing);
    EXPECT_TRUE(state.series.empty());
    EXPECT_TRUE(state.message.empty());
}

struct DamageRow {
    const char* name;
    std::string text;
    RepeatFileState::Kind kind;
    const char* told;  // a piece of the message
};

const std::string kHead = "orvenda-repeat 1\trecords=250\tdigest=0123456789abcdef\n";
const std::string kGood =
    "first=05.01.2026     10:00     T$$\trule=FREQ=DAILY\tthrough=2026-02-01\n";

const DamageRow kDamage[] = {
    {"empty file", "", RepeatFileState::Kind::Damaged, "первая строка"},
    {"a file of another program", "BEGIN:VCALENDAR\n", RepeatFileState::Kind::Damaged,
     "первая строка"},
    {"a later version", "orvenda-repeat 2\trecords=250\tdigest=0123456789abcdef\n",
     RepeatFileState::Kind::Damaged, "первая строка"},
    {"an order that is neither 0 nor 1",
     "orvenda-repeat 1\trecords=250\tdigest=0123456789abcdef\tordered=yes\n",
     RepeatFileState::Kind::Damaged, "первая строка"},
    {"a digest that is not hex", "orvenda-repeat 1\trecords=250\tdigest=xyz\n",
     RepeatFileState::Kind::Damaged, "первая строка"},
    {"an unknown field",
     kHead + kGood +
         "first=05.01.2026     10:00     T$$\trule=FREQ=DAILY\tthrough=2026-02-01\tcolour=red\n",
     RepeatFileState::Kind::Damaged, "строке 3"},
    {"a rule it cannot hold",
     kHead + "first=05.01.2026     10:00     T$$\trule=FREQ=HOURLY\tthrough=2026-02-01\n",
     RepeatFileState::Kind::Damaged, "строке 2"},
    {"a first record out of the fixed layout",
     kHead + "first=5.01.2026     10:00     T$$\trule=FREQ=DAILY\tthrough=2026-02-01\n",
     RepeatFileState::Kind::Damaged, "строке 2"},
    {"no through", kHead + "first=05.01.2026     10:00     T$$\trule=FREQ=DAILY\n",
     RepeatFileState::Kind::Damaged, "строке 2"},
    {"a day that does not exist",
     kHead + "first=05.01.2026     10:00     T$$\trule=FREQ=DAILY\tthrough=2026-02-30\n",
     RepeatFileState::Kind::Damaged, "строке 2"},
    {"removed days out of order",
     kHead + "first=05.01.2026     10:00     "
             "T$$\trule=FREQ=DAILY\tthrough=2026-02-01\tremoved=2026-01-09\tremoved=2026-01-07\n",
     RepeatFileState::Kind::Damaged, "строке 2"},
    {"a broken escape",
     kHead + "first=05.01.2026     10:00     T$$\\q\trule=FREQ=DAILY\tthrough=2026-02-01\n",
     RepeatFileState::Kind::Damaged, "строке 2"},
    {"cut in the middle of a line", kHead + "first=05.01.2026     10:00     T$$\trule=FRE\n",
     RepeatFileState::Kind::Damaged, "строке 2"},
    {"written with a list of other records",
     "orvenda-repeat 1\trecords=250\tdigest=00000000000000aa\n" + kGood,
     RepeatFileState::Kind::OtherList, "другим списком"},
    {"written with a longer list",
     "orvenda-repeat 1\trecords=251\tdigest=0123456789abcdef\n" + kGood,
     RepeatFileState::Kind::OtherList, "записей 251, в списке 250"},
};

class RepeatFileDamage : public ::testing::TestWithParam<DamageRow> {};

TEST_P(RepeatFileDamage, IsToldAndNoSeriesAreTaken) {
    const DamageRow& r = GetParam();
    test::TempFolder folder;
    // Only the companion is written. The list itself need not exist, because its record count and
    // digest are passed in by the caller.
    test::WriteBytes(folder.Path("plans.ovd-repeat"), r.text);
    const RepeatFileState state = ReadRepeatFile(folder.Path("plans.ovd"), 250, kDigest);
    EXPECT_EQ(state.kind, r.kind);
    EXPECT_TRUE(state.series.empty());
    EXPECT_NE(state.message.find(r.told), std::string::npos) << state.message;
    EXPECT_NE(state.message.find(folder.Path("plans.ovd-repeat")), std::string::npos);
    EXPECT_NE(state.message.find("Список открыт без повторений"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Texts, RepeatFileDamage, ::testing::ValuesIn(kDamage), test::RowName());

TEST(RepeatFileTest, AGoodFileWithCrLfLineEndsStillFits) {
    std::string text = kHead + kGood;
    // After the insertion the CR is at "at" and the LF at "at + 1", so the search goes on from "at
    // + 2"; from one earlier it would find the same LF for ever.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
        text.insert(at, "\r");
    }
    const RepeatFileState state = ParseRepeatText(text, 250, kDigest, "x");
    EXPECT_EQ(state.kind, RepeatFileState::Kind::Fits);
    EXPECT_FALSE(state.listOrdered) << "a first line without the field says nothing of order";
    EXPECT_EQ(state.series.size(), 1u);
}

TEST(RepeatFileTest, ACompanionThatCannotBeReadIsToldNotThrown) {
    test::TempFolder folder;
    // A folder under the companion's name exists but cannot be read as a file, which must not pass
    // for Missing.
    ASSERT_EQ(::mkdir(folder.Path("plans.ovd-repeat").c_str(), 0700), 0);
    const RepeatFileState state = ReadRepeatFile(folder.Path("plans.ovd"), 0, kDigest);
    EXPECT_EQ(state.kind, RepeatFileState::Kind::Damaged);
    EXPECT_NE(state.message.find("не читается"), std::string::npos) << state.message;
}

TEST(RepeatFileTest, AWriteThatCannotCreateTheFileSaysWhich) {
    test::TempFolder folder;
    const std::string list = folder.Path("gone/plans.ovd");
    const std::string error =
        test::ErrorOf([&] { WriteRepeatFile(list, sampleSeries(), 1, 1, false); });
    // Finding the text at position 0 means the message starts with it; the reason that follows
    // depends on the system.
    EXPECT_EQ(error.rfind("Cannot create file \"" + RepeatFilePath(list) + "\". ", 0), 0u) << error;
}

}  // namespace
}  // namespace orvenda
