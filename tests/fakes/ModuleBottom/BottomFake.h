// Recording fake of the bottom module (bottom/Bottom.h). Linked in place of
// tidra_bottom: the construction builds an empty record holding the handles
// it was given, every call is recorded in order, and an operation can be
// scripted to answer with a status of the test's choice.
#pragma once

#include "bottom/Bottom.h"

#include <map>
#include <string>
#include <vector>

namespace ModuleBottom {

struct BottomObject {
    tidra::InstanceHeader Header;
    // The handles of the construction, kept for the test to look at.
    ModuleMap::MapInstance* ObjMap = nullptr;
    ModuleBathymetry::BathymetryInstance* ObjBathymetry = nullptr;
    ModuleHorizontalGrid::HorizontalGridInstance* ObjHorizontalGrid = nullptr;
    ModuleGeometry::GeometryInstance* ObjGeometry = nullptr;
    ModuleTime::ComputeTime* ObjTime = nullptr;
    ModuleHorizontalMap::HorizontalMapInstance* ObjHorizontalMap = nullptr;
};

}  // namespace ModuleBottom

namespace ModuleBottom::fake {

// The calls, by operation name ("Construct_Bottom", "KillBottom", ...).
std::vector<std::string>& Calls();
// An operation named here answers with the status given, changing nothing.
std::map<std::string, int>& FailWith();
// Instances built and not freed yet.
int& Live();
// Forgets the calls and the scripted answers.
void Reset();

}  // namespace ModuleBottom::fake
