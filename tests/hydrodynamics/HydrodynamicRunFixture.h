// A hydrodynamic record joined to a real grid, horizontal map, geometry, 3-D
// map and clock over a small bathymetry, with its state arrays allocated: the
// starting-state and final-state tests work on it.
#pragma once

#include "hydrodynamics/Hydrodynamic.h"

#include "geometry/GeometryFixtures.h"
#include "support/TestSupport.h"

namespace tidra::test {

class HydrodynamicRunTest : public TempDirTest {
protected:
    static constexpr float D = 2.5f;
    static constexpr float M = 1.5f;
    static constexpr float L = -99.0f;

    void SetUp() override {
        TempDirTest::SetUp();
        // Rows i = 1..3, columns j = 1..3.
        map = BuildMap(BathymetryFile::Regular(3, 3, {D, M, L,  //
                                                      D, D, L,  //
                                                      L, L, L}));
        ASSERT_NE(map, nullptr);
        Hydro.BathymetryID = map->ObjBathymetry;
        Hydro.HorizontalGridID = map->ObjHorizontalGrid;
        Hydro.HorizontalMapID = map->ObjHorizontalMap;
        Hydro.GeometryID = map->ObjGeometry;
        Hydro.MapID = map;
        Hydro.Size = map->ObjGeometry->Size;
        Hydro.WorkSize = map->ObjGeometry->WorkSize;
        Hydro.DISCRETIZATION = 2.0f;
        Hydro.CurrentTime = GeometryTime();
        Clock(GeometryTime());
        ModuleHydrodynamic::AllocateVariables(Hydro);
    }
    void TearDown() override {
        // The open boundary of the recording fake, when a test made one.
        if (ModuleOpenBoundary::OpenBoundaryHandle o = Hydro.OpenBoundaryID)
            for (int n = o->Header.Users; n > 0; --n) {
                ModuleOpenBoundary::OpenBoundaryHandle holder = o;
                ModuleOpenBoundary::KillOpenBoundary(holder);
            }
        if (Hydro.TimeID) ModuleTime::KillComputeTime(Hydro.TimeID);
        ModuleMap::KillMap(map);
        TempDirTest::TearDown();
    }
    // The record's clock, beginning at begin.
    void Clock(const ModuleTime::DateTime& begin) {
        if (Hydro.TimeID) ModuleTime::KillComputeTime(Hydro.TimeID);
        int stat = -1;
        ModuleTime::StartComputeTime1(Hydro.TimeID, Hydro.TimeID, begin, Date(2003, 6, 3), 60.0f, 1.0f, false,
                                      &stat);
        ASSERT_EQ(stat, SUCCESS_);
    }
    std::vector<int> Readers() const {
        return {map->ObjHorizontalGrid->Header.Readers, map->ObjHorizontalMap->Header.Readers,
                map->ObjGeometry->Header.Readers, map->Header.Readers};
    }

    ModuleMap::MapHandle map = nullptr;
    ModuleHydrodynamic::HydrodynamicObject Hydro;
};

}  // namespace tidra::test
