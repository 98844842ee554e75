// File names as bytes through QString: the command line, the dialogs and the hand-over carry
// names that are not UTF-8 without changing a byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "platform/Dialogs.h"
#include "platform/FileNameText.h"

namespace orvenda {
namespace {

TEST(FileNameTextTest, AnyBytesComeBackAsTheyWent) {
    struct Row {
        const char* name;
        std::string bytes;
        bool utf8;  // valid UTF-8: the text is Qt's own
    };
    const Row rows[] = {
        {"plain ASCII", "/home/u/week.ovd", true},
        {"Cyrillic in UTF-8", "/home/u/\xD0\xB4\xD0\xB5\xD0\xBB\xD0\xB0.ovd", true},
        {"a character past U+FFFF", "/tmp/\xF0\x9F\x93\x85.ovd", true},
        {"U+FFFD itself is a name too", "/tmp/\xEF\xBF\xBD.ovd", true},
        {"Windows-1251 bytes", "/tmp/a\xE0\xE1.ovd", false},
        {"Latin-1 bytes", "/tmp/caf\xE9.ovd", false},
        {"an overlong slash", "/tmp/\xC0\xAF.ovd", false},
        {"an encoded surrogate", "/tmp/\xED\xA0\x80.ovd", false},
        {"the bytes an escape would be in UTF-8", "/tmp/\xED\xB3\xA0.ovd", false},
        {"a sequence cut at the end", "/tmp/x\xD0", false},
        {"past U+10FFFF", "/tmp/\xF4\x90\x80\x80", false},
        {"a continuation byte alone", "/tmp/\x80\xBF", false},
        {"every byte but NUL",
         [] {
             std::string all;
             for (int b = 1; b < 256; ++b) {
                 all += static_cast<char>(b);
             }
             return all;
         }(),
         false},
    };
    for (const Row& r : rows) {
        const QString text = FileNameText(r.bytes);
        EXPECT_EQ(FileNameBytes(text), r.bytes) << r.name;
        if (r.utf8) {
            EXPECT_EQ(text, QString::fromUtf8(r.bytes.data(), r.bytes.size())) << r.name;
            EXPECT_EQ(ShownFileName(text), text) << r.name;
        } else {
            // What Qt makes of such a name loses the bytes: the reason this exists.
            EXPECT_NE(QFile::encodeName(QFile::decodeName(QByteArray::fromStdString(r.bytes))),
                      QByteArray::fromStdString(r.bytes))
                << r.name;
            EXPECT_TRUE(ShownFileName(text).contains(QChar::ReplacementCharacter)) << r.name;
        }
    }
    // A typed name is plain text: its bytes are its UTF-8.
    const QString typed = QString::fromUtf8("/tmp/неделя.ovd");
    EXPECT_EQ(FileNameBytes(typed), typed.toUtf8().toStdString());
}

class FileNameOnDiskTest : public ::testing::Test {
  protected:
    std::string folder() const { return QFile::encodeName(dir_.path()).toStdString(); }
    void make(const std::string& name) const {
        const int fd = ::open((folder() + "/" + name).c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0) << name;
        ::close(fd);
    }
    // The path as Qt's dialog gives it back: the bytes decoded by Qt, U+FFFD for what is not
    // UTF-8.
    static QString asQtShowsIt(const std::string& path) {
        return QFile::decodeName(QByteArray::fromStdString(path));
    }
    QTemporaryDir dir_;
};

TEST_F(FileNameOnDiskTest, APickedNameIsTakenBackToItsBytes) {
    make("a\xE0\xE1.ovd");
    ASSERT_EQ(::mkdir((folder() + "/\xF0\xEE\xE4").c_str(), 0700), 0);
    make("\xF0\xEE\xE4/list.ovd");
    make("two\xE0.ovd");
    make("two\xE1.ovd");
    make(QString::fromUtf8("дела.ovd").toUtf8().toStdString());
    struct Row {
        const char* name;
        std::string picked;               // the bytes of the entry the user picked
        std::optional<std::string> back;  // what the name is taken back to
    };
    const Row rows[] = {
        {"a name in Windows-1251", folder() + "/a\xE0\xE1.ovd", folder() + "/a\xE0\xE1.ovd"},
        {"a folder in Windows-1251", folder() + "/\xF0\xEE\xE4/list.ovd",
         folder() + "/\xF0\xEE\xE4/list.ovd"},
        {"a UTF-8 name stays as it is", folder() + "/" + "\xD0\xB4\xD0\xB5\xD0\xBB\xD0\xB0.ovd",
         folder() + "/" + "\xD0\xB4\xD0\xB5\xD0\xBB\xD0\xB0.ovd"},
        {"a new UTF-8 name for Save", folder() + "/new.ovd", folder() + "/new.ovd"},
        {"two entries Qt shows alike: neither is guessed", folder() + "/two\xE0.ovd", std::nullopt},
        {"an entry gone since the dialog listed it", folder() + "/gone\xE0.ovd", std::nullopt},
    };
    for (const Row& r : rows) {
        const auto back = FileNameOnDisk(asQtShowsIt(r.picked));
        ASSERT_EQ(back.has_value(), r.back.has_value()) << r.name;
        if (back) {
            EXPECT_EQ(FileNameBytes(*back), *r.back) << r.name;
        }
    }
}

TEST_F(FileNameOnDiskTest, QtsOwnOpenDialogGivesBackTheNameOfThePickedFile) {
    make("a\xE0\xE1.ovd");
    FileDialogState state{FileDialogState::Kind::Open,
                          QString::fromUtf8("Файлы ежедневника (*.ovd)"),
                          {},
                          FileNameText(folder())};
    // The user picks the file as the dialog shows it, with U+FFFD, and presses "Открыть".
    QTimer::singleShot(0, [] {
        std::function<void()> pick;
        pick = [&pick] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                QTimer::singleShot(10, pick);
                return;
            }
            dialog->selectFile(QString::fromUtf8("a\uFFFD\uFFFD.ovd"));
            QMetaObject::invokeMethod(dialog, "accept");
        };
        pick();
    });
    const auto chosen = CurrentDialogs().RunFileDialog(nullptr, state);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(FileNameBytes(*chosen), folder() + "/a\xE0\xE1.ovd");
    EXPECT_EQ(FileNameBytes(state.fileName), folder() + "/a\xE0\xE1.ovd") << "offered next time";
}

}  // namespace
}  // namespace orvenda
