/*
 * Pins down how one event is packed into a single string and taken apart again. Positions count
 * from one: the date stands in 1-10, the time in 16-20, the theme from 26 up to the first $$, and
 * the content after it. The character-taking rule and the separator search are tested first,
 * because the results expected for short or malformed records follow from them. A fixture then
 * reads one well-formed record back through free functions and through RecordFields, and tables of
 * odd records cover splitting, cut-off fields and theme prefix matching.
 */
#include "core/EventRecord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace orvenda {
namespace {

struct TakeCase {
    const char* name;
    std::string_view text;
    std::int64_t s;
    std::int64_t n;
    std::string_view expected;
};

TEST(TakeChars, FollowsTheCharacterTakingRule) {
    // Start s counts from one. With s = 4 and n = 10, "abcdef" gives "def", the count being cut to
    // what remains. A start below one moves to one without shortening n, so s = -5 and n = 2 give
    // "ab". The INT64_MAX row rules out computing s + n, which would overflow a signed 64-bit
    // integer.
    const TakeCase cases[] = {
        {"empty text", "", 1, 5, ""},
        {"negative count", "abcdef", 2, -1, ""},
        {"zero count", "abcdef", 2, 0, ""},
        {"start past the end", "abcdef", 7, 3, ""},
        {"start at the last character", "abcdef", 6, 3, "f"},
        {"start zero counts as one", "abcdef", 0, 3, "abc"},
        {"negative start counts as one, count unchanged", "abcdef", -5, 2, "ab"},
        {"fewer remain than asked", "abcdef", 4, 10, "def"},
        {"exactly n", "abcdef", 2, 3, "bcd"},
        {"huge count", "abcdef", 1, INT64_MAX, "abcdef"},
    };
    for (const auto& c : cases) {
        // EXPECT lets the remaining rows run after a failure, and the streamed name tells which
        // row broke.
        EXPECT_EQ(TakeChars(c.text, c.s, c.n), c.expected) << c.name;
    }
}

TEST(SeparatorPos, IsTheFirstDoubleDollar) {
    // Zero can mean "no separator" because positions start at one. In "ab$$$cd$$" the three
    // dollars hold overlapping pairs at 3 and 4, and the earlier one wins.
    EXPECT_EQ(SeparatorPos(""), 0);
    EXPECT_EQ(SeparatorPos("abc$def"), 0);
    EXPECT_EQ(SeparatorPos("$$"), 1);
    EXPECT_EQ(SeparatorPos("ab$$$cd$$"), 3);
}

// gtest builds a new fixture object for each test, so r_ is composed afresh and the tests share no
// state.
class ComposedRecord : public ::testing::Test {
  protected:
    static constexpr std::string_view kTheme = "Meeting";
    static constexpr std::string_view kContent = "Room 4";
    EventRecord r_ = ComposeRecord("07", "03", "2010", "09", "30", kTheme, kContent);
};

TEST_F(ComposedRecord, StandsInTheFixedLayout) {
    EXPECT_EQ(r_, "07.03.2010     09:30     Meeting$$Room 4");
    // The fixed part is 10 for the date, 5 blanks, 5 for the time, 5 blanks and 2 for $$, which
    // makes 27. With a theme of 7 and a content of 6 the record has 40 characters.
    EXPECT_EQ(r_.size(), 27 + kTheme.size() + kContent.size());
    // substr counts from zero, so 10 and 20 here are positions 11 and 21 of the layout.
    EXPECT_EQ(r_.substr(10, 5), "     ");
    EXPECT_EQ(r_.substr(20, 5), "     ");
    // The heading stops just before $$: 25 + 7 = 32 characters.
    EXPECT_EQ(RecordHeading(r_), r_.substr(0, 25 + kTheme.size()));
    EXPECT_EQ(RecordTheme(r_), kTheme);
    EXPECT_EQ(RecordContent(r_), kContent);
    EXPECT_EQ(RecordDay(r_), "07");
    EXPECT_EQ(RecordMonth(r_), "03");
    EXPECT_EQ(RecordYear(r_), "2010");
    EXPECT_EQ(RecordHour(r_), "09");
    EXPECT_EQ(RecordMinute(r_), "30");
    EXPECT_EQ(RecordDateText(r_), "07.03.2010");
    EXPECT_EQ(RecordTimeText(r_), "09:30");
    EXPECT_EQ(RecordJoinedDateText(r_), "07.03.2010");
    EXPECT_EQ(ReminderText(r_), "07.03.2010     09:30     Meeting   Room 4");
}

TEST_F(ComposedRecord, ReadsByNameThroughTheView) {
    const RecordFields f(r_);
    EXPECT_EQ(f.Day(), "07");
    EXPECT_EQ(f.Month(), "03");
    EXPECT_EQ(f.Year(), "2010");
    EXPECT_EQ(f.Hour(), "09");
    EXPECT_EQ(f.Minute(), "30");
    EXPECT_EQ(f.Date(), "07.03.2010");
    EXPECT_EQ(f.Time(), "09:30");
    EXPECT_EQ(f.Theme(), kTheme);
    EXPECT_EQ(f.Content(), kContent);
    // Runs from position 11 to the end of the record, separator and content included.
    EXPECT_EQ(f.AfterDate(), "     09:30     Meeting$$Room 4");
    // The five blanks shrink to one and seconds are added, giving a text that can be converted.
    EXPECT_EQ(f.MomentText(), "07.03.2010 09:30:00");
}

TEST(ComposeRecord, JoinsFieldsAsTheyAre) {
    // A one-digit day shifts every later position; nothing is padded or cut.
    const EventRecord r = ComposeRecord("7", "3", "10", "9", "5", "", "");
    EXPECT_EQ(r, "7.3.10     9:5     $$");
    EXPECT_EQ(RecordDay(r), "7.");
    // The readers go by position, not by dots. Characters 1-2 are "7.", 4-5 are ".1" and 7-10 are
    // four blanks; joined with dots they give this text.
    EXPECT_EQ(RecordJoinedDateText(r), "7...1.    ");
}

struct SplitCase {
    const char* name;
    std::string_view record;
    std::string_view heading;
    std::string_view theme;
    std::string_view content;
};

TEST(RecordParts, SplitAtTheFirstSeparator) {
    // The rows fit one calculation from the position p of the first $$: the heading takes p - 1
    // characters, the theme p - 26 from position 26, and the content starts at p + 2. Without a
    // separator p is 0, so heading and theme get negative counts and come out empty, while the
    // content starts at position 2 and loses the record's first character. With p = 25 the theme
    // count is -1, empty again.
    const SplitCase cases[] = {
        {"empty content", "07.03.2010     09:30     T$$", "07.03.2010     09:30     T", "T", ""},
        {"theme holding $$ is cut there", "07.03.2010     09:30     ab$$cd$$C",
         "07.03.2010     09:30     ab", "ab", "cd$$C"},
        {"theme beginning with $$", "07.03.2010     09:30     $$T$$C", "07.03.2010     09:30     ",
         "", "T$$C"},
        {"no separator", "07.03.2010     09:30     Theme", "", "", "7.03.2010     09:30     Theme"},
        {"empty record", "", "", "", ""},
        {"one character, no separator", "x", "", "", ""},
        {"separator first", "$$abc", "", "", "abc"},
        {"separator before position 26", "07.03.2010$$rest of it all here", "07.03.2010", "",
         "rest of it all here"},
        {"separator at position 25", "07.03.2010     09:30    $$T", "07.03.2010     09:30    ", "",
         "T"},
        {"short record with separator", "ab$$cd", "ab", "", "cd"},
        {"line breaks stay in the content", "07.03.2010     09:30     T$$a\r\nb\r\n",
         "07.03.2010     09:30     T", "T", "a\r\nb\r\n"},
        {"content holding $$", "07.03.2010     09:30     T$$x$$y", "07.03.2010     09:30     T",
         "T", "x$$y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecordHeading(c.record), c.heading) << c.name;
        EXPECT_EQ(RecordTheme(c.record), c.theme) << c.name;
        EXPECT_EQ(RecordContent(c.record), c.content) << c.name;
        EXPECT_EQ(ReminderText(c.record), std::string(c.heading) + "   " + std::string(c.content))
            << c.name;
    }
}

struct FieldCase {
    const char* name;
    std::string_view record;
    std::string_view dateText;
    std::string joinedDate;
    std::string timeText;
    std::string_view time;   // RecordFields::Time, bytes 16-20 as they stand
    std::string momentText;  // what RecordMoment converts
};

TEST(RecordFields, ShortRecordsGiveWhatIsThere) {
    // Missing characters shorten a field; nothing is padded and no error is raised. Joined forms
    // keep their punctuation, so an empty record gives ".." and ":". In the moment text the blank
    // appears once the record reaches the time: "07.03.2010:00" without an hour, "07.03.2010 0:00"
    // with one digit of it.
    const FieldCase cases[] = {
        {"empty", "", "", "..", ":", "", ":00"},
        {"day only", "07", "07", "07..", ":", "", "07:00"},
        {"part of the month", "07.0", "07.0", "07.0.", ":", "", "07.0:00"},
        {"date only", "07.03.2010", "07.03.2010", "07.03.2010", ":", "", "07.03.2010:00"},
        {"hour cut", "07.03.2010     0", "07.03.2010", "07.03.2010", "0:", "0", "07.03.2010 0:00"},
        {"minute cut", "07.03.2010     09:3", "07.03.2010", "07.03.2010", "09:3", "09:3",
         "07.03.2010 09:3:00"},
        {"other separators join with dots", "07/03/2010     09-30", "07/03/2010", "07.03.2010",
         "09:30", "09-30", "07/03/2010 09-30:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecordDateText(c.record), c.dateText) << c.name;
        EXPECT_EQ(RecordJoinedDateText(c.record), c.joinedDate) << c.name;
        EXPECT_EQ(RecordTimeText(c.record), c.timeText) << c.name;
        // Time() is the raw slice, while RecordTimeText joins hour and minute with a colon, so
        // 09-30 stays as it is here and becomes 09:30 there.
        EXPECT_EQ(RecordFields(c.record).Time(), c.time) << c.name;
        EXPECT_EQ(RecordFields(c.record).MomentText(), c.momentText) << c.name;
    }
}

struct MatchCase {
    const char* name;
    std::string_view record;
    std::string_view query;
    bool matches;
};

TEST(ThemePrefixMatch, ComparesFromPosition26) {
    // The query is compared with the record's bytes from position 26 on, not with the theme cut at
    // $$, which is why "Theme$$Co" can match. A record of 25 characters has nothing at 26, so even
    // a one-blank query fails on it. C2 and E2 are different bytes, and no case folding brings
    // them together.
    const MatchCase cases[] = {
        {"empty query matches a full record", "07.03.2010     09:30     Theme$$C", "", true},
        {"empty query matches an empty record", "", "", true},
        {"beginning of the theme", "07.03.2010     09:30     Theme$$C", "The", true},
        {"whole theme", "07.03.2010     09:30     Theme$$C", "Theme", true},
        {"letter case counts", "07.03.2010     09:30     Theme$$C", "the", false},
        {"longer query runs into $$ and content", "07.03.2010     09:30     Theme$$Con",
         "Theme$$Co", true},
        {"longer query differing in the content", "07.03.2010     09:30     Theme$$Con", "Theme$$X",
         false},
        {"longer than the record", "07.03.2010     09:30     Theme$$", "Theme$$C", false},
        {"record shorter than 26", "07.03.2010     09:30", "T", false},
        {"record of exactly 25", "07.03.2010     09:30     ", " ", false},
        {"Cyrillic bytes", "07.03.2010     09:30     \xC2\xF1\xF2\xF0$$", "\xC2\xF1", true},
        {"Cyrillic case counts", "07.03.2010     09:30     \xC2\xF1\xF2\xF0$$", "\xE2\xF1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ThemePrefixMatch(c.record, c.query), c.matches) << c.name;
    }
}

}  // namespace
}  // namespace orvenda
