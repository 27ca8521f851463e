/*
 * Checks the step of the front end and its end. Step calls Modify_SedimentHydrodynamic with the
 * fixture's arrays, and the tests compare the views and the time step it hands out with those of
 * the model beneath. The kill tests follow the last holder's kill through its printed progress,
 * the holds on the clock and the final file, and then the kills that are refused. A kill needs the
 * write lock, so a view still lent stops it.
 */
#include "SedimentHydrodynamicFixture.h"

#include "foundation/Runtime.h"

#include <filesystem>

namespace tidra::test::sediment_hydrodynamic {
inline namespace TIDRA_FILE_ID {

class ModuleSedimentHydrodynamicStep : public SedimentHydrodynamicFixture {
protected:
    // Four layers and one more cell on each side: cells 1 to 2, 1 to 3 and 1 to 4 lie inside.
    Array3D<float> DryDensity{0, 3, 0, 4, 0, 5};
    View2DReal4 Mass;
    View2DReal8 Flux;

    // The defaults are null views, so a test names only the arguments its model looks at.
    int Step(float& dt, View2DReal4 infiltration = {}, View2DReal4 atmosphere = {}, bool column = false,
             View2DInt points = {}, View2DInt auxiliary = {}) {
        // Starts at -1 so that a step that never set its status would not pass for a success.
        int stat = -1;
        Modify_SedimentHydrodynamic(Front, dt, FlufMass, Mass, DryDensity, infiltration, Flux, atmosphere, column,
                                    points, auxiliary, &stat);
        return stat;
    }
};

TEST_F(ModuleSedimentHydrodynamicStep, TheConsolidationStepHandsOutItsFieldsAndTimeStep) {
    DryDensity.Fill(2000.0f);
    Build("HYDRO_MODEL : Consolidation\n");
    float dt = -1.0f;
    EXPECT_EQ(Step(dt), 0);
    // The same step must reach the caller, the consolidation and the front end's own record.
    EXPECT_EQ(dt, Front->ObjConsolidation->DT);
    EXPECT_EQ(dt, Front->DT);
    EXPECT_EQ(Mass.Data(), Front->ObjConsolidation->ConsolidatedMass.Data());
    EXPECT_EQ(Flux.Data(), Front->ObjConsolidation->TopWaterFlux.Data());
    EXPECT_FALSE(Front->Header.WriteLock);
}

TEST_F(ModuleSedimentHydrodynamicStep, TheSoilStepTakesTheSoilArgumentsInOrder) {
    Build("");
    // Differs from the clock's 3600, so the 60 found in dt can only come from the soil.
    ModuleSoil::fake::Scripted().DT = 60.0f;
    Array2D<float> infiltration(0, 3, 0, 4), atmosphere(0, 3, 0, 4);
    Array2D<int> points(0, 3, 0, 4), auxiliary(0, 3, 0, 4);
    // Gives the flux real storage; otherwise the comparison of addresses below would have nothing
    // to tell apart.
    Front->ObjSoil->Flux2D = Array2D<double>(0, 3, 0, 4);
    float dt = -1.0f;
    EXPECT_EQ(Step(dt, infiltration, atmosphere, true, points, auxiliary), 0);
    const auto& call = ModuleSoil::fake::Calls().back();
    EXPECT_EQ(call.Operation, "ModifySoil");
    EXPECT_EQ(call.Instance, Front->ObjSoil);
    // Separate arrays are compared by address, so two arguments of the same type that changed
    // places would be noticed.
    EXPECT_EQ(call.InfiltrationIn, infiltration.Data());
    EXPECT_EQ(call.AtmosphereFluxIn, atmosphere.Data());
    EXPECT_TRUE(call.WaterColumnOn);
    EXPECT_EQ(call.WaterColumnPointsIn, points.Data());
    EXPECT_EQ(call.AuxiliaryIn, auxiliary.Data());
    EXPECT_EQ(dt, 60.0f);
    EXPECT_EQ(Flux.Data(), Front->ObjSoil->Flux2D.Data());

    ModuleSoil::fake::FailWith()["ModifySoil"] = 8;
    EXPECT_FATAL_REPORT(Step(dt), "Modify_SedimentHydrodynamic; ModuleSedimentHydrodynamic. ERR01");
}

TEST_F(ModuleSedimentHydrodynamicStep, WithoutAModelTheStepReportsTheClocksTimeStep) {
    Build("HYDRO_MODEL : Tidra2D\n");
    float dt = -1.0f;
    EXPECT_EQ(Step(dt), 0);
    EXPECT_EQ(dt, 3600.0f);
}

using ModuleSedimentHydrodynamicKill = SedimentHydrodynamicFixture;

TEST_F(ModuleSedimentHydrodynamicKill, TheLastKillPrintsTheProgressAndReleasesEverything) {
    Build("HYDRO_MODEL : Consolidation\n");
    // Processor and local time go into the progress text, so both are fixed to make the expected
    // and the actual print equal.
    SetProcessorTimeSource([] { return 12.5; });
    SetLocalTimeSource([] { return LocalDateTime{2026, 12, 17, 8, 0, 0, 0}; });
    std::string progress;
    {
        // Told by a copy: the clock reports an instant once, here at the kill.
        ModuleTime::ComputeTime copy = *Clock;
        CaptureOutput output;
        ModuleTime::PrintProgress(&copy);
        progress = output.Out();
    }
    ASSERT_FALSE(progress.empty());
    // Taken before the kill, as the count must fall to 1, the fixture's own hold.
    const int clockUsers = Clock->Header.Users;
    int stat = -1;
    {
        CaptureOutput output;
        // Called directly because the fixture's Kill swallows the output that is compared here.
        // Its clearing of the grid handles is therefore repeated below.
        KillSedimentHydrodynamic(Front, &stat);
        EXPECT_EQ(output.Out(), progress);
    }
    // The sources are shared by the whole process, so the fixed times are taken out again before
    // other tests run.
    SetProcessorTimeSource({});
    SetLocalTimeSource({});
    Bathymetry = nullptr;
    Grid = nullptr;
    Geometry = nullptr;
    HorizontalMap = nullptr;
    Map = nullptr;
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(Front, nullptr);
    // The front end's hold, its map's and the consolidation's on the clock are gone.
    EXPECT_LT(Clock->Header.Users, clockUsers);
    EXPECT_EQ(Clock->Header.Users, 1);
    // This is the file named by CON_FIN, so the consolidation was really ended and not just let
    // go.
    EXPECT_TRUE(std::filesystem::exists("final.hdf"));
}

TEST_F(ModuleSedimentHydrodynamicKill, KillWithoutInstanceOrUsers) {
    SedimentHydrodynamicHandle none = nullptr;
    int stat = -1;
    KillSedimentHydrodynamic(none, &stat);
    EXPECT_EQ(stat, 1);
    Build("HYDRO_MODEL : Tidra2D\n");
    // Without users the kill answers 12 and keeps the instance. The fixture's TearDown raises the
    // count to at least 1 and can then end it.
    Front->Header.Users = 0;
    KillSedimentHydrodynamic(Front, &stat);
    EXPECT_EQ(stat, 12);
    EXPECT_NE(Front, nullptr);
}

TEST_F(ModuleSedimentHydrodynamicKill, AKillWithAViewLentStopsInTheWriteLock) {
    Build("HYDRO_MODEL : Consolidation\n");
    View3DReal4 percentage;
    // The lent view keeps one reader on the front end, which the write lock of the kill refuses.
    GetWaterPercentage(Front, percentage);
    CaptureOutput output;
    EXPECT_STOP(KillSedimentHydrodynamic(Front), "Subroutine Write_Lock; module ModuleSedimentHydrodynamic. ERR01.");
    EXPECT_NE(output.Out().find("Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. \n"), std::string::npos);
    // The stopped kill left the instance and its reader in place, so the view can still be given
    // back.
    UngetSedHydrodynamic3Dreal4(Front, percentage);
}

}  // namespace
}  // namespace tidra::test::sediment_hydrodynamic
