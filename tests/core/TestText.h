#pragma once
// Small helpers the core tests share.

#include <iconv.h>

#include <optional>
#include <string>

#include "core/ConversionError.h"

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
