#pragma once
// What the window benchmarks share: boxes that answer at once, and the process's memory figures.

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "platform/Dialogs.h"

namespace orvenda::bench {

// Boxes that answer at once: No to questions, the default to input, `path` to every file dialog;
// an error box ends the benchmark, whose figures would mean nothing after it.
class BenchDialogs : public Dialogs {
  public:
    QString path;
    void ShowMessage(const QString&) override {}
    bool ConfirmYesNo(const QString&) override { return false; }
    QString InputBox(const QString&, const QString&, const QString& d) override { return d; }
    void ErrorBox(const QString& text) override {
        std::fprintf(stderr, "error box: %s\n", text.toUtf8().constData());
        std::abort();
    }
    std::optional<QString> RunFileDialog(QWidget*, FileDialogState& state) override {
        state.fileName = path;
        return path;
    }
    std::optional<std::int32_t> PickColor(QWidget*, std::int32_t) override { return {}; }
};

// A line of /proc/self/status in kB ("VmRSS:", "VmHWM:"); -1 where it is missing.
inline long StatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(status, line)) {
        if (line.compare(0, n, key) == 0) {
            return std::strtol(line.c_str() + n, nullptr, 10);
        }
    }
    return -1;
}

// Starts the peak (VmHWM) afresh from the present size; false where the system cannot.
inline bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

}  // namespace orvenda::bench
