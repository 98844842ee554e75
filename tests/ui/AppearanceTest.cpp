// The look of the two text areas in the windows: read from and written to the settings file, and
// set in the appearance dialog.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <functional>
#include <memory>

#include "PrintLook.h"
#include "platform/TextAreaLook.h"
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

// The red part is in the lowest byte and the blue part in the third, the reverse of the usual
// RRGGBB. 0x0000FF is therefore red, and is drawn as QColor(255, 0, 0).
constexpr ColorValue kRed = 0x0000FF;
constexpr ColorValue kBlue = 0xFF0000;
// The fields are background, text and size. This look uses system colours, which follow the
// desktop's palette; kBlackOnWhite below has fixed ones. The two may look alike on screen but
// compare and save differently, and several tests depend on that.
const TextAreaLook kCreated{clWindow, clWindowText, 8};
const TextAreaLook kBlackOnWhite{clWhite, clBlack, 8};

// The system colours are written as signed decimals: -16777211 is 0xFF000005 read as a 32-bit
// signed number. The second area's keys carry a 2 in their names, besides being in their own
// section.
const std::string kFirstRunFile =
    "[1.1]\r\nColor=-16777211\r\nFontColor=-16777208\r\nFontSize=8\r\n"
    "[1.2]\r\nColor2=-16777211\r\nFontColor2=-16777208\r\nFontSize2=8\r\n";

// The windows are made by start(), once the test has written the settings file.
class AppearanceTest : public test::WindowTest {
  protected:
    void SetUp() override { SetSettingsFolder(files_.Folder()); }
    // The settings folder is process-wide, so it is reset for the tests that follow. The base
    // class is torn down first, while the folder is still in place.
    void TearDown() override {
        WindowTest::TearDown();
        SetSettingsFolder({});
    }

    QString settingsPath() const { return files_.Path(QStringLiteral("kestor.ini")); }

    // The program as it starts: LoadAppearance runs while the main window is created.
    void start() {
        makeWindows();
        stopTimer();
    }

    // Runs the appearance dialog through OptionsActionExecute: act does what the user does
    // while it is shown; the result is what ended the showing (OK, Cancel, Esc, close box).
    void useDialog(std::function<void(TOptionsForm&)> act) {
        options_->SetModalRunner([act, this](TOptionsForm& dialog) {
            // The dialog object is used again for each showing and keeps its last result. Without
            // this line an OK from an earlier showing would count for one that act never ended.
            dialog.setResult(QDialog::Rejected);
            dialog.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            act(dialog);
            // Must be read before the hide() below, after which it would always be false. True
            // means that nothing done in act closed the dialog.
            stillShownAfterAct_ = dialog.isVisible();
            dialog.hide();
            return dialog.result();
        });
        // The menu item runs the command, which calls the runner and applies its result before
        // returning. So act may capture the test's locals by reference, and the looks can be
        // checked right after useDialog.
        form1_->N15->trigger();
    }

    TextAreaLook look1() const { return GetLook(form1_->Memo1); }
    TextAreaLook look2() const { return GetLook(form1_->Memo2); }

    test::TempFiles files_;
    bool stillShownAfterAct_ = false;
};

TEST_F(AppearanceTest, LoadAppearanceAppliesTheSixValuesOfTheFile) {
    struct Case {
        const char* what;
        std::string file;
        TextAreaLook memo1;
        TextAreaLook memo2;
    };
    // Once the file exists, a missing, empty or unreadable value reads as 0, which for a colour is
    // black. "12abc" gives 0, not 12. A number may be decimal, or hexadecimal with $ or 0x, so
    // 0x10 gives 16; a negative size such as -14 is kept.
    const Case cases[] = {
        {"the file of a first run gives the created look", kFirstRunFile, kCreated, kCreated},
        {"hexadecimal, bad numbers, empty values and blanks",
         "[1.1]\r\nColor=$0000FF\r\nFontColor=12abc\r\nFontSize=12abc\r\n"
         "[1.2]\r\nColor2=\r\nFontColor2= \r\nFontSize2=-14\r\n",
         {kRed, 0, 0},
         {0, 0, -14}},
        {"section 1.1 only: Memo2 black on black, size 0",
         "[1.1]\r\nColor=16711680\r\nFontColor=255\r\nFontSize=20\r\n",
         {kBlue, kRed, 20},
         {0, 0, 0}},
        {"a system colour written in hexadecimal",
         "[1.2]\r\nColor2=$FF000005\r\nFontSize2=0x10\r\n",
         {0, 0, 0},
         {clWindow, 0, 16}},
        {"a size beyond any screen reads back as written",
         "[1.1]\r\nFontSize=2000000000\r\n[1.2]\r\nFontSize2=-2147483648\r\n",
         {0, 0, 2000000000},
         {0, 0, INT_MIN}},
    };
    // Each case writes its own file and starts the program anew, since the look is read only while
    // the main window is created.
    for (const Case& c : cases) {
        files_.Write(settingsPath(), c.file);
        start();
        EXPECT_EQ(look1(), c.memo1) << c.what;
        EXPECT_EQ(look2(), c.memo2) << c.what;
        // Shown and drawn: a huge size neither hangs nor crashes.
        form1_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form1_.get()));
        EXPECT_FALSE(form1_->grab().isNull()) << c.what;
        form1_->hide();
    }
}

// The counterpart of the empty values above: with no file at all the areas keep their system
// colours and size 8 instead of falling to zeros. Starting up must not create the file either.
TEST_F(AppearanceTest, WithoutAFileTheAreasKeepTheirCreatedLook) {
    start();
    EXPECT_EQ(look1(), kCreated);
    EXPECT_EQ(look2(), kCreated);
    EXPECT_FALSE(files_.Exists(settingsPath()));
}

TEST_F(AppearanceTest, AHandEditedRedIsDrawnRedAndWrittenBackInDecimal) {
    files_.Write(settingsPath(), "[1.1]\r\nColor=$0000FF\r\n");
    start();
    // Checks the palette as well as the stored value, since swapped red and blue would pass a
    // comparison of numbers alone.
    EXPECT_EQ(form1_->Memo1->palette().color(QPalette::Base), QColor(255, 0, 0));
    form1_->close();
    // $0000FF comes back as 255. The five values missing from the file were read as 0 at the
    // start, so they are written as 0 and not as the defaults of a first run.
    EXPECT_EQ(files_.Read(settingsPath()),
              "[1.1]\r\nColor=255\r\nFontColor=0\r\nFontSize=0\r\n"
              "[1.2]\r\nColor2=0\r\nFontColor2=0\r\nFontSize2=0\r\n");
}

TEST_F(AppearanceTest, TheFirstCloseWritesTheEightLinesAndTheNextLeavesThemAlone) {
    start();
    // Attached after start(), which makes the window it listens to.
    QSignalSpy closedSpy(form1_.get(), &TForm1::Closed);
    form1_->Exit->trigger();
    EXPECT_EQ(closedSpy.count(), 1);
    EXPECT_EQ(files_.Read(settingsPath()), kFirstRunFile);
    // The settings file is the only one in the folder: saving leaves no temporary file behind.
    EXPECT_EQ(files_.Names(), QStringList{QStringLiteral("kestor.ini")});

    start();
    EXPECT_EQ(look1(), kCreated);
    EXPECT_EQ(look2(), kCreated);
    form1_->close();
    // The values read back are the system colours themselves and not the colours they were drawn
    // with, so a second close gives the same bytes.
    EXPECT_EQ(files_.Read(settingsPath()), kFirstRunFile);
}

TEST_F(AppearanceTest, CommentsOtherSectionsAndOtherKeysSurviveAClose) {
    files_.Write(settingsPath(),
                 "; my colours\r\n[other]\r\nkey=1\r\n\r\n[1.2]\r\nFontSize2=3\r\nExtra=x\r\n"
                 "[1.1]\r\n; list view\r\nColor=1\r\n");
    start();
    // One value is changed so that the close has something to write besides the missing keys.
    SetAreaFontSize(form1_->Memo1, 11);
    form1_->close();
    // Existing keys keep their place. Missing ones are added at the end of their own section, so
    // Color2 and FontColor2 come after Extra and before [1.1]. The sections keep their unusual
    // order, and the comments stay.
    EXPECT_EQ(files_.Read(settingsPath()),
              "; my colours\r\n[other]\r\nkey=1\r\n\r\n[1.2]\r\nFontSize2=3\r\nExtra=x\r\n"
              "Color2=0\r\nFontColor2=0\r\n"
              "[1.1]\r\n; list view\r\nColor=1\r\nFontColor=0\r\nFontSize=11\r\n");
}

TEST_F(AppearanceTest, ASettingsFileThatCannotBeWrittenIsReportedAndTheWindowClosesAnyway) {
    // A folder that is a regular file: refused even to root. Its Cyrillic name shows as typed.
    const QString notAFolder = files_.Path(QString::fromUtf8("Настройки"));
    files_.Write(notAFolder, "x");
    // The slash makes the file's name stand as a folder, so kestor.ini is looked for beneath a
    // regular file. The name is encoded as the system encodes file names, and must come back as
    // readable text in the message.
    SetSettingsFolder(QFile::encodeName(notAFolder).toStdString() + "/");
    start();
    form1_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form1_.get()));
    QSignalSpy closedSpy(form1_.get(), &TForm1::Closed);
    form1_->close();
    // One error for the whole close, not one for each of the values that could not be written.
    ASSERT_EQ(dialogs_.errors.size(), 1u);
    EXPECT_EQ(dialogs_.errors[0],
              QStringLiteral("Unable to write to ") + notAFolder + QStringLiteral("/kestor.ini."));
    EXPECT_EQ(closedSpy.count(), 1);
    EXPECT_FALSE(form1_->isVisible());
    EXPECT_EQ(files_.Read(notAFolder), "x");
}

TEST_F(AppearanceTest, TheDialogHasItsControlsInTheirPlaces) {
    start();
    TOptionsForm& d = *options_;
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Настройка внешнего вида"));
    EXPECT_EQ(d.size(), QSize(386, 170));
    struct Control {
        QWidget* widget;
        const char* caption;
        QRect place;
    };
    const Control controls[] = {
        {d.ComboBox1, "8", {16, 12, 49, 21}},
        {d.Button1, "--->", {80, 12, 57, 21}},
        {d.Button2, "Цвет текста...", {8, 48, 75, 25}},
        {d.Button3, "Цвет фона...", {88, 48, 75, 25}},
        {d.Memo1, "Пример текста", {176, 8, 193, 81}},
        {d.Button4, "По умолчанию", {216, 96, 113, 25}},
        {d.Memo1CheckBox, "списку заданий", {16, 112, 121, 17}},
        {d.Memo2CheckBox, "содержанию заданий", {16, 136, 129, 17}},
        {d.BitBtn1, "OK", {184, 136, 75, 25}},
        {d.BitBtn2, "Отмена", {288, 136, 75, 25}},
    };
    // The caption is read in the way that suits the control: a button's or check box's text, the
    // sample's content, or the field of the size list.
    for (const Control& c : controls) {
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(c.widget)) {
            text = b->text();
        } else if (auto* m = qobject_cast<QPlainTextEdit*>(c.widget)) {
            text = m->toPlainText();
        } else if (auto* box = qobject_cast<QComboBox*>(c.widget)) {
            text = box->currentText();
        }
        EXPECT_EQ(text, QString::fromUtf8(c.caption));
        // Places and heights as designed; a check box may grow to its caption, short of OK.
        EXPECT_EQ(c.widget->pos(), c.place.topLeft()) << c.caption;
        EXPECT_EQ(c.widget->height(), c.place.height()) << c.caption;
        // The caption's width depends on the font in use, so a check box is only held between its
        // designed width and the left edge of the OK button.
        if (qobject_cast<QCheckBox*>(c.widget) != nullptr) {
            EXPECT_GE(c.widget->width(), c.place.width()) << c.caption;
            EXPECT_LT(c.widget->geometry().right(), d.BitBtn1->x()) << c.caption;
        } else {
            EXPECT_EQ(c.widget->width(), c.place.width()) << c.caption;
        }
        EXPECT_TRUE(c.widget->isEnabled()) << c.caption;
    }
    EXPECT_EQ(d.Label1->text(), QString::fromUtf8("Применить к:"));
    EXPECT_EQ(d.Label1->pos(), QPoint(16, 88));
    EXPECT_TRUE(d.Button1->font().bold());
    EXPECT_TRUE(d.Memo1CheckBox->isChecked());
    EXPECT_TRUE(d.Memo2CheckBox->isChecked());
    EXPECT_TRUE(d.BitBtn1->isDefault());
    EXPECT_FALSE(d.BitBtn1->icon().isNull());
    EXPECT_FALSE(d.BitBtn2->icon().isNull());
    EXPECT_EQ(d.ColorDialog.color, clBlack);
    QStringList items;
    for (int i = 0; i < d.ComboBox1->count(); ++i) {
        items << d.ComboBox1->itemText(i);
    }
    EXPECT_EQ(items, (QStringList{"8", "10", "12", "14", "18", "20", "24", "48", "72"}));

    // The expected Tab order, beginning at the sample. Only these ten widgets are compared.
    const QWidget* order[] = {d.Memo1,   d.BitBtn1, d.BitBtn2, d.ComboBox1,     d.Button1,
                              d.Button2, d.Button3, d.Button4, d.Memo1CheckBox, d.Memo2CheckBox};
    // The chain also holds the controls' own parts (viewports, the combo box's field).
    std::vector<const QWidget*> chain;
    const QWidget* w = d.Memo1;
    // The focus chain is a ring, so the walk ends when it is back at the sample. The limit of 20
    // ends it if the ten controls keep coming round without the sample among them.
    do {
        if (std::find(std::begin(order), std::end(order), w) != std::end(order)) {
            chain.push_back(w);
        }
        w = w->nextInFocusChain();
    } while (w != d.Memo1 && chain.size() < 20);
    EXPECT_EQ(chain, std::vector<const QWidget*>(std::begin(order), std::end(order)));

    // Tab leaves the sample rather than being typed into it.
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // Focus is given only within an active window, so the dialog is activated before the key is
    // sent.
    d.activateWindow();
    d.Memo1->setFocus();
    QTest::keyClick(d.Memo1, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), d.BitBtn1);
    EXPECT_EQ(d.Memo1->toPlainText(), QString::fromUtf8("Пример текста"));
    d.hide();
}

TEST_F(AppearanceTest, OpeningResetsTheSampleTheBoxesAndTheSizeList) {
    start();
    TOptionsForm& d = *options_;
    // Everything the dialog could reset is first set to something else, so that the checks below
    // cannot pass on values left from its creation.
    SetLook(d.Memo1, {kRed, kBlue, 30});
    d.Memo1CheckBox->setChecked(false);
    d.Memo2CheckBox->setChecked(false);
    d.ComboBox1->setEditText(QStringLiteral("14"));
    d.ColorDialog.color = kBlue;
    d.Memo1->setPlainText(QStringLiteral("typed"));
    TextAreaLook sampleShown;
    useDialog([&](TOptionsForm& dialog) {
        // Read while the dialog is shown and before Cancel, so it is the look that opening gave
        // the sample.
        sampleShown = dialog.SampleLook();
        EXPECT_TRUE(dialog.Memo1CheckBox->isChecked());
        EXPECT_TRUE(dialog.Memo2CheckBox->isChecked());
        EXPECT_EQ(dialog.ComboBox1->currentText(), QStringLiteral("8"));
        EXPECT_EQ(dialog.ComboBox1->currentIndex(), 0);
        QTest::mouseClick(dialog.BitBtn2, Qt::LeftButton);
    });
    EXPECT_EQ(sampleShown, kBlackOnWhite);
    // Neither the sample's text nor the colour dialog's colour is reset.
    EXPECT_EQ(d.Memo1->toPlainText(), QStringLiteral("typed"));
    EXPECT_EQ(d.ColorDialog.color, kBlue);
}

TEST_F(AppearanceTest, OkAtOnceGivesBothAreasBlackOnWhiteSizeEight) {
    // Both sections are incomplete and differ from each other, to show that OK replaces what was
    // loaded instead of filling in its gaps.
    files_.Write(settingsPath(),
                 "[1.1]\r\nColor=255\r\nFontSize=20\r\n[1.2]\r\nFontColor2=255\r\n");
    start();
    useDialog([](TOptionsForm& dialog) { QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton); });
    EXPECT_EQ(look1(), kBlackOnWhite);
    EXPECT_EQ(look2(), kBlackOnWhite);
    EXPECT_EQ(form1_->Memo2->palette().color(QPalette::Base), QColor(255, 255, 255));
    // The settings file is written only at the close.
    EXPECT_EQ(files_.Read(settingsPath()),
              "[1.1]\r\nColor=255\r\nFontSize=20\r\n[1.2]\r\nFontColor2=255\r\n");
    form1_->close();
    // 16777215 is 0xFFFFFF, the fixed white, where a first run writes the negative number of the
    // system colour. The keys that were missing follow the ones already there, so FontColor comes
    // after FontSize in the first section.
    EXPECT_EQ(files_.Read(settingsPath()),
              "[1.1]\r\nColor=16777215\r\nFontSize=8\r\nFontColor=0\r\n"
              "[1.2]\r\nFontColor2=0\r\nColor2=16777215\r\nFontSize2=8\r\n");
}

TEST_F(AppearanceTest, TheSizeReachesTheSampleOnlyThroughTheArrowButton) {
    start();
    // Picking 12 without "--->": OK applies the sample's 8.
    useDialog([](TOptionsForm& dialog) {
        // Index 2 is 12, after 8 and 10.
        dialog.ComboBox1->setCurrentIndex(2);
        QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
    });
    EXPECT_EQ(look1().fontSize, 8);

    // Typed 14 and "--->": the sample takes it; the reset puts 8 back, the field keeps 14.
    TextAreaLook afterArrow, afterReset;
    QString fieldAfterReset;
    useDialog([&](TOptionsForm& dialog) {
        dialog.ComboBox1->setEditText(QStringLiteral("14"));
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
        afterArrow = dialog.SampleLook();
        dialog.Memo1CheckBox->setChecked(false);
        QTest::mouseClick(dialog.Button4, Qt::LeftButton);
        afterReset = dialog.SampleLook();
        fieldAfterReset = dialog.ComboBox1->currentText();
        // The reset button also ticks the boxes again, but leaves the size field as typed.
        EXPECT_TRUE(dialog.Memo1CheckBox->isChecked());
        QTest::mouseClick(dialog.BitBtn2, Qt::LeftButton);
    });
    EXPECT_EQ(afterArrow.fontSize, 14);
    EXPECT_EQ(afterReset, kBlackOnWhite);
    EXPECT_EQ(fieldAfterReset, QStringLiteral("14"));

    // Any whole number goes as it is, 0 and hexadecimal included, and reaches the file.
    useDialog([](TOptionsForm& dialog) {
        dialog.ComboBox1->setEditText(QStringLiteral("0"));
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
        // The second area is left out, so its size must stay at the 8 it took from the first OK in
        // this test.
        dialog.Memo2CheckBox->setChecked(false);
        QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
    });
    EXPECT_EQ(look1().fontSize, 0);
    EXPECT_EQ(look2().fontSize, 8);
    form1_->close();
    // The line breaks on both sides make this a search for the whole line.
    EXPECT_NE(files_.Read(settingsPath()).find("\r\nFontSize=0\r\n"), std::string::npos);
}

TEST_F(AppearanceTest, ASizeThatIsNoWholeNumberIsReportedAndTheDialogStaysOpen) {
    start();
    struct Case {
        const char* typed;
        const char* error;
    };
    // The typed text has to be a whole number from end to end: a trailing blank is refused, and so
    // is 2147483648, which is one more than a 32-bit signed number can hold. The message quotes
    // the text as typed, Cyrillic included.
    const Case cases[] = {
        {"abc", "'abc' is not a valid integer value."},
        {"", "'' is not a valid integer value."},
        {"12 ", "'12 ' is not a valid integer value."},
        {"2147483648", "'2147483648' is not a valid integer value."},
        {"двенадцать", "'двенадцать' is not a valid integer value."},
    };
    for (const Case& c : cases) {
        // Errors pile up in the scripted dialogs, so they are cleared to let each case count its
        // own.
        dialogs_.errors.clear();
        TextAreaLook sample;
        useDialog([&](TOptionsForm& dialog) {
            // A valid 20 is applied first. Without it, a sample put back to 8 by the error could
            // not be told from one left alone.
            dialog.ComboBox1->setEditText(QStringLiteral("20"));
            QTest::mouseClick(dialog.Button1, Qt::LeftButton);
            dialog.ComboBox1->setEditText(QString::fromUtf8(c.typed));
            QTest::mouseClick(dialog.Button1, Qt::LeftButton);
            sample = dialog.SampleLook();
        });
        ASSERT_EQ(dialogs_.errors.size(), 1u) << c.typed;
        EXPECT_EQ(dialogs_.errors[0], QString::fromUtf8(c.error));
        EXPECT_EQ(sample.fontSize, 20) << c.typed;
        // An error must not end the showing: the user can correct the number and go on.
        EXPECT_TRUE(stillShownAfterAct_) << c.typed;
    }
    // Each of those showings ended without OK: the areas kept their look.
    EXPECT_EQ(look1(), kCreated);
}

TEST_F(AppearanceTest, TheColourDialogKeepsItsColourAfterACancel) {
    start();
    TextAreaLook firstCancel, afterRed;
    useDialog([&](TOptionsForm& dialog) {
        // Cancelled before any choice: black, the colour it holds from its creation.
        dialogs_.colorAnswers = {std::nullopt};
        // A cancelled colour dialog does not leave the sample alone: the button applies the colour
        // the dialog object holds, whatever its answer. So the white background turns black here.
        QTest::mouseClick(dialog.Button3, Qt::LeftButton);
        firstCancel = dialog.SampleLook();
        // Red chosen for the text; the background's cancelled dialog then gives red too.
        dialogs_.colorAnswers = {kRed, std::nullopt};
        QTest::mouseClick(dialog.Button2, Qt::LeftButton);
        // The answers are used in order: red for the text, then a cancel for the background, which
        // applies the red still held. Both fields of the look end up red.
        QTest::mouseClick(dialog.Button3, Qt::LeftButton);
        afterRed = dialog.SampleLook();
        QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
    });
    EXPECT_EQ(firstCancel, (TextAreaLook{clBlack, clBlack, 8}));
    EXPECT_EQ(afterRed, (TextAreaLook{kRed, kRed, 8}));
    EXPECT_EQ(look1(), (TextAreaLook{kRed, kRed, 8}));
    EXPECT_EQ(form1_->Memo1->palette().color(QPalette::Text), QColor(255, 0, 0));

    // A later use starts from black on white, but the colour dialog still holds red.
    useDialog([&](TOptionsForm& dialog) {
        dialogs_.colorAnswers = {std::nullopt};
        QTest::mouseClick(dialog.Button2, Qt::LeftButton);
        QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
    });
    // The background is white because opening resets the sample. The text is red although the
    // dialog was cancelled, because opening does not reset the held colour.
    EXPECT_EQ(look2(), (TextAreaLook{clWhite, kRed, 8}));
    EXPECT_EQ(options_->ColorDialog.color, kRed);
}

TEST_F(AppearanceTest, OnlyTheTickedAreasTakeTheSample) {
    struct Case {
        const char* what;
        bool memo1;
        bool memo2;
    };
    const Case cases[] = {
        {"both unticked: nothing changes", false, false},
        {"the list view only", true, false},
        {"the content view only", false, true},
    };
    // The program is started anew for each case, so an area that should be left alone is compared
    // with kCreated and not with the result of an earlier case.
    for (const Case& c : cases) {
        files_.Write(settingsPath(), kFirstRunFile);
        start();
        useDialog([&](TOptionsForm& dialog) {
            dialogs_.colorAnswers = {kBlue};
            QTest::mouseClick(dialog.Button3, Qt::LeftButton);
            dialog.Memo1CheckBox->setChecked(c.memo1);
            dialog.Memo2CheckBox->setChecked(c.memo2);
            QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
        });
        // The sample starts as black on white in size 8 and only its background is changed, so a
        // ticked area takes all three values and not just the blue.
        const TextAreaLook taken{kBlue, clBlack, 8};
        EXPECT_EQ(look1(), c.memo1 ? taken : kCreated) << c.what;
        EXPECT_EQ(look2(), c.memo2 ? taken : kCreated) << c.what;
    }
}

TEST_F(AppearanceTest, EscTheCloseBoxAndCancelChangeNothingEnterConfirms) {
    struct Case {
        const char* what;
        std::function<void(TOptionsForm&)> end;
        bool applied;
    };
    // Each case ends the showing in its own way; applied tells whether the red chosen beforehand
    // should reach the list view.
    const Case cases[] = {
        {"Cancel", [](TOptionsForm& d) { QTest::mouseClick(d.BitBtn2, Qt::LeftButton); }, false},
        {"Esc", [](TOptionsForm& d) { QTest::keyClick(&d, Qt::Key_Escape); }, false},
        {"the close box", [](TOptionsForm& d) { d.close(); }, false},
        {"Enter",
         [](TOptionsForm& d) {
             // The focus is put on a check box, so Enter has to reach OK as the dialog's default
             // button and not as the focused one.
             d.Memo1CheckBox->setFocus();
             QTest::keyClick(d.Memo1CheckBox, Qt::Key_Return);
         },
         true},
    };
    for (const Case& c : cases) {
        files_.Write(settingsPath(), kFirstRunFile);
        start();
        useDialog([&](TOptionsForm& dialog) {
            dialogs_.colorAnswers = {kRed};
            // A change is made before each ending, so that a discarded sample can be told from one
            // that was never altered.
            QTest::mouseClick(dialog.Button2, Qt::LeftButton);
            c.end(dialog);
        });
        EXPECT_FALSE(stillShownAfterAct_) << c.what;
        EXPECT_EQ(look1(), c.applied ? (TextAreaLook{clWhite, kRed, 8}) : kCreated) << c.what;
    }
}

TEST_F(AppearanceTest, F8OpensTheDialog) {
    start();
    form1_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form1_.get()));
    int shown = 0;
    // Stands in for the showing and only counts it. The Rejected result means that nothing is
    // applied to the areas.
    options_->SetModalRunner([&](TOptionsForm&) {
        ++shown;
        return static_cast<int>(QDialog::Rejected);
    });
    // The key goes to the main window, which has to be on screen for its shortcuts to work, hence
    // the wait above.
    QTest::keyClick(form1_.get(), Qt::Key_F8);
    EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace orvenda
