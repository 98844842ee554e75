// The appearance dialog, which sets the look of the two text areas.
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>

#include "platform/TextAreaLook.h"
#include "ui/KestorUnit.h"
#include "ui/OptionsUnit.h"
#include "ui/RecordListView.h"
#include "ui/ScreenPlace.h"

namespace orvenda {

void TForm1::OptionsActionExecute() {
    if (options_ == nullptr) {
        return;
    }
    TOptionsForm& dialog = *options_;
    dialog.ResetSample();
    dialog.Memo1CheckBox->setChecked(true);
    dialog.Memo2CheckBox->setChecked(true);
    // Item 0 again, its text too: what was typed last time stays otherwise.
    dialog.ComboBox1->setCurrentIndex(0);
    dialog.ComboBox1->setEditText(dialog.ComboBox1->itemText(0));
    KeepOverOwner(&dialog, this);
    if (dialog.ShowModal() != QDialog::Accepted) {
        return;
    }
    const TextAreaLook sample = dialog.SampleLook();
    if (dialog.Memo1CheckBox->isChecked()) {
        SetLook(Memo1, sample);
    }
    if (dialog.Memo2CheckBox->isChecked()) {
        SetLook(Memo2, sample);
    }
}

}  // namespace orvenda
