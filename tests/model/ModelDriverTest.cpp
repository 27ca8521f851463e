// The model driver on one model: construction and its checks, the step and
// its order, the progress report, users and kill, the failing calls.
#include "ModelDriverFixture.h"

#include "foundation/StopWatch.h"

// Drives a single model through Construct_Model, Run_Model and KillModel and checks what each
// leaves behind. A test writes the model's files, constructs, usually clears the journal or the
// captured output, steps, and then compares the fakes' journal, the model clock or the printed
// lines. The Model handle, the journal and the fakes' settings are shared through the fixture, so
// tests that loop over cases reset the tree and give back each model before the next one. The
// fixture's TearDown kills what is left and expects no live fake instance.
inline namespace TIDRA_FILE_ID {

using namespace tidra::test::model_driver;
using tidra::test::Date;
using tidra::test::WriteFile;

using ModuleModelConstruct = ModelDriverFixture;
using ModuleModelRun = ModelDriverFixture;
using ModuleModelKill = ModelDriverFixture;
using ModuleModelFailures = ModelDriverFixture;

// Construction must leave an idle model with one user, its clock at START and a handle for each
// module it was asked for.
TEST_F(ModuleModelConstruct, BuildsTheModelOnItsLowLevelModules) {
    // The particle model is optional, so LAGRANGEANE is needed for ObjLagrangian to be set below.
    WriteSingle(Times + "DT : 600\nLAGRANGEANE : 1\n");
    Construct();
    // A model without a tree is called "*". It is printed after one blank in a field of 20
    // characters, hence the 19 blanks that follow.
    EXPECT_EQ(Output().OutLines().at(0), " *" + std::string(19, ' '));
    EXPECT_EQ(tidra::TrimRight(Model->Name), "*");
    int ready = 0;
    Ready(Model, ready);
    EXPECT_EQ(ready, tidra::IDLE_);
    EXPECT_EQ(Model->Header.Users, 1);
    EXPECT_EQ(Model->CurrentTime, Begin());
    EXPECT_EQ(ClockNow(Model), Begin());
    // The sizes come from the written files: 4 rows is the default of GridShape, and 2 is the
    // LAYERS value in domain.dat.
    EXPECT_EQ(Model->WorkSize.IUB, 4);
    EXPECT_EQ(Model->WorkSize.KUB, 2);
    for (const void* h : {static_cast<const void*>(Model->ObjTime), static_cast<const void*>(Model->ObjBathymetry),
                          static_cast<const void*>(Model->ObjHorizontalGrid),
                          static_cast<const void*>(Model->ObjHorizontalMap),
                          static_cast<const void*>(Model->ObjGeometry), static_cast<const void*>(Model->ObjMap),
                          static_cast<const void*>(Model->ObjHydrodynamic),
                          static_cast<const void*>(Model->ObjWaterProperties),
                          static_cast<const void*>(Model->ObjLagrangian)})
        EXPECT_NE(h, nullptr);
    // Only the fakes write to the journal, so the clock, grid and geometry modules do not show
    // here. The two questions about submodels come last, as they are put to modules already built.
    const std::vector<std::string> expected = {"StartHydrodynamic1#1", "Construct_WaterProperties#1",
                                               "ConstructLagrangian#1", "GetSubModelOption#1",
                                               "GetSubModelProperties#1"};
    EXPECT_EQ(journal::Journal(), expected);
    // The file list has no OUTWATCH entry, so the stop watch must stay off.
    EXPECT_FALSE(ModuleStopWatch::MonitorPerformance);
}

// The run lasts 3600 s. With DT 7, 514 steps cover 3598 s: 2 s are left over, and 5 more would
// complete step 515. These are the two figures in the message.
TEST_F(ModuleModelConstruct, RunPeriodChecks) {
    struct Case {
        std::string Lines;  // DT and VARIABLEDT lines
        std::string Stop;   // empty: accepted
        std::vector<std::string> Written = {};
    };
    // VARIABLEDT lifts the multiple rule, and 3600 passes as a single step. 3601 fails because not
    // even one step fits. A DT of zero, below zero or not given stops with ERR02d instead.
    const std::vector<Case> cases = {
        {"DT : 7\n", "Subroutine Construct_Model; Module ModuleModel. ERR02c.",
         {"", " Time step error - Run period must be a multiple of DT",
          " Shorten the run time by     2.000000    ", " or increase the run time by     5.000000    "}},
        {"DT : 7\nVARIABLEDT : 1\n", ""},
        {"DT : 3600\n", ""},
        {"DT : 3601\n", "Subroutine Construct_Model; Module ModuleModel. ERR02c."},
        {"DT : 0\n", "Subroutine Construct_Model; Module ModuleModel. ERR02d."},
        {"DT : -5\n", "Subroutine Construct_Model; Module ModuleModel. ERR02d."},
        {"", "Subroutine Construct_Model; Module ModuleModel. ERR02d."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Lines);
        ResetModelTree();
        WriteSingle(Times + c.Lines);
        Output().Clear();
        int stat = -1;
        if (c.Stop.empty()) {
            Construct_Model(Model, Model, NoFather, &stat);
            EXPECT_EQ(stat, 0);
            ForceIdle(Model);
            // The kill sets the handle back to null, so the next case again constructs a new
            // model.
            KillModel(Model);
        } else {
            EXPECT_STOP(Construct_Model(Model, Model, NoFather, &stat), c.Stop);
            EXPECT_EQ(Model, nullptr);
            if (!c.Written.empty()) {
                const auto lines = Output().OutLines();
                // One line more than the message, because the model's name is printed first; the
                // comparison skips it.
                ASSERT_EQ(lines.size(), c.Written.size() + 1);
                EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), c.Written);
            }
        }
    }
}

TEST_F(ModuleModelConstruct, EndNotAfterStartAndMissingDataFileStop) {
    // END equal to START is the limit case. DT itself is valid, so the stop can only come from the
    // order of the two dates.
    WriteSingle("START : 2000 1 1 0 0 0\nEND : 2000 1 1 0 0 0\nDT : 60\n");
    EXPECT_STOP(Construct_Model(Model, Model, NoFather), "Subroutine Construct_Model; Module ModuleModel. ERR02b.");
    ResetModelTree();
    // The new list leaves out IN_MODEL. The model.dat of the first half is still on disk, so it is
    // the missing entry, not a missing file, that stops the construction.
    WriteFile("nomfich.dat", "IN_BATIM : bathymetry.dat\n");
    EXPECT_STOP(Construct_Model(Model, Model, NoFather), "Construct_Model - ModuleModel - ERR02a");
    EXPECT_EQ(Model, nullptr);
}

TEST_F(ModuleModelConstruct, StopWatchIsSwitchedOnByTheFileList) {
    // OUTWATCH goes into nomfich.dat through the last argument, not into the model data file.
    WriteSingle(Times + "DT : 600\n", "OUTWATCH : watch.txt\n");
    Construct();
    EXPECT_TRUE(ModuleStopWatch::MonitorPerformance);
    EXPECT_FALSE(WatchSetUpPending());
    // The watch is module-wide rather than part of the model, so the test ends it itself.
    ModuleStopWatch::KillWatchGroup();
}

TEST_F(ModuleModelConstruct, SecondConstructionOnlyAddsAUser) {
    WriteSingle(Times + "DT : 600\n");
    Construct();
    ModelHandle second = nullptr;
    ModelHandle first = Model;
    int stat = -1;
    // The first handle names the existing instance and the second is still null. The call hands
    // out the same instance and raises Users from 1 to 2, without starting any module again.
    Construct_Model(first, second, NoFather, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, Model);
    EXPECT_EQ(Model->Header.Users, 2);
    EXPECT_EQ(Entries({"StartHydrodynamic1"}).size(), 1u);
    // With another user left, the kill only lowers the count and nulls the caller's handle. No
    // module is killed, and Model stays valid for TearDown.
    KillModel(second, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(Model->Header.Users, 1);
    EXPECT_TRUE(Entries({"Kill"}).empty());
}

TEST_F(ModuleModelConstruct, OptionsAndGlobalTime) {
    WriteSingle(Times + "DT : 600\nSPLITTING : No_Splitting\nGEOMETRY : 1\nLAGRANGEANE : 1\nWATER_QUALITY : 1\n"
                        "BOTTOM : 1\n");
    Construct();
    bool o[9];
    // All flags start as true, so an option that is off passes only if the call really writes
    // false.
    std::fill(std::begin(o), std::end(o), true);
    int stat = -1;
    GetModelOptions(Model, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6], &o[7], &o[8], &stat);
    EXPECT_EQ(stat, 0);
    const bool expected[9] = {false, true, false, false, false, false, true, false, true};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(o[i], expected[i]) << i;
    ModuleTime::DateTime end, begin;
    // The start value lies far above DT, so the expected 600 can only come from the model.
    float dtMin = 1.0e9f;
    GetConstruct_GlobalTime(Model, end, begin, dtMin, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(end, End());
    EXPECT_EQ(begin, Begin());
    EXPECT_EQ(dtMin, 600.0f);
    // Setting the lock by hand shows that both queries refuse a write-locked model through their
    // status, without a stop. It is cleared again before TearDown kills the model.
    Model->Header.WriteLock = true;
    GetModelOptions(Model, &o[0], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &stat);
    EXPECT_EQ(stat, tidra::WRITE_LOCKED_);
    GetConstruct_GlobalTime(Model, end, begin, dtMin, &stat);
    EXPECT_EQ(stat, tidra::WRITE_LOCKED_);
    Model->Header.WriteLock = false;
}

// ---------------------------------------------------------------------------
// The step.

TEST_F(ModuleModelRun, OneStepCallsTheModulesInOrder) {
    WriteSingle(Times + "DT : 600\nLAGRANGEANE : 1\n");
    // The fake hydrodynamics must ask for turbulence before the model is built and stepped;
    // otherwise the velocity, Chezy and turbulence calls would be missing from the step.
    ModuleHydrodynamic::state_fake::Settings().Turbulence = true;
    Construct();
    // Drops the entries of the construction, so that the comparison covers the step alone.
    journal::Journal().clear();
    ModuleTime::DateTime clockAtLevel;
    // The hook reads the clock while the first module call of the step is under way. Looking after
    // Run_Model could not show whether the clock moved before or after the modules ran.
    journal::OnCall() = [&](const std::string& e) {
        if (e == "GetWaterLevel#1") clockAtLevel = ClockNow(Model);
    };
    Step(End());
    // The clock moves first, by DT over the splitting divisor.
    EXPECT_EQ(clockAtLevel, Date(2000, 1, 1, 0, 5));
    // The water level is given back before the density is fetched. The views lent for the
    // turbulence return right after it, while the density stays lent until Modify_Hydrodynamic is
    // done and is returned before WaterProperties_Evolution changes the water properties. The
    // particles move last. Turbulence(1025) also shows that the reference density was passed on.
    const std::vector<std::string> expected = {
        "GetWaterLevel#1",          "UngetHydrodynamic2Dreal4#1",  "GetDensity#1",
        "GetReferenceDensity#1",    "GetHorizontalVelocity#1",     "GetChezy#1",
        "Turbulence(1025)",         "UngetHydrodynamic3Dreal4#1",  "UngetHydrodynamic3Dreal4#1",
        "UngetHydrodynamic2Dreal4#1", "Modify_Hydrodynamic#1",     "UngetWaterProperties#1",
        "WaterProperties_Evolution#1", "ModifyLagrangian#1"};
    EXPECT_EQ(journal::Journal(), expected);
    EXPECT_EQ(Model->ReferenceDensity, 1025.0f);
    // Without VARIABLEDT no step is proposed, so the prediction keeps its null value.
    EXPECT_EQ(Model->PredictedDT, tidra::NullReal);
    // Every lent view is back.
    int ready = 0;
    ModuleHydrodynamic::Ready(Model->ObjHydrodynamic, ready);
    EXPECT_EQ(ready, tidra::IDLE_);
    // The model's own view of the density must be empty too, or it would point at data it no
    // longer borrows.
    EXPECT_EQ(Model->Density.Data(), nullptr);
}

TEST_F(ModuleModelRun, WithoutTurbulenceTheTurbulenceStepIsLeftOut) {
    // Neither turbulence nor LAGRANGEANE is asked for, so both optional parts of the step must be
    // absent while the hydrodynamics still runs once.
    WriteSingle(Times + "DT : 600\n");
    Construct();
    journal::Journal().clear();
    Step(End());
    EXPECT_TRUE(Entries({"GetHorizontalVelocity", "GetChezy", "Turbulence"}).empty());
    EXPECT_EQ(Entries({"Modify_Hydrodynamic"}).size(), 1u);
    EXPECT_TRUE(Entries({"ModifyLagrangian"}).empty());
}

TEST_F(ModuleModelRun, StepsOnlyWhenDueAndUntilTheEnd) {
    // Without splitting the clock moves by the full DT, so the hour holds exactly 3 steps of 1200
    // s.
    WriteSingle(Times + "DT : 1200\nSPLITTING : No_Splitting\n");
    Construct();
    journal::Journal().clear();
    // A global time before the model's time: nothing moves.
    Step(Date(1999, 12, 31));
    EXPECT_TRUE(journal::Journal().empty());
    EXPECT_EQ(ClockNow(Model), Begin());
    // Five calls, but only three steps: the last two find the model at its end, do nothing and
    // still return status 0.
    Step(End(), 5);
    EXPECT_EQ(Entries({"Modify_Hydrodynamic"}).size(), 3u);
    EXPECT_EQ(ClockNow(Model), End());
    int stat = -1;
    // Run_Model needs an idle model. A read lock is answered by its status, and a null handle
    // below by NOT_CONSTRUCTED_, neither with a stop.
    Model->Header.ReadLock = true;
    Run_Model(Model, End(), &stat);
    EXPECT_EQ(stat, tidra::READ_LOCKED_);
    Model->Header.ReadLock = false;
    ModelHandle none = nullptr;
    Run_Model(none, End(), &stat);
    EXPECT_EQ(stat, tidra::NOT_CONSTRUCTED_);
}

// A whole time step ends with its second half where the hydrodynamics splits
// it, and only at the model's own time; the end of the run is one.
TEST_F(ModuleModelRun, AWholeStepEndsWithEveryPartOfIt) {
    for (const char* splitting : {"Double_Splitting", "No_Splitting"}) {
        SCOPED_TRACE(splitting);
        ResetModelTree();
        WriteSingle(Times + "DT : 1200\nSPLITTING : " + splitting + "\n");
        Construct();
        const bool halves = std::string(splitting) == "Double_Splitting";
        // Double splitting moves the clock by 1200 / 2 = 600 s a call, so the hour takes 6 calls
        // instead of 3.
        const double part = halves ? 600.0 : 1200.0;
        EXPECT_TRUE(AtWholeSteps(*Model, Begin()));
        for (int n = 1; ClockNow(Model) < End(); ++n) {
            // The model's own time as global time is the earliest at which a step is due.
            Step(ClockNow(Model));
            const ModuleTime::DateTime reached = Begin() + n * part;
            ASSERT_EQ(ClockNow(Model), reached);
            // With halves, n = 1 reaches 600 s, the middle of a step, and n = 2 reaches 1200 s, a
            // whole one. Without splitting every call ends a whole step.
            EXPECT_EQ(AtWholeSteps(*Model, reached), !halves || n % 2 == 0) << n;
            // A time the model has not reached yet is refused, even where it would fall on a whole
            // step.
            if (ClockNow(Model) < End()) EXPECT_FALSE(AtWholeSteps(*Model, reached + part)) << n;
        }
        // Once the model stands at its END, a later time is accepted too, since it will not move
        // any further.
        EXPECT_TRUE(AtWholeSteps(*Model, End() + 600.0));
        // This is the full DT, not the 600 s by which the clock moves under double splitting.
        EXPECT_EQ(LongestTimeStep(*Model), 1200.0);
        ForceIdle(Model);
        KillModel(Model);
    }
}

TEST_F(ModuleModelRun, ProgressAfterMoreThanAMinuteOfProcessorTime) {
    WriteSingle(Times + "DT : 600\n");
    Construct();
    // Exactly 60 s since the last report at 0 is not enough; the limit must be exceeded.
    Cpu = 60.0;
    Output().Clear();
    Step(End());
    EXPECT_EQ(LastProgressTime(), 0.0);
    EXPECT_TRUE(Output().Out().empty());
    // The global time of the next call lies before the model's, so no step is due, yet the
    // progress is still reported and its time kept.
    Cpu = 60.5;
    // A model at its end still reports.
    Step(Date(1999, 1, 1));
    EXPECT_EQ(LastProgressTime(), 60.5);
    EXPECT_FALSE(Output().Out().empty());
}

TEST_F(ModuleModelRun, VariableDT) {
    WriteSingle(Times + "DT : 600\nVARIABLEDT : 1\nSPLITTING : No_Splitting\n");
    Construct();
    // The null proposal leaves DT alone; the next time still moves by it.
    Step(End());
    float dt = 0.0f;
    ModuleTime::GetComputeTimeStep(Model->ObjTime, dt);
    EXPECT_EQ(dt, 600.0f);
    ModuleTime::DateTime next;
    ModuleTime::GetComputeNextTime(Model->ObjTime, next);
    // The clock stands at 00:10 after one step, and DT is still 600 s, which gives 00:20.
    EXPECT_EQ(next, Date(2000, 1, 1, 0, 20));
    EXPECT_EQ(Model->PredictedDT, tidra::NullReal);
    // A usable proposal becomes the clock's DT.
    journal::ProposedDT() = 300.0f;
    Step(End());
    ModuleTime::GetComputeTimeStep(Model->ObjTime, dt);
    EXPECT_EQ(dt, 300.0f);
    EXPECT_EQ(Model->PredictedDT, 300.0f);
    Step(End());
    EXPECT_EQ(ClockNow(Model), Date(2000, 1, 1, 0, 25));
}

// ---------------------------------------------------------------------------
// Kill.

TEST_F(ModuleModelKill, AtTheEndNoWarning) {
    WriteSingle(Times + "DT : 1800\nLAGRANGEANE : 1\nSPLITTING : No_Splitting\n");
    Construct();
    // Two steps of 1800 s bring the clock exactly to END, which is what keeps the warning away.
    Step(End(), 2);
    journal::Journal().clear();
    Output().Clear();
    int stat = -1;
    KillModel(Model, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(Model, nullptr);
    EXPECT_EQ(Output().Out().find("Warning"), std::string::npos);
    // The modules go in the reverse order of their construction: particles, water properties,
    // hydrodynamics.
    const std::vector<std::string> expected = {"KillLagrangian#1", "KillWaterProperties#1", "KillHydrodynamic#1"};
    EXPECT_EQ(journal::Journal(), expected);
    // The first kill nulled the handle, so a second one is answered by a status and does no harm.
    KillModel(Model, &stat);
    EXPECT_EQ(stat, tidra::NOT_CONSTRUCTED_);
}

TEST_F(ModuleModelKill, EarlyKillWritesTheWarningBlock) {
    WriteSingle(Times + "DT : 300\nSPLITTING : No_Splitting\n");
    Construct();
    // The hour needs 12 steps of 300 s. After 11 the clock stands at 3300 s, which leaves the 300
    // s named in both messages.
    Step(End(), 11);
    Output().Clear();
    KillModel(Model);
    const auto lines = Output().OutLines();
    ASSERT_GE(lines.size(), 10u);
    // The name is printed in its full field of 128 characters, "*" and 127 blanks. Blanks and
    // spelling are part of the comparison.
    const std::vector<std::string> block = {"",
                                            "",
                                            "",
                                            " Warning: The model = *" + std::string(127, ' '),
                                            " Didnt finish in the foreseen data",
                                            " The model stoped     300.0000     seconds before the foreseen data!",
                                            std::string(24, ' '),
                                            " SUBROUTINE KillModel; ModuleModel. WRN01.",
                                            "",
                                            "",
                                            ""};
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 11), block);
    // Counted with the run's warnings, on a WARNING line of its own.
    EXPECT_EQ(ModuleEnterData::WarningCount(), 1);
    // The second report gives the name trimmed and the seconds as a plain 300, unlike the block
    // above.
    EXPECT_EQ(lines.at(12),
              " WARNING; KEYWORD; The model * did not end at its END: its clock stopped 300 s before it.");
}

// ---------------------------------------------------------------------------
// Failing calls of the modules.

TEST_F(ModuleModelFailures, FailingStatusesStopWithTheirTexts) {
    struct Case {
        std::string Call;
        std::string Text;
        bool Plain = false;  // a plain stop rather than a fatal report
    };
    // The cases follow the life of a model: construction, step, kill. Each names one fake call,
    // without the instance number, and the stop text that belongs to it.
    const std::vector<Case> cases = {
        {"StartHydrodynamic1", "Sub. Construct_Model - ModuleModel - Error 08", true},
        {"Construct_WaterProperties", "Sub. Construct_Model - ModuleModel - Error 09", true},
        {"ConstructLagrangian", "Sub. Construct_Model - ModuleModel - Error 10", true},
        {"GetSubModelOption", "AskIfSonNeedsFather; ModuleModel. ERR01"},
        {"GetSubModelProperties", "AskIfSonNeedsFather; ModuleModel. ERR02"},
        {"GetWaterLevel", "Run_Model; Hydrodynamic. ERR06"},
        {"UngetHydrodynamic2Dreal4", "Run_Model; Hydrodynamic. ERR08"},
        {"GetDensity", "Run_Model; Hydrodynamic. ERR09"},
        {"GetReferenceDensity", "Run_Model; Hydrodynamic. ERR10"},
        {"GetHorizontalVelocity", "Run_Model; Hydrodynamic. ERR11"},
        {"GetChezy", "Run_Model; Hydrodynamic. ERR12"},
        {"Turbulence", "Run_Model; Hydrodynamic. ERR13"},
        {"UngetHydrodynamic3Dreal4", "Run_Model; Hydrodynamic. ERR14"},
        {"Modify_Hydrodynamic", "Run_Model; Hydrodynamic. ERR17"},
        {"UngetWaterProperties", "Run_Model; Hydrodynamic. ERR18"},
        {"WaterProperties_Evolution", "Run_Model; Hydrodynamic. ERR19"},
        {"ModifyLagrangian", "Run_Model; Hydrodynamic. ERR20"},
        {"KillLagrangian", "KillModel; ModuleModel. ERR04"},
        {"KillWaterProperties", "KillModel; ModuleModel. ERR05"},
        {"KillHydrodynamic", "KillModel; ModuleModel. ERR06"},
    };
    // Turbulence here and LAGRANGEANE in the data make the optional calls happen; without them
    // their cases would never fail.
    ModuleHydrodynamic::state_fake::Settings().Turbulence = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Call);
        ResetModelTree();
        journal::FailWith().clear();
        WriteSingle(Times + "DT : 600\nLAGRANGEANE : 1\n");
        // Sorts the case by the phase that makes the call. The two submodel queries belong to the
        // construction although their names do not say so.
        const bool inConstruction = c.Call.find("Construct") != std::string::npos ||
                                    c.Call == "StartHydrodynamic1" || c.Call.find("SubModel") != std::string::npos;
        const bool inKill = c.Call.rfind("Kill", 0) == 0;
        if (!inConstruction) Construct();
        // Set only after a successful Construct for the step and kill cases, so that the failure
        // strikes in the phase under test.
        journal::FailWith()[c.Call] = tidra::READ_LOCKED_;
        bool stopped = false;
        try {
            if (inConstruction) {
                Construct_Model(Model, Model, NoFather);
            } else if (inKill) {
                KillModel(Model);
            } else {
                Run_Model(Model, End());
            }
        } catch (const tidra::StopError& e) {
            // The flag catches a call that ignores the failing status: without a throw no check in
            // the handler would run.
            stopped = true;
            if (c.Plain) {
                EXPECT_EQ(e.Kind(), tidra::StopKind::Plain);
                EXPECT_EQ(e.Text(), c.Text);
            } else {
                EXPECT_EQ(e.Kind(), tidra::StopKind::Fatal);
                EXPECT_EQ(e.Reported(), c.Text);
            }
        }
        EXPECT_TRUE(stopped);
        // Must come before the clean-up, or the kills below would meet the same failure again.
        journal::FailWith().clear();
        if (inConstruction) {
            EXPECT_EQ(Model, nullptr);
        }
        if (inKill) {
            // The kill stopped half way; what is left is given back by hand.
            if (Model->ObjLagrangian) ModuleLagrangian::KillLagrangian(Model->ObjLagrangian);
            // How much is left depends on the case: a failing KillHydrodynamic comes after the
            // other two modules are gone, a failing KillLagrangian before any is. The handles are
            // therefore tested one by one.
            if (Model->ObjWaterProperties) ModuleWaterProperties::KillWaterProperties(Model->ObjWaterProperties);
            if (Model->ObjHydrodynamic) ModuleHydrodynamic::KillHydrodynamic(Model->ObjHydrodynamic);
            // The low-level modules are released through the model's own handles, so this must
            // precede the delete. The null then keeps the general kill below away from the deleted
            // instance.
            Deassociate_LowLevel_Modules(*Model);
            delete Model;
            Model = nullptr;
        }
        // Reached with a model only after a failing step, which leaves the instance built but
        // interrupted part-way.
        if (Model) {
            ForceIdle(Model);
            KillModel(Model);
        }
    }
}

TEST_F(ModuleModelFailures, ATopModelThatAsksForAFatherStops) {
    // In pass 0 the hydrodynamics asks for a father, in pass 1 the water properties do, with one
    // property. Either alone must stop a model that has none.
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which);
        ResetModelTree();
        WriteSingle(Times + "DT : 600\n");
        // The hook is stored and called later, during Construct_Model, so it takes its own copy of
        // the loop variable.
        ModuleHydrodynamic::state_fake::OnStart() = [which](ModuleHydrodynamic::HydrodynamicObject& h) {
            h.SUBMODEL = which == 0;
        };
        ModuleWaterProperties::fake::OnConstruct() = [which](ModuleWaterProperties::WaterPropertiesInstance& w) {
            w.SubModel = which == 1;
            w.NumberOfSubModelProperties = which == 1 ? 1 : 0;
        };
        EXPECT_FATAL_REPORT(Construct_Model(Model, Model, NoFather), "AskIfSonNeedsFather; ModuleModel. ERR08");
        // The stop comes after modules were started, yet the caller must not be left with a
        // half-built model.
        EXPECT_EQ(Model, nullptr);
    }
}

}  // namespace
