// Recording fake of the assimilation module (model/Assimilation.h), for the
// holders of an assimilation object. Linked in place of tidra_assimilation: a
// new object gets the properties the test scripted (reference and coefficient
// fields filled with constants), every call is recorded in order with the
// handles and property it was given, and an operation can be scripted to
// answer with a status of the test's choice. Holds the construction, the kill,
// the accessors and releases, the holders, the status and the locks.
#pragma once

#include "model/Assimilation.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ModuleAssimilation::fake {

struct AssimilationCall {
    std::string Operation;
    AssimilationHandle Instance = nullptr;  // the object the call named (or built)
    int PropertyID = 0;                     // the field and coefficient accessors
    // StartAssimilation only.
    ModuleTime::ComputeTimeHandle ObjTime = nullptr;
    ModuleBathymetry::BathymetryHandle ObjBathymetry = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle ObjHorizontalGrid = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle ObjHorizontalMap = nullptr;
    ModuleMap::MapHandle ObjMap = nullptr;
    ModuleGeometry::GeometryHandle ObjGeometry = nullptr;
};

// One property of the next new object: its fields over the object's size.
struct ScriptedProperty {
    int ID = 0;
    std::string Name;
    int Dimension = 3;
    float Value = 0.0f;
    float Coef = 0.0f;
    float ColdRelaxPeriod = 0.0f;
};

// What the next new object gets.
struct Script {
    tidra::Size3D Size{1, 1, 1, 1, 1, 1};
    std::vector<ScriptedProperty> Properties;
};

std::vector<AssimilationCall>& Calls();
std::vector<std::string> CallNames();
// An operation named here answers with the status given, changing nothing.
std::map<std::string, int>& FailWith();
Script& Scripted();
// Told "ModuleAssimilation::<operation>" at every call, when set.
std::function<void(std::string_view)>& OnCall();
// Objects built and not yet freed, in the order they were built.
std::vector<AssimilationHandle> Live();
// Frees an object whatever its locks and users.
void Destroy(AssimilationHandle& ObjAssimilation);
// Forgets the calls, the scripted answers and the script.
void Reset();

}  // namespace ModuleAssimilation::fake
