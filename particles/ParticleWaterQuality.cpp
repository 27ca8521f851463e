// The water-quality model of an origin in a model run: its block, its start
// and the check that the origin carries exactly the model's variables.
#include "particles/ParticleInternal.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "surface/WaterQuality.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace ModuleLagrangian {

using namespace tidra;
using ModuleEnterData::FromBlockInBlock;
namespace WQ = ModuleWaterQuality;

namespace {

[[noreturn]] void FailWQM(std::string_view code) {
    Stop("ConstructParticWQM - ModuleLagrangian - " + std::string(code));
}

void KillOriginWaterQuality(Origin& o, int* STAT) { WQ::Kill_WaterQuality(o.ObjWaterQuality, STAT); }

// Identifiers of the global property list in the order of GetWQPropIndex's outputs.
constexpr std::array<int, 18> WQPropertyIDs = {4, 23, 24, 3, 12, 13, 14, 10, 11, 9, 16, 15, 20, 19, 6, 7, 5, 8};

// The model's variable index of every carried property it simulates.
void CheckWaterQualityVariables(const Origin& o) {
    std::array<int, 18> index{};
    int stat = SUCCESS_;
    WQ::GetWQPropIndex(o.ObjWaterQuality, &index[0], &index[1], &index[2], &index[3], &index[4], &index[5], &index[6],
                       &index[7], &index[8], &index[9], &index[10], &index[11], &index[12], &index[13], &index[14],
                       &index[15], &index[16], &index[17], &stat);
    if (stat != SUCCESS_) FailWQM("ERR05");
    int sizeUB = 0;
    WQ::GetWQSize(o.ObjWaterQuality, nullptr, &sizeUB, &stat);
    if (stat != SUCCESS_) FailWQM("ERR05");

    std::vector<bool> filled(static_cast<std::size_t>(std::max(sizeUB, 0)) + 1, false);
    for (const OriginProperty* p = o.FirstProperty; p; p = p->Next) {
        for (std::size_t n = 0; n < WQPropertyIDs.size(); ++n) {
            if (WQPropertyIDs[n] != p->ID) continue;
            if (index[n] == NullInt) {
                WriteLine("Property not simulated by the Water Quality model : " + TrimRight(p->Name));
                FailWQM("ERR06");
            }
            if (index[n] >= 1 && index[n] <= sizeUB) filled[static_cast<std::size_t>(index[n])] = true;
        }
    }
    for (int v = 1; v <= sizeUB; ++v) {
        if (!filled[static_cast<std::size_t>(v)]) {
            WriteLine("Water Quality variable not carried by Origin : " + Trim(o.Name));
            FailWQM("ERR07");
        }
    }
}

}  // namespace

void ConstructParticWQM(LagrangianObject& Me, Origin& NewOrigin, int ClientNumber) {
    SetSubModelKills({.KillWaterQuality = &KillOriginWaterQuality});
    if (!detail::FindSubModelBlock(Me, ClientNumber, "<<BeginWaterQuality>>", "<<EndWaterQuality>>",
                                   "ConstructParticWQM - ModuleLagrangian - ERR00")) {
        WriteLine("Water Quality Section not defined for Origin : " + Trim(NewOrigin.Name));
        FailWQM("ERR04");
    }
    detail::ReadWaterQualityLight(Me, NewOrigin);
    int stat = SUCCESS_;
    WQ::StartWaterQuality(NewOrigin.ObjWaterQuality, NewOrigin.ObjWaterQuality, Me.ObjEnterData, FromBlockInBlock,
                          &stat);
    if (stat != SUCCESS_) FailWQM("ERR03");
    ModuleTime::AssignTime(NewOrigin.WQM.NextCompute, Me.Now);
    WQ::GetWQTimeStep(NewOrigin.ObjWaterQuality, nullptr, &NewOrigin.WQM.DT, &stat);
    if (stat != SUCCESS_) FailWQM("ERR05");
    CheckWaterQualityVariables(NewOrigin);
}

}  // namespace ModuleLagrangian
