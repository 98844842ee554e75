// The record commands: add, edit, OK, delete, and the filtered views.
#include <QCalendarWidget>

#include "core/EditorRules.h"
#include "core/Filters.h"
#include "core/Moment.h"
#include "core/RepeatSeries.h"
#include "platform/Codec.h"
#include "platform/Dialogs.h"
#include "ui/KestorUnit.h"
#include "ui/ScreenPlace.h"
#include "ui/Unit2.h"

namespace orvenda {
namespace {

// The editor's window title doubles as its mode: EditExecute sets this caption, and CreateExecute
// compares the title with it to tell an edit from an addition. AddExecute must therefore keep
// setting a different title.
const QString kEditCaption = QStringLiteral("Редактировать");

}  // namespace

// Opens the editor on preset fields; EventList gains nothing until CreateExecute. The id left by
// an earlier edit is dropped here.
void TForm1::AddExecute() {
    const Moment now = clock_();
    editor_->setWindowTitle(QStringLiteral("Новая запись"));
    editor_->SetFields(AddPreset(now));
    editedRecord_.reset();
    KeepOverOwner(editor_, this);
    editor_->ShowEditor();
    EventList.PrepareFirstOk();  // while the user types
}

// The selected line gives a record id, and the id gives an index, with the line as a hint. If
// either is missing, the editor is left untouched.
void TForm1::EditExecute() {
    const auto id = RecordIdOnLine(SelectedLine);
    const auto index = id ? EventList.IndexOf(*id, lineHint(SelectedLine)) : std::nullopt;
    if (!index) {
        return;
    }
    KeepOverOwner(editor_, this);
    editor_->ShowEditor();
    editor_->setWindowTitle(kEditCaption);
    editor_->SetFields(EditPreset(EventList.Records()[*index]));
    // The record itself is tracked, not its line: OK replaces it wherever it stands by then.
    editedRecord_ = id;
    // The lookup in CreateExecute starts from this position; the id, not the position, says which
    // record is meant.
    editedAt_ = *index;
    ChooseNextEvent();
    EventList.PrepareFirstOk();  // while the user types
}

void TForm1::CreateExecute() {
    const OkOutcome outcome = CheckFields(editor_->Fields(), clock_());
    if (!outcome.accepted) {
        CurrentDialogs().ShowMessage(FromCp1251(outcome.message));
        return;
    }
    const bool editMode = editor_->windowTitle() == kEditCaption;
    const std::optional<RecordId> replaced = editMode ? editedRecord_ : std::nullopt;
    // Where Edit saw the record is looked at first, so a large list is not searched for it.
    RecordPlace edited = replaced ? placeOf(*replaced, editedAt_) : RecordPlace{};
    std::optional<SeriesScope> scope;
    if (edited.occurrence) {
        scope = askSeriesScope(QStringLiteral("Изменить повторяющееся событие?"));
        if (!scope) {
            return;  // the editor stays open with what was typed
        }
        // The box let ticks and a finished sync run: the record is looked for again, and one no
        // longer of a series is edited as a plain record.
        edited = placeOf(*replaced, editedAt_);
    }
    const std::optional<std::size_t> replacedIndex = edited.index;
    if (const auto& place = edited.occurrence) {
        if (*scope == SeriesScope::All) {
            const EventRecord oldFirst = Repeats[place->series].first;
            const RecordId standing =
                ChangeAllOccurrences(Repeats, EventList, *place, outcome.record, clock_());
            syncBinding_.FollowEdit(*replaced, standing);
            if (std::none_of(Repeats.begin(), Repeats.end(),
                             [&](const RepeatSeries& s) { return s.first == oldFirst; })) {
                // Replaced as a whole: the new series is the same event on a calendar server.
                syncBinding_.FollowSeries(oldFirst, Repeats.back().first);
            }
            ShowList(EventList);
            ChooseNextEvent();
            UpdateStatusBar();
            editor_->hide();
            return;
        }
        ChangeOneOccurrence(Repeats, *place, outcome.record);
    }
    // An imported event is followed by its record's text too.
    const std::uint64_t oldText =
        replacedIndex ? EventTextHash(EventList.Records()[*replacedIndex]) : 0;
    const std::uint64_t newText = EventTextHash(outcome.record);
    const OkChange change = ApplyOk(EventList, replaced, outcome.record, editedAt_);
    if (replaced) {
        syncBinding_.FollowEdit(*replaced, change.id);  // an edit, not a delete and an add
        followImportedEdit(*replaced, change.id, oldText, newText);
    }
    if (change.insertedAt) {
        showChangedList(change.removedAt, change.insertedAt);
    } else {
        ShowList(EventList);  // sorted as a whole
    }
    ChooseNextEvent();
    UpdateStatusBar();
    editor_->hide();
}

void TForm1::DeleteExecute() {
    const auto id = RecordIdOnLine(SelectedLine);
    if (!id || !EventList.IndexOf(*id, lineHint(SelectedLine))) {
        return;
    }
    if (placeOf(*id, lineHint(SelectedLine)).occurrence) {
        const auto scope = askSeriesScope(QStringLiteral("Удалить повторяющееся событие?"));
        // The box let ticks and a finished sync run: the record and its place are looked for
        // again, and nothing is deleted when it is gone or no longer of a series.
        const auto [at, place] = placeOf(*id, lineHint(SelectedLine));
        if (!scope || !place) {
            return;
        }
        if (*scope == SeriesScope::All) {
            RemoveAllOccurrences(Repeats, EventList, *place, clock_());
            ChooseNextEvent();
            ShowList(EventList);
            return;
        }
        RemoveOneOccurrence(Repeats, *place);
        EventList.RemoveAt(*at);
        ChooseNextEvent();
        showChangedList(at, std::nullopt);
        return;
    }
    if (!CurrentDialogs().ConfirmYesNo(QStringLiteral("Удаляем, нет?"))) {
        return;
    }
    const auto index = EventList.IndexOf(*id, lineHint(SelectedLine));
    if (!index) {
        return;
    }
    EventList.RemoveAt(*index);
    ChooseNextEvent();
    // Kept on purpose: Delete never refreshes the status bar, whose count stays the last OK's,
    // Open's or Save's.
    showChangedList(index, std::nullopt);
}

// The result replaces FilteredList even when the message was shown. It is stored in the member
// first, so the view given to ShowList outlives this call.
void TForm1::FindExecute() {
    const QString query = CurrentDialogs().InputBox(
        QStringLiteral("Поиск записи"), QStringLiteral("Введите тему события"), QString());
    FindResult found = FindByTheme(EventList, ToCp1251(query));
    if (found.showNoRecord) {
        CurrentDialogs().ShowMessage(FromCp1251(kNoRecordMessage));
    }
    FilteredList = std::move(found.view);
    ShowList(FilteredList);
}

// The picked date becomes a day number for the filter. A day without records gives a message and
// then an empty view, not the previous one.
void TForm1::MonthCalendar1Click() {
    const QDate picked = MonthCalendar1->selectedDate();
    const std::int32_t day = EncodeDate(picked.year(), picked.month(), picked.day());
    FilteredView view = FilterByDay(EventList, day);
    if (view.records.Empty()) {
        CurrentDialogs().ShowMessage(FromCp1251(NoTasksMessage(day)));
    }
    FilteredList = std::move(view);
    ShowList(FilteredList);
}

}  // namespace orvenda
