/*
 * Checks which record ChooseNextEvent picks for a given now, and what it leaves behind when a
 * record's moment does not convert. One table of cases feeds two tests: the first passes the plain
 * list, the second a RecordStore built from that list, asked twice. Both start from a recognisable
 * earlier choice, run the call through FailureOf, and then compare the failure text and the choice
 * separately, because a call that fails may already have changed the choice.
 */
#include "core/NextEvent.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "TableRows.h"
#include "TestText.h"
#include "core/ConversionError.h"
#include "core/Conversions.h"
#include "core/RecordStore.h"

namespace orvenda {
namespace {

using test::PrintTo;

using test::FailureOf;
using test::RecordAt;

// The now of most rows; those set before day zero bring their own, since hours run backwards
// there.
const Moment kEightOClock = MomentFromText("07.03.2010 08:00:00");

struct ChoiceCase {
    const char* name;
    RecordList list;
    Moment now;
    // Also set in rows that fail: it is then the choice reached before the failing record. It is
    // -1 only where the list is empty or record 0 itself fails.
    int chosen;  // position in list, -1: the start value is kept
    // The whole message expected, or nullopt when the call must go through. It quotes the text
    // that was to be converted, so these rows also fix which characters of a record are read.
    std::optional<std::string> failure;
};

// Holds no state of its own; each row of the table runs once in each of the two tests below.
class ChoiceCases : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChoiceCases, ChooseTheNearestRecordAhead) {
    const ChoiceCase& c = GetParam();
    // No row has a record with this moment or text, so a choice that was left alone can be told
    // from one that was set.
    const NextEventChoice before{123.0, "previous"};
    NextEventChoice choice = before;
    // The choice goes in by reference and is examined even after a failure: what was found before
    // the failing record has to survive it.
    EXPECT_EQ(FailureOf([&] { ChooseNextEvent(c.list, c.now, choice); }), c.failure);
    if (c.chosen < 0) {
        EXPECT_EQ(choice.moment, before.moment);
        EXPECT_EQ(choice.record, before.record);
    } else {
        // Records with equal moments carry different texts, so this comparison, not the one of the
        // moments, shows which of them was taken.
        EXPECT_EQ(choice.record, c.list[c.chosen]);
        EXPECT_EQ(choice.moment, RecordMoment(c.list[c.chosen]));
    }
}

// The same cases over a store, whose moments are parsed once and then reused: the first choice
// fills them, the second must read them back to the very same outcome.
TEST_P(ChoiceCases, AStoreChoosesTheSame) {
    const ChoiceCase& c = GetParam();
    // Built once, outside the loop: a store made anew for each round would have no parsed moments
    // to reuse, and the second round would only repeat the first.
    const RecordStore store(c.list);
    for (const char* round : {"first choice", "second choice"}) {
        SCOPED_TRACE(round);
        // Set back for each round, so that the second cannot pass on a result left over from the
        // first.
        const NextEventChoice before{123.0, "previous"};
        NextEventChoice choice = before;
        // A record that fails must fail again in the second round with the same text, so a failed
        // conversion must not be remembered as a usable moment.
        EXPECT_EQ(FailureOf([&] { ChooseNextEvent(store, c.now, choice); }), c.failure);
        if (c.chosen < 0) {
            EXPECT_EQ(choice.moment, before.moment);
            EXPECT_EQ(choice.record, before.record);
        } else {
            EXPECT_EQ(choice.record, c.list[c.chosen]);
            EXPECT_EQ(choice.moment, RecordMoment(c.list[c.chosen]));
        }
    }
}

// The rows bear out a walk from the front: record 0 is taken first, even if past, and a later
// record replaces it when it is not past and either the present choice is past or it is strictly
// nearer. At 08:00, moments of yesterday, 07:00, 10:00 and 09:30 give 0, 0, 2, 3. Finding a record
// ahead must not end the walk, as a bad record after it still has to be reported. The quoted text
// is characters 0 to 9, then 14 to 19, then ":00", so "garbage line" becomes 'garbage li:00'.
INSTANTIATE_TEST_SUITE_P(
    ChooseNextEvent, ChoiceCases,
    ::testing::Values(
        ChoiceCase{"empty list keeps the choice", {}, kEightOClock, -1, std::nullopt},
        ChoiceCase{
            "the one record ahead stands between past ones, the last past",
            {RecordAt("06.03.2010", "09:00", "past"), RecordAt("07.03.2010", "09:00", "ahead"),
             RecordAt("05.03.2010", "09:00", "older")},
            kEightOClock,
            1,
            std::nullopt},
        ChoiceCase{
            "the latest record, exactly now, is not past",
            {RecordAt("06.03.2010", "09:00", "past"), RecordAt("07.03.2010", "08:00", "now")},
            kEightOClock,
            1,
            std::nullopt},
        ChoiceCase{
            "exactly now at the front of a list out of order",
            {RecordAt("07.03.2010", "08:00", "now"), RecordAt("06.03.2010", "09:00", "past")},
            kEightOClock,
            0,
            std::nullopt},
        ChoiceCase{"in order, the first record not past",
                   {RecordAt("06.03.2010", "09:00", "a"), RecordAt("07.03.2010", "07:59", "b"),
                    RecordAt("07.03.2010", "08:01", "c"), RecordAt("07.03.2010", "08:01", "twin"),
                    RecordAt("08.03.2010", "08:00", "d")},
                   kEightOClock,
                   2,
                   std::nullopt},
        // Before 30.12.1899 a day's later hour is the smaller moment: a list in the ordering's
        // order is not one of ascending moments there.
        ChoiceCase{
            "before 1900 a later hour of the day is a smaller moment",
            {RecordAt("01.01.1890", "08:00", "eight"), RecordAt("01.01.1890", "09:00", "nine"),
             RecordAt("01.01.1890", "10:00", "ten")},
            MomentFromText("01.01.1890 09:30:00"),
            1,
            std::nullopt},
        ChoiceCase{"one record ahead",
                   {RecordAt("07.03.2010", "09:00", "a")},
                   kEightOClock,
                   0,
                   std::nullopt},
        ChoiceCase{"one record past is chosen all the same",
                   {RecordAt("06.03.2010", "09:00", "a")},
                   kEightOClock,
                   0,
                   std::nullopt},
        ChoiceCase{"nearest ahead in an unordered list",
                   {RecordAt("06.03.2010", "09:00", "a"), RecordAt("07.03.2010", "07:00", "b"),
                    RecordAt("07.03.2010", "10:00", "c"), RecordAt("07.03.2010", "09:30", "d")},
                   kEightOClock,
                   3,
                   std::nullopt},
        ChoiceCase{"equal moments: the earlier in the list wins",
                   {RecordAt("08.03.2010", "09:00", "a"), RecordAt("07.03.2010", "09:00", "b"),
                    RecordAt("07.03.2010", "09:00", "c")},
                   kEightOClock,
                   1,
                   std::nullopt},
        ChoiceCase{"a moment equal to now is ahead",
                   {RecordAt("07.03.2010", "09:00", "a"), RecordAt("07.03.2010", "08:00", "b")},
                   kEightOClock,
                   1,
                   std::nullopt},
        ChoiceCase{"record 0 ahead but not nearest",
                   {RecordAt("09.03.2010", "09:00", "a"), RecordAt("08.03.2010", "09:00", "b")},
                   kEightOClock,
                   1,
                   std::nullopt},
        ChoiceCase{"record 0 past is replaced by a later one ahead",
                   {RecordAt("01.03.2010", "09:00", "a"), RecordAt("09.03.2010", "09:00", "b"),
                    RecordAt("08.03.2010", "09:00", "c")},
                   kEightOClock,
                   2,
                   std::nullopt},
        ChoiceCase{"all past: record 0",
                   {RecordAt("05.03.2010", "09:00", "a"), RecordAt("06.03.2010", "09:00", "b")},
                   kEightOClock,
                   0,
                   std::nullopt},
        // Before day zero a later time of day is a smaller moment, and moments are compared
        // as they are: at 09:30 only 09:00 lies ahead.
        ChoiceCase{"before day zero the hours run backwards",
                   {RecordAt("29.12.1899", "09:00", "a"), RecordAt("29.12.1899", "12:00", "b"),
                    RecordAt("29.12.1899", "10:00", "c")},
                   MomentFromText("29.12.1899 09:30:00"),
                   0,
                   std::nullopt},
        // Its date and time read, so the record sorts among the others, yet its moment fails:
        // the choice must not halve past it.
        ChoiceCase{"a moment that fails between ones in order",
                   {RecordAt("07.03.2010", "09:00", "a"), RecordAt("07/03/2010", "10:00", "b"),
                    RecordAt("07.03.2010", "11:00", "c")},
                   kEightOClock,
                   0,
                   "'07/03/2010 10:00:00' is not a valid date and time"},
        ChoiceCase{"a moment that fails after every one ahead",
                   {RecordAt("06.03.2010", "09:00", "a"), RecordAt("07.03.2010", "09:00", "b"),
                    RecordAt("07.03.2010", "10:00", "c"),
                    RecordAt("08.03.2010", "10:00", "d").replace(14, 1, "x")},
                   kEightOClock,
                   1,
                   "'08.03.2010x10:00:00' is not a valid date and time"},
        ChoiceCase{"record 0 failing changes nothing",
                   {RecordAt("31.04.2010", "09:00", "a"), RecordAt("07.03.2010", "09:00", "b")},
                   kEightOClock,
                   -1,
                   "'31.04.2010 09:00:00' is not a valid date and time"},
        ChoiceCase{"failure keeps the nearest found before it",
                   {RecordAt("06.03.2010", "09:00", "a"), RecordAt("07.03.2010", "10:00", "b"),
                    RecordAt("07.03.2010", "09:00", "c"), "garbage line",
                    RecordAt("07.03.2010", "08:30", "d")},
                   kEightOClock,
                   2,
                   "'garbage li:00' is not a valid date and time"},
        ChoiceCase{"failure with nothing ahead before it stays on record 0",
                   {RecordAt("06.03.2010", "09:00", "a"), RecordAt("05.03.2010", "09:00", "b"),
                    RecordAt("07.03.2010", "24:00", "c"), RecordAt("07.03.2010", "08:30", "d")},
                   kEightOClock,
                   0,
                   "'07.03.2010 24:00:00' is not a valid date and time"}),
    test::RowName());

}  // namespace
}  // namespace orvenda
