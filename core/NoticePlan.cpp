#include "core/NoticePlan.h"

#include <algorithm>
#include <utility>

#include "core/Conversions.h"
#include "core/EventSchedule.h"

namespace orvenda {
namespace {

constexpr double kSecond = 1.0 / 86400.0;

}  // namespace

void NoticePlan::Reset() {
    last_.reset();
}

void NoticePlan::rebuild(RecordsView list, std::int64_t leadSeconds) {
    marks_.clear();
    moments_.assign(list.size(), 0.0);
    marks_.reserve(list.size() * 2);
    const double lead = static_cast<double>(leadSeconds) * kSecond;
    for (std::size_t i = 0; i < list.size(); ++i) {
        Moment m = 0;
        if (!TryRecordMoment(list[i], m)) {
            continue;
        }
        moments_[i] = m;
        const auto index = static_cast<std::uint32_t>(i);
        marks_.push_back({m - lead, index, ReminderWhen::Early});
        marks_.push_back({m, index, ReminderWhen::AtTime});
    }
    std::stable_sort(marks_.begin(), marks_.end(),
                     [](const Mark& a, const Mark& b) { return a.at < b.at; });
}

std::vector<DueNotice> NoticePlan::Tick(RecordsView list, std::uint64_t listGeneration, Moment now,
                                        const ReminderSpan& lead) {
    const std::int64_t leadSeconds = lead.Seconds();
    if (generation_ != listGeneration || leadSeconds_ != leadSeconds ||
        moments_.size() != list.size()) {
        rebuild(list, leadSeconds);
        generation_ = listGeneration;
        leadSeconds_ = leadSeconds;
    }
    const std::optional<Moment> before = std::exchange(last_, now);
    std::vector<DueNotice> due;
    // Truncation toward zero: SecondsLeft reads s while the mark is less than s + 1 seconds
    // ahead, so a mark is reached up to a second before it; two seconds either side catch every
    // tick that can reach one.
    const Moment from = std::min(before.value_or(now), now) - 2 * kSecond;
    const Moment to = std::max(before.value_or(now), now) + 2 * kSecond;
    auto it = std::lower_bound(marks_.begin(), marks_.end(), from,
                               [](const Mark& m, Moment t) { return m.at < t; });
    for (; it != marks_.end() && it->at <= to; ++it) {
        const Moment moment = moments_[it->index];
        const std::int64_t target = it->when == ReminderWhen::Early ? leadSeconds : 0;
        if (!MarkReached(before, now, moment, target, it->when)) {
            continue;
        }
        EventRecord record(list[it->index]);
        if (!given_.emplace(moment, record, static_cast<int>(it->when)).second) {
            continue;
        }
        due.push_back({std::move(record), it->when});
    }
    // What lies a day behind can be reached again only by a clock set back that far.
    while (!given_.empty() && std::get<0>(*given_.begin()) < now - 1.0) {
        given_.erase(given_.begin());
    }
    return due;
}

}  // namespace orvenda
