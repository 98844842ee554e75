/*
 * Checks the rules behind the event editor by comparing the record, message or error text that
 * comes back for given field sets. CheckFields gets the current moment as an argument, so no
 * result depends on the clock. Presets from AddPreset and EditPreset are fed back into
 * CheckFields, which shows that the two sides fit. The later tests hand finished records to
 * ApplyOk on an EventBook and check order and ids, as only ids tell records with the same text
 * apart.
 */
#include "core/EditorRules.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/ConversionError.h"
#include "core/EventRecord.h"
#include "core/Moment.h"
#include "tests/core/TestText.h"

namespace orvenda {
namespace {

using test::Cp1251;

Moment at(int year, int month, int day, int hour, int minute, int second = 0) {
    return EncodeMoment({year, month, day, hour, minute, second, 0});
}

// A field set that passes every test at the moment used below.
EditorFields valid() {
    return {"15", "06", "2030", "10", "30", "Theme", "Content"};
}
// The fields of valid() name 15.06.2030 10:30, two weeks later, so a case that changes only the
// hour or minute can't fall into the past.
const Moment kNow = at(2030, 6, 1, 12, 0, 20);

// A normal return gives a marker text that equals none of the expected messages, so a case that
// doesn't throw shows as a mismatch. An exception of another type isn't caught and fails the test.
std::string conversionMessage(const EditorFields& fields) {
    try {
        CheckFields(fields, kNow);
    } catch (const ConversionError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(EditorMessages, AreTheProgramsTextsInWindows1251) {
    EXPECT_EQ(kFieldsWrongMessage, Cp1251("Введите правильно все поля"));
    EXPECT_EQ(kEventPastMessage, Cp1251("Время события уже прошло"));
}

// Seconds are dropped, not rounded: 23:59:59 on 31.12.2010 gives 23:59 of the same day. The year
// is padded to four digits, so 987 becomes 0987.
TEST(AddPreset, WritesTheMomentInFixedWidthsWithEmptyTexts) {
    struct Case {
        const char* name;
        Moment now;
        EditorFields expected;
    } cases[] = {
        {"leading zeros kept", at(2011, 3, 7, 9, 5, 42), {"07", "03", "2011", "09", "05", "", ""}},
        {"last minute of a year",
         at(2010, 12, 31, 23, 59, 59),
         {"31", "12", "2010", "23", "59", "", ""}},
        {"midnight", at(2024, 2, 29, 0, 0), {"29", "02", "2024", "00", "00", "", ""}},
        {"year below 1000", at(987, 1, 2, 3, 4), {"02", "01", "0987", "03", "04", "", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AddPreset(c.now), c.expected) << c.name;
    }
}

// The preset has no seconds, so at 12:00:00 it equals now and at 12:00:59 it is 59 seconds behind.
// Both are refused: an event must lie strictly after now.
TEST(CheckFields, OkRightAfterAddIsRefusedAsPast) {
    for (Moment now : {at(2030, 6, 1, 12, 0, 0), at(2030, 6, 1, 12, 0, 59)}) {
        EditorFields fields = AddPreset(now);
        // An empty theme is itself refused, with the other message, so it is filled to let the
        // past test decide.
        fields.theme = "T";
        const OkOutcome outcome = CheckFields(fields, now);
        EXPECT_FALSE(outcome.accepted);
        EXPECT_EQ(outcome.message, kEventPastMessage);
    }
}

TEST(CheckFields, OneMinuteAheadIsAccepted) {
    const Moment now = at(2030, 12, 31, 23, 59, 59);
    EditorFields fields = AddPreset(at(2031, 1, 1, 0, 0));
    fields.theme = "T";
    fields.content = "C";
    const OkOutcome outcome = CheckFields(fields, now);
    ASSERT_TRUE(outcome.accepted);
    // Five blanks follow the date and the time, and $$ separates the theme from the content.
    // EditPreset reads the same layout back.
    EXPECT_EQ(outcome.record, "01.01.2031     00:00     T$$C");
    EXPECT_TRUE(outcome.message.empty());
}

// The last two cases fix the order of the tests: the day's range is checked before the month is
// converted, and the minute's range before the moment is compared with now.
TEST(CheckFields, RefusesWithTheFieldsMessage) {
    struct Case {
        const char* name;
        std::function<void(EditorFields&)> change;
    } cases[] = {
        {"day 32", [](EditorFields& f) { f.day = "32"; }},
        {"month 13", [](EditorFields& f) { f.month = "13"; }},
        {"hour 24", [](EditorFields& f) { f.hour = "24"; }},
        {"minute 60", [](EditorFields& f) { f.minute = "60"; }},
        {"empty theme", [](EditorFields& f) { f.theme = ""; }},
        // Later fields are not converted once an earlier test has failed.
        {"day 32 before a month that is no number",
         [](EditorFields& f) {
             f.day = "32";
             f.month = "ab";
         }},
        {"minute 60 before a past date",
         [](EditorFields& f) {
             f.minute = "60";
             f.year = "1990";
         }},
    };
    for (const Case& c : cases) {
        EditorFields fields = valid();
        c.change(fields);
        const OkOutcome outcome = CheckFields(fields, kNow);
        EXPECT_FALSE(outcome.accepted) << c.name;
        EXPECT_EQ(outcome.message, kFieldsWrongMessage) << c.name;
    }
}

// Only a theme of length zero counts as empty. A single blank passes and is kept, so the first
// record has six blanks before $$ instead of five.
TEST(CheckFields, AcceptsWhatOnlyLooksWrong) {
    struct Case {
        const char* name;
        std::function<void(EditorFields&)> change;
        const char* record;
    } cases[] = {
        {"blank theme", [](EditorFields& f) { f.theme = " "; },
         "15.06.2030     10:30      $$Content"},
        {"upper limits",
         [](EditorFields& f) {
             f.day = "31";
             f.month = "12";
             f.hour = "23";
             f.minute = "59";
         },
         "31.12.2030     23:59     Theme$$Content"},
        {"empty content", [](EditorFields& f) { f.content = ""; },
         "15.06.2030     10:30     Theme$$"},
        {"content holding $$", [](EditorFields& f) { f.content = "a$$b"; },
         "15.06.2030     10:30     Theme$$a$$b"},
    };
    for (const Case& c : cases) {
        EditorFields fields = valid();
        c.change(fields);
        const OkOutcome outcome = CheckFields(fields, kNow);
        EXPECT_TRUE(outcome.accepted) << c.name << ": " << outcome.message;
        EXPECT_EQ(outcome.record, c.record) << c.name;
    }
}

// Two kinds of text are thrown. A day, month, hour or minute that is no number is quoted alone,
// while a moment that can't exist is quoted as the whole composed text, with :00 for the seconds.
// The day's range test has only an upper limit, so 00 and -1 get past it and fail when the moment
// is converted. The year has no test of its own and fails there too.
TEST(CheckFields, ConversionErrorsNameTheFieldOrTheComposedMoment) {
    struct Case {
        const char* name;
        std::function<void(EditorFields&)> change;
        const char* message;
    } cases[] = {
        {"day not a number, nothing about other fields",
         [](EditorFields& f) {
             f.day = "ab";
             f.month = "cd";
             f.theme = "";
         },
         "'ab' is not a valid integer value"},
        {"empty day", [](EditorFields& f) { f.day = ""; }, "'' is not a valid integer value"},
        {"month not a number", [](EditorFields& f) { f.month = "1x"; },
         "'1x' is not a valid integer value"},
        {"hour not a number", [](EditorFields& f) { f.hour = "o9"; },
         "'o9' is not a valid integer value"},
        {"minute checked before the theme",
         [](EditorFields& f) {
             f.minute = "--";
             f.theme = "";
         },
         "'--' is not a valid integer value"},
        {"31 April",
         [](EditorFields& f) {
             // Day 31 is within the day's limit whatever the month, so only the conversion finds
             // that April has 30 days. The date also lies before kNow, but the conversion fails
             // before the two moments can be compared.
             f.day = "31";
             f.month = "04";
             f.year = "2011";
             f.hour = "10";
             f.minute = "00";
         },
         "'31.04.2011 10:00:00' is not a valid date and time"},
        {"day 00 passes the tests", [](EditorFields& f) { f.day = "00"; },
         "'00.06.2030 10:30:00' is not a valid date and time"},
        {"negative day passes the tests", [](EditorFields& f) { f.day = "-1"; },
         "'-1.06.2030 10:30:00' is not a valid date and time"},
        {"year is only tested by the moment", [](EditorFields& f) { f.year = "20x1"; },
         "'15.06.20x1 10:30:00' is not a valid date and time"},
        {"29 February outside a leap year",
         [](EditorFields& f) {
             f.day = "29";
             f.month = "02";
             f.year = "2031";
         },
         "'29.02.2031 10:30:00' is not a valid date and time"},
    };
    for (const Case& c : cases) {
        EditorFields fields = valid();
        c.change(fields);
        EXPECT_EQ(conversionMessage(fields), c.message) << c.name;
    }
}

TEST(CheckFields, ThemeHoldingSeparatorRoundTripsThroughEdit) {
    EditorFields fields = valid();
    // The record then holds $$ twice. Reading it back cuts at the first one, so theme and content
    // come out different from what was typed, but joining them with $$ again yields the same
    // bytes.
    fields.theme = "Call $$ Anna";
    fields.content = "line 1\r\nline 2";
    const OkOutcome first = CheckFields(fields, kNow);
    ASSERT_TRUE(first.accepted);

    const EditorFields edited = EditPreset(first.record);
    EXPECT_EQ(edited.theme, "Call ");
    EXPECT_EQ(edited.content, " Anna$$line 1\r\nline 2");
    const OkOutcome again = CheckFields(edited, kNow);
    ASSERT_TRUE(again.accepted);
    EXPECT_EQ(again.record, first.record);
}

TEST(EditPreset, ReadsTheFieldsOfARecord) {
    // The fields stand at fixed places: the date at 0 to 9, the time at 15 to 19 and the theme
    // from 25 up to the separator.
    EXPECT_EQ(EditPreset("07.03.2010     09:30     Dentist$$Bring card"),
              (EditorFields{"07", "03", "2010", "09", "30", "Dentist", "Bring card"}));
    // No separator: the theme is empty and the content is all but the first character.
    EXPECT_EQ(
        EditPreset("07.03.2010     09:30     Dentist"),
        (EditorFields{"07", "03", "2010", "09", "30", "", "7.03.2010     09:30     Dentist"}));
}

// A field is padded only when it is exactly one character and that character is a digit: 7 becomes
// 07, while +9 and 007 stay. The year and the theme are left alone even as a single digit.
TEST(NormalizeFields, PadsOnlyOneDigitDayMonthHourMinute) {
    struct Case {
        const char* name;
        EditorFields typed;
        EditorFields expected;
    } cases[] = {
        {"one digit each",
         {"7", "3", "2030", "9", "5", "T", ""},
         {"07", "03", "2030", "09", "05", "T", ""}},
        {"zero digit",
         {"0", "0", "2030", "0", "0", "T", ""},
         {"00", "00", "2030", "00", "00", "T", ""}},
        {"year left as typed",
         {"07", "03", "7", "09", "05", "T", ""},
         {"07", "03", "7", "09", "05", "T", ""}},
        {"blank before a digit kept",
         {" 7", "3 ", "2030", "+9", "-5", "T", ""},
         {" 7", "3 ", "2030", "+9", "-5", "T", ""}},
        {"one non-digit kept",
         {"x", "-", "2030", " ", "", "7", ""},
         {"x", "-", "2030", " ", "", "7", ""}},
        {"three digits kept",
         {"007", "003", "2030", "009", "005", "T", ""},
         {"007", "003", "2030", "009", "005", "T", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormalizeFields(c.typed), c.expected) << c.name;
    }
}

// A CR directly followed by LF is one break; any other CR, LF or vertical tab is a break of its
// own. In CR, CR, LF the first CR stands alone and the rest is a pair, so two breaks come out.
TEST(NormalizeFields, MakesEveryLineBreakOfTheContentCrLf) {
    struct Case {
        const char* name;
        std::string typed;
        std::string expected;
    } cases[] = {
        {"CR LF kept", "a\r\nb", "a\r\nb"},
        {"lone LF", "a\nb", "a\r\nb"},
        {"lone CR", "a\rb", "a\r\nb"},
        {"vertical tab", "a\vb", "a\r\nb"},
        {"LF then CR are two breaks", "a\n\rb", "a\r\n\r\nb"},
        {"CR before CR LF", "a\r\r\nb", "a\r\n\r\nb"},
        {"breaks at both ends", "\v\r\nx\n", "\r\n\r\nx\r\n"},
        {"other control bytes kept", "a\tb\fc", "a\tb\fc"},
    };
    for (const Case& c : cases) {
        EditorFields fields = valid();
        fields.content = c.typed;
        EXPECT_EQ(NormalizeFields(fields).content, c.expected) << c.name;
    }
}

// The typed fields go straight to CheckFields, so it must normalise them itself before it composes
// the record.
TEST(CheckFields, ComposesTheNormalisedFieldsInTheFixedLayout) {
    const OkOutcome outcome =
        CheckFields({"7", "3", "2031", "9", "5", "T", "one\ntwo\vthree"}, kNow);
    ASSERT_TRUE(outcome.accepted);
    EXPECT_EQ(outcome.record, "07.03.2031     09:05     T$$one\r\ntwo\r\nthree");
}

// The list as the window holds it: each test keeps the ids it was given.
class ApplyOkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        a_ = book_.Append("01.01.2030     10:00     A$$");
        b_ = book_.Append("02.01.2030     10:00     B$$");
        c_ = book_.Append("03.01.2030     10:00     C$$");
    }
    EventBook book_;
    RecordId a_ = 0, b_ = 0, c_ = 0;
};

TEST_F(ApplyOkTest, AddAppendsAndSorts) {
    // No id means that nothing is edited. X is the earliest, so the sort takes it from the end to
    // the front.
    const RecordId x = ApplyOk(book_, std::nullopt, "01.01.2029     10:00     X$$").id;
    EXPECT_EQ(book_.Records(),
              (RecordList{"01.01.2029     10:00     X$$", "01.01.2030     10:00     A$$",
                          "02.01.2030     10:00     B$$", "03.01.2030     10:00     C$$"}));
    EXPECT_EQ(book_.Ids(), (RecordIdList{x, a_, b_, c_}));
}

TEST_F(ApplyOkTest, EditReplacesTheEditedRecordWhereverItNowStands) {
    ApplyOk(book_, std::nullopt, "01.01.2029     10:00     X$$");  // B moves from 1 to 2
    // The record is named by its id and not by the position it had before, so the insertion of X
    // ahead of it doesn't matter. The replacement gets a new id and the old one is no longer
    // found.
    const RecordId b2 = ApplyOk(book_, b_, "04.01.2030     10:00     B2$$").id;
    EXPECT_EQ(book_.Records(),
              (RecordList{"01.01.2029     10:00     X$$", "01.01.2030     10:00     A$$",
                          "03.01.2030     10:00     C$$", "04.01.2030     10:00     B2$$"}));
    EXPECT_EQ(book_.IndexOf(b2), 3u);
    EXPECT_FALSE(book_.IndexOf(b_));
}

TEST_F(ApplyOkTest, EditOfARecordDeletedMeanwhileOnlyAdds) {
    ASSERT_TRUE(book_.Remove(b_));
    // The id names nothing any more, so the record is only appended and sorted in.
    ApplyOk(book_, b_, "02.01.2030     11:00     B2$$");
    EXPECT_EQ(book_.Records(),
              (RecordList{"01.01.2030     10:00     A$$", "02.01.2030     11:00     B2$$",
                          "03.01.2030     10:00     C$$"}));
}

TEST_F(ApplyOkTest, EditAfterTheListWasReplacedRemovesNothingEvenWithTheSameTexts) {
    const RecordList reopened = book_.Records().ToList();
    // Assign gives new ids even to the same lines, so b_ doesn't name the B that now stands in the
    // list, and that B stays beside B2.
    book_.Assign(reopened);  // Open of a file with the same lines
    ApplyOk(book_, b_, "02.01.2030     11:00     B2$$");
    EXPECT_EQ(book_.Records(),
              (RecordList{"01.01.2030     10:00     A$$", "02.01.2030     10:00     B$$",
                          "02.01.2030     11:00     B2$$", "03.01.2030     10:00     C$$"}));

    book_.Clear();  // New list
    ApplyOk(book_, a_, "05.01.2030     10:00     Y$$");
    EXPECT_EQ(book_.Records(), (RecordList{"05.01.2030     10:00     Y$$"}));
}

TEST(ApplyOk, EditOfOneOfTwoIdenticalRecordsRemovesOnlyThatOne) {
    EventBook book;
    const RecordId first = book.Append("02.01.2030     10:00     D$$same");
    const RecordId other = book.Append("01.01.2030     10:00     O$$");
    const RecordId second = book.Append("02.01.2030     10:00     D$$same");
    // Both D records have the same text, so only the id says which one is meant, and only the ids
    // checked below show which twin is left.
    ApplyOk(book, second, "02.01.2030     09:00     D$$changed");
    EXPECT_EQ(book.Records(),
              (RecordList{"01.01.2030     10:00     O$$", "02.01.2030     09:00     D$$changed",
                          "02.01.2030     10:00     D$$same"}));
    EXPECT_EQ(book.Ids()[0], other);
    EXPECT_EQ(book.Ids()[2], first);
}

TEST(ApplyOk, UnchangedEditComesBackAfterRecordsOfTheSameMoment) {
    EventBook book;
    const RecordId p = book.Append("01.01.2030     10:00     P$$");
    const RecordId q = book.Append("01.01.2030     10:00     Q$$");
    // Even an unchanged record is removed, appended and sorted again. Records with equal moments
    // keep their order in the sort, so P lands behind Q, with a new id.
    const RecordId p2 = ApplyOk(book, p, "01.01.2030     10:00     P$$").id;
    EXPECT_EQ(book.Records(),
              (RecordList{"01.01.2030     10:00     Q$$", "01.01.2030     10:00     P$$"}));
    EXPECT_EQ(book.Ids(), (RecordIdList{q, p2}));
}

TEST(ApplyOk, SortFailureKeepsTheRecordInAndTheIdsWithTheirRecords) {
    EventBook book;
    std::vector<std::pair<RecordId, EventRecord>> known;
    for (const char* r : {"03.01.2030     10:00     C$$", "01.01.2030     10:00     A$$",
                          "31.04.2030     10:00     Bad$$", "02.01.2030     10:00     B$$"}) {
        known.emplace_back(book.Append(r), r);
    }
    const RecordId edited = known[3].first;
    try {
        // The edit removes B and appends New before it sorts, so the list to sort is C, A, Bad,
        // New. The exception comes from the sort and undoes neither step, and the id of New never
        // reaches the caller.
        ApplyOk(book, edited, "01.01.2029     10:00     New$$");
        FAIL() << "no error";
    } catch (const ConversionError& e) {
        // The sort converts the date alone, so the text quotes no time, unlike the composed moment
        // in the errors of CheckFields.
        EXPECT_STREQ(e.what(), "'31.04.2030' is not a valid date");
    }
    // The first pass exchanged C and A, then met the bad date.
    EXPECT_EQ(book.Records(),
              (RecordList{"01.01.2030     10:00     A$$", "03.01.2030     10:00     C$$",
                          "31.04.2030     10:00     Bad$$", "01.01.2029     10:00     New$$"}));
    EXPECT_FALSE(book.IndexOf(edited));
    for (const auto& [id, text] : known) {
        if (id != edited) {
            ASSERT_TRUE(book.IndexOf(id)) << text;
            EXPECT_EQ(book.Records()[*book.IndexOf(id)], text);
        }
    }
}

}  // namespace
}  // namespace orvenda
