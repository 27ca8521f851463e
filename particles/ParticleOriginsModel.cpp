// What a model run adds to the particle data file reader: the box files, the
// water-property check and the origins' water-quality and oil models.
#include "particles/ParticleInternal.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "particles/Oil.h"
#include "surface/WaterQuality.h"
#include "transport/BoxDif.h"
#include "waterproperties/WaterProperties.h"

#include <array>
#include <new>
#include <string>

namespace ModuleLagrangian {

using namespace tidra;
using ModuleEnterData::FromBlockInBlock;
namespace WQ = ModuleWaterQuality;

namespace {

[[noreturn]] void FailWQM(std::string_view code) {
    Stop("ConstructParticWQM - ModuleLagrangian - " + std::string(code));
}
[[noreturn]] void FailOil(std::string_view code) {
    Stop("ConstructParticOil - ModuleLagrangian - " + std::string(code));
}

void KillOriginOil(Origin& o, int* STAT) { ModuleOil::KillOil(o.ObjOil, STAT); }
void KillOriginWaterQuality(Origin& o, int* STAT) { WQ::Kill_WaterQuality(o.ObjWaterQuality, STAT); }

void StartBox(LagrangianObject& Me, ModuleBoxDif::BoxDifObject*& Box, const std::string& File, int* STAT) {
    ModuleBoxDif::StartBoxDif(Box, Box, Me.ObjBathymetry, Me.ObjGeometry, Me.ObjTime, Me.ObjMap, Me.ObjHorizontalMap,
                              Me.ObjHorizontalGrid, std::nullopt, Trim(File), std::nullopt, nullptr, nullptr,
                              std::nullopt, STAT);
}

bool PropertyExists(LagrangianObject& Me, const std::string& Name, int* STAT) {
    return ModuleWaterProperties::WaterPropertyExists(Me.ObjWaterProperties, Name, STAT);
}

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

const OriginModelSteps& ModelOriginSteps() {
    static const OriginModelSteps steps{.StartBox = &StartBox,
                                        .WaterPropertyExists = &PropertyExists,
                                        .ConstructParticWQM = &ConstructParticWQM,
                                        .ConstructParticOil = &ConstructParticOil};
    return steps;
}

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
