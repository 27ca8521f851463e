// ModuleHydrodynamic, the output: the result files, the time series, the
// system energy and the coupling with a father model that the construction
// and destruction of an instance set up, write and release. Each takes the
// instance; none has a status: a failure stops the program.
#pragma once

namespace ModuleHydrodynamic {

struct HydrodynamicObject;

// Open the HDF4 (into HDF4ID) and HDF5 (into HDF5ID) result files named by
// the result file name and write their grid data.
void Open_HDF4_OutPut_File(HydrodynamicObject& HydrodynamicID);
void Open_HDF5_OutPut_File(HydrodynamicObject& HydrodynamicID);
// Write the output instant NextOutput at CurrentTime; with FinalOutputDone
// set each also closes its file.
void Write_HDF4_Format(HydrodynamicObject& HydrodynamicID);
void Write_HDF5_Format(HydrodynamicObject& HydrodynamicID);

// Starts the time-series output into TimeSerieID.
void Construct_Time_Serie(HydrodynamicObject& HydrodynamicID);

// The energy options, file and buffer; the buffer written out and emptied.
void ConstructEnergy(HydrodynamicObject& HydrodynamicID);
void WriteEnergyBuffer(HydrodynamicObject& HydrodynamicID);

// The services after each step: the water fluxes between boxes (with box
// fluxes on), the residual fields (RESIDUAL), one energy record (ENERGY) and
// the results due at CurrentTime. Each checks its own option.
void ComputeBoxesWaterFluxes(HydrodynamicObject& HydrodynamicID);
void ComputeResidual(HydrodynamicObject& HydrodynamicID);
void ComputeSystemEnergy(HydrodynamicObject& HydrodynamicID);
void HydrodynamicOutPut(HydrodynamicObject& HydrodynamicID);

// The exchange with the father model and its arrays.
void ConstructSubModel(HydrodynamicObject& HydrodynamicID);

// A son's instance takes its boundary values from its father's; FirstTime
// sets up the time interpolation. STAT 0, or the son's Ready code.
void UpdateSubModel(HydrodynamicObject* SonID, HydrodynamicObject* FatherID, bool FirstTime, int* STAT = nullptr);

}  // namespace ModuleHydrodynamic
