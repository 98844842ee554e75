#pragma once
// Tables of test cases: every row carries a `name`, which names it in ctest and in a failure.

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>

namespace orvenda::test {

// The test-name suffix of a row: its name with every character but letters and digits made '_',
// so the name is the same in every build.
struct RowName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        std::string name;
        for (const char ch : std::string_view(info.param.name)) {
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    }
};

// A failing row prints as its name, not as its bytes. A test file takes it in with
// `using test::PrintTo;` beside its row types.
template <class Row>
requires requires(const Row& row) {
    std::string_view(row.name);
}
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

}  // namespace orvenda::test
