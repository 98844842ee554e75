// The password through QtKeychain into a real gnome-keyring on a private session bus
// (run_with_keyring.sh sets it up; elsewhere these tests skip).
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <cstdlib>

#include "DavServers.h"
#include "platform/SecretStore.h"

namespace orvenda {
namespace {

using test::RunUntil;

class SecretStoreKeyring : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so no password is written to the
        // keyring of whoever runs the tests.
        if (!std::getenv("ORVENDA_PRIVATE_KEYRING")) {
            GTEST_SKIP() << "needs the private keyring of run_with_keyring.sh";
        }
    }
    // Turns the callback into a plain call by running the event loop until it fires. With no
    // callback in 20 seconds the test fails and nullopt comes back.
    std::optional<QString> read(const QString& key, bool* answered = nullptr) {
        bool done = false;
        std::optional<QString> got;
        CurrentSecretStore().ReadPassword(key, [&](std::optional<QString> p, bool a) {
            got = p;
            if (answered) {
                *answered = a;
            }
            done = true;
        });
        EXPECT_TRUE(RunUntil([&] { return done; }, 20000));
        return got;
    }
};

TEST_F(SecretStoreKeyring, ThePasswordIsKeptInTheStoreAndNowhereInTheClear) {
    const QString key = PasswordKey("http://127.0.0.1:5232/anna/work/", "anna");
    // Cyrillic letters are included so that a wrong text encoding on the way there or back would
    // show.
    const QString password = QStringLiteral("Very-S3cret-Пароль");
    bool stored = false, done = false;
    CurrentSecretStore().WritePassword(key, password, [&](bool ok) {
        stored = ok;
        done = true;
    });
    ASSERT_TRUE(RunUntil([&] { return done; }, 20000));
    ASSERT_TRUE(stored);
    EXPECT_EQ(read(key), password);

    bool answered = false;
    // nullopt alone could also mean that the store failed, hence the separate flag.
    EXPECT_EQ(read(key + "x", &answered), std::nullopt);
    EXPECT_TRUE(answered) << "a store that has no such entry still answers";

    // The keyring keeps it encrypted: no file of this home holds the text.
    QDirIterator files(QString::fromLocal8Bit(std::getenv("HOME")), QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile f(files.next());
        // A file that cannot be opened fails the test instead of being passed over, since it might
        // hold the text.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll().indexOf(password.toUtf8()), -1) << f.fileName().toStdString();
    }

    // The deletion is given no callback here, so the entry is read again and again until it is
    // gone.
    CurrentSecretStore().DeletePassword(key);
    EXPECT_TRUE(RunUntil([&] { return !read(key).has_value(); }, 20000));
}

}  // namespace
}  // namespace orvenda
