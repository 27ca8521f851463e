// Recording fake of the turbulence module (turbulence/Turbulence.h). Linked in
// place of tidra_turbulence: instances are made by the test, the fields they
// lend are plain arrays the test fills, every call is recorded in order and an
// accessor can be scripted to answer with a status of the test's choice.
#pragma once

#include "turbulence/Turbulence.h"

#include "grid/GridTypes.h"

#include <map>
#include <string>
#include <vector>

namespace ModuleTurbulence {

struct TurbulenceObject {
    tidra::InstanceHeader Header;
    tidra::Size3D Size;
    int ModTurb = 1;
    bool MLD = false;
    bool MixingLengthHDefined = false;
    bool Built = false;  // by ConstructTurbulence
    tidra::Array3D<float> ViscosityH, ViscosityHCorner, ViscosityZ, DiffusivityZ, MixingLengthX, MixingLengthY,
        MixingLengthZ, MixingLengthZ2;
    tidra::Array2D<float> SurfaceMLD;
};

}  // namespace ModuleTurbulence

namespace ModuleTurbulence::fake {

// The calls, by operation name ("GetHorizontalViscosity", "UngetTurbulence3D", ...).
std::vector<std::string>& Calls();
// An operation named here answers with the status given, changing nothing.
std::map<std::string, int>& FailWith();
// A new instance with one user, every field allocated over size and filled
// with fill.
TurbulenceHandle Make(const tidra::Size3D& size, float fill = 0.0f);
// Forgets the calls and the scripted answers.
void Reset();
// Instances that ConstructTurbulence built and Kill_Turbulence has not freed yet.
int& Live();

}  // namespace ModuleTurbulence::fake
