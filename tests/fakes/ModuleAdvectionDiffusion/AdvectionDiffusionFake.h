// Recording fake of the transport library (transport/AdvectionDiffusion.h).
// Linked in place of tidra_transport: a start builds a bare instance on the
// holder's handles, or joins the one named; an instance made by the test lends the
// flux arrays the test fills, every transport step is recorded with all its
// arguments in order, and an operation can be scripted to answer with a
// status of the test's choice.
#pragma once

#include "transport/AdvectionDiffusion.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ModuleAdvectionDiffusion::fake {

// One call; for AdvectionDiffusion the arguments in order (arrays by the
// first element they show, absent optional arguments as nullopt or null).
struct AdvectionDiffusionCall {
    std::string Operation;
    AdvectionDiffusionHandle Instance = nullptr;
    const float* Concentration = nullptr;
    float SchmidtNumberH = 0, SchmidtCoefV = 0, SchmidtBackgroundV = 0, AdvectionUpDC = 0, DT = 0;
    float AdvectionVImpExp = 0, DiffusionVImpExp = 0, AdvectionXXImpExp = 0, AdvectionYYImpExp = 0;
    float DiffusionHImpExp = 0;
    bool NullDif = false;
    const double *WaterFluxX = nullptr, *WaterFluxY = nullptr, *WaterFluxZ = nullptr;
    const double *VolumeOld = nullptr, *Volume = nullptr;
    const int *OpenPoints3D = nullptr, *LandPoints3D = nullptr;
    const int *ComputeFacesU3D = nullptr, *ComputeFacesV3D = nullptr, *ComputeFacesW3D = nullptr;
    const float *HorizontalViscosity = nullptr, *VerticalDiffusivity = nullptr;
    std::optional<bool> CalculateFluxes{};
    const float* BoundaryReference = nullptr;
    std::optional<int> BoundaryCondition{};
    std::optional<float> DecayTime{};
    std::optional<bool> NumericStability{};
    const float* BoundaryValues = nullptr;
    // Readers of the instance's own header at the call.
    int Readers = 0;
};

std::vector<AdvectionDiffusionCall>& Calls();
std::vector<std::string> CallNames();
// An operation named here answers with the status given, changing nothing.
std::map<std::string, int>& FailWith();
// A new instance with one user and its six flux arrays over size, zero.
AdvectionDiffusionHandle Make(const Size3D& size);
void Destroy(AdvectionDiffusionHandle& ObjAdvectionDiffusion);
// Instances built (by Make or a start) and not yet freed.
int& Live();
// Forgets the calls and the scripted answers.
void Reset();

}  // namespace ModuleAdvectionDiffusion::fake
