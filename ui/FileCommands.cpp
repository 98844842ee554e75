// The list file commands: open, save, save as, new list.

#include <QFile>

#include "platform/Guard.h"
#include "storage/FileIdentity.h"
#include "storage/ListFile.h"
#include "storage/SaveJournal.h"
#include "ui/FileNames.h"
#include "ui/KestorUnit.h"
#include "ui/LongWork.h"

namespace orvenda {

namespace {

const char* const kSaveChangesQuestion = "Сохранить изменения в списке событий?";

QString interruptedSaveQuestion(const std::string& nativeName) {
    return QString::fromUtf8(
               "Сохранение файла «%1» было прервано. Восстановить его прежнее содержимое?")
        .arg(QFile::decodeName(QByteArray::fromStdString(nativeName)));
}

QString unreadFileQuestion(const std::string& nativeName) {
    return QString::fromUtf8(
               "Файл «%1» не удалось открыть, и в окне не его содержимое. Перезаписать его "
               "списком из окна?")
        .arg(QFile::decodeName(QByteArray::fromStdString(nativeName)));
}

QString overwriteQuestion(const std::string& nativeName) {
    return QString::fromUtf8("Файл «%1» изменён другой программой. Перезаписать его?")
        .arg(QFile::decodeName(QByteArray::fromStdString(nativeName)));
}

}  // namespace

bool TForm1::AskAboutUnsavedChanges() {
    if (!savedList_.Differs(EventList) && !repeatsChanged()) {
        return true;
    }
    switch (CurrentDialogs().AskQuestion(QString::fromUtf8(kSaveChangesQuestion), true)) {
        case Dialogs::Answer::Yes: {
            bool saved = false;
            // A failed save shows its error box here and stops the command that asked.
            Guarded([&] { saved = saveList(); });
            return saved;
        }
        case Dialogs::Answer::No:
            return true;
        case Dialogs::Answer::Cancel:
            break;
    }
    return false;
}

void TForm1::OpenExecute() {
    if (!AskAboutUnsavedChanges()) {
        return;
    }
    if (const auto chosen = CurrentDialogs().RunFileDialog(this, OpenDialog1)) {
        OpenChosenFile(*chosen);
    }
    UpdateStatusBar();
}

void TForm1::OpenFileExecute(const QString& path) {
    if (!AskAboutUnsavedChanges()) {
        return;
    }
    // As if the name had been chosen in the open dialog: the status bar shows it and the
    // dialog offers it next time.
    OpenDialog1.fileName = path;
    OpenChosenFile(path);
    UpdateStatusBar();
}

void TForm1::OpenChosenFile(const QString& chosen) {
    // The name is taken before the reading, so a failed Open still leaves it for Save.
    CurrentFileName = NativeFileName(chosen);
    listFileSeen_ = {};  // what the old name's file was tells nothing about this one
    // Until the last step is done the list shown is not this file's: a Save asks first.
    openFailed_ = true;
    // A save of this file that was killed half way: its old bytes back, or the file as it is
    // (the copy then waits for the next opening).
    if (const auto interrupted = FindInterruptedSave(CurrentFileName);
        interrupted && CurrentDialogs().AskQuestion(interruptedSaveQuestion(CurrentFileName),
                                                    false) == Dialogs::Answer::Yes) {
        WithShownFileNames([&] { RestoreInterruptedSave(*interrupted); });
    }
    // EventList stays as it was until the whole file has been read: a tick meanwhile sees it.
    LongWork work(StatusBar1, WorkSeconds);
    RecordStore records = WithShownFileNames(
        [&] { return ReadListStore(CurrentFileName, work.Progress(), &listFileSeen_); });
    forgetImports();
    EventList.AssignStore(std::move(records));
    readImportRecord();
    savedList_.Mark(EventList);
    attachCalendarOfList();
    const QString repeatTrouble = readRepeatFile();
    ShowList(EventList);
    followCurrentList(false);
    openFailed_ = false;
    if (!repeatTrouble.isEmpty()) {
        CurrentDialogs().ShowMessage(repeatTrouble);
    }
}

void TForm1::SaveExecute() {
    saveList();
}

bool TForm1::saveList() {
    if (CurrentFileName.empty()) {
        const auto chosen = CurrentDialogs().RunFileDialog(this, SaveDialog1);
        if (!chosen) {
            UpdateStatusBar();
            return false;
        }
        CurrentFileName = NativeFileName(*chosen);
    } else if (openFailed_ && StatIdentity(CurrentFileName).known) {
        // What the window shows may be another list, or part of this one: never written over
        // the file without a word. A name that no file has yet is written as ever.
        if (CurrentDialogs().AskQuestion(unreadFileQuestion(CurrentFileName), false) !=
            Dialogs::Answer::Yes) {
            return false;
        }
    } else if (FileChangedSince(CurrentFileName, listFileSeen_) &&
               CurrentDialogs().AskQuestion(overwriteQuestion(CurrentFileName), false) !=
                   Dialogs::Answer::Yes) {
        return false;  // another program's changes stay; nothing else is said
    }
    writeCurrentFile();
    UpdateStatusBar();
    return true;
}

void TForm1::SaveAsExecute() {
    const auto chosen = CurrentDialogs().RunFileDialog(this, SaveDialog1);
    if (!chosen) {
        return;
    }
    CurrentFileName = NativeFileName(*chosen);
    openFailed_ = false;  // a name given for this very list
    writeCurrentFile();
    UpdateStatusBar();
}

void TForm1::writeCurrentFile() {
    LongWork work(StatusBar1, WorkSeconds);
    WithShownFileNames([&] {
        WriteListFile(CurrentFileName, EventList.Records(), work.Progress(), &listFileSeen_);
    });
    openFailed_ = false;
    savedList_.Mark(EventList);
    writeRepeatFile();
    followCurrentList(true);
    afterListWritten();
    writeImportRecord();  // last: a failure to write it stops nothing above
}

void TForm1::NewListActionExecute() {
    if (!AskAboutUnsavedChanges()) {
        return;
    }
    forgetImports();
    EventList.Clear();
    savedList_.Mark(EventList);
    forgetRepeats();
    detachCalendar();
    ShowList(EventList);
    followCurrentList(false);
}

}  // namespace orvenda
