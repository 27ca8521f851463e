// A 3-D model grid for the targets of the model modules: the bathymetry (a
// keyword file written to the scratch directory), its horizontal grid and map,
// the geometry of a domain file and the water-point map on a clock. The map
// alone holds them all; the clock is the grid's too.
#pragma once

#include "FuzzModel.h"
#include "FuzzSupport.h"

#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/Bathymetry.h"

#include <string>

namespace tidra::fuzz {

// Three Cartesian layers of 1 m.
inline std::string ThreeLayers() {
    return "<begindomain>\nID : 1\nTYPE : CARTESIAN\nLAYERS : 3\nLAYERTHICKNESS : 1 1 1\nDOMAINDEPTH : -99\n"
           "<enddomain>\n";
}

class ModelGrid {
public:
    // The initial geometry is computed for a flat surface when initial is set.
    ModelGrid(const std::string& bathymetry, const std::string& domains, const ModuleTime::DateTime& begin,
              const ModuleTime::DateTime& end, float dt, bool initial = false) {
        const std::string grid = WriteInput("bathymetry.dat", bathymetry);
        const std::string domain = WriteInput("domain.dat", domains);
        int stat = 0;
        ModuleBathymetry::BathymetryHandle b = nullptr;
        ModuleBathymetry::STARTBATIM(b, b, grid, std::nullopt, std::nullopt, &stat);
        tidra::ScopeExit dropBathymetry([&] { ModuleBathymetry::DeassociateObjBathymetry(b); });
        ModuleHorizontalGrid::HorizontalGridHandle horizontalGrid = nullptr;
        ModuleHorizontalMap::HorizontalMapHandle horizontalMap = nullptr;
        ModuleGeometry::GeometryHandle geometry = nullptr;
        ModuleGeometry::ConstructGeometry(geometry, geometry, b, horizontalGrid, horizontalMap, begin, domain, &stat);
        tidra::ScopeExit dropGeometry([&] { ModuleGeometry::KillGeometry(geometry); });
        ModuleTime::StartComputeTime1(Clock, Clock, begin, end, dt, 1.0f, false, &stat);
        ModuleMap::ConstructMap(Map, Map, geometry, b, horizontalGrid, horizontalMap, Clock, &stat);
        if (!initial) return;
        const ModuleGeometry::GeometryInstance& g = *geometry;
        tidra::Array3D<int> water(tidra::BoundsOf(g.Size), 0);
        for (int j = g.WorkSize.JLB; j <= g.WorkSize.JUB; ++j)
            for (int i = g.WorkSize.ILB; i <= g.WorkSize.IUB; ++i)
                if (g.KFloorZ(i, j) != ModuleGeometry::NullInt)
                    for (int k = g.KFloorZ(i, j); k <= g.WorkSize.KUB; ++k) water(i, j, k) = 1;
        const tidra::Array2D<float> surface(tidra::BoundsOf(Size2D()), 0.0f);
        ModuleGeometry::ComputeInitialGeometry(geometry, water, surface, false, begin, &stat);
    }
    ~ModelGrid() {
        if (Map) {
            for (const tidra::InstanceHeader* h : {&Map->Header, &Map->ObjGeometry->Header,
                                                   &Map->ObjHorizontalGrid->Header, &Map->ObjHorizontalMap->Header})
                CheckIdle(h, "the grid modules after the input");
            Release("killing the map", [&] { ModuleMap::KillMap(Map); });
        }
        if (Clock) Release("killing the clock", [&] { ModuleTime::KillComputeTime(Clock); });
    }
    ModelGrid(const ModelGrid&) = delete;
    ModelGrid& operator=(const ModelGrid&) = delete;

    tidra::Size2D Size2D() const {
        const tidra::Size3D& s = Map->ObjGeometry->Size;
        return {s.ILB, s.IUB, s.JLB, s.JUB};
    }

    ModuleMap::MapHandle Map = nullptr;
    ModuleTime::ComputeTimeHandle Clock = nullptr;
};

}  // namespace tidra::fuzz
