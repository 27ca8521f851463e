// ModuleHydrodynamic: the hydrodynamic file of an instance: the input side
// that plays a run back (its values for the start and its compute faces) and
// the output side that records the run.
#include "hydrodynamics/Hydrodynamic.h"

#include "foundation/Runtime.h"

namespace ModuleHydrodynamic {

using namespace tidra;

void StartHydrodynamicFileInput(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    int input = 0;
    ModuleHydrodynamicFile::GetHydroFileTypeCodes(&input);
    // The masks stay the hydrodynamic file's own; the views are only dropped.
    ModuleMap::MapView facesU, facesV;
    int stat = -1;
    ModuleHydrodynamicFile::StartHydrodynamicFile(h.HydroFileInID, h.HydroFileInID, h.BathymetryID,
                                                  h.HorizontalGridID, h.GeometryID, h.MapID, h.HorizontalMapID,
                                                  h.TimeID, input, h.WaterLevel, h.WaterFluxX, h.WaterFluxY,
                                                  h.DischargeFlow, facesU, facesV, &stat);
    if (stat != SUCCESS_) Stop("ConstructHydrodynamicProperties - ModuleHydrodynamic - ERR08");
    ModuleMap::SetComputeFaces3D(h.MapID, facesU, facesV, h.CurrentTime, &stat);
    if (stat != SUCCESS_) Stop("ConstructHydrodynamicProperties - ModuleHydrodynamic - ERR09");
    facesU.Clear();
    facesV.Clear();
}

void StartHydrodynamicFileOutput(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    int output = 0;
    ModuleHydrodynamicFile::GetHydroFileTypeCodes(nullptr, &output);
    int stat = -1;
    ModuleHydrodynamicFile::StartHydrodynamicFile(
        h.HydroFileOutID, h.HydroFileOutID, h.BathymetryID, h.HorizontalGridID, h.GeometryID, h.MapID,
        h.HorizontalMapID, h.TimeID, output, h.WaterLevel, h.WaterFluxX, h.WaterFluxY, h.DischargeFlow,
        h.ExternalMap.ComputeFacesU, h.ExternalMap.ComputeFacesV, &stat);
    if (stat != SUCCESS_) Stop("Subroutine InitialHydrodynamicField; Module ModuleHydrodynamic. ERR01");
}

}  // namespace ModuleHydrodynamic
