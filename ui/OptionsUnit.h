#pragma once
// TOptionsForm, the appearance dialog, shown modally by the main window.

#include <QDialog>

namespace orvenda {

class TOptionsForm final : public QDialog {
    Q_OBJECT
  public:
    explicit TOptionsForm(QWidget* parent = nullptr);
};

}  // namespace orvenda
