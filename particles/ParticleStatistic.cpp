// ModuleLagrangian: running statistics of the grid concentration of the
// particle properties that ask for them.
#include "particles/ParticleOrigins.h"
#include "particles/ParticleSteps.h"

#include "foundation/Runtime.h"
#include "hdf/Statistic.h"

namespace ModuleLagrangian {

using namespace tidra;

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
        if (stat != SUCCESS_) Stop("ConstructParticStatistic - ModuleLagrangian - ERR02");
    }
}

void ModifyParticStatistic(LagrangianObject& Me) {
    if (!Me.FirstOrigin) return;
    Array3D<float> Field;
    Field.Allocate(BoundsOf(Me.Size), 0.0f);
    Array4D<float> Concentration;
    FillGridConcentration(Me, 1, Concentration);
    const Size3D& s = Me.Size;
    const int nP = Concentration.GetBounds().Upper[3];
    int n = 1;
    for (const OriginProperty* prop = Me.FirstOrigin->FirstProperty; prop; prop = prop->Next, ++n) {
        if (!prop->Statistics || n > nP) continue;
        for (int k = s.KLB; k <= s.KUB; ++k)
            for (int j = s.JLB; j <= s.JUB; ++j)
                for (int i = s.ILB; i <= s.IUB; ++i) Field(i, j, k) = Concentration(i, j, k, n);
        int stat = SUCCESS_;
        ModuleStatistic::ModifyStatistic(prop->StatisticID, {}, Field, &stat);
        if (stat != SUCCESS_) Stop("ModifyParticStatistic - ModuleLagrangian - ERR02");
    }
}

void KillParticleStatistic(LagrangianObject& Me) {
    if (!Me.FirstOrigin) return;
    for (OriginProperty* prop = Me.FirstOrigin->FirstProperty; prop; prop = prop->Next) {
        if (!prop->Statistics) continue;
        int stat = SUCCESS_;
        ModuleStatistic::KillStatistic(prop->StatisticID, &stat);
        if (stat != SUCCESS_) Stop("KillParticleStatistic - ModuleLagrangian - ERR01");
    }
}

}  // namespace ModuleLagrangian
