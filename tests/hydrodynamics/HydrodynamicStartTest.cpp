// The starting state of a hydrodynamic record: the geometry and compute faces
// that follow a water level, and the previous-step copies of a cold start.
#include "HydrodynamicRunFixture.h"

#include <gtest/gtest.h>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

class ModuleHydrodynamicStart : public HydrodynamicRunTest {
protected:
    // The depth of the free surface over a cell as the geometry holds it.
    float SurfaceDepth(int i, int j) { return map->ObjGeometry->SZZ(i, j, Hydro.WorkSize.KUB); }
    float WaterColumn(int i, int j) { return map->ObjGeometry->WaterColumnCell(i, j); }
};

TEST_F(ModuleHydrodynamicStart, InitialGeometryFollowsTheLevelGiven) {
    Hydro.CurrentTime = Date(2003, 6, 1, 6, 0, 0);
    Hydro.WaterLevel.Fill(0.25f);
    const std::vector<int> before = Readers();
    Initial_Geometry(Hydro);
    EXPECT_FLOAT_EQ(WaterColumn(1, 1), D + 0.25f);
    EXPECT_FLOAT_EQ(SurfaceDepth(1, 1), -0.25f);
    EXPECT_EQ(map->ObjGeometry->ActualTime, Hydro.CurrentTime);
    EXPECT_EQ(map->LastUpdate, Hydro.CurrentTime);
    EXPECT_EQ(Readers(), before);

    // A level of its own: the record's level is not read.
    Array2D<float> level(Hydro.WaterLevel.GetBounds(), -0.5f);
    Hydro.CurrentTime = Date(2003, 6, 1, 7, 0, 0);
    Initial_Geometry(Hydro, View2D4(level));
    EXPECT_FLOAT_EQ(WaterColumn(1, 1), D - 0.5f);
    EXPECT_FLOAT_EQ(WaterColumn(1, 2), M - 0.5f);
    EXPECT_EQ(map->LastUpdate, Hydro.CurrentTime);
    EXPECT_EQ(Hydro.WaterLevel(1, 1), 0.25f);
    EXPECT_EQ(Readers(), before);
}

TEST_F(ModuleHydrodynamicStart, InitialGeometryStops) {
    Hydro.WaterLevel.Fill(0.0f);
    map->Header.WriteLock = true;
    EXPECT_STOP(Initial_Geometry(Hydro), "Sub. Initial_Geometry - ModuleHydrodynamic - ERR01.");
    map->Header.WriteLock = false;

    // A geometry view held elsewhere: the geometry is not idle.
    ModuleGeometry::View2DReal4 column;
    ModuleGeometry::GetGeometryWaterColumn(map->ObjGeometry, &column);
    EXPECT_STOP(Initial_Geometry(Hydro), "Subroutine Initial_Geometry; Module ModuleHydrodynamic. ERR02");
    EXPECT_EQ(map->Header.Readers, 0);  // the water points were given back as the stop unwound
    ModuleGeometry::UngetGeometry2Dreal4(map->ObjGeometry, column);

    // A map view held elsewhere: the faces cannot be updated.
    ModuleMap::MapView points;
    ModuleMap::GetOpenPoints3D(map, points);
    EXPECT_STOP(Initial_Geometry(Hydro), "Subroutine Initial_Geometry; module ModuleHydrodynamic. ERR004.");
    EXPECT_EQ(map->Header.Readers, 1);
    ModuleMap::UngetMap3D(map, points);
}

TEST_F(ModuleHydrodynamicStart, InitialOldStateCopiesTheWholeArrays) {
    const Size3D& s = Hydro.Size;
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) {
                Hydro.VelocityU(i, j, k) = static_cast<float>(i + 10 * j + 100 * k);
                Hydro.VelocityV(i, j, k) = -static_cast<float>(i + 10 * j + 100 * k);
                if (k == s.KLB) Hydro.WaterLevel(i, j) = static_cast<float>(i - j);
            }
    InitialOldState(Hydro);
    EXPECT_EQ(Hydro.WaterLevelOld.GetBounds(), Hydro.WaterLevel.GetBounds());
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) {
                ASSERT_EQ(Hydro.VelocityUOld(i, j, k), Hydro.VelocityU(i, j, k));
                ASSERT_EQ(Hydro.VelocityVOld(i, j, k), Hydro.VelocityV(i, j, k));
                ASSERT_EQ(Hydro.WaterLevelOld(i, j), Hydro.WaterLevel(i, j));
            }
}

}  // namespace
