// The bathymetry read back: a file the bathymetry's writers wrote is read by
// the keyword reader, and every value the keyword layout holds must equal the
// object's it was written from.
#pragma once

#include "FuzzSupport.h"

#include "grid/Bathymetry.h"

#include <cmath>
#include <string>

namespace tidra::fuzz {

// NaN differs from itself, so without the second test a value that was written and read back as
// NaN would count as changed.
inline bool SameReal(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Reads path with STARTBATIM and compares it with b.
inline void CheckBathymetryReadBack(const ModuleBathymetry::BathymetryInstance& b, const std::string& path,
                                    std::string_view what) {
    namespace BAT = ModuleBathymetry;
    BAT::BathymetryHandle again = nullptr;
    // The guard frees the second object when a check below throws too, and does nothing if the
    // reader built none.
    tidra::ScopeExit drop([&] {
        if (again) BAT::KillBathymetry(again);
    });
    int stat = 0;
    try {
        BAT::STARTBATIM(again, again, path, std::nullopt, std::nullopt, &stat);
    } catch (const tidra::StopError& e) {
        // A stop is expected for arbitrary input but not here, where the file comes from the
        // writers, so it is turned into a failed check.
        Check(false, std::string(what) + ": the keyword reader refuses it: " + e.Text());
    }
    const BAT::BathymetryInstance& a = *again;
    const std::string w(what);
    const tidra::Size2D& s = b.WorkSize;
    // The sizes are compared first because the loops below index both objects with the bounds of
    // b.
    Check(a.WorkSize == s, w + ": another grid size");
    Check(a.CoordType == b.CoordType, w + ": another coordinate type");
    // The zone is compared only for type 2. For type 3 the value read must be 29 whatever b holds,
    // and for other types it is not looked at.
    if (b.CoordType == 2) Check(a.Zone == b.Zone, w + ": another zone");
    if (b.CoordType == 3) Check(a.Zone == 29, w + ": the military grid's zone is not 29");
    // The first entry fixes the element type of the list, and the braced ones after it convert to
    // that tuple.
    for (const auto& [x, y, name] : {std::tuple{a.OriginX, b.OriginX, "origin X"}, {a.OriginY, b.OriginY, "origin Y"},
                                     {a.GridAngle, b.GridAngle, "grid angle"}, {a.Latitude, b.Latitude, "latitude"},
                                     {a.Longitude, b.Longitude, "longitude"}})
        Check(SameReal(x, y), w + ": another " + name);
    for (int j = s.JLB; j <= s.JUB; ++j)
        for (int i = s.ILB; i <= s.IUB; ++i) {
            Check(SameReal(a.Bathymetry(i, j), b.Bathymetry(i, j)), w + ": another depth");
            // The test goes one way: a topography in b must come back, but one found only in a is
            // not reported.
            if (b.Topography.Allocated())
                Check(a.Topography.Allocated() && SameReal(a.Topography(i, j), b.Topography(i, j)),
                      w + ": another topography");
        }
    // XX and YY hold one value more than there are cells: columns 1 to 4 have XX(1) to XX(5).
    for (int j = s.JLB; j <= s.JUB + 1; ++j) Check(SameReal(a.XX(j), b.XX(j)), w + ": another XX");
    for (int i = s.ILB; i <= s.IUB + 1; ++i) Check(SameReal(a.YY(i), b.YY(i)), w + ": another YY");
}

}  // namespace tidra::fuzz
