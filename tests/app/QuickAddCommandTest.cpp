// `kestor --add`: the command line read, the real program adding to a list file, and a phrase
// handed to a running copy (this test's own window) through its socket.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <string>

#include "../ui/ScriptedDialogs.h"
#include "../ui/TempFiles.h"
#include "app/CommandLine.h"
#include "app/HandOverQueue.h"
#include "core/Conversions.h"
#include "core/Cp1251Text.h"
#include "core/QuickPhrase.h"
#include "core/UnsavedChanges.h"
#include "platform/SingleInstance.h"
#include "storage/ListFile.h"
#include "storage/RepeatFile.h"
#include "ui/KestorUnit.h"

namespace orvenda {
namespace {

using Action = CommandLine::Action;
using test::TempFiles;

// Checks quick adding at two levels: parsing alone, in process, and the built program run as a
// child process. Runs with a list file start from two known records and then look at the exit
// status, the printed text and the files left on disk. The run without a list file needs a
// listener, so the test process itself holds the window, the socket and the queue, and its event
// loop has to turn while the child runs. Expected previews come from the same core functions the
// program is built on, with one literal text to pin the format.
const QString kFolder = QStringLiteral("/home/u/lists");

TEST(QuickAddCommandLine, ReadsThePhraseAndTheListFile) {
    struct Row {
        const char* name;
        QStringList arguments;
        Action action;
        QString phrase;
        QString file;
        QString output;  // expected start
    };
    // The folder passed to the parser is fixed, so a relative name resolves the same wherever the
    // test runs: week.ovd becomes /home/u/lists/week.ovd, while the absolute /a/b.ovd stays as it
    // is.
    const Row rows[] = {
        {"a phrase for the running copy",
         {"--add", QString::fromUtf8("завтра в 15 врач")},
         Action::Add,
         QString::fromUtf8("завтра в 15 врач"),
         {},
         {}},
        {"a phrase for a list file, taken from the working folder",
         {"--add", "x", "--list", "week.ovd"},
         Action::Add,
         "x",
         "/home/u/lists/week.ovd",
         {}},
        {"the list first", {"--list=/a/b.ovd", "--add=x"}, Action::Add, "x", "/a/b.ovd", {}},
        {"--list alone is a mistake",
         {"--list", "week.ovd"},
         Action::Error,
         {},
         {},
         QString::fromUtf8("kestor: --list нужен только вместе с --add")},
        {"a file beside --add is a mistake",
         {"--add", "x", "week.ovd"},
         Action::Error,
         {},
         {},
         QString::fromUtf8("kestor: файл для --add указывают через --list")},
        {"two phrases are a mistake",
         {"--add", "x", "--add", "y"},
         Action::Error,
         {},
         {},
         QString::fromUtf8("kestor: --add и --list указывают по одному разу")},
        {"--add without its phrase", {"--add"}, Action::Error, {}, {}, "kestor: "},
    };
    for (const Row& r : rows) {
        // The program's own name comes first, as in argv; the row's arguments follow it.
        QStringList arguments{"kestor"};
        arguments += r.arguments;
        const CommandLine line = ParseCommandLine(arguments, kFolder);
        EXPECT_EQ(line.action, r.action) << r.name;
        EXPECT_EQ(line.phrase, r.phrase) << r.name;
        EXPECT_EQ(line.file, r.file) << r.name;
        // Only the start is compared, so a row with an empty expected output accepts whatever the
        // parser gives.
        EXPECT_TRUE(line.output.startsWith(r.output))
            << r.name << ": " << line.output.toStdString();
        EXPECT_EQ(CommandLineExitStatus(line), r.action == Action::Error ? 2 : 0) << r.name;
    }
    const QString help = ParseCommandLine({"kestor", "--help"}, kFolder).output;
    EXPECT_TRUE(help.contains(QLatin1String("--add"))) << help.toStdString();
    EXPECT_TRUE(help.contains(QLatin1String("--list"))) << help.toStdString();
}

struct KestorRun {
    int status = -1;
    QString out, err;
};

// The real program with these arguments, the event loop turning while it runs.
KestorRun runKestor(const QStringList& arguments,
                    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess kestor;
    kestor.setProcessEnvironment(env);
    kestor.start(QStringLiteral(ORVENDA_KESTOR), arguments);
    EXPECT_TRUE(kestor.waitForStarted(10000));
    // Waits by turning the event loop rather than blocking in waitForFinished: when the child
    // talks to this process's socket, the answer has to come from this same thread.
    EXPECT_TRUE(QTest::qWaitFor([&] { return kestor.state() == QProcess::NotRunning; }, 30000));
    return {kestor.exitCode(), QString::fromUtf8(kestor.readAllStandardOutput()),
            QString::fromUtf8(kestor.readAllStandardError())};
}

// Its preview at any now before 2031: the phrases here name their year.
QString previewOf(const char* utf8) {
    // The parser takes Cp1251 bytes, so the UTF-8 phrase is converted first; the newline is the
    // one the program prints after the preview.
    return QString::fromStdString(
               QuickPreview(ParseQuickPhrase(Cp1251FromUtf8(utf8), EncodeDate(2027, 1, 4)))) +
           u'\n';
}

// The two records lie on either side of the April 2031 events added below. Compared as text,
// 05.04.2031 would sort after 01.06.2031, so its place in the middle shows that dates are ordered,
// not strings, and that nothing is merely appended.
const std::string kOld = "01.03.2031     08:00     Old$$";
const std::string kLater = "01.06.2031     08:00     Later$$";

class QuickAddToFile : public ::testing::Test {
  protected:
    void SetUp() override {
        list_ = files_.Path(QStringLiteral("week.ovd"));
        TempFiles::Write(list_, kOld + "\r\n" + kLater + "\r\n");
    }
    // Raw bytes, for showing that a refused phrase left the file exactly as it was; records()
    // reads through the storage code instead.
    std::string listBytes() const { return TempFiles::Read(list_); }
    RecordList records() const { return ReadListFile(FileNameBytes(list_)); }

    TempFiles files_;
    QString list_;
};

TEST_F(QuickAddToFile, TheEventGoesInInOrderAndThePreviewIsPrinted) {
    const char* phrase = "05.04.2031 в 15:30 врач";
    const KestorRun run = runKestor({"--add", QString::fromUtf8(phrase), "--list", list_});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, previewOf(phrase));
    // A literal beside previewOf, which shares its code with the program and would change along
    // with it.
    EXPECT_EQ(run.out, QString::fromUtf8("Сб 05.04.2031 15:30 — врач\n"));
    EXPECT_EQ(records(),
              (RecordList{kOld, Cp1251FromUtf8("05.04.2031     15:30     врач$$"), kLater}));
    // A list without series writes no companion.
    EXPECT_FALSE(QFileInfo::exists(list_ + QStringLiteral("-repeat")));
}

TEST_F(QuickAddToFile, ARepeatWritesItsSeriesInTheCompanionThatFitsTheNewList) {
    const char* phrase = "02.04.2031 в 9 утра планёрка еженедельно";
    const KestorRun run = runKestor({"--add", QString::fromUtf8(phrase), "--list", list_});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, previewOf(phrase));
    const RecordList now = records();
    // The companion is read against the size and digest of the list after the addition, so one
    // written for the old two records would not match the three there now.
    const RepeatFileState state =
        ReadRepeatFile(FileNameBytes(list_), now.size(), ListDigest(RecordsView(now)));
    ASSERT_EQ(state.kind, RepeatFileState::Kind::Fits) << state.message;
    // Stops here unless there is exactly one series, since the lines below index the first.
    ASSERT_EQ(state.series.size(), 1u);
    // The phrase is split in two: 9 in the morning becomes 09:00 in the record, and the word for
    // weekly leaves the text and turns up as the rule's frequency.
    EXPECT_EQ(state.series[0].first, Cp1251FromUtf8("02.04.2031     09:00     планёрка$$"));
    EXPECT_EQ(state.series[0].rule.frequency, RepeatFrequency::Weekly);
}

TEST_F(QuickAddToFile, APhraseThatNamesNoEventToAddWritesNothingAndEndsWith2) {
    struct Row {
        const char* name;
        const char* phrase;
        const char* why;
    };
    const Row rows[] = {
        {"nothing understood", "позвонить 112", "kestor: Не понятно, когда"},
        {"a day that does not exist", "31 февраля 2031 врач", "kestor: Такой даты нет"},
        {"an event already past", "01.01.2020 в 10 врач", "kestor: Время события уже прошло"},
    };
    // Taken once for all rows: each must leave the file untouched, so they can share it.
    const std::string before = listBytes();
    for (const Row& r : rows) {
        const KestorRun run = runKestor({"--add", QString::fromUtf8(r.phrase), "--list", list_});
        EXPECT_EQ(run.status, 2) << r.name;
        EXPECT_TRUE(run.err.startsWith(QString::fromUtf8(r.why)))
            << r.name << ": " << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << r.name;
        EXPECT_EQ(listBytes(), before) << r.name;
        EXPECT_FALSE(QFileInfo::exists(list_ + QStringLiteral("-repeat"))) << r.name;
    }
}

TEST(QuickAddToRunningCopy, ThePhraseIsHandedOverAndAddedThere) {
    QTemporaryDir runtime;
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    // Set in this process before the environment is copied for the child, so that both look for
    // the socket in the same private folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    {
        // Nothing runs yet: the phrase goes nowhere.
        const KestorRun none = runKestor({"--add", QString::fromUtf8("05.04.2031 в 15 врач")}, env);
        // Having no copy to hand over to ends with 1, unlike a phrase that is refused, which ends
        // with 2.
        EXPECT_EQ(none.status, 1);
        EXPECT_TRUE(none.err.contains(QString::fromUtf8("не запущена"))) << none.err.toStdString();

        test::ScriptedDialogs dialogs;
        TForm1 form;
        form.EventList.Assign({kOld, kLater});
        SingleInstance instance;
        ASSERT_TRUE(instance.Listen());
        HandOverQueue queue(form);
        // Listening and connected before the child starts; the queue is declared after the form it
        // refers to, so it is destroyed first.
        QObject::connect(&instance, &SingleInstance::PhraseRequested, &queue,
                         &HandOverQueue::TakePhrase);

        const char* phrase = "05.04.2031 в 15 врач";
        const KestorRun run = runKestor({"--add", QString::fromUtf8(phrase)}, env);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, previewOf(phrase));
        // The child may end before the window has taken the phrase, so the third record is waited
        // for.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.EventList.Size() == 3; }, 10000));
        EXPECT_EQ(form.EventList.Records().ToList(),
                  (RecordList{kOld, Cp1251FromUtf8("05.04.2031     15:00     врач$$"), kLater}));
        EXPECT_EQ(form.StatusPanel0->text(), QString::fromUtf8("Всего событий 3"));

        // One not understood is not handed over at all.
        const KestorRun refused = runKestor({"--add", QString::fromUtf8("позвонить 112")}, env);
        EXPECT_EQ(refused.status, 2);
        // Gives a phrase wrongly sent time to arrive before the queue and the list are checked.
        QTest::qWait(300);
        EXPECT_EQ(queue.Pending(), 0);
        EXPECT_EQ(form.EventList.Size(), 3u);
    }
    // A null value means the variable was not set at all, so it is removed rather than left behind
    // as an empty one.
    if (oldRuntime.isNull()) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else {
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
    }
}

}  // namespace
}  // namespace orvenda
