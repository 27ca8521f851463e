/*
 * Stands in for just the construction and release of the sinks-and-sources interface. Each call is
 * logged first and then checked against the scripted failures; after that the instance is built,
 * joined or released by its user count. It defines the same functions as InterfaceFake.cpp, so a
 * program can link only one of the two.
 */
#include "SinksSourcesFake.h"

namespace ModuleInterface {

using namespace tidra;

namespace fake {

std::vector<InterfaceCall>& Calls() {
    static std::vector<InterfaceCall> calls;
    return calls;
}
std::map<std::string, int>& FailWith() {
    static std::map<std::string, int> fail;
    return fail;
}
float& ScriptedDT() {
    static float dt = 3600.0f;
    return dt;
}
int& Live() {
    static int live = 0;
    return live;
}
// Live is kept, since instances may outlast a case.
void Reset() {
    Calls().clear();
    FailWith().clear();
    ScriptedDT() = 3600.0f;
}

}  // namespace fake

namespace {

// Unlike Record in InterfaceFake.cpp this does not log, so callers push their entry first; that
// way refused calls show up too.
bool Answer(const std::string& operation, int* STAT) {
    auto it = fake::FailWith().find(operation);
    if (it == fake::FailWith().end()) return true;
    SetStat(STAT, it->second);
    return false;
}

}  // namespace

void ConstructInterface(InterfaceHandle& InterfaceID, InterfaceHandle& ObjInterface, ModuleMap::MapInstance*& ObjMap,
                        ModuleBathymetry::BathymetryInstance*& ObjBathymetry,
                        ModuleHorizontalMap::HorizontalMapInstance*& ObjHorizontalMap,
                        ModuleHorizontalGrid::HorizontalGridInstance*& ObjHorizontalGrid,
                        ModuleGeometry::GeometryInstance*& ObjGeometry, ModuleTime::ComputeTimeHandle& ObjTime,
                        std::string_view SinksSourcesModel, float& DT, std::span<const std::string> PropertiesList,
                        int* STAT) {
    // The values are matched to the fields of InterfaceCall by position, so reordering that struct
    // means reordering this list.
    fake::Calls().push_back({"ConstructInterface", InterfaceID, std::string(SinksSourcesModel),
                             std::vector<std::string>(PropertiesList.begin(), PropertiesList.end()), ObjMap,
                             ObjBathymetry, ObjHorizontalMap, ObjHorizontalGrid, ObjGeometry, ObjTime});
    if (!Answer("ConstructInterface", STAT)) return;
    if (!InterfaceID) {
        InterfaceID = new InterfaceInstance;
        InterfaceID->SinksSourcesModel = std::string(SinksSourcesModel);
        ++fake::Live();
    }
    ++InterfaceID->Header.Users;
    ObjInterface = InterfaceID;
    // Completes the entry, which was logged with a null handle if the instance is new.
    fake::Calls().back().Instance = InterfaceID;
    DT = fake::ScriptedDT();
    SetStat(STAT, SUCCESS_);
}

void KillInterface(InterfaceHandle& ObjInterface, int* STAT) {
    fake::Calls().push_back({.Operation = "KillInterface", .Instance = ObjInterface});
    if (!Answer("KillInterface", STAT)) return;
    // Only the last user's kill deletes; the handle is cleared either way.
    if (ObjInterface && --ObjInterface->Header.Users <= 0) {
        delete ObjInterface;
        --fake::Live();
    }
    ObjInterface = nullptr;
    SetStat(STAT, SUCCESS_);
}

}  // namespace ModuleInterface
