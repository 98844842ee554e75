#pragma once
// A failing comparison of two looks prints their three values.

#include <ostream>

#include "platform/TextAreaLook.h"

namespace orvenda {

inline void PrintTo(const TextAreaLook& look, std::ostream* os) {
    *os << "{" << look.color << ", " << look.fontColor << ", " << look.fontSize << "}";
}

}  // namespace orvenda
