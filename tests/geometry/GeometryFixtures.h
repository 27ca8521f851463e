// Geometry objects for the tests: a bathymetry written in the keyword layout,
// a domain file, and the geometry built on them with its grid and map.
#pragma once

#include "foundation/Runtime.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/GridFixtures.h"
#include "support/TestSupport.h"

#include <string>

namespace tidra::test {

// One domain block of a domain file.
inline std::string DomainBlock(const std::string& body) { return "<begindomain>\n" + body + "<enddomain>\n"; }

inline ModuleTime::DateTime GeometryTime() { return Date(2003, 6, 1); }

// Builds a geometry on a bathymetry file and a domain file written in the
// current directory; the caller's bathymetry hold is given up, so the
// geometry alone holds the bathymetry, grid and map.
inline ModuleGeometry::GeometryHandle BuildGeometry(const BathymetryFile& bathymetry, const std::string& domains,
                                                    const std::string& bathymetryName = "bathymetry.dat") {
    WriteFile("domain.dat", domains);
    ModuleBathymetry::BathymetryHandle b = LoadBathymetry(bathymetry, bathymetryName);
    // The caller's hold is given up also when the construction stops.
    ScopeExit release([&] { ModuleBathymetry::DeassociateObjBathymetry(b); });
    ModuleHorizontalGrid::HorizontalGridHandle grid = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle map = nullptr;
    ModuleGeometry::GeometryHandle geometry = nullptr;
    int stat = -1;
    ModuleGeometry::ConstructGeometry(geometry, geometry, b, grid, map, GeometryTime(), "domain.dat", &stat);
    EXPECT_EQ(stat, 0);
    return geometry;
}

// The water cells of the geometry's columns: layers KFloorZ..KUB at water points.
inline Array3D<int> WaterPoints3D(const ModuleGeometry::GeometryInstance& g) {
    Array3D<int> wp(BoundsOf(g.Size), 0);
    for (int j = g.WorkSize.JLB; j <= g.WorkSize.JUB; ++j)
        for (int i = g.WorkSize.ILB; i <= g.WorkSize.IUB; ++i)
            if (g.KFloorZ(i, j) != ModuleGeometry::NullInt)
                for (int k = g.KFloorZ(i, j); k <= g.WorkSize.KUB; ++k) wp(i, j, k) = 1;
    return wp;
}

inline Array2D<float> Surface(const ModuleGeometry::GeometryInstance& g, float eta) {
    return Array2D<float>(BoundsOf(Size2D{g.Size.ILB, g.Size.IUB, g.Size.JLB, g.Size.JUB}), eta);
}

// ---------------------------------------------------------------------------
// Water-point maps.

// A clock from GeometryTime() to a day later.
inline ModuleTime::ComputeTimeHandle BuildClock() {
    ModuleTime::ComputeTimeHandle clock = nullptr;
    int stat = -1;
    ModuleTime::StartComputeTime1(clock, clock, GeometryTime(), Date(2003, 6, 2), 60.0f, 1.0f, false, &stat);
    EXPECT_EQ(stat, 0);
    return clock;
}

// Three Cartesian layers of 1 m: a depth of 2.5 has its bottom in layer 1,
// 1.5 in layer 2 and 0.5 in layer 3 (the surface layer).
inline std::string ThreeLayers() {
    return DomainBlock("ID : 1\nTYPE : CARTESIAN\nLAYERS : 3\nLAYERTHICKNESS : 1 1 1\nDOMAINDEPTH : -99\n");
}

// Builds a water-point map on a geometry built from the files; the map alone
// holds the clock, the geometry and the geometry's bathymetry, grid and map.
inline ModuleMap::MapHandle BuildMap(const BathymetryFile& bathymetry, const std::string& domains = ThreeLayers()) {
    ModuleGeometry::GeometryHandle geometry = BuildGeometry(bathymetry, domains);
    ModuleTime::ComputeTimeHandle clock = BuildClock();
    ModuleBathymetry::BathymetryHandle b = geometry->ObjBathymetry;
    ModuleHorizontalGrid::HorizontalGridHandle grid = geometry->ObjHorizontalGrid;
    ModuleHorizontalMap::HorizontalMapHandle horizontalMap = geometry->ObjHorizontalMap;
    ModuleMap::MapHandle map = nullptr;
    int stat = -1;
    ModuleMap::ConstructMap(map, map, geometry, b, grid, horizontalMap, clock, &stat);
    EXPECT_EQ(stat, 0);
    ModuleGeometry::KillGeometry(geometry);
    ModuleTime::KillComputeTime(clock);
    return map;
}

}  // namespace tidra::test
