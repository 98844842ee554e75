/*
 * Keeps the repeating series of a list in a text file beside it: a header line, then one line of
 * tab-separated name=value fields per series. Writing formats the whole text in memory and hands
 * it to an atomic writer. Reading checks the file's kind, owner and size, then parses it all or
 * nothing, so one bad line drops the series already read. The record count and digest in the
 * header tie the companion to one state of the list, so callers must compute both from the very
 * records the series belong to.
 */
#include "storage/RepeatFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "core/Cp1251Text.h"
#include "core/Moment.h"
#include "storage/AtomicWrite.h"
#include "storage/FileError.h"
#include "storage/RegularFile.h"

namespace orvenda {
namespace {

// The header is compared with this exactly. It is also printed through data() with %s, so it must
// stay a view of a whole string literal, whose terminating zero ends the print.
constexpr std::string_view kMagic = "orvenda-repeat 1";
// A companion bigger than this is not ours: the reader never takes a file of any size.
constexpr std::size_t kLargestFile = std::size_t{1} << 30;

// Tabs part fields and line feeds part series, so neither may appear raw inside a record. Doubling
// the backslash keeps the way back unambiguous: a record holding a backslash and the letter t is
// written with two backslashes, and does not come back as a tab. Working byte by byte is sound in
// UTF-8, where no byte of a multibyte character equals an ASCII one.
std::string escaped(std::string_view record) {
    const std::string utf8 = Utf8FromCp1251(record);
    std::string out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The inverse of escaped(). A lone backslash at the end or an unknown letter after one gives
// nullopt, which makes parseSeries refuse the line.
std::optional<EventRecord> unescaped(std::string_view text) {
    std::string utf8;
    utf8.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            utf8 += text[i];
            continue;
        }
        // Steps onto the letter after the backslash; the loop's own increment then passes it.
        if (++i == text.size()) {
            return std::nullopt;
        }
        switch (text[i]) {
            case '\\':
                utf8 += '\\';
                break;
            case 't':
                utf8 += '\t';
                break;
            case 'r':
                utf8 += '\r';
                break;
            case 'n':
                utf8 += '\n';
                break;
            default:
                return std::nullopt;
        }
    }
    return Cp1251FromUtf8(utf8);
}

// The zero padding matters: years 1 to 9999 come out at exactly the ten characters parseDay
// demands.
std::string dayText(std::int32_t day) {
    const DateTimeParts p = DecodeMoment(day);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", p.year, p.month, p.day);
    return buffer;
}

// True only when the whole text is one number: "12x" stops early and fails, as do an empty text
// and a leading blank or plus sign. out may already be changed on failure, as "12x" leaves 12 in
// it.
template <class T>
bool number(std::string_view text, T& out, int base = 10) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Accepts only a real calendar day in the form dayText writes. The month is checked here because
// it indexes kLengths below; a minus sign inside a part gives a value below 1 and is refused.
std::optional<std::int32_t> parseDay(std::string_view text) {
    int y = 0, m = 0, d = 0;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !number(text.substr(0, 4), y) ||
        !number(text.substr(5, 2), m) || !number(text.substr(8, 2), d) || y < 1 || m < 1 ||
        m > 12 || d < 1) {
        return std::nullopt;
    }
    static constexpr int kLengths[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The table allows 29 days in February, so the second test turns away 29 February of common
    // years: 2023-02-29 passes the first and fails here, as does 1900, while 2000 is a leap year.
    if (d > kLengths[m - 1] || (m == 2 && d == 29 && !leap)) {
        return std::nullopt;
    }
    return EncodeDate(y, m, d);
}

// Always gives at least one part: an empty text gives one empty part, and "a" with a separator
// after it gives "a" and an empty part. The parts are views into text and must not outlive its
// bytes.
std::vector<std::string_view> split(std::string_view text, char by) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(by);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return parts;
        }
        text = text.substr(at + 1);
    }
}

// Fields may stand in any order, but the days of removed and of changed must each rise strictly,
// which also rules out duplicates. A second first or through fails its have-flag test, falls to
// the last branch and is refused, as is an unknown name.
std::optional<RepeatSeries> parseSeries(std::string_view line) {
    RepeatSeries s;
    std::string_view ruleText;
    bool haveFirst = false, haveThrough = false;
    for (const std::string_view field : split(line, '\t')) {
        // Only the first equals sign parts name from value; later ones belong to the value, as in
        // changed, which has its own after the day.
        const std::size_t eq = field.find('=');
        if (eq == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view name = field.substr(0, eq);
        const std::string_view value = field.substr(eq + 1);
        if (name == "first" && !haveFirst) {
            const auto record = unescaped(value);
            if (!record || !CanStartSeries(*record)) {
                return std::nullopt;
            }
            s.first = *record;
            haveFirst = true;
        } else if (name == "rule" && ruleText.empty()) {
            ruleText = value;
        } else if (name == "through" && !haveThrough) {
            const auto day = parseDay(value);
            if (!day) {
                return std::nullopt;
            }
            s.through = *day;
            haveThrough = true;
        } else if (name == "removed") {
            const auto day = parseDay(value);
            if (!day || (!s.removed.empty() && *day <= s.removed.back())) {
                return std::nullopt;
            }
            s.removed.push_back(*day);
        } else if (name == "changed") {
            // The value is a ten-character day, an equals sign and the escaped record. A size
            // above 11 asks for at least one byte of record, so "2024-05-01=" is refused.
            const auto day = parseDay(value.substr(0, 10));
            const auto record =
                value.size() > 11 && value[10] == '=' ? unescaped(value.substr(11)) : std::nullopt;
            if (!day || !record || (!s.changed.empty() && *day <= s.changed.back().day)) {
                return std::nullopt;
            }
            s.changed.push_back({*day, *record});
        } else {
            return std::nullopt;
        }
    }
    if (!haveFirst || !haveThrough || ruleText.empty()) {
        return std::nullopt;
    }
    // Parsed after the loop because it needs s.Start(), and the first field may stand after the
    // rule on the line.
    const auto rule = ParseRuleText(ruleText, s.Start());
    if (!rule) {
        return std::nullopt;
    }
    s.rule = *rule;
    return s;
}

// Whose companion may be read and written beside the list at listPath: the saver's own, or
// the list's owner's (a list shared in a team keeps its companion with it).
uid_t listOwner(const std::string& listPath) {
    // When the list cannot be examined, as before it is first saved, the effective user stands in
    // as owner.
    struct stat info {};
    return ::stat(listPath.c_str(), &info) == 0 ? info.st_uid : ::geteuid();
}

std::string damaged(const std::string& path, std::string_view why) {
    return "Файл повторений «" + path + "» " + std::string(why) +
           ". Список открыт без повторений: события серий остались в нём обычными записями";
}

}  // namespace

std::string RepeatFilePath(const std::string& listPath) {
    return listPath + "-repeat";
}

// Days are written in the order held, without sorting, so removed and changed must already be
// strictly ascending or parseSeries refuses the line later.
std::string FormatRepeatText(const SeriesList& series, std::size_t records, std::uint64_t digest,
                             bool ordered) {
    // The longest header is 80 characters, with a 20-digit count and 16 hex digits of digest, so
    // it fits with its terminating zero.
    char header[96];
    std::snprintf(header, sizeof header, "%s\trecords=%zu\tdigest=%016llx\tordered=%d\n",
                  kMagic.data(), records, static_cast<unsigned long long>(digest), ordered ? 1 : 0);
    std::string text = header;
    for (const RepeatSeries& s : series) {
        text += "first=" + escaped(s.first);
        text += "\trule=" + RuleText(s.rule, s.Start());
        text += "\tthrough=" + dayText(s.through);
        for (const std::int32_t d : s.removed) {
            text += "\tremoved=" + dayText(d);
        }
        for (const SeriesChange& c : s.changed) {
            text += "\tchanged=" + dayText(c.day) + "=" + escaped(c.record);
        }
        text += '\n';
    }
    return text;
}

// kind starts as Damaged, so the early returns only add a message; it becomes OtherList or Fits
// once every line has parsed.
RepeatFileState ParseRepeatText(std::string_view text, std::size_t records, std::uint64_t digest,
                                const std::string& path) {
    RepeatFileState state;
    state.kind = RepeatFileState::Kind::Damaged;
    std::vector<std::string_view> lines = split(text, '\n');
    // The final line feed leaves one empty part, dropped here. A blank line elsewhere stays and is
    // refused by parseSeries, having no equals sign.
    if (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    for (auto& line : lines) {
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);  // a copy that passed through another system
        }
    }
    const std::vector<std::string_view> head =
        lines.empty() ? std::vector<std::string_view>{} : split(lines[0], '\t');
    std::size_t headRecords = 0;
    std::uint64_t headDigest = 0;
    // A header of three fields, without ordered, is accepted too and leaves listOrdered at its
    // default.
    const bool orderedField =
        head.size() == 4 && (head[3] == "ordered=0" || head[3] == "ordered=1");
    // The size test must come first, as it guards the indexing of head. Likewise each prefix
    // comparison ensures that the substr after it starts within the field.
    if ((head.size() != 3 && !orderedField) || head[0] != kMagic ||
        head[1].substr(0, 8) != "records=" || !number(head[1].substr(8), headRecords) ||
        head[2].substr(0, 7) != "digest=" || !number(head[2].substr(7), headDigest, 16)) {
        state.message = damaged(path, "повреждён: его первая строка не та, что пишет Orvenda");
        return state;
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
        auto series = parseSeries(lines[i]);
        if (!series) {
            state.series.clear();
            state.message = damaged(path, "повреждён в строке " + std::to_string(i + 1));
            return state;
        }
        state.series.push_back(std::move(*series));
    }
    // Compared only after the series have parsed, so a broken file is reported as damaged even
    // when it also belongs to another list.
    if (headRecords != records || headDigest != digest) {
        state.series.clear();
        state.kind = RepeatFileState::Kind::OtherList;
        state.message = damaged(path,
                                "записан с другим списком, или список изменён без него (в файле "
                                "повторений записей " +
                                    std::to_string(headRecords) + ", в списке " +
                                    std::to_string(records) + ")");
        return state;
    }
    state.kind = RepeatFileState::Kind::Fits;
    state.listOrdered = orderedField && head[3] == "ordered=1";
    return state;
}

RepeatFileState ReadRepeatFile(const std::string& listPath, std::size_t records,
                               std::uint64_t digest) {
    const std::string path = RepeatFilePath(listPath);
    RegularFile file(path);
    if (!file.IsOpen()) {
        // Having no companion is an ordinary case and gives a default state; any other failure to
        // open is reported with its cause.
        if (file.Error() == ENOENT) {
            return {};
        }
        return {RepeatFileState::Kind::Damaged,
                {},
                false,
                damaged(path, "не читается: " + file.Cause())};
    }
    // Planted by someone else where others may write: its series are nobody's the user knows.
    if (file.Info().st_uid != ::geteuid() && file.Info().st_uid != listOwner(listPath)) {
        return {RepeatFileState::Kind::Damaged,
                {},
                false,
                damaged(path, "принадлежит другому пользователю")};
    }
    std::string bytes;
    // The size is tested before reading, so that a huge file is not loaded, and again afterwards,
    // because the file may have grown in between.
    if (file.Info().st_size > static_cast<off_t>(kLargestFile) || !file.ReadRest(bytes) ||
        bytes.size() > kLargestFile) {
        return {RepeatFileState::Kind::Damaged,
                {},
                false,
                damaged(path, "не читается: " + file.Cause())};
    }
    return ParseRepeatText(bytes, records, digest, path);
}

// records and digest must describe the list as it now stands on disk; otherwise the next read
// takes this companion for another list's.
void WriteRepeatFile(const std::string& listPath, const SeriesList& series, std::size_t records,
                     std::uint64_t digest, bool ordered) {
    const std::string path = RepeatFilePath(listPath);
    const std::string text = FormatRepeatText(series, records, digest, ordered);
    AtomicFileWriter file(path);
    file.OnlyOwnedBy(listOwner(listPath));
    // Each step runs only if the one before succeeded, so Failure() describes the step that
    // stopped the chain.
    if (!file.Begin() || !file.Write(text) || !file.Commit()) {
        const WriteFailure& failure = file.Failure();
        if (failure.stage == WriteStage::Write) {
            throw FileError("Stream write error");
        }
        const std::string cause =
            failure.cause.empty() ? std::strerror(failure.error) : failure.cause;
        throw FileError("Cannot create file \"" + path + "\". " + cause);
    }
}

}  // namespace orvenda
