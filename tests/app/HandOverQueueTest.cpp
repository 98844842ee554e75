#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <memory>

#include "../ui/ScriptedDialogs.h"
#include "../ui/TempFiles.h"
#include "app/HandOverQueue.h"
#include "ui/KestorUnit.h"

namespace orvenda {
namespace {

using test::ScriptedDialogs;
using test::TempFiles;

const std::string kRecord = "05.03.2031     08:00     Handed$$over";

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
    struct Case {
        const char* name;
        QString file;
    };
    const Case cases[] = {
        {"a list that exists", files.Path(QStringLiteral("week.ovd"))},
        {"a list that is missing gives Open's error box", files.Path(QStringLiteral("none.ovd"))},
    };
    for (const Case& c : cases) {
        Outcome byOpen;
        {
            ScriptedDialogs dialogs;
            TForm1 form;
            form.EventList.Assign({"01.01.2030     10:00     old$$"});
            dialogs.fileAnswers = {c.file};
            form.Open->trigger();
            byOpen = outcomeOf(form, dialogs);
        }
        ScriptedDialogs dialogs;
        TForm1 form;
        form.EventList.Assign({"01.01.2030     10:00     old$$"});
        HandOverQueue queue(form);
        queue.Take(c.file);
        QTRY_COMPARE(queue.Pending(), 0);
        QTest::qWait(10);
        expectSame(outcomeOf(form, dialogs), byOpen, c.name);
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
    QTimer::singleShot(0, [&] {
        queue.Take(path);
        QTimer::singleShot(600, [&] {
            listChangedWhileOpen = !form.EventList.Empty();
            modal.accept();
        });
    });
    modal.exec();
    EXPECT_FALSE(listChangedWhileOpen);
    QTRY_COMPARE(form.EventList.Records().ToList(), RecordList{kRecord});
    // Without a file the later start only brings the window up, and nothing else changes.
    queue.Take(QString());
    QTRY_COMPARE(queue.Pending(), 0);
    EXPECT_EQ(form.EventList.Records(), RecordList{kRecord});
    EXPECT_TRUE(dialogs.errors.empty());
}

}  // namespace
}  // namespace orvenda
