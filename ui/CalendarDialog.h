#pragma once
// "Календарь на сервере": the calendar of one list on a CalDAV server, its user and password,
// a check of the address, and whether the list syncs every five minutes.

#include <QDialog>
#include <QSet>
#include <QUrl>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvenda {

class DavClient;
struct Discovery;
struct SyncCounts;

// "Синхронизировано: +3 с сервера, +1 на сервер, −2", with the conflicts, the records that
// could not be written and the changes a read-only calendar kept here named when there were any,
// and what was bent in reading the server's events: records of an unknown time zone taken as
// local time, events whose repeat rule was given up for their first occurrence; and the events
// the server refused.
QString SyncResultText(const SyncCounts& counts, int unsendable, int keptLocal = 0,
                       int unknownZone = 0, int notExpanded = 0, int refused = 0);

// The origin of an address, as AllowedClearText keeps it.
QString OriginOf(const QString& url);

class CalendarDialog final : public QDialog {
    Q_OBJECT
  public:
    explicit CalendarDialog(QWidget* parent = nullptr);

    QLineEdit* EditUrl = nullptr;
    QLineEdit* EditUser = nullptr;
    QLineEdit* EditPassword = nullptr;
    QLabel* ClearTextWarning = nullptr;  // shown while the address is http:// to another machine
    QPushButton* ButtonCheck = nullptr;  // "Проверить"
    QLabel* CheckResult = nullptr;
    QComboBox* CalendarChoice = nullptr;  // the calendars found from a server's address
    // "Создать календарь": shown while the user's calendar home found has no calendar of events.
    QPushButton* ButtonMakeCalendar = nullptr;
    QCheckBox* Every5Minutes = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;

    // "Проверить": the address with the name and password typed, a calendar or the way to the
    // user's calendars; the answer shows in CheckResult (and the calendars found in
    // CalendarChoice), the dialog stays usable meanwhile.
    void CheckClick();
    // OK: accepted once the user agreed to a password in clear for this address.
    void OkClick();
    // "Создать календарь": asks for a name and makes a calendar of events of that name in the
    // home found; the new calendar becomes the address, and CheckResult says how it went.
    void MakeCalendarClick();

    // The origins (scheme, host, port) for which the user agreed to send the password in clear;
    // the window keeps them for the run.
    QSet<QString> AllowedClearText;

  private:
    void urlEdited();
    void calendarChosen(int index);
    // What "Проверить" found, in CheckResult (and CalendarChoice).
    void showCheckResult(const Discovery& found);
    // False when the user did not agree to a password in clear for the address typed.
    bool clearTextAgreed();

    DavClient* client_ = nullptr;
    QUrl emptyHome_;  // where "Создать календарь" makes the calendar
};

}  // namespace orvenda
