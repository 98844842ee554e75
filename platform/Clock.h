#pragma once
// Nothing reads the clock directly: windows get a clock function, so tests set "now".

#include <functional>

#include "core/Moment.h"

namespace orvenda {

using ClockFn = std::function<Moment()>;

// The local wall clock as a Moment.
Moment SystemNow();

}  // namespace orvenda
