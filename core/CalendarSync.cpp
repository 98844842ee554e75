#include "core/CalendarSync.h"

#include <algorithm>
#include <deque>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace orvenda {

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

void SyncBinding::FollowEdit(RecordId oldId, RecordId newId) {
    const auto found = hrefOf_.find(oldId);
    if (found == hrefOf_.end()) {
        return;
    }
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
    return SyncedEvent{s.href, s.uid, s.etag, s.records, s.repeating, s.serverCopy};
}

bool sameTexts(RecordList a, RecordList b) {
    if (a.size() != b.size()) {
        return false;
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

bool writable(const SyncedEvent& e) {
    return !e.repeating && e.records.size() == 1;
}

// Hrefs in use in the collection or promised by this plan, so a new UID never lands on one.
class HrefsInUse {
  public:
    void Add(const std::string& href) { hrefs_.insert(href); }
    bool Has(const std::string& href) const { return hrefs_.count(href) != 0; }

    SyncedEvent NewEvent(const EventRecord& record, const UidFn& uid) {
        for (int rank = 0;; ++rank) {
            std::string u = uid(record, rank);
            std::string href = HrefForUid(u);
            if (!Has(href)) {
                Add(href);
                return SyncedEvent{std::move(href), std::move(u), {}, {record}, false, {}};
            }
        }
    }

  private:
    std::unordered_set<std::string> hrefs_;
};

void setCreate(EventDecision& d, std::size_t outcome) {
    const SyncedEvent& e = d.outcomes[outcome].event;
    d.request =
        SyncRequest{SyncRequest::Kind::Create, e.href, e.uid, {}, e.records.front(), {}, {}};
    d.requestFor = outcome;
}

// Local record(s) as new event(s) of their own.
void pushAsNew(EventDecision& d, RecordId id, const EventRecord& text, HrefsInUse& inUse,
               const UidFn& uid) {
    d.outcomes.push_back({inUse.NewEvent(text, uid), {id}, false});
    setCreate(d, d.outcomes.size() - 1);
}

// The occurrences of a repeat the user edited or removed here, paired with what they were
// shown as; records of it that cannot be paired stay here as they are.
std::vector<std::pair<EventRecord, std::optional<EventRecord>>> occurrenceChanges(
    const SyncedEvent& base, const RecordList& texts, const RecordList& shownAs) {
    std::vector<std::pair<EventRecord, std::optional<EventRecord>>> changes;
    std::unordered_map<std::string_view, int> unmatched;
    for (const EventRecord& r : base.records) {
        ++unmatched[r];
    }
    std::vector<bool> same(texts.size(), false);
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
    for (const EventRecord& r : base.records) {
        const auto found = unmatched.find(r);
        if (found->second > 0) {
            --found->second;
            changes.emplace_back(r, std::nullopt);
        }
    }
    return changes;
}

EventDecision decideKnown(const SyncedEvent& base, const std::vector<RecordId>& ids,
                          const RecordList& texts, const RecordList& shownAs, ServerSide side,
                          const ServerEvent* now, HrefsInUse& inUse, const UidFn& uid) {
    EventDecision d;
    d.base = base;
    d.localIds = ids;
    d.localTexts = texts;
    d.localShownAs = shownAs;

    SyncedEvent current = base;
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
                const auto at = std::find(records.begin(), records.end(), was);
                if (becomes) {
                    *at = *becomes;
                } else {
                    records.erase(at);
                }
            }
            next.records = records;
            std::vector<RecordId> kept;
            for (std::size_t i = 0; i < ids.size(); ++i) {
                if (std::find(records.begin(), records.end(), texts[i]) != records.end()) {
                    kept.push_back(ids[i]);
                }
            }
            d.outcomes.push_back({next, kept, false});
            d.request = SyncRequest{
                SyncRequest::Kind::Update, current.href, current.uid, current.etag, {}, {},
                std::move(changes)};
            return d;
        }
    }

    if (!writable(current)) {
        // Shown here, never written back: follow the server, keep what the user edited.
        std::vector<RecordId> stay;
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
            d.outcomes.push_back({current, stay, false});
        } else if (side == ServerSide::Changed) {
            d.outcomes.push_back({fromServer(*now), {}, true});
        }
        return d;
    }

    enum class Local { Unchanged, Changed, Gone };
    const Local local = ids.empty()                ? Local::Gone
                        : texts == current.records ? Local::Unchanged
                                                   : Local::Changed;
    switch (side) {
        case ServerSide::Same:
            if (local == Local::Unchanged) {
                d.outcomes.push_back({current, ids, false});
            } else if (local == Local::Changed) {
                SyncedEvent next = current;
                next.records = {texts.front()};
                d.outcomes.push_back({next, ids, false});
                d.request = SyncRequest{SyncRequest::Kind::Update,
                                        current.href,
                                        current.uid,
                                        current.etag,
                                        texts.front(),
                                        current.records.front(),
                                        {}};
            } else {
                d.request = SyncRequest{
                    SyncRequest::Kind::Remove, current.href, current.uid, current.etag, {}, {}, {}};
            }
            break;
        case ServerSide::Changed:
            if (local == Local::Unchanged) {
                d.removeIds = ids;
                d.outcomes.push_back({fromServer(*now), {}, true});
            } else if (local == Local::Changed) {
                if (!now->repeating && now->records == RecordList{texts.front()}) {
                    d.outcomes.push_back({fromServer(*now), ids, false});
                } else {
                    d.conflict = true;
                    d.outcomes.push_back({fromServer(*now), {}, true});
                    pushAsNew(d, ids.front(), texts.front(), inUse, uid);
                }
            } else {
                // Deleted here, changed there: the change is not thrown away.
                d.outcomes.push_back({fromServer(*now), {}, true});
            }
            break;
        case ServerSide::Gone:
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

SyncPlan PlanSync(const SyncState& base, const EventBook& book, const SyncBinding& binding,
                  const ServerChanges& server, const UidFn& uid) {
    SyncPlan plan;
    plan.syncToken = server.syncToken.empty() ? base.syncToken : server.syncToken;
    plan.ctag = server.ctag.empty() ? base.ctag : server.ctag;

    std::unordered_map<std::string_view, const ServerEvent*> changed;
    for (const ServerEvent& s : server.changed) {
        changed[s.href] = &s;
    }
    const std::unordered_set<std::string_view> removed(server.removed.begin(),
                                                       server.removed.end());
    HrefsInUse inUse;
    std::unordered_map<std::string_view, std::size_t> baseIndex;
    for (std::size_t i = 0; i < base.events.size(); ++i) {
        baseIndex[base.events[i].href] = i;
        inUse.Add(base.events[i].href);
    }
    for (const ServerEvent& s : server.changed) {
        inUse.Add(s.href);
    }

    // Local records linked to the events of the state: first by this run's links, then, for
    // events with none, by the text they stood for.
    const RecordsView records = book.Records();
    const RecordIdList& ids = book.Ids();
    std::vector<bool> taken(records.size(), false);
    std::vector<std::vector<std::size_t>> local(base.events.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string* href = binding.HrefOf(ids[i]);
        if (!href) {
            continue;
        }
        const auto at = baseIndex.find(*href);
        if (at == baseIndex.end()) {
            continue;
        }
        auto& mine = local[at->second];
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
        if (!local[e].empty()) {
            continue;
        }
        for (const EventRecord& text : base.events[e].records) {
            if (const auto i = takeByText(text)) {
                local[e].push_back(*i);
            }
        }
    }

    for (std::size_t e = 0; e < base.events.size(); ++e) {
        const SyncedEvent& event = base.events[e];
        std::vector<RecordId> localIds;
        RecordList localTexts, localShownAs;
        for (const std::size_t i : local[e]) {
            localIds.push_back(ids[i]);
            localTexts.emplace_back(records[i]);
            const EventRecord* shown = binding.ShownAs(ids[i]);
            localShownAs.push_back(shown ? *shown : EventRecord());
        }
        const auto now = changed.find(event.href);
        const ServerSide side = now != changed.end()        ? ServerSide::Changed
                                : removed.count(event.href) ? ServerSide::Gone
                                                            : ServerSide::Same;
        plan.decisions.push_back(decideKnown(event, localIds, localTexts, localShownAs, side,
                                             now != changed.end() ? now->second : nullptr, inUse,
                                             uid));
    }

    // New on the server: the same text new here too is one event, not two.
    for (const ServerEvent& s : server.changed) {
        if (baseIndex.count(s.href)) {
            continue;
        }
        EventDecision d;
        std::optional<std::size_t> same;
        if (!s.repeating && s.records.size() == 1) {
            same = takeByText(s.records.front());
        }
        if (same) {
            d.outcomes.push_back({fromServer(s), {ids[*same]}, false});
        } else {
            d.outcomes.push_back({fromServer(s), {}, true});
        }
        plan.decisions.push_back(std::move(d));
    }

    // New here: each one its own event.
    for (std::size_t i = 0; i < records.size(); ++i) {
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

void ConfirmRequest(SyncPlan& plan, std::size_t index, std::string etag) {
    EventDecision& d = plan.decisions[index];
    if (d.request && d.request->kind != SyncRequest::Kind::Remove &&
        d.requestFor < d.outcomes.size()) {
        d.outcomes[d.requestFor].event.etag = std::move(etag);
    }
}

bool RetryAfterPreconditionFailed(SyncPlan& plan, std::size_t index,
                                  const std::optional<ServerEvent>& now, const UidFn& uid) {
    EventDecision& d = plan.decisions[index];
    if (d.retried || !d.request) {
        return false;
    }
    HrefsInUse inUse = hrefsOfPlan(plan);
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
                d.outcomes.push_back({fromServer(*now), {}, true});
            }
        }
        d.retried = true;
        return true;
    }
    EventDecision again = decideKnown(*d.base, d.localIds, d.localTexts, d.localShownAs,
                                      now ? ServerSide::Changed : ServerSide::Gone,
                                      now ? &*now : nullptr, inUse, uid);
    again.retried = true;
    d = std::move(again);
    return true;
}

void DropRequest(SyncPlan& plan, std::size_t index) {
    EventDecision& d = plan.decisions[index];
    if (!d.request) {
        return;
    }
    if (d.request->kind == SyncRequest::Kind::Create) {
        d.outcomes.erase(d.outcomes.begin() + static_cast<std::ptrdiff_t>(d.requestFor));
    } else if (d.request->kind == SyncRequest::Kind::Update && d.base) {
        d.outcomes[d.requestFor].event.records = d.base->records;
    } else if (d.request->kind == SyncRequest::Kind::Remove && d.base) {
        d.outcomes.push_back({*d.base, {}, false});
    }
    d.request.reset();
}

SyncState ApplyPlan(const SyncPlan& plan, EventBook& book, SyncBinding& binding,
                    SyncCounts* counts) {
    if (counts) {
        *counts = CountPlan(plan);
    }
    SyncBinding next;
    for (const EventDecision& d : plan.decisions) {
        for (const RecordId id : d.removeIds) {
            // A record the user edited meanwhile stays, as a record of its own.
            book.Remove(id);
        }
    }
    SyncState state;
    state.syncToken = plan.syncToken;
    state.ctag = plan.ctag;
    for (const EventDecision& d : plan.decisions) {
        for (const auto& o : d.outcomes) {
            for (const RecordId kept : o.keptIds) {
                const RecordId id = binding.Latest(kept);
                if (const auto at = book.IndexOf(id)) {
                    next.Bind(id, o.event.href, EventRecord(book.Records()[*at]));
                }
            }
            if (o.added) {
                for (const EventRecord& r : o.event.records) {
                    next.Bind(book.Append(r), o.event.href, r);
                }
            }
            state.events.push_back(o.event);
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

bool RemovalsNeedAsking(const ServerRemovals& r) {
    return (r.removing == r.matched && r.removing >= 2) ||
           (r.removing * 2 > r.matched && r.removing >= 20);
}

void KeepServerRemovals(SyncPlan& plan, const UidFn& uid) {
    HrefsInUse inUse = hrefsOfPlan(plan);
    std::vector<EventDecision> more;
    for (EventDecision& d : plan.decisions) {
        if (!d.serverGone || d.removeIds.empty() || d.request) {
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

SurvivingState StateAfterCalendarChange(const CalendarChange& c) {
    SurvivingState s;
    s.keepMemory = c.hadCalendar && c.sameCalendar;
    if (c.listSaved) {
        s.toFile = s.keepMemory ? SurvivingState::ToFile::Memory : SurvivingState::ToFile::Empty;
    } else {
        s.toFile =
            c.diskSameCalendar ? SurvivingState::ToFile::Disk : SurvivingState::ToFile::Empty;
    }
    return s;
}

}  // namespace orvenda
