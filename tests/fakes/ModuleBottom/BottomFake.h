// Recording fake of the bottom module (bottom/Bottom.h). Linked in place of
// tidra_bottom: the construction builds a record holding the handles it was
// given and, over the 2-D size of the geometry given, the fields it lends
// (the rugosity filled with DefaultRugosity, the bottom water fluxes and the
// shear velocity with 0), and a constant rugosity (DefaultRugosity), which the
// test may change; every call is recorded in order, the shear-stress
// update keeps the views it was given, and an operation can be scripted to
// answer with a status of the test's choice.
#pragma once

#include "bottom/Bottom.h"

#include <map>
#include <string>
#include <vector>

namespace ModuleBottom {

// The rugosity length a new instance holds everywhere (metres).
inline constexpr float DefaultRugosity = 0.0025f;

struct BottomObject {
    tidra::InstanceHeader Header;
    // The handles of the construction, kept for the test to look at.
    ModuleMap::MapInstance* ObjMap = nullptr;
    ModuleBathymetry::BathymetryInstance* ObjBathymetry = nullptr;
    ModuleHorizontalGrid::HorizontalGridInstance* ObjHorizontalGrid = nullptr;
    ModuleGeometry::GeometryInstance* ObjGeometry = nullptr;
    ModuleTime::ComputeTime* ObjTime = nullptr;
    ModuleHorizontalMap::HorizontalMapInstance* ObjHorizontalMap = nullptr;
    // The fields and options the bottom lends.
    tidra::Array2D<float> RugosityField;
    tidra::Array2D<float> ShearVelocity;
    tidra::Array2D<double> BottomWaterFluxes;
    float Rugosity = DefaultRugosity;
    bool Manning = false;
    bool BottomWaterFluxesOn = false;
    // The arguments of the last ModifyShearStress.
    View3D VelocityU, VelocityV, Density;
    View2D Chezy;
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
