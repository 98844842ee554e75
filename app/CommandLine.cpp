/*
 * Turns the program's arguments into one CommandLine value and leaves acting on it to the caller.
 * Nothing here prints or exits: help, version and error text travel back in the value, whose
 * action decides what happens next. ParseCommandLine needs no application object, which lets main
 * call it before creating one.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace orvenda {
namespace {

// Kept by hand: the parser's options carry no descriptions, so an option added below must be added
// here too.
const QString kHelp = QStringLiteral(
    "Использование: kestor [ПАРАМЕТРЫ] [ФАЙЛ]\n"
    "Orvenda, ежедневник с напоминаниями.\n"
    "\n"
    "  ФАЙЛ                список событий (*.ovd), открываемый при запуске;\n"
    "                      можно указать и адресом file://\n"
    "  -h, --help          показать эту справку и выйти\n"
    "  -v, --version       показать версию и выйти\n"
    "      --new-instance  запустить отдельную копию программы, не передавая\n"
    "                      файл уже запущенной\n"
    "      --reminders     напоминать о событиях без окна (служба напоминаний\n"
    "                      для пункта «Напоминать, когда программа закрыта»)\n"
    "\n"
    "Если Orvenda уже запущена в этом сеансе, новая копия передаёт ей ФАЙЛ,\n"
    "выводит её окно на передний план и завершается.\n");

QString localName(const QString& argument, const QString& workingFolder) {
    QString name = argument;
    if (name.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
        const QUrl url(name);
        if (url.isValid() && url.isLocalFile()) {
            name = url.toLocalFile();
        }
    }
    // Absolute because the name may be handed to a running copy with another working folder. From
    // /home/u/docs, "../a.ovd" becomes /home/u/a.ovd; an absolute name ignores the folder. The
    // file need not exist.
    return QDir::cleanPath(QFileInfo(QDir(workingFolder), name).absoluteFilePath());
}

CommandLine error(QString text) {
    CommandLine line;
    line.action = CommandLine::Action::Error;
    line.output = QStringLiteral("kestor: ") + text + QStringLiteral(" (справка: kestor --help)");
    return line;
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments, const QString& workingFolder) {
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    const QCommandLineOption newInstance(QStringLiteral("new-instance"));
    const QCommandLineOption reminders(QStringLiteral("reminders"));
    parser.addOptions({help, version, newInstance, reminders});
    // parse() only reports failure, where process() would print and exit by itself.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            // Qt gives the name without its dashes, so they are put back by length: "x" shows as
            // -x, "foo" as --foo.
            const QString dashes =
                unknown.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--");
            return error(QStringLiteral("неизвестный параметр «") + dashes + unknown.first() +
                         QStringLiteral("»"));
        }
        // Reached by known options used wrongly, such as --reminders=1, which takes no value.
        return error(parser.errorText());
    }
    CommandLine line;
    // The order of these checks is the precedence: help beats version, and both beat --reminders
    // and any files.
    if (parser.isSet(help)) {
        line.action = CommandLine::Action::Help;
        line.output = kHelp;
        return line;
    }
    if (parser.isSet(version)) {
        line.action = CommandLine::Action::Version;
        line.output = QStringLiteral("Orvenda 0.2\n");
        return line;
    }
    if (parser.isSet(reminders)) {
        if (!parser.positionalArguments().isEmpty()) {
            return error(QStringLiteral("служба напоминаний не открывает файл"));
        }
        line.action = CommandLine::Action::Reminders;
        return line;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        return error(QStringLiteral("можно указать только один файл"));
    }
    if (!files.isEmpty()) {
        // Joined to the working folder, an empty name would yield the folder itself.
        if (files.first().isEmpty()) {
            return error(QStringLiteral("пустое имя файла"));
        }
        line.file = localName(files.first(), workingFolder);
    }
    line.newInstance = parser.isSet(newInstance);
    return line;
}

int CommandLineExitStatus(const CommandLine& line) {
    return line.action == CommandLine::Action::Error ? 2 : 0;
}

}  // namespace orvenda
