// Recording fake of the sediment hydrodynamics front end
// (sediments/hydrodynamics/SedimentHydrodynamic.h), linked in place of the
// whole tidra_sediment_hydrodynamics library: no soil or consolidation runs.
// A start builds a bare instance on the holder's grid objects (joining none)
// and allocates the arrays it lends over the geometry's Size; every call is
// recorded in order with the views asked for; each view lent holds one read
// lock of the instance until its release. The instance's HydroModel chooses
// what is lent, as the front end does: every view under the soil, no bottom
// water flux under the consolidation, nothing (status 0) under codes 2 and 3.
// An operation can be scripted to answer with a status of the test's choice.
#pragma once

#include "sediments/hydrodynamics/SedimentHydrodynamic.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ModuleSedimentHydrodynamic::fake {

struct SedimentHydrodynamicCall {
    std::string Operation;
    SedimentHydrodynamicHandle Instance = nullptr;
    // The optional views asked for, in argument order (accessors and releases).
    std::vector<bool> Asked;
    // Modify_SedimentHydrodynamic: what it was given, in argument order.
    float DT = 0.0f;
    const float* FlufMass = nullptr;
    const float* DryDensity = nullptr;
    const float* InfiltrationIn = nullptr;
    const float* AtmosphereFluxIn = nullptr;
    bool WaterColumnOn = false;
    const int* WaterColumnPointsIn = nullptr;
    const int* AuxiliaryIn = nullptr;
    // Releases: the array the view showed.
    const void* Released = nullptr;
    // Read locks of the instance when the call came.
    int Readers = 0;
};

// The arrays the instance lends, over the geometry's Size (2-D ones over its
// rows and columns); a test writes the values it wants.
struct LentArrays {
    tidra::Array3D<double> WaterVolume, WaterVolumeOld, DryVolume, DryVolumeOld;
    tidra::Array3D<double> WaterFluxX, WaterFluxY, WaterFluxZ, DischargesFlux;
    tidra::Array2D<double> BottomFlux, TopWaterFlux;
    tidra::Array3D<float> VelocityU, VelocityV, VelocityW, DiffusionField, WaterPercentage;
    tidra::Array2D<float> WaterLevel, ConsolidatedMass;
};

// What a new instance and a step report.
struct Script {
    int HydroModel = SOIL_MODEL_;
    float DT = 600.0f;  // the time step of GetSedimentTimeStep and of a step
};

std::vector<SedimentHydrodynamicCall>& Calls();
std::vector<std::string> CallNames();
// An operation named here answers with the status given, lending and changing
// nothing, once the number of its calls given in Passing have gone through.
std::map<std::string, int>& FailWith();
std::map<std::string, int>& Passing();
Script& Scripted();
// Run inside each step that goes through, when set.
std::function<void()>& OnModify();
// The arrays of the last instance started (volumes 1.0, dry density factors
// and percentages 0.5, fluxes and velocities 0.0 at the start).
LentArrays& Arrays();
// Instances built and not yet freed.
int& Live();
// Forgets the calls, the scripted answers and the script.
void Reset();

}  // namespace ModuleSedimentHydrodynamic::fake
