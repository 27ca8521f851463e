// Recording fake of the soil model (sediments/soil/Soil.h). Linked in place of
// tidra_soil: every call is recorded in order with the handles and fields it
// was given; the accessors lend the arrays the test set on the instance, each
// under one read lock of the instance; an operation can be scripted to answer
// with a status of the test's choice, and a step reports the time step and
// the flux view the test set.
#pragma once

#include "sediments/soil/Soil.h"

#include <map>
#include <string>
#include <vector>

namespace ModuleSoil {

struct SoilObject {
    tidra::InstanceHeader Header;
    tidra::Array3D<double> FluxX, FluxY, FluxZ, DischargesFlux, WaterVolume, WaterVolumeOld, DryVolume, DryVolumeOld;
    tidra::Array2D<double> Flux2D;
    tidra::Array3D<float> VelocityU, VelocityV, VerticalVelocity, DiffusionField, WaterPercentage;
    tidra::Array2D<float> Surface;
};

}  // namespace ModuleSoil

namespace ModuleSoil::fake {

struct SoilCall {
    std::string Operation;
    SoilHandle Instance = nullptr;  // the instance the call named (or built)
    // StartSoil: the handles given, in their order.
    SoilHandle NewInstance = nullptr;
    ModuleTime::ComputeTimeHandle ObjTime = nullptr;
    ModuleBathymetry::BathymetryHandle ObjBathymetry = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle ObjHorizontalMap = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle ObjHorizontalGrid = nullptr;
    ModuleGeometry::GeometryHandle ObjGeometry = nullptr;
    ModuleMap::MapHandle ObjMap = nullptr;
    // ModifySoil: where its arguments pointed.
    const float* InfiltrationIn = nullptr;
    const float* AtmosphereFluxIn = nullptr;
    bool WaterColumnOn = false;
    const int* WaterColumnPointsIn = nullptr;
    const int* AuxiliaryIn = nullptr;
    bool SameSoilHandleTwice = false;  // StartSoil: one variable as both arguments
};

// What a step reports: the time step and the instance's flux field lent
// (without a lock) through the view argument.
struct Script {
    float DT = 0.0f;
};

std::vector<SoilCall>& Calls();
std::vector<std::string> CallNames();
// An operation named here answers with the status given, changing nothing.
std::map<std::string, int>& FailWith();
Script& Scripted();
// Frees an instance whatever its locks and users.
void Destroy(SoilHandle& ObjSoil);
// Forgets the calls, the scripted answers and the script.
void Reset();

}  // namespace ModuleSoil::fake
