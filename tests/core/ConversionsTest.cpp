/*
 * Checks how the fixed-layout date, time and integer texts turn into numbers, and that anything
 * else fails with a message quoting the text. Tables of good and bad texts cover the separate
 * conversions first. A long run of randomly damaged records then compares the readers that work
 * inside a record with the conversions of the texts cut out of it, so the two ways cannot drift
 * apart. Results are compared exactly, without a tolerance, so the expected fractions are written
 * as divisions.
 */
#include "core/Conversions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "core/ConversionError.h"
#include "core/EventRecord.h"
#include "tests/core/TestText.h"

namespace orvenda {
namespace {

using test::FailureOf;

// The text goes in unchanged, blanks and control characters included, so a conversion that trimmed
// its input before reporting it would fail the comparison.
std::string quoted(std::string_view t, std::string_view rest) {
    std::string m = "'";
    m.append(t).append("' ").append(rest);
    return m;
}

struct DateCase {
    const char* name;
    std::string_view text;
    std::int32_t value;
};

TEST(DateFromText, GivesDaysFrom30December1899) {
    // Day zero is 30.12.1899, so 1 January 1900 is day 2, and earlier dates count down below zero.
    // The first and last rows of the calendar fix the range from year 1 to year 9999.
    const DateCase cases[] = {
        {"day zero", "30.12.1899", 0},
        {"the day after", "31.12.1899", 1},
        {"the day before", "29.12.1899", -1},
        {"1 January 1900", "01.01.1900", 2},
        {"an ordinary day", "07.03.2010", 40244},
        {"leap day of a year divisible by 4", "29.02.2012", 40968},
        {"leap day of a year divisible by 400", "29.02.2000", 36585},
        {"first day of the calendar", "01.01.0001", -693593},
        {"last day of the calendar", "31.12.9999", 2958465},
        {"31 days in December", "31.12.2010", 40543},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateFromText(c.text), c.value) << c.name;
    }
}

TEST(DateFromText, RejectsEverythingElseWithTheWholeText) {
    // 1900 divides by 100 but not by 400, so it has no 29 February, though 2000 has one. The
    // layout is exactly ten characters with dots: short days, two-digit years, signs and blanks at
    // either end all fail.
    const std::string_view texts[] = {
        "29.02.2010",  "29.02.1900", "31.04.2010", "00.01.2010", "01.00.2010",  "01.13.2010",
        "32.01.2010",  "01.01.0000", "7.3.2010",   "07.03.10",   "07-03-2010",  " 07.03.2010",
        "07.03.2010 ", "",           "ab.cd.efgh", "07.03.201x", "07.03.2010x", "+7.03.2010",
    };
    for (const auto t : texts) {
        EXPECT_EQ(FailureOf([&] { DateFromText(t); }), quoted(t, "is not a valid date")) << t;
    }
}

TEST(TimeFromText, GivesTheFractionOfTheDay) {
    EXPECT_EQ(TimeFromText("00:00"), 0.0);
    EXPECT_EQ(TimeFromText("12:00"), 0.5);
    EXPECT_EQ(TimeFromText("06:00"), 0.25);
    // Written as milliseconds over the milliseconds of a day: 86340000 / 86400000, about 0.9993.
    EXPECT_EQ(TimeFromText("23:59"), (23 * 3600000.0 + 59 * 60000.0) / 86400000.0);
    EXPECT_LT(TimeFromText("09:05"), TimeFromText("09:30"));
}

TEST(TimeFromText, RejectsEverythingElse) {
    // Hours end at 23 and minutes at 59, both need two digits, and seconds are refused here
    // although a full moment requires them.
    const std::string_view texts[] = {"24:00", "12:60",  "9:30",  "09:30:00", "09.30",
                                      "",      " 09:30", "09:3x", ":"};
    for (const auto t : texts) {
        EXPECT_EQ(FailureOf([&] { TimeFromText(t); }), quoted(t, "is not a valid time")) << t;
    }
}

struct MomentCase {
    const char* name;
    std::string_view text;
    Moment value;
};

TEST(MomentFromText, AddsTheTimeOrSubtractsItBeforeDayZero) {
    // Below day zero the time moves away from zero: noon on 29.12.1899 is -1 - 0.5 = -1.5, not
    // -0.5. Within such a day a later time is therefore a smaller number, so moments there do not
    // sort by value.
    const MomentCase cases[] = {
        {"an ordinary moment", "07.03.2010 09:30:00", 40244 + (9 * 60 + 30) / 1440.0},
        {"seconds count", "07.03.2010 00:00:30", 40244 + 30 / 86400.0},
        {"several blanks", "07.03.2010   12:00:00", 40244.5},
        {"day zero adds", "30.12.1899 06:00:00", 0.25},
        {"before day zero subtracts", "29.12.1899 12:00:00", -1.5},
        {"long before", "01.01.0001 06:00:00", -693593.25},
        {"last second", "31.12.9999 23:59:59", 2958465 + 86399 / 86400.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MomentFromText(c.text), c.value) << c.name;
    }
}

TEST(MomentFromText, RejectsEverythingElse) {
    // One or more blanks may separate date and time, but a tab or nothing at all fails. Seconds
    // are required, and neither end may carry a blank.
    const std::string_view texts[] = {
        "29.02.2010 23:59:00", "31.04.2010 10:00:00",  "00.01.2010 10:00:00",
        "01.01.0000 10:00:00", "07.03.2010 24:00:00",  "07.03.2010 10:60:00",
        "07.03.2010 10:00:60", "07.03.201009:30:00",   "07.03.2010\t09:30:00",
        "07.03.2010 09:30",    "07.03.2010 09:30:00 ", " 07.03.2010 09:30:00",
        "07.03.2010 9:30:00",  "07.03.2010:00",        "",
    };
    for (const auto t : texts) {
        EXPECT_EQ(FailureOf([&] { MomentFromText(t); }), quoted(t, "is not a valid date and time"))
            << t;
    }
}

// `joined` is the text made from the record: characters 1 to 10, then 15 to 20, then ":00".
struct RecordMomentCase {
    const char* name;
    std::string_view record;
    std::optional<Moment> value;  // nothing: fails with the joined text
    std::string_view joined;
};

TEST(RecordMoment, ConvertsTheJoinedDateAndTime) {
    // In "07.03.2010xxxx 12:00" the four x fall on 11 to 14 and vanish, while the blank at 15 is
    // kept as the separator. A record that ends early just gives a shorter text: a bare date
    // becomes "07.03.2010:00", which fails.
    const RecordMomentCase cases[] = {
        {"leap day late at night", "29.02.2012     23:59     T$$C", 40968 + 1439 / 1440.0,
         "29.02.2012 23:59:00"},
        {"gap bytes 11-14 are dropped", "07.03.2010xxxx 12:00", 40244.5, "07.03.2010 12:00:00"},
        {"no leap day in 2010", "29.02.2010     23:59     T$$C", std::nullopt,
         "29.02.2010 23:59:00"},
        {"31 April", "31.04.2010     10:00     T$$C", std::nullopt, "31.04.2010 10:00:00"},
        {"day zero", "00.01.2010     10:00     T$$C", std::nullopt, "00.01.2010 10:00:00"},
        {"year zero", "01.01.0000     10:00     T$$C", std::nullopt, "01.01.0000 10:00:00"},
        {"hour 24", "01.01.2010     24:00     T$$C", std::nullopt, "01.01.2010 24:00:00"},
        {"date only", "07.03.2010", std::nullopt, "07.03.2010:00"},
        {"cut in the minute", "07.03.2010     09:3", std::nullopt, "07.03.2010 09:3:00"},
        {"no blank at 15", "07.03.2010    x09:30", std::nullopt, "07.03.2010x09:30:00"},
        {"slash dates", "07/03/2010     09:30", std::nullopt, "07/03/2010 09:30:00"},
        {"empty", "", std::nullopt, ":00"},
    };
    for (const auto& c : cases) {
        if (c.value) {
            EXPECT_EQ(RecordMoment(c.record), *c.value) << c.name;
            // The same value must come from the joined text, which shows that `joined` in the row
            // is right too.
            EXPECT_EQ(MomentFromText(c.joined), *c.value) << c.name;
        } else {
            // The message quotes the joined text and not the record, so theme and content never
            // appear in it.
            EXPECT_EQ(FailureOf([&] { RecordMoment(c.record); }),
                      quoted(c.joined, "is not a valid date and time"))
                << c.name;
        }
    }
}

// Texts near the fixed layout, with bytes swapped for digits, separators, blanks and letters,
// cut short or run long: the in-place readers must agree with the conversions of the joined
// texts on every one of them, value and failure alike.
std::string nearRecord(std::mt19937& rng) {
    // Each base is longer than 23 characters, so the writes below stay inside the text and the cut
    // can only shorten it.
    static constexpr std::string_view kBases[] = {
        "07.03.2010     09:30     Theme$$Content",
        "29.02.2012     23:59     $$",
        "31.12.1899     00:00     a$$b",
        "01.01.0001     12:00     ",
    };
    static constexpr std::string_view kAlphabet = "0123456789.: x$/9120";
    std::string r(kBases[rng() % std::size(kBases)]);
    // Between none and three changes, so about a quarter of the texts keep their base layout and
    // still convert unless they are cut.
    const int mutations = static_cast<int>(rng() % 4);
    for (int k = 0; k < mutations; ++k) {
        // Positions 0 to 20 cover the date, the gap, the time and the first character after it.
        // This has to come before the cut, which may leave fewer than 21 characters.
        r[rng() % 21] = kAlphabet[rng() % kAlphabet.size()];
    }
    if (rng() % 3 == 0) {
        r.resize(rng() % 24);
    }
    return r;
}

TEST(RecordReaders, AgreeWithTheConversionsOfTheJoinedTexts) {
    // A fixed seed, used with plain remainders instead of a library distribution, gives the same
    // texts on every platform, so a failure can be repeated.
    std::mt19937 rng(20240611);
    int converted = 0;
    for (int n = 0; n < 200000; ++n) {
        const std::string r = nearRecord(rng);

        std::int32_t date = 0;
        const bool dateOk = TryRecordSortDate(r, date);
        const auto joinedDate = RecordJoinedDateText(r);
        std::int32_t expectedDate = 0;
        const auto dateFailure = FailureOf([&] { expectedDate = DateFromText(joinedDate); });
        // Failure must agree as well as value. The number is compared only on success, so nothing
        // is expected of the output argument after a failure. ASSERT stops at the first bad text
        // instead of reporting thousands.
        ASSERT_EQ(dateOk, !dateFailure) << r;
        if (dateOk) {
            ASSERT_EQ(date, expectedDate) << r;
        }

        int minutes = 0;
        const bool timeOk = TryRecordSortMinutes(r, minutes);
        double expectedTime = 0;
        const auto timeFailure = FailureOf([&] { expectedTime = TimeFromText(RecordTimeText(r)); });
        ASSERT_EQ(timeOk, !timeFailure) << r;
        if (timeOk) {
            // The reader gives minutes since midnight: 09:30 is 570, split again into 570 / 60 = 9
            // and 570 % 60 = 30. Encoding those must give the very same double as the text does.
            ASSERT_EQ(EncodeTime(minutes / 60, minutes % 60, 0, 0), expectedTime) << r;
        }

        Moment moment = 0;
        const bool momentOk = TryRecordMoment(r, moment);
        // TakeChars counts from 1. The joined text is built by hand here, so the readers are not
        // checked against their own joining.
        std::string joined(TakeChars(r, 1, 10));
        joined.append(TakeChars(r, 15, 6)).append(":00");
        Moment expectedMoment = 0;
        const auto momentFailure = FailureOf([&] { expectedMoment = MomentFromText(joined); });
        ASSERT_EQ(momentOk, !momentFailure) << r;
        if (momentOk) {
            ASSERT_EQ(moment, expectedMoment) << r;
            ++converted;
        }
        // The version that throws must fail for the same texts and with the same message, or not
        // fail at all.
        ASSERT_EQ(FailureOf([&] { RecordMoment(r); }), momentFailure) << r;
    }
    EXPECT_GT(converted, 1000);  // the mix really reaches both outcomes
}

struct IntCase {
    const char* name;
    std::string_view text;
    std::int32_t value;
};

TEST(StrToInt, ReadsDecimalAndHexForms) {
    // Hex digits are read as a 32-bit pattern and then taken as signed, so $FFFFFFFF is -1, and a
    // minus before it gives 1. Decimal has no such wrap: 2147483647 is the largest, although
    // $80000000 is accepted.
    const IntCase cases[] = {
        {"plain", "42", 42},
        {"zero", "0", 0},
        {"leading zeros", "007", 7},
        {"leading blanks", "   12", 12},
        {"plus sign", "+5", 5},
        {"minus sign", "-5", -5},
        {"largest", "2147483647", 2147483647},
        {"smallest", "-2147483648", INT32_MIN},
        {"dollar hex", "$1F", 31},
        {"x hex", "x1f", 31},
        {"X hex", "X10", 16},
        {"0x hex", "0x7FFFFFFF", INT32_MAX},
        {"0X hex", "0XfF", 255},
        {"hex is a 32-bit pattern", "$FFFFFFFF", -1},
        {"hex high bit", "$80000000", INT32_MIN},
        {"negated hex", "-$10", -16},
        {"negated pattern", "-$FFFFFFFF", 1},
        {"hex with leading zeros", "$000000000001", 1},
        {"blanks then sign then hex", "  -0x1", -1},
        {"colour value", "-16777211", -16777211},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StrToInt(c.text), c.value) << c.name;
    }
}

TEST(StrToInt, RejectsEverythingElseWithTheTextAsGiven) {
    // Leading blanks are skipped, but trailing ones, tabs and a blank after the sign or prefix are
    // not. For hex it is the value that must fit 32 bits, not the count of digits: $100000000
    // fails while $000000000001 is 1.
    const std::string_view texts[] = {
        "",    "   ",        "-",          "+",           "ab",          "12a",
        "12 ", "1 2",        "2147483648", "-2147483649", "99999999999", "$",
        "0x",  "$100000000", "$G",         "- 5",         "--5",         "+-5",
        "\t5", "1.0",        "0x-1",       "$ 1",         "5\r",         "$FFFFFFFFF",
    };
    for (const auto t : texts) {
        EXPECT_EQ(FailureOf([&] { StrToInt(t); }), quoted(t, "is not a valid integer value"))
            << '[' << t << ']';
    }
}

}  // namespace
}  // namespace orvenda
