// ModuleHydrodynamic, the time step: the water-level system of a sweep, its
// boundary conditions and correction, the water discharges and the run-off.
#pragma once

namespace ModuleHydrodynamic {

struct HydrodynamicObject;

// The implicit water-level equation of the current sweep: assembly, solve and
// the treatment of the solved levels.
void WaterLevelEquation(HydrodynamicObject& HydrodynamicID);
// The periodic copies of the cyclic boundary applied to the velocity of the sweep.
void Velocity_CycleBoundary(HydrodynamicObject& HydrodynamicID);

}  // namespace ModuleHydrodynamic
