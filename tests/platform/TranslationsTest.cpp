/*
 * Opens real modal dialogs and reads their titles, buttons and labels while they are on screen.
 * The program's own dialogs must keep their exact captions after the translations are loaded,
 * while Qt's file and colour dialogs must show Cyrillic. Since a modal call blocks, whileOpen
 * queues the reading on a timer before it opens the dialog; the timer runs inside the dialog's
 * event loop and closes it so that the call can return. The translations are loaded once, before
 * the first test of the suite.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QTimer>
#include <functional>

#include "platform/Dialogs.h"
#include "platform/Translations.h"

namespace orvenda {
namespace {

struct Seen {
    QString title;
    QStringList buttons;  // the captions of the visible buttons
    QStringList labels;   // the texts of the visible labels
};

// Runs open (which shows a modal window), reads what the window shows, then closes it by reject.
Seen whileOpen(const std::function<void()>& open) {
    Seen seen;
    QTimer::singleShot(0, [&seen] {
        std::function<void()> look;
        look = [&seen, &look] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr) {
                QTimer::singleShot(10, look);
                return;
            }
            seen.title = modal->windowTitle();
            for (auto* b : modal->findChildren<QAbstractButton*>()) {
                // Dialogs can own hidden or captionless buttons; leaving them out lets a test
                // compare the exact list a user would see.
                if (b->isVisible() && !b->text().isEmpty()) {
                    seen.buttons.append(b->text());
                }
            }
            for (auto* l : modal->findChildren<QLabel*>()) {
                if (l->isVisible() && !l->text().isEmpty()) {
                    seen.labels.append(l->text());
                }
            }
            // Rejecting answers the dialog like a cancel and ends its event loop. Without it the
            // call to open would not come back and the test would hang.
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            } else {
                modal->close();
            }
        };
        look();
    });
    // Blocks until the timer's code has closed the window, so seen is filled by the time it is
    // returned.
    open();
    return seen;
}

// One character from U+0400 to U+04FF in any of the texts is enough, such as U+0414 in "Да"; the
// texts need not be Cyrillic throughout.
bool hasCyrillic(const QStringList& texts) {
    for (const QString& t : texts) {
        for (QChar c : t) {
            if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) {
                return true;
            }
        }
    }
    return false;
}

class TranslationsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadSystemTranslations()); }
};

TEST_F(TranslationsTest, TheProgramsOwnCaptionsStayAsTheyAre) {
    Dialogs& d = CurrentDialogs();
    const Seen confirm = whileOpen([&] { d.ConfirmYesNo(QStringLiteral("?")); });
    EXPECT_EQ(confirm.title, QStringLiteral("Confirm"));
    EXPECT_EQ(confirm.buttons, (QStringList{QStringLiteral("&Yes"), QStringLiteral("&No")}));

    const Seen message = whileOpen([&] { d.ShowMessage(QStringLiteral("m")); });
    EXPECT_EQ(message.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(message.title, ApplicationTitle());

    const Seen error = whileOpen([&] { d.ErrorBox(QStringLiteral("e")); });
    EXPECT_EQ(error.buttons, QStringList{QStringLiteral("OK")});

    // The title and prompt are given in Russian by the caller and pass through unchanged, while
    // the buttons keep their English captions.
    const Seen input = whileOpen(
        [&] { d.InputBox(QString::fromUtf8("Поиск"), QString::fromUtf8("Тема"), QString()); });
    EXPECT_EQ(input.title, QString::fromUtf8("Поиск"));
    EXPECT_TRUE(input.buttons.contains(QStringLiteral("OK")));
    EXPECT_TRUE(input.buttons.contains(QStringLiteral("Cancel")));
    // With OK and Cancel both found, a count of two rules out a further button.
    EXPECT_EQ(input.buttons.size(), 2);
}

TEST_F(TranslationsTest, QtsOwnDialogsSpeakRussian) {
    FileDialogState open{
        FileDialogState::Kind::Open, QString::fromUtf8("Файлы ежедневника (*.ovd)"), {}};
    const Seen files = whileOpen([&] { CurrentDialogs().RunFileDialog(nullptr, open); });
    // On failure the captions are printed joined by bars, which shows what language the dialog
    // spoke.
    EXPECT_TRUE(hasCyrillic(files.buttons)) << files.buttons.join(u'|').toStdString();
    EXPECT_TRUE(hasCyrillic(files.labels)) << files.labels.join(u'|').toStdString();

    const Seen colours = whileOpen([&] { CurrentDialogs().PickColor(nullptr, 0); });
    EXPECT_TRUE(hasCyrillic(colours.buttons)) << colours.buttons.join(u'|').toStdString();
    EXPECT_TRUE(hasCyrillic(colours.labels)) << colours.labels.join(u'|').toStdString();
}

}  // namespace
}  // namespace orvenda
