// How a test names a date in its failure messages.
#pragma once

#include "foundation/Time.h"

#include <ostream>

namespace ModuleTime {
inline void PrintTo(const DateTime& t, std::ostream* os) {
    *os << t.Year << "-" << t.Month << "-" << t.Day << " " << t.Hour << ":" << t.Minute << ":" << t.Second;
}
}  // namespace ModuleTime
