// The start-up pieces run on the offscreen platform inside one QApplication.
#include <gtest/gtest.h>
#include <QApplication>
#include <QTemporaryDir>

#include "ui/FileNames.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // A window a test closes writes its settings here, never beside the test program.
    QTemporaryDir settings;
    orvenda::SetSettingsFolder(QFile::encodeName(settings.path()).toStdString() + "/");
    return RUN_ALL_TESTS();
}
