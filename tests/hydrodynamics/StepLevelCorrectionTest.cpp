// The correction of the solved water level.
#include "StepLevelFixture.h"

#include <gtest/gtest.h>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

class ModuleHydrodynamicLevelCorrection : public StepLevelTest {
protected:
    float HalfMinColumn() {
        float minColumn = 0.0f;
        int stat = -1;
        ModuleGeometry::GetGeometryMinWaterColumn(H().GeometryID, minColumn, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        return static_cast<float>(0.5 * minColumn);
    }
};

TEST_F(ModuleHydrodynamicLevelCorrection, RaisesShallowColumnsAndCountsTheVolume) {
    Prepare({"######", "#....#", "#....#", "######"});
    HydrodynamicObject& h = H();
    const double half = HalfMinColumn();
    const float atLimit = static_cast<float>(half - 10.0);
    h.WaterLevel(2, 2) = atLimit;                 // exactly the limit: kept
    h.WaterLevel(2, 3) = atLimit - 0.25f;         // below: raised, deficit counted
    h.WaterLevel(3, 3) = 0.1f;                    // deep enough
    h.WaterLevel(1, 1) = -50.0f;                  // land: never corrected
    h.VolumeCreated(2, 3) = 1.0f;
    const int readers = h.BathymetryID->Header.Readers;
    WaterLevelCorrection(h);
    EXPECT_EQ(h.BathymetryID->Header.Readers, readers);  // the depths are given back
    EXPECT_EQ(h.WaterLevel(2, 2), atLimit);
    EXPECT_EQ(h.VolumeCreated(2, 2), 0.0f);
    EXPECT_EQ(h.WaterLevel(2, 3), atLimit);
    const double deficit = half - (static_cast<double>(atLimit - 0.25f) + 10.0);
    EXPECT_EQ(h.VolumeCreated(2, 3), static_cast<float>(1.0 + deficit * Area(2, 3)));
    EXPECT_EQ(h.WaterLevel(3, 3), 0.1f);
    EXPECT_EQ(h.WaterLevel(1, 1), -50.0f);

    // With CORRECT_WATERLEVEL a level below MIN_WATERLEVEL + half is raised,
    // however deep the column, and no volume is counted.
    h.CORRECT_WATERLEVEL = true;
    h.MIN_WATERLEVEL = 0.3f;
    WaterLevelCorrection(h);
    EXPECT_EQ(h.WaterLevel(3, 3), static_cast<float>(0.3f + half));
    EXPECT_EQ(h.VolumeCreated(3, 3), 0.0f);
    EXPECT_EQ(h.WaterLevel(1, 1), -50.0f);
}

TEST_F(ModuleHydrodynamicLevelCorrection, FailedCallsStop) {
    Prepare({"######", "#....#", "#....#", "######"});
    HydrodynamicObject& h = H();
    ModuleBathymetry::Write_Lock(h.BathymetryID);
    EXPECT_STOP(WaterLevelCorrection(h), "WaterLevelCorrection - ModuleHydrodynamic - ERR01");
    ModuleBathymetry::Write_Unlock(h.BathymetryID);

    // The geometry answers as a write-locked instance; the bathymetry view
    // taken before is given back as the stop unwinds.
    const int readers = h.BathymetryID->Header.Readers;
    h.GeometryID->Header.WriteLock = true;
    EXPECT_STOP(WaterLevelCorrection(h), "WaterLevelCorrection - ModuleHydrodynamic - ERR02");
    h.GeometryID->Header.WriteLock = false;
    EXPECT_EQ(h.BathymetryID->Header.Readers, readers);
}

}  // namespace
