// The construction and destruction of a hydrodynamic instance over a small
// model: the order of the calls, the holders, the sub-modules the options
// ask for, and the release of everything at the last kill.
#include "HydrodynamicModelFixture.h"

#include "fakes/FakeLog.h"
#include "fakes/ModuleAssimilation/AssimilationFake.h"
#include "fakes/ModuleBoxDif/BoxDifFake.h"
#include "fakes/ModuleDischarges/DischargesFake.h"
#include "fakes/ModuleTidePreview/TidePreviewFake.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "hdf/Statistic.h"
#include "hdf/HDF5.h"
#include "platform/FileUnits.h"

#include <gtest/gtest.h>

#include <filesystem>

// Starts and kills hydrodynamic instances on option texts and compares what the modules recorded
// with what is expected. The usual path is to clear the fakes, write the data files, build the
// driver's model, note its user counts, start the instance, look at the recorded calls, then kill
// and check that the counts are back where they were. The recordings, failure settings and live
// counts belong to the process, not to a test, so they are cleared before a start and again before
// a kill whose calls are to be seen alone. The stop table keeps its models apart from the
// fixture's, because a stopped instance cannot be killed a second time.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;
using Calls = std::vector<std::string>;

// Holds one model at a time. A test that needs another one in the same body releases this one and
// assigns a fresh HydrodynamicModel before building again.
class ModuleHydrodynamicConstruction : public TempDirTest {
protected:
    // The fakes keep their state between tests, so a failure set by the stop table would reach the
    // next test without this reset.
    void SetUp() override {
        TempDirTest::SetUp();
        ResetFakes();
    }
    // The fakes of every module the instance may start.
    static void ResetFakes() {
        HydrodynamicModel::ResetFakes();
        ModuleDischarges::fake::Reset();
        ModuleAssimilation::fake::Reset();
        ModuleBoxDif::fake::Reset();
        ModuleTidePreview::fake::Reset();
        ModuleHydrodynamicFile::fake::Reset();
    }
    // A kill that succeeds leaves model.Hydro null, so this kill acts when the test body did not
    // get that far or left the instance on purpose. It comes before the release because the
    // instance has joined the driver's modules, and the base class goes last because both of these
    // may still work on files.
    void TearDown() override {
        if (model.Hydro) KillHydrodynamic(model.Hydro);
        model.Release();
        TempDirTest::TearDown();
    }
    // Builds the model on these options and starts its hydrodynamics.
    void Start(const std::string& options) {
        // The files have to exist before the model is built and started on them.
        HydrodynamicModel::Files(options);
        model.Build();
        // Taken between the build and the start, so the counts hold the driver's own share without
        // the instance's.
        before = model.Users();
        // Instances another case of the program left (a kill that stopped) stay.
        liveBottoms = ModuleBottom::fake::Live();
        liveSurfaces = ModuleSurface::fake::Live();
        liveTurbulences = ModuleTurbulence::fake::Live();
        liveDischarges = ModuleDischarges::fake::Live().size();
        liveAssimilations = ModuleAssimilation::fake::Live().size();
        // The -1 must be overwritten: a start that left the status alone would fail the assertion.
        int stat = -1;
        model.Start(&stat);
        // A failure here returns from this helper alone, not from the test that called it.
        ASSERT_EQ(stat, SUCCESS_);
    }
    HydrodynamicModel model;
    // User counts of the driver's modules, one entry for each, compared as a whole vector after a
    // kill to show that the instance gave back what it joined.
    std::vector<int> before;
    // Baselines for the live counts of the fakes: the kill is checked against these and not
    // against zero.
    int liveBottoms = 0, liveSurfaces = 0, liveTurbulences = 0;
    std::size_t liveDischarges = 0, liveAssimilations = 0;
};

// The reference case for the options: what is seen here happens without any keyword, and the other
// tests show what a keyword adds.
TEST_F(ModuleHydrodynamicConstruction, AllOptionsOffBuildsAndReleases) {
    Start("");
    HydrodynamicObject& h = *model.Hydro;
    int ready = 0;
    Ready(model.Hydro, ready);
    EXPECT_EQ(ready, IDLE_);
    EXPECT_EQ(h.Header.Users, 1);
    // The clock of the model is running, but the instance has made no step yet, so both of its
    // times must still equal the null time.
    ModuleTime::DateTime null;
    ModuleTime::NullTime(null);
    EXPECT_EQ(h.CurrentTime, null);
    EXPECT_EQ(h.LastStepTime, null);
    EXPECT_EQ(h.EnterDataID, nullptr);

    // Both result files are opened even though no output instant was asked for; the kill below
    // closes them without writing an instant.
    EXPECT_EQ(output_fake::Calls(), (Calls{"Open_HDF4_OutPut_File", "Open_HDF5_OutPut_File"}));
    // These belong to the construction itself: the discharges, direction views and Chezy
    // coefficients are set before a first time step is made.
    EXPECT_EQ(step_fake::Calls(),
              (Calls{"ModifyWaterDischarges", "SetDirectionX", "Modify_ChezyZ", "Modify_ChezyUV"}));
    EXPECT_EQ(ModuleOpenBoundary::fake::CallNames(),
              (Calls{"ConstructOpenBoundary", "Modify_OpenBoundary", "GetBoundaryMeanLevel"}));
    EXPECT_EQ(ModuleBottom::fake::Calls(), Calls{"Construct_Bottom"});
    EXPECT_EQ(ModuleSurface::fake::CallNames(), Calls{"StartSurface"});
    EXPECT_EQ(ModuleTurbulence::fake::Calls(), Calls{"ConstructTurbulence"});
    EXPECT_TRUE(ModuleDischarges::fake::Calls().empty());
    EXPECT_TRUE(ModuleAssimilation::fake::Calls().empty());

    // The driver's variables receive the three instances always made.
    EXPECT_EQ(model.Bottom, h.BottomID);
    EXPECT_EQ(model.Surface, h.SurfaceID);
    EXPECT_EQ(model.Turbulence, h.TurbulenceID);
    // Without their keywords these two modules are not started, and the driver's variables stay
    // null.
    EXPECT_EQ(model.Discharges, nullptr);
    EXPECT_EQ(model.Assimilation, nullptr);
    std::vector<int> joined = before;
    // The instance joins each of the driver's modules exactly once: counts of 1, 1, 2 before the
    // start must read 2, 2, 3 after it.
    for (int& n : joined) ++n;
    EXPECT_EQ(model.Users(), joined);

    // The file names come from ROOT and the end time.
    EXPECT_EQ(Trim(h.ResultFile), "run_03060200.hyt");
    EXPECT_EQ(Trim(h.FinalValuesFile), "run_03060200.hyf");
    EXPECT_EQ(Trim(h.EnergyFile), "run_03060200.dat");
    EXPECT_EQ(h.InitialValuesFile, "");
    // Zero goes with no output instants. With a list the index starts at 1, as the OUTPUT_TIME
    // test below checks.
    EXPECT_EQ(h.NextOutput, 0);
    EXPECT_FALSE(h.OutputTideTime.Allocated());

    // Forgets the calls of the construction, so that the checks after the kill see the kill alone.
    step_fake::Reset();
    output_fake::Reset();
    // The progress report, with the clocks pinned, is the clock's own.
    SetProcessorTimeSource([] { return 12.5; });
    SetLocalTimeSource([] { return LocalDateTime{2026, 12, 17, 8, 0, 0, 0}; });
    std::string progress;
    {
        // Told by a copy: the clock reports an instant once, here at the kill.
        ModuleTime::ComputeTime copy = *model.Time;
        CaptureOutput output;
        ModuleTime::PrintProgress(&copy);
        progress = output.Out();
    }
    // An empty expected text would let a kill that prints nothing pass the comparison below.
    ASSERT_FALSE(progress.empty());
    int stat = -1;
    {
        CaptureOutput output;
        KillHydrodynamic(model.Hydro, &stat);
        // Equality, not a search: the kill prints the progress report and nothing else.
        EXPECT_EQ(output.Out(), progress);
    }
    // The time sources are shared by the process, so the pinned ones are taken out again before
    // other tests run.
    SetProcessorTimeSource({});
    SetLocalTimeSource({});
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(model.Hydro, nullptr);
    EXPECT_EQ(model.Users(), before);
    EXPECT_EQ(ModuleBottom::fake::Live(), liveBottoms);
    EXPECT_EQ(ModuleSurface::fake::Live(), liveSurfaces);
    EXPECT_EQ(ModuleTurbulence::fake::Live(), liveTurbulences);
    // Of the open boundary's calls the last one is checked, since the construction's calls are
    // still in this list.
    EXPECT_EQ(ModuleOpenBoundary::fake::CallNames().back(), "KillOpenBoundary");
    EXPECT_TRUE(output_fake::Calls().empty());  // no output instants: nothing written
    // The final values file appears with the last kill. The test with two holders checks that it
    // is absent after a kill that leaves a holder.
    EXPECT_TRUE(platform::FileExists("run_03060200.hyf"));
    EXPECT_TRUE(platform::FileExists("run_03060200.hyt"));
    EXPECT_TRUE(platform::FileExists("run_03060200.hyt.h5"));
}

// Three real statistics, of the velocity components U, V and W, made at the
// construction and released by the kill.
TEST_F(ModuleHydrodynamicConstruction, StatisticsOfTheThreeVelocities) {
    // An empty statistic file is enough for the three statistics to be made.
    WriteFile("statistic.dat", "");
    Start("STATISTICS : 1\nSTATISTICS_FILE : statistic.dat\n");
    // A copy, because the kill destroys the instance and the numbers are needed afterwards to look
    // for the released statistics.
    const std::array<int, 3> ids = model.Hydro->StatisticIDs;
    std::vector<std::string> names;
    for (int id : ids) {
        ASSERT_GT(id, 0);
        names.push_back(Trim(ModuleStatistic::LocateObjStatistic(id).Name));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"velocity U", "velocity V", "velocity W"}));
    KillHydrodynamic(model.Hydro);
    // Looking up a released number throws, which is how the test sees that the kill gave the
    // statistic back.
    for (int id : ids) EXPECT_ANY_THROW(ModuleStatistic::LocateObjStatistic(id));
}

// A start on an existing instance adds a holder and builds nothing; a kill takes one holder away,
// and the teardown makes the last one.
TEST_F(ModuleHydrodynamicConstruction, FurtherHoldersJoinAndLeave) {
    Start("");
    HydrodynamicHandle second = nullptr;
    // Counted with the first holder in place, so the comparisons below show that a second holder
    // changes no module's count.
    const std::vector<int> users = model.Users();
    step_fake::Reset();
    int stat = -1;
    // The first argument is the instance to join, the second receives the handle. The holder count
    // goes from 1 to 2 and no step call is made.
    StartHydrodynamic1(model.Hydro, second, model.Bathymetry, model.Grid, model.Geometry, model.HorizontalMap,
                       model.Map, model.Assimilation, model.Time, model.Turbulence, model.Surface, model.Bottom,
                       model.Discharges, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(second, model.Hydro);
    EXPECT_EQ(model.Hydro->Header.Users, 2);
    EXPECT_TRUE(step_fake::Calls().empty());
    EXPECT_EQ(model.Users(), users);

    // With two holders the kill lowers the count to 1 and clears the caller's handle. The modules
    // stay joined and the final values are not written.
    KillHydrodynamic(second, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(model.Hydro->Header.Users, 1);
    EXPECT_EQ(model.Users(), users);
    EXPECT_FALSE(platform::FileExists("run_03060200.hyf"));

    // The handle is null after the first kill, so a second kill through it is answered with a
    // status and leaves the remaining holder's count alone.
    KillHydrodynamic(second, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    // An object that was never started has no holders. The kill refuses it with its own status,
    // and the test, which made it, deletes it.
    HydrodynamicHandle empty = new HydrodynamicObject;
    KillHydrodynamic(empty, &stat);
    EXPECT_EQ(stat, NO_USERS_ERR_);
    delete empty;
}

// The options that start sub-modules, one at a time.
TEST_F(ModuleHydrodynamicConstruction, SubModulesByOption) {
    // The two lists are the calls expected from the construction; the two flags say whether the
    // driver receives a handle for that module.
    struct Case {
        std::string option;
        Calls output, step;
        bool discharges, assimilation;
    };
    // Discharges and assimilation have fakes of their own and leave both lists unchanged. Energy
    // and the submodel add a call at the end of the output list, while the astronomical tide puts
    // its call in front of the step list.
    const Calls opened{"Open_HDF4_OutPut_File", "Open_HDF5_OutPut_File"};
    const Calls base{"ModifyWaterDischarges", "SetDirectionX", "Modify_ChezyZ", "Modify_ChezyUV"};
    const std::vector<Case> cases{
        {"WATER_DISCHARGES : 1\n", opened, base, true, false},
        {"DATA_ASSIMILATION : 1\n", opened, base, false, true},
        {"ENERGY : 1\n", {"Open_HDF4_OutPut_File", "Open_HDF5_OutPut_File", "ConstructEnergy"}, base, false, false},
        {"ASTROTIDE : 1\n", opened, {"ConstructAstroTide", "ModifyWaterDischarges", "SetDirectionX", "Modify_ChezyZ",
                                     "Modify_ChezyUV"}, false, false},
        {"SUBMODEL : 1\n", {"Open_HDF4_OutPut_File", "Open_HDF5_OutPut_File", "ConstructSubModel"}, base, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        ResetFakes();
        Start(c.option);
        EXPECT_EQ(output_fake::Calls(), c.output);
        EXPECT_EQ(step_fake::Calls(), c.step);
        EXPECT_EQ(model.Discharges != nullptr, c.discharges);
        EXPECT_EQ(model.Assimilation != nullptr, c.assimilation);
        // The driver's variable and the instance's handle must agree in both situations: the same
        // object when the option is on, null in both when it is off.
        EXPECT_EQ(model.Discharges, model.Hydro->DischargesID);
        EXPECT_EQ(model.Assimilation, model.Hydro->AssimilationID);
        output_fake::Reset();
        step_fake::Reset();
        KillHydrodynamic(model.Hydro);
        EXPECT_EQ(model.Users(), before);
        EXPECT_EQ(ModuleDischarges::fake::Live().size(), liveDischarges);
        EXPECT_EQ(ModuleAssimilation::fake::Live().size(), liveAssimilations);
        // At the kill the tide has a call of its own and energy writes its buffer. The submodel
        // leaves no call in either list.
        EXPECT_EQ(step_fake::Calls(), c.option == "ASTROTIDE : 1\n" ? Calls{"KillAstroTide"} : Calls{});
        EXPECT_EQ(output_fake::Calls(), c.option == "ENERGY : 1\n" ? Calls{"WriteEnergyBuffer"} : Calls{});
        model.Release();
        // The next round starts with null handles, as the first one did.
        model = HydrodynamicModel{};
    }
}

}  // namespace

inline namespace TIDRA_FILE_ID {

// Every model of the stop table stays reachable: a stop ends the run, and
// what the construction or the kill held is not given back.
std::vector<HydrodynamicModel*>& Stopped() {
    // The vector is held through a pointer so that no destructor runs at the end of the process
    // and touches models whose construction or kill was cut short.
    static auto* models = new std::vector<HydrodynamicModel*>;  // never destroyed
    return *models;
}

// Makes one call of one module fail in each row and expects the run to stop with the text that
// belongs to that call.
TEST_F(ModuleHydrodynamicConstruction, StopsOfConstructionAndDestruction) {
    const std::string sub = "Subroutine Construct_Sub_Modules; Module ModuleHydrodynamic. ";
    const std::string kill = "Subroutine Kill_Sub_Modules; Module ModuleHydrodynamic. ";
    // atKill chooses the moment: false sets the failure before the start and expects the start to
    // stop, true lets the start succeed and expects the kill to stop.
    struct Case {
        std::string options;
        std::function<void()> script;
        bool atKill;
        std::string text;
    };
    // These return a script instead of setting the failure at once, because the reset at the top
    // of each round would wipe a setting made while the table is built.
    auto bottom = [](const char* op) { return [op] { ModuleBottom::fake::FailWith()[op] = 3; }; };
    auto surface = [](const char* op) { return [op] { ModuleSurface::fake::FailWith()[op] = 3; }; };
    auto turbulence = [](const char* op) { return [op] { ModuleTurbulence::fake::FailWith()[op] = 3; }; };
    auto discharges = [](const char* op) { return [op] { ModuleDischarges::fake::FailWith()[op] = 3; }; };
    auto assimilation = [](const char* op) { return [op] { ModuleAssimilation::fake::FailWith()[op] = 3; }; };
    auto boundary = [](const char* op) { return [op] { ModuleOpenBoundary::fake::FailWith()[op] = 3; }; };
    const std::vector<Case> cases{
        {"WATER_DISCHARGES : 1\n", discharges("Construct_Discharges"), false, sub + "ERR01."},
        {"", bottom("Construct_Bottom"), false, sub + "ERR03."},
        {"", surface("StartSurface"), false, sub + "ERR06."},
        {"", turbulence("ConstructTurbulence"), false, ""},
        {"DATA_ASSIMILATION : 1\n", assimilation("StartAssimilation"), false, ""},
        {"", boundary("ConstructOpenBoundary"), false,
         "Subroutine ConstructHydrodynamicProperties; ModuleHydrodynamic. ERR01."},
        {"", turbulence("Kill_Turbulence"), true, "Deassociate_External_Objects - ModuleHydrodynamic - ERR07"},
        {"", surface("KillSurface"), true, "Deassociate_External_Modules - ModuleHydrodynamic - ERR08"},
        {"", bottom("KillBottom"), true, "Deassociate_External_Modules - ModuleHydrodynamic - ERR09"},
        {"WATER_DISCHARGES : 1\n", discharges("Kill_Discharges"), true, kill + "ERR02."},
        {"", boundary("KillOpenBoundary"), true, kill + "ERR03."},
        {"DATA_ASSIMILATION : 1\n", assimilation("KillAssimilation"), true, kill + "ERR07."},
    };
    const std::filesystem::path top = std::filesystem::current_path();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A directory of its own: the files a stopped run left open stay so.
        const std::filesystem::path dir = top / ("case" + std::to_string(++n));
        std::filesystem::create_directory(dir);
        std::filesystem::current_path(dir);
        // Also clears the failure the preceding row set, which would otherwise stop this row at
        // the wrong call.
        ResetFakes();
        // Kept out of the fixture's own model, so the teardown does not try to kill an instance
        // that has already stopped halfway.
        HydrodynamicModel& m = *Stopped().emplace_back(new HydrodynamicModel);
        HydrodynamicModel::Files(c.options, "", "case" + std::to_string(n) + "_");
        m.Build();
        // Set after the build and just before the start, so the driver's own modules are built
        // without the failure.
        if (!c.atKill) c.script();
        if (c.atKill) {
            m.Start();
            // Set once the start has succeeded, so the failure is met by the kill.
            c.script();
            EXPECT_STOP(KillHydrodynamic(m.Hydro), c.text);
        } else {
            EXPECT_STOP(m.Start(), c.text);
            // The result files the stopped construction opened.
            if (m.Hydro && m.Hydro->HDF4ID) ModuleHDFOutput::HDFCloseFile(m.Hydro->HDF4ID);
            // No kill follows a stopped construction, so the files are closed here. The handle and
            // the identifier are tested first because a stop can come before they are set.
            if (m.Hydro && m.Hydro->HDF5ID > 0) ModuleHDF5::KillHDF5(m.Hydro->HDF5ID);
        }
    }
    // The current directory belongs to the whole process; it goes back to the test's own before
    // the teardown.
    std::filesystem::current_path(top);
}

}  // namespace

inline namespace TIDRA_FILE_ID {

namespace HF = ModuleHydrodynamicFile;

// Records from one run, then plays back in another. The fake receives mode 2 when the instance
// writes the file and mode 1 when it reads it.
TEST_F(ModuleHydrodynamicConstruction, RecordingAndPlayback) {
    Start("RECORDING : 1\n");
    ASSERT_EQ(HF::fake::CallNames(), Calls{"StartHydrodynamicFile"});
    EXPECT_EQ(HF::fake::Calls()[0].FileMode, 2);
    HydrodynamicObject& h = *model.Hydro;
    ASSERT_NE(h.HydroFileOutID, nullptr);
    // Equal addresses, not equal values: the recorder looks at the instance's own arrays, so they
    // must stay where they are while it lives. The face flags come from the map, not from the
    // instance.
    EXPECT_EQ(h.HydroFileOutID->OutWaterLevel.Data(), h.WaterLevel.Data());
    EXPECT_EQ(h.HydroFileOutID->OutWaterFluxX.Data(), h.WaterFluxX.Data());
    EXPECT_EQ(h.HydroFileOutID->OutDischargeFlow.Data(), h.DischargeFlow.Data());
    EXPECT_EQ(h.HydroFileOutID->OutComputeFacesU.Data(), model.Map->ComputeFacesU3D.Data());
    KillHydrodynamic(model.Hydro);
    EXPECT_EQ(HF::fake::CallNames().back(), "Kill_HydrodynamicFile");
    EXPECT_EQ(HF::fake::Live(), 0);
    model.Release();
    model = HydrodynamicModel{};

    // Played back from a file: no Courant report; the file's level and
    // fluxes, velocities from them; the input file killed at the end.
    ResetFakes();
    // Set after the reset and before the start, which reads it. The values are sums of powers of
    // two and so exact in binary, which allows the comparisons below to do without a tolerance.
    HF::fake::Input() = {.WaterLevel = 0.125f, .WaterFluxX = 0.5, .WaterFluxY = -0.25, .DischargeFlow = 0.0};
    {
        CaptureOutput output;
        HydrodynamicModel::Files("EVOLUTION : Read_File\n", "", "play_");
        model.Build(GeometryTime(), Date(2003, 6, 2), 60.0f, 1.0f);
        // This model is not built through the fixture's Start, so the baseline for the last check
        // has to be taken here.
        before = model.Users();
        model.Start();
        EXPECT_EQ(output.Out().find("Courant"), std::string::npos) << output.Out();
    }
    HydrodynamicObject& p = *model.Hydro;
    ASSERT_EQ(HF::fake::CallNames(), Calls{"StartHydrodynamicFile"});
    EXPECT_EQ(HF::fake::Calls()[0].FileMode, 1);
    EXPECT_EQ(p.WaterLevel(1, 1), 0.125f);
    const Size3D& w = p.WorkSize;
    const ModuleGeometry::GeometryInstance& g = *model.Geometry;
    // Zero means not found and also keeps both loops going, which works because the rows start at
    // 1 or above. The search stops at the first open U face of the top layer, going down each
    // column in turn.
    int fi = 0, fj = 0;
    for (int j = w.JLB; j <= w.JUB && !fi; ++j)
        for (int i = w.ILB; i <= w.IUB && !fi; ++i)
            if (model.Map->ComputeFacesU3D(i, j, w.KUB) == 1) fi = i, fj = j;
    ASSERT_NE(fi, 0);
    // The velocity is the flux over the area of the face, divided in double and then rounded to
    // float: a face of 1000 square metres would give 0.5 / 1000 = 0.0005. The same order of
    // operations is needed here for an exact match.
    EXPECT_EQ(p.VelocityU(fi, fj, w.KUB), float(0.5 / double(g.FaceAreaU(fi, fj, w.KUB))));
    // The face beyond the last column gets no velocity from the file's flux and reads zero.
    EXPECT_EQ(p.VelocityU(1, w.JUB + 1, w.KUB), 0.0f);
    // The old velocity is set with the new one, so the first step finds no change between two
    // instants that were not computed.
    EXPECT_EQ(p.VelocityUOld(fi, fj, w.KUB), p.VelocityU(fi, fj, w.KUB));
    KillHydrodynamic(model.Hydro);
    EXPECT_EQ(HF::fake::CallNames().back(), "Kill_HydrodynamicFile");
    EXPECT_EQ(HF::fake::Live(), 0);
    EXPECT_EQ(model.Users(), before);
}

}  // namespace

inline namespace TIDRA_FILE_ID {

// The last kill writes the output instant still due, first to HDF4 then to
// HDF5, under the four views; one already written is not written again.
TEST_F(ModuleHydrodynamicConstruction, LastKillWritesTheFinalInstantOnce) {
    Start("OUTPUT_TIME : 0 43200\n");
    ASSERT_TRUE(model.Hydro->OutputOn);
    // Instant 1 is still due after the construction, which is what gives the kill something to
    // write.
    EXPECT_EQ(model.Hydro->NextOutput, 1);
    output_fake::Reset();
    KillHydrodynamic(model.Hydro);
    EXPECT_EQ(output_fake::Calls(), (Calls{"Write_HDF4_Format", "Write_HDF5_Format"}));
    EXPECT_EQ(model.Users(), before);
    model.Release();
    model = HydrodynamicModel{};

    ResetFakes();
    // Another root keeps these files apart from those of the first half, so the tools below read
    // the files of this kill.
    HydrodynamicModel::Files("OUTPUT_TIME : 0 43200\n", "", "done_");
    model.Build();
    model.Start();
    // Set by hand in place of a run that has written its last instant. The flag alone decides: the
    // list of instants is the same as in the first half, yet nothing is written.
    model.Hydro->FinalOutputDone = true;
    output_fake::Reset();
    KillHydrodynamic(model.Hydro);
    EXPECT_TRUE(output_fake::Calls().empty());
    // The result files were closed by the kill all the same.
    EXPECT_NE(CommandOutput("h5dump -H done_03060200.hyt.h5").find("HDF5"), std::string::npos);
    // The search leaves out the first letter so that both Error and error are found.
    EXPECT_EQ(CommandOutput("hdp list done_03060200.hyt").find("rror"), std::string::npos);
}

}  // namespace

inline namespace TIDRA_FILE_ID {

// The order of the calls across the modules the instance starts, for each
// option set: the construction up to its return, then the last kill. The
// clock, bathymetry, grid, maps, geometry and statistics are real and do not
// show in the sequence.
TEST_F(ModuleHydrodynamicConstruction, CallOrderAcrossModules) {
    // The fakes write into one shared sequence under these prefixes, which makes the order between
    // modules visible and not just the order within one.
    const std::string out = "ModuleHydrodynamic.output.", step = "ModuleHydrodynamic.step.";
    const std::string boundary = "ModuleOpenBoundary.", file = "ModuleHydrodynamicFile.";
    const std::string bottom = "ModuleBottom.Construct_Bottom", surface = "ModuleSurface.StartSurface",
                      turbulence = "ModuleTurbulence.ConstructTurbulence";
    // The result files, then the open boundary of the initial state.
    const Calls opening{out + "Open_HDF4_OutPut_File", out + "Open_HDF5_OutPut_File",
                        boundary + "ConstructOpenBoundary", boundary + "Modify_OpenBoundary",
                        boundary + "GetBoundaryMeanLevel"};
    // The direction views and the Chezy coefficients close the construction.
    const Calls closing{step + "SetDirectionX", step + "Modify_ChezyZ", step + "Modify_ChezyUV"};
    // The modules joined at the construction, given back first at the kill.
    const Calls deassociated{"ModuleTurbulence.Kill_Turbulence", "ModuleSurface.KillSurface",
                             "ModuleBottom.KillBottom"};
    // Puts the lists one after the other, so a row names the shared beginning and end and spells
    // out what lies between.
    auto join = [](std::initializer_list<Calls> parts) {
        Calls all;
        for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    struct Case {
        std::string name, options;
        Calls construction, kill;
    };
    // Bottom, surface and turbulence are started in that order and given back in reverse. The
    // water discharges are worked out in every row, even with no discharges module.
    const std::vector<Case> cases{
        {"all off", "",
         join({opening, {bottom, surface, turbulence, step + "ModifyWaterDischarges"}, closing}),
         join({deassociated, {boundary + "KillOpenBoundary"}})},
        {"sub-modules on",
         "WATER_DISCHARGES : 1\nDATA_ASSIMILATION : 1\nENERGY : 1\nASTROTIDE : 1\nSUBMODEL : 1\n"
         "STATISTICS : 1\nSTATISTICS_FILE : statistic.dat\n",
         join({opening,
               {"ModuleDischarges.Construct_Discharges", bottom, surface, turbulence,
                "ModuleAssimilation.StartAssimilation", out + "ConstructEnergy", step + "ConstructAstroTide",
                out + "ConstructSubModel", step + "ModifyWaterDischarges"},
               closing}),
         join({deassociated,
               {"ModuleDischarges.Kill_Discharges", boundary + "KillOpenBoundary", out + "WriteEnergyBuffer",
                step + "KillAstroTide", "ModuleAssimilation.KillAssimilation"}})},
        {"recording", "RECORDING : 1\n",
         join({opening,
               {bottom, surface, turbulence, step + "ModifyWaterDischarges", file + "StartHydrodynamicFile"},
               closing}),
         join({deassociated, {boundary + "KillOpenBoundary", file + "Kill_HydrodynamicFile"}})},
        // The input file is started with the initial state, before the
        // sub-modules; the velocities from its fluxes take the discharges
        // and the vertical flow once more.
        {"played back", "EVOLUTION : Read_File\n",
         join({opening,
               {file + "StartHydrodynamicFile", bottom, surface, turbulence, step + "ModifyWaterDischarges",
                step + "ModifyWaterDischarges", step + "Modify_VerticalWaterFlow(1)",
                step + "ZeroVerticalFluxAtBoundary", step + "ComputeVerticalFluxVelocity",
                step + "UpdateVerticalVelocity(1)"},
               closing}),
         join({deassociated, {boundary + "KillOpenBoundary", file + "Kill_HydrodynamicFile"}})},
        // Box fluxes, output instants with the tide preview and time series
        // follow the initial field; the kill writes the instant still due first.
        {"outputs",
         "OUTPUT_TIME : 0 43200\nTIDE : 1\nTIME_SERIE : 1\nBOXFLUXES : boxes.dat\nBOXFLUXESHDFFILE : boxes.hdf\n",
         join({opening,
               {bottom, surface, turbulence, step + "ModifyWaterDischarges", "ModuleBoxDif.StartBoxDif",
                "ModuleTidePreview.ConstructTidePreview", "ModuleTidePreview.GetTidePreview",
                "ModuleTidePreview.UngetTidePreview", "ModuleTidePreview.UngetTidePreview",
                "ModuleTidePreview.KillTidePreview", out + "Plan_HDF4_OutPut", out + "Construct_Time_Serie"},
               closing}),
         join({{out + "Write_HDF4_Format", out + "Write_HDF5_Format"}, deassociated,
               {boundary + "KillOpenBoundary", "ModuleBoxDif.KillBoxDif"}})},
    };
    // The option texts name these two files. They are written once, since all rows run in the same
    // directory.
    WriteFile("statistic.dat", "");
    WriteFile("boxes.dat", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetFakes();
        // Given to every row after the reset, though playback is the one that reads from the file.
        ModuleHydrodynamicFile::fake::Input() = {.WaterLevel = 0.125f};
        HydrodynamicModel::Files(c.options);
        // A played-back run moves by whole steps.
        const bool played = c.options.find("Read_File") != std::string::npos;
        model.Build(GeometryTime(), Date(2003, 6, 2), 60.0f, played ? 1.0f : 2.0f);
        // Cleared after the build and again before the kill, so each list holds one phase and the
        // driver's own preparation stays out.
        ClearCallSequence();
        model.Start();
        EXPECT_EQ(CallSequence(), c.construction);
        ClearCallSequence();
        KillHydrodynamic(model.Hydro);
        EXPECT_EQ(CallSequence(), c.kill);
        model.Release();
        model = HydrodynamicModel{};
    }
}

}  // namespace
