/*
 * Checks how a command line becomes a CommandLine: the action, the file to open, the new-instance
 * flag, the text to print and the exit status. The first test feeds a table of QString arguments
 * through ParseCommandLine. The second starts from raw argv bytes, so that ArgumentsOf,
 * ParseCommandLine and FileNameBytes are tried as one chain on names that are not UTF-8. The last
 * compares the help text with a list of options.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "platform/FileNameText.h"
#include "storage/AutostartEntry.h"

namespace orvenda {
namespace {

using Action = CommandLine::Action;

// One command line and what it must give. An empty output matches any text, since only the start
// is compared, so the rows that run the program say nothing about it.
struct LineCase {
    const char* name;
    QStringList arguments;  // after the program's name
    Action action;
    QString file;  // expected, with the working folder /home/u/lists
    bool newInstance;
    QString output;  // expected start of output
};

// The expected paths below spell this folder out, so a change here means changing them too.
const QString kFolder = QStringLiteral("/home/u/lists");

TEST(CommandLineTest, ReadsTheFileTheOptionsAndTheMistakes) {
    const LineCase cases[] = {
        {"no arguments runs with no file", {}, Action::Run, {}, false, {}},
        {"a relative name is taken from the working folder",
         {"week.ovd"},
         Action::Run,
         "/home/u/lists/week.ovd",
         false,
         {}},
        {"an absolute name stays, cleaned",
         {"/data/./old/../week.ovd"},
         Action::Run,
         "/data/week.ovd",
         false,
         {}},
        {"a file URL as desktops pass it",
         {"file:///home/u/%D0%BD%D0%B5%D0%B4%D0%B5%D0%BB%D1%8F%201.ovd"},
         Action::Run,
         QString::fromUtf8("/home/u/неделя 1.ovd"),
         false,
         {}},
        {"a name that only looks like a URL is a file name",
         {"file:week.ovd"},
         Action::Run,
         "/home/u/lists/file:week.ovd",
         false,
         {}},
        {"a Cyrillic name",
         {QString::fromUtf8("дела.ovd")},
         Action::Run,
         QString::fromUtf8("/home/u/lists/дела.ovd"),
         false,
         {}},
        {"a name after -- may begin with a dash",
         {"--", "-x.ovd"},
         Action::Run,
         "/home/u/lists/-x.ovd",
         false,
         {}},
        {"--new-instance with a file",
         {"--new-instance", "a.ovd"},
         Action::Run,
         "/home/u/lists/a.ovd",
         true,
         {}},
        {"-v prints the version", {"-v"}, Action::Version, {}, false, "Orvenda 0.2\n"},
        {"--version wins over a file",
         {"a.ovd", "--version"},
         Action::Version,
         {},
         false,
         "Orvenda 0.2\n"},
        {"-h prints the help",
         {"-h"},
         Action::Help,
         {},
         false,
         QString::fromUtf8("Использование: kestor")},
        {"--help prints the help",
         {"--help"},
         Action::Help,
         {},
         false,
         QString::fromUtf8("Использование: kestor")},
        {"an unknown long option",
         {"--frobnicate"},
         Action::Error,
         {},
         false,
         QString::fromUtf8("kestor: неизвестный параметр «--frobnicate»")},
        {"an unknown short option",
         {"-x", "a.ovd"},
         Action::Error,
         {},
         false,
         QString::fromUtf8("kestor: неизвестный параметр «-x»")},
        {"two files",
         {"a.ovd", "b.ovd"},
         Action::Error,
         {},
         false,
         QString::fromUtf8("kestor: можно указать только один файл")},
        {"an empty name",
         {""},
         Action::Error,
         {},
         false,
         QString::fromUtf8("kestor: пустое имя файла")},
    };
    for (const LineCase& c : cases) {
        // The program's name goes first, as in argv; the parser must pass over it, or it would
        // count as a file and every row with a name would have two.
        const CommandLine line =
            ParseCommandLine(QStringList{QStringLiteral("kestor")} + c.arguments, kFolder);
        EXPECT_EQ(line.action, c.action) << c.name;
        EXPECT_EQ(line.file, c.file) << c.name;
        EXPECT_EQ(line.newInstance, c.newInstance) << c.name;
        EXPECT_TRUE(line.output.startsWith(c.output))
            << c.name << ": " << line.output.toStdString();
        // Help and version end with 0 like a normal run; only a mistake gives 2.
        EXPECT_EQ(CommandLineExitStatus(line), c.action == Action::Error ? 2 : 0) << c.name;
        if (c.action == Action::Error) {
            // Not even a closing line break is allowed here, while the version text carries one.
            EXPECT_FALSE(line.output.contains(u'\n')) << c.name << ": one line";
        }
    }
}

TEST(CommandLineTest, ANameThatIsNotUtf8KeepsItsBytes) {
    // Plain bytes instead of QString, because the point is what survives the conversion. In these
    // literals a hex escape takes every hex digit that follows, so a name going on with a digit or
    // a letter from a to f needs its literal split.
    struct Row {
        const char* name;
        std::vector<const char*> argv;  // after the program's name
        std::string folder;             // the working folder's bytes
        std::string file;               // the bytes to open
    };
    const Row rows[] = {
        {"a relative name in Windows-1251", {"\xE0\xE1.ovd"}, "/home/u", "/home/u/\xE0\xE1.ovd"},
        {"an absolute one, cleaned",
         {"/data/./x/../\xE0\xE1.ovd"},
         "/home/u",
         "/data/\xE0\xE1.ovd"},
        {"from a working folder that is not UTF-8",
         {"week.ovd"},
         "/home/\xF0\xEE",
         "/home/\xF0\xEE/week.ovd"},
        {"a file URL escaping the bytes",
         {"file:///tmp/%E0%E1%20x.ovd"},
         "/home/u",
         "/tmp/\xE0\xE1 x.ovd"},
        {"a file URL with the bytes as they are",
         {"file:///tmp/\xE0\xE1.ovd"},
         "/home/u",
         "/tmp/\xE0\xE1.ovd"},
        {"after options", {"--new-instance", "--", "-\xE9.ovd"}, "/home/u", "/home/u/-\xE9.ovd"},
    };
    for (const Row& r : rows) {
        // Built as main would receive it, program name first; the pointers are to literals, so
        // they stay valid while argv is read.
        std::vector<const char*> argv{"kestor"};
        argv.insert(argv.end(), r.argv.begin(), r.argv.end());
        const CommandLine line = ParseCommandLine(
            ArgumentsOf(static_cast<int>(argv.size()), argv.data()), FileNameText(r.folder));
        EXPECT_EQ(line.action, Action::Run) << r.name;
        // Compared as bytes: E0 E1 must come back as E0 E1. An ordinary UTF-8 decoding would have
        // put replacement characters there and the file could not be found.
        EXPECT_EQ(FileNameBytes(line.file), r.file) << r.name;
    }
    // The autostart entry names such a list by a URL of its own making: the login opens it.
    const std::string list = "/home/u/\xE4\xE5\xEB\xE0 %1.ovd";
    // The name also holds a space and a percent sign, so the percent must come through the URL as
    // itself and not as the start of an escape.
    const std::string url = ListArgument(list);
    // url is a named variable because argv only borrows its characters.
    const char* argv[] = {"kestor", url.c_str()};
    EXPECT_EQ(FileNameBytes(ParseCommandLine(ArgumentsOf(2, argv), kFolder).file), list) << url;
}

TEST(CommandLineTest, TheHelpNamesEveryOption) {
    const QString help =
        ParseCommandLine({QStringLiteral("kestor"), QStringLiteral("-h")}, kFolder).output;
    // Kept by hand: a new option is checked only once it is added here.
    for (const char* option : {"-h, --help", "-v, --version", "--new-instance", "file://"}) {
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
    }
}

}  // namespace
}  // namespace orvenda
