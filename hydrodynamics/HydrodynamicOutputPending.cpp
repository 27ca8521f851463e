// ModuleHydrodynamic: routines of the output that the construction, the
// destruction and the time step call and whose bodies are still being
// written. Each does nothing here; a routine leaves this file when it gets
// its body.
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicOutput.h"

namespace ModuleHydrodynamic {

void Open_HDF4_OutPut_File(HydrodynamicObject&) {}
void Open_HDF5_OutPut_File(HydrodynamicObject&) {}
void Write_HDF4_Format(HydrodynamicObject&) {}
void Write_HDF5_Format(HydrodynamicObject&) {}
void Construct_Time_Serie(HydrodynamicObject&) {}
void ConstructEnergy(HydrodynamicObject&) {}
void WriteEnergyBuffer(HydrodynamicObject&) {}
void ComputeBoxesWaterFluxes(HydrodynamicObject&) {}
void ComputeSystemEnergy(HydrodynamicObject&) {}
void HydrodynamicOutPut(HydrodynamicObject&) {}
void ConstructSubModel(HydrodynamicObject&) {}
void UpdateSubModel(HydrodynamicObject*, HydrodynamicObject*, bool, int* STAT) {
    if (STAT) *STAT = 0;
}

}  // namespace ModuleHydrodynamic
