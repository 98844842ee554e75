/*
 * Sorts a record list in place through the shared templates, each record serving as its own text,
 * and turns a date or time that cannot be read into an exception.
 */
#include "core/SortList.h"

#include "core/ConversionError.h"

namespace orvenda {

namespace sortdetail {

void ThrowDateError(std::string_view r) {
    // The result is dropped: the call is made for the exception it may throw itself.
    DateFromText(RecordJoinedDateText(r));
    throw ConversionError("'" + RecordJoinedDateText(r) + "' is not a valid date");
}

void ThrowTimeError(std::string_view r) {
    TimeFromText(RecordTimeText(r));
    throw ConversionError("'" + RecordTimeText(r) + "' is not a valid time");
}

}  // namespace sortdetail

namespace {

struct Identity {
    std::string_view operator()(const EventRecord& r) const { return r; }
};

}  // namespace

void SortList(RecordList& list) {
    SortListBy(list, Identity{});
}

void SortListByPasses(RecordList& list) {
    Identity identity;
    sortdetail::Passes(list, identity);
}

}  // namespace orvenda
