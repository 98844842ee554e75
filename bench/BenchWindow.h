#pragma once
// What the window benchmarks share: boxes that answer at once, and the process's memory figures
// (ProcessMemory.h).

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "bench/ProcessMemory.h"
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

}  // namespace orvenda::bench
