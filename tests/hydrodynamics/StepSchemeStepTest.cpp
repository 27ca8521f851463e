// The model's step over the test basin: its frame (status, locks, time, the
// services after the step), the saves of the previous values, the dispatch by
// EVOLUTION, the geometry update and the two schemes' directions.
#include "HydrodynamicBasin.h"

#include "fakes/HydrodynamicOutput/HydrodynamicOutputFake.h"
#include "fakes/ModuleHydrodynamicFile/HydrodynamicFileFake.h"
#include "foundation/StopWatch.h"
#include "hydrodynamics/HydrodynamicStep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

// The tests drive Modify_Hydrodynamic over a small basin whose output, hydrodynamic file, bottom
// and surface modules are fakes that record their calls and can be told to fail. Make builds the
// basin and forgets calls of its construction, then Step runs one step and moves the clock on.
// Some tests call an inner routine directly instead; for Half_Iteration and New_Geometry they
// first take the other modules' views with LockViews. A stop leaves as an exception, so the clock
// stays put, and views already taken must be given back before the next step.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

// The default basin with layers and the data file's options.
BasinLayout Layout(int layers = 1, const std::string& options = "") {
    BasinLayout layout;
    layout.Layers = layers;
    layout.Options = options;
    return layout;
}

class ModuleHydrodynamicStep : public HydrodynamicBasinTest {
protected:
    void SetUp() override {
        HydrodynamicBasinTest::SetUp();
        output_fake::Reset();
        ModuleHydrodynamicFile::fake::Reset();
    }
    void Make(const BasinLayout& layout) {
        Build(layout);
        const Size3D& s = H().Size;
        // The density covers the frame as well and equals the reference density that Step passes,
        // so no cell differs from the reference.
        density.Allocate(Bounds<3>{{s.ILB, s.JLB, s.KLB}, {s.IUB, s.JUB, s.KUB}}, 1025.0f);
        // Reset after Build, so that a test sees the calls of its steps and not those of the
        // construction. The hydrodynamic file's fake is not reset here; a test that compares its
        // calls clears them itself.
        output_fake::Reset();
        ModuleBottom::fake::Reset();
        ModuleSurface::fake::Reset();
    }
    // One step of the model at the clock's time, the clock advanced after it.
    int Step() {
        // The status starts at -1, so a call that left it unset could not pass for a success. The
        // clock moves on even when the step returns an error status, but not when it stops,
        // because the exception skips that line.
        int stat = -1;
        Modify_Hydrodynamic(model.Hydro, density, 1025.0f, prediction, &stat);
        ModuleTime::ActualizeCurrentTime(model.Time, basin.DT);
        return stat;
    }
    // A stop inside the step leaves the views of the other modules taken.
    void ReleaseAfterStop() {
        ReadUnLock_ModuleTurbulence(H());
        ReadUnLockExternalModules(H());
    }
    Array3D<float> density;
    // The start value 5 is a marker: a refused step must leave it, and a completed one must
    // overwrite it.
    float prediction = 5.0f;

public:
    // Opens the protected Step to ModesWithoutEquations, which is a free function and not a member
    // of the fixture.
    int StepOnce() { return Step(); }
};

TEST_F(ModuleHydrodynamicStep, AnInstanceThatIsNotIdleIsLeftAlone) {
    int stat = -1;
    float dtp = 5.0f;
    Modify_Hydrodynamic(nullptr, density, 1025.0f, dtp, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    Make(Layout());
    // A reader on the instance makes it not idle. The step must then return the lock's status
    // before it reads the clock or calls an output service, which the null year and the empty call
    // list show.
    Read_Lock(model.Hydro);
    EXPECT_EQ(Step(), READ_LOCKED_);
    EXPECT_EQ(prediction, 5.0f);
    EXPECT_EQ(H().CurrentTime.Year, ModuleTime::NullTimeValue);
    EXPECT_TRUE(output_fake::Calls().empty());
    Read_Unlock(model.Hydro);
}

TEST_F(ModuleHydrodynamicStep, StepCallsTheServicesAndLeavesTheTimeOfTheStep) {
    Make(Layout(1, "RECORDING : 1\n"));
    ModuleTime::DateTime now;
    // Taken before the step, because Step advances the clock by DT afterwards; LastStepTime has to
    // hold this earlier time, not the advanced one.
    ModuleTime::GetComputeCurrentTime(model.Time, now);
    ModuleHydrodynamicFile::fake::Calls().clear();
    ASSERT_EQ(Step(), SUCCESS_);
    EXPECT_EQ(prediction, -9.9e15f);
    EXPECT_EQ(output_fake::Calls(),
              (std::vector<std::string>{"ComputeBoxesWaterFluxes", "ComputeResidual", "HydrodynamicOutPut"}));
    EXPECT_EQ(ModuleHydrodynamicFile::fake::CallNames(), std::vector<std::string>{"ModifyHydrodynamicFileOutput"});
    // This and the following comparisons are of addresses, not values: the services must be handed
    // views of the record's own arrays, so equal copies would fail.
    EXPECT_EQ(H().HydroFileOutID->OutWaterLevel.Data(), H().WaterLevel.Data());
    const ModuleBottom::BottomObject& bottom = *H().BottomID;
    EXPECT_EQ(bottom.VelocityU.Data(), H().VelocityU.Data());
    EXPECT_EQ(bottom.VelocityV.Data(), H().VelocityV.Data());
    EXPECT_EQ(bottom.Chezy.Data(), H().ChezyZ.Data());
    EXPECT_EQ(bottom.Density.Data(), density.Data());
    EXPECT_EQ(H().Density.Data(), density.Data());
    EXPECT_EQ(H().LastStepTime, now);
    // CurrentTime holds the clock only during the step and is null again after it, while
    // LastStepTime keeps the value.
    EXPECT_EQ(H().CurrentTime.Second, ModuleTime::NullTimeValue);
    EXPECT_TRUE(ModuleSurface::fake::Calls().empty());  // no surface forcing
    int ready = -1;
    Ready(model.Hydro, ready);
    EXPECT_EQ(ready, IDLE_);
    // The step must drop its views and also return the locks behind them: a null view with a
    // reader left would block the next change of the geometry.
    EXPECT_EQ(H().ExternalGeometry.SZZ.Data(), nullptr);
    EXPECT_EQ(model.Geometry->Header.Readers, 0);

    // The energy only with ENERGY; the shear stress before the output.
    H().ENERGY = true;
    output_fake::Calls().clear();
    ModuleBottom::fake::Calls().clear();
    // Stopping in the output service fixes the order: whatever the fakes recorded has run before
    // it. So the energy comes between the residual and the output, and the shear stress is the
    // last bottom call before that stop.
    output_fake::StopWith() = {{"HydrodynamicOutPut", "output"}};
    EXPECT_STOP(Step(), "output");
    ReleaseAfterStop();
    EXPECT_EQ(output_fake::Calls(), (std::vector<std::string>{"ComputeBoxesWaterFluxes", "ComputeResidual",
                                                              "ComputeSystemEnergy", "HydrodynamicOutPut"}));
    EXPECT_EQ(ModuleBottom::fake::Calls().back(), "ModifyShearStress");
    H().ENERGY = false;  // no energy file was made
}

TEST_F(ModuleHydrodynamicStep, FailuresOfTheClockTheBottomAndTheRecordingStop) {
    Make(Layout(1, "RECORDING : 1\n"));
    ModuleBottom::fake::FailWith() = {{"ModifyShearStress", 8}};
    // An error status from the bottom becomes a stop. This report and that of the recording below
    // both end in ERR02, so only the wording in front tells them apart.
    EXPECT_STOP(Step(), "Modify_Hydrodynamic; ModuleHydrodynamic. ERR02.");
    ReleaseAfterStop();
    ModuleBottom::fake::FailWith().clear();
    ModuleHydrodynamicFile::fake::FailWith() = {{"ModifyHydrodynamicFileOutput", 8}};
    EXPECT_STOP(Step(), "Subroutine Modify_Hydrodynamic; module ModuleHydrodynamic. ERR02.");
    ReleaseAfterStop();
    // With the clock locked for writing the step cannot read its time. The recording failure is
    // still set here, yet ERR01 is reported, so the clock is read first. No views are given back
    // after this stop, and the instance is still expected to be idle.
    ModuleTime::Write_Lock(model.Time);
    EXPECT_STOP(Step(), "Subroutine Modify_Hydrodynamic; module ModuleHydrodynamic. ERR01.");
    ModuleTime::Write_Unlock(model.Time);
    int ready = -1;
    Ready(model.Hydro, ready);
    EXPECT_EQ(ready, IDLE_);
}

TEST_F(ModuleHydrodynamicStep, WatchesOfTheStepRunUnderTheSwitch) {
    Make(Layout());
    ModuleStopWatch::CreateWatchGroup("watch.txt");
    ModuleStopWatch::MonitorPerformance = true;
    const int stat = Step();
    // The switch is global, so it goes off and the group is killed before the status is asserted;
    // a failed assertion would otherwise leave the watches running for later tests.
    ModuleStopWatch::MonitorPerformance = false;
    ModuleStopWatch::KillWatchGroup();
    ASSERT_EQ(stat, SUCCESS_);
    std::ifstream in("watch.txt");
    std::stringstream report;
    report << in.rdbuf();
    EXPECT_NE(report.str().find("Modify_Hydrodynamic"), std::string::npos) << report.str();
    EXPECT_NE(report.str().find("Actualises_Hydrodynamic"), std::string::npos) << report.str();
}

TEST_F(ModuleHydrodynamicStep, SavesKeepTheComponentsOfTheComingSweep) {
    Make(Layout());
    HydrodynamicObject& h = H();
    const Bounds<3> b = h.VelocityU.GetBounds();
    h.SUBMODEL = true;
    // The basin was built without a submodel, so its four velocity arrays are allocated here, on
    // the bounds of the model's own, before the saves touch them.
    for (Array3D<float>* a : {&h.SubVelocityU, &h.SubVelocityV, &h.SubVelocityUOld, &h.SubVelocityVOld})
        a->Allocate(b, 0.0f);
    struct Case {
        float Discretization;
        int Direction;
        bool U, V;
    };
    // Direction is that of the last sweep. With an integer part of 1 only the other direction
    // comes next: after 2 the X sweep follows and U is saved, after 1 the Y sweep and V. With an
    // integer part of 2 both components are saved whatever Direction holds, even 0.
    for (const Case& c : {Case{1.0f, 2, true, false}, Case{1.5f, 1, false, true}, Case{2.0f, 0, true, true},
                          Case{2.7f, 1, true, true}}) {
        SCOPED_TRACE(c.Discretization);
        h.DISCRETIZATION = c.Discretization;
        h.Direction = c.Direction;
        // Each source has its own value, so a save from the wrong array shows up. The old arrays
        // go back to 0 in every round, so 0 afterwards means that the component was not saved.
        for (auto [a, v] : {std::pair{&h.VelocityU, 1.0f}, {&h.VelocityV, 2.0f}, {&h.SubVelocityU, 3.0f},
                            {&h.SubVelocityV, 4.0f}, {&h.VelocityUOld, 0.0f}, {&h.VelocityVOld, 0.0f},
                            {&h.SubVelocityUOld, 0.0f}, {&h.SubVelocityVOld, 0.0f}})
            a->Fill(v);
        h.WaterLevel.Fill(0.25f);
        Actualises_Hydrodynamic(h);
        // Index 0 lies in the frame, and k = 2 below lies above the single layer: the saves copy
        // whole arrays, not just the water.
        EXPECT_EQ(h.WaterLevelOld(0, 0), 0.25f);
        EXPECT_EQ(h.VelocityUOld(2, 2, 1), c.U ? 1.0f : 0.0f);
        EXPECT_EQ(h.SubVelocityUOld(0, 0, 0), c.U ? 3.0f : 0.0f);
        EXPECT_EQ(h.VelocityVOld(2, 2, 1), c.V ? 2.0f : 0.0f);
        EXPECT_EQ(h.SubVelocityVOld(3, 3, 2), c.V ? 4.0f : 0.0f);
    }
    h.DISCRETIZATION = 1.0f;
    // Direction 0 was accepted with 2.0 above, but a scheme of one sweep needs 1 or 2 to know
    // which component to save.
    h.Direction = 0;
    EXPECT_STOP(Actualises_Hydrodynamic(h), "Sub. Actualises_Hydrodynamic - ModuleHydrodynamic - Err02.");
    h.SUBMODEL = false;
    // Err03 whatever EVOLUTION is, before anything is read from the file.
    for (int evolution : {Solve_Equations, Read_File, No_hydrodynamic}) {
        h.EVOLUTION = evolution;
        // The integer part of 0.5 is 0, which is neither of the two schemes.
        h.DISCRETIZATION = 0.5f;
        ModuleHydrodynamicFile::fake::Calls().clear();
        EXPECT_STOP(Step(), "Sub. Actualises_Hydrodynamic - ModuleHydrodynamic - Err03.");
        EXPECT_TRUE(ModuleHydrodynamicFile::fake::Calls().empty());
    }
}

TEST_F(ModuleHydrodynamicStep, DispatchStopsOnUnknownModes) {
    Make(Layout());
    HydrodynamicObject& h = H();
    // Half_Iteration is called without the step around it, so the views that the step would have
    // taken are taken here.
    LockViews();
    h.EVOLUTION = 6;
    EXPECT_STOP(Half_Iteration(h), "Sub. Half_Iteration - ModuleHydrodynamic - Err03");
    h.EVOLUTION = Solve_Equations;
    h.DISCRETIZATION = 3.0f;
    EXPECT_STOP(Half_Iteration(h), "Sub. Half_Iteration - ModuleHydrodynamic - Err01.");
}

// No_hydrodynamic and Residual_hydrodynamic: level and velocities stay, the
// geometry and the Chezy coefficients follow.
void ModesWithoutEquations(ModuleHydrodynamicStep& t, HydrodynamicObject& h, int evolution) {
    h.EVOLUTION = evolution;
    h.WaterLevel(2, 2) = 0.5f;
    h.VelocityU(2, 3, 2) = 0.25f;
    // A marker that no computed coefficient should equal; a different value at (2, 3) after the
    // step shows that the drag was computed again. Direction must stay the same, since no sweep is
    // made.
    h.ChezyUV.Fill(123.0f);
    const int direction = h.Direction;
    (void)t;
    ASSERT_EQ(t.StepOnce(), SUCCESS_);
    EXPECT_EQ(h.WaterLevel(2, 2), 0.5f);
    EXPECT_EQ(h.VelocityU(2, 3, 2), 0.25f);
    EXPECT_EQ(h.Direction, direction);
    EXPECT_NE(h.ChezyUV(2, 3), 123.0f);
    EXPECT_TRUE(h.Velocity.IsNull());
}

TEST_F(ModuleHydrodynamicStep, NoHydrodynamicOnlyRefreshesGeometryAndChezy) {
    Make(Layout(2));
    ModesWithoutEquations(*this, H(), No_hydrodynamic);
    // The step gave its views back, so they are taken again to read the column: 10 m of depth plus
    // the level of 0.5 m gives 10.5 m.
    LockViews();
    EXPECT_FLOAT_EQ(H().ExternalGeometry.WaterColumnCell(2, 2), 10.5f);
}

TEST_F(ModuleHydrodynamicStep, ResidualHydrodynamicOnlyRefreshesGeometryAndChezy) {
    Make(Layout(2));
    ModesWithoutEquations(*this, H(), Residual_hydrodynamic);
    LockViews();
    EXPECT_FLOAT_EQ(H().ExternalGeometry.WaterColumnCell(2, 2), 10.5f);
}

TEST_F(ModuleHydrodynamicStep, NewGeometryGivesBackAndRetakesItsViews) {
    Make(Layout(2));
    HydrodynamicObject& h = H();
    LockViews();
    h.WaterLevel(2, 3) = 1.0f;
    const double before = h.ExternalGeometry.CellVolume(2, 3, 2);
    // New_Geometry has to return the geometry's locks before the geometry can change and take them
    // again afterwards, so the count of readers must come out equal. The volume read above must
    // become the old volume, while the raised level enlarges the current one.
    const int readers = model.Geometry->Header.Readers;
    New_Geometry(h);
    EXPECT_EQ(model.Geometry->Header.Readers, readers);
    EXPECT_EQ(h.ExternalGeometry.CellVolumeOld(2, 3, 2), before);
    EXPECT_GT(h.ExternalGeometry.CellVolume(2, 3, 2), before);
    EXPECT_FALSE(h.ExternalMap.WaterPoints.IsNull());
    EXPECT_FALSE(h.ExternalHorizontalMap.BoundaryPoints.IsNull());
    EXPECT_FALSE(h.ExternalGrid.CellWidthX.IsNull());

    // A geometry that somebody else still reads cannot follow.
    ModuleGeometry::Read_Lock(model.Geometry);
    EXPECT_STOP(New_Geometry(h), "Subroutine New_Geometry; Module ModuleHydrodynamic. ERR01");
    ModuleGeometry::Read_Unlock(model.Geometry);
    NullifyDirectionViews(h);
    locked = false;  // the views were given back before the geometry call
}

TEST_F(ModuleHydrodynamicStep, LeendertseAlternatesTheOrderOfItsTwoSweeps) {
    Make(Layout());
    ASSERT_EQ(H().Direction, 1);
    std::vector<int> after;  // the direction of the level solve
    for (int n = 0; n < 3; ++n) {
        ASSERT_EQ(Step(), SUCCESS_);
        after.push_back(H().Direction);
    }
    // Direction starts at 1 and ends each step changed: 2, 1, 2, and then 1 once more with 2.7.
    EXPECT_EQ(after, (std::vector<int>{2, 1, 2}));
    H().DISCRETIZATION = 2.7f;  // the integer part counts
    ASSERT_EQ(Step(), SUCCESS_);
    EXPECT_EQ(H().Direction, 1);
}

TEST_F(ModuleHydrodynamicStep, AbbottSweepsOneDirectionAStep) {
    Make(Layout(1, "DISCRETIZATION : 1\n"));
    ASSERT_EQ(H().Direction, 2);
    std::vector<int> after;
    for (int n = 0; n < 3; ++n) {
        ASSERT_EQ(Step(), SUCCESS_);
        after.push_back(H().Direction);
    }
    // The start is 2, so the first step sweeps 1, the next 2, and the one with 1.5 at the end
    // sweeps 2 again.
    EXPECT_EQ(after, (std::vector<int>{1, 2, 1}));
    H().DISCRETIZATION = 1.5f;
    ASSERT_EQ(Step(), SUCCESS_);
    EXPECT_EQ(H().Direction, 2);
}

TEST_F(ModuleHydrodynamicStep, SurfaceForcingTakesAndGivesBackTheSurfaceViews) {
    Make(Layout(1, "WIND : 1\n"));
    ASSERT_TRUE(H().SurfaceForcing);
    int wind = 0;
    ModuleSurface::GetSurfacePropertiesIDs(nullptr, &wind);
    // The wind property is added after Make, which creates the surface instance and resets its
    // fake; the step then finds a property to ask for.
    ModuleSurface::fake::AddProperty(H().SurfaceID, wind, 2);
    ASSERT_EQ(Step(), SUCCESS_);
    const std::vector<std::string> calls = ModuleSurface::fake::CallNames();
    ASSERT_FALSE(calls.empty());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "GetSurfaceProperty"), calls.end());
    EXPECT_EQ(calls.back(), "UngetSurface2D");
    EXPECT_EQ(H().SurfaceID->Header.Readers, 0);
    EXPECT_TRUE(H().ExternalSurface.WindStressX.IsNull());
}

TEST_F(ModuleHydrodynamicStep, LeendertseFirstHalfStepCarriesTheOldVelocities) {
    Make(Layout(2));
    HydrodynamicObject& h = H();
    ASSERT_EQ(h.Direction, 1);
    h.VelocityU.Fill(0.1f);
    LockViews();
    // Areas and faces are copied before the step, because the step updates the geometry and drops
    // its views. The X flux must equal the old velocity times the area from before that update.
    const Array3D<float> area = [&] {
        Array3D<float> a(h.ExternalGeometry.FaceAreaU.GetBounds());
        std::copy(h.ExternalGeometry.FaceAreaU.begin(), h.ExternalGeometry.FaceAreaU.end(), a.begin());
        return a;
    }();
    const Array3D<int> faces = [&] {
        Array3D<int> a(h.ExternalMap.ComputeFacesU.GetBounds());
        std::copy(h.ExternalMap.ComputeFacesU.begin(), h.ExternalMap.ComputeFacesU.end(), a.begin());
        return a;
    }();
    UnlockViews();
    ASSERT_EQ(Step(), SUCCESS_);
    const Size3D& w = h.WorkSize;
    int checked = 0;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                if (faces(i, j, k) == 1) {
                    // Compared exactly, with the product formed in 8 bytes; VelocityUOld is used
                    // because the step may change VelocityU itself.
                    EXPECT_EQ(h.WaterFluxX(i, j, k), static_cast<double>(h.VelocityUOld(i, j, k)) * area(i, j, k));
                    ++checked;
                }
    // Without this check the test would pass if the basin had no computed U face.
    EXPECT_GT(checked, 0);
}

}  // namespace
