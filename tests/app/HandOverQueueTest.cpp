/*
 * Checks that a file passed to HandOverQueue by Take ends up open in the main form just as if the
 * user had opened it, and that it waits while a modal dialog or the editor is up. ScriptedDialogs
 * answers and records the boxes, so nothing needs a person. The tests turn the event loop after
 * Take and watch Pending and the form's list to learn when a hand-over is done.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "../ui/ScriptedDialogs.h"
#include "../ui/TempFiles.h"
#include "app/HandOverQueue.h"
#include "ui/KestorUnit.h"
#include "ui/Unit2.h"

namespace orvenda {
namespace {

using test::ScriptedDialogs;
using test::TempFiles;

const std::string kRecord = "05.03.2031     08:00     Handed$$over";

// All that the two ways of opening are compared by. It holds values, so it can outlive the form it
// was taken from.
struct Outcome {
    RecordList records;
    QString panel0, panel1;
    std::string currentFileName;
    QString offeredNextTime;
    std::vector<QString> errors;
};

Outcome outcomeOf(const TForm1& form, const ScriptedDialogs& dialogs) {
    return {form.EventList.Records().ToList(), form.StatusPanel0->text(),
            form.StatusPanel1->text(),         form.CurrentFileName,
            form.OpenDialog1.fileName,         dialogs.errors};
}

// EXPECT and not ASSERT, so that one run shows every field that differs, each with the name of the
// case.
void expectSame(const Outcome& a, const Outcome& b, const char* name) {
    EXPECT_EQ(a.records, b.records) << name;
    EXPECT_EQ(a.panel0, b.panel0) << name;
    EXPECT_EQ(a.panel1, b.panel1) << name;
    EXPECT_EQ(a.currentFileName, b.currentFileName) << name;
    EXPECT_EQ(a.offeredNextTime, b.offeredNextTime) << name;
    EXPECT_EQ(a.errors, b.errors) << name;
}

TEST(HandOverQueueTest, AHandedFileOpensExactlyAsAConfirmedOpenOfIt) {
    TempFiles files;
    files.Write(files.Path(QStringLiteral("week.ovd")), kRecord + "\r\n");
    // "дела.ovd" in Windows-1251, as another system names it: not UTF-8.
    const QString notUtf8 = FileNameText(files.Folder() + "\xE4\xE5\xEB\xE0.ovd");
    files.Write(notUtf8, kRecord + "\r\n");
    struct Case {
        const char* name;
        QString file;
        bool opens;
    };
    const Case cases[] = {
        {"a list that exists", files.Path(QStringLiteral("week.ovd")), true},
        {"a list that is missing gives Open's error box", files.Path(QStringLiteral("none.ovd")),
         false},
        {"a list whose name is not UTF-8", notUtf8, true},
    };
    for (const Case& c : cases) {
        // Declared outside the block: the first form and its script are gone before the second
        // pair is made, and only this result crosses over.
        Outcome byOpen;
        {
            ScriptedDialogs dialogs;
            TForm1 form;
            // Both forms start with the same old record, so a list that was not replaced, or was
            // added to, shows up.
            form.EventList.Assign({"01.01.2030     10:00     old$$"});
            dialogs.fileAnswers = {c.file};
            form.Open->trigger();
            byOpen = outcomeOf(form, dialogs);
        }
        ScriptedDialogs dialogs;
        TForm1 form;
        form.EventList.Assign({"01.01.2030     10:00     old$$"});
        // Declared after the form it is given, so it is destroyed first; the other tests keep the
        // same order.
        HandOverQueue queue(form);
        queue.Take(c.file);
        ASSERT_TRUE(QTest::qWaitFor([&] { return queue.Pending() == 0; }));
        // Some more of the event loop after the count reaches 0, so that anything still posted
        // runs before the outcome is taken.
        QTest::qWait(10);
        expectSame(outcomeOf(form, dialogs), byOpen, c.name);
        // A missing file is held only to what Open did with it; for one that exists the content
        // and the name's bytes are checked outright, since two equal failures would also compare
        // equal.
        if (c.opens) {
            EXPECT_EQ(form.EventList.Records().ToList(), RecordList{kRecord}) << c.name;
            EXPECT_EQ(form.CurrentFileName, FileNameBytes(c.file)) << c.name;
        }
        EXPECT_TRUE(dialogs.fileDialogs.empty()) << c.name << ": no dialog is shown";
    }
}

TEST(HandOverQueueTest, AHandOverWaitsUntilTheOpenDialogOrBoxHasClosed) {
    TempFiles files;
    const QString path = files.Path(QStringLiteral("week.ovd"));
    files.Write(path, kRecord + "\r\n");
    ScriptedDialogs dialogs;
    TForm1 form;
    form.show();
    HandOverQueue queue(form);
    QDialog modal;
    modal.setModal(true);
    bool listChangedWhileOpen = false;
    // exec blocks until the dialog closes, so the steps are queued before it and run in its own
    // event loop. Take comes first; 600 ms later the list is looked at while the dialog is still
    // open, and only then is it accepted.
    QTimer::singleShot(0, [&] {
        queue.Take(path);
        QTimer::singleShot(600, [&] {
            listChangedWhileOpen = !form.EventList.Empty();
            modal.accept();
        });
    });
    modal.exec();
    EXPECT_FALSE(listChangedWhileOpen);
    // With the dialog closed the waiting file must open by itself, with no second Take.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return form.EventList.Records().ToList() == RecordList{kRecord}; }));
    // Without a file the later start only brings the window up, and nothing else changes.
    queue.Take(QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.Pending() == 0; }));
    EXPECT_EQ(form.EventList.Records(), RecordList{kRecord});
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST(HandOverQueueTest, AHandOverWaitsWhileTheEditorIsShown) {
    TempFiles files;
    const QString listA = files.Path(QStringLiteral("a.ovd"));
    const QString listB = files.Path(QStringLiteral("b.ovd"));
    const std::string recordA = "01.01.2030     10:00     In A$$";
    files.Write(listA, recordA + "\r\n");
    files.Write(listB, kRecord + "\r\n");
    ScriptedDialogs dialogs;
    TForm1 form;
    TForm2 editor;
    form.AttachWindows(&editor, nullptr);
    form.show();
    form.OpenFileExecute(listA);
    HandOverQueue queue(form);
    // Returns with the editor open, unlike exec above, so the test can go on in a straight line.
    // The editor must therefore hold the queue back without a modal loop.
    form.Add->trigger();  // the editor, for a new event of list A
    ASSERT_TRUE(editor.isVisible());
    queue.Take(listB);
    // Gives a queue that did not wait the time to open B, which would replace A's record and bring
    // Pending to 0.
    QTest::qWait(600);
    EXPECT_EQ(queue.Pending(), 1) << "B waits for the editor";
    EXPECT_EQ(form.EventList.Records().ToList(), RecordList{recordA});
    EXPECT_TRUE(editor.isVisible());
    // The event typed goes into A, the list it was typed for; then B opens, asking first
    // about A's change, which the script answers "Нет".
    editor.DateDay->setEditText(QStringLiteral("05"));
    editor.DateMonth->setEditText(QStringLiteral("03"));
    editor.DateYear->setEditText(QStringLiteral("2031"));
    editor.TimeHour->setEditText(QStringLiteral("09"));
    editor.TimeMin->setEditText(QStringLiteral("00"));
    editor.EditTheme->setText(QStringLiteral("Typed for A"));
    QTest::mouseClick(editor.BitBtn1, Qt::LeftButton);
    ASSERT_FALSE(editor.isVisible()) << dialogs.messages.size() << " messages";
    // Two means A's own record and the typed one; had B opened already, there would be one.
    EXPECT_EQ(form.EventList.Size(), 2u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.Pending() == 0; }));
    // Waited for separately, since an empty queue alone does not show that B's record is in the
    // list.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return form.EventList.Records().ToList() == RecordList{kRecord}; }));
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0],
              QString::fromUtf8("Сохранить изменения в списке событий?|cancel"));
    // Neither file may change: the typed event was turned down for A and must not have slipped
    // into B.
    EXPECT_EQ(TempFiles::Read(listB), kRecord + "\r\n");
    EXPECT_EQ(TempFiles::Read(listA), recordA + "\r\n");
}

}  // namespace
}  // namespace orvenda
