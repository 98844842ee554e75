#pragma once
// "Календарь на сервере": the calendar of one list on a CalDAV server, its user and password,
// a check of the address, and whether the list syncs every five minutes.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvenda {

class DavClient;
struct SyncCounts;

// "Синхронизировано: +3 с сервера, +1 на сервер, −2", with the conflicts, the records that
// could not be written and the changes a read-only calendar kept here named when there were any.
QString SyncResultText(const SyncCounts& counts, int unsendable, int keptLocal = 0);

class CalendarDialog final : public QDialog {
    Q_OBJECT
  public:
    explicit CalendarDialog(QWidget* parent = nullptr);

    QLineEdit* EditUrl = nullptr;
    QLineEdit* EditUser = nullptr;
    QLineEdit* EditPassword = nullptr;
    QPushButton* ButtonCheck = nullptr;  // "Проверить"
    QLabel* CheckResult = nullptr;
    QCheckBox* Every5Minutes = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;

    // "Проверить": PROPFIND of the address with the name and password typed; the answer
    // shows in CheckResult, the dialog stays usable meanwhile.
    void CheckClick();

  private:
    DavClient* client_ = nullptr;
};

}  // namespace orvenda
