/*
 * Turns a list file into a schedule of event positions and later fetches single records back by
 * those positions. The list reader hands its records to a small sink. The schedule keeps places
 * and moments rather than texts, so ReadScheduledRecord rereads a line and checks it before giving
 * it out. PassedInListFiles runs both steps for several files.
 */
#include "storage/EventScheduleFile.h"

#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Conversions.h"
#include "storage/FileError.h"
#include "storage/ListFile.h"

namespace orvenda {
namespace {

// The schedule of the records the list file's reader gives: their moments and places only.
class ScheduleSink final : public ListRecordSink {
  public:
    explicit ScheduleSink(Moment from) : from_(from) {}
    // Without this, records taken before a restart would stay in the schedule beside those taken
    // after it.
    void Restart() override { schedule_ = EventSchedule(); }
    void Take(std::string_view record, ListLine line) override {
        schedule_.Add(record, line.offset, line.length, from_);
    }
    // For one call, after the reading is over: it finishes the schedule and moves it out of the
    // sink.
    EventSchedule Take() {
        schedule_.Finish();
        return std::move(schedule_);
    }

  private:
    Moment from_;
    EventSchedule schedule_;
};

// Keeps only a view of the record sought, so the caller's bytes must outlive the sink. A match
// stays set whatever follows it, until a Restart.
class FindSink final : public ListRecordSink {
  public:
    explicit FindSink(std::string_view record) : record_(record) {}
    void Restart() override { found_ = false; }
    void Take(std::string_view record, ListLine) override { found_ |= record == record_; }
    bool Found() const { return found_; }

  private:
    std::string_view record_;
    bool found_ = false;
};

}  // namespace

EventSchedule ReadEventSchedule(const std::string& path, Moment from) {
    ScheduleSink sink(from);
    try {
        ReadListRecords(path, sink);
    } catch (const FileError&) {
        // What the sink took before the error is dropped, so the result is empty rather than
        // partial.
        return EventSchedule();
    }
    return sink.Take();
}

std::optional<EventRecord> ReadScheduledRecord(const std::string& path,
                                               const EventSchedule::Event& event) {
    // A length of kLongLine stands for that many bytes or more, so a longer line then passes;
    // other lengths must match exactly.
    std::optional<ListRecordAt> at = ReadListRecordAt(path, event.Offset(), event.Length());
    // The line there must still be the one the schedule took, its moment too.
    const bool sameLength =
        at && (event.Length() == EventSchedule::Event::kLongLine ? at->length >= event.Length()
                                                                 : at->length == event.Length());
    Moment moment = 0;
    if (!sameLength || !TryRecordMoment(at->record, moment) || moment != event.moment) {
        return std::nullopt;
    }
    return std::move(at->record);
}

std::vector<EventRecord> PassedInSchedule(const std::string& path, const EventSchedule& schedule,
                                          Moment since, Moment now) {
    std::vector<EventRecord> passed;
    // An event whose line no longer matches is skipped, so the result can be shorter than the
    // schedule's own answer.
    for (const EventSchedule::Event& e : schedule.PassedBetween(since, now)) {
        if (auto record = ReadScheduledRecord(path, e)) {
            passed.push_back(std::move(*record));
        }
    }
    return passed;
}

std::vector<EventRecord> PassedInListFiles(const std::vector<std::string>& paths, Moment since,
                                           Moment now) {
    std::vector<EventRecord> passed;
    for (const std::string& path : paths) {
        std::vector<EventRecord> more =
            PassedInSchedule(path, ReadEventSchedule(path, since), since, now);
        passed.insert(passed.end(), std::make_move_iterator(more.begin()),
                      std::make_move_iterator(more.end()));
    }
    return passed;
}

bool ListFileHolds(const std::string& path, std::string_view record) {
    FindSink sink(record);
    try {
        ReadListRecords(path, sink);
    } catch (const FileError&) {
        // An error answers false even when a match came before it.
        return false;
    }
    return sink.Found();
}

}  // namespace orvenda
