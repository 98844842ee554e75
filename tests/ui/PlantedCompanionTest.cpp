// Save in the window with a companion another user put beside the list: the list is saved, the
// series go nowhere and the box says why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>

#include "core/Conversions.h"
#include "storage/RepeatFile.h"
#include "tests/ui/TempFiles.h"
#include "tests/ui/WindowTest.h"
#include "ui/FileNames.h"
#include "ui/KestorUnit.h"

namespace orvenda {
namespace {

const std::string kSecret = "05.01.2027     10:00     Secret meeting$$phone";

class PlantedCompanionTest : public test::WindowTest {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "only the superuser can make a file of another user";
        }
        SetSettingsFolder(files_.Folder());
        WindowTest::SetUp();
        stopTimer();
    }
    void TearDown() override {
        WindowTest::TearDown();
        SetSettingsFolder({});
    }
    test::TempFiles files_;
};

TEST_F(PlantedCompanionTest, SaveKeepsTheListAndRefusesTheCompanionWithABox) {
    // A folder like /tmp, and in it a companion of the list-to-be, open to all, of user nobody.
    const std::string shared = files_.Native(QStringLiteral("shared"));
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string list = shared + "/list.ovd";
    const std::string companion = RepeatFilePath(list);
    test::TempFiles::Write(QString::fromStdString(companion), "");
    ASSERT_EQ(::chown(companion.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(companion.c_str(), 0666), 0);

    RepeatSeries weekly;
    weekly.first = kSecret;
    weekly.rule.frequency = RepeatFrequency::Weekly;
    weekly.rule.weekdays = 1u << 1;
    weekly.through = EncodeDate(2027, 1, 5);
    form1_->EventList.Assign({kSecret});
    form1_->Repeats = {weekly};
    dialogs_.fileAnswers = {QString::fromStdString(list)};
    form1_->SaveAs->trigger();

    EXPECT_EQ(test::TempFiles::Read(QString::fromStdString(list)), kSecret + "\r\n");
    EXPECT_EQ(test::TempFiles::Read(QString::fromStdString(companion)), "");
    ASSERT_EQ(dialogs_.errors.size(), 1u);
    EXPECT_EQ(dialogs_.errors[0].toStdString(),
              QStringLiteral("Cannot create file \"%1\". Файл принадлежит другому пользователю.")
                  .arg(QString::fromStdString(companion))
                  .toStdString());
}

}  // namespace
}  // namespace orvenda
