// "Быстрое добавление...": the dialog, and the main window's command that adds its reading as
// the editor's OK adds a record.
#include "ui/QuickAddDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/EditorRules.h"
#include "core/RepeatSeries.h"
#include "platform/Codec.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "ui/KestorUnit.h"
#include "ui/ScreenPlace.h"
#include "ui/Unit2.h"

namespace orvenda {

// Both callbacks are kept for the dialog's whole life: clock_ is asked at each reading, add_ only
// from EnterPressed.
QuickAddDialog::QuickAddDialog(ClockFn clock, AddFn add, QWidget* parent)
    : QDialog(parent), clock_(std::move(clock)), add_(std::move(add)) {
    setWindowTitle(QStringLiteral("Быстрое добавление"));
    auto* hint = new QLabel(QStringLiteral("&Событие, например «завтра в 15 врач»:"), this);
    Phrase = new QLineEdit(this);
    Phrase->setMinimumWidth(420);
    Phrase->setAccessibleName(QStringLiteral("Событие"));
    hint->setBuddy(Phrase);
    Preview = new QLabel(this);
    Preview->setWordWrap(true);
    // Room for a preview of three lines from the start: the dialog does not grow as one types.
    Preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Preview->setMinimumHeight(Preview->fontMetrics().lineSpacing() * 3);
    Preview->setAccessibleDescription(QStringLiteral("Будет добавлено"));
    ButtonMore = new QPushButton(QStringLiteral("&Подробнее..."), this);
    // A push button in a QDialog is auto-default unless told otherwise, so Enter in Phrase would
    // also click this one and ask for the editor.
    ButtonMore->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonMore);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(Phrase);
    layout->addWidget(Preview);
    layout->addLayout(buttons);

    connect(Phrase, &QLineEdit::textChanged, this, [this] { showPreview(); });
    connect(Phrase, &QLineEdit::returnPressed, this, [this] { Guarded([&] { EnterPressed(); }); });
    connect(ButtonMore, &QPushButton::clicked, this, [this] {
        // Set before accept(), since QuickAddExecute looks at it once exec() returns. The phrase
        // is not checked here, so even an empty one leads to the editor.
        wantsEditor_ = true;
        accept();
    });
    // No textChanged has come yet, so the prompt for an empty line is put in by hand.
    showPreview();
}

QuickPhrase QuickAddDialog::Reading() const {
    return ParseQuickPhrase(ToCp1251(Phrase->text()), clock_());
}

void QuickAddDialog::showPreview() {
    // A line of spaces alone counts as empty and gets the prompt, not a reading.
    Preview->setText(Phrase->text().trimmed().isEmpty()
                         ? QStringLiteral("Напишите, когда и что: «завтра в 15 врач»")
                         : QString::fromStdString(QuickPreview(Reading())));
}

void QuickAddDialog::EnterPressed() {
    const QuickPhrase reading = Reading();
    // Tested before understood, so a refused phrase neither reaches add_ nor opens the editor.
    if (!reading.refusal.empty()) {
        return;  // the preview says why; nothing is added
    }
    if (!reading.understood) {
        wantsEditor_ = true;
        accept();
        return;
    }
    // On false the dialog stays open with the phrase still in it, to be corrected.
    if (add_(reading)) {
        accept();
    }
}

void TForm1::QuickAddExecute() {
    QuickAddDialog dialog(
        clock_, [this](const QuickPhrase& reading) { return addQuickReading(reading); }, this);
    // Accepted without WantsEditor() means add_ has already put the record in while exec() ran, so
    // nothing is left to do.
    if (dialog.exec() != QDialog::Accepted || !dialog.WantsEditor()) {
        return;
    }
    // As Add, with what was understood in the fields.
    const Moment now = clock_();
    // More than a caption: CreateExecute compares the title with kEditCaption to tell an edit from
    // an add.
    editor_->setWindowTitle(QStringLiteral("Новая запись"));
    editor_->SetFields(QuickFields(dialog.Reading(), now));
    editedRecord_.reset();
    KeepOverOwner(editor_, this);
    editor_->ShowEditor();
    EventList.PrepareFirstOk();
}

void TForm1::AddQuickPhrase(const QString& phrase) {
    const QuickPhrase reading = ParseQuickPhrase(ToCp1251(phrase), clock_());
    // With no dialog to fall back on, a refused or not understood phrase is dropped without a
    // message.
    if (reading.understood && reading.refusal.empty()) {
        addQuickReading(reading);
    }
}

bool TForm1::addQuickReading(const QuickPhrase& reading) {
    const Moment now = clock_();
    // The editor's OK in add mode: its tests and messages, then into the list in order.
    const OkOutcome outcome = CheckFields(QuickFields(reading, now), now);
    if (!outcome.accepted) {
        CurrentDialogs().ShowMessage(FromCp1251(outcome.message));
        return false;
    }
    const OkChange change = ApplyOk(EventList, std::nullopt, outcome.record);
    if (reading.repeat && CanStartSeries(outcome.record)) {
        // The whole part of the moment is its day: 45000.75 gives 45000.
        const auto today = static_cast<std::int32_t>(std::floor(clock_()));
        MakeSeries(Repeats, EventList, change.id, *reading.repeat, today);
        extendedOn_ = today;
        ShowList(EventList);
    } else if (change.insertedAt) {
        // One record went in at a known place; without insertedAt the whole list is shown anew.
        showChangedList(std::nullopt, change.insertedAt);
    } else {
        ShowList(EventList);
    }
    // Comes after the series is made, so its records count too.
    ChooseNextEvent();
    UpdateStatusBar();
    return true;
}

}  // namespace orvenda
