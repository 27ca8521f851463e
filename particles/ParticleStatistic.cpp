// ModuleLagrangian: running statistics of the grid concentration of the
// particle properties that ask for them.
#include "particles/ParticleInternal.h"
#include "particles/ParticleOrigins.h"
#include "particles/ParticleSteps.h"

#include "foundation/Runtime.h"
#include "hdf/Statistic.h"

namespace ModuleLagrangian {

using namespace tidra;

namespace {

int Answer(std::string_view Operation, int stat) {
    return detail::ThroughSeam(detail::StatisticSeam(), Operation, stat);
}

}  // namespace

void ConstructParticStatistic(LagrangianObject& Me) {
    if (Me.nGroups > 1) {
        WriteLine("Cannot calculate Statistics for simulation with more then one Group");
        Stop("ConstructParticStatistic - ModuleLagrangian - ERR01");
    }
    if (!Me.FirstOrigin) return;
    for (OriginProperty* prop = Me.FirstOrigin->FirstProperty; prop; prop = prop->Next) {
        if (!prop->Statistics) continue;
        prop->StatisticID = 0;
        int stat = SUCCESS_;
        ModuleStatistic::ConstructStatistic(prop->StatisticID, Me.ObjMap, Me.ObjGeometry, Me.ObjHorizontalMap,
                                            Me.ObjHorizontalGrid, Me.ObjBathymetry, Me.ObjTime, Me.ObjHDF4,
                                            prop->StatisticsFile, Me.Files.TransientHDF, prop->Name, &stat);
        if (Answer("ConstructStatistic", stat) != SUCCESS_) Stop("ConstructParticStatistic - ModuleLagrangian - ERR02");
    }
}

void ModifyParticStatistic(LagrangianObject& Me) {
    if (!Me.FirstOrigin) return;
    // The statistic reads the field through a view: each property's slice of
    // the grid concentration is handed over in place, and the concentration
    // is the instance's own work array, so a step allocates nothing.
    Array4D<float>& Concentration = Me.Scratch.GridConcentration;
    FillGridConcentration(Me, 1, Concentration);
    const Size3D& s = Me.Size;
    const int nP = Concentration.GetBounds().Upper[3];
    int n = 1;
    for (const OriginProperty* prop = Me.FirstOrigin->FirstProperty; prop; prop = prop->Next, ++n) {
        if (!prop->Statistics || n > nP) continue;
        const Array3DView<const float> slice(&Concentration(s.ILB, s.JLB, s.KLB, n), BoundsOf(s));
        int stat = SUCCESS_;
        ModuleStatistic::ModifyStatistic(prop->StatisticID, {}, slice, &stat);
        if (Answer("ModifyStatistic", stat) != SUCCESS_) Stop("ModifyParticStatistic - ModuleLagrangian - ERR02");
    }
}

void KillParticleStatistic(LagrangianObject& Me) {
    if (!Me.FirstOrigin) return;
    for (OriginProperty* prop = Me.FirstOrigin->FirstProperty; prop; prop = prop->Next) {
        if (!prop->Statistics) continue;
        int stat = SUCCESS_;
        ModuleStatistic::KillStatistic(prop->StatisticID, &stat);
        if (Answer("KillStatistic", stat) != SUCCESS_) Stop("KillParticleStatistic - ModuleLagrangian - ERR01");
    }
}

}  // namespace ModuleLagrangian
