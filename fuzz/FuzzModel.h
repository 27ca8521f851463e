// What the targets of the model readers share: a date, an input cut into the
// files it holds, and a small keyword bathymetry for the grid they need.
#pragma once

#include "foundation/Runtime.h"
#include "foundation/Time.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tidra::fuzz {

inline ModuleTime::DateTime FuzzDate(float y, float mo, float d, float h = 0, float mi = 0, float s = 0) {
    ModuleTime::DateTime t;
    t.Year = y;
    t.Month = mo;
    t.Day = d;
    t.Hour = h;
    t.Minute = mi;
    t.Second = s;
    return t;
}

// Cuts an input at lines "@@<NAME>@@": the bytes before the first marker go
// to the name first, those after a marker to the file that the marker names
// (one of names; an unknown marker stays in the text before it). A name
// given twice keeps the text after its last marker.
inline std::map<std::string, std::string> SplitFiles(std::string_view input, std::string_view first,
                                                     std::initializer_list<std::string_view> names) {
    std::map<std::string, std::string> files;
    std::string current(first);
    std::size_t start = 0;
    std::size_t at = 0;
    while (at <= input.size()) {
        std::size_t end = input.find('\n', at);
        const std::string_view line = input.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        for (std::string_view n : names)
            if (line.size() == n.size() + 4 && line.substr(0, 2) == "@@" && line.substr(2, n.size()) == n &&
                line.substr(2 + n.size()) == "@@") {
                files[current] = std::string(input.substr(start, at - start));
                current = std::string(n);
                start = end == std::string_view::npos ? input.size() : end + 1;
                break;
            }
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    files[current] = std::string(input.substr(start));
    return files;
}

// A keyword bathymetry of rows x cols cells 100 m by 50 m, depths row by row
// (-99 is land).
inline std::string BathymetryText(int rows, int cols, const std::vector<float>& depths) {
    std::ostringstream s;
    s << "Fuzz bathymetry\n\nILB_IUB    : 1 " << rows << "\nJLB_JUB    : 1 " << cols
      << "\nCOORD_TIP  : 5\nORIGIN     : 0 0\nGRID_ANGLE : 0\nLATITUDE   : 38.5\nLONGITUDE  : -9.25\n\n"
         "<BeginBathymetry>\n";
    for (float d : depths) s << d << "\n";
    s << "<EndBathymetry>\n<BeginXX>\n";
    for (int j = 0; j <= cols; ++j) s << 100 * j << "\n";
    s << "<EndXX>\n<BeginYY>\n";
    for (int i = 0; i <= rows; ++i) s << 50 * i << "\n";
    s << "<EndYY>\n";
    return s.str();
}

// Runs body; with TIDRA_FUZZ_SHOW set in the environment, a stop's text is
// shown on the standard error first (to see where a seed ends).
inline void ShowStop(const std::function<void()>& body) {
    static const bool show = std::getenv("TIDRA_FUZZ_SHOW") != nullptr;
    try {
        body();
    } catch (const tidra::StopError& e) {
        if (show) std::fprintf(stderr, "stop: %s %s\n", e.Text().c_str(), e.Reported().c_str());
        throw;
    }
    if (show) std::fprintf(stderr, "no stop\n");
}

}  // namespace tidra::fuzz
