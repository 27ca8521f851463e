// ModuleHydrodynamic, the time step: the implicit velocity system of a sweep,
// the open-boundary velocities and the horizontal water fluxes.
#pragma once

namespace ModuleHydrodynamic {

struct HydrodynamicObject;

// The implicit velocity equation of the current sweep.
void VelocityEquation(HydrodynamicObject& HydrodynamicID);
// The water fluxes of the faces of the sweep from the old and new velocities
// weighted by w (0 old, 1 new).
void Modify_HorizontalWaterFlow(HydrodynamicObject& HydrodynamicID, float w);

}  // namespace ModuleHydrodynamic
