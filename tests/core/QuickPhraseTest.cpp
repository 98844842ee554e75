// Quick entry: phrases as people type them, each read at its own fixed now.
#include "core/QuickPhrase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "TableRows.h"
#include "core/Conversions.h"
#include "core/Cp1251Text.h"
#include "core/EditorRules.h"

namespace orvenda {
namespace {

using test::PrintTo;

// The tables give now to the minute, and the seconds are added here: "04.01.2027 10:00" becomes
// "04.01.2027 10:00:00". Each now is therefore the very start of its minute, which the rows about
// a time equal to now rest on: "в 10" said at 10:00:00 already counts as gone.
Moment at(const char* when) {
    return MomentFromText(std::string(when) + ":00");
}

// A date is a whole number of days, so it decodes as the midnight that begins the day, and only
// day, month and year are taken from the parts.
std::string dayText(std::int32_t date) {
    const DateTimeParts p = DecodeMoment(date);
    char text[16];
    // The padding matters, as results are compared as whole texts: day 5 has to come out as "05".
    // Ten characters and the closing zero fit the sixteen bytes, and snprintf would cut a longer
    // text instead of writing past the end.
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", p.day, p.month, p.year);
    return text;
}

// Takes minutes counted from midnight: 930 gives 930 / 60 = 15 and 930 % 60 = 30, so "15:30". An
// end after midnight is counted from its own day, so 02:00 is 120 and not 1560; the day it belongs
// to is told by the end date.
std::string clock(int minutes) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", minutes / 60, minutes % 60);
    return text;
}

// Writes a rule as a letter for the frequency, the interval if it is not 1, and a colon with two
// letters for each weekday. Every second day is "D2"; weekly on Tuesday and Thursday, with bits 1
// and 3 set (value 10), is "W:TU:TH".
std::string ruleText(const RepeatRule& r) {
    static const char* const days[7] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    // The last branch takes whatever is not daily, weekly or monthly, so a frequency added later
    // would print as "Y" until it gets a branch here.
    std::string text = r.frequency == RepeatFrequency::Daily     ? "D"
                       : r.frequency == RepeatFrequency::Weekly  ? "W"
                       : r.frequency == RepeatFrequency::Monthly ? "M"
                                                                 : "Y";
    // An interval of 1 stays unwritten, which keeps the plain rules to one letter; any other value
    // shows, so a wrong interval fails its row.
    if (r.interval != 1) {
        text += std::to_string(r.interval);
    }
    // Bit 0 is Monday and bit 6 Sunday. The days come out in week order, not in the order they
    // were said, and working days, bits 0 to 4 (value 31), give ":MO:TU:WE:TH:FR".
    for (int d = 0; d < 7; ++d) {
        if (r.weekdays & (1u << d)) {
            text += std::string(":") + days[d];
        }
    }
    return text;
}

// What was read, in one line: "05.01.2027 15:00 до 16:30 | врач | W:MO", or the refusal,
// or "? | theme" for a phrase not understood.
std::string described(const QuickPhrase& q) {
    // The refusal is looked at first because it stands for the whole answer: for "31 февраля" the
    // row compares the message alone, and nothing is checked of the date or the theme beside it.
    if (!q.refusal.empty()) {
        return "! " + q.refusal;
    }
    // The theme is kept in Windows-1251 while the tables are written in UTF-8, so it is turned
    // back before it is compared.
    std::string theme = Utf8FromCp1251(q.theme);
    // Without a day or time understood only the theme is shown. What date and minutes hold in that
    // case is not part of the text, so these rows do not pin it down.
    if (!q.understood) {
        return "? | " + theme;
    }
    // A whole day prints words in place of a clock time, so the minutes it carries are not seen
    // here; the QuickFields test of a whole day shows that they come to 00:00.
    std::string text = dayText(q.date) + (q.wholeDay ? " весь день" : " " + clock(q.minutes));
    // The test is whether an end was given, not what its value is: an end at midnight, 0 minutes,
    // would still print as "до 00:00".
    if (q.endMinutes) {
        text += " до " + clock(*q.endMinutes);
    }
    // The end date stands apart from the end time, as each can come without the other. "с 22 до 2"
    // has both and gives "22:00 до 02:00 по 06.01.2027", "с 10 до 12" has a time only, and "с 1 по
    // 3 февраля" has a date only.
    if (q.endDate) {
        text += " по " + dayText(*q.endDate);
    }
    text += " | " + theme;
    // A phrase without a repeat ends after its theme, so a rule read where none was meant makes
    // the text longer and fails the row.
    if (q.repeat) {
        text += " | " + ruleText(*q.repeat);
    }
    return text;
}

// One step from a table row to a comparable text. The parser takes Windows-1251 bytes, so the
// UTF-8 literal is converted first, and now is handed in, which keeps the result the same on
// whatever day the tests run.
std::string read(const char* phrase, const char* now) {
    return described(ParseQuickPhrase(Cp1251FromUtf8(phrase), at(now)));
}

// One phrase with the now it is said at and the text it should give. Rows are filled by position,
// so a field put in between would shift the values of every row.
struct PhraseRow {
    const char* name;
    const char* now;  // DD.MM.YYYY HH:MM
    const char* phrase;
    // The whole text that described makes, signs included: "! " opens a refusal and "? | " a
    // phrase not understood. A change to that layout has to be carried into all the rows.
    const char* read;
};

// 04.01.2027 is a Monday.
constexpr const char* kMon = "04.01.2027 10:00";

// Rules behind the less plain rows: an hour with no part of the day named moves to the first one
// still ahead today, so "в 9" at 10:00 is 21:00, and at 22:00, with both gone, it is 09:00
// tomorrow. With "утра" it cannot move to the evening and goes to the next day at once. On a named
// later day "в 11" stays 11:00. A day and month without a year take the next year once past: 3
// January becomes 2028. Steps of months stop at the last day: 31.01.2027 gives 28.02.2027.
const PhraseRow kRows[] = {
    // days
    {"tomorrow at 15", kMon, "завтра в 15 врач", "05.01.2027 15:00 | врач"},
    {"words in any order", kMon, "врач завтра в 15", "05.01.2027 15:00 | врач"},
    {"time before day", kMon, "в 15 завтра врач", "05.01.2027 15:00 | врач"},
    {"today", kMon, "сегодня в 18 ужин", "04.01.2027 18:00 | ужин"},
    {"after tomorrow", kMon, "послезавтра в 9 утра зарядка", "06.01.2027 09:00 | зарядка"},
    {"in three days, no time is a whole day", kMon, "через 3 дня отчёт",
     "07.01.2027 весь день | отчёт"},
    {"in a day", kMon, "через день полив", "05.01.2027 весь день | полив"},
    {"in five days", kMon, "через 5 дней сдать", "09.01.2027 весь день | сдать"},
    {"in a week", kMon, "через неделю отпуск", "11.01.2027 весь день | отпуск"},
    {"in two weeks at 10", kMon, "через 2 недели в 10 собрание", "18.01.2027 10:00 | собрание"},
    {"in a month", kMon, "через месяц визит", "04.02.2027 весь день | визит"},
    {"in two months at noon", kMon, "через 2 месяца в 12:00 ТО", "04.03.2027 12:00 | ТО"},
    {"in a year", kMon, "через год продлить", "04.01.2028 весь день | продлить"},
    {"in three words-days", kMon, "через три дня звонок", "07.01.2027 весь день | звонок"},
    {"monday said on a monday is the next", kMon, "в понедельник планёрка",
     "11.01.2027 весь день | планёрка"},
    {"tuesday", kMon, "во вторник в 19:30 кино", "05.01.2027 19:30 | кино"},
    {"wednesday", kMon, "в среду в 14 встреча", "06.01.2027 14:00 | встреча"},
    {"wednesday nominative", kMon, "среда 14:00 встреча", "06.01.2027 14:00 | встреча"},
    {"thursday", kMon, "в четверг стрижка", "07.01.2027 весь день | стрижка"},
    {"friday", kMon, "в пятницу бар", "08.01.2027 весь день | бар"},
    {"saturday at 11 is morning on a day to come", kMon, "в субботу в 11 рынок",
     "09.01.2027 11:00 | рынок"},
    {"sunday at noon", kMon, "в воскресенье в 12 обед", "10.01.2027 12:00 | обед"},
    {"next tuesday is the one after", kMon, "в следующий вторник в 10 врач",
     "12.01.2027 10:00 | врач"},
    {"next friday", kMon, "в следующую пятницу отчёт", "15.01.2027 весь день | отчёт"},
    {"next sunday", kMon, "в следующее воскресенье пикник", "17.01.2027 весь день | пикник"},
    {"day and month", kMon, "5 января в 15 врач", "05.01.2027 15:00 | врач"},
    {"short month", kMon, "5 янв в 15 врач", "05.01.2027 15:00 | врач"},
    {"short month with dot", kMon, "12 фев. в 15 врач", "12.02.2027 15:00 | врач"},
    {"day passed this year is next year's", kMon, "3 января встреча",
     "03.01.2028 весь день | встреча"},
    {"today by date, the evening hour to come", kMon, "4 января в 9 звонок",
     "04.01.2027 21:00 | звонок"},
    {"today by date, a morning gone is next year's", kMon, "4 января в 9 утра звонок",
     "04.01.2028 09:00 | звонок"},
    {"day month year", kMon, "7 марта 2027 в 10 юбилей", "07.03.2027 10:00 | юбилей"},
    {"day month year with г", kMon, "7 марта 2027 г. юбилей", "07.03.2027 весь день | юбилей"},
    {"dotted day and month", kMon, "5.01 врач", "05.01.2027 весь день | врач"},
    {"dotted date", kMon, "05.01.2027 в 15 врач", "05.01.2027 15:00 | врач"},
    {"dotted two-digit year", kMon, "05.01.27 в 15 врач", "05.01.2027 15:00 | врач"},
    {"slashed day and month", kMon, "5/1 в 15 врач", "05.01.2027 15:00 | врач"},
    {"slashed date", kMon, "5/1/2027 врач", "05.01.2027 весь день | врач"},
    {"ordinal day this month", kMon, "5-го в 10 стрижка", "05.01.2027 10:00 | стрижка"},
    {"ordinal day passed is next month's", kMon, "3-го стрижка", "03.02.2027 весь день | стрижка"},
    {"ordinal without dash", kMon, "5го в 10 стрижка", "05.01.2027 10:00 | стрижка"},
    {"ordinal with month", kMon, "5-го февраля отчёт", "05.02.2027 весь день | отчёт"},
    {"the 31st", kMon, "31-го отчёт", "31.01.2027 весь день | отчёт"},
    {"the 15th with число", kMon, "15 числа налог", "15.01.2027 весь день | налог"},
    {"a past date with its year stays as given", kMon, "05.01.2020 в 15 врач",
     "05.01.2020 15:00 | врач"},
    // times
    {"at 15 today", kMon, "в 15 врач", "04.01.2027 15:00 | врач"},
    {"at 15 colon 30", kMon, "в 15:30 врач", "04.01.2027 15:30 | врач"},
    {"at 15 dot 30", kMon, "в 15.30 врач", "04.01.2027 15:30 | врач"},
    {"bare 15:30", kMon, "врач 15:30", "04.01.2027 15:30 | врач"},
    {"at 9 in the morning gone is tomorrow's", kMon, "в 9 утра зарядка",
     "05.01.2027 09:00 | зарядка"},
    {"at 3 in the afternoon", kMon, "в 3 часа дня обед", "04.01.2027 15:00 | обед"},
    {"at 7 in the evening", kMon, "в 7 вечера кино", "04.01.2027 19:00 | кино"},
    {"at 2 at night", kMon, "в 2 ночи дежурство", "05.01.2027 02:00 | дежурство"},
    {"at 11 at night", kMon, "в 11 ночи сон", "04.01.2027 23:00 | сон"},
    {"at 12 at night", kMon, "в 12 ночи салют", "05.01.2027 00:00 | салют"},
    {"at noon", kMon, "в полдень обед", "04.01.2027 12:00 | обед"},
    {"at midnight", kMon, "в полночь салют", "05.01.2027 00:00 | салют"},
    {"at one in the afternoon", kMon, "в час дня обед", "04.01.2027 13:00 | обед"},
    {"at one at night", kMon, "в час ночи звонок", "05.01.2027 01:00 | звонок"},
    {"in two hours", kMon, "через 2 часа звонок", "04.01.2027 12:00 | звонок"},
    {"in an hour", kMon, "через час звонок", "04.01.2027 11:00 | звонок"},
    {"in 30 minutes", kMon, "через 30 минут чай", "04.01.2027 10:30 | чай"},
    {"in half an hour", kMon, "через полчаса чай", "04.01.2027 10:30 | чай"},
    {"in five minutes in words", kMon, "через пять минут чай", "04.01.2027 10:05 | чай"},
    {"in twenty five minutes", kMon, "через двадцать пять минут чай", "04.01.2027 10:25 | чай"},
    {"at 3 is 15:00 when 3:00 has gone", kMon, "в 3 звонок", "04.01.2027 15:00 | звонок"},
    {"at 11 still to come", kMon, "в 11 звонок", "04.01.2027 11:00 | звонок"},
    {"at 9 is 21:00 when 9:00 has gone", kMon, "в 9 звонок", "04.01.2027 21:00 | звонок"},
    {"at 9 late at night is tomorrow's 9:00", "04.01.2027 22:00", "в 9 звонок",
     "05.01.2027 09:00 | звонок"},
    {"at 10 at 10:00 sharp is 22:00", kMon, "в 10 звонок", "04.01.2027 22:00 | звонок"},
    {"at two o'clock in words", kMon, "в два часа звонок", "04.01.2027 14:00 | звонок"},
    {"at five in the evening in words", kMon, "в пять вечера кино", "04.01.2027 17:00 | кино"},
    {"at twenty three in words", kMon, "в двадцать три сон", "04.01.2027 23:00 | сон"},
    {"at 15 hours", kMon, "в 15 часов врач", "04.01.2027 15:00 | врач"},
    {"at 15 hours 30 minutes", kMon, "в 15 часов 30 минут врач", "04.01.2027 15:30 | врач"},
    {"at 15 ч", kMon, "в 15 ч врач", "04.01.2027 15:00 | врач"},
    {"9 in the morning without в", kMon, "завтра 9 утра зарядка", "05.01.2027 09:00 | зарядка"},
    {"by 15", kMon, "к 15 отчёт", "04.01.2027 15:00 | отчёт"},
    {"at 24 is midnight", kMon, "завтра в 24 салют", "05.01.2027 00:00 | салют"},
    {"the time gone today with no day is tomorrow's", "04.01.2027 16:00", "в 15:30 врач",
     "05.01.2027 15:30 | врач"},
    {"this very minute is gone", "04.01.2027 15:30", "в 15:30 врач", "05.01.2027 15:30 | врач"},
    // spans
    {"from 10 to 12", kMon, "завтра с 10 до 12 совещание", "05.01.2027 10:00 до 12:00 | совещание"},
    {"from 10:00 to 11:30", kMon, "завтра с 10:00 до 11:30 совещание",
     "05.01.2027 10:00 до 11:30 | совещание"},
    {"en dash range", kMon, "завтра 10–12 семинар", "05.01.2027 10:00 до 12:00 | семинар"},
    {"hyphen range after в", kMon, "завтра в 10-12 семинар", "05.01.2027 10:00 до 12:00 | семинар"},
    {"range with minutes", kMon, "завтра 10:00-11:30 семинар",
     "05.01.2027 10:00 до 11:30 | семинар"},
    {"range with spaced dash", kMon, "завтра 10 — 12 семинар",
     "05.01.2027 10:00 до 12:00 | семинар"},
    {"for two hours", kMon, "завтра в 15 на 2 часа врач", "05.01.2027 15:00 до 17:00 | врач"},
    {"for an hour", kMon, "завтра в 15 на час врач", "05.01.2027 15:00 до 16:00 | врач"},
    {"for half an hour", kMon, "завтра в 15 на полчаса врач", "05.01.2027 15:00 до 15:30 | врач"},
    {"for 45 minutes", kMon, "завтра в 15 на 45 минут врач", "05.01.2027 15:00 до 15:45 | врач"},
    {"until 16:30", kMon, "завтра в 15 до 16:30 врач", "05.01.2027 15:00 до 16:30 | врач"},
    {"end at 5 after a start at 3 is the afternoon's", kMon, "завтра с 3 дня до 5 врач",
     "05.01.2027 15:00 до 17:00 | врач"},
    {"past midnight ends the next day", kMon, "завтра с 22 до 2 дежурство",
     "05.01.2027 22:00 до 02:00 по 06.01.2027 | дежурство"},
    {"whole day", kMon, "завтра весь день конференция", "05.01.2027 весь день | конференция"},
    {"the whole day in another word", kMon, "в пятницу целый день конференция",
     "08.01.2027 весь день | конференция"},
    {"days from the 1st to the 3rd", kMon, "с 1 по 3 февраля отпуск",
     "01.02.2027 весь день по 03.02.2027 | отпуск"},
    {"days already past go to next year", kMon, "с 1 по 3 января отпуск",
     "01.01.2028 весь день по 03.01.2028 | отпуск"},
    // repeats
    {"every day", kMon, "каждый день в 9 утра зарядка", "05.01.2027 09:00 | зарядка | D"},
    {"every day at 9 is at 21:00 when 9:00 has gone", kMon, "каждый день в 9 зарядка",
     "04.01.2027 21:00 | зарядка | D"},
    {"daily", kMon, "ежедневно в 8 утра зарядка", "05.01.2027 08:00 | зарядка | D"},
    {"every other day", kMon, "каждые 2 дня в 20 полив", "04.01.2027 20:00 | полив | D2"},
    {"every week", kMon, "каждую неделю в 18 бассейн", "04.01.2027 18:00 | бассейн | W"},
    {"weekly", kMon, "еженедельно в 18 бассейн", "04.01.2027 18:00 | бассейн | W"},
    {"every two weeks", kMon, "каждые 2 недели в 18 бассейн", "04.01.2027 18:00 | бассейн | W2"},
    {"every monday, today's gone", kMon, "каждый понедельник в 9 утра планёрка",
     "11.01.2027 09:00 | планёрка | W:MO"},
    {"every monday, today's to come", kMon, "каждый понедельник в 11 планёрка",
     "04.01.2027 11:00 | планёрка | W:MO"},
    {"every wednesday", kMon, "каждую среду в 19 хор", "06.01.2027 19:00 | хор | W:WE"},
    {"on tuesdays", kMon, "по вторникам в 19 йога", "05.01.2027 19:00 | йога | W:TU"},
    {"on tuesdays and thursdays", kMon, "по вторникам и четвергам в 19 йога",
     "05.01.2027 19:00 | йога | W:TU:TH"},
    {"on working days", kMon, "по будням в 8 утра зарядка",
     "05.01.2027 08:00 | зарядка | W:MO:TU:WE:TH:FR"},
    {"on working days still to come today", kMon, "по будням в 12 обед",
     "04.01.2027 12:00 | обед | W:MO:TU:WE:TH:FR"},
    {"on weekends", kMon, "по выходным в 10 утра бег", "09.01.2027 10:00 | бег | W:SA:SU"},
    {"every month", kMon, "каждый месяц 5-го в 10 аренда", "05.01.2027 10:00 | аренда | M"},
    {"monthly", kMon, "ежемесячно 20 числа отчёт", "20.01.2027 весь день | отчёт | M"},
    {"every 5th", kMon, "каждое 5-е число аренда", "05.01.2027 весь день | аренда | M"},
    {"every 15th at 12", kMon, "каждое 15 число в 12 налог", "15.01.2027 12:00 | налог | M"},
    {"every 3rd, gone this month", kMon, "каждое 3-е число аренда",
     "03.02.2027 весь день | аренда | M"},
    {"every year", kMon, "каждый год 14 февраля подарок", "14.02.2027 весь день | подарок | Y"},
    {"yearly", kMon, "ежегодно 8 марта в 10 цветы", "08.03.2027 10:00 | цветы | Y"},
    {"a repeat on a named day adds that weekday", kMon, "по вторникам с 7 января в 19 йога",
     "07.01.2027 19:00 | йога | W:TU:TH"},
    // not times
    {"an emergency number", kMon, "позвонить 112", "? | позвонить 112"},
    {"a room number", kMon, "комната 15", "? | комната 15"},
    {"a room number with a time", kMon, "комната 15 в 16", "04.01.2027 16:00 | комната 15"},
    {"a number with a day", kMon, "позвонить 112 завтра", "05.01.2027 весь день | позвонить 112"},
    {"a quantity", kMon, "купить 2 литра молока", "? | купить 2 литра молока"},
    {"a price", kMon, "цена 15.30", "? | цена 15.30"},
    {"a length is not a start", kMon, "2 часа тренировки", "? | 2 часа тренировки"},
    {"a house number", kMon, "дом 5 корпус 2", "? | дом 5 корпус 2"},
    {"a big number after в", kMon, "в 112 позвонить", "? | в 112 позвонить"},
    {"a year alone", kMon, "отчёт 2027", "? | отчёт 2027"},
    {"a measure", kMon, "труба 1.5 метра", "? | труба 1.5 метра"},
    {"plain words", kMon, "купить хлеб", "? | купить хлеб"},
    {"nothing at all", kMon, "", "? | "},
    {"blanks", kMon, "   ", "? | "},
    // days that do not exist
    {"31 February", kMon, "31 февраля врач", "! Такой даты нет: «31 февраля»"},
    {"30 February", kMon, "30 фев врач", "! Такой даты нет: «30 фев»"},
    {"31 April", kMon, "31 апреля врач", "! Такой даты нет: «31 апреля»"},
    {"dotted 30.02", kMon, "30.02 врач", "! Такой даты нет: «30.02»"},
    {"29 February of a common year", kMon, "29.02.2027 врач", "! Такой даты нет: «29.02.2027»"},
    {"29 February with year in words", kMon, "29 февраля 2027 врач",
     "! Такой даты нет: «29 февраля 2027»"},
    {"day 0", kMon, "0 января врач", "! Такой даты нет: «0 января»"},
    {"past the year 9999 in years", kMon, "через 10000 лет врач",
     "! Такой даты нет: «через 10000 лет»"},
    {"past the year 9999 in days", kMon, "через 9999999 дней врач",
     "! Такой даты нет: «через 9999999 дней»"},
    {"past the year 9999 in years said with г.", kMon, "через 199999 г. врач",
     "! Такой даты нет: «через 199999 г.»"},
    {"the last year a record holds", kMon, "через 7972 года врач", "04.01.9999 весь день | врач"},
    {"31 June in a span", kMon, "с 1 по 31 июня отпуск", "! Такой даты нет: «31 июня»"},
    {"29 February without a year is the next leap year's", kMon, "29 февраля праздник",
     "29.02.2028 весь день | праздник"},
    // the turn of a year
    {"tomorrow is new year's day", "31.12.2026 23:30", "завтра в 10 врач",
     "01.01.2027 10:00 | врач"},
    {"a time gone on new year's eve", "31.12.2026 23:30", "в 23 салют", "01.01.2027 23:00 | салют"},
    {"in an hour over the year", "31.12.2026 23:30", "через час звонок",
     "01.01.2027 00:30 | звонок"},
    {"in two days over the year", "31.12.2026 23:30", "через 2 дня отчёт",
     "02.01.2027 весь день | отчёт"},
    {"january named in december", "31.12.2026 23:30", "5 января врач",
     "05.01.2027 весь день | врач"},
    {"december gone is next year's", "31.12.2026 23:30", "30 декабря итоги",
     "30.12.2027 весь день | итоги"},
    {"friday over the year", "31.12.2026 23:30", "в пятницу в 12 обед", "01.01.2027 12:00 | обед"},
    {"a month from december", "15.12.2026 12:00", "через месяц врач",
     "15.01.2027 весь день | врач"},
    {"the 5th from late december", "31.12.2026 23:30", "5-го стрижка",
     "05.01.2027 весь день | стрижка"},
    {"midnight on new year's eve", "31.12.2026 20:00", "в полночь салют",
     "01.01.2027 00:00 | салют"},
    // a leap day
    {"tomorrow is the leap day", "28.02.2028 12:00", "завтра в 10 врач", "29.02.2028 10:00 | врач"},
    {"two days past the leap day", "28.02.2028 12:00", "через 2 дня отчёт",
     "01.03.2028 весь день | отчёт"},
    {"the leap day named", "28.02.2028 12:00", "29 февраля в 10 врач", "29.02.2028 10:00 | врач"},
    {"a year from the leap day", "29.02.2028 12:00", "через год годовщина",
     "28.02.2029 весь день | годовщина"},
    {"a month from 31 January, leap year", "31.01.2028 12:00", "через месяц отчёт",
     "29.02.2028 весь день | отчёт"},
    {"a month from 31 January, common year", "31.01.2027 12:00", "через месяц отчёт",
     "28.02.2027 весь день | отчёт"},
    {"the 29th in February of a leap year", "10.02.2028 12:00", "29-го взносы",
     "29.02.2028 весь день | взносы"},
    {"the 30th skips February", "10.02.2028 12:00", "30-го взносы",
     "30.03.2028 весь день | взносы"},
    // the change of summer time (wall-clock hours, as every record keeps them)
    {"hours over the spring change", "27.03.2027 23:30", "через 3 часа звонок",
     "28.03.2027 02:30 | звонок"},
    {"tomorrow at the spring change", "27.03.2027 12:00", "завтра в 2:30 ночи звонок",
     "28.03.2027 02:30 | звонок"},
    {"hours over the autumn change", "30.10.2027 23:00", "через 4 часа звонок",
     "31.10.2027 03:00 | звонок"},
    {"tomorrow at the autumn change", "30.10.2027 12:00", "завтра в 2:30 ночи звонок",
     "31.10.2027 02:30 | звонок"},
    // letters and punctuation
    {"capitals", kMon, "ЗАВТРА В 15 ВРАЧ", "05.01.2027 15:00 | ВРАЧ"},
    {"mixed case", kMon, "Завтра в 15 Врач Петров", "05.01.2027 15:00 | Врач Петров"},
    {"ё and е alike", kMon, "в четвёрг врач", "07.01.2027 весь день | врач"},
    {"ё in the theme stays", kMon, "завтра ёлка", "05.01.2027 весь день | ёлка"},
    {"the part of the day said after the hour", kMon, "завтра в 7 вечером кино",
     "05.01.2027 19:00 | кино"},
    {"morning said apart", kMon, "утром в 8 завтра пробежка", "05.01.2027 08:00 | пробежка"},
    {"a one-digit month after a dot is no date", kMon, "доза 2.5 мл", "? | доза 2.5 мл"},
    {"ё in next", kMon, "в следующий четверг врач", "14.01.2027 весь день | врач"},
    {"commas around the words read", kMon, "врач, завтра, в 15", "05.01.2027 15:00 | врач"},
    {"a comma inside the theme stays", kMon, "купить хлеб, молоко завтра",
     "05.01.2027 весь день | купить хлеб, молоко"},
    {"blanks around are trimmed", kMon, "   завтра   в 15   врач  ", "05.01.2027 15:00 | врач"},
    {"the day in the middle", kMon, "позвонить маме завтра вечером в 7",
     "05.01.2027 19:00 | позвонить маме"},
    {"a second line is the content", kMon, "завтра в 15 врач\nвзять полис",
     "05.01.2027 15:00 | врач"},
    {"a second day named stays in the theme", kMon, "завтра врач сегодня",
     "05.01.2027 весь день | врач сегодня"},
};

// Holds no state of its own; it ties the row type to the suite so that each phrase runs as a
// separate test, and a row that fails leaves the others running.
class QuickPhraseTable : public ::testing::TestWithParam<PhraseRow> {};

TEST_P(QuickPhraseTable, ReadsAsMeant) {
    const PhraseRow& row = GetParam();
    // The phrase goes into the message because the row's name describes the case in English and
    // does not quote what was typed.
    EXPECT_EQ(read(row.phrase, row.now), row.read) << row.phrase;
}

// The last argument makes the name of each test from its row. GoogleTest refuses two tests of one
// name within an instantiation, so a new row needs a name that stays distinct.
INSTANTIATE_TEST_SUITE_P(Phrases, QuickPhraseTable, ::testing::ValuesIn(kRows), test::RowName{});

// Every way of naming a day with every way of naming a time, in four orders around the theme:
// the words are read wherever they stand.
TEST(QuickPhraseOrder, EveryDayWithEveryTimeInAnyOrder) {
    // A piece of a phrase and the piece of the result it must turn into. Days and times are listed
    // apart, since neither reading may depend on the other.
    struct Part {
        const char* text;
        const char* read;
    };
    // Every day here comes after Monday 04.01.2027, the now of this test. No time can be gone
    // already, so the expected day never moves, whichever time it is paired with.
    const Part days[] = {{"завтра", "05.01.2027"},       {"послезавтра", "06.01.2027"},
                         {"в четверг", "07.01.2027"},    {"5 января", "05.01.2027"},
                         {"05.01.2027", "05.01.2027"},   {"5/1", "05.01.2027"},
                         {"через 3 дня", "07.01.2027"},  {"в следующий вторник", "12.01.2027"},
                         {"12 февраля", "12.02.2027"},   {"5-го", "05.01.2027"},
                         {"через неделю", "11.01.2027"}, {"в субботу", "09.01.2027"}};
    // Each time means one hour only: it is 12 or later, or it names its part of the day. That lets
    // the same expected clock text serve for all the days, with no choice between morning and
    // afternoon.
    const Part times[] = {{"в 15", "15:00"},           {"в 15:30", "15:30"},
                          {"в 15.30", "15:30"},        {"в 9 утра", "09:00"},
                          {"в 3 часа дня", "15:00"},   {"в 7 вечера", "19:00"},
                          {"в 2 ночи", "02:00"},       {"в полдень", "12:00"},
                          {"в два часа дня", "14:00"}, {"в 23:59", "23:59"}};
    int rows = 0;
    for (const Part& day : days) {
        for (const Part& time : times) {
            // The theme has no word that could be a day or a time, so it must come back whole from
            // each order.
            const std::string d = day.text, t = time.text, theme = "врач Иванов";
            // The third order puts the theme between time and day, so both must be found without
            // standing side by side, and what is left must still join to a clean theme with no
            // stray blanks or prepositions.
            const std::string phrases[] = {d + " " + t + " " + theme, theme + " " + d + " " + t,
                                           t + " " + theme + " " + d, t + " " + d + " " + theme};
            // One expected text serves all four orders. It has no end and no rule, so a word taken
            // for a span or a repeat fails the comparison as well.
            const std::string expected = std::string(day.read) + " " + time.read + " | " + theme;
            for (const std::string& phrase : phrases) {
                // EXPECT and not ASSERT, so the loops run on after a failure and the count below
                // stays right.
                EXPECT_EQ(read(phrase.c_str(), kMon), expected) << phrase;
                ++rows;
            }
        }
    }
    // 12 days by 10 times by 4 orders. A day or time added to the lists changes this number too:
    // one more day makes 13 * 10 * 4 = 520.
    EXPECT_EQ(rows, 480);
}

TEST(QuickPhraseContent, LinesAfterTheFirstAreTheContentWithCrLf) {
    // The phrase mixes both kinds of line break on purpose: CR LF after the first line and a bare
    // LF after the second. The break that ends the first line belongs to neither part, and the one
    // inside the content comes out as CR LF.
    const QuickPhrase q =
        ParseQuickPhrase(Cp1251FromUtf8("завтра в 15 врач\r\nвзять полис\nи карту"), at(kMon));
    EXPECT_EQ(Utf8FromCp1251(q.content), "взять полис\r\nи карту");
    // The CR before the first LF must not stay at the end of the theme, where it would be hard to
    // notice on a screen.
    EXPECT_EQ(Utf8FromCp1251(q.theme), "врач");
}

// Like PhraseRow, but with the line shown to the user in place of the compact test text, so
// wording and punctuation are compared too.
struct PreviewRow {
    const char* name;
    const char* now;
    const char* phrase;
    const char* preview;
};

// The brackets tell what was chosen for the user. "в 3" at 10:00 says 15:00 and not 03:00, and a
// date without a time says that it became a whole day, while a whole day asked for in words gets
// no such note. Two notes share one pair of brackets with a semicolon between them, as in the row
// for 3 January. A monthly repeat adds the day of the month it falls on.
const PreviewRow kPreviews[] = {
    {"a plain event", kMon, "завтра в 15 врач", "Вт 05.01.2027 15:00 — врач"},
    {"an end", kMon, "завтра в 15 до 16:30 врач", "Вт 05.01.2027 15:00 до 16:30 — врач"},
    {"a whole day", kMon, "завтра весь день конференция", "Вт 05.01.2027 весь день — конференция"},
    {"a date with no time says it took the whole day", kMon, "5 января врач",
     "Вт 05.01.2027 весь день — врач (без времени — весь день)"},
    {"a repeat", kMon, "каждую неделю в 18 бассейн",
     "Пн 04.01.2027 18:00 — бассейн, каждую неделю"},
    {"weekdays of a repeat", kMon, "по вторникам и четвергам в 19 йога",
     "Вт 05.01.2027 19:00 — йога, по вторникам и четвергам"},
    {"working days", kMon, "по будням в 12 обед", "Пн 04.01.2027 12:00 — обед, по будням"},
    {"a monthly repeat says its day", kMon, "каждое 5-е число в 10 аренда",
     "Вт 05.01.2027 10:00 — аренда, каждый месяц, 5-го числа"},
    {"a time gone today", "04.01.2027 16:00", "в 15:30 врач",
     "Вт 05.01.2027 15:30 — врач (завтра: 15:30 сегодня уже прошло)"},
    {"the afternoon hour taken", kMon, "в 3 звонок",
     "Пн 04.01.2027 15:00 — звонок (15:00, а не 03:00)"},
    {"the morning hour taken", kMon, "в 11 звонок",
     "Пн 04.01.2027 11:00 — звонок (11:00, а не 23:00)"},
    {"next year said", kMon, "3 января встреча",
     "Пн 03.01.2028 весь день — встреча (в 2028 году; без времени — весь день)"},
    {"a span of days", kMon, "с 1 по 3 февраля отпуск",
     "Пн 01.02.2027 – Ср 03.02.2027 весь день — отпуск"},
    {"no theme", kMon, "завтра в 15", "Вт 05.01.2027 15:00 — (без темы)"},
    {"nothing understood", kMon, "позвонить 112",
     "Дата и время не поняты: Enter откроет редактор с темой «позвонить 112»"},
    {"a day that does not exist", kMon, "31 февраля врач", "Такой даты нет: «31 февраля»"},
};

// A suite of its own, because a parameterised fixture takes one row type and these rows are
// PreviewRow.
class QuickPreviewTable : public ::testing::TestWithParam<PreviewRow> {};

TEST_P(QuickPreviewTable, SaysWhatWillBeAdded) {
    const PreviewRow& row = GetParam();
    // The preview is given the parsed phrase but not now. Whatever its notes need, such as that
    // 15:30 had gone today, must already be in the result of ParseQuickPhrase. The returned line
    // is compared with the UTF-8 literal as it is, with no conversion.
    EXPECT_EQ(QuickPreview(ParseQuickPhrase(Cp1251FromUtf8(row.phrase), at(row.now))), row.preview);
}

INSTANTIATE_TEST_SUITE_P(Previews, QuickPreviewTable, ::testing::ValuesIn(kPreviews),
                         test::RowName{});

// Follows one phrase through the whole path: text to phrase, phrase to editor fields, fields to a
// record. The same now is used at each step, so the event cannot become past between them.
TEST(QuickFields, WhatWasUnderstoodFillsTheEditorAndPassesItsOk) {
    const Moment now = at(kMon);
    const QuickPhrase q = ParseQuickPhrase(Cp1251FromUtf8("завтра в 15 врач"), now);
    const EditorFields fields = QuickFields(q, now);
    // The fields are texts in the order day, month, year, hour, minute, theme, content. Numbers
    // keep their leading zero, the theme stays in Windows-1251, and the content is empty as the
    // phrase has one line.
    EXPECT_EQ(fields, (EditorFields{"05", "01", "2027", "15", "00", Cp1251FromUtf8("врач"), ""}));
    const OkOutcome ok = CheckFields(fields, now);
    // ASSERT stops here on a refusal, since the record below is worth comparing only when the
    // fields were accepted.
    ASSERT_TRUE(ok.accepted);
    // Five blanks stand between date, time and theme, and "$$" parts the theme from the content,
    // so a record without content ends with it.
    EXPECT_EQ(Utf8FromCp1251(ok.record), "05.01.2027     15:00     врач$$");
}

// The phrase names today with now at 10:00, so the start at 00:00 is ten hours gone. The check
// looks at the start alone and makes no exception for a whole day.
TEST(QuickFields, AWholeDayStartsAtMidnightSoTodaysIsAlreadyPast) {
    const Moment now = at(kMon);
    const QuickPhrase q = ParseQuickPhrase(Cp1251FromUtf8("сегодня весь день конференция"), now);
    const EditorFields fields = QuickFields(q, now);
    EXPECT_EQ(fields.hour + ":" + fields.minute, "00:00");
    // The refusal is the editor's usual one for a past event, compared by its constant so that a
    // new wording does not break the test.
    EXPECT_EQ(CheckFields(fields, now).message, kEventPastMessage);
}

// When nothing is understood the editor opens as it does for a plain add, and the words typed are
// kept as the theme.
TEST(QuickFields, APhraseNotUnderstoodGivesThePresetWithTheTheme) {
    const Moment now = at(kMon);
    const QuickPhrase q = ParseQuickPhrase(Cp1251FromUtf8("позвонить 112"), now);
    // The expected fields start from AddPreset and differ from it in the theme alone. Comparing
    // the whole structure shows that the number 112 got into none of the date or time fields.
    EditorFields expected = AddPreset(now);
    expected.theme = Cp1251FromUtf8("позвонить 112");
    EXPECT_EQ(QuickFields(q, now), expected);
}

// Input of odd bytes and great length has to end in an ordinary result. Nothing is asked here
// about how a strange phrase reads, only that it is read without an exception and not taken for a
// date.
TEST(QuickPhraseBytes, AnyBytesOfAnyLengthAreRead) {
    std::string all;
    // The counter is an int because a byte could not reach 256 and the loop would not end. The
    // text holds the zero byte as well, which std::string keeps like any other.
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    const Moment now = at(kMon);
    EXPECT_NO_THROW(ParseQuickPhrase(all, now));
    // A hundred thousand digits are far more than any built-in integer holds, so the number has to
    // be turned down as a time or date and not wrapped round to a small one that looks like an
    // hour.
    const std::string digits(100000, '9');
    EXPECT_FALSE(ParseQuickPhrase(digits, now).understood);
    // The same with a dot in the middle, which has the shape of a dotted day and month as well as
    // of an hour with minutes; neither side may pass for one.
    const std::string dots = std::string(50000, '1') + "." + std::string(50000, '2');
    EXPECT_FALSE(ParseQuickPhrase(dots, now).understood);
    std::string many;
    // Five thousand days and times in one phrase: the first of each counts, as with a second day
    // named in the table, and the rest must not move the date or the hour.
    for (int i = 0; i < 5000; ++i) {
        many += Cp1251FromUtf8("завтра в 15 ");
    }
    const QuickPhrase q = ParseQuickPhrase(many, now);
    // The first 16 characters are the date (10), a blank and the time (5), all of one byte in
    // UTF-8, so the cut falls between letters. The long rest of the text is left out of the
    // comparison.
    EXPECT_EQ(described(q).substr(0, 16), "05.01.2027 15:00");
}

}  // namespace
}  // namespace orvenda
