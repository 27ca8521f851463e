// ModuleWaterProperties: the process drivers that advance the properties of
// an instance (transport, discharges, bottom, settling, minimum values,
// suspended matter, surface fluxes, radiation, water quality, arsenic,
// assimilation, density) and the bookkeeping of their compute instants. Each
// works on the instance record and its properties; unless said otherwise a
// driver acts on a property only when the property's NextCompute is not after
// the instance's ActualTime. None returns a status: every failure stops.
#pragma once

#include "waterproperties/WaterPropertiesRecords.h"

namespace ModuleWaterProperties {

// Hands the step's water fluxes, discharge flows, open faces and volumes to the
// instance's hydro-integration object.
void HydroIntegration_Processes(WaterPropertiesHandle WaterPropertiesID);
// Advects and diffuses each transported property over its DTInterval.
void Advection_Diffusion_Processes(WaterPropertiesHandle WaterPropertiesID);
// Adds the discharges' flows and concentrations; writes the tracking lines.
void WaterPropDischarges(WaterPropertiesHandle WaterPropertiesID);
// DischargeVolume: Volume less the water the point discharges bring in DT into
// the open cells (what they take out added), the volume on which the transport
// of a property that takes the discharges ends.
void DischargedVolumes(WaterPropertiesHandle WaterPropertiesID, const tidra::Array3DView<const double>& Volume,
                       float DT);
// Bottom fluxes and the benthic model.
void Bottom_Processes(WaterPropertiesHandle WaterPropertiesID);
// Settling (and dissolved deposition).
void FreeVerticalMovements_Processes(WaterPropertiesHandle WaterPropertiesID);
// Raises every water cell below a property's minimum to it (no time condition).
void SetMinimumConcentration(WaterPropertiesHandle WaterPropertiesID);
// The suspended matter, when ActualTime is after its last computation or Force is set.
void ModifySPM(WaterPropertiesHandle WaterPropertiesID, bool Force = false);
// The fluxes of the surface module.
void Surface_Processes(WaterPropertiesHandle WaterPropertiesID);
// The water-column heat budget of the temperature property from the surface fluxes.
void ComputeSurfaceHeatFluxes(WaterPropertiesHandle WaterPropertiesID, WaterProperty& Temperature);
// The short-wave extinction coefficient of every water cell.
void Compute_SWExtCoefField(WaterPropertiesHandle WaterPropertiesID);
// The extinction and the short- and long-wave radiation at the top of every cell.
void ModifyTopRadiation(WaterPropertiesHandle WaterPropertiesID);
// Linear interpolation between two dated values (Time1 and Time2 differ).
float InterpolateValueInTime(const DateTime& Time, const DateTime& Time1, float Value1, const DateTime& Time2,
                             float Value2);
// The water-quality model over the cells, its properties and the rate fields.
void WaterQuality_Processes(WaterPropertiesHandle WaterPropertiesID);
// The exchange between particulate and dissolved arsenic.
void Arsenic_Processes(WaterPropertiesHandle WaterPropertiesID);
// Relaxation towards the assimilation fields.
void DataAssimilationProcesses(WaterPropertiesHandle WaterPropertiesID);
// The density for Time, when Time is after its last computation. Takes no
// lock and may run while the instance is read-locked.
void ModifyDensity(WaterPropertiesHandle WaterPropertiesID, const DateTime& Time);
// Moves LastCompute and NextCompute of each evolving property that acted on.
void ActualizeTimeEvolution(WaterPropertiesHandle WaterPropertiesID);

}  // namespace ModuleWaterProperties
