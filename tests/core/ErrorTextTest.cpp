/*
 * Checks which last characters make ErrorBoxText add a full stop to a message.
 */
#include "core/ErrorText.h"

#include <gtest/gtest.h>

#include <string>

namespace orvenda {
namespace {

struct BoxCase {
    const char* name;
    std::string message;
    std::string shown;
};

// The last byte must be compared unsigned: 0xE0 is 224 and sorts after the full stop, 46, while as
// a signed char it would be -32 and get no stop. An empty message has no last byte and comes back
// empty.
TEST(ErrorBoxText, AddsAFullStopAfterCharactersSortingAfterIt) {
    const BoxCase cases[] = {
        {"empty stays empty", "", ""},
        {"letter", "'x' is not a valid date", "'x' is not a valid date."},
        {"digit", "code 5", "code 5."},
        {"slash sorts after the full stop", "a/", "a/."},
        {"full stop itself", "Done.", "Done."},
        {"hyphen sorts before", "a-", "a-"},
        {"closing quote sorts before", "'abc'", "'abc'"},
        {"exclamation sorts before", "Stop!", "Stop!"},
        {"space sorts before", "trailing ", "trailing "},
        {"Cyrillic letter is a high byte", "\xCE\xF8\xE8\xE1\xEA\xE0", "\xCE\xF8\xE8\xE1\xEA\xE0."},
        {"only the last byte counts", "x.y", "x.y."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorBoxText(c.message), c.shown) << c.name;
    }
}

}  // namespace
}  // namespace orvenda
