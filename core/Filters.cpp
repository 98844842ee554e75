#include "core/Filters.h"

#include <cstdio>

#include "core/Conversions.h"
#include "core/Moment.h"

namespace orvenda {

namespace {

// "На " and " заданий нет!"
constexpr std::string_view kNoTasksBefore = "\xCD\xE0 ";
constexpr std::string_view kNoTasksAfter = " \xE7\xE0\xE4\xE0\xED\xE8\xE9 \xED\xE5\xF2!";

template <class Keep>
FilteredView filter(const EventBook& book, Keep keep) {
    FilteredView view;
    const RecordList& records = book.Records();
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (keep(records[i])) {
            view.records.push_back(records[i]);
            view.ids.push_back(book.Ids()[i]);
        }
    }
    SortRecordsWithIds(view.records, view.ids);
    return view;
}

}  // namespace

FindResult FindByTheme(const EventBook& book, std::string_view query) {
    FindResult result;
    result.view =
        filter(book, [query](const EventRecord& r) { return ThemePrefixMatch(r, query); });
    result.showNoRecord = !query.empty() && result.view.records.empty();
    return result;
}

FilteredView FilterByDay(const EventBook& book, std::int32_t day) {
    return filter(book,
                  [day](const EventRecord& r) { return DateFromText(RecordDateText(r)) == day; });
}

std::string NoTasksMessage(std::int32_t day) {
    const DateTimeParts parts = DecodeMoment(day);
    char date[32];
    std::snprintf(date, sizeof date, "%02d.%02d.%04d", parts.day, parts.month, parts.year);
    std::string message(kNoTasksBefore);
    message += date;
    message += kNoTasksAfter;
    return message;
}

}  // namespace orvenda
