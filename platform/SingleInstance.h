#pragma once
// One running copy per user and display: the first copy takes a local socket name, a later
// start hands its file over through it and ends.

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>

namespace orvenda {

// The socket for this user and display: in $XDG_RUNTIME_DIR when there is one (a folder only
// the user can enter), else in a folder of the user's own in the temporary folder
// (orvenda-UID, made 0700), or under ~/.cache/orvenda when another user holds that name.
// HandOver and Listen check on every use that the socket's folder is the user's alone and the
// socket the user's own; otherwise nothing is spoken to and the copy runs on its own.
QString InstanceSocketName();

class SingleInstance final : public QObject {
    Q_OBJECT
  public:
    enum class HandOverResult { NoneRunning, HandedOver, NoAnswer };

    explicit SingleInstance(QString name = InstanceSocketName(), QObject* parent = nullptr);

    // Gives file (empty for none) to the copy that holds the name and waits for its answer.
    HandOverResult HandOver(const QString& file, int timeoutMs = 5000);
    // Gives the phrase of quick entry to that copy to add, and waits for its answer.
    HandOverResult HandOverPhrase(const QString& phrase, int timeoutMs = 5000);
    // Takes the name, clearing a socket left by a copy that was killed; false while another
    // copy answers on it, or when the name cannot be taken.
    bool Listen();
    const QString& Name() const { return name_; }

  signals:
    // A later start asked to be shown, with the file it was given (empty for none).
    void Requested(const QString& file);
    // A later start asked that the event its phrase says be added.
    void PhraseRequested(const QString& phrase);

  private:
    HandOverResult send(const QByteArray& request, int timeoutMs);
    void takeConnection();

    QString name_;
    QLocalServer server_;
};

// The bytes of one request, and back: the file name after a fixed first line, its bytes as
// FileNameBytes gives them.
QByteArray InstanceRequest(const QString& file);
// True and file set once bytes hold a whole request; false while more has to come.
bool ParseInstanceRequest(const QByteArray& bytes, QString& file);
// The same for a phrase of quick entry, its UTF-8 after a first line of its own.
QByteArray InstancePhraseRequest(const QString& phrase);
bool ParseInstancePhraseRequest(const QByteArray& bytes, QString& phrase);

}  // namespace orvenda
