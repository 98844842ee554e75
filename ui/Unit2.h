#pragma once
// TForm2, the record editor: a modeless window, hidden until Add or Edit fills it.

#include <QWidget>

namespace orvenda {

class TForm2 final : public QWidget {
    Q_OBJECT
  public:
    explicit TForm2(QWidget* parent = nullptr);
};

}  // namespace orvenda
