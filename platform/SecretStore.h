#pragma once
// The password of a calendar server: kept in the desktop's secret store (Secret Service,
// KWallet) through QtKeychain, never in a file or a log. Behind one seam, so tests can script
// the store and the question.

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace orvenda {

class SecretStore {
  public:
    virtual ~SecretStore() = default;
    // done(password, storeAnswered): nothing and storeAnswered when the store has no such
    // entry; nothing and !storeAnswered when no store answers at all. Runs from the event loop.
    virtual void ReadPassword(const QString& key,
                              std::function<void(std::optional<QString>, bool)> done) = 0;
    // done(stored); false when no store took it.
    virtual void WritePassword(const QString& key, const QString& password,
                               std::function<void(bool)> done) = 0;
    virtual void DeletePassword(const QString& key) = 0;
    // The password typed into a box with hidden characters, or nothing when cancelled.
    virtual std::optional<QString> AskPassword(QWidget* parent, const QString& prompt) = 0;
};

// The store in force: the desktop's through QtKeychain unless a test installed its own.
SecretStore& CurrentSecretStore();
// nullptr puts the real one back.
void SetSecretStore(SecretStore* store);

// The store's entry name for a user on a calendar.
QString PasswordKey(const QString& url, const QString& user);

}  // namespace orvenda
