#pragma once
// Requests of later starts, carried out by the main window as soon as no modal window and no
// record editor is open: a file given to a second start opens as a confirmed Open would, never
// in the middle of another command's dialog or of an edit.

#include <QObject>
#include <QStringList>
#include <QTimer>

namespace orvenda {

class TForm1;

class HandOverQueue final : public QObject {
  public:
    explicit HandOverQueue(TForm1& form, QObject* parent = nullptr);

    // Brings the window to the front and, for a non-empty file, opens it.
    void Take(const QString& file);
    // Brings the window to the front and adds the event the phrase says, as quick entry's Enter.
    void TakePhrase(const QString& phrase);
    int Pending() const { return static_cast<int>(pending_.size()); }

  private:
    void runNext();

    TForm1& form_;
    struct Request {
        bool phrase = false;
        QString text;  // the file, or the phrase
    };
    QList<Request> pending_;
    QTimer retry_;
    bool raisedForEditor_ = false;  // the window came up for the request that waits
};

}  // namespace orvenda
