#include "ui/OptionsUnit.h"

namespace orvenda {

TOptionsForm::TOptionsForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(QStringLiteral("Настройка внешнего вида"));
}

}  // namespace orvenda
