// The residual fields: time-weighted means of the step's fields over the
// water columns of the basin.
#include "HydrodynamicBasin.h"

#include "hydrodynamics/HydrodynamicOutput.h"

#include <gtest/gtest.h>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

class ModuleHydrodynamicResidual : public HydrodynamicBasinTest {
protected:
    // One step of duration dt whose fields all hold value.
    void Step(float dt, float value) {
        HydrodynamicObject& h = H();
        h.WaterLevelTimeIncrement = dt;
        h.WaterLevel.Fill(value);
        for (auto* a : {&h.VelocityU, &h.VelocityV, &h.VelocityWFlux}) a->Fill(value);
        h.WaterFluxX.Fill(value * 100.0);  // faces 100 m wide
        h.WaterFluxY.Fill(value * 100.0);
        ComputeResidual(h);
    }
};

TEST_F(ModuleHydrodynamicResidual, MeansWeightedByStepDuration) {
    Build({.Layers = 2, .Options = "RESIDUAL : 1\n"});
    HydrodynamicObject& h = H();
    LockViews();
    h.ResidualFluxX.Fill(-5.0);  // start values the step must leave outside the columns
    h.ResidualWaterLevel.Fill(-5.0f);
    h.ResidualVelocityW.Fill(-5.0f);
    Step(10.0f, 1.0f);
    EXPECT_EQ(h.ResidualWaterLevel(2, 2), 1.0f);  // the first step gives its own values
    Step(30.0f, 2.0f);
    EXPECT_EQ(h.ResidualTime, 40.0f);
    const Size3D& w = h.WorkSize;
    for (int k = 1; k <= 2; ++k) {
        EXPECT_FLOAT_EQ(h.ResidualVelocityU(2, 3, k), 1.75f);
        EXPECT_FLOAT_EQ(h.ResidualVelocityW(3, 2, k), 1.75f);
        EXPECT_DOUBLE_EQ(h.ResidualFluxY(2, 2, k), 1.75);  // per unit face width
        EXPECT_FLOAT_EQ(h.ResidualDistance3(2, 2, k), h.ExternalGeometry.CellThickness(2, 2, k));
    }
    EXPECT_FLOAT_EQ(h.ResidualWaterLevel(2, 2), 1.75f);
    // Land columns and the face past the last column keep their start values.
    EXPECT_EQ(h.ResidualWaterLevel(1, 1), -5.0f);
    EXPECT_EQ(h.ResidualFluxX(2, w.JUB + 1, 1), -5.0);
    EXPECT_EQ(h.ResidualFluxX(1, 2, 1), -5.0);
    EXPECT_EQ(h.ResidualVelocityW(2, 2, w.KUB + 1), -5.0f);  // the interface above the top layer
}

TEST_F(ModuleHydrodynamicResidual, CellsBelowTheBottomLayerKeepTheirStartValues) {
    // Two Cartesian layers of 1 m: the shallow column (2..3, 3) has only the top layer.
    const float L = -99.0f;
    Build({.Layers = 2,
           .Depths = {L, L, L, L, L,  //
                      L, 2, 0.5f, 2, L,  //
                      L, 2, 0.5f, 2, L,  //
                      L, L, L, L, L},
           .Options = "RESIDUAL : 1\n",
           .Domain = DomainBlock("ID : 1\nTYPE : CARTESIAN\nLAYERS : 2\nLAYERTHICKNESS : 1 1\nDOMAINDEPTH : -99\n")});
    HydrodynamicObject& h = H();
    LockViews();
    ASSERT_EQ(h.ExternalGeometry.KFloorZ(2, 3), 2);
    ASSERT_EQ(h.ExternalGeometry.KFloorZ(2, 2), 1);
    h.ResidualVelocityU.Fill(-5.0f);
    h.ResidualFluxY.Fill(-5.0);
    Step(10.0f, 1.0f);
    Step(30.0f, 2.0f);
    EXPECT_EQ(h.ResidualVelocityU(2, 3, 1), -5.0f);
    EXPECT_EQ(h.ResidualFluxY(3, 3, 1), -5.0);
    EXPECT_FLOAT_EQ(h.ResidualVelocityU(2, 3, 2), 1.75f);
    EXPECT_FLOAT_EQ(h.ResidualVelocityU(2, 2, 1), 1.75f);
    EXPECT_DOUBLE_EQ(h.ResidualFluxY(3, 3, 2), 1.75);
}

TEST_F(ModuleHydrodynamicResidual, WithoutResidualOnlyTheTimeGrows) {
    Build({});
    HydrodynamicObject& h = H();
    LockViews();
    h.ResidualTime = 0.0f;
    Step(10.0f, 1.0f);
    Step(30.0f, 2.0f);
    EXPECT_EQ(h.ResidualTime, 40.0f);
    EXPECT_EQ(h.ResidualWaterLevel.Size(), 0u);
}

}  // namespace
