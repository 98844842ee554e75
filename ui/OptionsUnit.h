#pragma once
// TOptionsForm, the appearance dialog, shown modally by the main window. The user composes a
// look on the sample Memo1 and ticks the main window's text areas that are to take it.

#include <QDialog>
#include <functional>

#include "platform/TextAreaLook.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace orvenda {

// The colour dialog as the appearance dialog keeps it for the whole run.
struct ColorDialogState {
    ColorValue color = clBlack;  // offered preselected; replaced only by a confirmed choice
};

class TOptionsForm final : public QDialog {
    Q_OBJECT
  public:
    explicit TOptionsForm(QWidget* parent = nullptr);

    QComboBox* ComboBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Button4 = nullptr;
    QCheckBox* Memo1CheckBox = nullptr;
    QCheckBox* Memo2CheckBox = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    ColorDialogState ColorDialog;

    void Button1Click();  // the size in ComboBox1 to the sample
    void Button2Click();  // the sample's text colour from the colour dialog
    void Button3Click();  // the sample's background from the colour dialog
    void Button4Click();  // the sample back to black on white, size 8, both boxes ticked

    // Black text, size 8, white background, in this order.
    void ResetSample();
    // The sample's three values.
    TextAreaLook SampleLook() const;

    // Shows the dialog modally: QDialog::Accepted for OK, Rejected for Cancel, Esc or the close
    // box. Tests put in a runner that acts on the dialog and gives the result without a loop.
    int ShowModal();
    using ModalRunner = std::function<int(TOptionsForm&)>;
    void SetModalRunner(ModalRunner runner) { modalRunner_ = std::move(runner); }

  private:
    void createControls();
    void connectHandlers();

    ModalRunner modalRunner_;
};

}  // namespace orvenda
