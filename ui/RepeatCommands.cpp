// Repeating events: "Повторять...", the extension a year ahead, and the companion file.
#include <algorithm>
#include <cmath>

#include "core/Conversions.h"
#include "core/RepeatSeries.h"
#include "platform/Codec.h"
#include "platform/Dialogs.h"
#include "platform/FileNameText.h"
#include "storage/FileIdentity.h"
#include "storage/RepeatFile.h"
#include "ui/FileNames.h"
#include "ui/KestorUnit.h"
#include "ui/RepeatDialog.h"

namespace orvenda {
namespace {

std::int32_t dayOf(Moment now) {
    return static_cast<std::int32_t>(std::floor(now));
}

QString headingOf(std::string_view record) {
    return QStringLiteral("Событие «%1», %2 в %3")
        .arg(FromCp1251(RecordTheme(record)), FromCp1251(RecordDateText(record)),
             FromCp1251(RecordTimeText(record)));
}

// "5 предстоящих повторений", as Russian says a count.
QString comingRepeatsText(std::size_t n) {
    const std::size_t tens = n % 100, ones = n % 10;
    const bool one = ones == 1 && tens != 11;
    const bool few = ones >= 2 && ones <= 4 && (tens < 12 || tens > 14);
    return QStringLiteral("%1 %2").arg(n).arg(one ? QStringLiteral("предстоящее повторение")
                                              : few ? QStringLiteral("предстоящих повторения")
                                                    : QStringLiteral("предстоящих повторений"));
}

bool fileExists(const std::string& path) {
    return StatIdentity(path).known;  // by its bytes: a name that is not UTF-8 is found too
}

QString tooManyOccurrencesMessage(const std::string& path) {
    return QStringLiteral(
               "Файл повторений «%1» добавил бы в список больше миллиона событий. "
               "Список открыт без повторений: события серий остались в нём обычными "
               "записями.")
        .arg(ShownFileName(FileNameText(path)));
}

}  // namespace

void TForm1::RepeatExecute() {
    const auto id = RecordIdOnLine(SelectedLine);
    const auto index = id ? EventList.IndexOf(*id) : std::nullopt;
    if (!index) {
        return;
    }
    const std::string record(EventList.Records()[*index]);
    if (const auto place = FindSeriesOf(Repeats, record)) {
        changeRepeat(*place);
        return;
    }
    if (!CanStartSeries(record)) {
        CurrentDialogs().ShowMessage(
            QStringLiteral("Повторять можно только событие с правильными датой и временем."));
        return;
    }
    const std::int32_t start = DateFromText(RecordDateText(record));
    RepeatDialog dialog(start, headingOf(record), this);
    if (dialog.exec() != QDialog::Accepted || !dialog.Rule()) {
        return;
    }
    MakeSeries(Repeats, EventList, *id, *dialog.Rule(), dayOf(clock_()));
    extendedOn_ = dayOf(clock_());
    // As after an OK: the list in order, drawn, the next event and the count anew.
    ShowList(EventList);
    ChooseNextEvent();
    UpdateStatusBar();
}

void TForm1::changeRepeat(const SeriesPlace& place) {
    const auto scope = askSeriesScope(QStringLiteral("Изменить повторение события?"));
    if (!scope) {
        return;
    }
    const Moment now = clock_();
    const RepeatSeries series = Repeats[place.series];
    const std::int32_t from = RuleChangeDay(series, place, *scope == SeriesScope::One, now);
    const RepeatRule goingOn = RuleGoingOnFrom(series, from);
    RepeatDialog dialog(from, headingOf(OccurrenceRecord(series.first, from)), this);
    dialog.ShowRule(goingOn);
    dialog.OfferStop();
    if (dialog.exec() != QDialog::Accepted ||
        (!dialog.Stopped() && (!dialog.Rule() || *dialog.Rule() == goingOn))) {
        return;
    }
    // A sync may have changed the series while the dialog was open: then it is left as it is.
    // A day's extension meanwhile changed nothing the user saw.
    const auto found = [&] {
        return std::find_if(Repeats.begin(), Repeats.end(),
                            [&](const RepeatSeries& s) { return SameButForReach(s, series); });
    };
    auto at = found();
    if (at == Repeats.end()) {
        return;
    }
    if (dialog.Stopped()) {
        const SeriesStop stop = PlanSeriesStop(*at, EventList.Records(), from, clock_());
        // The question says what stays: the earlier occurrences, or the event itself alone.
        const QString question = QStringLiteral("Удалить %1 события? %2")
                                     .arg(comingRepeatsText(stop.removed),
                                          stop.keepsCut ? QStringLiteral("Само событие останется.")
                                                        : QStringLiteral("Прежние останутся."));
        if (stop.removed != 0 && !CurrentDialogs().ConfirmYesNo(question)) {
            return;
        }
        // The question's box let ticks and a sync run: the series is looked for again.
        at = found();
        if (at == Repeats.end()) {
            return;
        }
        StopSeries(Repeats, EventList,
                   SeriesPlace{static_cast<std::size_t>(at - Repeats.begin()), place.day},
                   PlanSeriesStop(*at, EventList.Records(), from, clock_()));
        ShowList(EventList);
        ChooseNextEvent();
        UpdateStatusBar();
        return;
    }
    ChangeRuleFrom(Repeats, EventList,
                   SeriesPlace{static_cast<std::size_t>(at - Repeats.begin()), place.day}, from,
                   *dialog.Rule(), now);
    if (std::none_of(Repeats.begin(), Repeats.end(),
                     [&](const RepeatSeries& s) { return s.first == series.first; })) {
        // Replaced as a whole: the new series is the same event on a calendar server.
        syncBinding_.FollowSeries(series.first, Repeats.back().first);
    }
    ShowList(EventList);
    ChooseNextEvent();
    UpdateStatusBar();
}

bool TForm1::extendRepeats() {
    extendedOn_ = dayOf(clock_());
    return !Repeats.empty() && ExtendSeries(Repeats, EventList, extendedOn_) != 0;
}

void TForm1::ExtendRepeats() {
    if (!extendRepeats()) {
        return;
    }
    // A filtered view holds copies and stays; the whole list is drawn again with its new lines.
    if (shownBook_ == &EventList) {
        ShowList(EventList);
    }
}

void TForm1::extendOncePerDay(Moment now) {
    if (!Repeats.empty() && dayOf(now) != extendedOn_) {
        ExtendRepeats();
    }
}

QString TForm1::readRepeatFile() {
    Repeats.clear();
    savedRepeats_.clear();
    refusedRepeatFile_.clear();
    const RepeatFileState state =
        ReadRepeatFile(CurrentFileName, savedList_.Size(), savedList_.Digest());
    if (state.kind == RepeatFileState::Kind::Damaged ||
        state.kind == RepeatFileState::Kind::OtherList) {
        // The file stays as it is until the list has series of its own to write there.
        refusedRepeatFile_ = RepeatFilePath(CurrentFileName);
        return QString::fromStdString(state.message) + u'.';
    }
    // A companion that would put more into memory than any list needs is not taken on: its
    // series stay out, the file itself kept as it is for the user.
    if (!ExtensionFits(state.series, dayOf(clock_()))) {
        refusedRepeatFile_ = RepeatFilePath(CurrentFileName);
        return tooManyOccurrencesMessage(refusedRepeatFile_);
    }
    Repeats = state.series;
    savedRepeats_ = Repeats;
    if (state.listOrdered) {
        EventList.TakeAsOrdered();  // the digest showed it is the very list saved in order
    }
    extendRepeats();  // Open draws the list next
    return {};
}

void TForm1::writeRepeatFile() {
    const std::string path = RepeatFilePath(CurrentFileName);
    // A list without series writes no companion; one that had series empties the old one, so
    // its rules do not come back; a refused companion is left for the user.
    const bool write = !Repeats.empty() || (fileExists(path) && path != refusedRepeatFile_);
    if (write) {
        WithShownFileNames([&] {
            WriteRepeatFile(CurrentFileName, Repeats, savedList_.Size(), savedList_.Digest(),
                            EventList.KnownOrdered());
        });
        if (path == refusedRepeatFile_) {
            refusedRepeatFile_.clear();
        }
    }
    savedRepeats_ = Repeats;
}

void TForm1::forgetRepeats() {
    Repeats.clear();
    savedRepeats_.clear();
    refusedRepeatFile_.clear();
}

TForm1::RecordPlace TForm1::placeOf(RecordId id, std::size_t hint) const {
    RecordPlace place{EventList.IndexOf(id, hint), std::nullopt};
    if (place.index) {
        place.occurrence = FindSeriesOf(Repeats, EventList.Records()[*place.index]);
    }
    return place;
}

std::optional<TForm1::SeriesScope> TForm1::askSeriesScope(const QString& question) {
    switch (CurrentDialogs().AskChoice(
        question, {QStringLiteral("Только это событие"), QStringLiteral("Все события серии"),
                   QStringLiteral("Отмена")})) {
        case 0:
            return SeriesScope::One;
        case 1:
            return SeriesScope::All;
        default:
            return std::nullopt;
    }
}

}  // namespace orvenda
