// The vertical update: the vertical water flux by continuity, its closing at
// the open boundary, the flux velocity and the vertical velocity.
#include "StepSchemeFixture.h"

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

class ModuleHydrodynamicVerticalFlow : public StepRecordTest {};

TEST_F(ModuleHydrodynamicVerticalFlow, ContinuitySumsUpwardAndTakesTheVolumeChangeInIterationTwo) {
    Make(2, 2, 2);
    h.WaterFluxZ(1, 1, 1) = 0.5;  // the bottom value is kept and carried up
    for (int k = 1; k <= 2; ++k) h.WaterFluxX(1, 2, k) = 3.0;
    h.DischargeFlow(1, 1, 2) = 2.0;
    volZ(1, 1, 1) += 600.0;  // gains 10 m3/s over the 60 s step
    // Column (2, 1) closed on every side; a discharge in the land cell (2, 2).
    for (int k = 1; k <= 2; ++k) cfV(2, 1, k) = cfU(2, 2, k) = 0;
    h.WaterFluxZ(2, 1, 1) = 0.25;
    wp(2, 2, 1) = 0;
    h.DischargeFlow(2, 2, 1) = 5.0;

    Modify_VerticalWaterFlow(h, 1);
    EXPECT_EQ(h.WaterFluxZ(1, 1, 2), -2.5);
    EXPECT_EQ(h.WaterFluxZ(1, 1, 3), -3.5);
    EXPECT_EQ(h.WaterFluxZ(1, 2, 3), 6.0);
    EXPECT_EQ(h.WaterFluxZ(2, 1, 2), 0.25);
    EXPECT_EQ(h.WaterFluxZ(2, 1, 3), 0.25);
    EXPECT_EQ(h.WaterFluxZ(2, 2, 2), 0.0);
    EXPECT_EQ(h.WaterFluxZ(1, 1, 1), 0.5);

    Modify_VerticalWaterFlow(h, 2);
    EXPECT_EQ(h.WaterFluxZ(1, 1, 2), -12.5);
    EXPECT_EQ(h.WaterFluxZ(1, 1, 3), -13.5);
    EXPECT_EQ(h.WaterFluxZ(1, 2, 3), 6.0);
}

TEST_F(ModuleHydrodynamicVerticalFlow, BadIterationAndSilentClockStop) {
    Make(1, 1, 1);
    h.WaterFluxZ(1, 1, 2) = 9.0;
    EXPECT_STOP(Modify_VerticalWaterFlow(h, 3), "Subroutine Modify_VerticalWaterFlow; Module ModuleHydrodynamic. ERR01");
    EXPECT_STOP(Modify_VerticalWaterFlow(h, 0), "Subroutine Modify_VerticalWaterFlow; Module ModuleHydrodynamic. ERR01");
    ModuleTime::Write_Lock(h.TimeID);
    EXPECT_STOP(Modify_VerticalWaterFlow(h, 3), "Modify_VerticalWaterFlow - ModuleHydrodynamic - ERR00.");
    ModuleTime::Write_Unlock(h.TimeID);
    EXPECT_EQ(h.WaterFluxZ(1, 1, 2), 9.0);
    EXPECT_FATAL_REPORT(UpdateVerticalVelocity(h, 0), "VertAdvectionSubModel - Hydrodynamic - ERR01");
}

TEST_F(ModuleHydrodynamicVerticalFlow, OpenBoundaryColumnsCloseAndFluxVelocityDividesByTheCellArea) {
    Make(1, 2, 2);
    h.WaterFluxZ.Fill(1.0);
    bp(1, 1) = 1;
    cwX(1, 2) = 50.0f;
    ZeroVerticalFluxAtBoundary(h);
    ComputeVerticalFluxVelocity(h);
    EXPECT_EQ(h.WaterFluxZ(1, 1, 1), 1.0);  // the bottom interface is never written
    EXPECT_EQ(h.WaterFluxZ(1, 1, 2), 0.0);
    EXPECT_EQ(h.WaterFluxZ(1, 1, 3), 0.0);
    EXPECT_EQ(h.WaterFluxZ(1, 2, 3), 1.0);
    EXPECT_EQ(h.VelocityWFlux(1, 2, 3), static_cast<float>(1.0 / 50.0 / 100.0));
    EXPECT_EQ(h.VelocityWFlux(1, 1, 1), static_cast<float>(1.0 / 100.0 / 100.0));
    EXPECT_EQ(h.VelocityWFlux(1, 1, 3), 0.0f);
}

class ModuleHydrodynamicVerticalVelocity : public StepRecordTest {
protected:
    // The rise of a level of 0.6 m over the 60 s step.
    static constexpr double Rate = static_cast<double>(0.6f) / 60.0;
};

TEST_F(ModuleHydrodynamicVerticalVelocity, FluxVelocityPlusRiseOfTheInterfaceAndSlopeTerm) {
    Make(1, 2, 2);  // interface 2 between the layers of 5 m
    h.WaterLevel(1, 1) = 0.6f;
    szz(1, 2, 1) = 6.0f;  // the interface deepens eastward: slope 1/100
    for (int k = 1; k <= 2; ++k) h.VelocityU(1, 2, k) = 0.5f;
    h.VelocityU(1, 1, 2) = 9.0f;  // a closed face does not count
    h.VelocityWFlux(1, 1, 2) = 0.1f;
    volZ(1, 1, 1) += 600.0;

    ComputeVerticalVelocity(h, false, true);
    EXPECT_EQ(h.VelocityW(1, 1, 3), static_cast<float>(Rate));
    EXPECT_EQ(h.VelocityW(1, 1, 2), static_cast<float>(0.1f - 0.5 * 0.01));
    // The volume gained below the interface per area and time enters as well.
    ComputeVerticalVelocity(h, true, true);
    const float gained = static_cast<float>(-(600.0 / 100.0 / 100.0) / 60.0);
    EXPECT_EQ(h.VelocityW(1, 1, 2), static_cast<float>((0.1f - static_cast<double>(gained)) - 0.5 * 0.01));
    // Without the slope term, or in an open-boundary column, only the flux and the volume.
    ComputeVerticalVelocity(h, true, false);
    EXPECT_EQ(h.VelocityW(1, 1, 2), static_cast<float>(0.1f - static_cast<double>(gained)));
    bp(1, 1) = 1;
    ComputeVerticalVelocity(h, true, true);
    EXPECT_EQ(h.VelocityW(1, 1, 2), static_cast<float>(0.1f - static_cast<double>(gained)));
}

TEST_F(ModuleHydrodynamicVerticalVelocity, ClosedNeighboursSingleLayersAndLandKeepTheirShare) {
    Make(1, 1, 2);  // no neighbour: no slope
    szz(1, 1, 1) = 3.0f;
    h.VelocityWFlux(1, 1, 2) = 0.2f;
    ComputeVerticalVelocity(h);
    EXPECT_EQ(h.VelocityW(1, 1, 2), 0.2f);

    Make(1, 2, 1);
    h.VelocityW.Fill(4.0f);
    wp(1, 2, 1) = 0;
    h.WaterLevel(1, 1) = h.WaterLevel(1, 2) = 0.6f;
    ComputeVerticalVelocity(h);
    EXPECT_EQ(h.VelocityW(1, 1, 2), static_cast<float>(Rate));
    EXPECT_EQ(h.VelocityW(1, 1, 1), 4.0f);  // a single layer has no open interface
    EXPECT_EQ(h.VelocityW(1, 2, 2), 4.0f);  // land
}

TEST_F(ModuleHydrodynamicVerticalVelocity, OpenBoundaryColumnTakesALinearProfileOnceForEveryInteriorFace) {
    Make(2, 3, 2);
    bp(1, 1) = 1;
    h.WaterLevel(1, 1) = 0.6f;  // 0.01 m/s
    ibU(1, 2) = 1;  // the face between the boundary column and (1, 2)
    UpdateVerticalVelocity(h, 1);
    EXPECT_EQ(h.VelocityW(1, 1, 2), static_cast<float>(5.0 * Rate / 10.0));
    EXPECT_EQ(h.VelocityW(1, 1, 3), static_cast<float>(Rate));
    // The flux is the profile less the interface motion the column had.
    EXPECT_EQ(h.VelocityWFlux(1, 1, 2), h.VelocityW(1, 1, 2));
    EXPECT_EQ(h.VelocityWFlux(1, 1, 3), static_cast<float>(Rate - static_cast<float>(Rate)));
    EXPECT_EQ(h.WaterFluxZ(1, 1, 2), static_cast<double>(h.VelocityWFlux(1, 1, 2)) * 100.0 * 100.0);

    // A second face on the same column: taken against the W of the first.
    ibV(2, 1) = 1;
    h.VelocityWFlux.Fill(0.0f);
    h.WaterFluxZ.Fill(0.0);
    UpdateVerticalVelocity(h, 1);
    EXPECT_EQ(h.VelocityW(1, 1, 2), static_cast<float>(5.0 * Rate / 10.0));
    const float residue = static_cast<float>(5.0 * Rate / 10.0 - static_cast<float>(5.0 * Rate / 10.0));
    EXPECT_EQ(h.VelocityWFlux(1, 1, 2), residue);
    EXPECT_EQ(h.WaterFluxZ(1, 1, 2), static_cast<double>(residue) * 100.0 * 100.0);
}

TEST_F(ModuleHydrodynamicVerticalVelocity, BaroclinicPartAndItsNetInflow) {
    Make(1, 3, 2);
    const Bounds<3> b3{{0, 0, 0}, {2, 4, 3}};
    h.BaroclinicVelocityW.Allocate(b3, 3.0f);
    h.BaroclinicVelocityWOld.Allocate(b3, 0.0f);
    bp(1, 1) = 1;
    ibU(1, 2) = 1;
    h.WaterLevel.Fill(0.6f);
    // Radiation 2: the baroclinic part is computed, the open column has none.
    h.BAROCLINIC_RADIATION = 2;
    UpdateVerticalVelocity(h, 1);
    EXPECT_EQ(h.BaroclinicVelocityWOld(1, 2, 2), 3.0f);
    EXPECT_EQ(h.BaroclinicVelocityW(1, 2, 2), static_cast<float>(h.VelocityW(1, 2, 2) - Rate * 5.0 / 10.0));
    EXPECT_EQ(h.BaroclinicVelocityW(1, 2, 3), 3.0f);  // the surface is not computed
    EXPECT_EQ(h.VelocityW(1, 1, 2), static_cast<float>(Rate * 5.0 / 10.0));

    // Radiation 1: the inflow of the layer beyond its share of the column total.
    h.BAROCLINIC_RADIATION = 1;
    h.WaterFluxX(1, 2, 1) = 4.0;
    h.WaterFluxX(1, 2, 2) = 2.0;  // total 6, share 3 a layer
    h.WaterFluxX(1, 1, 1) = 0.5;  // the outer face
    UpdateVerticalVelocity(h, 2);
    const float net = static_cast<float>(-((4.0 - 3.0) - 0.5) / 100.0 / 100.0 + 0.0);
    EXPECT_EQ(h.VelocityW(1, 1, 2), static_cast<float>(Rate * 5.0 / 10.0 + net));
    EXPECT_EQ(h.BaroclinicVelocityWOld(1, 2, 2), 3.0f);  // kept at iteration 2
    EXPECT_EQ(h.BaroclinicVelocityW(1, 2, 2), static_cast<float>(h.VelocityW(1, 2, 2) - Rate * 5.0 / 10.0));
}

class ModuleHydrodynamicPlaybackVelocity : public StepRecordTest {};

TEST_F(ModuleHydrodynamicPlaybackVelocity, FluxOverAreaOnEveryFaceAndNoneWithoutArea) {
    Make(2, 2, 1);
    const Bounds<3> b = h.VelocityU.GetBounds();
    Array3D<float> areaU(b, 50.0f), areaV(b, 40.0f);
    areaU(1, 2, 1) = 0.0f;
    h.ExternalGeometry.FaceAreaU = areaU;
    h.ExternalGeometry.FaceAreaV = areaV;
    h.WaterFluxX.Fill(1.0);
    h.WaterFluxY.Fill(2.0);
    h.VelocityU.Fill(9.0f);
    h.VelocityV.Fill(9.0f);
    ComputeVelocityFromFluxes(h);
    EXPECT_EQ(h.VelocityU(1, 2, 1), 0.0f);
    EXPECT_EQ(h.VelocityU(2, 3, 1), static_cast<float>(1.0 / 50.0));  // JUB + 1
    EXPECT_EQ(h.VelocityU(3, 3, 1), 9.0f);                            // beyond IUB
    EXPECT_EQ(h.VelocityV(3, 2, 1), static_cast<float>(2.0 / 40.0));  // IUB + 1
    EXPECT_EQ(h.VelocityV(3, 3, 1), 9.0f);                            // beyond JUB
}

}  // namespace
