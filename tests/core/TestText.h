#pragma once
// Small helpers the core tests share.

#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/ConversionError.h"
#include "core/EventRecord.h"

namespace orvenda::test {

// The Windows-1251 bytes of a UTF-8 text, converted by the C library, not by our own code.
inline std::string Cp1251(const std::string& utf8) {
    iconv_t cd = iconv_open("CP1251", "UTF-8");
    std::string in = utf8;
    std::string out(in.size(), '\0');
    char* src = in.data();
    char* dst = out.data();
    std::size_t srcLeft = in.size(), dstLeft = out.size();
    iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    out.resize(out.size() - dstLeft);
    return out;
}

// A record laid out as the editor lays it out: "DD.MM.YYYY", five blanks, "HH:MM", five blanks,
// the theme, the separator and the content. Built by hand, so the tests do not lean on the code
// they test.
inline EventRecord RecordAt(std::string_view date, std::string_view time,
                            std::string_view theme = "T", std::string_view content = "") {
    std::string r;
    r.append(date).append("     ").append(time).append("     ").append(theme);
    return r.append("$$").append(content);
}

// Runs f and gives the message of the ConversionError it throws, or nothing when it succeeds;
// whatever f changed stays as it left it.
template <class F>
std::optional<std::string> FailureOf(F&& f) {
    try {
        f();
    } catch (const ConversionError& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

}  // namespace orvenda::test
