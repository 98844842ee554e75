/*
 * Lets the user name a calendar on a server, check the address and make a new calendar there.
 * Checking and making run through the one client_ and answer later in callbacks, so both abort the
 * request before them. A calendar found, chosen or made ends up in EditUrl, which the caller reads
 * once the dialog is accepted. Before a request is started or a non-empty address is accepted,
 * clearTextAgreed() asks about an unencrypted password and keeps the consent in AllowedClearText.
 * emptyHome_ carries the place for a new calendar from a failed check to MakeCalendarClick().
 */
#include "ui/CalendarDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/CalendarSync.h"
#include "platform/AccessibleEvents.h"
#include "platform/Dialogs.h"
#include "sync/CalendarDiscovery.h"
#include "sync/CalendarSyncJob.h"
#include "sync/DavClient.h"

namespace orvenda {

namespace {

const QString kClearText = QStringLiteral("Пароль будет передан без шифрования");

// Text that is empty or that QUrl cannot parse gives false, so it brings neither the warning nor
// the question.
bool inClear(const QString& typed) {
    const QUrl url(typed.trimmed());
    return url.isValid() && PasswordInClear(url.scheme().toLower().toStdString(),
                                            url.host().toLower().toStdString());
}

// A small square of the calendar's colour for its line in the choice.
QIcon colorIcon(const QString& color) {
    // Servers may give #RRGGBBAA, but QColor reads nine characters as #AARRGGBB. Cut to seven,
    // #FF0000FF is red; uncut it would be blue.
    QColor c(color.left(7));
    if (!c.isValid()) {
        // Without a usable colour the calendar's line simply has no square.
        return {};
    }
    QPixmap square(12, 12);
    square.fill(c);
    return QIcon(square);
}

}  // namespace

QString OriginOf(const QString& typed) {
    const QUrl url(typed.trimmed());
    return url.scheme().toLower() + QStringLiteral("://") + url.host().toLower() + u':' +
           QString::number(url.port(url.scheme().toLower() == QLatin1String("https") ? 443 : 80));
}

CalendarDialog::CalendarDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CalendarDialog"));
    setWindowTitle(QStringLiteral("Календарь на сервере"));
    client_ = new DavClient(this);
    // SetLimits takes both limits at once, so the body limit is handed back unchanged.
    client_->SetLimits(client_->MaxBodyBytes(), 15000);

    EditUrl = new QLineEdit(this);
    EditUrl->setObjectName(QStringLiteral("EditUrl"));
    EditUrl->setPlaceholderText(QStringLiteral("https://сервер/ или адрес календаря"));
    EditUrl->setMinimumWidth(320);
    EditUser = new QLineEdit(this);
    EditUser->setObjectName(QStringLiteral("EditUser"));
    EditPassword = new QLineEdit(this);
    EditPassword->setObjectName(QStringLiteral("EditPassword"));
    EditPassword->setEchoMode(QLineEdit::Password);
    ButtonCheck = new QPushButton(QStringLiteral("Проверить"), this);
    ButtonCheck->setObjectName(QStringLiteral("ButtonCheck"));
    // Buttons in a QDialog are auto-default, and Enter would press this one while it has the
    // focus. Turned off, here and for ButtonMakeCalendar, Enter goes to OK.
    ButtonCheck->setAutoDefault(false);
    CheckResult = new QLabel(this);
    CheckResult->setObjectName(QStringLiteral("CheckResult"));
    CheckResult->setWordWrap(true);
    ClearTextWarning = new QLabel(kClearText, this);
    ClearTextWarning->setObjectName(QStringLiteral("ClearTextWarning"));
    ClearTextWarning->setStyleSheet(QStringLiteral("color: #b00000"));
    ClearTextWarning->setVisible(false);
    CalendarChoice = new QComboBox(this);
    CalendarChoice->setObjectName(QStringLiteral("CalendarChoice"));
    CalendarChoice->setVisible(false);
    ButtonMakeCalendar = new QPushButton(QStringLiteral("Создать календарь"), this);
    ButtonMakeCalendar->setObjectName(QStringLiteral("ButtonMakeCalendar"));
    ButtonMakeCalendar->setAutoDefault(false);
    ButtonMakeCalendar->setVisible(false);
    // The bridge reads a combo box's name as its text: a label, never shown, says what it is.
    auto* choiceLabel = new QLabel(QStringLiteral("Календарь"), this);
    choiceLabel->setBuddy(CalendarChoice);
    choiceLabel->setVisible(false);
    Every5Minutes = new QCheckBox(QStringLiteral("Синхронизировать каждые 5 минут"), this);
    Every5Minutes->setObjectName(QStringLiteral("Every5Minutes"));
    ButtonOk = new QPushButton(QStringLiteral("OK"), this);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonOk->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Адрес календаря:"), EditUrl);
    form->addRow(QString(), ClearTextWarning);
    form->addRow(QStringLiteral("Пользователь:"), EditUser);
    form->addRow(QStringLiteral("Пароль:"), EditPassword);
    auto* check = new QHBoxLayout;
    check->addWidget(ButtonCheck);
    check->addWidget(CheckResult, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    auto* all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addLayout(check);
    all->addWidget(CalendarChoice);
    all->addWidget(ButtonMakeCalendar, 0, Qt::AlignLeft);
    all->addWidget(Every5Minutes);
    all->addLayout(buttons);

    connect(ButtonCheck, &QPushButton::clicked, this, &CalendarDialog::CheckClick);
    connect(ButtonOk, &QPushButton::clicked, this, &CalendarDialog::OkClick);
    connect(ButtonMakeCalendar, &QPushButton::clicked, this, &CalendarDialog::MakeCalendarClick);
    // textChanged also comes when the code sets the address, so the warning follows a calendar
    // picked from the list. textEdited, below, comes only from the user's typing, so setting a
    // found address does not wipe the results it came from.
    connect(EditUrl, &QLineEdit::textChanged, this, &CalendarDialog::urlEdited);
    // What was found belongs to the address checked, not to one the user types anew.
    connect(EditUrl, &QLineEdit::textEdited, this, [this] {
        CheckResult->clear();
        CalendarChoice->clear();
        CalendarChoice->setVisible(false);
        ButtonMakeCalendar->setVisible(false);
    });
    // activated comes only from the user's choice, so filling or clearing the list does not touch
    // the address.
    connect(CalendarChoice, &QComboBox::activated, this, &CalendarDialog::calendarChosen);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CalendarDialog::urlEdited() {
    ClearTextWarning->setVisible(inClear(EditUrl->text()));
}

bool CalendarDialog::clearTextAgreed() {
    const QString typed = EditUrl->text();
    if (!inClear(typed) || AllowedClearText.contains(OriginOf(typed))) {
        return true;
    }
    const bool yes = CurrentDialogs().AskQuestion(
                         kClearText + QStringLiteral(" (адрес начинается с http://). "
                                                     "Всё равно использовать этот адрес?"),
                         false) == Dialogs::Answer::Yes;
    // Only a Yes is remembered; after a No the question comes again at the next try.
    if (yes) {
        AllowedClearText.insert(OriginOf(typed));
    }
    return yes;
}

void CalendarDialog::OkClick() {
    // An empty address is accepted without a question, because the caller takes it as removing the
    // calendar from the list. A refusal leaves the dialog open for another address.
    if (!EditUrl->text().trimmed().isEmpty() && !clearTextAgreed()) {
        return;
    }
    accept();
}

void CalendarDialog::calendarChosen(int index) {
    // The address was stored as the item's data in showCheckResult(). An item without one leaves
    // EditUrl as it is.
    const QString url = CalendarChoice->itemData(index).toString();
    if (!url.isEmpty()) {
        EditUrl->setText(url);
    }
}

void CalendarDialog::CheckClick() {
    client_->Abort();
    CalendarChoice->clear();
    CalendarChoice->setVisible(false);
    ButtonMakeCalendar->setVisible(false);
    // The old results are cleared before the question, so after a refusal nothing from an earlier
    // check stays on view.
    if (!clearTextAgreed()) {
        CheckResult->clear();
        return;
    }
    CheckResult->setText(QStringLiteral("Проверка..."));
    const CalendarAccount account{CollectionUrl(EditUrl->text()), EditUser->text(),
                                  EditPassword->text()};
    // The callback may run long after this method has returned, and the account holds what the
    // fields said at the click.
    DiscoverCalendars(*client_, account, [this](const Discovery& found) {
        showCheckResult(found);
        // The answer is said once it is there ("Проверка..." is only the wait), as a status of
        // the dialog: of the label, a screen reader would say its text twice.
        Announce(this, CheckResult->text());
    });
}

// There are three outcomes: a failure, possibly with a home to make a calendar in; an address that
// is itself a calendar; or a list to choose from.
void CalendarDialog::showCheckResult(const Discovery& found) {
    if (!found.ok) {
        CheckResult->setText(QStringLiteral("Ошибка: %1.").arg(found.failure));
        // A fresh account: the way forward is a calendar made here.
        emptyHome_ = found.emptyHome;
        // A failure of another kind brings an invalid home, which hides the button again.
        ButtonMakeCalendar->setVisible(emptyHome_.isValid());
        return;
    }
    if (found.typedIsCalendar) {
        // The address stays as typed here, since it already leads to the calendar.
        const FoundCalendar& c = found.calendars.front();
        CheckResult->setText(c.displayName.isEmpty()
                                 ? QStringLiteral("Календарь найден.")
                                 : QStringLiteral("Календарь найден: %1.").arg(c.displayName));
        if (c.readOnly) {
            CheckResult->setText(CheckResult->text() +
                                 QStringLiteral(" Только для чтения: изменения останутся здесь."));
        }
        return;
    }
    for (const FoundCalendar& c : found.calendars) {
        const QString line = c.readOnly
                                 ? QStringLiteral("%1 (только для чтения)").arg(c.displayName)
                                 : c.displayName;
        CalendarChoice->addItem(colorIcon(c.color), line, c.url.toString());
    }
    CalendarChoice->setVisible(true);
    CheckResult->setText(QStringLiteral("Календарей найдено: %1. Выберите календарь в списке ниже.")
                             .arg(found.calendars.size()));
    // The combo box selects its first item by itself without activated being emitted, so the
    // address is set here to match what it shows. front() needs at least one calendar in a
    // successful answer.
    EditUrl->setText(found.calendars.front().url.toString());
}

void CalendarDialog::MakeCalendarClick() {
    // Typing a new address hides the button, so EditUrl normally still holds the address checked
    // and an earlier consent counts without a second question.
    if (!emptyHome_.isValid() || !clearTextAgreed()) {
        return;
    }
    const QString name = CurrentDialogs()
                             .InputBox(QStringLiteral("Создать календарь"),
                                       QStringLiteral("Введите имя нового календаря"), QString())
                             .trimmed();
    // Cancelling gives the empty default text, and trimming makes a name of spaces count the same.
    if (name.isEmpty()) {
        return;  // cancelled
    }
    // Aborted only now, so backing out of the name box leaves a running request alone.
    client_->Abort();
    CheckResult->setText(QStringLiteral("Создание календаря..."));
    const CalendarAccount account{CollectionUrl(EditUrl->text()), EditUser->text(),
                                  EditPassword->text()};
    MakeCalendar(*client_, account, emptyHome_, name, [this, name](const MadeCalendar& made) {
        // After a failure the button and emptyHome_ stay, so the user can try again, perhaps with
        // another name.
        if (!made.ok) {
            CheckResult->setText(QStringLiteral("Ошибка: %1.").arg(made.failure));
            Announce(this, CheckResult->text());
            return;
        }
        ButtonMakeCalendar->setVisible(false);
        // The home is no longer empty: without a valid address here, MakeCalendarClick() returns
        // at once until another check finds one.
        emptyHome_ = QUrl();
        EditUrl->setText(made.url.toString());
        CheckResult->setText(QStringLiteral("Календарь создан: %1.").arg(name));
        Announce(this, CheckResult->text());
    });
}

}  // namespace orvenda
