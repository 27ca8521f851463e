#include "BottomFake.h"

namespace ModuleBottom {

using namespace tidra;

namespace fake {

std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}
std::map<std::string, int>& FailWith() {
    static std::map<std::string, int> answers;
    return answers;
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

bool Record(const char* name, int* STAT) {
    fake::Calls().emplace_back(name);
    auto it = fake::FailWith().find(name);
    if (it == fake::FailWith().end()) return true;
    SetStat(STAT, it->second);
    return false;
}

}  // namespace

const LockTexts& BottomLocks() {
    static const LockTexts texts =
        MakeLockTexts(LockTemplate{.Module = "ModuleBottom", .Deassociate = "DeassociateAppBottom"});
    return texts;
}

void Construct_Bottom(BottomHandle& BottomID, BottomHandle& ObjBottom, ModuleMap::MapInstance* ObjMap,
                      ModuleBathymetry::BathymetryInstance* ObjBathymetry,
                      ModuleHorizontalGrid::HorizontalGridInstance* ObjHorizontalGrid,
                      ModuleGeometry::GeometryInstance* ObjGeometry, ModuleTime::ComputeTime* ObjTime,
                      ModuleHorizontalMap::HorizontalMapInstance* ObjHorizontalMap, int* STAT) {
    if (!Record("Construct_Bottom", STAT)) return;
    if (!BottomID) {
        BottomID = new BottomObject{.Header = {}, .ObjMap = ObjMap, .ObjBathymetry = ObjBathymetry,
                                    .ObjHorizontalGrid = ObjHorizontalGrid, .ObjGeometry = ObjGeometry,
                                    .ObjTime = ObjTime, .ObjHorizontalMap = ObjHorizontalMap};
        ++fake::Live();
    }
    AssociateAppHolder(BottomID, ObjBottom);
    SetStat(STAT, SUCCESS_);
}

void KillBottom(BottomHandle& ObjBottom, int* STAT) {
    if (!Record("KillBottom", STAT)) return;
    KillHolder(ObjBottom, BottomLocks(), STAT, [](BottomHandle& b) {
        Write_Lock(b);
        delete b;
        --fake::Live();
    });
}

void AssociateAppBottom(BottomHandle ObjBottom, BottomHandle& NewObjBottom) {
    fake::Calls().emplace_back("AssociateAppBottom");
    AssociateAppHolder(ObjBottom, NewObjBottom);
}

void DeassociateAppBottom(BottomHandle& ObjBottom) {
    fake::Calls().emplace_back("DeassociateAppBottom");
    DeassociateHolder(ObjBottom, BottomLocks());
}

void Ready(BottomHandle ObjBottom, int& ready) { ready = ReadyState(HeaderOf(ObjBottom)); }
void Write_Lock(BottomHandle ObjBottom) { tidra::Write_Lock(HeaderOf(ObjBottom), BottomLocks()); }
void Write_Unlock(BottomHandle ObjBottom) { tidra::Write_Unlock(HeaderOf(ObjBottom), BottomLocks()); }
void Read_Lock(BottomHandle ObjBottom) { tidra::Read_Lock(HeaderOf(ObjBottom), BottomLocks()); }
void Read_Unlock(BottomHandle ObjBottom) { tidra::Read_Unlock(HeaderOf(ObjBottom), BottomLocks()); }

}  // namespace ModuleBottom
