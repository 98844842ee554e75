/*
 * Reads a short Russian phrase in Windows-1251, such as "врач завтра в 10", into a date, times, a
 * repeat and a theme, then words the result as a UTF-8 preview line or as editor fields. tokenize
 * cuts the first line into tokens by a vocabulary, and Reader tries its patterns at one token
 * after another, storing what the words say without yet fixing a day. The byte ranges it has read
 * are cut out, and what is left becomes the theme. ParseQuickPhrase then settles the day, next the
 * hour, next the end, in that order, because each step needs the one before. Guesses made on the
 * way are collected as notes that the preview shows.
 */
#include "core/QuickPhrase.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "core/Cp1251Text.h"

namespace orvenda {
namespace {

using namespace std::chrono;

// The part a word plays in a phrase. A word outside the vocabulary still makes a token of kind
// None, so patterns, which look at neighbouring tokens, do not match across it: in "в кабинет 10"
// the "в" and the 10 stay apart.
enum class K {
    None,
    Num,       // digits, maybe with "." ":" "/" between groups
    Dash,      // "-", "–", "—" standing alone
    Relative,  // сегодня 0, завтра 1, послезавтра 2
    Weekday,   // value 0 Monday ... 6 Sunday
    Weekdays,  // по вторникам: value the weekday
    Workdays,  // будням
    Weekends,  // выходным
    Month,     // января ... декабря: value 1..12
    NumWord,   // два, пять ...
    Unit,      // value: kDay ... kMinute
    Dnya,      // "дня": of the afternoon or days
    Morning,
    Evening,
    Night,
    DayPart,  // утром 1, днем 2, вечером 3, ночью 4: the part of the day, said apart
    Noon,
    Midnight,
    HalfHour,  // полчаса
    At,        // в, во, к
    From,      // с, со
    Until,     // до
    Po,        // по
    On,        // на
    After,     // через
    Next,      // следующий
    Every,     // каждый
    Adverb,    // ежедневно ...: value the frequency
    Whole,     // весь, целый
    Chislo,    // число, числа
    YearWord,  // года, год, г
    And,       // и
};

// A plain enum, so that its values convert to the int kept in Lex::value and Tok::value without a
// cast.
enum Unit { kDay, kWeek, kMonth, kYear, kHour, kMinute };

// What value means depends on kind: days from today, a weekday, a month, a count or a Unit.
struct Lex {
    K kind = K::None;
    int value = 0;
};

// Words as lowered Windows-1251 bytes.
const std::unordered_map<std::string, Lex>& vocabulary() {
    // Built once, at the first call, and shared by later ones.
    static const std::unordered_map<std::string, Lex> words = [] {
        std::unordered_map<std::string, Lex> w;
        // Looked-up words come from lowered(), but the entries are stored as written. A new one
        // must therefore be in small letters and spelled with "е" for "ё", as "трех" and "днем"
        // are, or it will not be found. The same word added twice keeps the later meaning.
        const auto add = [&](const char* utf8, K kind, int value = 0) {
            w[Cp1251FromUtf8(utf8)] = Lex{kind, value};
        };
        add("сегодня", K::Relative, 0);
        add("завтра", K::Relative, 1);
        add("послезавтра", K::Relative, 2);
        const char* const weekdays[7][3] = {
            {"понедельник", "пн", ""}, {"вторник", "вт", ""},        {"среда", "среду", "ср"},
            {"четверг", "чт", ""},     {"пятница", "пятницу", "пт"}, {"суббота", "субботу", "сб"},
            {"воскресенье", "вс", ""}};
        for (int d = 0; d < 7; ++d) {
            for (const char* form : weekdays[d]) {
                // The empty strings just fill the rows up to equal length.
                if (*form != 0) {
                    add(form, K::Weekday, d);
                }
            }
        }
        const char* const plurals[7] = {"понедельникам", "вторникам", "средам",      "четвергам",
                                        "пятницам",      "субботам",  "воскресеньям"};
        for (int d = 0; d < 7; ++d) {
            add(plurals[d], K::Weekdays, d);
        }
        add("будням", K::Workdays);
        add("будним", K::Workdays);
        add("выходным", K::Weekends);
        const char* const months[12][4] = {{"января", "янв", "январь", ""},
                                           {"февраля", "фев", "февр", "февраль"},
                                           {"марта", "мар", "март", ""},
                                           {"апреля", "апр", "апрель", ""},
                                           {"мая", "май", "", ""},
                                           {"июня", "июн", "июнь", ""},
                                           {"июля", "июл", "июль", ""},
                                           {"августа", "авг", "август", ""},
                                           {"сентября", "сен", "сент", "сентябрь"},
                                           {"октября", "окт", "октябрь", ""},
                                           {"ноября", "ноя", "нояб", "ноябрь"},
                                           {"декабря", "дек", "декабрь", ""}};
        for (int m = 0; m < 12; ++m) {
            for (const char* form : months[m]) {
                if (*form != 0) {
                    add(form, K::Month, m + 1);
                }
            }
        }
        // Tens with units after them, such as "двадцать пять", need no entry: tokenize adds the
        // two words together.
        const std::pair<const char*, int> numbers[] = {
            {"ноль", 0},         {"один", 1},         {"одна", 1},        {"одну", 1},
            {"одного", 1},       {"два", 2},          {"две", 2},         {"двух", 2},
            {"три", 3},          {"трех", 3},         {"четыре", 4},      {"четырех", 4},
            {"пять", 5},         {"пяти", 5},         {"шесть", 6},       {"шести", 6},
            {"семь", 7},         {"семи", 7},         {"восемь", 8},      {"восьми", 8},
            {"девять", 9},       {"девяти", 9},       {"десять", 10},     {"десяти", 10},
            {"одиннадцать", 11}, {"одиннадцати", 11}, {"двенадцать", 12}, {"двенадцати", 12},
            {"пятнадцать", 15},  {"пятнадцати", 15},  {"двадцать", 20},   {"двадцати", 20},
            {"тридцать", 30},    {"тридцати", 30},    {"сорок", 40},      {"сорока", 40},
            {"пятьдесят", 50},   {"пятидесяти", 50}};
        for (const auto& [word, value] : numbers) {
            add(word, K::NumWord, value);
        }
        for (const char* form : {"день", "дней"}) {
            add(form, K::Unit, kDay);
        }
        // Kept out of the Unit words because its neighbours decide: timeAt takes "в 3 дня" as
        // 15:00, while the readings after "через" and "каждые" take it as days.
        add("дня", K::Dnya);
        for (const char* form : {"неделю", "недели", "недель", "неделя"}) {
            add(form, K::Unit, kWeek);
        }
        for (const char* form : {"месяц", "месяца", "месяцев"}) {
            add(form, K::Unit, kMonth);
        }
        // "год" and "года" are YearWord instead, since they also follow a year number, as in "5
        // января 2027 года"; the readings that want a length in years test for both kinds.
        for (const char* form : {"лет"}) {
            add(form, K::Unit, kYear);
        }
        for (const char* form : {"час", "часа", "часов", "ч"}) {
            add(form, K::Unit, kHour);
        }
        for (const char* form : {"минут", "минуты", "минуту", "мин"}) {
            add(form, K::Unit, kMinute);
        }
        add("утра", K::Morning);
        add("вечера", K::Evening);
        add("ночи", K::Night);
        // The values are the part numbers that inPartOfDay takes and that timeAt uses as its
        // qualifier.
        add("утром", K::DayPart, 1);
        add("днем", K::DayPart, 2);
        add("вечером", K::DayPart, 3);
        add("ночью", K::DayPart, 4);
        add("полдень", K::Noon);
        add("полночь", K::Midnight);
        add("полчаса", K::HalfHour);
        add("в", K::At);
        add("во", K::At);
        add("к", K::At);
        add("с", K::From);
        add("со", K::From);
        add("до", K::Until);
        add("по", K::Po);
        add("на", K::On);
        add("через", K::After);
        for (const char* form : {"следующий", "следующую", "следующее", "следующей", "следующем",
                                 "будущий", "будущую", "будущее"}) {
            add(form, K::Next);
        }
        for (const char* form :
             {"каждый", "каждую", "каждое", "каждые", "каждого", "каждой", "каждом"}) {
            add(form, K::Every);
        }
        add("ежедневно", K::Adverb, static_cast<int>(RepeatFrequency::Daily));
        add("еженедельно", K::Adverb, static_cast<int>(RepeatFrequency::Weekly));
        add("ежемесячно", K::Adverb, static_cast<int>(RepeatFrequency::Monthly));
        add("ежегодно", K::Adverb, static_cast<int>(RepeatFrequency::Yearly));
        add("весь", K::Whole);
        add("целый", K::Whole);
        add("число", K::Chislo);
        add("числа", K::Chislo);
        add("года", K::YearWord);
        add("год", K::YearWord);
        add("г", K::YearWord);
        add("и", K::And);
        return w;
    }();
    return words;
}

// In Windows-1251 these two letters lie outside the run 0xC0..0xFF that holds the rest of the
// Russian alphabet, so range tests miss them and they are handled by name.
constexpr unsigned char kYo = 0xB8, kYoUpper = 0xA8, kYe = 0xE5;

// Works on bytes and does not depend on the locale. Capital and small Russian letters are 32 apart
// here as Latin ones are: 0xC0 becomes 0xE0. Both forms of "ё" fold into "е", so "трёх" and "трех"
// meet in one vocabulary entry.
unsigned char lowered(unsigned char b) {
    if (b >= 'A' && b <= 'Z') {
        return static_cast<unsigned char>(b + 32);
    }
    if (b >= 0xC0 && b <= 0xDF) {
        return static_cast<unsigned char>(b + 32);
    }
    if (b == kYo || b == kYoUpper) {
        return kYe;
    }
    return b;
}

// The hour said with "утра" (1), "дня" (2), "вечера" (3) or "ночи" (4), on the 24-hour clock.
int inPartOfDay(int hour, int part) {
    // Hours already on the 24-hour clock pass unchanged: with part 3, 7 gives 19 and 19 stays 19.
    // Part 0, nothing said, falls to the default and changes nothing.
    switch (part) {
        case 2:
        case 3:
            return hour < 12 ? hour + 12 : hour;
        case 4:
            // Night lies on both sides of midnight: "12 ночи" is 0, "11 ночи" is 23, but "2 ночи"
            // stays 2.
            return hour == 12 ? 0 : (hour >= 9 && hour <= 11 ? hour + 12 : hour);
        default:
            return hour;
    }
}

// Bytes that are neither letter, digit nor dash end a word and make no token.
bool isLetter(unsigned char b) {
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b >= 0xC0 || b == kYo ||
           b == kYoUpper;
}
bool isDigit(unsigned char b) {
    return b >= '0' && b <= '9';
}
bool isDash(unsigned char b) {
    // 0x96 and 0x97 are the en dash and the em dash of Windows-1251.
    return b == '-' || b == 0x96 || b == 0x97;
}
bool isBlank(unsigned char b) {
    // 0xA0 is the no-break space, which text pasted from elsewhere may hold.
    return b == ' ' || b == '\t' || b == 0xA0;
}

// begin and end are a half-open byte range of the line, later used both to cut the theme and to
// quote the words in a refusal. The number fields from n on are filled for kind Num; a number word
// has its number in value.
struct Tok {
    std::size_t begin = 0, end = 0;  // bytes of the phrase
    K kind = K::None;
    int value = 0;
    int n[3] = {0, 0, 0};  // a number's groups
    int parts = 0;
    int digits0 = 0;  // digits of the first group
    int digits1 = 0;  // and of the second
    char sep = 0;
    bool ordinal = false;  // "5-го", "5-е"
};

constexpr int kBigNumber = 10000000;  // longer digit runs read as this: past any day or time

// Goes through the line once, left to right, so the tokens are in text order and do not overlap.
// Commas and other punctuation leave no trace among them, which lets "по вторникам, четвергам" be
// matched as neighbours; themeOf finds them again in the line itself.
std::vector<Tok> tokenize(std::string_view s) {
    std::vector<Tok> toks;
    const auto& words = vocabulary();
    std::string word;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (isDigit(b)) {
            Tok t;
            t.kind = K::Num;
            t.begin = i;
            for (;;) {
                long long v = 0;
                int count = 0;
                while (i < s.size() && isDigit(static_cast<unsigned char>(s[i]))) {
                    // Digits past the limit are still counted and skipped but no longer added, so
                    // v stays below 100000000 however long the run is, and the cast to int below
                    // cannot overflow.
                    if (v < kBigNumber) {
                        v = v * 10 + (s[i] - '0');
                    }
                    ++i;
                    ++count;
                }
                if (t.parts == 0) {
                    t.digits0 = count;
                } else if (t.parts == 1) {
                    t.digits1 = count;
                }
                t.n[t.parts++] = static_cast<int>(v < kBigNumber ? v : kBigNumber);
                // The first test keeps parts within the three places of n. The second keeps s[i +
                // 1] readable: a separator joins groups when a digit follows it, so the full stop
                // in "в 10." stays outside the number.
                if (t.parts == 3 || i + 1 >= s.size()) {
                    break;
                }
                const char c = s[i];
                // One separator for the whole number: "05.01.2027" is a single token, while
                // "10:30.15" ends after 10:30 and the 15 starts another.
                if ((c == '.' || c == ':' || c == '/') && (t.sep == 0 || t.sep == c) &&
                    isDigit(static_cast<unsigned char>(s[i + 1]))) {
                    t.sep = c;
                    ++i;
                    continue;
                }
                break;
            }
            // "5-го", "5-е", "5го": an ordinal ending joined to the number.
            std::size_t j = i;
            // Looks ahead with j and k and moves i only when an ending matches. Otherwise the dash
            // and the letters are read again as tokens of their own: in "10ч" the "ч" must come
            // out as the hour word.
            if (j < s.size() && isDash(static_cast<unsigned char>(s[j]))) {
                ++j;
            }
            std::size_t k = j;
            word.clear();
            while (k < s.size() && isLetter(static_cast<unsigned char>(s[k]))) {
                word += static_cast<char>(lowered(static_cast<unsigned char>(s[k])));
                ++k;
            }
            static const std::string endings[] = {Cp1251FromUtf8("го"), Cp1251FromUtf8("е"),
                                                  Cp1251FromUtf8("ое"), Cp1251FromUtf8("ого"),
                                                  Cp1251FromUtf8("й")};
            // Only a number of one group can be an ordinal, so a date or a clock time is not
            // turned into one by letters after it.
            if (t.parts == 1 && !word.empty()) {
                for (const auto& e : endings) {
                    if (word == e) {
                        t.ordinal = true;
                        i = k;
                        break;
                    }
                }
            }
            t.end = i;
            toks.push_back(t);
            continue;
        }
        if (isLetter(b)) {
            Tok t;
            t.begin = i;
            word.clear();
            while (i < s.size() && isLetter(static_cast<unsigned char>(s[i]))) {
                word += static_cast<char>(lowered(static_cast<unsigned char>(s[i])));
                ++i;
            }
            t.end = i;
            if (const auto it = words.find(word); it != words.end()) {
                t.kind = it->second.kind;
                t.value = it->second.value;
            }
            // "12 фев.", "2027 г.": the abbreviation's dot goes with it.
            if ((t.kind == K::Month || t.kind == K::YearWord) && i < s.size() && s[i] == '.') {
                t.end = ++i;
            }
            // "двадцать пять": one number.
            if (t.kind == K::NumWord && !toks.empty() && toks.back().kind == K::NumWord &&
                toks.back().value >= 20 && toks.back().value % 10 == 0 && t.value < 10 &&
                t.value > 0) {
                // 20 and 5 become 25, and the token grows to cover both words. The sum no longer
                // ends in zero, so a third number word starts a new token.
                toks.back().value += t.value;
                toks.back().end = t.end;
                continue;
            }
            toks.push_back(t);
            continue;
        }
        if (isDash(b)) {
            Tok t;
            t.kind = K::Dash;
            t.begin = i;
            t.end = ++i;
            toks.push_back(t);
            continue;
        }
        // Blanks and punctuation.
        ++i;
    }
    return toks;
}

// Knows leap years; month must be 1..12.
int daysIn(int year, int month) {
    return static_cast<int>(static_cast<unsigned>((std::chrono::year{year} / month / last).day()));
}

// sys_days counts from 1 January 1970, which is day 25569 here, the same count as the whole part
// of a Moment. The day is not checked: one past the month's end runs on into the next month, as 30
// February does into March. Callers compare with daysIn where that matters.
std::int32_t dateOf(int y, int m, int d) {
    return static_cast<std::int32_t>(
               sys_days{std::chrono::year{y} / m / d}.time_since_epoch().count()) +
           25569;
}

// The inverse of dateOf.
year_month_day ymdOf(std::int32_t date) {
    return year_month_day{sys_days{days{date - 25569}}};
}

int weekdayOf(std::int32_t date) {
    return WeekdayOf(date);
}

// A day the target month lacks becomes its last one: 31 January plus one month is 28 or 29
// February. The month is counted from 0 during the sum: November is 10, plus 3 is 13, so the year
// grows by 1 and the month is 1 + 1, February. n must not be negative, as / and % round toward
// zero.
std::int32_t addMonths(std::int32_t date, int n) {
    const year_month_day ymd = ymdOf(date);
    int y = static_cast<int>(ymd.year()), m = static_cast<int>(unsigned(ymd.month())) - 1 + n;
    y += m / 12;
    m = m % 12 + 1;
    const int d = std::min(static_cast<int>(unsigned(ymd.day())), daysIn(y, m));
    return dateOf(y, m, d);
}

// How completely the phrase names its day. All but Absolute wait for ParseQuickPhrase, because
// picking the nearest such day may depend on a time that stands later in the phrase.
enum class DateKind { None, Absolute, MonthDay, DayOfMonth, Weekday };

// kind tells which fields hold something: date for Absolute, day and month for MonthDay, day alone
// for DayOfMonth, weekday and next for Weekday. An Absolute date set through setDate leaves day
// and month at 0.
struct DateSpec {
    DateKind kind = DateKind::None;
    std::int32_t date = 0;
    int day = 0, month = 0;
    int weekday = 0;
    bool next = false;  // "следующий": the one after the next
};

// minutes counts from midnight. An ambiguous time keeps the hour as said, so the other choice is
// minutes plus 720.
struct TimeSpec {
    bool known = false;
    int minutes = 0;
    bool ambiguous = false;  // an hour 1..11 that may be the afternoon's
};

// Collects what one line says. The readings for the date, start, length and repeat first test that
// their field is still empty, so the first mention counts and a later one stays in the theme.
// Nothing here depends on the order in which day, time and length are named.
struct Reader {
    std::string_view s;
    std::vector<Tok> t;
    std::vector<std::pair<std::size_t, std::size_t>> cut;  // byte ranges read
    // The moment of typing, with its whole day and its minute of the day split off by
    // ParseQuickPhrase.
    Moment now = 0;
    std::int32_t today = 0;
    int nowMinute = 0;

    DateSpec date;
    DateSpec endDate;  // of "с 1 по 3 февраля"
    TimeSpec start, end;
    std::optional<int> duration;
    std::optional<Moment> relative;  // "через 2 часа"
    bool wholeDay = false;
    int dayPart = 0;  // "вечером" said apart from the hour
    std::optional<RepeatRule> repeat;
    // Once this is set, reading stops and the rest of the phrase is not looked at.
    std::string refusal;

    const Tok* at(std::size_t i) const { return i < t.size() ? &t[i] : nullptr; }
    // False past the last token, which lets the patterns look ahead without checking the length.
    bool is(std::size_t i, K kind) const { return i < t.size() && t[i].kind == kind; }
    // Needs at least one token, to greater than from. The range runs to the end of the last token,
    // so what stands between the tokens is cut too.
    void take(std::size_t from, std::size_t to) {  // tokens from..to-1
        cut.emplace_back(t[from].begin, t[to - 1].end);
    }
    // The words as typed, in UTF-8, to be quoted in a refusal.
    std::string text(std::size_t from, std::size_t to) const {
        return Utf8FromCp1251(s.substr(t[from].begin, t[to - 1].end - t[from].begin));
    }

    // A plain count: digits without separators, or a number word.
    std::optional<int> count(std::size_t i) const {
        // "10:30" and "5-го" are numbers but not counts, so neither can say how many hours or
        // days.
        if (is(i, K::Num) && t[i].parts == 1 && !t[i].ordinal) {
            return t[i].n[0];
        }
        if (is(i, K::NumWord)) {
            return t[i].value;
        }
        return std::nullopt;
    }

    // An hour with its minutes and the words that place it in the day, from i; how many
    // tokens it took (0 for none). bare: no preposition before it, so a lone number is no time.
    std::size_t timeAt(std::size_t i, bool bare, TimeSpec& out) const {
        // out is written only when a time is found, so a caller may try and go on with another
        // pattern.
        if (is(i, K::Noon)) {
            out = {true, 12 * 60, false};
            return 1;
        }
        if (is(i, K::Midnight)) {
            // Minute 0 belongs to the start of a day. With no day named it has already gone by
            // today, so ParseQuickPhrase moves it to tomorrow.
            out = {true, 0, false};
            return 1;
        }
        int hour = -1, minute = 0;
        std::size_t j = i;
        bool colon = false;
        bool hourWord = false;
        if (is(j, K::Num) && t[j].parts == 2 && (t[j].sep == ':' || t[j].sep == '.') &&
            !t[j].ordinal && t[j].digits0 <= 2) {
            if (t[j].n[0] > 23 || t[j].n[1] > 59) {
                return 0;
            }
            if (t[j].sep == '.' && bare) {
                return 0;  // "5.01" standing alone is a date
            }
            hour = t[j].n[0];
            minute = t[j].n[1];
            colon = true;
            ++j;
        } else if (const auto c = count(j)) {
            // 24 is accepted as another name for 0. A number with three or more digits is no hour
            // even when its value is small, as in "007".
            if (*c > 24 || (is(j, K::Num) && t[j].digits0 > 2)) {
                return 0;
            }
            hour = *c == 24 ? 0 : *c;
            ++j;
        } else if (is(j, K::Unit) && t[j].value == kHour && j + 1 < t.size() &&
                   (is(j + 1, K::Dnya) || is(j + 1, K::Night))) {
            hour = 1;  // "в час дня"
            hourWord = true;
            ++j;
        } else {
            return 0;
        }
        // "в 10 часов 30 минут" gives 10:30. The minutes need their own word; in "в 10 часов 30"
        // the 30 is left alone.
        if (!colon && is(j, K::Unit) && t[j].value == kHour) {
            hourWord = true;
            ++j;
            if (const auto m = count(j);
                m && *m < 60 && is(j + 1, K::Unit) && t[j + 1].value == kMinute) {
                minute = *m;
                j += 2;
            }
        }
        int qualifier = 0;
        if (is(j, K::DayPart)) {
            qualifier = t[j].value;
        } else if (is(j, K::Morning)) {
            qualifier = 1;
        } else if (is(j, K::Dnya)) {
            qualifier = 2;
        } else if (is(j, K::Evening)) {
            qualifier = 3;
        } else if (is(j, K::Night)) {
            qualifier = 4;
        }
        // The word must suit the hour: "3 дня" does, "10 дня" does not. One that does not suit is
        // neither applied nor taken, and the hour is judged as if it stood without the word.
        if (qualifier != 0) {
            const bool fits = qualifier == 1   ? hour >= 4 && hour <= 12
                              : qualifier == 2 ? hour >= 12 || (hour >= 1 && hour <= 6)
                              : qualifier == 3 ? (hour >= 4 && hour <= 11) || hour >= 16
                                               : hour <= 5 || hour == 12 || hour >= 21 ||
                                                     (hour >= 9 && hour <= 11);
            if (!fits) {
                qualifier = 0;
            }
        }
        if (qualifier == 0 && bare && !colon && !hourWord) {
            return 0;  // "комната 15" is no time
        }
        if (qualifier == 0 && bare && hourWord && !colon) {
            return 0;  // "2 часа" alone says how long, not when
        }
        // "в 3" and "3:30" may each mean two times of the day; 0, 12 and later hours mean one. The
        // choice needs the current time and is made in ParseQuickPhrase.
        const bool ambiguous = qualifier == 0 && hour >= 1 && hour <= 11;
        hour = inPartOfDay(hour, qualifier);
        // The word for the part of the day is counted as read only now that it has been used.
        if (qualifier != 0) {
            ++j;
        }
        out = {true, hour * 60 + minute, ambiguous};
        return j - i;
    }

    // A day and month (and year) from i: "5 января 2027", "5 янв", "5-го января", "05.01.2027",
    // "5.01", "5/1". Sets the refusal for a day that does not exist.
    std::size_t dateAt(std::size_t i, DateSpec& out) {
        if (!is(i, K::Num)) {
            return 0;
        }
        const Tok& n = t[i];
        if (n.parts == 1 && is(i + 1, K::Month)) {
            const int day = n.n[0], month = t[i + 1].value;
            std::size_t j = i + 2;
            std::optional<int> year;
            // The year must have exactly four digits. In "5 января 10:30" or "5 января 15" the
            // number after the month is left for other readings.
            if (is(j, K::Num) && t[j].parts == 1 && t[j].digits0 == 4 && !t[j].ordinal) {
                year = t[j].n[0];
                ++j;
                if (is(j, K::YearWord)) {
                    ++j;
                }
            }
            return dayMonth(i, j, day, month, year, out);
        }
        if ((n.parts == 2 || n.parts == 3) && (n.sep == '.' || n.sep == '/') && n.digits0 <= 2) {
            std::optional<int> year;
            if (n.parts == 3) {
                // A year of one or two digits is in this century: 27 gives 2027.
                year = n.n[2] < 100 ? 2000 + n.n[2] : n.n[2];
            }
            // Returning 0 and refusing are different answers. "32.01" cannot be a date and stays
            // in the theme, while "30.02" looks like one, gets through here and is refused by
            // dayMonth. With a dot and no year the month needs two digits, so "5.1" is no date but
            // "5/1" is.
            if (n.n[1] < 1 || n.n[1] > 12 || n.n[0] < 1 || n.n[0] > 31 ||
                (n.sep == '.' && n.parts == 2 && n.digits1 != 2) ||
                (year && (*year < 1 || *year > 9999))) {
                return 0;  // no date at all: "15.30" is a price, "1.5" a measure
            }
            return dayMonth(i, i + 1, n.n[0], n.n[1], year, out);
        }
        return 0;
    }

    std::size_t dayMonth(std::size_t i, std::size_t j, int day, int month, std::optional<int> year,
                         DateSpec& out) {
        // Without a year 29 February is let through, since ParseQuickPhrase can look for a leap
        // year; 2001 serves as an ordinary year for the other months.
        const bool exists = day >= 1 && (year ? day <= daysIn(*year, month)
                                              : day <= (month == 2 ? 29 : daysIn(2001, month)));
        if (!exists) {
            refusal = "Такой даты нет: «" + text(i, j) + "»";
            // Reports the tokens as taken although out is untouched; the refusal ends the reading
            // right after.
            return j - i;
        }
        out.kind = year ? DateKind::Absolute : DateKind::MonthDay;
        out.day = day;
        out.month = month;
        if (year) {
            out.date = dateOf(*year, month, day);
        }
        return j - i;
    }

    // Tries to read a repeat at token i, stores it in repeat and tells how many tokens it took. A
    // return of 0 leaves both repeat and date as they were.
    std::size_t repeatAt(std::size_t i) {
        RepeatRule rule;
        if (is(i, K::Adverb)) {
            rule.frequency = static_cast<RepeatFrequency>(t[i].value);
            repeat = rule;
            return 1;
        }
        if (is(i, K::Po) &&
            (is(i + 1, K::Weekdays) || is(i + 1, K::Workdays) || is(i + 1, K::Weekends))) {
            std::size_t j = i + 1;
            // One bit for each weekday, Monday the lowest: 0x1F is Monday to Friday, 0x60 Saturday
            // and Sunday. "по вторникам и четвергам" sets bits 1 and 3, which is 0x0A.
            unsigned bits = 0;
            for (;;) {
                if (is(j, K::Weekdays)) {
                    bits |= 1u << t[j].value;
                } else if (is(j, K::Workdays)) {
                    bits |= 0x1Fu;
                } else if (is(j, K::Weekends)) {
                    bits |= 0x60u;
                } else {
                    break;
                }
                ++j;
                if (is(j, K::Workdays) || is(j, K::Weekends)) {
                    continue;  // "по будним дням"
                }
                if (is(j, K::Unit) && t[j].value == kDay) {
                    ++j;
                }
                // The "и" is taken only when another day follows; otherwise it belongs to the
                // theme. Days may also follow one another directly, as the comma between them is
                // no token.
                if (is(j, K::And) && (is(j + 1, K::Weekdays) || is(j + 1, K::Weekends))) {
                    ++j;
                } else if (!is(j, K::Weekdays)) {
                    break;
                }
            }
            rule.frequency = RepeatFrequency::Weekly;
            rule.weekdays = bits;
            repeat = rule;
            return j - i;
        }
        if (!is(i, K::Every)) {
            return 0;
        }
        std::size_t j = i + 1;
        // A count outside the range is not taken as an interval; the number then has to match one
        // of the patterns below.
        if (const auto n = count(j); n && *n >= 1 && *n <= kMaxRepeatInterval &&
                                     (is(j + 1, K::Unit) || is(j + 1, K::Dnya))) {
            rule.interval = *n;
            ++j;
        }
        if (is(j, K::Unit) || is(j, K::Dnya) || is(j, K::YearWord)) {
            const int unit = is(j, K::Unit) ? t[j].value : is(j, K::Dnya) ? kDay : kYear;
            // Repeats go by days or longer, so "каждый час" is not read as one.
            if (unit == kHour || unit == kMinute) {
                return 0;
            }
            rule.frequency = unit == kDay     ? RepeatFrequency::Daily
                             : unit == kWeek  ? RepeatFrequency::Weekly
                             : unit == kMonth ? RepeatFrequency::Monthly
                                              : RepeatFrequency::Yearly;
            repeat = rule;
            return j + 1 - i;
        }
        if (is(j, K::Weekday)) {
            rule.frequency = RepeatFrequency::Weekly;
            // The date is left open: the search in ParseQuickPhrase finds the first such weekday
            // to come.
            rule.weekdays = 1u << t[j].value;
            repeat = rule;
            return j + 1 - i;
        }
        // "каждое 5-е число", "каждое 5 число"
        if (is(j, K::Num) && t[j].parts == 1 && t[j].n[0] >= 1 && t[j].n[0] <= 31 &&
            (t[j].ordinal || is(j + 1, K::Chislo))) {
            rule.frequency = RepeatFrequency::Monthly;
            repeat = rule;
            // The rule gets no day of the month; the date that starts the series carries it. A
            // date read earlier in the phrase is kept.
            if (date.kind == DateKind::None) {
                date.kind = DateKind::DayOfMonth;
                date.day = t[j].n[0];
            }
            return j + 1 + (is(j + 1, K::Chislo) ? 1 : 0) - i;
        }
        return 0;
    }

    // One reading at token i; how many tokens it took.
    std::size_t readAt(std::size_t i) {
        // From here on the patterns are tried in a fixed order and the first that fits wins. A
        // return of 0 leaves token i in the theme, and the caller goes on with the next one.
        if (!repeat) {
            if (const std::size_t n = repeatAt(i)) {
                return n;
            }
        }
        // "через 3 дня", "через неделю", "через 2 часа", "через полчаса"
        if (is(i, K::After) && date.kind == DateKind::None && !relative) {
            std::size_t j = i + 1;
            // No number means one: "через неделю" is 7 days on.
            int n = 1;
            if (is(j, K::HalfHour) && !start.known) {
                // A Moment counts days, so half an hour is 30 of the 1440 minutes in one.
                relative = now + 30.0 / 1440.0;
                return 2;
            }
            if (const auto c = count(j)) {
                n = *c;
                ++j;
            }
            if (is(j, K::Unit) || is(j, K::Dnya)) {
                const int unit = is(j, K::Dnya) ? kDay : t[j].value;
                // A length in hours counts from now and fixes the time of day, which would
                // contradict a start already read.
                if ((unit == kHour || unit == kMinute) && start.known) {
                    return 0;
                }
                // Digits beyond kBigNumber read as it: far past any day a record holds.
                n = std::min(n, unit == kYear ? 10000 : unit == kMonth ? 120000 : n);
                const std::size_t took = j + 1 - i;
                switch (unit) {
                    case kDay:
                        setDate(today + n);
                        break;
                    case kWeek:
                        setDate(today + 7 * n);
                        break;
                    case kMonth:
                        setDate(addMonths(today, n));
                        break;
                    case kYear:
                        setDate(addMonths(today, 12 * n));
                        break;
                    case kHour:
                        relative = now + n / 24.0;
                        break;
                    default:
                        relative = now + n / 1440.0;
                        break;
                }
                // A day past the year 9999 is none a record can hold.
                const std::int32_t reached =
                    relative ? static_cast<std::int32_t>(std::floor(*relative)) : date.date;
                // The date or moment is already stored, but with the refusal set ParseQuickPhrase
                // returns before using it.
                if (reached > dateOf(9999, 12, 31)) {
                    refusal = "Такой даты нет: «" + text(i, i + took) + "»";
                }
                return took;
            }
            // "через 2 года" also comes here, as "года" is not among the Unit words.
            if (is(j, K::YearWord) && t[j].end - t[j].begin > 1) {  // "через год"
                setDate(addMonths(today, 12 * std::min(n, 10000)));
                if (date.date > dateOf(9999, 12, 31)) {
                    refusal = "Такой даты нет: «" + text(i, j + 1) + "»";
                }
                return j + 1 - i;
            }
            return 0;
        }
        // "с 10 до 12", "с 1 по 3 февраля"
        if (is(i, K::From)) {
            // The order of the three tries matters. Read as a time first, "с 1 по 3 февраля" would
            // become 1:00 to 3:00 and "с 7 января" would become 7:00.
            DateSpec first, last;
            if (date.kind == DateKind::None && is(i + 1, K::Num) && t[i + 1].parts == 1 &&
                is(i + 2, K::Po)) {
                const std::size_t j = i + 3;
                if (is(j, K::Num) && t[j].parts == 1 && is(j + 1, K::Month)) {
                    const int month = t[j + 1].value;
                    const std::size_t took = dateAt(j, last);
                    if (!refusal.empty()) {
                        return took + 3;
                    }
                    // The first day in the last one's month, unless it is later.
                    const int firstDay = t[i + 1].n[0];
                    const bool exists = firstDay >= 1 && firstDay <= 31;
                    if (exists && firstDay < last.day) {
                        first = last;
                        first.day = firstDay;
                        // The copy still has the last day's serial date, so a range with a year
                        // needs its first day worked out. Without a year both ends wait for
                        // ParseQuickPhrase.
                        if (first.kind == DateKind::Absolute) {
                            first.date =
                                dateOf(static_cast<int>(ymdOf(last.date).year()), month, firstDay);
                        }
                        date = first;
                        endDate = last;
                        // A range of days has no clock times.
                        wholeDay = true;
                        return 3 + took;
                    }
                }
            }
            // "с 7 января": the day a repeat starts on
            if (date.kind == DateKind::None && is(i + 1, K::Num) && is(i + 2, K::Month)) {
                if (const std::size_t n = dateAt(i + 1, date)) {
                    return 1 + n;
                }
            }
            if (!start.known) {
                TimeSpec a, b;
                if (const std::size_t na = timeAt(i + 1, false, a)) {
                    std::size_t j = i + 1 + na;
                    // With no second time after the word, the start is taken alone and the word is
                    // left for the next reading.
                    if ((is(j, K::Until) || is(j, K::Po) || is(j, K::Dash))) {
                        if (const std::size_t nb = timeAt(j + 1, false, b)) {
                            start = a;
                            end = b;
                            return j + 1 + nb - i;
                        }
                    }
                    start = a;
                    return 1 + na;
                }
            }
            return 0;
        }
        // An end named apart from its start, as in "в 10 встреча до 12". Whether it means noon or
        // a time after midnight is settled once the start is final.
        if (is(i, K::Until) && !end.known) {
            TimeSpec b;
            if (const std::size_t nb = timeAt(i + 1, false, b)) {
                end = b;
                return 1 + nb;
            }
            return 0;
        }
        // "на 2 часа", "на полчаса"
        if (is(i, K::On) && !duration) {
            if (is(i + 1, K::HalfHour)) {
                duration = 30;
                return 2;
            }
            std::size_t j = i + 1;
            int n = 1;
            if (const auto c = count(j)) {
                n = *c;
                ++j;
            }
            // "на час" is 60 minutes and "на 2 часа" 120. The length is held to one day: 30 hours
            // give 24 * 60 = 1440, and a count above 1440 is not read at all.
            if (is(j, K::Unit) && (t[j].value == kHour || t[j].value == kMinute) && n <= 24 * 60) {
                duration = t[j].value == kHour ? std::min(n, 24) * 60 : n;
                return j + 1 - i;
            }
            return 0;
        }
        // Reached when the word stands apart from an hour, as in "вечером в 7"; right after an
        // hour timeAt has already taken it.
        if (is(i, K::DayPart) && dayPart == 0) {
            dayPart = t[i].value;
            return 1;
        }
        if (is(i, K::Whole) && is(i + 1, K::Unit) && t[i + 1].value == kDay) {
            wholeDay = true;
            return 2;
        }
        if (date.kind == DateKind::None) {
            if (is(i, K::Relative)) {
                setDate(today + t[i].value);
                return 1;
            }
            // j only looks ahead over "в" and "следующий". If no weekday follows, neither is
            // taken, and "в" is still there for the time below.
            std::size_t j = i;
            if (is(j, K::At)) {
                ++j;
            }
            bool next = false;
            if (is(j, K::Next)) {
                next = true;
                ++j;
            }
            if (is(j, K::Weekday)) {
                date.kind = DateKind::Weekday;
                date.weekday = t[j].value;
                date.next = next;
                return j + 1 - i;
            }
            // An ordinal before a month name is left to dateAt, which reads "5-го января" whole.
            if (is(i, K::Num) && t[i].ordinal && t[i].n[0] >= 1 && t[i].n[0] <= 31 &&
                !is(i + 1, K::Month)) {
                date.kind = DateKind::DayOfMonth;
                date.day = t[i].n[0];
                return is(i + 1, K::Chislo) ? 2 : 1;
            }
            if (is(i, K::Num) && t[i].parts == 1 && t[i].n[0] >= 1 && t[i].n[0] <= 31 &&
                is(i + 1, K::Chislo)) {
                date.kind = DateKind::DayOfMonth;
                date.day = t[i].n[0];
                return 2;
            }
            if (const std::size_t n = dateAt(i, date)) {
                return n;
            }
        }
        if (!start.known && !relative) {
            TimeSpec a;
            const bool prep = is(i, K::At);
            // The preposition is what allows a lone number to be an hour: "в 10" is a time, "10"
            // is not.
            if (const std::size_t n = timeAt(prep ? i + 1 : i, !prep, a)) {
                const std::size_t took = (prep ? 1 : 0) + n;
                // "10–12", "в 10-12"
                TimeSpec b;
                if (is(i + took, K::Dash) && !end.known) {
                    if (const std::size_t nb = timeAt(i + took + 1, false, b)) {
                        start = a;
                        end = b;
                        return took + 1 + nb;
                    }
                }
                start = a;
                return took;
            }
            // "10–12" with no preposition before it
            if (!prep && is(i, K::Num) && t[i].parts == 1 && is(i + 1, K::Dash)) {
                TimeSpec b;
                // timeAt is told that a preposition is there, since the dash and a second hour are
                // evidence enough. Nothing is stored unless both sides read as times.
                if (timeAt(i, false, a) == 1) {
                    if (const std::size_t nb = timeAt(i + 2, false, b)) {
                        start = a;
                        end = b;
                        return 2 + nb;
                    }
                }
            }
        }
        return 0;
    }

    // For days counted from today, which need no further search.
    void setDate(std::int32_t d) {
        date.kind = DateKind::Absolute;
        date.date = d;
    }
};

bool toCome(std::int32_t day, int minutes, std::int32_t today, int nowMinute) {
    // Strictly later: the current minute counts as gone.
    return day > today || (day == today && minutes > nowMinute);
}

std::string twoDigits(int v) {
    // Pads but does not shorten, and the buffer holds any int.
    char text[16];
    std::snprintf(text, sizeof text, "%02d", v);
    return text;
}

std::string clockText(int minutes) {
    // Hours wrap at 24, so 1440 shows as 00:00.
    return twoDigits(minutes / 60 % 24) + ":" + twoDigits(minutes % 60);
}

std::string dateText(std::int32_t date) {
    static const char* const names[7] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};
    const year_month_day ymd = ymdOf(date);
    char text[32];
    std::snprintf(text, sizeof text, "%02u.%02u.%04d", unsigned(ymd.day()), unsigned(ymd.month()),
                  static_cast<int>(ymd.year()));
    // The names start with Monday, the weekday that weekdayOf numbers 0.
    return std::string(names[weekdayOf(date)]) + " " + text;
}

// Words a rule for the preview. start is the first day of the series, needed for the monthly case.
std::string repeatText(const RepeatRule& rule, std::int32_t start) {
    static const char* const every[7] = {"каждый понедельник", "каждый вторник", "каждую среду",
                                         "каждый четверг",     "каждую пятницу", "каждую субботу",
                                         "каждое воскресенье"};
    static const char* const on[7] = {"понедельникам", "вторникам", "средам",      "четвергам",
                                      "пятницам",      "субботам",  "воскресеньям"};
    const auto n = std::to_string(rule.interval);
    switch (rule.frequency) {
        case RepeatFrequency::Daily:
            return rule.interval == 1 ? "каждый день" : "каждые " + n + " дн.";
        case RepeatFrequency::Weekly: {
            if (rule.interval != 1) {
                return "каждые " + n + " нед.";
            }
            // The two common sets have names of their own and are tested before the days are
            // counted.
            if (rule.weekdays == 0x1F) {
                return "по будням";
            }
            if (rule.weekdays == 0x60) {
                return "по выходным";
            }
            // only ends up as the last day found, which is the single day when days is 1.
            int days = 0, only = 0;
            for (int d = 0; d < 7; ++d) {
                if (rule.weekdays & (1u << d)) {
                    ++days;
                    only = d;
                }
            }
            if (days == 0) {
                return "каждую неделю";
            }
            if (days == 1) {
                return every[only];
            }
            std::string text = "по ";
            int written = 0;
            for (int d = 0; d < 7; ++d) {
                if (rule.weekdays & (1u << d)) {
                    // A comma between days and "и" before the last: 0x15 gives "по понедельникам,
                    // средам и пятницам".
                    text += written == 0 ? "" : written + 1 == days ? " и " : ", ";
                    text += on[d];
                    ++written;
                }
            }
            return text;
        }
        case RepeatFrequency::Monthly:
            return (rule.interval == 1 ? std::string("каждый месяц") : "каждые " + n + " мес.") +
                   ", " + std::to_string(unsigned(ymdOf(start).day())) + "-го числа";
        case RepeatFrequency::Yearly:
            return rule.interval == 1 ? "каждый год" : "каждые " + n + " г.";
    }
    return {};
}

// The theme: the first line without what was read, the gaps left by it closed.
std::string themeOf(std::string_view line, std::vector<std::pair<std::size_t, std::size_t>> cut) {
    // With the ranges in order, one pass with pos as the end of what has been handled is enough.
    std::sort(cut.begin(), cut.end());
    std::string theme;
    std::size_t pos = 0;
    const auto isGap = [](unsigned char b) {
        return isBlank(b) || b == ',' || b == ';' || isDash(b);
    };
    const auto trimBack = [&] {
        while (!theme.empty() && isBlank(static_cast<unsigned char>(theme.back()))) {
            theme.pop_back();
        }
    };
    for (const auto& [b, e] : cut) {
        // A range that starts inside what is already handled adds no text; it can only move pos
        // further.
        if (b < pos) {
            pos = std::max(pos, e);
            continue;
        }
        // The text before the cut loses its trailing blanks, the blanks after the cut are skipped,
        // and one space joins the two sides. "врач завтра в 10 анализы" comes out as "врач
        // анализы": the second cut starts at pos, adds nothing, and its trim removes the space the
        // first one left.
        theme.append(line.substr(pos, b - pos));
        trimBack();
        pos = e;
        while (pos < line.size() && isBlank(static_cast<unsigned char>(line[pos]))) {
            ++pos;
        }
        if (!theme.empty() && pos < line.size()) {
            theme += ' ';
        }
    }
    // substr throws when its start lies past the end, hence the min.
    theme.append(line.substr(std::min(pos, line.size())));
    std::size_t from = 0;
    // Commas, semicolons and dashes at either end separated the theme from the words now gone:
    // "завтра - врач" gives "врач".
    while (from < theme.size() && isGap(static_cast<unsigned char>(theme[from]))) {
        ++from;
    }
    std::size_t to = theme.size();
    while (to > from && isGap(static_cast<unsigned char>(theme[to - 1]))) {
        --to;
    }
    // A lone comma or dash left between two cuts ("врач , завтра") goes with them.
    std::string out;
    for (std::size_t k = from; k < to; ++k) {
        const auto c = static_cast<unsigned char>(theme[k]);
        // Needs a space on both sides, so a comma right after a word stays. The space that follows
        // the dropped one is then removed by the next test.
        if ((c == ',' || c == ';') && !out.empty() && out.back() == ' ' && k + 1 < to &&
            theme[k + 1] == ' ') {
            continue;
        }
        if (c == ' ' && !out.empty() && out.back() == ' ') {
            continue;
        }
        out += theme[k];
    }
    return out;
}

}  // namespace

// Reads the phrase first and settles it against now afterwards. The early returns, for a refusal
// and for a phrase with no date or time in it, still carry the theme and the content.
QuickPhrase ParseQuickPhrase(std::string_view phrase, Moment now) {
    QuickPhrase q;
    const std::size_t lineEnd = phrase.find_first_of("\r\n");
    const std::string_view line = phrase.substr(0, lineEnd);
    if (lineEnd != std::string_view::npos) {
        std::size_t next = lineEnd + 1;
        // A CR and LF together are one line break, so the content does not begin with an empty
        // line.
        if (phrase[lineEnd] == '\r' && next < phrase.size() && phrase[next] == '\n') {
            ++next;
        }
        q.content = NormalizeLineBreaks(phrase.substr(next));
    }
    Reader r;
    r.s = line;
    r.t = tokenize(line);
    r.now = now;
    // The whole part of a Moment is its day.
    r.today = static_cast<std::int32_t>(std::floor(now));
    const DateTimeParts parts = DecodeMoment(now);
    r.nowMinute = parts.hour * 60 + parts.minute;
    // Each step moves i on by at least one token, so the loop ends. Tokens just read are not
    // offered to another pattern.
    for (std::size_t i = 0; i < r.t.size() && r.refusal.empty();) {
        const std::size_t n = r.readAt(i);
        if (n == 0) {
            ++i;
            continue;
        }
        r.take(i, i + n);
        i += n;
    }
    q.theme = themeOf(line, r.cut);
    if (!r.refusal.empty()) {
        q.refusal = r.refusal;
        return q;
    }
    // A part of the day by itself is not in this test: it can only sharpen an hour.
    q.understood = r.date.kind != DateKind::None || r.start.known || r.relative || r.wholeDay ||
                   r.repeat || r.end.known || r.duration;
    if (!q.understood) {
        return q;
    }
    const std::int32_t today = r.today;
    const int nowMinute = r.nowMinute;

    if (r.dayPart != 0 && r.start.known && r.start.ambiguous) {
        // "вечером в 7:30" has 450 minutes: hour 7 becomes 19 and the 30 is kept, giving 1170. The
        // hour is then settled, so the choice between two times further down must not touch it.
        r.start.minutes = inPartOfDay(r.start.minutes / 60, r.dayPart) * 60 + r.start.minutes % 60;
        r.start.ambiguous = false;
    }
    if (r.relative) {
        // The day and the minute come from the same sum, so one that passes midnight moves the
        // date too: at 23:30 "через час" is 00:30 tomorrow.
        const DateTimeParts at = DecodeMoment(*r.relative);
        q.date = static_cast<std::int32_t>(std::floor(*r.relative));
        q.minutes = at.hour * 60 + at.minute;
    } else {
        // A whole day outranks a clock time read from the same phrase.
        const bool timed = r.start.known && !r.wholeDay;
        int minutes = timed ? r.start.minutes : 0;
        const bool dayNamed = r.date.kind != DateKind::None;
        // The day first: the earliest that the phrase allows and that is still to come.
        const auto comes = [&](std::int32_t d) {
            // Without a time, today still counts as to come.
            if (!timed) {
                return d >= today;
            }
            // An ambiguous hour keeps today open while its afternoon reading is ahead: at 14:00 "в
            // 3" can still be 15:00 today.
            return toCome(d, minutes, today, nowMinute) ||
                   (r.start.ambiguous && toCome(d, minutes + 12 * 60, today, nowMinute));
        };
        std::int32_t day = today;
        switch (r.date.kind) {
            case DateKind::Absolute:
                // Taken as said, even when it lies in the past.
                day = r.date.date;
                break;
            case DateKind::MonthDay: {
                int y = static_cast<int>(ymdOf(today).year());
                // Nine years are enough for 29 February: around a century year without a leap day
                // the gap is eight, as from 2096 to 2104. daysIn is asked first, because dateOf
                // would turn the missing day into 1 March.
                for (int k = 0; k < 9; ++k, ++y) {
                    if (r.date.day <= daysIn(y, r.date.month) &&
                        dateOf(y, r.date.month, r.date.day) >= today &&
                        comes(dateOf(y, r.date.month, r.date.day))) {
                        break;
                    }
                }
                day = dateOf(y, r.date.month, r.date.day);
                if (y != static_cast<int>(ymdOf(today).year())) {
                    // The year was not said, so one other than the current year is reported.
                    q.assumed.push_back("в " + std::to_string(y) + " году");
                }
                break;
            }
            case DateKind::DayOfMonth: {
                const year_month_day ymd = ymdOf(today);
                int y = static_cast<int>(ymd.year()), m = static_cast<int>(unsigned(ymd.month()));
                // Months too short for the day are passed over: on 15 April "31-го" is 31 May, not
                // 1 May.
                for (int k = 0; k < 13; ++k) {
                    if (r.date.day <= daysIn(y, m) && dateOf(y, m, r.date.day) >= today &&
                        comes(dateOf(y, m, r.date.day))) {
                        break;
                    }
                    if (++m > 12) {
                        m = 1;
                        ++y;
                    }
                }
                day = dateOf(y, m, r.date.day);
                break;
            }
            case DateKind::Weekday: {
                // Starts from tomorrow, so a weekday never means today: on a Tuesday "во вторник"
                // is 7 days on, and "в следующий вторник" is 14.
                day = today + 1;
                while (weekdayOf(day) != r.date.weekday) {
                    ++day;
                }
                if (r.date.next) {
                    day += 7;
                }
                break;
            }
            case DateKind::None:
                if (r.repeat && r.repeat->frequency == RepeatFrequency::Weekly &&
                    r.repeat->weekdays != 0) {
                    // Walks to the first day of the set that is still to come, today included if
                    // its time has not passed. The test for a non-empty set above is what
                    // guarantees that the loop ends.
                    while (!((r.repeat->weekdays >> weekdayOf(day)) & 1u) || !comes(day)) {
                        ++day;
                    }
                } else if (!comes(day) && (timed || r.repeat)) {
                    // Today's time has gone, both readings of it if it was ambiguous, so tomorrow
                    // is taken and the preview says so.
                    ++day;
                    if (timed) {
                        q.assumed.push_back("завтра: " + clockText(minutes) +
                                            " сегодня уже прошло");
                    }
                }
                break;
        }
        if (timed && r.start.ambiguous) {
            // "в 3": the next 3:00 or 15:00 to come on that day.
            if (!toCome(day, minutes, today, nowMinute)) {
                q.assumed.push_back(clockText(minutes + 12 * 60) + ", а не " + clockText(minutes));
                minutes += 12 * 60;
            } else if (day == today || !dayNamed) {
                q.assumed.push_back(clockText(minutes) + ", а не " + clockText(minutes + 12 * 60));
            }
        }
        q.date = day;
        q.minutes = minutes;
        q.wholeDay = !timed;
        if (!timed && !r.wholeDay && (r.end.known || r.duration)) {
            q.wholeDay = true;
        }
        // No note when the phrase itself said that the day is whole.
        if (q.wholeDay && !r.wholeDay && r.date.kind != DateKind::None) {
            q.assumed.push_back("без времени — весь день");
        }
    }
    if (r.endDate.kind != DateKind::None) {
        std::int32_t last = r.endDate.date;
        if (r.endDate.kind == DateKind::MonthDay) {
            const year_month_day first = ymdOf(q.date);
            // The first day may have moved to next year, so the last one takes its year from
            // there; both are in the same month.
            last = dateOf(static_cast<int>(first.year()), r.endDate.month, r.endDate.day);
            if (r.endDate.day > daysIn(static_cast<int>(first.year()), r.endDate.month)) {
                // "с 28 по 29 февраля" in an ordinary year has no last day. Making it equal to the
                // first fails the next test and leaves a single day.
                last = q.date;
            }
        }
        if (last > q.date) {
            q.endDate = last;
        }
    }
    if (!q.wholeDay) {
        std::optional<int> end;
        if (r.end.known) {
            int e = r.end.minutes;
            // Uses the settled start. "с 10 до 2" has 600 and 120: the end is too early, 120 + 720
            // = 840 is later, so it ends at 14:00. "с 22 до 6" has 1320 and 360: 1080 is still too
            // early, so the end stays 6:00 and goes to the next day below.
            if (r.end.ambiguous && e <= q.minutes && e + 12 * 60 > q.minutes) {
                e += 12 * 60;
            }
            end = e <= q.minutes ? e + 24 * 60 : e;  // past midnight: the next day's
        } else if (r.duration) {
            end = q.minutes + *r.duration;
        }
        if (end) {
            // end may run past midnight and is split into a time and a day: 23:30 and two hours
            // give 1410 + 120 = 1530, which is 01:30 with the end date one day on.
            q.endMinutes = *end % (24 * 60);
            if (*end >= 24 * 60) {
                q.endDate = q.date + *end / (24 * 60);
            }
        }
    }
    if (r.repeat) {
        RepeatRule rule = *r.repeat;
        if (rule.frequency == RepeatFrequency::Weekly && rule.weekdays != 0 &&
            !((rule.weekdays >> weekdayOf(q.date)) & 1u)) {
            // "по вторникам с 7 января 2027" starts on a Thursday, which joins the Tuesdays;
            // without it the start would not belong to its own series.
            rule.weekdays |= 1u << weekdayOf(q.date);  // the named day starts the series
        }
        q.repeat = rule;
    }
    return q;
}

// One UTF-8 line for the user. A refusal comes first, since the remaining fields are not settled
// then; the theme and the literals here are in different encodings, so the theme is converted.
std::string QuickPreview(const QuickPhrase& q) {
    if (!q.refusal.empty()) {
        return q.refusal;
    }
    const std::string theme = q.theme.empty() ? std::string("(без темы)") : Utf8FromCp1251(q.theme);
    if (!q.understood) {
        return "Дата и время не поняты: Enter откроет редактор с темой «" +
               Utf8FromCp1251(q.theme) + "»";
    }
    std::string text = dateText(q.date);
    if (q.wholeDay) {
        if (q.endDate) {
            text += " – " + dateText(*q.endDate);
        }
        text += " весь день";
    } else {
        text += " " + clockText(q.minutes);
        if (q.endMinutes) {
            text += " до " + clockText(*q.endMinutes);
            // Timed entries have an end date when they run past midnight, and it is shown in
            // brackets after the end time. Whole days show theirs as a range instead.
            if (q.endDate) {
                text += " (" + dateText(*q.endDate) + ")";
            }
        }
    }
    text += " — " + theme;
    if (q.repeat) {
        // The date goes along because a monthly repeat is worded by its day.
        text += ", " + repeatText(*q.repeat, q.date);
    }
    // What was guessed is listed at the end, so that a wrong guess can be seen before the phrase
    // is accepted.
    if (!q.assumed.empty()) {
        text += " (";
        for (std::size_t i = 0; i < q.assumed.size(); ++i) {
            text += (i == 0 ? "" : "; ") + q.assumed[i];
        }
        text += ")";
    }
    return text;
}

// Carries the start, theme and content into the editor's text fields. The end, the repeat and the
// whole-day mark have no place in them and remain in q.
EditorFields QuickFields(const QuickPhrase& q, Moment now) {
    if (!q.understood) {
        // With no date understood, the preset for now supplies the date and time, and the typed
        // text is laid over it.
        EditorFields fields = AddPreset(now);
        fields.theme = q.theme;
        fields.content = q.content;
        return fields;
    }
    const year_month_day ymd = ymdOf(q.date);
    char year[16];
    std::snprintf(year, sizeof year, "%04d", static_cast<int>(ymd.year()));
    // The values are given by position, so their order has to match that of EditorFields.
    return {twoDigits(static_cast<int>(unsigned(ymd.day()))),
            twoDigits(static_cast<int>(unsigned(ymd.month()))),
            year,
            twoDigits(q.minutes / 60),
            twoDigits(q.minutes % 60),
            q.theme,
            q.content};
}

}  // namespace orvenda
