// From starting the program to its main window shown (mapped on the X display), beside the same
// for a bare Qt Widgets window, measured the same way in the same run. Needs an X display (run
// it under xvfb-run) and, for the notifications, a session bus (dbus-run-session).

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BenchFiles.h"

namespace {

xcb_connection_t* display = nullptr;
std::string folder;

// Starts the program and waits until one of its top-level windows is mapped; then ends it.
double secondsToWindow(const char* program, const char* argument) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::chdir(folder.c_str());
        ::execl(program, program, argument, static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    double seconds = -1;
    while (xcb_generic_event_t* event = xcb_wait_for_event(display)) {
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        std::free(event);
        if (mapped) {
            seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            break;
        }
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    xcb_flush(display);
    // Windows unmapped and destroyed by the end of the child come as events too: drop them.
    ::usleep(20000);
    while (xcb_generic_event_t* event = xcb_poll_for_event(display)) {
        std::free(event);
    }
    return seconds;
}

void run(benchmark::State& state, const char* program, const char* argument) {
    for (auto _ : state) {
        const double seconds = secondsToWindow(program, argument);
        if (seconds < 0) {
            state.SkipWithError("no window was shown");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_StartToWindowShown(benchmark::State& state) {
    run(state, ORVENDA_KESTOR, "--new-instance");
}
BENCHMARK(BM_StartToWindowShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Floor: a bare Qt Widgets window.
void BM_FloorBareWindowShown(benchmark::State& state) {
    run(state, ORVENDA_BARE_WINDOW, nullptr);
}
BENCHMARK(BM_FloorBareWindowShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    display = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(display)) {
        std::fprintf(stderr, "bench_startup: no X display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(display)).data;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(display, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(display);
    folder = orvenda::bench::MakeBenchFolder("bench-startup");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    xcb_disconnect(display);
    return 0;
}
