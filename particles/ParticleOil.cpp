// The oil instance of an origin in a model run: its block, its start and the
// thickness grid.
#include "particles/ParticleInternal.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "particles/Oil.h"

#include <new>
#include <string>

namespace ModuleLagrangian {

using namespace tidra;
using ModuleEnterData::FromBlockInBlock;

namespace {

[[noreturn]] void FailOil(std::string_view code) {
    Stop("ConstructParticOil - ModuleLagrangian - " + std::string(code));
}

void KillOriginOil(Origin& o, int* STAT) { ModuleOil::KillOil(o.ObjOil, STAT); }

}  // namespace

void ConstructParticOil(LagrangianObject& Me, Origin& NewOrigin, int ClientNumber) {
    SetSubModelKills({.KillOil = &KillOriginOil});
    if (!detail::FindSubModelBlock(Me, ClientNumber, "<<BeginOil>>", "<<EndOil>>",
                                   "ConstructParticOil - ModuleLagrangian - ERR00")) {
        WriteLine("Oil Section not defined for Origin : " + Trim(NewOrigin.Name));
        FailOil("ERR03");
    }
    if (!NewOrigin.Old) {
        int stat = SUCCESS_;
        ModuleOil::StartOil1(NewOrigin.ObjOil, NewOrigin.ObjOil, Me.ObjTime, Me.ObjBathymetry, Me.ObjHorizontalMap,
                             Me.ObjHorizontalGrid, Me.ObjGeometry, Me.ObjMap, Me.DT_Partic, Me.ObjEnterData,
                             NewOrigin.Old, std::nullopt, FromBlockInBlock, &stat);
        if (stat != SUCCESS_) FailOil("ERR01");
    }
    try {
        NewOrigin.Oil.GridThickness.Allocate(
            Bounds<2>{{Me.Size.ILB, Me.Size.JLB}, {Me.Size.IUB, Me.Size.JUB}});
    } catch (const std::bad_alloc&) {
        FailOil("ERR04");
    }
}

}  // namespace ModuleLagrangian
