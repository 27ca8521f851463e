// A basin for the column-turbulence wrapper: a grid of rows x 5 columns of
// four Cartesian layers of 1 m (or any other) on a clock, with the grid modules, the maps
// and the geometry, the recording fakes of the surface and the bottom, the
// closure's parameter file and "nomfich.dat".
//
// The 5 x 5 basin (i rows, j columns; depth, - land):
//   i=1:  -    2.5  -    -    -       (1,2) boundary, west side
//   i=2:  -    3.5  2.5  1.5  -       (2,3) its surface cell closed
//   i=3:  3.5  3.5  0.5  2.5  -       (3,1) boundary, south side; (3,3) kb = KUB
//   i=4:  -    2.5  3.5  1.5  1.5     (4,5) boundary, north side
//   i=5:  -    -    -    1.5  1.5     (5,4) boundary, east side; (5,5) a corner
#pragma once

#include "turbulence/TurbGOTM.h"

#include "fakes/FakeLog.h"
#include "fakes/ModuleBottom/BottomFake.h"
#include "fakes/ModuleSurface/SurfaceFake.h"
#include "geometry/GeometryFixtures.h"
#include "turbulence/GOTMFixture.h"

#include <string>
#include <vector>

namespace tidra::test {

namespace TG = ModuleTurbGOTM;

inline std::string FourLayers() {
    return DomainBlock("ID : 1\nTYPE : CARTESIAN\nLAYERS : 4\nLAYERTHICKNESS : 1 1 1 1\nDOMAINDEPTH : -99\n");
}

// The 5 x 5 basin above, or rows x 5 of water 2.5 deep inside a land ring.
inline BathymetryFile TurbulenceBasin(int rows = 5) {
    if (rows == 5)
        return BathymetryFile::Regular(5, 5, {-99, 2.5f, -99, -99, -99,  //
                                              -99, 3.5f, 2.5f, 1.5f, -99,  //
                                              3.5f, 3.5f, 0.5f, 2.5f, -99,  //
                                              -99, 2.5f, 3.5f, 1.5f, 1.5f,  //
                                              -99, -99, -99, 1.5f, 1.5f});
    std::vector<float> depths;
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= 5; ++j) depths.push_back(i == 1 || i == rows || j == 1 || j == 5 ? -99.0f : 2.5f);
    return BathymetryFile::Regular(rows, 5, depths);
}

// The namelist of the tests: k-epsilon with internal-wave mixing on.
inline std::string TurbulenceNamelist() {
    return NamelistText({{"iw", "IW_MODEL=2\n  ALPHA=0.3"}});
}

// The grid modules, held by the test, and the surface and bottom fakes.
class TurbGOTMBasin {
public:
    // The 5 x 5 basin (its closed column among it), or rows x 5.
    explicit TurbGOTMBasin(int rows = 5, const ModuleTime::DateTime& begin = Date(2003, 6, 1, 12))
        : TurbGOTMBasin(TurbulenceBasin(rows), FourLayers(), begin) {
        if (rows == 5) Map->OpenPoints3D(2, 3, Geometry->WorkSize.KUB) = 0;
    }
    // Any bathymetry and domains, every water cell open.
    TurbGOTMBasin(const BathymetryFile& bathymetry, const std::string& domains, const ModuleTime::DateTime& begin) {
        Geometry = BuildGeometry(bathymetry, domains);
        int stat = -1;
        ModuleTime::StartComputeTime1(Clock, Clock, begin, ModuleTime::TimePlusSeconds(begin, 86400.0f), 60.0f, 1.0f,
                                      false, &stat);
        Bathymetry = Geometry->ObjBathymetry;
        Grid = Geometry->ObjHorizontalGrid;
        HorizontalMap = Geometry->ObjHorizontalMap;
        ModuleMap::ConstructMap(Map, Map, Geometry, Bathymetry, Grid, HorizontalMap, Clock, &stat);
        const Array3D<int> water = WaterPoints3D(*Geometry);
        ModuleGeometry::ComputeInitialGeometry(Geometry, water, tidra::test::Surface(*Geometry, 0.0f), false,
                                               GeometryTime(), &stat);
        Map->OpenPoints3D = water;
        Surface = ModuleSurface::fake::Make(Geometry->Size);
        Surface->Rugosity = 0.02f;
        ModuleBottom::Construct_Bottom(Bottom, Bottom, Map, Bathymetry, Grid, Geometry, Clock, HorizontalMap, &stat);
        Bottom->Rugosity = 0.004f;
        for (int j = Geometry->Size.JLB; j <= Geometry->Size.JUB; ++j)
            for (int i = Geometry->Size.ILB; i <= Geometry->Size.IUB; ++i)
                Bottom->ShearVelocity(i, j) = 0.004f + 0.001f * static_cast<float>(i) + 0.0005f * static_cast<float>(j);
        ModuleSurface::fake::Reset();
        ModuleBottom::fake::Reset();
    }
    ~TurbGOTMBasin() {
        if (Turb) {
            Turb->Header = InstanceHeader{};
            Turb->Header.Users = 1;
            TG::KillTurbGOTM(Turb);
        }
        ModuleSurface::fake::FailWith().clear();
        ModuleBottom::fake::FailWith().clear();
        ModuleBottom::KillBottom(Bottom);
        ModuleSurface::KillSurface(Surface);
        ModuleMap::KillMap(Map);
        ModuleGeometry::KillGeometry(Geometry);
        ModuleTime::KillComputeTime(Clock);
    }
    TurbGOTMBasin(const TurbGOTMBasin&) = delete;
    TurbGOTMBasin& operator=(const TurbGOTMBasin&) = delete;

    // Writes the parameter file and "nomfich.dat" (TURB_INI only when initial is given).
    static void WriteFiles(const std::string& initial = "", const std::string& final = "turb.fin") {
        WriteFile("gotmturb.inp", TurbulenceNamelist());
        std::string list = "TURB_GOTM : gotmturb.inp\n";
        if (!initial.empty()) list += "TURB_INI : " + initial + "\n";
        if (!final.empty()) list += "TURB_FIN : " + final + "\n";
        WriteFile("nomfich.dat", list);
    }

    int Start(bool continuous = false) {
        int stat = -1;
        TG::StartTurbGOTM(Turb, Turb, Clock, Bathymetry, Map, HorizontalMap, Grid, Geometry, Surface, Bottom,
                          continuous, &stat);
        return stat;
    }

    const Size3D& Size() const { return Geometry->Size; }
    const Size3D& WorkSize() const { return Geometry->WorkSize; }

    ModuleTime::ComputeTimeHandle Clock = nullptr;
    ModuleBathymetry::BathymetryHandle Bathymetry = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle Grid = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle HorizontalMap = nullptr;
    ModuleGeometry::GeometryHandle Geometry = nullptr;
    ModuleMap::MapHandle Map = nullptr;
    ModuleSurface::SurfaceHandle Surface = nullptr;
    ModuleBottom::BottomHandle Bottom = nullptr;
    TG::TurbGOTMHandle Turb = nullptr;
};

}  // namespace tidra::test
