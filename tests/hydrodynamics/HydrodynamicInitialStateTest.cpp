// The initial state of a hydrodynamic record: the open boundary, the cold
// start's level, velocities and fluxes, a continuation from the final-state
// file, and the fluxes and velocities that follow from each other.
#include "HydrodynamicRunFixture.h"

#include "fakes/ModuleOpenBoundary/OpenBoundaryFake.h"
#include "fakes/HydrodynamicStep/HydrodynamicStepFake.h"
#include "fakes/ModuleHydrodynamicFile/HydrodynamicFileFake.h"

#include <gtest/gtest.h>

#include <array>
#include <tuple>

// Tests what a hydrodynamic record holds before its first time step.
// ConstructHydrodynamicProperties starts the open boundary, then sets level, velocities and fluxes
// from the options or reads the state from the final-state file; for Read_File it takes level,
// fluxes and faces from a hydrodynamic file. InitialWaterFluxes and InitialVelocitiesFromFile
// derive fluxes from velocities or velocities from fluxes, and need the geometry first for the
// face areas. The step's core and the open boundary are fakes that log their calls, so order is
// checked as well as values.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

// Marks array elements that the start leaves without a value, such as land levels and faces
// outside the work window; a 0 there would mean that the element was set.
constexpr float Fill = -9.9e15f;

class ModuleHydrodynamicInitialState : public HydrodynamicRunTest {
protected:
    void SetUp() override {
        HydrodynamicRunTest::SetUp();
        ModuleOpenBoundary::fake::Reset();
        step_fake::Reset();
        Hydro.EVOLUTION = Solve_Equations;
    }
    // The level, fluxes and faces of a start over a flat surface at 0.
    void Geometry() {
        Hydro.WaterLevel.Fill(0.0f);
        Initial_Geometry(Hydro);
    }
    const Size3D& W() const { return Hydro.WorkSize; }
    // The calls in the order in which the core fake logs one update of the vertical flow; the
    // evolution table counts in whole chains of these four.
    static std::vector<std::string> Chain() {
        return {"Modify_VerticalWaterFlow(1)", "ZeroVerticalFluxAtBoundary", "ComputeVerticalFluxVelocity",
                "UpdateVerticalVelocity(1)"};
    }
};

TEST_F(ModuleHydrodynamicInitialState, ColdStartLevelVelocitiesAndFluxes) {
    // Hmin 2: the deep cell (2.5) is above it, the cell of 1.5 meets it with
    // a level of 0.5 exactly, the third column is land.
    map->ObjGeometry->MinimumDepth = 2.0f;
    Hydro.INITIAL_ELEVATION = true;
    Hydro.InitialWaterLevel = 0.5f;
    Hydro.InitialVelocityU = 0.25f;
    Hydro.InitialVelocityV = -0.75f;
    Hydro.TIDE = true;
    Hydro.SLOWSTART = 3600.0f;
    // The 7 is neither 0 nor the fill, so the checks below can tell zeroed elements from untouched
    // ones.
    Hydro.ExplicitAcceleration.Fill(7.0);
    Hydro.AstroTideAcceleration.Fill(7.0f);
    ConstructHydrodynamicProperties(Hydro);

    ASSERT_NE(Hydro.OpenBoundaryID, nullptr);
    EXPECT_TRUE(Hydro.OpenBoundaryID->Tide);
    EXPECT_EQ(Hydro.OpenBoundaryID->InitialElevation, 0.5f);
    EXPECT_EQ(Hydro.OpenBoundaryID->SlowStart, 3600.0f);
    // The boundary is modified and asked for its mean level even though INITIAL_ELEVATION takes
    // the level from the option.
    ASSERT_EQ(ModuleOpenBoundary::fake::CallNames(),
              (std::vector<std::string>{"ConstructOpenBoundary", "Modify_OpenBoundary", "GetBoundaryMeanLevel"}));
    EXPECT_EQ(ModuleOpenBoundary::fake::Calls()[1].Time, Hydro.CurrentTime);
    EXPECT_EQ(Hydro.Direction, 1);

    EXPECT_EQ(Hydro.WaterLevel(1, 1), 0.5f);
    // A column that does not exceed the minimum is set to 0.999 of it: 0.999 * 2 - 1.5 gives a
    // level of about 0.498, just below the 0.5 asked for.
    EXPECT_EQ(Hydro.WaterLevel(1, 2), 0.999f * 2.0f - 1.5f);
    EXPECT_EQ(Hydro.WaterLevel(1, 3), Fill);
    EXPECT_EQ(Hydro.WaterLevel(Hydro.Size.ILB, Hydro.Size.JLB), Fill);

    const Size3D& w = W();
    for (int k = w.KLB; k <= w.KUB; ++k) {
        // U faces reach one column further in j than the cells, and V faces one row further in i,
        // since each cell needs a face on both sides.
        for (int j = w.JLB; j <= w.JUB + 1; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                ASSERT_EQ(Hydro.VelocityU(i, j, k), 0.25f) << i << j << k;
                ASSERT_EQ(Hydro.WaterFluxX(i, j, k), 0.0);
            }
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB + 1; ++i) {
                ASSERT_EQ(Hydro.VelocityV(i, j, k), -0.75f);
                ASSERT_EQ(Hydro.WaterFluxY(i, j, k), 0.0);
            }
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                ASSERT_EQ(Hydro.WaterFluxZ(i, j, k), 0.0);
                ASSERT_EQ(Hydro.VelocityW(i, j, k), 0.0f);
                ASSERT_EQ(Hydro.VelocityWFlux(i, j, k), 0.0f);
                ASSERT_EQ(Hydro.ExplicitAcceleration(i, j, k), 0.0);
                ASSERT_EQ(Hydro.CoriolisAcceleration(i, j, k), 0.0f);
                ASSERT_EQ(Hydro.BaroclinicForce(i, j, k), 0.0f);
                ASSERT_EQ(Hydro.AstroTideAcceleration(i, j), 0.0f);
            }
    }
    // Guards the next access: the layer above the work window must exist in the array before it is
    // compared.
    ASSERT_GT(Hydro.Size.KUB, w.KUB);
    EXPECT_EQ(Hydro.WaterFluxZ(1, 1, w.KUB + 1), static_cast<double>(Fill));
    // Outside the work window nothing is touched.
    EXPECT_EQ(Hydro.ExplicitAcceleration(Hydro.Size.ILB, Hydro.Size.JLB, w.KLB), 7.0);
    EXPECT_EQ(Hydro.VelocityU(w.IUB + 1, 1, w.KLB), Fill);

    // Run-off empties the column that does not exceed the minimum.
    Hydro.EVOLUTION = Run_Off;
    ConstructHydrodynamicProperties(Hydro);
    EXPECT_EQ(Hydro.WaterLevel(1, 1), 0.5f);
    // A level of -1.5 over a depth of 1.5 leaves a water column of 0, where the earlier start kept
    // 0.999 of the minimum.
    EXPECT_EQ(Hydro.WaterLevel(1, 2), -1.5f);
}

TEST_F(ModuleHydrodynamicInitialState, LevelOfTheOpenBoundaryAndDirection) {
    // Without INITIAL_ELEVATION the level is the boundary's mean level.
    map->ObjHorizontalMap->BoundaryPoints2D(2, 2) = 1;
    ModuleOpenBoundary::fake::ScriptedLevel() = 0.125f;
    Hydro.TIDE = true;
    Hydro.InitialWaterLevel = 3.0f;
    Hydro.DISCRETIZATION = 1.0f;
    ConstructHydrodynamicProperties(Hydro);
    EXPECT_EQ(Hydro.WaterLevel(1, 1), 0.125f);
    // The option value of 3 still reaches the open boundary, though the level of the record
    // ignores it.
    EXPECT_EQ(Hydro.OpenBoundaryID->InitialElevation, 3.0f);
    EXPECT_EQ(Hydro.Direction, 2);

    // A scheme of neither value leaves the direction alone.
    Hydro.DISCRETIZATION = 3.0f;
    ConstructHydrodynamicProperties(Hydro);
    EXPECT_EQ(Hydro.Direction, 2);
}

TEST_F(ModuleHydrodynamicInitialState, ResidualAndBaroclinicRadiationFieldsStart) {
    // The residual arrays depend on the option, so the variables are released first and allocated
    // again with RESIDUAL raised.
    DeallocateVariables(Hydro);
    Hydro.RESIDUAL = true;
    AllocateVariables(Hydro);
    // This option is raised after AllocateVariables has run, so the test allocates the six
    // baroclinic arrays itself, over the full size and prefilled, to see how far the zeroing goes.
    Hydro.BAROCLINIC_RADIATION = 1;
    const Bounds<3> b = BoundsOf(Hydro.Size);
    for (Array3D<float>* a : {&Hydro.BaroclinicVelocityU, &Hydro.BaroclinicVelocityUOld, &Hydro.BaroclinicVelocityV,
                              &Hydro.BaroclinicVelocityVOld, &Hydro.BaroclinicVelocityW, &Hydro.BaroclinicVelocityWOld})
        a->Allocate(b, Fill);
    Hydro.INITIAL_ELEVATION = true;
    Hydro.InitialWaterLevel = 0.5f;
    ConstructHydrodynamicProperties(Hydro);
    const Size3D& w = W();
    EXPECT_EQ(Hydro.ResidualTime, 0.0f);
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) ASSERT_EQ(Hydro.ResidualWaterLevel(i, j), Hydro.WaterLevel(i, j));
    EXPECT_EQ(Hydro.ResidualWaterLevel(1, 3), Fill);  // land keeps the fill of its level
    for (int k = w.KLB; k <= w.KUB; ++k) {
        EXPECT_EQ(Hydro.ResidualVelocityU(1, w.JUB + 1, k), 0.0f);
        EXPECT_EQ(Hydro.ResidualFluxX(1, w.JUB + 1, k), 0.0);
        EXPECT_EQ(Hydro.ResidualVelocityV(w.IUB + 1, 1, k), 0.0f);
        EXPECT_EQ(Hydro.ResidualFluxY(w.IUB + 1, 1, k), 0.0);
        EXPECT_EQ(Hydro.ResidualVelocityW(2, 2, k), 0.0f);
        EXPECT_EQ(Hydro.ResidualDistance3(2, 2, k), 0.0f);
        EXPECT_EQ(Hydro.BaroclinicVelocityU(1, w.JUB + 1, k), 0.0f);
        EXPECT_EQ(Hydro.BaroclinicVelocityUOld(1, w.JUB + 1, k), 0.0f);
        EXPECT_EQ(Hydro.BaroclinicVelocityV(w.IUB + 1, 1, k), 0.0f);
        EXPECT_EQ(Hydro.BaroclinicVelocityVOld(w.IUB + 1, 1, k), 0.0f);
        EXPECT_EQ(Hydro.BaroclinicVelocityW(3, 3, k), 0.0f);
        EXPECT_EQ(Hydro.BaroclinicVelocityWOld(3, 3, k), 0.0f);
    }
    EXPECT_EQ(Hydro.BaroclinicVelocityW(1, 1, w.KUB + 1), Fill);
    for (Array3D<float>* a : {&Hydro.BaroclinicVelocityU, &Hydro.BaroclinicVelocityUOld, &Hydro.BaroclinicVelocityV,
                              &Hydro.BaroclinicVelocityVOld, &Hydro.BaroclinicVelocityW, &Hydro.BaroclinicVelocityWOld})
        a->Deallocate();
    Hydro.BAROCLINIC_RADIATION = 0;
}

TEST_F(ModuleHydrodynamicInitialState, ContinuationReadsTheFinalStateOnly) {
    // One name serves both directions: what the write call stores is what the continuation reads.
    Hydro.FinalValuesFile = Hydro.InitialValuesFile = "father.fin";
    Hydro.Direction = 2;
    Hydro.WaterLevel.Fill(0.0f);
    Hydro.VelocityU.Fill(0.5f);
    Geometry();
    Write_Final_Hydrodynamic_File(Hydro);

    Hydro.CONTINUOUS = true;
    Hydro.INITIAL_ELEVATION = true;
    Hydro.InitialWaterLevel = 9.0f;
    Hydro.DISCRETIZATION = 2.0f;
    // Overwriting the velocity after the write proves the source: 0.5 afterwards can come from the
    // file but not from memory.
    Hydro.VelocityU.Fill(1.0f);
    Hydro.CoriolisAcceleration.Fill(3.0f);
    ConstructHydrodynamicProperties(Hydro);
    // On a continuation the boundary is started but neither modified nor asked for a level, and
    // the level of 9 from the options is not used either.
    EXPECT_EQ(ModuleOpenBoundary::fake::CallNames(), std::vector<std::string>{"ConstructOpenBoundary"});
    EXPECT_EQ(Hydro.Direction, 2);
    EXPECT_EQ(Hydro.WaterLevel(1, 1), 0.0f);
    EXPECT_EQ(Hydro.VelocityU(1, 1, W().KUB), 0.5f);
    EXPECT_EQ(Hydro.CoriolisAcceleration(1, 1, W().KUB), 0.0f);
}

TEST_F(ModuleHydrodynamicInitialState, StopsOfTheColdStart) {
    const std::string cold = "ConstructHydrodynamicProperties - ModuleHydrodynamic - ";
    struct Case {
        std::function<void()> provoke, mend;
        std::string text;
    };
    // The helper returns a function, so a failure is provoked when the loop reaches its case and
    // not while the table is built.
    auto fail = [](const char* name) { return [name] { ModuleOpenBoundary::fake::FailWith()[name] = 3; }; };
    auto clear = [] { ModuleOpenBoundary::fake::FailWith().clear(); };
    auto lock = [](InstanceHeader& h) { return std::make_pair([&h] { h.WriteLock = true; }, [&h] { h.WriteLock = false; }); };
    const auto bathymetry = lock(map->ObjBathymetry->Header);
    const auto horizontalMap = lock(map->ObjHorizontalMap->Header);
    const auto geometry = lock(map->ObjGeometry->Header);
    // ERR05 serves both later boundary calls, the update and the request for the mean level, so
    // the last two rows differ in cause but not in text.
    const std::vector<Case> cases{
        {fail("ConstructOpenBoundary"), clear, "Subroutine ConstructHydrodynamicProperties; ModuleHydrodynamic. ERR01."},
        {bathymetry.first, bathymetry.second, cold + "ERR02"},
        {horizontalMap.first, horizontalMap.second, cold + "ERR03"},
        {geometry.first, geometry.second, cold + "ERR04"},
        {fail("Modify_OpenBoundary"), clear, cold + "ERR05"},
        {fail("GetBoundaryMeanLevel"), clear, cold + "ERR05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        c.provoke();
        EXPECT_STOP(ConstructHydrodynamicProperties(Hydro), c.text);
        c.mend();
        // The views taken before the stop were given back.
        EXPECT_EQ(map->ObjBathymetry->Header.Readers, 0);
        EXPECT_EQ(map->ObjHorizontalMap->Header.Readers, 0);
    }
}

// Which of the core's operations run, by EVOLUTION, start and BRVELOCITY.
TEST_F(ModuleHydrodynamicInitialState, FluxesAndVelocitiesByEvolution) {
    const std::vector<std::string> chain = Chain();
    // Builds an expected call list: the head, followed by the given number of whole chains.
    auto with = [&](std::vector<std::string> head, int chains) {
        for (int n = 0; n < chains; ++n) head.insert(head.end(), chain.begin(), chain.end());
        return head;
    };
    const std::vector<std::string> none, discharges = with({"ModifyWaterDischarges"}, 1);
    struct Case {
        int evolution;
        bool continuous, brvelocity;
        std::vector<std::string> calls;
    };
    // Both functions run in turn and their calls add up. No_hydrodynamic on a cold start with
    // BRVELOCITY gives the discharges and a chain for the fluxes and another chain for the
    // velocities, so two; lowering BRVELOCITY or continuing leaves one chain. Read_File gives the
    // discharges and one chain in all three of its rows.
    const std::vector<Case> cases{
        {Solve_Equations, false, true, discharges},  {Solve_Equations, false, false, none},
        {Solve_Equations, true, true, none},         {Run_Off, false, true, discharges},
        {Run_Off, true, false, none},                {Read_File, false, true, discharges},
        {Read_File, false, false, discharges},       {Read_File, true, true, discharges},
        {No_hydrodynamic, false, true, with({"ModifyWaterDischarges"}, 2)},
        {No_hydrodynamic, false, false, with({}, 1)}, {No_hydrodynamic, true, true, with({}, 1)},
        {Residual_hydrodynamic, false, true, with({"ModifyWaterDischarges"}, 2)},
        {Residual_hydrodynamic, true, false, with({}, 1)},
    };
    Geometry();
    // Equal reader counts after a case mean that the views borrowed by the two functions were
    // given back.
    const std::vector<int> before = Readers();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.evolution << c.continuous << c.brvelocity);
        Hydro.EVOLUTION = c.evolution;
        Hydro.CONTINUOUS = c.continuous;
        Hydro.BRVELOCITY = c.brvelocity;
        step_fake::Reset();
        InitialWaterFluxes(Hydro);
        InitialVelocitiesFromFile(Hydro);
        EXPECT_EQ(step_fake::Calls(), c.calls);
        EXPECT_EQ(Readers(), before);
    }
}

TEST_F(ModuleHydrodynamicInitialState, FluxIsAreaTimesVelocityOnComputedFaces) {
    Geometry();
    Hydro.BRVELOCITY = true;
    Hydro.VelocityU.Fill(0.3f);
    Hydro.VelocityV.Fill(-0.7f);
    Hydro.WaterFluxX.Fill(5.0);
    InitialWaterFluxes(Hydro);
    const ModuleGeometry::GeometryInstance& g = *map->ObjGeometry;
    const Size3D& w = W();
    int computed = 0;
    for (int j = Hydro.Size.JLB; j <= Hydro.Size.JUB; ++j)
        for (int i = Hydro.Size.ILB; i <= Hydro.Size.IUB; ++i)
            for (int k = w.KLB; k <= w.KUB; ++k) {
                const bool inside = i >= w.ILB && i <= w.IUB && j >= w.JLB && j <= w.JUB;
                // The flag of the top layer decides for the whole column, and KFloorU gives the
                // lowest layer that carries a flux; below it the flux is 0.
                const bool u = inside && map->ComputeFacesU3D(i, j, w.KUB) == 1 && k >= g.KFloorU(i, j);
                const bool v = inside && map->ComputeFacesV3D(i, j, w.KUB) == 1 && k >= g.KFloorV(i, j);
                computed += u;
                // Velocity is a float, so the expected product widens 0.3f and the area first; 0.3
                // as a double would differ and fail the exact comparison.
                ASSERT_EQ(Hydro.WaterFluxX(i, j, k), u ? double(g.FaceAreaU(i, j, k)) * double(0.3f) : 0.0)
                    << i << ' ' << j << ' ' << k;
                ASSERT_EQ(Hydro.WaterFluxY(i, j, k), v ? double(g.FaceAreaV(i, j, k)) * double(-0.7f) : 0.0);
            }
    // Without this the test would pass on a grid with no computed face, where each expected flux
    // is 0.
    EXPECT_GT(computed, 0);
}

TEST_F(ModuleHydrodynamicInitialState, VelocityIsFluxOverAreaOnComputedFaces) {
    Geometry();
    Hydro.EVOLUTION = Read_File;
    Hydro.WaterFluxX.Fill(0.7);
    Hydro.WaterFluxY.Fill(-0.3);
    Hydro.VelocityU.Fill(9.0f);
    // A computed face without area gets no velocity.
    const Size3D& w = W();
    ModuleGeometry::GeometryInstance& g = *map->ObjGeometry;
    // 0 means no face found yet; both loops test it, so the search ends at the first computed U
    // face.
    int fi = 0, fj = 0;
    for (int j = w.JLB; j <= w.JUB && !fi; ++j)
        for (int i = w.ILB; i <= w.IUB && !fi; ++i)
            if (map->ComputeFacesU3D(i, j, w.KUB) == 1) fi = i, fj = j;
    ASSERT_NE(fi, 0);
    // Dividing by this zero area would give an infinite velocity, so the face must be set to 0
    // without the division.
    g.FaceAreaU(fi, fj, w.KUB) = 0.0f;
    InitialVelocitiesFromFile(Hydro);
    EXPECT_EQ(Hydro.VelocityU(fi, fj, w.KUB), 0.0f);
    int computed = 0;
    // Checked over the full size, including the layers outside the work window, because the 9 from
    // above must be gone there too.
    for (int j = Hydro.Size.JLB; j <= Hydro.Size.JUB; ++j)
        for (int i = Hydro.Size.ILB; i <= Hydro.Size.IUB; ++i)
            for (int k = Hydro.Size.KLB; k <= Hydro.Size.KUB; ++k) {
                const bool inside = i >= w.ILB && i <= w.IUB && j >= w.JLB && j <= w.JUB && k <= w.KUB;
                const bool u = inside && map->ComputeFacesU3D(i, j, w.KUB) == 1 && k >= g.KFloorU(i, j) &&
                               g.FaceAreaU(i, j, k) != 0.0f;
                const bool v = inside && map->ComputeFacesV3D(i, j, w.KUB) == 1 && k >= g.KFloorV(i, j);
                computed += u;
                ASSERT_EQ(Hydro.VelocityU(i, j, k), u ? float(0.7 / double(g.FaceAreaU(i, j, k))) : 0.0f)
                    << i << ' ' << j << ' ' << k;
                ASSERT_EQ(Hydro.VelocityV(i, j, k), v ? float(-0.3 / double(g.FaceAreaV(i, j, k))) : 0.0f);
            }
    EXPECT_GT(computed, 0);
}

}  // namespace

inline namespace TIDRA_FILE_ID {

namespace HF = ModuleHydrodynamicFile;

// The input side of the hydrodynamic file replaces the level and fluxes and
// gives its compute faces to the 3-D map, on a cold start and a continuation.
TEST_F(ModuleHydrodynamicInitialState, PlaybackFileGivesLevelFluxesAndFaces) {
    HF::fake::Reset();
    HF::fake::Input() = {.WaterLevel = 0.25f, .WaterFluxX = 1.5, .WaterFluxY = 2.5, .DischargeFlow = 3.5};
    Geometry();
    // Two faces computed now; the file's masks close the first.
    std::vector<std::array<int, 3>> open;
    const Size3D& s = Hydro.Size;
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i)
                if (map->ComputeFacesU3D(i, j, k) == 1) open.push_back({i, j, k});
    // One face to close and one to keep are needed; closing just one shows that the map follows
    // the file's masks face by face.
    ASSERT_GE(open.size(), 2u);
    const std::array<int, 3> closed = open[0], kept = open[1];
    // The hook works on the file object the fake makes. It holds closed by reference and is not
    // removed for the later starts, so closed must live to the end of the test.
    HF::fake::Prepare() = [&](HF::HydrodynamicFileObject& o) { o.ComputeFacesU(closed[0], closed[1], closed[2]) = 0; };
    Hydro.EVOLUTION = Read_File;
    Hydro.CurrentTime = Date(2003, 6, 1, 5, 0, 0);
    ConstructHydrodynamicProperties(Hydro);
    ASSERT_EQ(HF::fake::CallNames(), std::vector<std::string>{"StartHydrodynamicFile"});
    EXPECT_EQ(HF::fake::Calls()[0].FileMode, 1);
    EXPECT_EQ(Hydro.WaterLevel(1, 1), 0.25f);
    EXPECT_EQ(Hydro.WaterFluxX(1, 1, 1), 1.5);
    EXPECT_EQ(Hydro.WaterFluxY(1, 1, 1), 2.5);
    EXPECT_EQ(Hydro.DischargeFlow(1, 1, 1), 3.5);
    EXPECT_EQ(map->ComputeFacesU3D(closed[0], closed[1], closed[2]), 0);
    EXPECT_EQ(map->ComputeFacesU3D(kept[0], kept[1], kept[2]), 1);
    EXPECT_EQ(map->LastUpdate, Hydro.CurrentTime);
    EXPECT_EQ(Hydro.HydroFileInID->Header.Users, 1);
    // The instance is ended here so that the live count below covers the later starts alone.
    HF::Kill_HydrodynamicFile(Hydro.HydroFileInID);

    // A file that cannot be started, or faces that the 3-D map cannot take
    // (it is locked), stop.
    const std::string err = "ConstructHydrodynamicProperties - ModuleHydrodynamic - ";
    HF::fake::FailWith()["StartHydrodynamicFile"] = 3;
    EXPECT_STOP(ConstructHydrodynamicProperties(Hydro), err + "ERR08");
    EXPECT_EQ(HF::fake::Live(), 0);
    HF::fake::FailWith().clear();
    map->Header.WriteLock = true;
    EXPECT_STOP(ConstructHydrodynamicProperties(Hydro), err + "ERR09");
    map->Header.WriteLock = false;
    // The file had already started when the locked map refused its faces, so the record still
    // holds it and the test has to end it.
    HF::Kill_HydrodynamicFile(Hydro.HydroFileInID);
    EXPECT_EQ(HF::fake::Live(), 0);
}

}  // namespace
