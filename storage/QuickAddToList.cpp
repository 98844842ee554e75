/*
 * Turns a typed phrase into a record and puts it into a list file on disk. Both entry points go
 * through check(), so a preview and a real add judge the phrase by the same steps. Adding then
 * loads the list and its repeat companion, extends the series, applies the new record and writes
 * the list before the companion. The digest is computed twice: from the records as loaded, to
 * match the companion, and from the records as saved, to stamp it anew.
 */
#include "storage/QuickAddToList.h"

#include <cmath>

#include "core/ConversionError.h"
#include "core/Cp1251Text.h"
#include "core/EditorRules.h"
#include "core/EventBook.h"
#include "core/QuickPhrase.h"
#include "core/RepeatSeries.h"
#include "core/UnsavedChanges.h"
#include "storage/FileError.h"
#include "storage/FileIdentity.h"
#include "storage/ListFile.h"
#include "storage/RepeatFile.h"

namespace orvenda {

namespace {

// record is filled only when outcome.status is 0. reading is kept beside it because the repeat it
// may carry is needed once the record is in the book.
struct Checked {
    QuickAddOutcome outcome;
    QuickPhrase reading;
    EventRecord record;
};

Checked check(std::string_view phrase, Moment now) {
    Checked c;
    c.reading = ParseQuickPhrase(phrase, now);
    if (!c.reading.refusal.empty()) {
        c.outcome = {2, c.reading.refusal};
        return c;
    }
    if (!c.reading.understood) {
        c.outcome = {2, "Не понятно, когда: в «" + Utf8FromCp1251(c.reading.theme) +
                            "» нет ни дня, ни времени"};
        return c;
    }
    try {
        const OkOutcome ok = CheckFields(QuickFields(c.reading, now), now);
        if (!ok.accepted) {
            c.outcome = {2, Utf8FromCp1251(ok.message)};
            return c;
        }
        c.record = ok.record;
    } catch (const ConversionError& e) {
        c.outcome = {2, e.what()};
        return c;
    }
    c.outcome = {0, QuickPreview(c.reading)};
    return c;
}

}  // namespace

QuickAddOutcome CheckPhrase(std::string_view phrase, Moment now) {
    return check(phrase, now).outcome;
}

QuickAddOutcome AddPhraseToList(const std::string& listPath, std::string_view phrase, Moment now) {
    // The editor's OK first: a refused event reads and writes nothing.
    const Checked checked = check(phrase, now);
    if (checked.outcome.status != 0) {
        return checked.outcome;
    }
    const QuickPhrase& reading = checked.reading;
    // floor rather than a bare cast, which rounds toward zero: 45000.75 gives 45000 either way,
    // but -1.25 must give day -2, not -1.
    const auto today = static_cast<std::int32_t>(std::floor(now));
    try {
        EventBook book;
        if (StatIdentity(listPath).known) {
            book.AssignStore(ReadListStore(listPath));
        }
        const std::string companion = RepeatFilePath(listPath);
        const bool companionExists = StatIdentity(companion).known;
        // The digest is a pass over every record: only a companion there asks for it.
        const RepeatFileState state =
            companionExists ? ReadRepeatFile(listPath, book.Size(), ListDigest(book.Records()))
                            : RepeatFileState{};
        SeriesList series;
        // A companion that cannot be used is left as it is, as the window leaves it, unless the
        // phrase makes a series of its own to write there.
        const bool refused = state.kind == RepeatFileState::Kind::Damaged ||
                             state.kind == RepeatFileState::Kind::OtherList ||
                             !ExtensionFits(state.series, today);
        if (!refused) {
            series = state.series;
            if (state.listOrdered) {
                book.TakeAsOrdered();
            }
            ExtendSeries(series, book, today);
        }
        const OkChange change = ApplyOk(book, std::nullopt, checked.record);
        if (reading.repeat && CanStartSeries(checked.record)) {
            MakeSeries(series, book, change.id, *reading.repeat, today);
        }
        WriteListFile(listPath, book.Records());
        // A usable companion is rewritten even with no series left, since its header must carry
        // the new count and digest: one stamped for 10 records would be taken for another list's
        // once the list holds 11. A refused companion is replaced only when this phrase made a
        // series.
        if (!series.empty() || (companionExists && !refused)) {
            WriteRepeatFile(listPath, series, book.Size(), ListDigest(book.Records()),
                            book.KnownOrdered());
        }
    } catch (const ConversionError& e) {
        return {2, e.what()};
    } catch (const FileError& e) {
        return {1, e.what()};
    }
    return checked.outcome;
}

}  // namespace orvenda
