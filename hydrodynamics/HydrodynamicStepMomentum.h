// ModuleHydrodynamic, the time step: the explicit momentum terms of a sweep.
#pragma once

namespace ModuleHydrodynamic {

struct HydrodynamicObject;

// The explicit acceleration of the current sweep, each term under its option.
void MomentumTerms(HydrodynamicObject& HydrodynamicID);

}  // namespace ModuleHydrodynamic
