// ModuleHydrodynamic: routines of the time step that the construction of an
// instance calls and whose bodies are still being written. Each does nothing
// here; a routine leaves this file when it gets its body.
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicStep.h"
#include "hydrodynamics/HydrodynamicStepLevel.h"
#include "hydrodynamics/HydrodynamicStepMomentum.h"
#include "hydrodynamics/HydrodynamicStepVelocity.h"

#include "foundation/Runtime.h"

namespace ModuleHydrodynamic {

void Modify_ChezyZ(HydrodynamicObject&) {}
void Modify_ChezyUV(HydrodynamicObject&) {}
void ModifyWaterDischarges(HydrodynamicObject&) {}
void Modify_VerticalWaterFlow(HydrodynamicObject&, int) {}
void ZeroVerticalFluxAtBoundary(HydrodynamicObject&) {}
void ComputeVerticalFluxVelocity(HydrodynamicObject&) {}
void ComputeVerticalVelocity(HydrodynamicObject&, bool, bool) {}
void UpdateVerticalVelocity(HydrodynamicObject&, int) {}
void ConstructAstroTide(HydrodynamicObject&) {}
void KillAstroTide(HydrodynamicObject&) {}
void WaterLevelEquation(HydrodynamicObject&) {}
void Velocity_CycleBoundary(HydrodynamicObject&) {}
void VelocityEquation(HydrodynamicObject&) {}
void Modify_HorizontalWaterFlow(HydrodynamicObject&, float) {}
void MomentumTerms(HydrodynamicObject&) {}
void Modify_Hydrodynamic(HydrodynamicObject*, const tidra::Array3DView<const float>&, float, float&, int*) {
    tidra::Stop("Modify_Hydrodynamic - ModuleHydrodynamic - the time step is not built yet.");
}

}  // namespace ModuleHydrodynamic
