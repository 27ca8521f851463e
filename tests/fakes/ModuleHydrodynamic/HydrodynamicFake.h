// Recording fake of the hydrodynamic state (hydrodynamics/Hydrodynamic.h), the
// calls that the model driver and the water-property feed make. Linked in
// place of tidra_hydro_state. StartHydrodynamic1 makes an instance over the
// geometry's Size with its water level, velocities, Chezy field, water fluxes
// and discharge flows, builds the turbulence object into the caller's handle
// when the test asks for one (through ConstructTurbulence, as hydrodynamics
// does), and lets the test adjust each new instance (its SUBMODEL option, its
// fields). Every call goes into the driver journal
// (fakes/ModuleHydrodynamic/DriverJournal.h) with the instance's number.
#pragma once

#include "hydrodynamics/Hydrodynamic.h"

#include "fakes/ModuleHydrodynamic/DriverJournal.h"

#include <functional>

namespace ModuleHydrodynamic::state_fake {

struct Options {
    bool Turbulence = false;  // StartHydrodynamic1 builds the turbulence object
};
Options& Settings();
// Called with every new instance (its InstanceID numbers it from 1).
std::function<void(HydrodynamicObject&)>& OnStart();
// Instances made and not yet freed.
int& Live();
void Reset();

}  // namespace ModuleHydrodynamic::state_fake
