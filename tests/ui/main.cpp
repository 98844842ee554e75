// The widget tests run the real windows on the offscreen platform inside one QApplication.
#include <gtest/gtest.h>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "ui/FileNames.h"

namespace {

// Before every test the settings file is sent to a folder of the run's own, so a window that a
// test closes never writes beside the test program (a test may still pick another folder).
class SettingsFolderPerTest final : public ::testing::EmptyTestEventListener {
  public:
    explicit SettingsFolderPerTest(std::string folder) : folder_(std::move(folder)) {}
    void OnTestStart(const ::testing::TestInfo&) override { orvenda::SetSettingsFolder(folder_); }

  private:
    std::string folder_;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir settings;
    ::testing::UnitTest::GetInstance()->listeners().Append(
        new SettingsFolderPerTest(QFile::encodeName(settings.path()).toStdString() + "/"));
    return RUN_ALL_TESTS();
}
