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

#include <functional>
#include <map>
#include <optional>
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
    tidra::Array2D<float> ShearStress;              // 0 at construction
    tidra::Array2D<float> CriticalShearDeposition;  // 0 at construction, one field for every property
    // The properties the bottom knows (others get status 5).
    std::vector<std::string> Properties;
    tidra::Array2D<double> BottomWaterFluxes;
    float Rugosity = DefaultRugosity;
    bool Manning = false;
    bool BottomWaterFluxesOn = false;
    // The arguments of the last ModifyShearStress.
    View3D VelocityU, VelocityV, Density;
    View2D Chezy;
    // What GetBottomOptions answers, in its order.
    bool BenthicModel = false, Nitrogen = false, Phosphorus = false, Oxygen = false, Bacteria = false;
};

}  // namespace ModuleBottom

namespace ModuleBottom::fake {

// The calls, by operation name ("Construct_Bottom", "KillBottom", ...).
std::vector<std::string>& Calls();
// An operation named here answers with the status given, changing nothing.
std::map<std::string, int>& FailWith();
// Instances built and not freed yet.
int& Live();
// Each Deposition received: the property's name and a copy of the flux.
struct DepositionRecord {
    std::string PropertyName;
    tidra::Array2D<float> DepositionFlux;
};
std::vector<DepositionRecord>& Depositions();
// Each call of the water column's bottom steps (BottomFluxes_Effect,
// DissolvedDeposition, ModifyBenthicModel, BottomOutPut) with its arguments
// (arrays by the first element they show, null when absent).
struct StepCall {
    std::string Operation;
    BottomHandle Instance = nullptr;
    const float* Concentration = nullptr;  // of the property, or the oxygen of the benthic step
    float DT = 0;                          // the interval, or the benthic model's
    std::string PropertyName;
    float ISCoef = 0;
    const float *VelocityU = nullptr, *VelocityV = nullptr, *Chezy = nullptr, *Density = nullptr;
    // The benthic step's further arguments; its seven groups in order.
    ModuleTime::DateTime NextCompute;
    const float *Radiation = nullptr, *Extinction = nullptr, *Temperature = nullptr;
    float OxygenMinimum = 0, OxygenDTInterval = 0;
    ModuleTime::DateTime OxygenNextCompute;
    std::vector<std::optional<BenthicWaterProperty>> Groups;
};
std::vector<StepCall>& StepCalls();
// Called at every ModifyShearStress before it answers (a test looks at its
// caller's state in the middle of the caller's step there).
std::function<void()>& OnModifyShearStress();
// Forgets the calls, the depositions, the scripted answers and the hook.
void Reset();

}  // namespace ModuleBottom::fake
