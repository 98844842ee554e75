#include "ui/Unit2.h"

namespace orvenda {

TForm2::TForm2(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Form2"));
}

}  // namespace orvenda
