// Helpers shared by the grid modules for undoing what a construction took when
// a stop unwinds it. Nothing here stops or throws.
#pragma once

#include "grid/Bathymetry.h"

namespace tidra::grid_detail {

// Drops one read lock without the checks of Read_Unlock.
inline void DropReadLockQuietly(InstanceHeader& header) {
    if (!header.ReadLock || header.WriteLock) return;
    if (--header.Readers <= 0) {
        header.Readers = 0;
        header.ReadLock = false;
    }
}

// Gives up a holder's use of a bathymetry; the last user destroys it when
// nothing holds a lock on it.
inline void ReleaseBathymetryQuietly(ModuleBathymetry::BathymetryHandle& b) {
    if (!b) return;
    if (b->Header.Users == 1 && !b->Header.ReadLock && !b->Header.WriteLock) {
        int stat = 0;
        ModuleBathymetry::DeassociateObjBathymetry(b, &stat);
    } else {
        --b->Header.Users;
    }
    b = nullptr;
}

}  // namespace tidra::grid_detail
