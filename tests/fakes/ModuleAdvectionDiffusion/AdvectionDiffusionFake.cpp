#include "AdvectionDiffusionFake.h"

namespace ModuleAdvectionDiffusion {

using namespace tidra;

namespace fake {

std::vector<TransportCall>& Calls() {
    static std::vector<TransportCall> calls;
    return calls;
}
std::map<std::string, int>& FailWith() {
    static std::map<std::string, int> fail;
    return fail;
}
int& Live() {
    static int live = 0;
    return live;
}
void Reset() {
    Calls().clear();
    FailWith().clear();
}

}  // namespace fake

namespace {

bool Record(fake::TransportCall call, int* STAT) {
    const std::string name = call.Operation;
    fake::Calls().push_back(std::move(call));
    auto it = fake::FailWith().find(name);
    if (it == fake::FailWith().end()) return true;
    SetStat(STAT, it->second);
    return false;
}

}  // namespace

void StartAdvectionDiffusion(AdvectionDiffusionHandle& Slot, AdvectionDiffusionHandle& Handle,
                             ModuleBathymetry::BathymetryInstance*& ObjBathymetry,
                             ModuleGeometry::GeometryInstance*& ObjGeometry,
                             ModuleHorizontalMap::HorizontalMapInstance*& ObjHorizontalMap,
                             ModuleHorizontalGrid::HorizontalGridInstance*& ObjHorizontalGrid,
                             ModuleTime::ComputeTime*& ObjTime, int* STAT) {
    if (!Record({"StartAdvectionDiffusion", Slot}, STAT)) return;
    if (!Slot) {
        Slot = new AdvectionDiffusionObject;
        Slot->ObjBathymetry = ObjBathymetry;
        Slot->ObjGeometry = ObjGeometry;
        Slot->ObjHorizontalMap = ObjHorizontalMap;
        Slot->ObjHorizontalGrid = ObjHorizontalGrid;
        Slot->ObjTime = ObjTime;
        ++fake::Live();
    }
    ++Slot->Header.Users;
    Handle = Slot;
    fake::Calls().back().Instance = Slot;
    SetStat(STAT, SUCCESS_);
}

void KillTransporte(AdvectionDiffusionHandle& ObjAdvectionDiffusion, int* STAT) {
    if (!Record({"KillTransporte", ObjAdvectionDiffusion}, STAT)) return;
    if (ObjAdvectionDiffusion && --ObjAdvectionDiffusion->Header.Users <= 0) {
        delete ObjAdvectionDiffusion;
        --fake::Live();
    }
    ObjAdvectionDiffusion = nullptr;
    SetStat(STAT, SUCCESS_);
}

// The boundary codes, 1 to 8, as the module numbers them.
void GetBoundaryConditionList(int* Code1, int* Code2, int* Code3, int* Code4, int* Code5, int* Code6, int* Code7,
                              int* Code8) {
    int* codes[] = {Code1, Code2, Code3, Code4, Code5, Code6, Code7, Code8};
    for (int n = 0; n < 8; ++n)
        if (codes[n]) *codes[n] = n + 1;
}

}  // namespace ModuleAdvectionDiffusion
