// The one hash names files that stay on disk: its values never change.
#include <gtest/gtest.h>

#include "core/Fnv1a.h"

namespace orvenda {
namespace {

TEST(Fnv1a, GivesTheValuesFilesAlreadyHold) {
    struct Row {
        const char* bytes;
        std::uint64_t hash;
    };
    const Row rows[] = {
        {"", 0xcbf29ce484222325u},
        {"a", 0xaf63dc4c8601ec8cu},
        {"foobar", 0x85944171f73967e8u},
        {"/home/anna/work.ovd", 0x43eff508561da00du},
        {"\xC2\xF1\xF2\xF0\xE5\xF7\xE0", 0x674318edfbbc2e56u},  // "Встреча" in Windows-1251
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Fnv1a(row.bytes), row.hash) << row.bytes;
    }
    static_assert(Fnv1a("a") == 0xaf63dc4c8601ec8cu, "the hash is worked out at compile time too");
}

}  // namespace
}  // namespace orvenda
