// Reads the command line, hands over to a running copy or creates the application and its three
// windows in order, then runs the message loop.
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "app/CommandLine.h"
#include "app/HandOverQueue.h"
#include "app/QuickAddCommand.h"
#include "app/ReminderService.h"
#include "platform/DesktopIdentity.h"
#include "platform/Guard.h"
#include "platform/LargeBlocks.h"
#include "platform/ReminderOutlet.h"
#include "platform/SingleInstance.h"
#include "platform/Translations.h"
#include "storage/UserFolders.h"
#include "ui/KestorUnit.h"
#include "ui/OptionsUnit.h"
#include "ui/Unit2.h"

int main(int argc, char* argv[]) {
    using namespace orvenda;
    ReturnLargeBlocksWhenFreed();
    // Read before the application exists, so --help and --version work without a display.
    const CommandLine line = ParseCommandLine(ArgumentsOf(argc, argv), WorkingFolder());
    if (line.action == CommandLine::Action::Run || line.action == CommandLine::Action::Reminders) {
        // Said once at start: without a private state folder nothing is remembered across runs.
        if (const std::string trouble = StateFolderTrouble(); !trouble.empty()) {
            std::fprintf(stderr, "kestor: %s.\n", trouble.c_str());
        }
    }
    if (line.action == CommandLine::Action::Reminders) {
        return RunReminderService(argc, argv);
    }
    if (line.action == CommandLine::Action::Add) {
        return RunQuickAdd(line, argc, argv);
    }
    if (line.action != CommandLine::Action::Run) {
        const QByteArray text = line.output.toLocal8Bit();
        std::FILE* out = line.action == CommandLine::Action::Error ? stderr : stdout;
        std::fputs(text.constData(), out);
        if (!text.endsWith('\n')) {
            std::fputc('\n', out);
        }
        return CommandLineExitStatus(line);
    }

    QApplication app(argc, argv);
    // Ended before the application: the sound client's streams and connection go while
    // everything they lean on still stands.
    struct EndSoundsFirst {
        ~EndSoundsFirst() { EndReminderOutlet(); }
    } endSoundsFirst;
    IdentifyApplication(app);
    LoadSystemTranslations();
    // Closing the main window ends the program, whatever other window is still open.
    app.setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    if (!line.newInstance) {
        // Twice: a copy starting at the same moment may take the name between the two steps.
        for (int attempt = 0; attempt < 2; ++attempt) {
            switch (instance.HandOver(line.file)) {
                case SingleInstance::HandOverResult::HandedOver:
                    return 0;
                case SingleInstance::HandOverResult::NoAnswer:
                    std::fputs("kestor: запущенная копия Orvenda не отвечает\n", stderr);
                    return 1;
                case SingleInstance::HandOverResult::NoneRunning:
                    break;
            }
            if (instance.Listen()) {
                break;
            }
        }
    }

    orvenda::TForm1 form1;
    QObject::connect(&form1, &orvenda::TForm1::Closed, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    orvenda::TForm2 form2;
    orvenda::TOptionsForm optionsForm;
    form1.AttachWindows(&form2, &optionsForm);

    HandOverQueue handOvers(form1);
    QObject::connect(&instance, &SingleInstance::Requested, &handOvers, &HandOverQueue::Take);
    QObject::connect(&instance, &SingleInstance::PhraseRequested, &handOvers,
                     &HandOverQueue::TakePhrase);

    form1.show();
    form1.activateWindow();
    // Through the message loop like every command, once the window is up; what passed while
    // nothing reminded is told before the list given opens.
    QTimer::singleShot(0, &form1, [&form1, &line] {
        Guarded([&] { form1.TellMissedAtStart(); });
        if (!line.file.isEmpty()) {
            Guarded([&] { form1.OpenFileExecute(line.file); });
        }
    });
    return app.exec();
}
