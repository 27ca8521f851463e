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

// An object read from an older layout, made ready to be written again in the
// keyword layout: the older layouts' coordinate type 0 (grid coordinates)
// becomes 5, the keyword layout's code for the same grid, while 1 to 6 stay;
// any other code describes no grid and is refused as the keyword reader
// refuses it. A depth, grid line or georeference value that is not a finite
// number has no text in the keyword layout: it is refused with its name.
// Either refusal comes before a file is written that the keyword reader
// would not take. A comment the keyword reader would not pass over as a head
// line is put in double quotes.
void ToKeywordLayout(BathymetryInstance& b);

}  // namespace ModuleBathymetry
