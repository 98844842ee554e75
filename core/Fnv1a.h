#pragma once
// The one hash of what is kept on disk: the names of a list's state files, the records of given
// reminders, the UIDs of exported events, scratch names. FNV-1a of 64 bits; files and servers
// hold its values, so it never changes.

#include <cstdint>
#include <string_view>

namespace orvenda {

inline constexpr std::uint64_t kFnv1aBasis = 0xcbf29ce484222325u;
inline constexpr std::uint64_t kFnv1aPrime = 0x100000001b3u;

constexpr std::uint64_t Fnv1a(std::string_view bytes) {
    std::uint64_t hash = kFnv1aBasis;
    for (const char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * kFnv1aPrime;
    }
    return hash;
}

}  // namespace orvenda
