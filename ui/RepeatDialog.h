#pragma once
// "Повторять": the rule of a repeating event made from one record, whose date starts it.

#include <QDialog>
#include <array>
#include <cstdint>
#include <optional>

#include "core/RepeatRule.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QWidget;

namespace orvenda {

// "во второй вторник", "в последнюю пятницу": the n-th (or the last, n < 0) weekday of a month.
QString WeekdayInMonthText(int weekOfMonth, int weekday);

class RepeatDialog final : public QDialog {
    Q_OBJECT
  public:
    // start: the first record's date; heading: what the dialog says the event is.
    RepeatDialog(std::int32_t start, const QString& heading, QWidget* parent = nullptr);

    // The rule chosen, once OK has accepted it.
    const std::optional<RepeatRule>& Rule() const { return rule_; }
    // What the fields say now, before the test of OK.
    RepeatChoice Choice() const;
    // The fields set to say the rule (of a series that starts on the dialog's start).
    void ShowRule(const RepeatRule& rule);
    // "Не повторять" offered beside OK, for a series that repeats already.
    void OfferStop();
    // Whether the dialog closed by "Не повторять".
    bool Stopped() const { return stopped_; }

    QLabel* Heading = nullptr;
    QComboBox* Frequency = nullptr;  // каждый день / каждую неделю / каждый месяц / каждый год
    QSpinBox* Interval = nullptr;
    QLabel* IntervalUnit = nullptr;
    QWidget* WeekdayRow = nullptr;
    std::array<QCheckBox*, 7> Weekdays{};  // Пн ... Вс
    QWidget* MonthRow = nullptr;
    QRadioButton* OnMonthDay = nullptr;
    QRadioButton* OnWeekday = nullptr;
    QRadioButton* OnLastWeekday = nullptr;  // shown only when the start is the last such day
    QRadioButton* EndNever = nullptr;
    QRadioButton* EndUntil = nullptr;
    QDateEdit* UntilDate = nullptr;
    QRadioButton* EndCount = nullptr;
    QSpinBox* Count = nullptr;
    QPushButton* ButtonStop = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;

    // OK: the fields tested; a refusal is told and the dialog stays.
    void OkClick();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showFrequency();
    // Only the chosen end's field takes input; the others are greyed.
    void showEnd();

    std::int32_t start_;
    std::optional<RepeatRule> rule_;
    bool stopped_ = false;
};

}  // namespace orvenda
