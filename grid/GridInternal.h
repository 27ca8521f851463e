// The quiet release of a bathymetry while a stop unwinds a construction,
// shared by the grid modules, and what the bathymetry's readers share.
#pragma once

#include "grid/Bathymetry.h"

namespace tidra::grid_detail {

// The kill step of a bathymetry holder, done quietly while a stop unwinds:
// the last user destroys it when nothing holds a lock on it; otherwise one
// user less. The handle is cleared. Nothing here stops.
inline void ReleaseBathymetryQuietly(ModuleBathymetry::BathymetryHandle& b) noexcept {
    ReleaseQuietly(b, [](ModuleBathymetry::BathymetryHandle& h, int*) { ModuleBathymetry::KillBathymetry(h); });
}

}  // namespace tidra::grid_detail

namespace ModuleBathymetry {

// The keyword reader's refusal of a COORD_TIP outside 1 to 6: its notice on
// the console, then its stop.
[[noreturn]] void RefuseCoordType(const std::string& path, int coordType);

// The coordinate type of an object read from an older layout, as the keyword
// layout writes it: the older layouts' 0 (grid coordinates) becomes 5, the
// keyword layout's code for the same grid; 1 to 6 stay. Any other code
// describes no grid: it is refused as the keyword reader refuses it, before
// a file is written that the keyword reader would not take.
void KeywordCoordType(BathymetryInstance& b);

}  // namespace ModuleBathymetry
