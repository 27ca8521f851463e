/*
 * Records the calls made to the process drivers so that a test can check which ran, in what order
 * and with what arguments. Each driver packs its arguments into a ProcessCall and passes it to
 * Record, which appends it to the shared log, adds the operation to the test's sequence and then
 * runs the hook. The log and the hook outlive a single case, so Reset is registered at start-up to
 * clear both. InterpolateValueInTime stands apart: it records nothing and returns a real value.
 */
#include "WaterPropertiesProcessesFake.h"

#include "fakes/FakeLog.h"
#include "foundation/Time.h"
#include "support/ProcessState.h"

namespace ModuleWaterProperties {

namespace fake {

std::vector<ProcessCall>& Calls() { return tidra::test::LogOf<ProcessCall>().Calls; }
std::vector<std::string> CallNames() { return tidra::test::LogOf<ProcessCall>().Names(); }
// The hook is a function-local static, built on first use, so it exists whenever Reset or a driver
// asks for it. An empty hook means that nothing runs.
std::function<void(const ProcessCall&)>& OnCall() {
    static std::function<void(const ProcessCall&)> hook;
    return hook;
}
void Reset() {
    Calls().clear();
    OnCall() = nullptr;
}
// Every case of a test program starts with the fake as the program does.
const bool resetAfterEachCase = tidra::test::AddProcessReset(Reset);

}  // namespace fake

namespace {

void Record(fake::ProcessCall call) {
    {
        // The inner braces end this object before the hook runs, so whatever the hook does falls
        // outside the bookkeeping.
        tidra::test::FakeBookkeeping bookkeeping;
        fake::Calls().push_back(call);
        tidra::test::NoteInSequence("ModuleWaterProperties.processes", call.Operation);
    }
    // The hook gets the local copy, not the log's element: a hook that calls another driver may
    // make the vector grow and move its elements.
    if (fake::OnCall()) fake::OnCall()(call);
}

void Record(const char* operation, WaterPropertiesHandle instance) {
    Record({.Operation = operation, .Instance = instance});
}

}  // namespace

void HydroIntegration_Processes(WaterPropertiesHandle w) { Record("HydroIntegration_Processes", w); }
void Advection_Diffusion_Processes(WaterPropertiesHandle w) { Record("Advection_Diffusion_Processes", w); }
void WaterPropDischarges(WaterPropertiesHandle w) { Record("WaterPropDischarges", w); }
void Bottom_Processes(WaterPropertiesHandle w) { Record("Bottom_Processes", w); }
void FreeVerticalMovements_Processes(WaterPropertiesHandle w) { Record("FreeVerticalMovements_Processes", w); }
void SetMinimumConcentration(WaterPropertiesHandle w) { Record("SetMinimumConcentration", w); }
void ModifySPM(WaterPropertiesHandle w, bool Force) { Record({.Operation = "ModifySPM", .Instance = w, .Force = Force}); }
void Surface_Processes(WaterPropertiesHandle w) { Record("Surface_Processes", w); }
void ComputeSurfaceHeatFluxes(WaterPropertiesHandle w, WaterProperty& Temperature) {
    // Keeps the address, not the value, so the pointer is good only as long as the caller's
    // property lives.
    Record({.Operation = "ComputeSurfaceHeatFluxes", .Instance = w, .Property = &Temperature});
}
void Compute_SWExtCoefField(WaterPropertiesHandle w) { Record("Compute_SWExtCoefField", w); }
void ModifyTopRadiation(WaterPropertiesHandle w) { Record("ModifyTopRadiation", w); }
float InterpolateValueInTime(const DateTime& Time, const DateTime& Time1, float Value1, const DateTime& Time2,
                             float Value2) {
    const float after = static_cast<float>(ModuleTime::TimeMinusTime(Time, Time1));
    const float before = static_cast<float>(ModuleTime::TimeMinusTime(Time2, Time));
    // Each value is weighted by the distance to the other time. With after = 4, before = 6, Value1
    // = 1 and Value2 = 2 the result is (4 * 2 + 6 * 1) / 10 = 1.4. Time1 and Time2 must differ, or
    // the divisor is zero.
    return (after * Value2 + before * Value1) / (after + before);
}
void WaterQuality_Processes(WaterPropertiesHandle w) { Record("WaterQuality_Processes", w); }
void Arsenic_Processes(WaterPropertiesHandle w) { Record("Arsenic_Processes", w); }
void DataAssimilationProcesses(WaterPropertiesHandle w) { Record("DataAssimilationProcesses", w); }
void ModifyDensity(WaterPropertiesHandle w, const DateTime& Time) { Record({.Operation = "ModifyDensity", .Instance = w, .Time = Time}); }
void ActualizeTimeEvolution(WaterPropertiesHandle w) { Record("ActualizeTimeEvolution", w); }

}  // namespace ModuleWaterProperties
