/*
 * Stores passwords through QtKeychain and asks the user for one in a dialog. Reading, writing and
 * deleting each start a job and return at once; read and write report later through the callback
 * they were given. CurrentSecretStore picks between this store and one set by SetSecretStore.
 */
#include "platform/SecretStore.h"

#include <qt6keychain/keychain.h>

#include <QInputDialog>
#include <QLineEdit>

#include "platform/Dialogs.h"

namespace orvenda {

namespace {

// Part of how an entry is found: with another value, passwords already stored would no longer be
// read.
const QString kService = QStringLiteral("orvenda");

class KeychainStore final : public SecretStore {
  public:
    void ReadPassword(const QString& key,
                      std::function<void(std::optional<QString>, bool)> done) override {
        auto* job = new QKeychain::ReadPasswordJob(kService);
        // The job outlives this call and deletes itself after finishing, so nobody else may delete
        // it.
        job->setAutoDelete(true);
        job->setKey(key);
        QObject::connect(job, &QKeychain::Job::finished,
                         [done = std::move(done)](QKeychain::Job* j) {
                             auto* read = static_cast<QKeychain::ReadPasswordJob*>(j);
                             if (read->error() == QKeychain::NoError) {
                                 done(read->textData(), true);
                             } else {
                                 // A missing entry still counts as an answer; any other error,
                                 // such as denied access, gives false.
                                 done(std::nullopt, read->error() == QKeychain::EntryNotFound);
                             }
                         });
        job->start();
    }
    void WritePassword(const QString& key, const QString& password,
                       std::function<void(bool)> done) override {
        auto* job = new QKeychain::WritePasswordJob(kService);
        job->setAutoDelete(true);
        job->setKey(key);
        job->setTextData(password);
        // Never the plain-text file QtKeychain falls back to without a store.
        job->setInsecureFallback(false);
        QObject::connect(job, &QKeychain::Job::finished,
                         [done = std::move(done)](QKeychain::Job* j) {
                             done(j->error() == QKeychain::NoError);
                         });
        job->start();
    }
    // No callback here: the caller does not learn whether an entry was removed.
    void DeletePassword(const QString& key) override {
        auto* job = new QKeychain::DeletePasswordJob(kService);
        job->setAutoDelete(true);
        job->setKey(key);
        job->start();
    }
    std::optional<QString> AskPassword(QWidget* parent, const QString& prompt) override {
        bool ok = false;
        const QString password = QInputDialog::getText(parent, ApplicationTitle(), prompt,
                                                       QLineEdit::Password, QString(), &ok);
        // The flag, not the text, tells cancelling apart: OK on an empty box returns an empty
        // password.
        if (!ok) {
            return std::nullopt;
        }
        return password;
    }
};

// Not owned: whoever installs a store keeps it alive until it is replaced or reset.
SecretStore* installed = nullptr;

}  // namespace

SecretStore& CurrentSecretStore() {
    static KeychainStore keychain;
    return installed ? *installed : keychain;
}

void SetSecretStore(SecretStore* store) {
    installed = store;
}

QString PasswordKey(const QString& url, const QString& user) {
    // User "ann" and url "X" give "ann X". Reading, writing and deleting must use the same key,
    // and a changed format would lose sight of existing entries.
    return user + u' ' + url;
}

}  // namespace orvenda
