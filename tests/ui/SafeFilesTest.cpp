// What the windows do with files that are not what they seem: a pipe or device given to Open or
// standing as the settings file, and a list file changed by another program before Save.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QSignalSpy>
#include <QTimer>
#include <memory>

#include "tests/ui/ScriptedDialogs.h"
#include "tests/ui/TempFiles.h"
#include "ui/FileNames.h"
#include "ui/KestorUnit.h"

namespace orvenda {
namespace {

const std::string kMine = "07.03.2030     09:30     Mine$$";

// Ends the test program (a failure) if the test has not finished in time: a read that hangs
// must not hang the run.
class TimeLimit {
  public:
    explicit TimeLimit(unsigned seconds) { ::alarm(seconds); }
    ~TimeLimit() { ::alarm(0); }
};

class SafeFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetSettingsFolder(files_.Folder());
        form1_ = std::make_unique<TForm1>();
        form1_->Timer->stop();
    }
    void TearDown() override { SetSettingsFolder({}); }

    test::TempFiles files_;
    test::ScriptedDialogs dialogs_;
    std::unique_ptr<TForm1> form1_;
};

TEST_F(SafeFilesTest, OpenOfAPipeOrDeviceShowsAnErrorAndChangesNothing) {
    const TimeLimit limit(20);
    struct Row {
        const char* name;
        const char* file;
    };
    const Row rows[] = {{"a pipe", "pipe.ovd"}, {"a link to /dev/zero", "zero.ovd"}};
    ASSERT_EQ(::mkfifo(files_.Native("pipe.ovd").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", files_.Native("zero.ovd").c_str()), 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dialogs_.errors.clear();
        form1_->EventList.Assign({kMine});
        dialogs_.fileAnswers.push_back(files_.Path(row.file));
        form1_->Open->trigger();
        ASSERT_EQ(dialogs_.errors.size(), 1u);
        EXPECT_EQ(dialogs_.errors[0], QStringLiteral("Cannot open file \"") +
                                          files_.Path(row.file) +
                                          QString::fromUtf8("\". Это не обычный файл."));
        EXPECT_EQ(form1_->EventList.Records().ToList(), RecordList({kMine}));
    }
}

TEST_F(SafeFilesTest, APipeAsSettingsFileNeitherHangsStartNorClose) {
    const TimeLimit limit(20);
    ASSERT_EQ(::mkfifo(files_.Native("kestor.ini").c_str(), 0600), 0);
    form1_ = std::make_unique<TForm1>();  // start: nothing read, nothing shown
    EXPECT_TRUE(dialogs_.errors.empty());
    QSignalSpy closed(form1_.get(), &TForm1::Closed);
    form1_->close();
    ASSERT_EQ(dialogs_.errors.size(), 1u);
    EXPECT_EQ(dialogs_.errors[0],
              QStringLiteral("Unable to write to ") + files_.Path("kestor.ini") + u'.');
    struct stat info {};
    ASSERT_EQ(::lstat(files_.Native("kestor.ini").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

}  // namespace
}  // namespace orvenda
