// Open, Save, Save As and New list through the real main window with scripted file dialogs.
#include <gtest/gtest.h>
#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <memory>

#include "core/ListHeader.h"
#include "platform/Codec.h"
#include "tests/ui/ScriptedDialogs.h"
#include "tests/ui/TempFiles.h"
#include "ui/FileNames.h"
#include "ui/KestorUnit.h"
#include "ui/OptionsUnit.h"
#include "ui/RecordListView.h"
#include "ui/Unit2.h"

namespace orvenda {
namespace {

const std::string kRecordA = "07.03.2030     09:30     Theme A$$first";
const std::string kRecordB = "01.01.2030     10:00     B$$";  // earlier: Open must not sort

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

class FileCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetSettingsFolder(files.folder());
        form1 = std::make_unique<TForm1>();
        form2 = std::make_unique<TForm2>();
        options = std::make_unique<TOptionsForm>();
        form1->AttachWindows(form2.get(), options.get());
        form1->Timer->stop();
        form1->FormActivate();
    }
    void TearDown() override { SetSettingsFolder({}); }

    // Panels that only a refresh can change.
    void markStatusBar() {
        form1->StatusPanel0->setText(QStringLiteral("stale 0"));
        form1->StatusPanel1->setText(QStringLiteral("stale 1"));
    }
    bool statusBarRefreshed() const {
        return form1->StatusPanel0->text() != QStringLiteral("stale 0") ||
               form1->StatusPanel1->text() != QStringLiteral("stale 1");
    }
    std::vector<std::string> linesShown() const {
        std::vector<std::string> lines;
        for (int i = 0; i < form1->Memo1Lines->rowCount(); ++i) {
            lines.push_back(form1->Memo1Lines->LineText(i));
        }
        return lines;
    }

    testing::TempFiles files;
    testing::ScriptedDialogs dialogs;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm2> form2;
    std::unique_ptr<TOptionsForm> options;
};

TEST_F(FileCommandsTest, OpenCancelledRefreshesOnlyTheStatusBar) {
    form1->EventList.assign({kRecordA, kRecordB});
    form1->ShowList(form1->EventList);
    const auto before = linesShown();
    markStatusBar();
    dialogs.fileAnswers = {std::nullopt};
    form1->Open->trigger();
    EXPECT_EQ(dialogs.fileDialogs, std::vector{FileDialogState::Kind::Open});
    EXPECT_EQ(form1->EventList.records(), (RecordList{kRecordA, kRecordB}));
    EXPECT_EQ(linesShown(), before);
    EXPECT_TRUE(form1->CurrentFileName.empty());
    EXPECT_EQ(form1->StatusPanel0->text(), QString::fromUtf8("Всего событий 2"));
    EXPECT_TRUE(form1->StatusPanel1->text().isEmpty());
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(FileCommandsTest, OpenReadsTheFileInFileOrderAndShowsIt) {
    const QString path = files.path(QStringLiteral("list.ovd"));
    // LF, CR, CR LF and a last line without end; the lines are taken as they stand.
    files.write(path, kRecordA + "\n" + kRecordB + "\r" + "not a record\r\n" + "\r\n" + "last");
    form1->SelectedLine = 3;
    form1->Memo2->setPlainText(QStringLiteral("old content"));
    markStatusBar();
    dialogs.fileAnswers = {path};
    form1->Open->trigger();
    ASSERT_TRUE(dialogs.errors.empty()) << dialogs.errors[0].toStdString();
    EXPECT_EQ(form1->EventList.records(),
              (RecordList{kRecordA, kRecordB, "not a record", "", "last"}));
    EXPECT_EQ(form1->CurrentFileName, files.native(QStringLiteral("list.ovd")));
    EXPECT_EQ(linesShown(),
              (std::vector<std::string>{std::string(ListHeader), "07.03.2030     09:30     Theme A",
                                        "01.01.2030     10:00     B", "", "", ""}));
    EXPECT_TRUE(form1->Memo2->toPlainText().isEmpty());
    EXPECT_EQ(form1->SelectedLine, 3);
    EXPECT_EQ(form1->StatusPanel0->text(), QString::fromUtf8("Всего событий 5"));
    EXPECT_EQ(form1->StatusPanel1->text(), path);
}

TEST_F(FileCommandsTest, OpeningAnEmptyFileEmptiesTheListAndBothPanels) {
    const QString path = files.path(QStringLiteral("empty.ovd"));
    files.write(path, "");
    form1->EventList.assign({kRecordA});
    form1->UpdateStatusBar();
    dialogs.fileAnswers = {path};
    form1->Open->trigger();
    EXPECT_TRUE(form1->EventList.empty());
    EXPECT_EQ(linesShown(), std::vector<std::string>{std::string(ListHeader)});
    EXPECT_TRUE(form1->StatusPanel0->text().isEmpty());
    EXPECT_TRUE(form1->StatusPanel1->text().isEmpty());
}

TEST_F(FileCommandsTest, OpenOfAMissingFileShowsItsNameAndKeepsTheListButTakesTheName) {
    // A Cyrillic name shows in the error box as it was typed.
    const QString name = QString::fromUtf8("Список дел.ovd");
    const QString path = files.path(name);
    form1->EventList.assign({kRecordA});
    form1->ShowList(form1->EventList);
    markStatusBar();
    dialogs.fileAnswers = {path};
    form1->Open->trigger();
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(dialogs.errors[0], QStringLiteral("Cannot open file \"") + path +
                                     QStringLiteral("\". ") + systemText(ENOENT) +
                                     QStringLiteral("."));
    EXPECT_EQ(form1->EventList.records(), RecordList{kRecordA});
    EXPECT_EQ(form1->Memo1Lines->rowCount(), 2);
    EXPECT_FALSE(statusBarRefreshed());
    EXPECT_EQ(form1->CurrentFileName, files.native(name));

    // The name taken is the one a later Save writes to, without a dialog.
    form1->Save->trigger();
    EXPECT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_EQ(files.read(path), kRecordA + "\r\n");
}

TEST_F(FileCommandsTest, SaveWithoutANameRunsSaveAsAndACancelOnlyRefreshesTheStatusBar) {
    form1->EventList.assign({kRecordA});
    markStatusBar();
    dialogs.fileAnswers = {std::nullopt};
    form1->Save->trigger();
    EXPECT_EQ(dialogs.fileDialogs, std::vector{FileDialogState::Kind::Save});
    EXPECT_TRUE(form1->CurrentFileName.empty());
    EXPECT_TRUE(files.names().isEmpty());
    EXPECT_EQ(form1->StatusPanel0->text(), QString::fromUtf8("Всего событий 1"));
}

TEST_F(FileCommandsTest, SaveAsCancelledDoesNothingAtAll) {
    form1->EventList.assign({kRecordA});
    form1->CurrentFileName = "/somewhere/old.ovd";
    markStatusBar();
    dialogs.fileAnswers = {std::nullopt};
    form1->SaveAs->trigger();
    EXPECT_EQ(form1->CurrentFileName, "/somewhere/old.ovd");
    EXPECT_FALSE(statusBarRefreshed());
    EXPECT_TRUE(files.names().isEmpty());
}

TEST_F(FileCommandsTest, SaveAsWritesTheRecordsByteExactUnderTheNameAsTyped) {
    struct Case {
        const char* what;
        RecordList records;
        std::string bytes;
    };
    const std::string forty(40, 'x');
    const Case cases[] = {
        {"an empty list gives 0 bytes", {}, ""},
        {"one 40-character record gives 42 bytes", {forty}, forty + "\r\n"},
        {"two records, an empty one included", {kRecordA, ""}, kRecordA + "\r\n\r\n"},
        {"Windows-1251 bytes as they stand",
         {ToCp1251(QString::fromUtf8("01.01.2030     10:00     Тема$$Текст"))},
         ToCp1251(QString::fromUtf8("01.01.2030     10:00     Тема$$Текст")) + "\r\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // No extension is added to a name typed without one.
        const QString path = files.path(QStringLiteral("saved%1").arg(n++));
        form1->EventList.assign(c.records);
        markStatusBar();
        dialogs.fileAnswers = {path};
        form1->SaveAs->trigger();
        EXPECT_TRUE(dialogs.errors.empty()) << c.what;
        EXPECT_EQ(files.read(path), c.bytes) << c.what;
        EXPECT_EQ(form1->CurrentFileName, QFile::encodeName(path).toStdString()) << c.what;
        EXPECT_TRUE(statusBarRefreshed()) << c.what;
    }
    EXPECT_EQ(files.names().size(), static_cast<int>(std::size(cases)));  // no temporary left
}

TEST_F(FileCommandsTest, TheSecondPanelKeepsTheOpenDialogsNameAfterSaveAs) {
    const QString opened = files.path(QStringLiteral("opened.ovd"));
    const QString saved = files.path(QStringLiteral("saved.ovd"));
    files.write(opened, kRecordA + "\r\n");
    dialogs.fileAnswers = {opened, saved};
    form1->Open->trigger();
    form1->EventList.append(kRecordB);
    form1->SaveAs->trigger();
    EXPECT_EQ(form1->StatusPanel0->text(), QString::fromUtf8("Всего событий 2"));
    EXPECT_EQ(form1->StatusPanel1->text(), opened);
    EXPECT_EQ(form1->CurrentFileName, QFile::encodeName(saved).toStdString());

    // Save now writes to the Save As name without asking.
    form1->EventList.append(kRecordA);
    form1->Save->trigger();
    EXPECT_EQ(dialogs.fileDialogs.size(), 2u);
    EXPECT_EQ(files.read(saved), kRecordA + "\r\n" + kRecordB + "\r\n" + kRecordA + "\r\n");
    EXPECT_EQ(files.read(opened), kRecordA + "\r\n");
}

TEST_F(FileCommandsTest, SavedAndOpenedAgainGivesTheSameRecordsLineBreaksIncluded) {
    const QString path = files.path(QStringLiteral("breaks.ovd"));
    form1->EventList.assign({"07.03.2030     09:30     A$$one\r\ntwo\r\nthree", kRecordB,
                             "08.03.2030     09:30     C$$\r\n", kRecordA});
    const RecordList saved = form1->EventList.records();
    dialogs.fileAnswers = {path, path};
    form1->SaveAs->trigger();
    // Each line break inside a record is one 0x0B byte in the file.
    EXPECT_EQ(files.read(path), "07.03.2030     09:30     A$$one\x0Btwo\x0Bthree\r\n" + kRecordB +
                                    "\r\n08.03.2030     09:30     C$$\x0B\r\n" + kRecordA + "\r\n");
    form1->NewListActionExecute();
    form1->Open->trigger();
    EXPECT_EQ(form1->EventList.records(), saved);
    ASSERT_EQ(form1->Memo1Lines->rowCount(), 5);
}

TEST_F(FileCommandsTest, NewListEmptiesTheViewsAndKeepsTheNameAndTheStatusBar) {
    const QString path = files.path(QStringLiteral("list.ovd"));
    files.write(path, kRecordA + "\r\n" + kRecordB + "\r\n");
    dialogs.fileAnswers = {path};
    form1->Open->trigger();
    form1->Memo2->setPlainText(QStringLiteral("content"));
    form1->SelectedLine = 2;
    form1->NewListAction->trigger();
    EXPECT_TRUE(form1->EventList.empty());
    EXPECT_EQ(linesShown(), std::vector<std::string>{std::string(ListHeader)});
    EXPECT_TRUE(form1->Memo2->toPlainText().isEmpty());
    EXPECT_EQ(form1->SelectedLine, 2);
    EXPECT_EQ(form1->StatusPanel0->text(), QString::fromUtf8("Всего событий 2"));
    EXPECT_EQ(form1->StatusPanel1->text(), path);
    EXPECT_EQ(form1->CurrentFileName, files.native(QStringLiteral("list.ovd")));

    // Save writes the empty list over the file last opened, without a question.
    form1->Save->trigger();
    EXPECT_EQ(files.read(path), "");
    EXPECT_TRUE(form1->StatusPanel0->text().isEmpty());
    EXPECT_EQ(dialogs.fileDialogs.size(), 1u);
}

TEST_F(FileCommandsTest, AFileThatCannotBeCreatedIsReportedAndTheStatusBarStays) {
    // A folder that is a regular file: refused even to root.
    const QString notAFolder = files.path(QString::fromUtf8("файл"));
    files.write(notAFolder, "x");
    const QString path = notAFolder + QStringLiteral("/list.ovd");
    form1->EventList.assign({kRecordA});
    markStatusBar();
    dialogs.fileAnswers = {path};
    form1->SaveAs->trigger();
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(dialogs.errors[0], QStringLiteral("Cannot create file \"") + path +
                                     QStringLiteral("\". ") + systemText(ENOTDIR) +
                                     QStringLiteral("."));
    EXPECT_FALSE(statusBarRefreshed());
    EXPECT_EQ(form1->CurrentFileName, QFile::encodeName(path).toStdString());

    // Save to the same name fails the same way and refreshes nothing either.
    form1->Save->trigger();
    EXPECT_EQ(dialogs.errors.size(), 2u);
    EXPECT_FALSE(statusBarRefreshed());
    EXPECT_EQ(files.read(notAFolder), "x");
}

TEST_F(FileCommandsTest, AWriteThatStopsShortShowsStreamWriteError) {
    if (!QFile::exists(QStringLiteral("/dev/full"))) {
        GTEST_SKIP() << "no /dev/full here";
    }
    form1->EventList.assign({kRecordA});
    markStatusBar();
    dialogs.fileAnswers = {QStringLiteral("/dev/full")};
    form1->SaveAs->trigger();
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(dialogs.errors[0], QStringLiteral("Stream write error."));
    EXPECT_FALSE(statusBarRefreshed());
}

}  // namespace
}  // namespace orvenda
