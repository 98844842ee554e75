#include "ui/CalendarDialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "sync/CalendarSyncJob.h"
#include "sync/DavClient.h"

namespace orvenda {

CalendarDialog::CalendarDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CalendarDialog"));
    setWindowTitle(QStringLiteral("Календарь на сервере"));
    client_ = new DavClient(this);
    client_->SetLimits(client_->MaxBodyBytes(), 15000);

    EditUrl = new QLineEdit(this);
    EditUrl->setObjectName(QStringLiteral("EditUrl"));
    EditUrl->setPlaceholderText(QStringLiteral("https://сервер/calendars/имя/календарь/"));
    EditUrl->setMinimumWidth(320);
    EditUser = new QLineEdit(this);
    EditUser->setObjectName(QStringLiteral("EditUser"));
    EditPassword = new QLineEdit(this);
    EditPassword->setObjectName(QStringLiteral("EditPassword"));
    EditPassword->setEchoMode(QLineEdit::Password);
    ButtonCheck = new QPushButton(QStringLiteral("Проверить"), this);
    ButtonCheck->setObjectName(QStringLiteral("ButtonCheck"));
    ButtonCheck->setAutoDefault(false);
    CheckResult = new QLabel(this);
    CheckResult->setObjectName(QStringLiteral("CheckResult"));
    CheckResult->setWordWrap(true);
    Every5Minutes = new QCheckBox(QStringLiteral("Синхронизировать каждые 5 минут"), this);
    Every5Minutes->setObjectName(QStringLiteral("Every5Minutes"));
    ButtonOk = new QPushButton(QStringLiteral("OK"), this);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonOk->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Адрес календаря:"), EditUrl);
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
    all->addWidget(Every5Minutes);
    all->addLayout(buttons);

    connect(ButtonCheck, &QPushButton::clicked, this, &CalendarDialog::CheckClick);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CalendarDialog::CheckClick() {
    client_->Abort();
    CheckResult->setText(QStringLiteral("Проверка..."));
    const CalendarAccount account{CollectionUrl(EditUrl->text()), EditUser->text(),
                                  EditPassword->text()};
    CheckCalendar(*client_, account, [this](const CalendarCheck& check) {
        if (check.ok) {
            CheckResult->setText(
                check.displayName.isEmpty()
                    ? QStringLiteral("Календарь найден.")
                    : QStringLiteral("Календарь найден: %1.").arg(check.displayName));
        } else {
            CheckResult->setText(QStringLiteral("Ошибка: %1.").arg(check.failure));
        }
    });
}

}  // namespace orvenda
