// ModuleModel, the driver: one time step of a model and of its sons and
// brothers, and the exchange with the father model.
#include "model/ModelDriver.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"
#include "geometry/Map.h"
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicOutput.h"
#include "hydrodynamics/HydrodynamicStep.h"
#include "particles/Lagrangian.h"
#include "turbulence/Turbulence.h"
#include "waterproperties/WaterProperties.h"

#include <algorithm>
#include <cmath>

namespace ModuleModel {

using namespace tidra;
using ModuleEnterData::FATAL;
using ModuleEnterData::INTERNAL;
using ModuleEnterData::ReportError;

namespace {

// A status other than SUCCESS_ ends in a fatal report that names the failed call. Callers set stat
// to -1 before a call, so an entry that returns without setting it is reported too, instead of
// passing on the success of the call before.
void Check(int stat, const char* text) {
    if (stat != SUCCESS_) ReportError(FATAL, INTERNAL, text);
}

// Processor seconds between two progress reports.
constexpr double ProgressInterval = 60.0;

// The modules' step of a model whose time is due.
void StepModel(ModelRecord& m) {
    // The clock moves first, since the calls below take m.CurrentTime as the time of the step
    // being computed; it is read back into the record after the advance.
    int stat = -1;
    float ratio = 0.0f;
    ModuleTime::GetComputeTimeStepRatio(m.ObjTime, ratio, &stat);
    Check(stat, "Run_Model; Hydrodynamic. ERR04");
    stat = -1;
    ModuleTime::ActualizeCurrentTime(m.ObjTime, ratio, &stat);
    Check(stat, "Run_Model; Hydrodynamic. ERR05");
    stat = -1;
    ModuleTime::GetComputeCurrentTime(m.ObjTime, m.CurrentTime, &stat);
    Check(stat, "Run_Model; Hydrodynamic. ERR06");
    // Counts clock advances, not whole steps: AtWholeSteps divides it by the splitting divisor to
    // see whether a split step is complete.
    ++m.PartSteps;

    stat = -1;
    // The level lent here is still that of the step before, because Modify_Hydrodynamic runs
    // further down. It is handed back before the hydrodynamics is asked to change anything.
    ModuleHydrodynamic::GetWaterLevel(m.ObjHydrodynamic, m.WaterLevel, &stat);
    Check(stat, "Run_Model; Hydrodynamic. ERR06");
    stat = -1;
    ModuleMap::UpdateComputeFaces3D(m.ObjMap, m.WaterLevel, m.CurrentTime, &stat);
    Check(stat, "Run_Model; Hydrodynamic. ERR07");
    stat = -1;
    ModuleHydrodynamic::UngetHydrodynamic2Dreal4(m.ObjHydrodynamic, m.WaterLevel, &stat);
    Check(stat, "Run_Model; Hydrodynamic. ERR08");

    // Run_Model steps a father before its sons, so a son takes the father's fields as they stand
    // after any step the father made in this pass, and before its own flow is computed.
    FatherSonComunication(m);

    stat = -1;
    // Density stays on loan through the turbulence and the flow, which both use it, and goes back
    // before WaterProperties_Evolution works on the module that lent it.
    ModuleWaterProperties::GetDensity(m.ObjWaterProperties, m.Density, m.CurrentTime, &stat);
    Check(stat, "Run_Model; Hydrodynamic. ERR09");
    stat = -1;
    ModuleWaterProperties::GetReferenceDensity(m.ObjWaterProperties, m.ReferenceDensity, &stat);
    Check(stat, "Run_Model; Hydrodynamic. ERR10");

    bool turbulence = false;
    ModuleTurbulence::GetTurbulenceStatus(m.ObjTurbulence, &turbulence);
    if (turbulence) {
        stat = -1;
        ModuleHydrodynamic::GetHorizontalVelocity(m.ObjHydrodynamic, m.VelocityU, m.VelocityV, &stat);
        Check(stat, "Run_Model; Hydrodynamic. ERR11");
        stat = -1;
        ModuleHydrodynamic::GetChezy(m.ObjHydrodynamic, m.Chezy, &stat);
        Check(stat, "Run_Model; Hydrodynamic. ERR12");
        stat = -1;
        // Turbulence works with the velocities and Chezy from before this step's flow; all three
        // are returned before Modify_Hydrodynamic.
        ModuleTurbulence::Turbulence(m.ObjTurbulence, m.VelocityU, m.VelocityV, m.Chezy, m.Density,
                                     m.ReferenceDensity, &stat);
        Check(stat, "Run_Model; Hydrodynamic. ERR13");
        stat = -1;
        ModuleHydrodynamic::UngetHydrodynamic3Dreal4(m.ObjHydrodynamic, m.VelocityU, &stat);
        Check(stat, "Run_Model; Hydrodynamic. ERR14");
        stat = -1;
        ModuleHydrodynamic::UngetHydrodynamic3Dreal4(m.ObjHydrodynamic, m.VelocityV, &stat);
        Check(stat, "Run_Model; Hydrodynamic. ERR15");
        stat = -1;
        ModuleHydrodynamic::UngetHydrodynamic2Dreal4(m.ObjHydrodynamic, m.Chezy, &stat);
        Check(stat, "Run_Model; Hydrodynamic. ERR16");
    }

    // The proposed time step passes from the hydrodynamics to the water properties, and what
    // remains after both is stored in PredictedDT and may set the clock's DT below.
    float proposal = NullReal;
    stat = -1;
    ModuleHydrodynamic::Modify_Hydrodynamic(m.ObjHydrodynamic, m.Density, m.ReferenceDensity, proposal, &stat);
    Check(stat, "Run_Model; Hydrodynamic. ERR17");
    stat = -1;
    ModuleWaterProperties::UngetWaterProperties(m.ObjWaterProperties, m.Density, &stat);
    Check(stat, "Run_Model; Hydrodynamic. ERR18");

    stat = -1;
    ModuleWaterProperties::WaterProperties_Evolution(m.ObjWaterProperties, proposal, &stat);
    Check(stat, "Run_Model; Hydrodynamic. ERR19");
    m.PredictedDT = proposal;

    if (m.LAGRANGEANE) {
        stat = -1;
        ModuleLagrangian::ModifyLagrangian(m.ObjLagrangian, &stat);
        Check(stat, "Run_Model; Hydrodynamic. ERR20");
    }

    if (m.VariableDT) {
        // Without a usable proposal (the modules hand back the null real) the
        // clock keeps its DT.
        if (proposal > 0.0f) {
            stat = -1;
            ModuleTime::ActualizeDT(m.ObjTime, proposal, m.SplittingDivisor, &stat);
            Check(stat, "Run_Model; Hydrodynamic. ERR21");
        }
        // Needed even when no proposal came: the DT may stay as it was, but the next time still
        // has to move on.
        stat = -1;
        ModuleTime::ActualizeNextTime(m.ObjTime, m.SplittingDivisor, &stat);
        Check(stat, "Run_Model; Hydrodynamic. ERR22");
    }
}

}  // namespace

bool AtWholeSteps(const ModelRecord& Model, const ModuleTime::DateTime& Time) {
    const ModelRecord& m = Model;
    const bool ended = !(m.CurrentTime < m.EndTime);
    // At least 1, so that the remainder below never divides by zero. With a divisor of 2, three
    // advances leave 1 (half a step open) and four leave 0.
    const long parts = std::max(1L, std::lround(m.SplittingDivisor));
    // (The clock sums its steps; the time asked is counted from the start.)
    // (A step that varies need not meet the time asked.)
    const bool whole =
        ended || (m.PartSteps % parts == 0 && (m.VariableDT || std::abs(m.CurrentTime - Time) < 1.0e-3));
    // With DT 60 and a sibling at DT 20, time 80 finds the first clock already at 120 and the
    // answer is no; at 120 both agree. A missing son or brother counts as whole.
    return whole && (!m.Son || AtWholeSteps(*m.Son, Time)) && (!m.Brother || AtWholeSteps(*m.Brother, Time));
}

double LongestTimeStep(const ModelRecord& Model) {
    double longest = Model.DT;
    if (Model.Son) longest = std::max(longest, LongestTimeStep(*Model.Son));
    if (Model.Brother) longest = std::max(longest, LongestTimeStep(*Model.Brother));
    return longest;
}

// Either flag requires m.Father to be set, as it is dereferenced here. An empty name list
// exchanges no properties.
void FatherSonComunication(ModelRecord& Model) {
    ModelRecord& m = Model;
    int stat = -1;
    if (m.SubModelHydrodynamic) {
        ModuleHydrodynamic::UpdateSubModel(m.ObjHydrodynamic, m.Father->ObjHydrodynamic, false, &stat);
        Check(stat, "FatherSonComunication; ModuleModel. ERR01");
    }
    if (m.SubModelProperties) {
        for (const std::string& name : m.SubModelPropertyNames) {
            stat = -1;
            ModuleWaterProperties::ActualizeSubModelProperties(m.ObjWaterProperties, m.Father->ObjWaterProperties,
                                                               name, false, &stat);
            Check(stat, "FatherSonComunication; ModuleModel. ERR02");
        }
    }
}

void Run_Model(ModelHandle ObjModel, const ModuleTime::DateTime& GlobalTime, int* STAT) {
    // This comes before the dereference below, so a null handle leaves with its Ready code.
    const int ready = ReadyState(HeaderOf(ObjModel));
    if (ready != IDLE_) {
        SetStat(STAT, ready);
        return;
    }
    ModelRecord& m = *ObjModel;
    ScopedWriteLock lock(&m.Header, ModelLocks());
    // Declared after the lock, so on a stop it runs first, while the model is still locked. Normal
    // completion releases it at the end.
    ScopeExit closeFiles([&m] { CloseResultFilesQuietly(m); });
    int stat = -1;
    ModuleTime::GetComputeCurrentTime(m.ObjTime, m.CurrentTime, &stat);
    Check(stat, "Run_Model; Hydrodynamic. ERR01");
    stat = -1;
    ModuleTime::GetComputeTimeLimits(m.ObjTime, &m.EndTime, &m.BeginTime, &stat);
    Check(stat, "Run_Model; Hydrodynamic. ERR02");

    // A model is due once the global time reaches its own clock: with DT 60 and global steps of
    // 20, it steps at 0, waits at 20 and 40, and steps again at 60.
    if (m.CurrentTime < m.EndTime && GlobalTime >= m.CurrentTime) StepModel(m);

    // Called even when this model was not due, since a son with a shorter DT may be.
    if (m.Son) {
        stat = -1;
        Run_Model(m.Son, GlobalTime, &stat);
        Check(stat, "Run_Model; Hydrodynamic. ERR23");
    }
    if (m.Brother) {
        stat = -1;
        Run_Model(m.Brother, GlobalTime, &stat);
        Check(stat, "Run_Model; Hydrodynamic. ERR24");
    }

    // The last report time is shared by the whole tree and tested after the recursion, so the
    // first model to find more than 60 processor seconds gone reports and resets it for the
    // others.
    const double now = ProcessorSeconds();
    if (now - LastProgressTime() > ProgressInterval) {
        LastProgressTime() = now;
        stat = -1;
        ModuleTime::PrintProgress(m.ObjTime, &stat);
        Check(stat, "Run_Model; Hydrodynamic. ERR25");
    }
    closeFiles.Release();
    SetStat(STAT, SUCCESS_);
    lock.Release();
}

}  // namespace ModuleModel
