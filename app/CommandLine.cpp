/*
 * Turns the program's arguments into a CommandLine value that says what to do; nothing is printed,
 * opened or ended here. ArgumentsOf and WorkingFolder supply the strings ParseCommandLine reads,
 * and it returns at the first option that settles the action. File names go through localName,
 * which makes them absolute and unpacks file URLs by way of localFileOfUrl. Mistakes come back as
 * an Error value built by error(), which CommandLineExitStatus turns into 2.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <filesystem>
#include <optional>

#include "platform/FileNameText.h"

namespace orvenda {
namespace {

// Written by hand, since the parser's options carry no descriptions: an option added in
// ParseCommandLine needs its line here too.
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
    "      --add ФРАЗА     добавить событие, сказанное по-русски («завтра в 15\n"
    "                      врач»), в список запущенной копии и вывести его;\n"
    "                      если фраза не понята, ничего не добавить и выйти с 2\n"
    "      --list ФАЙЛ     с --add: добавить событие в этот файл списка\n"
    "\n"
    "Если Orvenda уже запущена в этом сеансе, новая копия передаёт ей ФАЙЛ,\n"
    "выводит её окно на передний план и завершается.\n");

// A file URL's path, its escapes taken as the name's bytes (a desktop escapes a name that is not
// UTF-8 byte by byte); nothing when the text is no local file URL.
std::optional<QString> localFileOfUrl(const QString& argument) {
    // The URL is read as ASCII: every other byte of the argument escaped as it stands.
    QByteArray ascii;
    // A '%' passes unchanged, so escapes already present are not escaped twice: "%20" stays, while
    // a raw byte E9 becomes "%E9".
    for (const char c : FileNameBytes(argument)) {
        const auto b = static_cast<unsigned char>(c);
        if (b > 0x20 && b < 0x7F) {
            ascii += c;
        } else {
            ascii += '%';
            // Padded because an escape needs two digits: a tab gives "9" and must become "%09".
            ascii += QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
        }
    }
    const QUrl url = QUrl::fromEncoded(ascii);
    if (!url.isValid() || !url.isLocalFile()) {
        return std::nullopt;
    }
    // Taken fully encoded and unescaped by hand: a decoded QString path could not hold a lone byte
    // E9, which is not valid UTF-8.
    const QByteArray path =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    const QString host = url.host();
    const QString prefix =
        host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
            ? QString()
            : QStringLiteral("//") + host;
    return prefix + FileNameText(path.toStdString());
}

// Pure text work on the name, so the bytes FileNameText carries stay as they came.
QString localName(const QString& argument, const QString& workingFolder) {
    QString name = argument;
    // Text that fails as a file URL stays as typed and is then treated as a relative name.
    if (name.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
        if (const auto local = localFileOfUrl(name)) {
            name = *local;
        }
    }
    // With the folder /home/u, "a/../b.ovd" becomes /home/u/b.ovd. An empty name would become the
    // folder itself, so ParseCommandLine refuses an empty argument before calling.
    if (!name.startsWith(u'/')) {
        name = workingFolder + u'/' + name;
    }
    return QDir::cleanPath(name);
}

CommandLine error(QString text) {
    CommandLine line;
    line.action = CommandLine::Action::Error;
    line.output = QStringLiteral("kestor: ") + text + QStringLiteral(" (справка: kestor --help)");
    return line;
}

}  // namespace

// The order of the checks is the precedence: a parse error comes before all options, then help,
// version, reminders and add. So "--help a b" shows the help although two files are an error
// further down.
CommandLine ParseCommandLine(const QStringList& arguments, const QString& workingFolder) {
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    const QCommandLineOption newInstance(QStringLiteral("new-instance"));
    const QCommandLineOption reminders(QStringLiteral("reminders"));
    const QCommandLineOption add(QStringLiteral("add"), QString(), QStringLiteral("phrase"));
    const QCommandLineOption list(QStringLiteral("list"), QString(), QStringLiteral("file"));
    parser.addOptions({help, version, newInstance, reminders, add, list});
    // parse() only reports failure, where process() would print a message and end the program
    // itself.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            // The parser gives names without their dashes: "x" is shown as "-x", "foo" as "--foo".
            const QString dashes =
                unknown.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--");
            return error(QStringLiteral("неизвестный параметр «") + dashes + unknown.first() +
                         QStringLiteral("»"));
        }
        // Other failures, such as --add with no value after it, are told in Qt's own words.
        return error(parser.errorText());
    }
    CommandLine line;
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
    if (parser.isSet(add)) {
        // This also catches a phrase without quotes: --add завтра в 15 врач takes only "завтра" as
        // its value and leaves three words over.
        if (!parser.positionalArguments().isEmpty()) {
            return error(QStringLiteral("файл для --add указывают через --list"));
        }
        // value() returns the last one given, so an earlier phrase or file would be dropped
        // silently.
        if (parser.values(add).size() > 1 || parser.values(list).size() > 1) {
            return error(QStringLiteral("--add и --list указывают по одному разу"));
        }
        line.action = CommandLine::Action::Add;
        line.phrase = parser.value(add);
        if (parser.isSet(list)) {
            if (parser.value(list).isEmpty()) {
                return error(QStringLiteral("пустое имя файла"));
            }
            line.file = localName(parser.value(list), workingFolder);
        }
        // The phrase is not judged here; RunQuickAdd finds out whether it names an event.
        return line;
    }
    if (parser.isSet(list)) {
        return error(QStringLiteral("--list нужен только вместе с --add"));
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        return error(QStringLiteral("можно указать только один файл"));
    }
    if (!files.isEmpty()) {
        if (files.first().isEmpty()) {
            return error(QStringLiteral("пустое имя файла"));
        }
        line.file = localName(files.first(), workingFolder);
    }
    // Set only on this path, where action keeps its default, Run.
    line.newInstance = parser.isSet(newInstance);
    return line;
}

QStringList ArgumentsOf(int argc, const char* const argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(FileNameText(argv[i]));
    }
    return arguments;
}

QString WorkingFolder() {
    // The error_code form does not throw when the folder cannot be told, for instance because it
    // was deleted; Qt's answer is used then.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? QDir::currentPath() : FileNameText(folder.native());
}

int CommandLineExitStatus(const CommandLine& line) {
    return line.action == CommandLine::Action::Error ? 2 : 0;
}

}  // namespace orvenda
