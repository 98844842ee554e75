// The check item "Запускать при входе в систему" against a real autostart folder, with the
// entry checked by desktop-file-validate.
#include <gtest/gtest.h>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <memory>

#include "tests/ui/ScriptedDialogs.h"
#include "tests/ui/TempFiles.h"
#include "ui/KestorUnit.h"
#include "ui/MenuKeys.h"

namespace orvenda {
namespace {

// Each test gets a fixture of its own, so the entry is written below a new temporary folder and
// the user's real autostart folder stays untouched. A test drives the window's actions, then looks
// both at the menu item and at the file on disk.
class StartAtLoginTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The value is copied because setenv() may invalidate the pointer getenv() returned. With
        // the variable unset, oldConfig_ stays nullopt.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
            oldConfig_ = old;
        }
        ::setenv("XDG_CONFIG_HOME", QFile::encodeName(files_.Path(QStringLiteral("config"))), 1);
        form1_ = std::make_unique<TForm1>();
        // With the timer stopped, no tick can change the window between a test's steps.
        form1_->Timer->stop();
    }
    void TearDown() override {
        // The window goes first, while the variable still points to the test folder.
        form1_.reset();
        // A variable that was not set is unset again; an empty value would not be the same
        // environment.
        oldConfig_ ? ::setenv("XDG_CONFIG_HOME", oldConfig_->c_str(), 1)
                   : ::unsetenv("XDG_CONFIG_HOME");
    }
    QString entryPath() const {
        return files_.Path(QStringLiteral("config/autostart/io.github.orvenda.Orvenda.desktop"));
    }
    void openList(const QString& name) {
        // The list file must exist before the scripted file dialog names it. Assigning fileAnswers
        // drops answers left from before, and updating the item directly keeps the checks
        // independent of when the window refreshes it.
        const QString path = files_.Path(name);
        files_.Write(path, "");
        dialogs_.fileAnswers = {path};
        form1_->Open->trigger();
        form1_->UpdateStartAtLogin();
    }
    static bool validDesktopFile(const QString& path) {
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"), {path});
        // A validator that is missing or takes over ten seconds fails the check. So does text on
        // standard output, even with exit code 0.
        return validate.waitForFinished(10000) && validate.exitStatus() == QProcess::NormalExit &&
               validate.exitCode() == 0 && validate.readAll().isEmpty();
    }

    test::TempFiles files_;
    test::ScriptedDialogs dialogs_;
    std::optional<std::string> oldConfig_;
    std::unique_ptr<TForm1> form1_;
};

TEST_F(StartAtLoginTest, TheItemIsGreyedWhileNoListHasAName) {
    // An entry left from an earlier run does not check the item before a list is named.
    QDir().mkpath(files_.Path(QStringLiteral("config/autostart")));
    // Exec names no list here, yet the item must read as checked once week.ovd is open.
    files_.Write(entryPath(), "[Desktop Entry]\nType=Application\nName=Orvenda\nExec=kestor\n");
    form1_->UpdateStartAtLogin();
    const QList<QAction*> items = form1_->N14->actions();
    ASSERT_TRUE(items.contains(form1_->StartAtLogin));
    EXPECT_EQ(CaptionShown(form1_->StartAtLogin->text()),
              QString::fromUtf8("Запускать при входе в систему"));
    EXPECT_TRUE(form1_->StartAtLogin->isCheckable());
    EXPECT_FALSE(form1_->StartAtLogin->isEnabled());
    EXPECT_FALSE(form1_->StartAtLogin->isChecked());
    // Greyed, it says why, on hover and in the status bar.
    const QString why = QString::fromUtf8(
        "При входе в систему открывается файл списка: сначала сохраните список или откройте файл");
    EXPECT_EQ(form1_->StartAtLogin->toolTip(), why);
    EXPECT_EQ(form1_->StartAtLogin->statusTip(), why);
    EXPECT_TRUE(form1_->N14->toolTipsVisible());
    form1_->StartAtLogin->showStatusText(form1_->MainMenu1);  // as a hover in the menu does
    EXPECT_EQ(form1_->StatusBar1->currentMessage(), why);
    openList(QStringLiteral("week.ovd"));
    EXPECT_TRUE(form1_->StartAtLogin->isEnabled());
    EXPECT_TRUE(form1_->StartAtLogin->isChecked()) << "read back from the entry";
    // A usable item needs no reason (a tooltip left empty shows the caption).
    EXPECT_EQ(form1_->StartAtLogin->statusTip(), QString());
    EXPECT_EQ(form1_->StartAtLogin->toolTip(), CaptionShown(form1_->StartAtLogin->text()));
}

TEST_F(StartAtLoginTest, CheckingWritesAValidEntryForTheOpenListAndUncheckingRemovesIt) {
    // The name holds a space, quotes, a percent sign, a dollar sign and Cyrillic, the characters
    // that try the quoting of an Exec line.
    const QString name = QString::fromUtf8("мои дела \"100%\" $x.ovd");
    openList(name);
    // trigger() toggles the item, so it must start unchecked for the click to mean "on".
    ASSERT_FALSE(form1_->StartAtLogin->isChecked());
    form1_->StartAtLogin->trigger();
    EXPECT_TRUE(dialogs_.errors.empty());
    ASSERT_TRUE(files_.Exists(entryPath()));
    EXPECT_TRUE(form1_->StartAtLogin->isChecked());
    EXPECT_TRUE(validDesktopFile(entryPath()));
    const QString text = QString::fromUtf8(files_.Read(entryPath()));
    const QString list = files_.Path(name);
    QString escaped = list;
    // Exec quoting puts a backslash before a quote or a dollar sign, and the entry's string
    // escaping doubles that backslash. A percent sign is doubled because it starts a field code:
    // 100% becomes 100%%.
    escaped.replace(u'"', QStringLiteral("\\\\\"")).replace(u'$', QStringLiteral("\\\\$"));
    escaped.replace(u'%', QStringLiteral("%%"));
    // The quotes around the gap show that the list is a separate argument after another quoted
    // one; the line end shows it is the last.
    EXPECT_TRUE(text.contains(QStringLiteral("\" \"") + escaped + QStringLiteral("\"\n")))
        << text.toStdString();

    // A window of a later run reads the state back from the entry alone.
    form1_ = std::make_unique<TForm1>();
    // SetUp stopped the timer of the first window only.
    form1_->Timer->stop();
    openList(name);
    EXPECT_TRUE(form1_->StartAtLogin->isChecked());
    form1_->StartAtLogin->trigger();
    EXPECT_FALSE(files_.Exists(entryPath()));
    EXPECT_FALSE(form1_->StartAtLogin->isChecked());
}

TEST_F(StartAtLoginTest, AnAutostartFolderThatCannotBeMadeShowsTheErrorAndStaysOff) {
    QDir().mkpath(files_.Path(QStringLiteral("config")));
    // A plain file in the way makes creating the folder fail even when the tests run as root,
    // which a permission bit would not.
    files_.Write(files_.Path(QStringLiteral("config/autostart")), "a file in the folder's place");
    openList(QStringLiteral("week.ovd"));
    form1_->StartAtLogin->trigger();
    ASSERT_EQ(dialogs_.errors.size(), 1u);
    EXPECT_TRUE(
        dialogs_.errors[0].startsWith(QStringLiteral("Cannot create file \"") + entryPath()))
        << dialogs_.errors[0].toStdString();
    // Qt checks the item before its handler runs, so after the error it has to be set back.
    EXPECT_FALSE(form1_->StartAtLogin->isChecked());
}

}  // namespace
}  // namespace orvenda
