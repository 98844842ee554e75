#pragma once
// "Быстрое добавление": one line for a phrase in plain Russian and, under it, what will be added,
// read again at each key press. Enter hands the reading to the window's add, which may refuse it
// (the dialog then stays); Esc closes; "Подробнее..." asks for the editor instead.

#include <QDialog>
#include <functional>

#include "core/QuickPhrase.h"
#include "platform/Clock.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvenda {

class QuickAddDialog final : public QDialog {
    Q_OBJECT
  public:
    // add: adds the reading and says whether it was added (a refusal has been told by then).
    using AddFn = std::function<bool(const QuickPhrase&)>;
    QuickAddDialog(ClockFn clock, AddFn add, QWidget* parent = nullptr);

    // The phrase as it stands, read at the clock's now.
    QuickPhrase Reading() const;
    // Whether the dialog closed by "Подробнее..." or by Enter on a phrase not understood: the
    // editor is to open with Reading().
    bool WantsEditor() const { return wantsEditor_; }

    QLineEdit* Phrase = nullptr;
    QLabel* Preview = nullptr;
    QPushButton* ButtonMore = nullptr;

    // Enter: adds what was understood, or asks for the editor when nothing was.
    void EnterPressed();

  private:
    void showPreview();

    ClockFn clock_;
    AddFn add_;
    bool wantsEditor_ = false;
};

}  // namespace orvenda
