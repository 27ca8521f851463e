// Recording fake of the discharges module (model/Discharges.h), for the
// holders of a discharges object. Linked in place of tidra_discharges: a new
// object gets the discharges the test scripted (cell, flow, velocities,
// concentrations, all constant in time), every call is recorded in order with
// the handles, discharge, property and time it was given, and an operation can
// be scripted to answer with a status of the test's choice. Holds the
// construction, the kill, the accessors, the holders, the status and the locks.
#pragma once

#include "model/Discharges.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ModuleDischarges::fake {

struct DischargesCall {
    std::string Operation;
    DischargesHandle Instance = nullptr;  // the object the call named (or built)
    int DischargeID = 0;                  // the accessors of one discharge
    std::optional<int> PropertyID;        // GetDischargeConcentration
    std::optional<std::string> PropertyName;
    ModuleTime::DateTime Time;            // the time given, where one is
    float SurfaceElevation = 0.0f;        // GetDischargeWaterFlow
    // Construct_Discharges only.
    ModuleTime::ComputeTimeHandle ObjTime = nullptr;
    ModuleBathymetry::BathymetryHandle ObjBathymetry = nullptr;
};

// One discharge of the next new object; its identifier is its place from 1.
struct ScriptedDischarge {
    std::string Name;
    int I = 0, J = 0, K = 0;
    float Flow = 0.0f;
    float U = 0.0f, V = 0.0f;
    std::map<int, float> Concentrations;  // by property identifier
};

std::vector<DischargesCall>& Calls();
std::vector<std::string> CallNames();
// An operation named here answers with the status given, changing nothing.
std::map<std::string, int>& FailWith();
std::vector<ScriptedDischarge>& Scripted();
// Told "ModuleDischarges::<operation>" at every call, when set.
std::function<void(std::string_view)>& OnCall();
// Objects built and not yet freed, in the order they were built.
std::vector<DischargesHandle> Live();
// Frees an object whatever its locks and users.
void Destroy(DischargesHandle& ObjDischarges);
// Forgets the calls, the scripted answers and the script.
void Reset();

}  // namespace ModuleDischarges::fake
