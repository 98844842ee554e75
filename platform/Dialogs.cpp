/*
 * Puts up the program's message boxes, questions and file and colour dialogs with Qt widgets, and
 * lets another implementation take their place. Callers go through CurrentDialogs, which returns
 * the installed object or else one shared Qt implementation. Most calls block until the user
 * answers; the two no-wait boxes return at once and delete themselves on closing. In the
 * questions, the escape button decides what Esc and the close box mean.
 */
#include "platform/Dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "platform/FileNameText.h"
#include "platform/TextAreaLook.h"

namespace orvenda {
namespace {

// Qt's Russian texts would make the standard button "ОК"; the program's boxes say "OK".
void keepOkCaption(QMessageBox& box) {
    if (QAbstractButton* ok = box.button(QMessageBox::Ok)) {
        ok->setText(QStringLiteral("OK"));
    }
}

class QtDialogs final : public Dialogs {
  public:
    void ShowMessage(const QString& text) override {
        // No parent: the box stands centred on the screen, as the program's own boxes do.
        QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::Ok);
        keepOkCaption(box);
        box.setEscapeButton(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.exec();
    }

    void ShowMessageNoWait(const QString& text) override {
        // Modal for the user as exec() would make it, but the caller returns at once; the box
        // frees itself when closed. A later one opens on top of it.
        auto* box = new QMessageBox(QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        keepOkCaption(*box);
        box->setEscapeButton(QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
        box->setWindowModality(Qt::ApplicationModal);
        box->show();
    }

    bool ConfirmYesNo(const QString& text) override {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), text);
        QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
        box.setDefaultButton(yes);
        // Closing the box counts as No, so it is never taken for consent.
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes;
    }

    QString InputBox(const QString& caption, const QString& prompt,
                     const QString& defaultText) override {
        QInputDialog dialog;
        dialog.setWindowTitle(caption);
        dialog.setLabelText(prompt);
        dialog.setTextValue(defaultText);
        dialog.setOkButtonText(QStringLiteral("OK"));
        dialog.setCancelButtonText(QStringLiteral("Cancel"));
        // QInputDialog has no length setting, so the limit goes on its line edit, which also cuts
        // text already there. With a default of 300 characters, OK gives back at most 255, while
        // Cancel returns all 300.
        if (auto* line = dialog.findChild<QLineEdit*>()) {
            line->setMaxLength(255);
        }
        return dialog.exec() == QDialog::Accepted ? dialog.textValue() : defaultText;
    }

    Answer AskQuestion(const QString& text, bool withCancel) override {
        QMessageBox box(QMessageBox::Question, ApplicationTitle(), text);
        QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
        QPushButton* cancel =
            withCancel ? box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole) : nullptr;
        box.setDefaultButton(yes);
        box.setEscapeButton(withCancel ? cancel : no);
        box.exec();
        if (box.clickedButton() == yes) {
            return Answer::Yes;
        }
        // Without a Cancel button everything but Yes is No, so a caller that passed false never
        // has to handle Cancel.
        if (box.clickedButton() == no || !withCancel) {
            return Answer::No;
        }
        return Answer::Cancel;
    }

    int AskChoice(const QString& text, const QStringList& buttons) override {
        QMessageBox box(QMessageBox::Question, ApplicationTitle(), text);
        QList<QAbstractButton*> made;
        for (const QString& caption : buttons) {
            // The last button gets the reject role: of three captions, the third is added when two
            // are made, and 2 + 1 equals 3. Roles may change the order on screen, but made keeps
            // the caller's order for the index.
            made.push_back(box.addButton(caption, made.size() + 1 == buttons.size()
                                                      ? QMessageBox::RejectRole
                                                      : QMessageBox::AcceptRole));
        }
        // Must come before front() and back(), which need a non-empty list. The base class also
        // gives -1 here.
        if (made.isEmpty()) {
            return -1;
        }
        box.setDefaultButton(qobject_cast<QPushButton*>(made.front()));
        box.setEscapeButton(made.back());
        box.exec();
        const auto pressed = made.indexOf(box.clickedButton());
        return pressed >= 0 ? static_cast<int>(pressed) : static_cast<int>(made.size()) - 1;
    }

    void ErrorBox(const QString& text) override {
        QMessageBox box(QMessageBox::Critical, ApplicationTitle(), text, QMessageBox::Ok);
        keepOkCaption(box);
        box.setEscapeButton(QMessageBox::Ok);
        box.exec();
    }

    void ErrorBoxNoWait(const QString& text) override {
        auto* box =
            new QMessageBox(QMessageBox::Critical, ApplicationTitle(), text, QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        keepOkCaption(*box);
        box->setEscapeButton(QMessageBox::Ok);
        box->setWindowModality(Qt::ApplicationModal);
        box->show();
    }

    // state.fileName changes only when a file is chosen and its name on disk is found; each other
    // way out leaves state as it was.
    std::optional<QString> RunFileDialog(QWidget* parent, FileDialogState& state) override {
        QFileDialog dialog(parent);
        // Qt's own dialog: it needs no desktop portal and behaves the same everywhere.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setNameFilter(state.filter);
        if (state.kind == FileDialogState::Kind::Save) {
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            // The dialog does not ask about replacing an existing file, so that question is left
            // to the caller.
            dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        } else {
            // A typed name of a file that does not exist is accepted; reading it then fails.
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
        }
        dialog.setFileMode(QFileDialog::AnyFile);
        // The dialog takes names as the screen shows them; the one picked is taken back to
        // its bytes on disk.
        if (!state.folder.isEmpty()) {
            dialog.setDirectory(ShownFileName(state.folder));
        }
        // Comes after setDirectory because a name with a path moves the dialog to its own folder,
        // which then wins over state.folder.
        if (!state.fileName.isEmpty()) {
            dialog.selectFile(ShownFileName(state.fileName));
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        const QString picked = QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
        // A path without U+FFFD comes back unchanged. One with it needs a single matching entry in
        // the folder, so an ambiguous name is refused rather than opening the wrong file.
        const auto onDisk = FileNameOnDisk(picked);
        if (!onDisk) {
            ShowMessage(QStringLiteral("Файл «%1» не выбран: его имя записано не в UTF-8, и в "
                                       "папке нет одного файла с таким именем.")
                            .arg(picked));
            return std::nullopt;
        }
        state.fileName = *onDisk;
        return state.fileName;
    }

    std::optional<std::int32_t> PickColor(QWidget* parent, std::int32_t current) override {
        const QColor picked =
            QColorDialog::getColor(DrawnColor(current, QApplication::palette()), parent, QString(),
                                   QColorDialog::DontUseNativeDialog);
        // Qt returns an invalid colour when the dialog is cancelled.
        if (!picked.isValid()) {
            return std::nullopt;
        }
        return PlainColorValue(picked);
    }
};

// Not owned; whoever installs it keeps it alive until it is replaced or reset.
Dialogs* installed = nullptr;

}  // namespace

Dialogs::Answer Dialogs::AskQuestion(const QString&, bool) {
    return Answer::No;
}

// The last index, as if the box had been closed: 2 for three buttons, -1 for none.
int Dialogs::AskChoice(const QString&, const QStringList& buttons) {
    return static_cast<int>(buttons.size()) - 1;
}

Dialogs& CurrentDialogs() {
    static QtDialogs real;
    return installed != nullptr ? *installed : real;
}

void SetDialogs(Dialogs* dialogs) {
    installed = dialogs;
}

// Both kinds of slash count; with neither, lastIndexOf gives -1 and the whole name is kept.
// "/opt/KESTOR.1.bin" becomes "KESTOR" and then "Kestor", while ".kestor" has its dot first and
// gives an empty title.
QString TitleFromProgramFile(const QString& path) {
    QString name = path;
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    name = name.mid(slash + 1);
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0) {
        name.truncate(dot);
    }
    if (name.isEmpty()) {
        return name;
    }
    return name.left(1) + name.mid(1).toLower();
}

QString ApplicationTitle() {
    // Worked out once and kept, so the first call must come after the application object exists;
    // before that Qt has no file path to give.
    static const QString kTitle = TitleFromProgramFile(QCoreApplication::applicationFilePath());
    return kTitle;
}

}  // namespace orvenda
