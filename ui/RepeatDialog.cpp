/*
 * Lets the user say how an event repeats and turns the answer into a RepeatRule. The constructor
 * builds the controls with defaults taken from the start day, and ShowRule can then overwrite them
 * from an existing rule. Choice reads the controls into a RepeatChoice, which OkClick hands to
 * CheckRepeatChoice together with start_; the result is either the rule kept in rule_ or a message
 * that leaves the dialog open. The stop button also closes the dialog as accepted, but with rule_
 * empty and stopped_ set, so a caller has to look at Stopped() as well as Rule().
 */
#include "ui/RepeatDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/Moment.h"
#include "platform/Dialogs.h"

namespace orvenda {
namespace {

// A day number is decoded as a moment, and only its date parts are used.
QDate qdate(std::int32_t day) {
    const DateTimeParts p = DecodeMoment(day);
    return QDate(p.year, p.month, p.day);
}

// The inverse of qdate, for reading a date field back into a day number.
std::int32_t dayOf(const QDate& d) {
    return EncodeDate(d.year(), d.month(), d.day());
}

// Accusative weekday names, Monday first, and their grammatical gender (m, f, n).
const char* const kWeekdays[] = {"понедельник", "вторник", "среду",      "четверг",
                                 "пятницу",     "субботу", "воскресенье"};
// Matches kWeekdays index for index, so 2 (среду) is feminine and 6 (воскресенье) neuter; a change
// to one table needs the same change in the other.
const char kGenders[] = {'m', 'm', 'f', 'm', 'f', 'f', 'n'};

QString ordinal(int n, char gender) {
    static const char* const kMale[] = {"первый",    "второй", "третий",
                                        "четвёртый", "пятый",  "последний"};
    static const char* const kFemale[] = {"первую",    "вторую", "третью",
                                          "четвёртую", "пятую",  "последнюю"};
    static const char* const kNeuter[] = {"первое",    "второе", "третье",
                                          "четвёртое", "пятое",  "последнее"};
    // Every negative n picks the last entry, "последний" and its forms. The rest is held to 1..5
    // so the index stays inside the tables: 2 gives index 1, 0 reads as 1, and 6 reads as 5.
    const int i = n < 0 ? 5 : std::clamp(n, 1, 5) - 1;
    return QString::fromUtf8(gender == 'f' ? kFemale[i] : gender == 'n' ? kNeuter[i] : kMale[i]);
}

// Indexed by the position in Frequency, so the order has to follow that list.
const char* const kUnits[] = {"дн.", "нед.", "мес.", "г."};

}  // namespace

// weekday indexes the tables unchecked, so it must be 0 (Monday) to 6 (Sunday). The preposition
// depends on the ordinal alone, which comes first: (2, 1) gives "во второй вторник", but (1, 1)
// gives "в первый вторник".
QString WeekdayInMonthText(int weekOfMonth, int weekday) {
    const QString which = ordinal(weekOfMonth, kGenders[weekday]);
    // "во второй", "во вторник": "в" before "вт" takes an "о".
    const QString in =
        which.startsWith(QStringLiteral("вт")) ? QStringLiteral("во ") : QStringLiteral("в ");
    return in + which + u' ' + QString::fromUtf8(kWeekdays[weekday]);
}

RepeatDialog::RepeatDialog(std::int32_t start, const QString& heading, QWidget* parent)
    : QDialog(parent), start_(start) {
    setObjectName(QStringLiteral("RepeatDialog"));
    setWindowTitle(QStringLiteral("Повторять"));

    Heading = new QLabel(heading, this);
    Heading->setWordWrap(true);

    Frequency = new QComboBox(this);
    Frequency->setObjectName(QStringLiteral("Frequency"));
    // The position in this list is cast to and from RepeatFrequency, so the items must stay in the
    // order of the enum's values.
    Frequency->addItems({QStringLiteral("каждый день"), QStringLiteral("каждую неделю"),
                         QStringLiteral("каждый месяц"), QStringLiteral("каждый год")});
    Frequency->setCurrentIndex(static_cast<int>(RepeatFrequency::Weekly));

    Interval = new QSpinBox(this);
    Interval->setObjectName(QStringLiteral("Interval"));
    Interval->setRange(1, kMaxRepeatInterval);
    IntervalUnit = new QLabel(this);

    WeekdayRow = new QWidget(this);
    auto* weekdays = new QHBoxLayout(WeekdayRow);
    weekdays->setContentsMargins(0, 0, 0, 0);
    static const char* const kShort[] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};
    // Monday is 0 here too: the same number picks the check box and the weekday's name.
    const int startWeekday = WeekdayOf(start);
    for (int i = 0; i < 7; ++i) {
        Weekdays[i] = new QCheckBox(QString::fromUtf8(kShort[i]), WeekdayRow);
        Weekdays[i]->setObjectName(QStringLiteral("Weekday%1").arg(i));
        weekdays->addWidget(Weekdays[i]);
    }
    // The first event's own day is always one of them.
    Weekdays[startWeekday]->setChecked(true);
    // Being disabled is also the mark by which ShowRule leaves this box alone, so the start's bit
    // is set in whatever Choice() returns.
    Weekdays[startWeekday]->setEnabled(false);

    MonthRow = new QWidget(this);
    auto* month = new QVBoxLayout(MonthRow);
    month->setContentsMargins(0, 0, 0, 0);
    OnMonthDay = new QRadioButton(QStringLiteral("%1-го числа").arg(qdate(start).day()), MonthRow);
    OnWeekday = new QRadioButton(WeekdayInMonthText(WeekOfMonthOf(start), startWeekday), MonthRow);
    OnLastWeekday = new QRadioButton(WeekdayInMonthText(-1, startWeekday), MonthRow);
    // A Friday the 28th in a month of 30 days is both the fourth and the last Friday, so both
    // readings are offered; on the 14th only the second Friday is.
    OnLastWeekday->setVisible(IsLastWeekdayOfMonth(start));
    for (QRadioButton* b : {OnMonthDay, OnWeekday, OnLastWeekday}) {
        month->addWidget(b);
    }
    // The three buttons exclude one another through their common parent MonthRow, apart from the
    // ending buttons, whose parent is the dialog.
    OnMonthDay->setChecked(true);

    EndNever = new QRadioButton(QStringLiteral("никогда"), this);
    EndUntil = new QRadioButton(QStringLiteral("до"), this);
    UntilDate = new QDateEdit(qdate(SameDayNextYear(start)), this);
    UntilDate->setObjectName(QStringLiteral("UntilDate"));
    UntilDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    UntilDate->setCalendarPopup(true);
    EndCount = new QRadioButton(QStringLiteral("после"), this);
    Count = new QSpinBox(this);
    Count->setObjectName(QStringLiteral("Count"));
    Count->setRange(1, kMaxRepeatCount);
    Count->setValue(10);
    EndNever->setChecked(true);
    // The group gives the three endings one signal, so a single connection keeps both fields'
    // greying current.
    auto* ends = new QButtonGroup(this);
    for (QRadioButton* b : {EndNever, EndUntil, EndCount}) {
        ends->addButton(b);
    }

    ButtonStop = new QPushButton(QStringLiteral("Не повторять"), this);
    ButtonStop->setObjectName(QStringLiteral("ButtonStop"));
    // Without this the button would become the default while focused, and Enter would end the
    // repetition instead of pressing OK.
    ButtonStop->setAutoDefault(false);
    // Hidden until OfferStop is called, since a new event has no repetition to stop.
    ButtonStop->setVisible(false);
    ButtonOk = new QPushButton(QStringLiteral("OK"), this);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonOk->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));

    auto* every = new QHBoxLayout;
    every->addWidget(Interval);
    every->addWidget(IntervalUnit, 1);
    auto* untilRow = new QHBoxLayout;
    untilRow->addWidget(EndUntil);
    untilRow->addWidget(UntilDate, 1);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(EndCount);
    countRow->addWidget(Count);
    auto* countUnit = new QLabel(QStringLiteral("повторений"), this);
    countRow->addWidget(countUnit, 1);
    auto* endBox = new QVBoxLayout;
    endBox->addWidget(EndNever);
    endBox->addLayout(untilRow);
    endBox->addLayout(countRow);

    // A screen reader says each field by what shows beside it: the row's label, the choice's
    // button, and what follows the number as its description.
    auto* everyLabel = new QLabel(QStringLiteral("Каждые:"), this);
    everyLabel->setBuddy(Interval);
    UntilDate->setAccessibleName(EndUntil->text());
    Count->setAccessibleName(EndCount->text());
    Count->setAccessibleDescription(countUnit->text());

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Повторять:"), Frequency);
    form->addRow(everyLabel, every);
    form->addRow(QStringLiteral("По дням:"), WeekdayRow);
    form->addRow(QStringLiteral("В месяце:"), MonthRow);
    form->addRow(QStringLiteral("Окончание:"), endBox);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonStop);
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    auto* all = new QVBoxLayout(this);
    all->addWidget(Heading);
    all->addLayout(form);
    all->addLayout(buttons);

    connect(Frequency, &QComboBox::currentIndexChanged, this, &RepeatDialog::showFrequency);
    // A switch of ending toggles two buttons and so runs showEnd twice; that does no harm, as it
    // only copies the current states.
    connect(ends, &QButtonGroup::buttonToggled, this, &RepeatDialog::showEnd);
    // A value typed into an end's field chooses that end; a click on a greyed one chooses it too.
    connect(UntilDate, &QDateEdit::dateChanged, this, [this] { EndUntil->setChecked(true); });
    connect(Count, &QSpinBox::valueChanged, this, [this] { EndCount->setChecked(true); });
    for (QWidget* field : {static_cast<QWidget*>(UntilDate), static_cast<QWidget*>(Count)}) {
        field->installEventFilter(this);
        // A click on the text lands on the line edit inside the field, not on the field, so both
        // are watched.
        for (QLineEdit* inner : field->findChildren<QLineEdit*>()) {
            inner->installEventFilter(this);
        }
    }
    // Closes as accepted, like OK; stopped_ is what tells the two apart.
    connect(ButtonStop, &QPushButton::clicked, this, [this] {
        stopped_ = true;
        rule_.reset();
        accept();
    });
    connect(ButtonOk, &QPushButton::clicked, this, &RepeatDialog::OkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The starting values were set before the connections, so both methods run once by hand to
    // settle the unit, the visible rows and the greyed fields. showFrequency looks the form up
    // among the dialog's children, so the layouts must be in place by now.
    showFrequency();
    showEnd();
    Frequency->setFocus();  // opened on its first field, whatever buttons it shows
}

void RepeatDialog::OfferStop() {
    ButtonStop->setVisible(true);
}

void RepeatDialog::showEnd() {
    UntilDate->setEnabled(EndUntil->isChecked());
    Count->setEnabled(EndCount->isChecked());
}

// Event filters see a mouse press even on a disabled widget, which would itself ignore it. That is
// how a greyed field can be chosen by a click.
bool RepeatDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* w = qobject_cast<QWidget*>(watched);
        QRadioButton* end = nullptr;
        QWidget* field = nullptr;
        if (w == UntilDate || UntilDate->isAncestorOf(w)) {
            end = EndUntil;
            field = UntilDate;
        } else if (w == Count || Count->isAncestorOf(w)) {
            end = EndCount;
            field = Count;
        }
        // A press on a field already enabled passes through, so the cursor and the arrows work as
        // usual.
        if (end != nullptr && !field->isEnabled()) {
            // Chosen with what it holds selected, so the typing replaces it.
            end->setChecked(true);
            // Must follow setChecked: that runs showEnd, which enables the field, and a disabled
            // widget cannot take the focus.
            field->setFocus(Qt::MouseFocusReason);
            if (field == UntilDate) {
                UntilDate->setSelectedSection(QDateTimeEdit::DaySection);
            } else {
                Count->selectAll();
            }
            // The press is swallowed, or the newly enabled field would handle it, move its cursor
            // and lose the selection.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void RepeatDialog::showFrequency() {
    const int f = Frequency->currentIndex();
    // An index of -1, a combo box with nothing selected, reads as 0 here.
    IntervalUnit->setText(QString::fromUtf8(kUnits[std::clamp(f, 0, 3)]));
    Interval->setAccessibleDescription(IntervalUnit->text());
    // The dialog holds a single QFormLayout, so a search by type finds the right one; a second
    // would make this ambiguous.
    auto* form = findChild<QFormLayout*>();
    if (form != nullptr) {
        // Hiding the row takes its label along. Daily and yearly show neither row.
        form->setRowVisible(WeekdayRow, f == static_cast<int>(RepeatFrequency::Weekly));
        form->setRowVisible(MonthRow, f == static_cast<int>(RepeatFrequency::Monthly));
    }
}

// Hidden rows are read too: weekdays and the month's choice are filled in whatever the frequency.
// until and count are set only for the ending that uses them.
RepeatChoice RepeatDialog::Choice() const {
    RepeatChoice c;
    c.frequency = static_cast<RepeatFrequency>(std::clamp(Frequency->currentIndex(), 0, 3));
    c.interval = Interval->value();
    for (int i = 0; i < 7; ++i) {
        if (Weekdays[i]->isChecked()) {
            // Bit 0 is Monday: Пн, Ср and Пт give 1 + 4 + 16 = 21.
            c.weekdays |= 1u << i;
        }
    }
    // True for both weekday buttons; lastWeekday then tells "the last" from "the n-th".
    c.byWeekday = !OnMonthDay->isChecked();
    c.lastWeekday = OnLastWeekday->isChecked();
    if (EndUntil->isChecked()) {
        c.end = RepeatEnd::Until;
        c.until = dayOf(UntilDate->date());
    } else if (EndCount->isChecked()) {
        c.end = RepeatEnd::Count;
        c.count = Count->value();
    }
    return c;
}

void RepeatDialog::ShowRule(const RepeatRule& rule) {
    Frequency->setCurrentIndex(static_cast<int>(rule.frequency));
    // The spin box holds the value to its range, so an interval beyond kMaxRepeatInterval would
    // show as that maximum.
    Interval->setValue(rule.interval);
    if (rule.frequency == RepeatFrequency::Weekly) {
        for (int i = 0; i < 7; ++i) {
            if (Weekdays[i]->isEnabled()) {
                // Reads the mask Choice() builds: with 21, 21 >> 2 is 5, whose lowest bit is set,
                // so Ср is checked.
                Weekdays[i]->setChecked((rule.weekdays >> i & 1u) != 0);
            }
        }
    }
    if (rule.frequency == RepeatFrequency::Monthly) {
        // 0 stands for the day of the month and a negative value for the last weekday.
        // OnLastWeekday is hidden when the start is not the last such day, so the choice then
        // falls to OnWeekday, a button the user can see.
        QRadioButton* on = rule.weekOfMonth == 0                                  ? OnMonthDay
                           : rule.weekOfMonth < 0 && IsLastWeekdayOfMonth(start_) ? OnLastWeekday
                                                                                  : OnWeekday;
        on->setChecked(true);
    }
    switch (rule.end) {
        case RepeatEnd::Never:
            EndNever->setChecked(true);
            break;
        case RepeatEnd::Until:
            EndUntil->setChecked(true);
            UntilDate->setDate(qdate(rule.until));
            break;
        case RepeatEnd::Count:
            EndCount->setChecked(true);
            Count->setValue(rule.count);
            break;
    }
}

void RepeatDialog::OkClick() {
    const RepeatOutcome outcome = CheckRepeatChoice(Choice(), start_);
    // rule_ is written only past this test, so a refused choice leaves it as it was and the fields
    // stay open for correction.
    if (!outcome.rule) {
        CurrentDialogs().ShowMessage(QString::fromStdString(outcome.message));
        return;
    }
    rule_ = outcome.rule;
    accept();
}

}  // namespace orvenda
