/*
 * Keeps a list of events and a server calendar in step by comparing three versions: the state of
 * the last sync, the list now and what the server reports. PlanSync gives each event or series one
 * decision, which holds the outcomes to record and at most one request. Nothing is sent here: the
 * caller reports how each request went through ConfirmRequest, RetryAfterPreconditionFailed or
 * DropRequest, and only then should ApplyPlan change the list, replace the binding and return the
 * state to compare with next time. Records are tied to server events by href through the binding,
 * else by equal text, and whole series are compared by their signature text.
 */
#include "core/CalendarSync.h"
#include "core/SeriesMerge.h"

#include <algorithm>
#include <deque>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace orvenda {

// Holds a pointer to the state rather than a copy, so the state must outlive the index, and its
// events must not be erased or reordered while the index is in use. If two events share an href,
// emplace keeps the first.
SyncIndex::SyncIndex(const SyncState& state) : state_(&state) {
    byHref_.reserve(state.events.size());
    for (std::size_t i = 0; i < state.events.size(); ++i) {
        byHref_.emplace(state.events[i].href, i);
    }
}

const SyncedEvent* SyncIndex::ByHref(std::string_view href) const {
    const auto found = byHref_.find(href);
    return found == byHref_.end() ? nullptr : &state_->events[found->second];
}

// Moves what is known about a record to the id it has after an edit. An id with no href returns
// early and leaves no trace in editedTo_. The text it was shown as moves unchanged, because
// occurrenceChanges needs the text from before the edit to tell which occurrence was meant.
void SyncBinding::FollowEdit(RecordId oldId, RecordId newId) {
    const auto found = hrefOf_.find(oldId);
    if (found == hrefOf_.end()) {
        return;
    }
    // Taken out before the erase, which destroys the entry that found points to.
    std::string href = std::move(found->second);
    hrefOf_.erase(found);
    hrefOf_[newId] = std::move(href);
    editedTo_[oldId] = newId;
    if (const auto shown = shownAs_.find(oldId); shown != shownAs_.end()) {
        EventRecord text = std::move(shown->second);
        shownAs_.erase(shown);
        shownAs_[newId] = std::move(text);
    }
}

const EventRecord* SyncBinding::ShownAs(RecordId id) const {
    const auto found = shownAs_.find(id);
    return found == shownAs_.end() ? nullptr : &found->second;
}

const std::string* SyncBinding::HrefOf(RecordId id) const {
    const auto found = hrefOf_.find(id);
    return found == hrefOf_.end() ? nullptr : &found->second;
}

// Follows replacements from a series' first record to the latest one, so A to B and B to C gives
// C. Returns null if the series never moved. The result points into the binding's own map and
// lasts only as long as that entry.
const EventRecord* SyncBinding::SeriesNow(const EventRecord& first) const {
    const EventRecord* now = nullptr;
    // Several moves in one run follow each other; a cycle must not hang us.
    for (std::size_t steps = 0; steps <= seriesMovedTo_.size(); ++steps) {
        const auto found = seriesMovedTo_.find(now ? *now : first);
        if (found == seriesMovedTo_.end()) {
            break;
        }
        now = &found->second;
    }
    return now;
}

// Gives the id a record has now after any number of edits, or the same id if it was not edited. A
// chain without a cycle has at most editedTo_.size() steps, so the bound never cuts a real one
// short.
RecordId SyncBinding::Latest(RecordId id) const {
    // An edit chain is short, but a cycle must not hang us.
    for (std::size_t steps = 0; steps <= editedTo_.size(); ++steps) {
        const auto found = editedTo_.find(id);
        if (found == editedTo_.end()) {
            break;
        }
        id = found->second;
    }
    return id;
}

std::string HrefForUid(std::string_view uid) {
    std::string href;
    href.reserve(uid.size() + 4);
    for (const char c : uid) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '@';
        href += safe ? c : '_';
    }
    href += ".ics";
    return href;
}

namespace {

// Writes the length before the text, so "AB" becomes "2:AB". A reader can then cut the piece out
// even if it holds colons, dashes or equals signs, with no escaping.
void appendPiece(std::string& out, std::string_view piece) {
    out += std::to_string(piece.size());
    out += ':';
    out += piece;
}

}  // namespace

// Two series count as the same when these texts are equal. First record "AB", rule "R", day 7
// removed and day 9 changed to "XYZ" give "2:AB1:R-1:7=1:93:XYZ". The through day is not part of
// it, so extending a series does not count as a change, and the order of the removed and changed
// lists matters.
std::string SeriesSignature(const RepeatSeries& series) {
    std::string out;
    appendPiece(out, series.first);
    appendPiece(out, RuleText(series.rule, series.Start()));
    for (const std::int32_t day : series.removed) {
        out += '-';
        appendPiece(out, std::to_string(day));
    }
    for (const SeriesChange& c : series.changed) {
        out += '=';
        appendPiece(out, std::to_string(c.day));
        appendPiece(out, c.record);
    }
    return out;
}

// Reads just the leading piece, the series' first record, without parsing the rest. The result is
// a view into the signature, so it must not outlive that text. A missing colon or a non-digit
// before it gives an empty view.
std::string_view SeriesOfSignature(std::string_view signature) {
    const std::size_t colon = signature.find(':');
    if (colon == std::string_view::npos) {
        return {};
    }
    std::size_t size = 0;
    for (const char c : signature.substr(0, colon)) {
        if (c < '0' || c > '9') {
            return {};
        }
        size = size * 10 + static_cast<std::size_t>(c - '0');
    }
    return signature.substr(colon + 1, size);
}

namespace {

// One length-prefixed piece at text[at...]: its text, at moved past it.
std::optional<std::string_view> takePiece(std::string_view text, std::size_t& at) {
    std::size_t size = 0, digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        // Eighteen digits at most keep the sum well inside a 64-bit size.
        if (++digits > 18) {
            return std::nullopt;
        }
        size = size * 10 + static_cast<std::size_t>(text[at++] - '0');
    }
    // The bounds test on at comes before the subtraction, which would otherwise wrap around at the
    // end of the text. On failure at may already stand past the digits, so a caller must give up
    // and not try to read on.
    if (digits == 0 || at >= text.size() || text[at] != ':' || text.size() - at - 1 < size) {
        return std::nullopt;
    }
    const std::string_view piece = text.substr(at + 1, size);
    at += 1 + size;
    return piece;
}

std::optional<std::int32_t> dayPiece(std::string_view piece) {
    if (piece.empty() || piece.size() > 10) {
        return std::nullopt;
    }
    long long day = 0;
    bool negative = piece.front() == '-';
    for (const char c : piece.substr(negative ? 1 : 0)) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        day = day * 10 + (c - '0');
    }
    return static_cast<std::int32_t>(negative ? -day : day);
}

}  // namespace

// The reverse of SeriesSignature, used to get back the series as last synced for a merge. Any
// malformed piece, unknown mark or unreadable rule gives nullopt and never a partly filled series.
std::optional<RepeatSeries> SeriesFromSignature(std::string_view signature) {
    std::size_t at = 0;
    const auto first = takePiece(signature, at);
    const auto rule = first ? takePiece(signature, at) : std::nullopt;
    if (!rule) {
        return std::nullopt;
    }
    RepeatSeries s;
    // Must be set before the rule is parsed, since Start() is asked for right after and the rule
    // text was written relative to that day.
    s.first = EventRecord(*first);
    const auto parsed = ParseRuleText(*rule, s.Start());
    if (!parsed) {
        return std::nullopt;
    }
    s.rule = *parsed;
    // The signature does not carry the through day, so it starts at the series' first day.
    s.through = s.Start();
    while (at < signature.size()) {
        const char mark = signature[at++];
        const auto day = takePiece(signature, at);
        const auto value = day ? dayPiece(*day) : std::nullopt;
        if (!value) {
            return std::nullopt;
        }
        if (mark == '-') {
            s.removed.push_back(*value);
        } else if (mark == '=') {
            const auto record = takePiece(signature, at);
            if (!record) {
                return std::nullopt;
            }
            s.changed.push_back({*value, EventRecord(*record)});
        } else {
            return std::nullopt;
        }
    }
    return s;
}

// Links records to events when no link by id is known, by giving each event the earliest free
// record with the same text. With two events reading "X" and two records "X", the first event
// takes the first record and the second event the other. Existing links are left alone.
void BindByText(const SyncState& state, const EventBook& book, SyncBinding& binding) {
    const RecordsView records = book.Records();
    const RecordIdList& ids = book.Ids();
    std::unordered_map<std::string_view, std::deque<std::size_t>> freeByText;
    std::unordered_set<std::string_view> bound;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (const std::string* href = binding.HrefOf(ids[i])) {
            bound.insert(*href);
        } else {
            freeByText[records[i]].push_back(i);
        }
    }
    for (const SyncedEvent& e : state.events) {
        // An event with even one linked record is skipped as a whole. The set is not added to in
        // this loop, so an event with several records can still link all of them.
        if (bound.count(e.href)) {
            continue;
        }
        for (const EventRecord& text : e.records) {
            const auto found = freeByText.find(text);
            if (found == freeByText.end() || found->second.empty()) {
                continue;
            }
            binding.Bind(ids[found->second.front()], e.href, text);
            found->second.pop_front();
        }
    }
}

namespace {

enum class ServerSide { Same, Changed, Gone };

SyncedEvent fromServer(const ServerEvent& s) {
    return SyncedEvent{s.href,
                       s.uid,
                       s.etag,
                       s.records,
                       s.repeating,
                       s.serverCopy,
                       s.series ? SeriesSignature(*s.series) : std::string()};
}

// The server's version coming into the list; as a series of the list too when it is one (and
// the list has no series of that first record).
EventDecision::Outcome comingIn(const ServerEvent& s) {
    // The added flag tells ApplyPlan to append the event's records to the list. There are no kept
    // ids, because no record already here stands for this version.
    return {fromServer(s), {}, true, s.series};
}

// Takes copies so that it can sort them. Order is ignored but repeated texts count: {A, B} equals
// {B, A}, while {A, A} does not equal {A, B}.
bool sameTexts(RecordList a, RecordList b) {
    if (a.size() != b.size()) {
        return false;
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

// True only for a plain event with exactly one record, so code behind this test may use
// records.front() without checking.
bool writable(const SyncedEvent& e) {
    return !e.repeating && e.records.size() == 1;
}

// "1234abcd-0@orvenda" gives "1234abcd-0-repeat@orvenda", as the export names a series.
std::string seriesUid(std::string uid) {
    const std::size_t at = uid.find('@');
    return uid.insert(at == std::string::npos ? uid.size() : at, "-repeat");
}

// Hrefs in use in the collection or promised by this plan, so a new UID never lands on one.
class HrefsInUse {
  public:
    void Add(const std::string& href) { hrefs_.insert(href); }
    bool Has(const std::string& href) const { return hrefs_.count(href) != 0; }

    // Asks for a UID with rank 0, 1, 2 and so on until its href is free, then reserves that href
    // at once so that the next new event cannot take it. The uid function must give different
    // results as the rank grows, or the loop does not end.
    SyncedEvent NewEvent(const EventRecord& record, const UidFn& uid) {
        for (int rank = 0;; ++rank) {
            std::string u = uid(record, rank);
            std::string href = HrefForUid(u);
            if (!Has(href)) {
                Add(href);
                return SyncedEvent{std::move(href), std::move(u), {}, {record}, false, {}, {}};
            }
        }
    }

    SyncedEvent NewSeriesEvent(const RepeatSeries& series, const RecordList& records,
                               const UidFn& uid) {
        for (int rank = 0;; ++rank) {
            std::string u = seriesUid(uid(series.first, rank));
            std::string href = HrefForUid(u);
            if (!Has(href)) {
                Add(href);
                return SyncedEvent{std::move(href),        std::move(u), {}, records, true, {},
                                   SeriesSignature(series)};
            }
        }
    }

  private:
    std::unordered_set<std::string> hrefs_;
};

// Builds the request from an outcome that is already in place, which must hold at least one
// record. requestFor remembers its position, so that ConfirmRequest can store the new ETag there
// and DropRequest can take the outcome out again.
void setCreate(EventDecision& d, std::size_t outcome) {
    const SyncedEvent& e = d.outcomes[outcome].event;
    d.request =
        SyncRequest{SyncRequest::Kind::Create, e.href, e.uid, {}, e.records.front(), {}, {}, {}};
    d.requestFor = outcome;
}

// Local record(s) as new event(s) of their own.
void pushAsNew(EventDecision& d, RecordId id, const EventRecord& text, HrefsInUse& inUse,
               const UidFn& uid) {
    d.outcomes.push_back({inUse.NewEvent(text, uid), {id}, false, {}});
    setCreate(d, d.outcomes.size() - 1);
}

// The series of the list as an event of its own, new on the server.
void createSeries(EventDecision& d, const RepeatSeries& series, const std::vector<RecordId>& ids,
                  const RecordList& texts, HrefsInUse& inUse, const UidFn& uid) {
    d.outcomes.push_back({inUse.NewSeriesEvent(series, texts, uid), ids, false, {}});
    d.requestFor = d.outcomes.size() - 1;
    const SyncedEvent& e = d.outcomes.back().event;
    // Carries the series and leaves the single record empty. Which of the two is filled tells a
    // series request from a plain one, and decidedAsSeries looks at that.
    d.request = SyncRequest{SyncRequest::Kind::Create, e.href, e.uid, {}, {}, {}, {}, series};
}

// A series of the list changed here and on the server: one series with what each side did,
// the server's event updated in place (when the merge adds anything to what it holds).
void mergeBothSides(EventDecision& d, const RepeatSeries& was, const RepeatSeries& local,
                    const ServerEvent& now, const std::vector<RecordId>& ids) {
    SeriesMerge merge = MergeSeries(was, local, *now.series);
    // All local records of the series go, and the merged occurrences are appended afterwards.
    // ApplyPlan removes before it appends, so nothing ends up in the list twice.
    d.removeIds = ids;
    d.dropSeries = {SeriesSignature(local)};
    d.appendHere = std::move(merge.keptHere);
    d.conflict = merge.bothChangedTheSeries || !d.appendHere.empty();
    const std::string signature = SeriesSignature(merge.merged);
    // The merge added nothing to what the server holds, so no request is needed. The signature
    // leaves out the through day, so the day and the occurrences up to it are still taken from the
    // merge.
    if (signature == SeriesSignature(*now.series)) {
        d.outcomes.push_back(comingIn(now));
        d.outcomes.back().series->through = merge.merged.through;
        d.outcomes.back().event.records =
            SeriesOccurrences(merge.merged, merge.merged.Start(), merge.merged.through);
        return;
    }
    SyncedEvent event{
        now.href, now.uid,
        now.etag, SeriesOccurrences(merge.merged, merge.merged.Start(), merge.merged.through),
        true,     {},
        signature};
    // An added outcome together with an Update request marks a merge; DropRequest uses that pair
    // to recognize one. The ETag here is the server's current one until ConfirmRequest replaces
    // it. The outcome copies the merged series before the request moves it away.
    d.outcomes.push_back({std::move(event), {}, true, merge.merged});
    d.requestFor = d.outcomes.size() - 1;
    d.request = SyncRequest{SyncRequest::Kind::Update, now.href, now.uid, now.etag, {}, {}, {},
                            std::move(merge.merged)};
}

// One series of the list (local), or the event a series was last written as (base), decided
// as a whole. A base that is a plain event is the series' first record synced before it
// repeated: that event becomes the series. ids and texts: the series' records here, or without
// a series here the records that still read as the base's occurrences.
EventDecision decideSeries(const std::optional<SyncedEvent>& base,
                           const std::optional<RepeatSeries>& local,
                           const std::vector<RecordId>& ids, const RecordList& texts,
                           ServerSide side, const ServerEvent* now, HrefsInUse& inUse,
                           const UidFn& uid) {
    // At least one of base and local must be given, and now must be set when side is Changed. The
    // inputs are stored in the decision first, so that RetryAfterPreconditionFailed can decide
    // again from the same facts.
    EventDecision d;
    d.base = base;
    d.localIds = ids;
    d.localTexts = texts;
    d.localShownAs.assign(texts.size(), EventRecord());
    d.localSeries = local;
    if (!base) {
        createSeries(d, *local, ids, texts, inUse, uid);
        return d;
    }
    const std::string signature = local ? SeriesSignature(*local) : std::string();
    SyncedEvent current = *base;
    if (side == ServerSide::Changed && !base->series.empty() && now->series &&
        SeriesSignature(*now->series) == base->series) {
        // A new ETag over the same series: nothing to take over but the tag.
        current.etag = now->etag;
        side = ServerSide::Same;
    }
    // A base that is a plain event has an empty series text, which never equals a signature. It
    // therefore counts as changed here, and that is what sends the Update turning the event into a
    // series.
    const bool changedHere = local && signature != base->series;

    if (!local) {
        // Removed here, or a list whose series are not known (a companion file refused).
        d.removeIds = side == ServerSide::Same ? std::vector<RecordId>() : ids;
        // The server's event is removed only when no local record still reads as one of its
        // occurrences. If some remain, the event stays in the state linked to them and nothing is
        // sent.
        if (side == ServerSide::Same && ids.empty()) {
            d.request = SyncRequest{
                SyncRequest::Kind::Remove, current.href, current.uid, current.etag, {}, {}, {}, {}};
        } else if (side == ServerSide::Same) {
            d.outcomes.push_back({current, ids, false, {}});
        } else if (side == ServerSide::Changed) {
            d.outcomes.push_back(comingIn(*now));
        } else {
            // Set only when records really leave the list, since CountServerRemovals and
            // KeepServerRemovals go by this flag.
            d.serverGone = !ids.empty();
        }
        return d;
    }
    switch (side) {
        case ServerSide::Same: {
            SyncedEvent next = current;
            next.records = texts;
            next.repeating = true;
            next.series = signature;
            next.serverCopy.clear();
            d.outcomes.push_back({next, ids, false, {}});
            // The outcome is recorded either way, but without a change here nothing is sent and
            // the old ETag stays valid.
            if (changedHere) {
                d.request = SyncRequest{SyncRequest::Kind::Update,
                                        current.href,
                                        current.uid,
                                        current.etag,
                                        {},
                                        {},
                                        {},
                                        local};
            }
            break;
        }
        case ServerSide::Changed:
            if (!changedHere) {
                // With no change here the server's version replaces ours completely: records and
                // series both go, and the new ones come in.
                d.removeIds = ids;
                d.dropSeries = {signature};
                d.outcomes.push_back(comingIn(*now));
            } else if (const auto was = SeriesFromSignature(base->series); was && now->series) {
                // Needs all three versions: the one last synced, read back from its signature,
                // ours and the server's. If the base was a plain event its series text is empty
                // and cannot be read back, so the case below applies.
                mergeBothSides(d, *was, *local, *now, ids);
            } else {
                // Both changed and the server's is no series the list can hold: the server's
                // version comes in beside ours, which goes up anew.
                d.conflict = true;
                d.outcomes.push_back(comingIn(*now));
                createSeries(d, *local, ids, texts, inUse, uid);
            }
            break;
        case ServerSide::Gone:
            if (!changedHere) {
                d.removeIds = ids;
                d.dropSeries = {signature};
                d.serverGone = true;
            } else {
                createSeries(d, *local, ids, texts, inUse, uid);
            }
            break;
    }
    return d;
}

bool decidedAsSeries(const EventDecision& d) {
    return d.localSeries || (d.base && !d.base->series.empty()) || (d.request && d.request->series);
}

// The occurrences of a repeat the user edited or removed here, paired with what they were
// shown as; records of it that cannot be paired stay here as they are.
std::vector<std::pair<EventRecord, std::optional<EventRecord>>> occurrenceChanges(
    const SyncedEvent& base, const RecordList& texts, const RecordList& shownAs) {
    // Works in three passes over a count of base occurrences not yet accounted for. With base {A,
    // B, C}, local texts {A, X} and shown-as texts {A, B}, the first pass pairs A with itself, the
    // second gives B edited to X, and the third reports C as removed.
    std::vector<std::pair<EventRecord, std::optional<EventRecord>>> changes;
    std::unordered_map<std::string_view, int> unmatched;
    for (const EventRecord& r : base.records) {
        ++unmatched[r];
    }
    std::vector<bool> same(texts.size(), false);
    // Unchanged records must claim their occurrences before any edited one does; otherwise an
    // edited record shown as the same text could use up the occurrence of an untouched one.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto found = unmatched.find(texts[i]);
        if (found != unmatched.end() && found->second > 0) {
            --found->second;
            same[i] = true;
        }
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (same[i] || i >= shownAs.size() || shownAs[i].empty()) {
            continue;
        }
        const auto found = unmatched.find(shownAs[i]);
        if (found != unmatched.end() && found->second > 0) {
            --found->second;
            changes.emplace_back(shownAs[i], texts[i]);
        }
    }
    // Each base record was counted above, so the lookup here cannot fail. What is still left over
    // has no record in the list any more and is reported as removed.
    for (const EventRecord& r : base.records) {
        const auto found = unmatched.find(r);
        if (found->second > 0) {
            --found->second;
            changes.emplace_back(r, std::nullopt);
        }
    }
    return changes;
}

// Decides one event of the state that is not handled as a series of the list. The ids, texts and
// shownAs lists run parallel. The decision keeps them as given, so that a retry can call this
// again with a different server side.
EventDecision decideKnown(const SyncedEvent& base, const std::vector<RecordId>& ids,
                          const RecordList& texts, const RecordList& shownAs, ServerSide side,
                          const ServerEvent* now, HrefsInUse& inUse, const UidFn& uid) {
    EventDecision d;
    d.base = base;
    d.localIds = ids;
    d.localTexts = texts;
    d.localShownAs = shownAs;

    SyncedEvent current = base;
    // Requires that the server still has a plain event. The comparison is with the base and not
    // with the list, so a local edit is still found below and is sent with the new ETag.
    if (side == ServerSide::Changed && !now->repeating && sameTexts(now->records, base.records)) {
        // A new ETag over the same content: nothing to take over but the tag.
        current = fromServer(*now);
        side = ServerSide::Same;
    }

    if (current.repeating && side == ServerSide::Same && !current.serverCopy.empty()) {
        // Occurrences edited or removed here go to the series as overrides and exclusions.
        auto changes = occurrenceChanges(current, texts, shownAs);
        if (!changes.empty()) {
            SyncedEvent next = current;
            RecordList records = current.records;
            for (const auto& [was, becomes] : changes) {
                // Always finds its text: each change used up one base occurrence of it, and
                // records starts as a copy of the base.
                const auto at = std::find(records.begin(), records.end(), was);
                if (becomes) {
                    *at = *becomes;
                } else {
                    records.erase(at);
                }
            }
            next.records = records;
            // A record whose text is not among the new occurrences gets no link. It is not in
            // removeIds either, so it stays in the list without belonging to this event.
            std::vector<RecordId> kept;
            for (std::size_t i = 0; i < ids.size(); ++i) {
                if (std::find(records.begin(), records.end(), texts[i]) != records.end()) {
                    kept.push_back(ids[i]);
                }
            }
            d.outcomes.push_back({next, kept, false, {}});
            d.request = SyncRequest{SyncRequest::Kind::Update,
                                    current.href,
                                    current.uid,
                                    current.etag,
                                    {},
                                    {},
                                    std::move(changes),
                                    {}};
            return d;
        }
    }

    if (!writable(current)) {
        // Shown here, never written back: follow the server, keep what the user edited.
        std::vector<RecordId> stay;
        // A working copy from which each match is struck out, so one base occurrence accounts for
        // at most one local record. With base {A} and two local records A, one is removed and the
        // other stays.
        RecordList pending = base.records;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const auto match = std::find(pending.begin(), pending.end(), texts[i]);
            if (side != ServerSide::Same && match != pending.end()) {
                pending.erase(match);
                d.removeIds.push_back(ids[i]);
                d.serverGone = side == ServerSide::Gone;
            } else {
                stay.push_back(ids[i]);
            }
        }
        if (side == ServerSide::Same) {
            d.outcomes.push_back({current, stay, false, {}});
        } else if (side == ServerSide::Changed) {
            d.outcomes.push_back(comingIn(*now));
        }
        return d;
    }

    enum class Local { Unchanged, Changed, Gone };
    // From here on the event holds exactly one record. No ids means the record was deleted here;
    // otherwise a plain comparison of the texts tells an edit from no change.
    const Local local = ids.empty()                ? Local::Gone
                        : texts == current.records ? Local::Unchanged
                                                   : Local::Changed;
    switch (side) {
        case ServerSide::Same:
            if (local == Local::Unchanged) {
                d.outcomes.push_back({current, ids, false, {}});
            } else if (local == Local::Changed) {
                // The event in the state takes the new text, while the request carries both the
                // new and the old one. If the request is dropped, DropRequest puts the old text
                // back, so the edit is seen again next time.
                SyncedEvent next = current;
                next.records = {texts.front()};
                d.outcomes.push_back({next, ids, false, {}});
                d.request = SyncRequest{SyncRequest::Kind::Update,
                                        current.href,
                                        current.uid,
                                        current.etag,
                                        texts.front(),
                                        current.records.front(),
                                        {},
                                        {}};
            } else {
                d.request = SyncRequest{SyncRequest::Kind::Remove,
                                        current.href,
                                        current.uid,
                                        current.etag,
                                        {},
                                        {},
                                        {},
                                        {}};
            }
            break;
        case ServerSide::Changed:
            if (local == Local::Unchanged) {
                d.removeIds = ids;
                d.outcomes.push_back(comingIn(*now));
            } else if (local == Local::Changed) {
                // Both sides arrived at the same text, so the local record is simply linked to the
                // server's version: no conflict and no request.
                if (!now->repeating && now->records == RecordList{texts.front()}) {
                    d.outcomes.push_back({fromServer(*now), ids, false, {}});
                } else {
                    // Neither version is lost. The server's is appended under its own href, and
                    // the local record keeps its id but becomes a new event with a new UID.
                    d.conflict = true;
                    d.outcomes.push_back(comingIn(*now));
                    pushAsNew(d, ids.front(), texts.front(), inUse, uid);
                }
            } else {
                // Deleted here, changed there: the change is not thrown away.
                d.outcomes.push_back(comingIn(*now));
            }
            break;
        case ServerSide::Gone:
            // An unedited record follows the server and goes, while an edited one is created anew.
            // If the record is gone here as well, no outcome is added and the event drops out of
            // the state.
            if (local == Local::Unchanged) {
                d.removeIds = ids;
                d.serverGone = true;
            } else if (local == Local::Changed) {
                pushAsNew(d, ids.front(), texts.front(), inUse, uid);
            }
            break;
    }
    return d;
}

// Collects the hrefs again from a finished plan, because the set PlanSync used no longer exists by
// the time of a retry. The base hrefs are included, so a new event does not take the name of one
// that is gone.
HrefsInUse hrefsOfPlan(const SyncPlan& plan) {
    HrefsInUse inUse;
    for (const EventDecision& d : plan.decisions) {
        if (d.base) {
            inUse.Add(d.base->href);
        }
        for (const auto& o : d.outcomes) {
            inUse.Add(o.event.href);
        }
    }
    return inUse;
}

}  // namespace

// Divides everything into decisions in a fixed order: find each series' event, link records to the
// remaining events, decide those events, then the series, then what is new on the server and last
// what is new here. Each step uses only what the earlier ones left, so the order must stay.
SyncPlan PlanSync(const SyncState& base, const EventBook& book, const SyncBinding& binding,
                  const ServerChanges& server, const UidFn& uid, const SeriesList* seriesList) {
    SyncPlan plan;
    // A token or ctag the server did not send keeps its earlier value instead of being cleared.
    plan.syncToken = server.syncToken.empty() ? base.syncToken : server.syncToken;
    plan.ctag = server.ctag.empty() ? base.ctag : server.ctag;

    std::unordered_map<std::string_view, const ServerEvent*> changed;
    for (const ServerEvent& s : server.changed) {
        changed[s.href] = &s;
    }
    const std::unordered_set<std::string_view> removed(server.removed.begin(),
                                                       server.removed.end());
    // Filled with all known hrefs, those of the state and those the server reports, before the
    // first decision. A UID made for a new local event can then not land on an event that is
    // handled later.
    HrefsInUse inUse;
    std::unordered_map<std::string_view, std::size_t> baseIndex;
    for (std::size_t i = 0; i < base.events.size(); ++i) {
        baseIndex[base.events[i].href] = i;
        inUse.Add(base.events[i].href);
    }
    for (const ServerEvent& s : server.changed) {
        inUse.Add(s.href);
    }
    // Sets now to the server's version only for Changed and to null otherwise. An href reported
    // both as changed and as removed counts as changed.
    auto sideOf = [&](const std::string& href, const ServerEvent*& now) {
        const auto found = changed.find(href);
        now = found != changed.end() ? found->second : nullptr;
        return now                   ? ServerSide::Changed
               : removed.count(href) ? ServerSide::Gone
                                     : ServerSide::Same;
    };

    const RecordsView records = book.Records();
    const RecordIdList& ids = book.Ids();
    // A set flag means that the record already belongs to some event or series. What is still
    // unset at the end is new here.
    std::vector<bool> taken(records.size(), false);
    // Events of the state decided with a series of the list, not record by record.
    std::vector<bool> withSeries(base.events.size(), false);

    // Series of the list: which event of the state each was last written as, which stay synced
    // record by record, and which records are theirs.
    static const SeriesList kNoSeries;
    const SeriesList& series = seriesList ? *seriesList : kNoSeries;
    std::vector<std::optional<std::size_t>> eventOf(series.size());
    std::vector<bool> byRecords(series.size(), false);
    std::vector<std::vector<std::size_t>> recordsOf(series.size());
    if (!series.empty()) {
        const auto places = SeriesPlaces(series, records);
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (places[i]) {
                recordsOf[places[i]->series].push_back(i);
            }
        }
        std::unordered_map<std::string_view, std::size_t> byFirst;
        for (std::size_t s = 0; s < series.size(); ++s) {
            byFirst.emplace(series[s].first, s);
        }
        // Series that kept their first record claim their events first, and only then are replaced
        // ones followed through SeriesNow. In one pass, a followed series could take an event that
        // another one matches directly. An event that finds no series is decided later as one no
        // longer in the list.
        std::vector<std::size_t> moved;  // series events whose series was replaced as a whole
        for (std::size_t e = 0; e < base.events.size(); ++e) {
            if (base.events[e].series.empty()) {
                continue;
            }
            const auto found = byFirst.find(SeriesOfSignature(base.events[e].series));
            if (found != byFirst.end() && !eventOf[found->second]) {
                eventOf[found->second] = e;
            } else {
                moved.push_back(e);
            }
        }
        for (const std::size_t e : moved) {
            const EventRecord* now =
                binding.SeriesNow(EventRecord(SeriesOfSignature(base.events[e].series)));
            const auto found = now ? byFirst.find(*now) : byFirst.end();
            if (found != byFirst.end() && !eventOf[found->second]) {
                eventOf[found->second] = e;
            }
        }
        // Plain events of the state that are occurrences of a series: its first one (synced
        // before it repeated) becomes the series' event; a later one shows the series was
        // synced record by record, and it stays so.
        std::vector<std::optional<std::size_t>> firstEvent(series.size());
        // Looks at one plain event of the state that falls on an occurrence of a series. On the
        // first day it is a candidate to become the series' event, and the first candidate found
        // stays. On another day it marks the series as synced record by record. A series that
        // already has its event is left alone.
        auto consider = [&](std::size_t e, const SeriesPlace& place) {
            const SyncedEvent& event = base.events[e];
            const std::size_t s = place.series;
            if (eventOf[s] || !event.series.empty() || !writable(event)) {
                return;
            }
            if (place.day != series[s].Start() || !event.serverCopy.empty()) {
                byRecords[s] = true;  // another client's event is not rewritten as ours
            } else if (!firstEvent[s]) {
                firstEvent[s] = e;
            }
        };
        // Looks at events through the links of the records, which also covers a record whose text
        // was edited since the last sync. The pass below goes by the events' own texts instead and
        // so covers events without a link.
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::string* href = binding.HrefOf(ids[i]);
            const auto at = href ? baseIndex.find(*href) : baseIndex.end();
            const auto& place = places[i];
            if (at != baseIndex.end() && place) {
                consider(at->second, *place);
            }
        }
        RecordList plainTexts;
        std::vector<std::size_t> plainEvents;
        for (std::size_t e = 0; e < base.events.size(); ++e) {
            if (base.events[e].series.empty() && writable(base.events[e])) {
                plainTexts.push_back(base.events[e].records.front());
                plainEvents.push_back(e);
            }
        }
        const auto plainPlaces = SeriesPlaces(series, plainTexts);
        for (std::size_t k = 0; k < plainEvents.size(); ++k) {
            if (plainPlaces[k]) {
                consider(plainEvents[k], *plainPlaces[k]);
            }
        }
        // A series synced by records leaves its records untaken, so they go through the ordinary
        // matching below. For the others, the records and the event are claimed here, which keeps
        // them from being decided a second time one by one.
        for (std::size_t s = 0; s < series.size(); ++s) {
            if (byRecords[s]) {
                continue;
            }
            if (!eventOf[s]) {
                eventOf[s] = firstEvent[s];
            }
            if (eventOf[s]) {
                withSeries[*eventOf[s]] = true;
            }
            for (const std::size_t i : recordsOf[s]) {
                taken[i] = true;
            }
        }
    }

    // Local records linked to the events of the state: first by this run's links, then, for
    // events with none, by the text they stood for.
    std::vector<std::vector<std::size_t>> local(base.events.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string* href = taken[i] ? nullptr : binding.HrefOf(ids[i]);
        if (!href) {
            continue;
        }
        const auto at = baseIndex.find(*href);
        if (at == baseIndex.end() || withSeries[at->second]) {
            continue;
        }
        auto& mine = local[at->second];
        // A plain event takes one record at most. A second record linked to the same href stays
        // free and may still match another event by text or become a new one. Repeats may collect
        // as many as are linked.
        if (!writable(base.events[at->second]) || mine.empty()) {
            mine.push_back(i);
            taken[i] = true;
        }
    }
    std::unordered_map<std::string_view, std::deque<std::size_t>> freeByText;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!taken[i]) {
            freeByText[records[i]].push_back(i);
        }
    }
    // Hands out the earliest free record with this text and takes it out of the queue, so no
    // record is given twice. Events of the state draw from it first, then events new on the
    // server.
    auto takeByText = [&](std::string_view text) -> std::optional<std::size_t> {
        const auto found = freeByText.find(text);
        if (found == freeByText.end() || found->second.empty()) {
            return std::nullopt;
        }
        const std::size_t i = found->second.front();
        found->second.pop_front();
        taken[i] = true;
        return i;
    };
    for (std::size_t e = 0; e < base.events.size(); ++e) {
        if (!local[e].empty() || withSeries[e]) {
            continue;
        }
        for (const EventRecord& text : base.events[e].records) {
            if (const auto i = takeByText(text)) {
                local[e].push_back(*i);
            }
        }
    }

    for (std::size_t e = 0; e < base.events.size(); ++e) {
        if (withSeries[e]) {
            continue;
        }
        const SyncedEvent& event = base.events[e];
        std::vector<RecordId> localIds;
        RecordList localTexts, localShownAs;
        for (const std::size_t i : local[e]) {
            localIds.push_back(ids[i]);
            localTexts.emplace_back(records[i]);
            const EventRecord* shown = binding.ShownAs(ids[i]);
            // An empty text stands for a record with no known earlier text; occurrenceChanges does
            // not try to pair such a record.
            localShownAs.push_back(shown ? *shown : EventRecord());
        }
        const ServerEvent* now = nullptr;
        const ServerSide side = sideOf(event.href, now);
        // Only events whose series was not found in the list get here, since the others are marked
        // in withSeries. Passing no local series makes decideSeries treat it as taken out of the
        // list.
        if (!event.series.empty()) {
            // A series written from here that the list no longer holds as one.
            plan.decisions.push_back(
                decideSeries(event, std::nullopt, localIds, localTexts, side, now, inUse, uid));
        } else {
            plan.decisions.push_back(
                decideKnown(event, localIds, localTexts, localShownAs, side, now, inUse, uid));
        }
    }

    // Series of the list that are new on the server already, as the same series: one event.
    std::unordered_map<std::string_view, const ServerEvent*> newSeriesThere;
    for (const ServerEvent& s : server.changed) {
        if (s.series && !baseIndex.count(s.href)) {
            newSeriesThere.emplace(s.series->first, &s);
        }
    }
    std::unordered_set<const ServerEvent*> adopted;
    for (std::size_t s = 0; s < series.size(); ++s) {
        if (byRecords[s]) {
            continue;
        }
        std::vector<RecordId> seriesIds;
        RecordList seriesTexts;
        for (const std::size_t i : recordsOf[s]) {
            seriesIds.push_back(ids[i]);
            seriesTexts.emplace_back(records[i]);
        }
        if (!eventOf[s]) {
            // The server already has this very series under an href the state does not know.
            // Linking the local records to it avoids a second copy on the server, and adopted
            // keeps the loop over new server events from bringing it in again.
            const auto there = newSeriesThere.find(series[s].first);
            if (there != newSeriesThere.end() && !adopted.count(there->second) &&
                SeriesSignature(*there->second->series) == SeriesSignature(series[s])) {
                adopted.insert(there->second);
                EventDecision d;
                d.localSeries = series[s];
                d.outcomes.push_back({fromServer(*there->second), seriesIds, false, {}});
                plan.decisions.push_back(std::move(d));
                continue;
            }
        }
        std::optional<SyncedEvent> event;
        const ServerEvent* now = nullptr;
        ServerSide side = ServerSide::Same;
        if (eventOf[s]) {
            event = base.events[*eventOf[s]];
            side = sideOf(event->href, now);
        }
        plan.decisions.push_back(
            decideSeries(event, series[s], seriesIds, seriesTexts, side, now, inUse, uid));
    }

    // New on the server: the same text new here too is one event, not two.
    for (const ServerEvent& s : server.changed) {
        // Events of the state have their decision already, and adopted series are linked, so only
        // events really new to this side are left.
        if (baseIndex.count(s.href) || adopted.count(&s)) {
            continue;
        }
        EventDecision d;
        std::optional<std::size_t> same;
        if (!s.repeating && s.records.size() == 1) {
            same = takeByText(s.records.front());
        }
        if (same) {
            d.outcomes.push_back({fromServer(s), {ids[*same]}, false, {}});
        } else {
            d.outcomes.push_back(comingIn(s));
        }
        plan.decisions.push_back(std::move(d));
    }

    // New here: each one its own event.
    for (std::size_t i = 0; i < records.size(); ++i) {
        // takeByText sets this flag too, so a record just matched with a new server event is not
        // sent as another one.
        if (taken[i]) {
            continue;
        }
        EventDecision d;
        d.localIds = {ids[i]};
        d.localTexts = {EventRecord(records[i])};
        pushAsNew(d, ids[i], d.localTexts.front(), inUse, uid);
        plan.decisions.push_back(std::move(d));
    }
    return plan;
}

// Call it when the server has accepted a request. The ETag goes into the outcome the request was
// made for, and the next run sends it along with an Update or Remove. A Remove has no outcome, so
// nothing is stored.
void ConfirmRequest(SyncPlan& plan, std::size_t index, std::string etag) {
    EventDecision& d = plan.decisions[index];
    if (d.request && d.request->kind != SyncRequest::Kind::Remove &&
        d.requestFor < d.outcomes.size()) {
        d.outcomes[d.requestFor].event.etag = std::move(etag);
    }
}

// Decides again after the server refused a request because its copy was not the one expected; now
// is what stands at the href, or nothing. Each decision gets one retry, and false means there is
// none left. After true the new decision may have no request at all, so check before sending.
bool RetryAfterPreconditionFailed(SyncPlan& plan, std::size_t index,
                                  const std::optional<ServerEvent>& now, const UidFn& uid) {
    EventDecision& d = plan.decisions[index];
    if (d.retried || !d.request) {
        return false;
    }
    HrefsInUse inUse = hrefsOfPlan(plan);
    if (decidedAsSeries(d)) {
        EventDecision again;
        if (d.request->kind == SyncRequest::Kind::Create) {
            // Something stands at that name already: the same series is ours, else take another.
            again = d;
            auto& outcome = again.outcomes[again.requestFor];
            // A copy, because the request it comes from may be reset below.
            const RepeatSeries written = *d.request->series;
            if (now && now->series && SeriesSignature(*now->series) == SeriesSignature(written)) {
                outcome.event = fromServer(*now);
                again.request.reset();
            } else {
                // The href that failed is still in the plan and so counts as in use, which makes
                // this pick another. Everything done through outcome must come before the
                // push_back below, which may move the outcomes and leave the reference dangling.
                outcome.event = inUse.NewSeriesEvent(written, outcome.event.records, uid);
                again.request->href = outcome.event.href;
                again.request->uid = outcome.event.uid;
                if (now) {
                    again.outcomes.push_back(comingIn(*now));
                }
            }
        } else {
            // The facts about the list are the ones saved in the decision; only the server side is
            // new. The result replaces the old decision completely, which is why retried has to be
            // set again afterwards.
            again = decideSeries(d.base, d.localSeries, d.localIds, d.localTexts,
                                 now ? ServerSide::Changed : ServerSide::Gone,
                                 now ? &*now : nullptr, inUse, uid);
        }
        again.retried = true;
        d = std::move(again);
        return true;
    }
    if (d.request->kind == SyncRequest::Kind::Create) {
        // Something stands at that name already: the same text is our event, else take another.
        auto& outcome = d.outcomes[d.requestFor];
        const EventRecord text = d.request->record;
        if (now && !now->repeating && now->records == RecordList{text}) {
            outcome.event = fromServer(*now);
            d.request.reset();
        } else {
            outcome.event = inUse.NewEvent(text, uid);
            setCreate(d, d.requestFor);
            if (now) {
                // What we found there is the server's, and fetched: it comes in too.
                d.outcomes.push_back(comingIn(*now));
            }
        }
        d.retried = true;
        return true;
    }
    // Update and Remove requests of plain events are made only by decideKnown, which always sets
    // the base, so it can be read without a test here.
    EventDecision again = decideKnown(*d.base, d.localIds, d.localTexts, d.localShownAs,
                                      now ? ServerSide::Changed : ServerSide::Gone,
                                      now ? &*now : nullptr, inUse, uid);
    again.retried = true;
    d = std::move(again);
    return true;
}

// Gives up a request so that the next run finds the same difference and tries again. For each
// kind, the state is put back to what the server is known to hold, while the list keeps the user's
// version.
void DropRequest(SyncPlan& plan, std::size_t index) {
    EventDecision& d = plan.decisions[index];
    if (!d.request) {
        return;
    }
    if (d.request->kind == SyncRequest::Kind::Create) {
        // Without the outcome the record gets no link and the event does not enter the state, so
        // the next run sees the record as new once more.
        d.outcomes.erase(d.outcomes.begin() + static_cast<std::ptrdiff_t>(d.requestFor));
    } else if (d.request->kind == SyncRequest::Kind::Update && d.base &&
               d.outcomes[d.requestFor].added) {
        // A merge of both sides not written: each stays as it is, to be merged again next time.
        d.outcomes.assign(1, {*d.base, d.localIds, false, {}});
        // These would take the user's records and series out of the list, although the merged
        // version that was to replace them is not coming in.
        d.removeIds.clear();
        d.dropSeries.clear();
        d.appendHere.clear();
        d.conflict = false;
    } else if (d.request->kind == SyncRequest::Kind::Update && d.base) {
        d.outcomes[d.requestFor].event.records = d.base->records;
        d.outcomes[d.requestFor].event.series = d.base->series;
    } else if (d.request->kind == SyncRequest::Kind::Remove && d.base) {
        // The event goes back into the state with no records linked to it, so the next run again
        // sees it as deleted here.
        d.outcomes.push_back({*d.base, {}, false, {}});
    }
    d.request.reset();
}

// Carries out the plan on the list and returns the state for the next run; events without an
// outcome are left out of it. Call it after each request has been confirmed, retried or dropped,
// because it records the outcomes as if they had happened.
SyncState ApplyPlan(const SyncPlan& plan, EventBook& book, SyncBinding& binding, SyncCounts* counts,
                    SeriesList* series) {
    if (counts) {
        *counts = CountPlan(plan);
    }
    // Starts empty and takes only links from the outcomes. The record of edits made during this
    // run stays in the old binding, which is needed until the end.
    SyncBinding next;
    // All decisions are gone through for removals before any addition is made. A series that one
    // decision drops then no longer blocks an incoming one with the same first record in the
    // second loop.
    for (const EventDecision& d : plan.decisions) {
        for (const RecordId id : d.removeIds) {
            // A record the user edited meanwhile stays, as a record of its own.
            book.Remove(id);
        }
        for (const EventRecord& r : d.appendHere) {
            book.Append(r);
        }
        for (const std::string& signature : d.dropSeries) {
            if (!series) {
                continue;
            }
            // A series the user changed meanwhile has another signature and stays.
            const auto gone = std::find_if(
                series->begin(), series->end(),
                [&](const RepeatSeries& s) { return SeriesSignature(s) == signature; });
            if (gone != series->end()) {
                series->erase(gone);
            }
        }
    }
    SyncState state;
    state.syncToken = plan.syncToken;
    state.ctag = plan.ctag;
    for (const EventDecision& d : plan.decisions) {
        for (const auto& o : d.outcomes) {
            for (const RecordId kept : o.keptIds) {
                // The list may have been edited while the requests ran. The link goes to the
                // record's present id, while the state keeps the text that was planned, so the
                // next run finds the later edit. A record deleted meanwhile gets no link, and the
                // event stays in the state to be removed next time.
                const RecordId id = binding.Latest(kept);
                if (const auto at = book.IndexOf(id)) {
                    next.Bind(id, o.event.href, EventRecord(book.Records()[*at]));
                }
            }
            SyncedEvent event = o.event;
            if (o.added) {
                for (const EventRecord& r : o.event.records) {
                    next.Bind(book.Append(r), o.event.href, r);
                }
                // Series are told apart by their first record, so an incoming one is added only if
                // that record is not in use. Otherwise its signature is cleared, and the next run
                // does not look for a series in the list that was never added.
                const bool firstFree =
                    series && o.series &&
                    std::none_of(series->begin(), series->end(),
                                 [&](const RepeatSeries& s) { return s.first == o.series->first; });
                if (firstFree) {
                    series->push_back(*o.series);
                } else {
                    event.series.clear();  // shown here as records of a repeat, as any other
                }
            }
            state.events.push_back(std::move(event));
        }
    }
    // A series replaced while the server answered is still to be followed to its event.
    for (const SyncedEvent& e : state.events) {
        if (e.series.empty()) {
            continue;
        }
        // The whole chain of replacements is shortened to one step from the event's first record
        // to the latest. This must happen before the old binding is overwritten, since SeriesNow
        // reads from it.
        const EventRecord first(SeriesOfSignature(e.series));
        if (const EventRecord* now = binding.SeriesNow(first)) {
            next.FollowSeries(first, *now);
        }
    }
    binding = std::move(next);
    return state;
}

SyncCounts CountPlan(const SyncPlan& plan) {
    SyncCounts c;
    for (const EventDecision& d : plan.decisions) {
        bool added = false;
        for (const auto& o : d.outcomes) {
            if (o.added) {
                added = true;
                c.fromServer += static_cast<int>(o.event.records.size());
            }
        }
        // When something came in from the server, the removed records were replaced and not lost,
        // so they are not counted as removals. A Remove request is counted in either case.
        if (!added) {
            c.removed += static_cast<int>(d.removeIds.size());
        }
        if (d.request) {
            if (d.request->kind == SyncRequest::Kind::Remove) {
                ++c.removed;
            } else {
                ++c.toServer;
            }
        }
        c.conflicts += d.conflict ? 1 : 0;
    }
    return c;
}

}  // namespace orvenda

namespace orvenda {

// Counts decisions and not records, so a whole series counts once. Only events known from the last
// sync that still have local records are considered, and among them those that lose records
// because the server no longer has the event.
ServerRemovals CountServerRemovals(const SyncPlan& plan) {
    ServerRemovals r;
    for (const EventDecision& d : plan.decisions) {
        if (!d.base || d.localIds.empty()) {
            continue;
        }
        ++r.matched;
        if (d.serverGone && !d.removeIds.empty()) {
            ++r.removing;
        }
    }
    return r;
}

// Asks when all of at least two matched events would go, or more than half if that is at least
// twenty. So 2 of 2 asks and 1 of 1 does not; 20 of 39 asks, since 40 is more than 39, and 20 of
// 40 does not.
bool RemovalsNeedAsking(const ServerRemovals& r) {
    return (r.removing == r.matched && r.removing >= 2) ||
           (r.removing * 2 > r.matched && r.removing >= 20);
}

// Turns removals that came from the server into new events, so that the records stay here and go
// up again. Use it before requests are sent, since it adds Create requests to the plan. Decisions
// that already have a request are skipped.
void KeepServerRemovals(SyncPlan& plan, const UidFn& uid) {
    HrefsInUse inUse = hrefsOfPlan(plan);
    // Collected apart, because adding to plan.decisions inside the loop could move the decision
    // that d refers to.
    std::vector<EventDecision> more;
    for (EventDecision& d : plan.decisions) {
        if (!d.serverGone || d.removeIds.empty() || d.request) {
            continue;
        }
        if (d.localSeries) {
            // The series stays and goes back as one event.
            d.removeIds.clear();
            d.dropSeries.clear();
            createSeries(d, *d.localSeries, d.localIds, d.localTexts, inUse, uid);
            d.serverGone = false;
            continue;
        }
        for (std::size_t i = 0; i < d.localIds.size(); ++i) {
            const auto removed = std::find(d.removeIds.begin(), d.removeIds.end(), d.localIds[i]);
            if (removed == d.removeIds.end()) {
                continue;
            }
            d.removeIds.erase(removed);
            // One request per decision: each further record gets a decision of its own.
            if (!d.request) {
                pushAsNew(d, d.localIds[i], d.localTexts[i], inUse, uid);
            } else {
                EventDecision own;
                own.localIds = {d.localIds[i]};
                own.localTexts = {d.localTexts[i]};
                pushAsNew(own, d.localIds[i], d.localTexts[i], inUse, uid);
                more.push_back(std::move(own));
            }
        }
        d.serverGone = false;
    }
    for (EventDecision& d : more) {
        plan.decisions.push_back(std::move(d));
    }
}

// Tells whether a password would travel unencrypted over a network: true for http, unless the host
// is this machine. The loopback forms accepted are "localhost", the two spellings of the IPv6
// address, with or without brackets, and dotted 127 addresses. One trailing dot is ignored.
bool PasswordInClear(std::string_view scheme, std::string_view host) {
    if (scheme != "http") {
        return false;
    }
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    if (!host.empty() && host.back() == '.') {
        host.remove_suffix(1);
    }
    if (host == "localhost" || host == "::1" || host == "0:0:0:0:0:0:0:1") {
        return false;
    }
    // 127.0.0.0/8 written as four decimal parts.
    if (host.substr(0, 4) == "127.") {
        int parts = 2, digits = 0;  // "127" and the part being read
        bool dotted = true;
        for (const char c : host.substr(4)) {
            if (c == '.') {
                dotted = dotted && digits > 0 && digits <= 3;
                ++parts;
                digits = 0;
            } else if (c >= '0' && c <= '9') {
                ++digits;
            } else {
                dotted = false;
            }
        }
        if (dotted && parts == 4 && digits > 0 && digits <= 3) {
            return false;
        }
    }
    return true;
}

// Decides what is left of the sync state when the calendar setting changes. The state in memory
// survives only if there was a calendar before and it is the same one.
SurvivingState StateAfterCalendarChange(const CalendarChange& c) {
    SurvivingState s;
    s.keepMemory = c.hadCalendar && c.sameCalendar;
    // The state written to file has to fit the list that is in the file. After a save that is the
    // list in memory, so the state in memory goes with it if it is kept. Without a save, the state
    // already on disk stays if it belongs to the same calendar. In the remaining cases an empty
    // one is written.
    if (c.listSaved) {
        s.toFile = s.keepMemory ? SurvivingState::ToFile::Memory : SurvivingState::ToFile::Empty;
    } else {
        s.toFile =
            c.diskSameCalendar ? SurvivingState::ToFile::Disk : SurvivingState::ToFile::Empty;
    }
    return s;
}

}  // namespace orvenda
