#pragma once
// What Find and the calendar's day filter keep of EventList, in date-and-time order, each
// line knowing which EventList record it shows.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/EventBook.h"
#include "core/EventRecord.h"

namespace orvenda {

// "НЕТ ЗАПИСИ"
inline constexpr std::string_view kNoRecordMessage = "\xCD\xC5\xD2 \xC7\xC0\xCF\xC8\xD1\xC8";

// FilteredList (copies of EventList records, in one block of their own, so that it stays as it
// is while EventList changes) and, parallel to it, the ids of the records its lines stand for.
struct FilteredView {
    RecordStore records;
    RecordIdList ids;
};

struct FindResult {
    FilteredView view;
    bool showNoRecord = false;  // a non-empty query matched no record: show kNoRecordMessage once
};

// The records r with ThemePrefixMatch(r, query), taken in list order, then SortList (its
// ConversionError propagates). An empty query keeps every record.
FindResult FindByTheme(const EventBook& book, std::string_view query);

// The records whose DateFromText(RecordDateText(r)) is the given date value, taken in list
// order, then SortList. The first record whose date does not convert ends it with that
// ConversionError, as does a SortList failure.
FilteredView FilterByDay(const EventBook& book, std::int32_t day);

// "На DD.MM.YYYY заданий нет!" for the given date value, Windows-1251.
std::string NoTasksMessage(std::int32_t day);

}  // namespace orvenda
