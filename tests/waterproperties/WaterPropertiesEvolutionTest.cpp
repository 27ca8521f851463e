// The step of an instance over the recording fake of the process drivers: its
// gate, the order and switches of the drivers, the intervals and the clock.
#include "WaterPropertiesFixtures.h"

#include "foundation/StopWatch.h"
#include "waterproperties/WaterPropertiesStep.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Takes single steps with WaterProperties_Evolution while recording fakes stand in for the process
// drivers. A test sets switches, clock or locks on W, calls Step, then compares the recorded calls
// and the state left behind. Together the tests hold the step to one contract: only an idle
// instance runs, it is write-locked and carries the clock's time while drivers run, and both are
// undone at the end, even after a stop. What holds only during the step is checked from the OnCall
// hook.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleWaterProperties;
using Names = std::vector<std::string>;

class ModuleWaterPropertiesEvolution : public WaterPropertiesTest {
protected:
    void SetUp() override {
        WaterPropertiesTest::SetUp();
        // The clock stands 60 s past the geometry's time, so the step's time can be told from the
        // one used at construction.
        Clock().CurrentTime = GeometryTime() + 60;
    }
    // Goes through W->ObjTime at each call, so it must not be used while a test has that handle
    // set to null.
    ModuleTime::ComputeTime& Clock() { return *W->ObjTime; }
    // One step; the status it gives.
    int Step(float& predicted) {
        // No status the tests expect is -1, so a step that never set it would show.
        int stat = -1;
        WaterProperties_Evolution(W, predicted, &stat);
        return stat;
    }
    // For tests that have no interest in the predicted step.
    int Step() {
        float predicted = 0.0f;
        return Step(predicted);
    }
    // Compares with a time made null by ModuleTime itself, so the helper does not depend on how
    // null is stored.
    static bool IsNull(const DateTime& t) {
        DateTime none;
        ModuleTime::NullTime(none);
        return ModuleTime::TimeEqual(t, none);
    }
};

TEST_F(ModuleWaterPropertiesEvolution, RunsTheDriversOfTheSwitchesOnInTheirOrder) {
    // Calls lists just what the switch adds; the closing ActualizeTimeEvolution is appended in the
    // loop.
    struct Case {
        const char* Name;
        std::function<void(WaterPropertiesInstance&)> On;
        Names Calls;
    };
    const std::vector<Case> cases{
        {"none", [](WaterPropertiesInstance&) {}, {}},
        {"hydro integration", [](WaterPropertiesInstance& w) { w.Coupling.HydroIntegration.Yes = true; },
         {"HydroIntegration_Processes"}},
        {"transport", [](WaterPropertiesInstance& w) { w.Coupling.AdvectionDiffusion.Yes = true; },
         {"Advection_Diffusion_Processes"}},
        {"discharges", [](WaterPropertiesInstance& w) { w.Coupling.Discharges.Yes = true; }, {"WaterPropDischarges"}},
        {"bottom", [](WaterPropertiesInstance& w) { w.Coupling.BottomFluxes.Yes = true; }, {"Bottom_Processes"}},
        {"settling", [](WaterPropertiesInstance& w) { w.Coupling.FreeVerticalMovement.Yes = true; },
         {"FreeVerticalMovements_Processes"}},
        // The clamp runs after the physical processes and again after the
        // water quality, whether the water quality runs or not.
        {"minimum", [](WaterPropertiesInstance& w) { w.Coupling.MinConcentration.Yes = true; },
         {"SetMinimumConcentration", "SetMinimumConcentration"}},
        {"suspended matter", [](WaterPropertiesInstance& w) { w.SPMOn = true; }, {"ModifySPM"}},
        {"surface", [](WaterPropertiesInstance& w) { w.Coupling.SurfaceFluxes.Yes = true; }, {"Surface_Processes"}},
        {"radiation", [](WaterPropertiesInstance& w) { w.RadiationOn = true; }, {"ModifyTopRadiation"}},
        {"water quality", [](WaterPropertiesInstance& w) { w.Coupling.WaterQuality.Yes = true; },
         {"WaterQuality_Processes"}},
        {"arsenic", [](WaterPropertiesInstance& w) { w.Coupling.Arsenic.Yes = true; }, {"Arsenic_Processes"}},
        {"assimilation", [](WaterPropertiesInstance& w) { w.Coupling.DataAssimilation.Yes = true; },
         {"DataAssimilationProcesses"}},
        {"density", [](WaterPropertiesInstance& w) { w.DensityVariable = true; }, {"ModifyDensity"}},
        {"all",
         [](WaterPropertiesInstance& w) {
             // DischargesTracking is switched on as well, yet adds no call of its own to the
             // expected list.
             for (ProcessCoupling* c :
                  {&w.Coupling.HydroIntegration, &w.Coupling.AdvectionDiffusion, &w.Coupling.Discharges,
                   &w.Coupling.BottomFluxes, &w.Coupling.FreeVerticalMovement, &w.Coupling.MinConcentration,
                   &w.Coupling.SurfaceFluxes, &w.Coupling.WaterQuality, &w.Coupling.Arsenic,
                   &w.Coupling.DataAssimilation, &w.Coupling.DischargesTracking})
                 c->Yes = true;
             w.SPMOn = w.RadiationOn = w.DensityVariable = true;
         },
         {"HydroIntegration_Processes", "Advection_Diffusion_Processes", "WaterPropDischarges", "Bottom_Processes",
          "FreeVerticalMovements_Processes", "SetMinimumConcentration", "ModifySPM", "Surface_Processes",
          "ModifyTopRadiation", "WaterQuality_Processes", "SetMinimumConcentration", "Arsenic_Processes",
          "DataAssimilationProcesses", "ModifyDensity"}},
    };
    AddProperty("temperature");
    // Read before any step, so the hook compares against a value the step cannot change.
    const DateTime now = Clock().CurrentTime;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Copying the switches of a new record, and clearing the three flags kept outside
        // Coupling, stops one case from leaking into the next.
        WaterPropertiesInstance fresh;  // the switches of a new record
        W->Coupling = fresh.Coupling;
        W->SPMOn = W->RadiationOn = W->DensityVariable = false;
        c.On(*W);
        fake::Reset();
        // Every driver finds the instance write-locked at the step's time.
        fake::OnCall() = [&](const fake::ProcessCall& call) {
            EXPECT_TRUE(W->Header.WriteLock) << call.Operation;
            EXPECT_EQ(W->ActualTime, now) << call.Operation;
            EXPECT_EQ(call.Instance, W);
            if (call.Operation == "ModifyDensity") { EXPECT_EQ(call.Time, now); }
            // Within a step the suspended matter is not forced, unlike at construction.
            if (call.Operation == "ModifySPM") { EXPECT_FALSE(call.Force); }
        };
        EXPECT_EQ(Step(), SUCCESS_);
        Names expected = c.Calls;
        expected.push_back("ActualizeTimeEvolution");  // always, last
        EXPECT_EQ(fake::CallNames(), expected);
        // Ready reports the lock state, so IDLE_ here means the write lock seen by the hook has
        // been released.
        int ready = 0;
        Ready(W, ready);
        EXPECT_EQ(ready, IDLE_);
        EXPECT_TRUE(IsNull(W->ActualTime));
    }
}

TEST_F(ModuleWaterPropertiesEvolution, AnInstanceNotIdleAnswersItsStateAndIsLeftAlone) {
    WaterProperty& p = AddProperty("temperature");
    // The property varies and its NextCompute already lies 60 s behind the clock, so a step that
    // ran by mistake would have work to do on it.
    p.Variable = true;
    p.NextCompute = GeometryTime();
    struct Case {
        const char* Name;
        bool Read, Write;
        int Expected;
    };
    // Read and write locks together are a state no proper use produces, which is why the answer is
    // UNDEFINED_ERR_ rather than either lock's own status.
    for (const Case c : {Case{"read-locked", true, false, READ_LOCKED_}, Case{"write-locked", false, true, WRITE_LOCKED_},
                         Case{"both", true, false, UNDEFINED_ERR_}}) {
        SCOPED_TRACE(c.Name);
        W->Header.ReadLock = c.Read;
        W->Header.Readers = c.Read ? 1 : 0;
        // The "both" case has Write false in the table; its write lock is set here, from the
        // expected status.
        W->Header.WriteLock = c.Write || c.Expected == UNDEFINED_ERR_;
        // No clock is asked: a missing clock would stop the step.
        ModuleTime::ComputeTimeHandle clock = W->ObjTime;
        W->ObjTime = nullptr;
        fake::Reset();
        // An arbitrary value that must come back unchanged, since a refused step may not touch the
        // caller's proposal.
        float predicted = 412.5f;
        EXPECT_EQ(Step(predicted), c.Expected);
        EXPECT_EQ(predicted, 412.5f);
        EXPECT_TRUE(fake::Calls().empty());
        EXPECT_EQ(p.NextCompute, GeometryTime());
        W->ObjTime = clock;
        // Puts back an unlocked header without readers, so the next case starts from idle.
        W->Header = InstanceHeader{1, 0, false, false};
    }
    float predicted = 7.0f;
    int stat = -1;
    // A null instance is answered through the status as well, without a stop.
    WaterProperties_Evolution(nullptr, predicted, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    EXPECT_EQ(predicted, 7.0f);
}

// With no process switched on, nothing shortens the proposed step, so it returns exactly as it was
// given.
TEST_F(ModuleWaterPropertiesEvolution, HandsBackTheProposalAndLeavesTheTimeNull) {
    AddProperty("salinity");
    float predicted = 35.25f;
    EXPECT_EQ(Step(predicted), SUCCESS_);
    EXPECT_EQ(predicted, 35.25f);
    // Looks at the stored null directly: all six components of the time hold the same fill value.
    for (int f = 0; f < 6; ++f) EXPECT_EQ(W->ActualTime[f], -9999999.0f);
}

TEST_F(ModuleWaterPropertiesEvolution, AVariableStepGivesEveryPropertyTheClocksRatio) {
    WaterProperty& evolving = AddProperty("temperature");
    evolving.Variable = true;
    evolving.DTInterval = 600.0f;
    // Not marked Variable, to show that the ratio goes to every property and not just to the
    // evolving ones.
    WaterProperty& still = AddProperty("salinity");
    still.DTInterval = 900.0f;

    // A fixed step never changes an interval.
    Clock().DTRatio = 30.0f;
    EXPECT_EQ(Step(), SUCCESS_);
    EXPECT_EQ(evolving.DTInterval, 600.0f);
    EXPECT_EQ(still.DTInterval, 900.0f);

    // A variable one follows the ratio from step to step, and the drivers of
    // the step already see the new interval.
    Clock().VariableDT = true;
    // Two ratios in a row show that the interval is replaced at each step: 600 becomes 30, then
    // 45.5, with nothing accumulated or scaled.
    for (float ratio : {30.0f, 45.5f}) {
        Clock().DTRatio = ratio;
        fake::Reset();
        // No process is switched on, but ActualizeTimeEvolution is called in every step, so the
        // hook still gets its look at the interval.
        fake::OnCall() = [&](const fake::ProcessCall&) { EXPECT_EQ(evolving.DTInterval, ratio); };
        EXPECT_EQ(Step(), SUCCESS_);
        EXPECT_EQ(evolving.DTInterval, ratio);
        EXPECT_EQ(still.DTInterval, ratio);
    }
}

TEST_F(ModuleWaterPropertiesEvolution, AClockWithoutTimeStopsTheStep) {
    AddProperty("temperature");
    // Kept aside because the test removes the clock from W and has to hand it back at the end.
    ModuleTime::ComputeTimeHandle clock = W->ObjTime;
    W->ObjTime = nullptr;
    EXPECT_STOP(Step(), "Subroutine WaterProperties_Evolution; Module ModuleWaterProperties. ERR01");
    // The stop leaves the instance between steps: no time, the lock given back.
    EXPECT_TRUE(IsNull(W->ActualTime));
    int ready = 0;
    // An instance still locked after the stop would refuse every later step, so the lock is asked
    // for explicitly.
    Ready(W, ready);
    EXPECT_EQ(ready, IDLE_);
    EXPECT_TRUE(fake::Calls().empty());
    // Without the ratio the interval update stops too (both queries fail
    // alike on the clock, so the switch's own text cannot be reached).
    EXPECT_FATAL_REPORT(TimeStepActualization(W), "TimeStepActualization; WaterProperties. ERR01.");
    W->ObjTime = clock;
}

TEST_F(ModuleWaterPropertiesEvolution, TimesItselfOnTheStopWatch) {
    AddProperty("temperature");
    // The group must exist before monitoring is switched on, and the step has to run between the
    // two settings of MonitorPerformance to be timed.
    ModuleStopWatch::CreateWatchGroup("watch.txt");
    ModuleStopWatch::MonitorPerformance = true;
    EXPECT_EQ(Step(), SUCCESS_);
    // The switch is shared by the whole program, so it is turned off again before the group is
    // killed; left on, it would reach into other tests.
    ModuleStopWatch::MonitorPerformance = false;
    ModuleStopWatch::KillWatchGroup();
    // Read only after the group has been killed, when the report is complete.
    const std::string report = ReadFile("watch.txt");
    // The results output is timed too, although this test sets up no output.
    for (const char* routine : {"WaterProperties_Evolution", "OutPut_Results_HDF"})
        EXPECT_NE(report.find(routine), std::string::npos) << routine << "\n" << report;
    EXPECT_NE(report.find("ModuleWaterProperties"), std::string::npos);
}

}  // namespace
