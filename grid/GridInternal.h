// The quiet release of a bathymetry while a stop unwinds a construction,
// shared by the grid modules.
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
