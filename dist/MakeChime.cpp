// Writes the program's chime as a WAV file, installed as the sound reminder's 21.wav.
#include <QFile>
#include <cstdio>

#include "platform/ReminderOutlet.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: orvenda_chime OUTPUT.wav\n", stderr);
        return 2;
    }
    QFile out(QFile::decodeName(argv[1]));
    const QByteArray wave = orvenda::ChimeWave();
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(wave) != wave.size()) {
        std::fprintf(stderr, "orvenda_chime: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
