// ModuleWaterProperties: one step of every property: the intervals brought up
// to date, the process drivers in their order, each under its switch, the
// output of the step and the compute instants moved on.
#include "waterproperties/WaterPropertiesProcesses.h"
#include "waterproperties/WaterPropertiesStep.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/NonFinite.h"
#include "foundation/Runtime.h"
#include "foundation/StopWatch.h"
#include "foundation/Text.h"
#include "geometry/Map.h"

namespace ModuleWaterProperties {

using namespace tidra;

namespace {

// A property that is no longer a number ends the run at the step that made
// it, before anything of the step is written: the property, the cell and the
// time are in the stop text. Density has its own stop, before this one.
void StopOnNonFiniteProperties(WaterPropertiesInstance& w) {
    ModuleMap::MapView water;
    int stat = -1;
    ModuleMap::GetWaterPoints3D(w.ObjMap, water, &stat);
    if (stat != SUCCESS_) Stop("Subroutine WaterProperties_Evolution; Module ModuleWaterProperties. ERR02");
    std::optional<FieldCell> cell;
    const WaterProperty* found = nullptr;
    for (const WaterProperty* p = w.FirstProperty; p && !cell; p = p->Next) {
        cell = FirstNonFinite(p->Concentration, BoundsOf(w.WorkSize), water);
        found = p;
    }
    stat = -1;
    ModuleMap::UngetMap3D(w.ObjMap, water, &stat);
    if (stat != SUCCESS_) Stop("Subroutine WaterProperties_Evolution; Module ModuleWaterProperties. ERR03");
    if (cell) Stop(NonFiniteText(TrimRight(found->ID.Name), "ModuleWaterProperties", *cell, true, w.ActualTime));
}

}  // namespace

void TimeStepActualization(WaterPropertiesHandle WaterPropertiesID) {
    WaterPropertiesInstance& w = *WaterPropertiesID;
    float ratio = 0.0f;
    int stat = -1;
    ModuleTime::GetComputeTimeStepRatio(w.ObjTime, ratio, &stat);
    if (stat != SUCCESS_)
        ModuleEnterData::ReportError(ModuleEnterData::FATAL, ModuleEnterData::INTERNAL,
                                     "TimeStepActualization; WaterProperties. ERR01.");
    bool variable = false;
    stat = -1;
    ModuleTime::GetVariableDT(w.ObjTime, &variable, &stat);
    if (stat != SUCCESS_)
        ModuleEnterData::ReportError(ModuleEnterData::FATAL, ModuleEnterData::INTERNAL,
                                     "TimeStepActualization; WaterProperties. ERR02");
    if (!variable) return;
    for (WaterProperty* p = w.FirstProperty; p; p = p->Next) p->DTInterval = ratio;
}

void WaterProperties_Evolution(WaterPropertiesHandle WaterPropertiesID, float& PredictedDT, int* STAT) {
    (void)PredictedDT;  // the step makes no proposal of its own
    int ready = 0;
    Ready(WaterPropertiesID, ready);
    if (ready != IDLE_) {
        SetStat(STAT, ready);
        return;
    }
    WaterPropertiesInstance& w = *WaterPropertiesID;
    ScopedWriteLock lock(&w.Header, WaterPropertiesLocks());
    const bool watch = ModuleStopWatch::MonitorPerformance;
    if (watch) ModuleStopWatch::StartWatch("ModuleWaterProperties", "WaterProperties_Evolution");
    // A stop leaves the instance between steps too: no time, the watch stopped.
    ScopeExit betweenSteps([&] {
        if (!Unwinding()) return;
        ModuleTime::NullTime(w.ActualTime);
        if (!watch) return;
        try {
            ModuleStopWatch::StopWatch("ModuleWaterProperties", "WaterProperties_Evolution");
        } catch (...) {
        }
    });

    int stat = -1;
    ModuleTime::GetComputeCurrentTime(w.ObjTime, w.ActualTime, &stat);
    if (stat != SUCCESS_) Stop("Subroutine WaterProperties_Evolution; Module ModuleWaterProperties. ERR01");
    TimeStepActualization(WaterPropertiesID);

    const ProcessCouplings& c = w.Coupling;
    if (c.HydroIntegration.Yes) HydroIntegration_Processes(WaterPropertiesID);
    if (c.AdvectionDiffusion.Yes) Advection_Diffusion_Processes(WaterPropertiesID);
    if (c.Discharges.Yes) WaterPropDischarges(WaterPropertiesID);
    if (c.BottomFluxes.Yes) Bottom_Processes(WaterPropertiesID);
    if (c.FreeVerticalMovement.Yes) FreeVerticalMovements_Processes(WaterPropertiesID);
    if (c.MinConcentration.Yes) SetMinimumConcentration(WaterPropertiesID);
    if (w.SPMOn) ModifySPM(WaterPropertiesID);
    if (c.SurfaceFluxes.Yes) Surface_Processes(WaterPropertiesID);
    if (w.RadiationOn) ModifyTopRadiation(WaterPropertiesID);
    if (c.WaterQuality.Yes) WaterQuality_Processes(WaterPropertiesID);
    if (c.MinConcentration.Yes) SetMinimumConcentration(WaterPropertiesID);
    if (c.Arsenic.Yes) Arsenic_Processes(WaterPropertiesID);
    if (c.DataAssimilation.Yes) DataAssimilationProcesses(WaterPropertiesID);
    if (w.DensityVariable) ModifyDensity(WaterPropertiesID, w.ActualTime);
    StopOnNonFiniteProperties(w);
    OutPut_Results_HDF(WaterPropertiesID);
    if (w.ObjTimeSerie) OutPut_TimeSeries(WaterPropertiesID);
    OutPut_Statistics(WaterPropertiesID);
    ActualizeTimeEvolution(WaterPropertiesID);

    ModuleTime::NullTime(w.ActualTime);
    if (watch) ModuleStopWatch::StopWatch("ModuleWaterProperties", "WaterProperties_Evolution");
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

}  // namespace ModuleWaterProperties
