#pragma once
// TForm2, the record editor: a modeless window, hidden until Add or Edit fills it. It only
// reads and writes the texts of its fields; what they mean is decided in core.

#include <QWidget>

#include "core/EditorRules.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace orvenda {

class TForm2 final : public QWidget {
    Q_OBJECT
  public:
    explicit TForm2(QWidget* parent = nullptr);

    // The field texts as typed, in Windows-1251 bytes; CheckFields normalises them.
    EditorFields Fields() const;
    void SetFields(const EditorFields& fields);

    // Shows the editor without blocking the main window, in front when it is shown already.
    void ShowEditor();

    void BitBtn2Click();

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QComboBox* DateDay = nullptr;
    QComboBox* DateMonth = nullptr;
    QComboBox* DateYear = nullptr;
    QLineEdit* EditTheme = nullptr;
    QPlainTextEdit* MemoContent = nullptr;
    QComboBox* TimeHour = nullptr;
    QComboBox* TimeMin = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void createControls();
    void setTabOrder();
    void connectHandlers();
};

}  // namespace orvenda
