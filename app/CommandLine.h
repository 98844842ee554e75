#pragma once
// The program's command line: kestor [FILE] [-h] [-v] [--new-instance] | --reminders |
// --add PHRASE [--list FILE], read once at start.

#include <QString>
#include <QStringList>

namespace orvenda {

struct CommandLine {
    // Reminders: the window-less reminder service. Add: the event a phrase says, added to the
    // running copy's list or, with a file, to that list file.
    enum class Action { Run, Help, Version, Error, Reminders, Add };
    Action action = Action::Run;
    // The list to open (or Add's --list), as an absolute path in FileNameText's form (a name that
    // is not UTF-8 keeps its bytes); empty for none.
    QString file;
    bool newInstance = false;  // neither hand over to a running copy nor take calls from others
    QString output;            // the text Help and Version print, or the one line of an Error
    QString phrase;            // Add's phrase, as typed
};

// arguments[0] is the program; relative names are taken from workingFolder, and a file:// URL
// (as desktops hand them over) names its local file. Names come and go as FileNameText makes
// them, so their bytes are never changed on the way.
CommandLine ParseCommandLine(const QStringList& arguments, const QString& workingFolder);
// The program's arguments and the working folder as FileNameText makes them: what the system
// gave, without loss, where QString::fromLocal8Bit would put U+FFFD.
QStringList ArgumentsOf(int argc, const char* const argv[]);
QString WorkingFolder();

// The exit status of a command line that does not run the window: 0, or 2 for a wrong one.
int CommandLineExitStatus(const CommandLine& line);

}  // namespace orvenda
