// Recording fake of the sinks-and-sources interface (surface/Interface.h):
// ConstructInterface builds a bare instance, or joins the one named, and
// gives the time step the test scripted; every call is recorded with what it
// was given, and an operation can be scripted to answer with a status of the
// test's choice.
#pragma once

#include "surface/Interface.h"

#include <map>
#include <string>
#include <vector>

namespace ModuleInterface::fake {

struct InterfaceCall {
    std::string Operation;
    InterfaceHandle Instance = nullptr;  // the instance the call named (or built)
    // ConstructInterface only: what the holder gave.
    std::string SinksSourcesModel;
    std::vector<std::string> PropertiesList;
    ModuleMap::MapInstance* ObjMap = nullptr;
    ModuleBathymetry::BathymetryInstance* ObjBathymetry = nullptr;
    ModuleHorizontalMap::HorizontalMapInstance* ObjHorizontalMap = nullptr;
    ModuleHorizontalGrid::HorizontalGridInstance* ObjHorizontalGrid = nullptr;
    ModuleGeometry::GeometryInstance* ObjGeometry = nullptr;
    ModuleTime::ComputeTimeHandle ObjTime = nullptr;
};

std::vector<InterfaceCall>& Calls();
// An operation named here answers with the status given, changing nothing.
std::map<std::string, int>& FailWith();
// The model's time step in seconds that ConstructInterface gives.
float& ScriptedDT();
// Instances built and not yet freed.
int& Live();
// Forgets the calls, the scripted answers and the time step.
void Reset();

}  // namespace ModuleInterface::fake
