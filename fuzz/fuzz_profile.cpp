// The profile reader and writer on arbitrary bytes: reading never fails, a written value reads
// back, and no other key's value changes unless it has the same names.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "storage/ProfileFile.h"

using namespace orvenda;

namespace {

// Names the program uses, one differing only in letter case, and others.
constexpr std::array<std::string_view, 4> kSections = {"1.1", "1.2", "a", "A"};
constexpr std::array<std::string_view, 6> kKeys = {"Color",     "FontColor", "FontSize",
                                                   "FontSize2", "color",     "x"};

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) {
        return 0;
    }
    const std::string_view section = kSections[data[0] % kSections.size()];
    const std::string_view key = kKeys[data[1] % kKeys.size()];
    std::int32_t value = 0;
    std::memcpy(&value, data + 2, sizeof value);
    ProfileFile file(std::string(reinterpret_cast<const char*>(data + 6), size - 6));

    std::array<std::array<std::int32_t, kKeys.size()>, kSections.size()> before{};
    for (std::size_t s = 0; s < kSections.size(); ++s) {
        for (std::size_t k = 0; k < kKeys.size(); ++k) {
            before[s][k] = file.ReadInteger(kSections[s], kKeys[k]);
        }
    }

    file.WriteInteger(section, key, value);
    if (file.ReadInteger(section, key) != value) {
        std::abort();
    }
    for (std::size_t s = 0; s < kSections.size(); ++s) {
        for (std::size_t k = 0; k < kKeys.size(); ++k) {
            const bool same = sameName(kSections[s], section) && sameName(kKeys[k], key);
            if (!same && file.ReadInteger(kSections[s], kKeys[k]) != before[s][k]) {
                std::abort();
            }
        }
    }

    // Writing the value it already holds changes no byte.
    const std::string written = file.Bytes();
    file.WriteInteger(section, key, value);
    if (file.Bytes() != written) {
        std::abort();
    }

    // The line index the file keeps through its writes answers as a fresh reading of its bytes,
    // also after a second write to another key.
    file.WriteInteger(kSections[data[1] % kSections.size()], kKeys[data[0] % kKeys.size()], ~value);
    const ProfileFile fresh(file.Bytes());
    for (std::size_t s = 0; s < kSections.size(); ++s) {
        for (std::size_t k = 0; k < kKeys.size(); ++k) {
            if (file.ReadInteger(kSections[s], kKeys[k]) !=
                fresh.ReadInteger(kSections[s], kKeys[k])) {
                std::abort();
            }
        }
    }
    return 0;
}
