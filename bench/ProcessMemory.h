#pragma once
// The process's memory figures, as /proc gives them.

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace orvenda::bench {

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
