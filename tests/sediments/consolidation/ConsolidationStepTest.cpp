// The consolidation time step: when a step is due, the relaxation of the
// porosity in one column of two layers, the fluff that joins a top layer,
// the columns against the cells of the test grid, the water fluxes through
// the faces, and the refusals of a step that would divide by nothing.
#include "ConsolidationStepFixture.h"

#include <gmock/gmock.h>

#include <limits>
#include <string>

inline namespace TIDRA_FILE_ID {

using namespace tidra::test::consolidation;
using tidra::NullReal;
using tidra::test::WriteFile;

constexpr double Null8 = -9899999475269632.0;
// Values within the rounding of 4-byte reals.
constexpr double Tolerance = 2e-6;

using ModuleConsolidationStep = ConsolidationStepFixture;

const char* const kColumnData = "FI_STATIONARY : 0.3\nDECAYTIME : 1000\nSEDIMENT_DT : 100\nPO_DEFAULTVALUE : 0.5\n"
                                "TIME_SERIE : 0\n";

TEST_F(ModuleConsolidationStep, TheLayersOfAColumnRelaxTowardsTheStationaryPorosity) {
    // v: the rate at which each layer 1 m thick of porosity 0.5 changes its
    // thickness, (FI_STATIONARY - 0.5) x 1 / 0.5 / 1000 s.
    const struct {
        const char* FiStationary;
        double V;
    } cases[] = {{"0.3", -0.0004}, {"0.5", 0.0}, {"0.7", 0.0004}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.FiStationary);
        OneColumn();
        BuildForSteps(std::string("FI_STATIONARY : ") + c.FiStationary +
                      "\nDECAYTIME : 1000\nSEDIMENT_DT : 100\nPO_DEFAULTVALUE : 0.5\nTIME_SERIE : 0\n");
        const ConsolidationObject& me = Me();
        ASSERT_EQ(me.WorkSize, (tidra::Size3D{1, 1, 1, 1, 1, 2}));
        ASSERT_EQ(Step(Begin()), 0);
        EXPECT_EQ(StepDT, 100.0f);

        EXPECT_EQ(me.VerticalVelocity(1, 1, 1), 0.0f);
        EXPECT_NEAR(me.VerticalVelocity(1, 1, 2), c.V, Tolerance);
        EXPECT_NEAR(me.VerticalVelocity(1, 1, 3), c.V, Tolerance);
        // The water squeezed out of the layers below a face crosses it upward.
        EXPECT_EQ(me.WaterVelocityZ(1, 1, 1), 0.0f);
        EXPECT_NEAR(me.WaterVelocityZ(1, 1, 2), -c.V, Tolerance);
        EXPECT_NEAR(me.WaterVelocityZ(1, 1, 3), -2 * c.V, Tolerance);
        EXPECT_EQ(me.WaterFluxZ(1, 1, 1), 0.0);
        EXPECT_NEAR(me.WaterFluxZ(1, 1, 2), -100 * c.V, 100 * Tolerance);
        EXPECT_NEAR(me.TopWaterFlux(1, 1), -200 * c.V, 100 * Tolerance);
        for (int k = 1; k <= 2; ++k) {
            EXPECT_EQ(me.WaterFluxX(1, 1, k), 0.0);
            EXPECT_EQ(me.WaterFluxY(1, 1, k), 0.0);
            const double thickness = 1 + 100 * c.V;
            EXPECT_NEAR(me.Thickness(1, 1, k), thickness, Tolerance);
            EXPECT_NEAR(me.Porosity.Field3D(1, 1, k), (thickness - 0.5) / thickness, Tolerance);
            EXPECT_FLOAT_EQ(me.DryThickness(1, 1, k), 0.5f);
            EXPECT_DOUBLE_EQ(me.WaterVolumeOld(1, 1, k), 50.0);
            EXPECT_DOUBLE_EQ(me.DryVolumeOld(1, 1, k), 50.0);
            EXPECT_NEAR(me.WaterVolume(1, 1, k), 100 * (thickness - 0.5), 100 * Tolerance);
            EXPECT_NEAR(me.DryVolume(1, 1, k), 50.0, 100 * Tolerance);
        }
        // The geometry moved the interfaces with the layers.
        EXPECT_NEAR(Geometry->SZZ(1, 1, 0) - Geometry->SZZ(1, 1, 2), 2 + 200 * c.V, Tolerance);

        // The views handed out are the instance's own fields, lent without a lock.
        EXPECT_EQ(Consolidated.Data(), me.ConsolidatedMass.Data());
        EXPECT_EQ(TopFlux.Data(), me.TopWaterFlux.Data());
        EXPECT_EQ(Consolidated(1, 1), 0.0f);
        EXPECT_EQ(me.Header.Readers, 0);
        int ready = 0;
        Ready(Consolidation, ready);
        EXPECT_EQ(ready, tidra::IDLE_);
        // The next step is one step later; the time is null between calls; the
        // caller's fields are not kept.
        EXPECT_EQ(me.NextCompute, At(100));
        for (int f = 0; f < 6; ++f) EXPECT_EQ(me.ActualTime[f], ModuleTime::NullTimeValue);
        EXPECT_TRUE(me.FlufMassExternal.IsNull());
        EXPECT_TRUE(me.DryDensity.IsNull());
        EXPECT_FALSE(me.External.has_value());
        Kill();
    }
}

TEST_F(ModuleConsolidationStep, ACallBeforeTheNextStepOnlyGivesTheTimeStep) {
    OneColumn();
    BuildForSteps(kColumnData);
    ASSERT_EQ(Step(Begin()), 0);
    const tidra::Array3D<float> porosity = Me().Porosity.Field3D;
    const tidra::Array3D<double> volume = Me().WaterVolume;
    const tidra::Array2D<float> mine(0, 2, 0, 2);
    const tidra::Array2D<double> flux(0, 2, 0, 2);
    Consolidated = mine;
    TopFlux = flux;
    StepDT = -1.0f;

    EXPECT_EQ(Step(At(99)), 0);
    EXPECT_EQ(StepDT, 100.0f);
    EXPECT_EQ(Consolidated.Data(), mine.Data());
    EXPECT_EQ(TopFlux.Data(), flux.Data());
    EXPECT_EQ(Me().NextCompute, At(100));
    EXPECT_TRUE(std::equal(porosity.begin(), porosity.end(), Me().Porosity.Field3D.begin()));
    EXPECT_TRUE(std::equal(volume.begin(), volume.end(), Me().WaterVolume.begin()));
    EXPECT_TRUE(Me().FlufMassExternal.IsNull());
    EXPECT_TRUE(Me().DryDensity.IsNull());
}

TEST_F(ModuleConsolidationStep, ACallLongAfterTheNextStepRunsOneStepOnly) {
    OneColumn();
    BuildForSteps(kColumnData);
    const float first = 1 - 100 * 0.0004f;
    EXPECT_EQ(Step(At(1000)), 0);
    EXPECT_EQ(Me().NextCompute, At(100));
    EXPECT_NEAR(Me().Thickness(1, 1, 2), first, Tolerance);
    EXPECT_EQ(Step(At(1000)), 0);
    EXPECT_EQ(Me().NextCompute, At(200));
    // The second step relaxes from what the first left.
    const double porosity = (first - 0.5) / first;
    const double second = first + 100 * ((0.3 - porosity) * first * first / 0.5 / 1000);
    EXPECT_NEAR(Me().Thickness(1, 1, 2), second, Tolerance);
    EXPECT_NEAR(Me().WaterVolumeOld(1, 1, 2), 100 * (first - 0.5), 100 * Tolerance);
}

TEST_F(ModuleConsolidationStep, AnInstanceThatIsNotIdleIsLeftAlone) {
    OneColumn();
    BuildForSteps(kColumnData);
    const struct {
        const char* Name;
        void (*Lock)(ConsolidationHandle);
        void (*Unlock)(ConsolidationHandle);
        int Status;
    } cases[] = {{"read-locked", Read_Lock, Read_Unlock, tidra::READ_LOCKED_},
                 {"write-locked", Write_Lock, Write_Unlock, tidra::WRITE_LOCKED_}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Lock(Consolidation);
        StepDT = -1.0f;
        EXPECT_EQ(Step(Begin()), c.Status);
        EXPECT_EQ(StepDT, -1.0f);
        EXPECT_EQ(Me().NextCompute, Begin());
        EXPECT_TRUE(Consolidated.IsNull());
        c.Unlock(Consolidation);
    }
    ConsolidationHandle none = nullptr;
    int stat = -1;
    ModifyConsolidation(none, StepDT, FlufExternal, Consolidated, TopFlux, Density, &stat);
    EXPECT_EQ(stat, tidra::NOT_CONSTRUCTED_);
    EXPECT_EQ(StepDT, -1.0f);
}

TEST_F(ModuleConsolidationStep, FluffThatArrivesMakesTheTopLayerGrowWithoutMovingWater) {
    // 1 % of 100 over the 50 held: 1 per area joins the top layer of porosity
    // 0.5 at a dry density of 2000 in 100 s, 1e-5 m/s more growth.
    const struct {
        float Held, Arrived, Consolidated, Kept;
        double Growth;
    } cases[] = {{50, 100, 1, 99, 1e-5}, {50, 50, 0, 50, 0.0}, {50, 20, 0, 50, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arrived);
        OneColumn();
        FlufMass(1, 1) = c.Held;
        BuildForSteps(kColumnData);
        FlufExternal(1, 1) = c.Arrived;
        ASSERT_EQ(Step(Begin()), 0);
        const ConsolidationObject& me = Me();
        EXPECT_EQ(me.ConsolidatedMass(1, 1), c.Consolidated);
        EXPECT_EQ(me.FlufMass(1, 1), c.Kept);
        EXPECT_NEAR(me.VerticalVelocity(1, 1, 2), -0.0004, Tolerance);
        EXPECT_NEAR(me.VerticalVelocity(1, 1, 3), -0.0004 + c.Growth, Tolerance);
        // The water velocities and fluxes were taken before the fluff joined.
        EXPECT_NEAR(me.WaterVelocityZ(1, 1, 3), 0.0008, Tolerance);
        EXPECT_NEAR(me.TopWaterFlux(1, 1), 0.08, 100 * Tolerance);
        const double top = 1 + 100 * (-0.0004 + c.Growth);
        EXPECT_NEAR(me.Thickness(1, 1, 2), top, Tolerance);
        EXPECT_NEAR(me.Thickness(1, 1, 1), 0.96, Tolerance);
        // The solids of the layer stay; its porosity rises with the fluff.
        EXPECT_FLOAT_EQ(me.DryThickness(1, 1, 2), 0.5f);
        EXPECT_NEAR(me.Porosity.Field3D(1, 1, 2), (top - 0.5) / top, Tolerance);
        Kill();
    }
}

// Layers of 0.4 and 1.6 m of porosity 0.6 (solids 0.16 and 0.64 m), where
// the compaction rate (0.3 - 0.6) x T^2 / D / 1000 (-3e-4 and -1.2e-3 m/s)
// is neither (0.3 - 0.6) x T / D nor taken with the porosity for the solids,
// and the fluff of 1 per area on a top layer of porosity 0.6 at 2000 in
// 100 s grows it by 1 / (0.4 x 2000 x 100) = 1.25e-5 m/s.
TEST_F(ModuleConsolidationStep, CompactionAndFluffTermsOnUnequalLayersOfAnotherPorosity) {
    const struct {
        float Arrived;
        double Growth;
    } cases[] = {{50, 0.0}, {100, 1.25e-5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arrived);
        OneColumn();
        WriteFile("domain.dat", tidra::test::DomainBlock("ID : 1\nTYPE : FIXSEDIMENT\nLAYERS : 2\nLAYERTHICKNESS : 0.2 0.8\n"
                                            "TOTALTHICKNESS : 2\n"));
        FlufMass(1, 1) = 50.0f;
        BuildForSteps("FI_STATIONARY : 0.3\nDECAYTIME : 1000\nSEDIMENT_DT : 100\nPO_DEFAULTVALUE : 0.6\n"
                      "TIME_SERIE : 0\n");
        FlufExternal(1, 1) = c.Arrived;
        const ConsolidationObject& me = Me();
        ASSERT_NEAR(me.Thickness(1, 1, 1), 0.4, Tolerance);
        ASSERT_NEAR(me.Thickness(1, 1, 2), 1.6, Tolerance);
        ASSERT_EQ(Step(Begin()), 0);
        EXPECT_NEAR(me.VerticalVelocity(1, 1, 2), -3e-4, Tolerance);
        EXPECT_NEAR(me.VerticalVelocity(1, 1, 3), -1.2e-3 + c.Growth, Tolerance);
        EXPECT_NEAR(me.WaterVelocityZ(1, 1, 2), 3e-4, Tolerance);
        EXPECT_NEAR(me.WaterVelocityZ(1, 1, 3), 1.5e-3, Tolerance);
        EXPECT_NEAR(me.TopWaterFlux(1, 1), 0.15, 100 * Tolerance);
        const double thickness[] = {0.4 - 0.03, 1.6 + 100 * (-1.2e-3 + c.Growth)};
        const double solids[] = {0.16, 0.64};
        for (int k = 1; k <= 2; ++k) {
            SCOPED_TRACE(k);
            const double t = thickness[k - 1];
            EXPECT_NEAR(me.DryThickness(1, 1, k), solids[k - 1], Tolerance);
            EXPECT_NEAR(me.Thickness(1, 1, k), t, Tolerance);
            EXPECT_NEAR(me.Porosity.Field3D(1, 1, k), (t - solids[k - 1]) / t, Tolerance);
            EXPECT_NEAR(me.WaterVolume(1, 1, k), 100 * (t - solids[k - 1]), 100 * Tolerance);
            EXPECT_NEAR(me.DryVolume(1, 1, k), 100 * solids[k - 1], 100 * Tolerance);
        }
        Kill();
    }
}

TEST_F(ModuleConsolidationStep, CellsUnderALandTopLayerGetOnlyThePerCellSteps) {
    BuildForSteps("SEDIMENT_DT : 600\nDECAYTIME : 86400\n");
    ConsolidationObject& me = Me();
    // The top layer of (1, 1) becomes land; fluff arrives everywhere.
    Map->WaterPoints3D(1, 1, 4) = 0;
    for (float& f : FlufExternal) f += 50.0f;
    me.Thickness(1, 1, 2) = 99.0f;
    me.Thickness(1, 1, 4) = 99.0f;
    me.WaterVolume(1, 1, 2) = 7.0;
    ASSERT_EQ(Step(Begin()), 0);

    for (int k = 1; k <= 5; ++k) {
        EXPECT_EQ(me.VerticalVelocity(1, 1, k), 0.0f) << k;
        EXPECT_EQ(me.WaterVelocityZ(1, 1, k), 0.0f) << k;
        if (k > 1) {
            EXPECT_LT(me.VerticalVelocity(1, 2, k), 0.0f) << k;
        }
    }
    EXPECT_EQ(me.ConsolidatedMass(1, 1), 0.0f);
    EXPECT_EQ(me.FlufMass(1, 1), Fluff(1, 1));
    EXPECT_EQ(me.ConsolidatedMass(2, 3), 0.0f);  // land
    EXPECT_FLOAT_EQ(me.ConsolidatedMass(1, 2), 0.01f * (Fluff(1, 2) + 50));
    // The lower cells of (1, 1) are water points: thickness, porosity and
    // volumes come from the geometry, which left them in place.
    EXPECT_EQ(me.Thickness(1, 1, 2), 0.5f);
    EXPECT_FLOAT_EQ(me.Porosity.Field3D(1, 1, 2), 0.2f);
    EXPECT_EQ(me.WaterVolumeOld(1, 1, 2), 7.0);
    EXPECT_NEAR(me.WaterVolume(1, 1, 2), 0.2 * 2500, 1e-3);
    EXPECT_EQ(me.Thickness(1, 1, 4), 99.0f);
}

TEST_F(ModuleConsolidationStep, OnlyComputeFacesCarryVerticalFlux) {
    BuildForSteps("SEDIMENT_DT : 600\nDECAYTIME : 86400\n");
    ASSERT_EQ(Step(Begin()), 0);
    const ConsolidationObject& me = Me();
    const tidra::Size3D& w = me.WorkSize;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                SCOPED_TRACE(::testing::Message() << i << " " << j << " " << k);
                EXPECT_EQ(me.WaterFluxX(i, j, k), 0.0);
                EXPECT_EQ(me.WaterFluxY(i, j, k), 0.0);
                if (Land(i, j))
                    EXPECT_EQ(me.WaterFluxZ(i, j, k), Null8);
                else
                    EXPECT_FLOAT_EQ(me.WaterFluxZ(i, j, k), me.WaterVelocityZ(i, j, k) * 5000.0f);
            }
    EXPECT_EQ(me.TopWaterFlux(2, 3), 0.0);
    EXPECT_FLOAT_EQ(me.TopWaterFlux(1, 1), me.WaterVelocityZ(1, 1, 5) * 5000.0f);
    EXPECT_GT(me.TopWaterFlux(1, 1), 0.0);  // the layers shrink: water leaves the bed
}

// ---------------------------------------------------------------------------
// What a step refuses.

TEST_F(ModuleConsolidationStep, FluffOnSolidsOfNoMassStops) {
    const struct {
        const char* Name;
        float Density;
        float Arrived;
        bool Stops;
    } cases[] = {{"no dry density, fluff arrives", 0.0f, 100.0f, true},
                 {"a negative dry density", -5.0f, 100.0f, true},
                 {"no dry density, no fluff", 0.0f, 0.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        OneColumn();
        BuildForSteps(kColumnData, c.Density);
        FlufExternal(1, 1) = c.Arrived;
        if (c.Stops)
            EXPECT_FATAL_REPORT(Step(Begin()), "AddFlufVelocity; ModuleConsolidation. ERR01");
        else
            EXPECT_EQ(Step(Begin()), 0);
        Kill();
    }
}

// A state that is no longer a number ends the run at the step that made it,
// naming the field, the cell and the time.
TEST_F(ModuleConsolidationStep, ANonFiniteStateStops) {
    OneColumn();
    BuildForSteps(kColumnData);
    ModuleConsolidation::ConsolidationObject& me = Me();
    const Size3D& w = me.WorkSize;
    FlufExternal(1, 1) = std::numeric_limits<float>::infinity();  // fluff beyond measure arrives
    EXPECT_STOP(Step(Begin()), "Non-finite value of porosity in module ModuleConsolidation at cell (I, J, K) = (1, 1, " +
                                   std::to_string(w.KUB) + ") at " + ModuleTime::DateTimeText(Begin()));
    Kill();
}

TEST_F(ModuleConsolidationStep, ALayerSqueezedToNothingStops) {
    OneColumn();
    // Each layer loses 0.02 m/s for 100 s.
    BuildForSteps("FI_STATIONARY : 0\nDECAYTIME : 50\nSEDIMENT_DT : 100\nPO_DEFAULTVALUE : 0.5\nTIME_SERIE : 0\n");
    EXPECT_FATAL_REPORT(Step(Begin()), "ComputePorosity; ModuleConsolidation. ERR01");
}

TEST_F(ModuleConsolidationStep, CallerFieldsThatDoNotCoverTheBedStop) {
    OneColumn();
    BuildForSteps(kColumnData);
    const tidra::Array2D<float> small(0, 0, 0, 0);
    EXPECT_STOP(ModifyConsolidation(Consolidation, StepDT, small, Consolidated, TopFlux, Density),
                "ModifyConsolidation - ModuleConsolidation - the fluff field does not cover the computed domain");
    const tidra::Array3D<float> flat(0, 2, 0, 2, 0, 1);
    EXPECT_STOP(ModifyConsolidation(Consolidation, StepDT, FlufExternal, Consolidated, TopFlux, flat),
                "ModifyConsolidation - ModuleConsolidation - the dry density does not cover the computed domain");
}

TEST_F(ModuleConsolidationStep, AGeometryOfAnotherDomainTypeKeepsItsOwnLayers) {
    OneColumn();
    WriteFile("domain.dat", tidra::test::DomainBlock("ID : 1\nTYPE : FIXSPACING\nLAYERS : 2\nLAYERTHICKNESS : 0.5 0.5\n"
                                                     "TOTALTHICKNESS : 2\n"));
    BuildForSteps(kColumnData);
    ASSERT_EQ(Step(Begin()), 0);
    const ConsolidationObject& me = Me();
    EXPECT_NEAR(me.VerticalVelocity(1, 1, 3), -0.0004, Tolerance);
    EXPECT_NEAR(me.TopWaterFlux(1, 1), 0.08, 100 * Tolerance);
    EXPECT_EQ(me.Thickness(1, 1, 1), 1.0f);
    EXPECT_EQ(me.Porosity.Field3D(1, 1, 2), 0.5f);
}

}  // namespace
