#pragma once
// The boxes and dialogs the windows use, behind one seam so tests can script the answers.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

class QWidget;

namespace orvenda {

// A file dialog as the windows keep it: its filter and the name last chosen in it.
struct FileDialogState {
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    QString filter;    // as Qt writes it: "Файлы ежедневника (*.ovd)"
    QString fileName;  // offered when the dialog next opens
    QString folder;    // where it opens when fileName names no file; empty: the working folder
};

class Dialogs {
  public:
    enum class Answer { Yes, No, Cancel };

    virtual ~Dialogs() = default;
    // Centred on the screen, the application's title as caption, no icon, one OK button.
    virtual void ShowMessage(const QString& text) = 0;
    // The same box, returning at once while it stays open: a reminder must not hold up the
    // timer that shows it. Boxes that answer at once may keep the default.
    virtual void ShowMessageNoWait(const QString& text) { ShowMessage(text); }
    // "Confirm", question icon, "&Yes" (default) and "&No"; true only for Yes.
    virtual bool ConfirmYesNo(const QString& text) = 0;
    // One line of at most 255 characters; Cancel and the close box give back defaultText.
    virtual QString InputBox(const QString& caption, const QString& prompt,
                             const QString& defaultText) = 0;
    // The application's title as caption, the question icon, "Да" (default) and "Нет", and with
    // withCancel "Отмена" (Esc and the close box answer Cancel then, No otherwise). Boxes that
    // script no answer of their own answer No, which goes on as if nothing had been asked.
    virtual Answer AskQuestion(const QString& text, bool withCancel);
    // The application's title as caption, the question icon, one button per text in order, the
    // first the default; Esc and the close box answer the last. The index of the button pressed.
    // Boxes that script no answer of their own answer the last.
    virtual int AskChoice(const QString& text, const QStringList& buttons);
    // The error icon, one OK button, the application's title as caption.
    virtual void ErrorBox(const QString& text) = 0;
    // The same box, returning at once while it stays open (an error met by the timer).
    virtual void ErrorBoxNoWait(const QString& text) { ErrorBox(text); }
    // The full path chosen, or nothing when cancelled; a confirmed name is kept in state.
    virtual std::optional<QString> RunFileDialog(QWidget* parent, FileDialogState& state) = 0;
    // The colour picked, or nothing when cancelled.
    virtual std::optional<std::int32_t> PickColor(QWidget* parent, std::int32_t current) = 0;
};

// The dialogs in force: the real Qt ones unless a test installed its own.
Dialogs& CurrentDialogs();
// nullptr puts the real ones back.
void SetDialogs(Dialogs* dialogs);

// The application's title: the program file's name without folder and without everything from
// its first ".", the first character kept and the rest in lower case.
QString ApplicationTitle();
QString TitleFromProgramFile(const QString& path);

}  // namespace orvenda
