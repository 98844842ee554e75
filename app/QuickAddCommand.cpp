/*
 * Carries out --add in one of two ways: with a list file the event is written there directly,
 * otherwise the phrase is checked and handed to the running copy. Both ways end in told(), which
 * prints the outcome and passes on its status as the exit status.
 */
#include "app/QuickAddCommand.h"

#include <QGuiApplication>
#include <cstdio>

#include "core/Cp1251Text.h"
#include "platform/Clock.h"
#include "platform/FileNameText.h"
#include "platform/SingleInstance.h"
#include "storage/QuickAddToList.h"

namespace orvenda {
namespace {

const char* const kNoneRunning =
    "Orvenda не запущена; список для события укажите через --list ФАЙЛ";

// Success goes to stdout and failure to stderr, so a script can capture just the added event.
int told(const QuickAddOutcome& outcome) {
    const QByteArray text = QString::fromStdString(outcome.text).toLocal8Bit();
    if (outcome.status == 0) {
        std::printf("%s\n", text.constData());
    } else {
        std::fprintf(stderr, "kestor: %s\n", text.constData());
    }
    return outcome.status;
}

}  // namespace

int RunQuickAdd(const CommandLine& line, int argc, char* argv[]) {
    // The phrase's own bytes: a terminal that is not UTF-8 gives its bytes as they came.
    const std::string phrase = Cp1251FromUtf8(FileNameBytes(line.phrase));
    if (!line.file.isEmpty()) {
        // Needs no application object, so it works without a display.
        return told(AddPhraseToList(FileNameBytes(line.file), phrase, SystemNow()));
    }
    // Checked before looking for a running copy: a phrase not understood gives its own status
    // either way.
    const QuickAddOutcome checked = CheckPhrase(phrase, SystemNow());
    if (checked.status != 0) {
        return told(checked);
    }
    // The running copy's socket is named after its display: without one there is no copy.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        return told({1, kNoneRunning});
    }
    // Made only after the display check, because Qt aborts the process when no platform plugin can
    // start.
    QGuiApplication app(argc, argv);
    SingleInstance instance;
    switch (instance.HandOverPhrase(QString::fromStdString(Utf8FromCp1251(phrase)))) {
        case SingleInstance::HandOverResult::HandedOver:
            return told(checked);
        case SingleInstance::HandOverResult::NoAnswer:
            return told({1, "запущенная копия Orvenda не отвечает"});
        case SingleInstance::HandOverResult::NoneRunning:
            break;
    }
    return told({1, kNoneRunning});
}

}  // namespace orvenda
