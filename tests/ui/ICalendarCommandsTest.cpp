// iCalendar export and import through the real main window with scripted file dialogs.
#include <gtest/gtest.h>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "core/Conversions.h"
#include "core/ListHeader.h"
#include "tests/ui/ScriptedDialogs.h"
#include "tests/ui/TempFiles.h"
#include "tests/ui/WindowTest.h"
#include "ui/FileNames.h"
#include "ui/KestorUnit.h"
#include "ui/OptionsUnit.h"
#include "ui/RecordListView.h"
#include "ui/Unit2.h"

namespace orvenda {
namespace {

const std::string kLater = "07.03.2030     09:30     Later$$first\r\nsecond";
const std::string kBad = "31.04.2030     09:30     No such day$$";

const std::string kPeerFile =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//peer//EN\r\n"
    "BEGIN:VEVENT\r\nUID:a@peer\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20300101T060000Z\r\n"
    "SUMMARY:New year\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:b@peer\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20300102T100000\r\n"
    "STATUS:CANCELLED\r\nSUMMARY:Off\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

class ICalendarCommandsTest : public test::WindowTest {
  protected:
    ICalendarCommandsTest() { now_ = MomentFromText("23.12.2026 10:00:00"); }
    void SetUp() override {
        setenv("TZ", "Europe/Moscow", 1);
        tzset();
        SetSettingsFolder(files_.Folder());
        WindowTest::SetUp();
        stopTimer();
        form1_->FormActivate();
    }
    void TearDown() override {
        WindowTest::TearDown();
        SetSettingsFolder({});
    }

    std::vector<std::string> linesShown() const {
        std::vector<std::string> lines;
        for (int i = 0; i < form1_->Memo1Lines->rowCount(); ++i) {
            lines.push_back(form1_->Memo1Lines->LineText(i));
        }
        return lines;
    }

    test::TempFiles files_;
};

TEST_F(ICalendarCommandsTest, BothDialogsOfferICalendarFiles) {
    EXPECT_EQ(form1_->ExportICalDialog.filter, QStringLiteral("iCalendar (*.ics)"));
    EXPECT_EQ(form1_->ImportICalDialog.filter, QStringLiteral("iCalendar (*.ics)"));
}

TEST_F(ICalendarCommandsTest, ExportWritesTheFileAndCountsWhatWasLeftOut) {
    form1_->EventList.Assign({kLater, kBad});
    dialogs_.fileAnswers = {files_.Path(QStringLiteral("out"))};
    form1_->ExportICal->trigger();
    EXPECT_EQ(dialogs_.fileDialogs, std::vector{FileDialogState::Kind::Save});
    ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0].toStdString();
    // The extension is added to a bare name; the list and its file name are not touched.
    EXPECT_EQ(files_.Names(), QStringList{QStringLiteral("out.ics")});
    const std::string text = files_.Read(files_.Path(QStringLiteral("out.ics")));
    EXPECT_NE(text.find("SUMMARY:Later\r\nDESCRIPTION:first\\nsecond\r\n"), std::string::npos);
    EXPECT_EQ(text.find("No such day"), std::string::npos);
    EXPECT_EQ(dialogs_.messages, std::vector<QString>{QString::fromUtf8(
                                     "Не выгружено записей с неверной датой или временем: 1")});
    EXPECT_EQ(form1_->EventList.Records(), (RecordList{kLater, kBad}));
    EXPECT_TRUE(form1_->CurrentFileName.empty());

    EXPECT_NE(text.find("TRIGGER:-PT5M\r\n"), std::string::npos);

    // All converted: no box at all. The alarm comes at the lead picked in the menu.
    form1_->LeadItems[4]->trigger();  // 1 час
    form1_->EventList.Assign({kLater});
    dialogs_.fileAnswers = {files_.Path(QStringLiteral("out.ics"))};
    form1_->ExportICal->trigger();
    EXPECT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_NE(files_.Read(files_.Path(QStringLiteral("out.ics"))).find("TRIGGER:-PT1H\r\n"),
              std::string::npos);
}

TEST_F(ICalendarCommandsTest, ExportToAFolderThatIsNotThereShowsTheErrorBox) {
    form1_->EventList.Assign({kLater});
    const QString path = files_.Path(QStringLiteral("missing/out.ics"));
    dialogs_.fileAnswers = {path};
    form1_->ExportICal->trigger();
    ASSERT_EQ(dialogs_.errors.size(), 1u);
    EXPECT_TRUE(dialogs_.errors[0].startsWith(QStringLiteral("Cannot create file \"") + path));
    EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(ICalendarCommandsTest, ImportAppendsOrdersAndShowsTheEventsThenReports) {
    const QString path = files_.Path(QString::fromUtf8("календарь.ics"));
    files_.Write(path, kPeerFile);
    form1_->EventList.Assign({kLater});
    dialogs_.fileAnswers = {path};
    form1_->ImportICal->trigger();
    ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0].toStdString();
    EXPECT_EQ(dialogs_.fileDialogs, std::vector{FileDialogState::Kind::Open});
    EXPECT_EQ(form1_->EventList.Records(),
              (RecordList{"01.01.2030     09:00     New year$$", kLater}));
    EXPECT_EQ(linesShown(), (std::vector<std::string>{std::string(ListHeader),
                                                      "01.01.2030     09:00     New year",
                                                      "07.03.2030     09:30     Later"}));
    EXPECT_EQ(form1_->StatusPanel0->text(), QString::fromUtf8("Всего событий 2"));
    EXPECT_EQ(form1_->NextEvent.record, "01.01.2030     09:00     New year$$");
    EXPECT_EQ(dialogs_.messages, std::vector<QString>{QString::fromUtf8(
                                     "Добавлено событий: 1.\nПропущено: 1 (отменённых: 1).")});
}

TEST_F(ICalendarCommandsTest, ARefusedOrCancelledImportChangesNothing) {
    const QString path = files_.Path(QStringLiteral("list.ics"));
    files_.Write(path, kLater + "\r\n");
    form1_->EventList.Assign({kBad});
    form1_->ShowList(form1_->EventList);
    const auto before = linesShown();
    dialogs_.fileAnswers = {path, std::nullopt, files_.Path(QStringLiteral("none.ics"))};
    form1_->ImportICal->trigger();
    ASSERT_EQ(dialogs_.errors.size(), 1u);
    EXPECT_EQ(dialogs_.errors[0], QString::fromUtf8("Файл \"") + path +
                                      QString::fromUtf8("\" не является календарём iCalendar."));
    form1_->ImportICal->trigger();
    EXPECT_EQ(dialogs_.errors.size(), 1u);
    form1_->ImportICal->trigger();
    ASSERT_EQ(dialogs_.errors.size(), 2u);
    EXPECT_TRUE(dialogs_.errors[1].startsWith(QStringLiteral("Cannot open file \"")));
    EXPECT_EQ(form1_->EventList.Records(), RecordList{kBad});
    EXPECT_EQ(linesShown(), before);
    EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(ICalendarCommandsTest, BadFilesLeaveTheListAsItWasWithAClearBox) {
    const std::string head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\n";
    const std::string tail = "END:VCALENDAR\r\n";
    std::string binary;
    for (int i = 0; i < 2048; ++i) {
        binary += static_cast<char>((i * 131) & 0xFF);
    }
    struct Row {
        const char* name;
        std::string bytes;
        const char* error;    // the error box, after the file name; empty: a report instead
        const char* message;  // the report
    };
    const Row rows[] = {
        {"empty file", "", "\" не является календарём iCalendar.", ""},
        {"binary file", binary, "\" не является календарём iCalendar.", ""},
        {"event without a start",
         head + "BEGIN:VEVENT\r\nUID:x\r\nSUMMARY:No start\r\nEND:VEVENT\r\n" + tail, "",
         "Добавлено событий: 0.\nПропущено: 1 (без даты начала: 1)."},
        {"only a task", head + "BEGIN:VTODO\r\nUID:t\r\nSUMMARY:Task\r\nEND:VTODO\r\n" + tail, "",
         "Добавлено событий: 0.\nПропущено: 1 (задач и заметок: 1)."},
        {"one unfolded line of 2 MB",
         head + "BEGIN:VEVENT\r\nUID:x\r\nDTSTART:20300101T100000\r\nDESCRIPTION:" +
             std::string(2u << 20, 'x') + "\r\nEND:VEVENT\r\n" + tail,
         "\" содержит строку длиннее 1048576 байт.", ""},
    };
    for (const Row& row : rows) {
        const QString path = files_.Path(QStringLiteral("bad.ics"));
        files_.Write(path, row.bytes);
        form1_->EventList.Assign({kLater});
        dialogs_.errors.clear();
        dialogs_.messages.clear();
        dialogs_.fileAnswers = {path};
        form1_->ImportICal->trigger();
        EXPECT_EQ(form1_->EventList.Records(), RecordList{kLater}) << row.name;
        if (*row.error != '\0') {
            ASSERT_EQ(dialogs_.errors.size(), 1u) << row.name;
            EXPECT_EQ(dialogs_.errors[0],
                      QString::fromUtf8("Файл \"") + path + QString::fromUtf8(row.error))
                << row.name;
            EXPECT_TRUE(dialogs_.messages.empty()) << row.name;
        } else {
            EXPECT_TRUE(dialogs_.errors.empty()) << row.name;
            EXPECT_EQ(dialogs_.messages, std::vector<QString>{QString::fromUtf8(row.message)})
                << row.name;
        }
    }
}

}  // namespace
}  // namespace orvenda
