// ModuleHorizontalMap: the two-dimensional water, land, exterior and boundary
// maps of a model grid, built once from the bathymetry, and the wet and dry
// compute faces of the current time step.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/Instance.h"
#include "foundation/Time.h"
#include "grid/Bathymetry.h"
#include "grid/GridTypes.h"

namespace ModuleHorizontalMap {

using tidra::Array2D;
using tidra::Array2DView;
using tidra::Size2D;

struct HorizontalMapInstance {
    tidra::InstanceHeader Header;  // users, readers, write-lock flag, read-lock flag
    Size2D Size = tidra::UnsetSize2D(tidra::GridNullInt);
    Size2D WorkSize = tidra::UnsetSize2D(tidra::GridNullInt);
    ModuleTime::DateTime ComputeFacesTime;
    Array2D<int> ComputeFacesU2D;
    Array2D<int> ComputeFacesV2D;
    Array2D<int> ExteriorBoundaryFacesU;
    Array2D<int> ExteriorBoundaryFacesV;
    Array2D<int> InteriorBoundaryFacesU;
    Array2D<int> InteriorBoundaryFacesV;
    ModuleBathymetry::BathymetryHandle ObjBathymetry = nullptr;
    Array2D<int> WaterPoints2D;
    Array2D<int> OpenPoints2D;
    Array2D<int> LandPoints2D;
    Array2D<int> BoundaryPoints2D;
    Array2D<int> ExteriorPoints2D;
};
using HorizontalMapHandle = HorizontalMapInstance*;
using MapView = Array2DView<const int>;

// Joins the instance behind ObjHorizontalMap (one user more), or builds a new
// one from the bathymetry into both handles. The handles may be the same variable.
void ConstructHorizontalMap(HorizontalMapHandle& ObjHorizontalMap, HorizontalMapHandle& Holder,
                            ModuleBathymetry::BathymetryHandle ObjBathymetry, const ModuleTime::DateTime& ActualTime,
                            int* STAT = nullptr);
// Construction steps.
void AllocateVariables(HorizontalMapInstance& Map);
void ConstructBoundaryPoints2D(HorizontalMapInstance& Map, Array2DView<const float> Bathymetry);

// Wet and dry faces from the water level over the depths (both read over
// WorkSize); status 0, or the Ready code when the instance is not idle.
void UpdateComputeFaces2D(HorizontalMapHandle ObjHorizontalMap, Array2DView<const float> WaterLevel,
                          Array2DView<const float> Bathymetry, float MinWaterColumn,
                          const ModuleTime::DateTime& ActualTime, int* STAT = nullptr);
void UpdateOpenPoints2D(HorizontalMapInstance& Map);

// Accessors: one read lock for each view handed out, status 0; otherwise the
// Ready code and nothing lent.
void GetWaterPoints2D(HorizontalMapHandle ObjHorizontalMap, MapView& WaterPoints2D, int* STAT = nullptr);
void GetLandPoints2D(HorizontalMapHandle ObjHorizontalMap, MapView& LandPoints2D, int* STAT = nullptr);
void GetExteriorPoints2D(HorizontalMapHandle ObjHorizontalMap, MapView& ExteriorPoints2D, int* STAT = nullptr);
void GetBoundaryPoints2D(HorizontalMapHandle ObjHorizontalMap, MapView& BoundaryPoints2D, int* STAT = nullptr);
void GetOpenPoints2D(HorizontalMapHandle ObjHorizontalMap, MapView& OpenPoints2D, int* STAT = nullptr);
// With a time given, stops unless it equals the time of the faces.
void GetComputeFaces2D(HorizontalMapHandle ObjHorizontalMap, MapView& ComputeFacesU2D, MapView& ComputeFacesV2D,
                       const ModuleTime::DateTime* ActualTime = nullptr, int* STAT = nullptr);
void GetExteriorBoundaryFaces(HorizontalMapHandle ObjHorizontalMap, MapView* ExteriorBoundaryFacesU = nullptr,
                              MapView* ExteriorBoundaryFacesV = nullptr, int* STAT = nullptr);
void GetInteriorBoundaryFaces(HorizontalMapHandle ObjHorizontalMap, MapView& InteriorBoundaryFacesU,
                              MapView& InteriorBoundaryFacesV, int* STAT = nullptr);

// Returns one lent view (only while read-locked; otherwise the Ready code).
void UngetHorizontalMap(HorizontalMapHandle ObjHorizontalMap, MapView& View, int* STAT = nullptr);

// A holder gives up its handle; the last one destroys the instance.
void KillHorizontalMap(HorizontalMapHandle& ObjHorizontalMap, int* STAT = nullptr);
void AssociateHorizontalMap(HorizontalMapHandle ObjHorizontalMap, HorizontalMapHandle& NewObjHorizontalMap);
void DeassociateAppHorizontalMap(HorizontalMapHandle& ObjHorizontalMap);
void GetHorizontalMapStatus(HorizontalMapHandle ObjHorizontalMap, bool* Exists = nullptr, bool* ReadLocked = nullptr,
                            bool* WriteLocked = nullptr);
// -99, 0, 1, 2, 7, 8, 9 and 12 in this order.
void GetHorizontalMapStatusCodes(int* UNDEFINED_ERR = nullptr, int* SUCCESS = nullptr, int* NOT_CONSTRUCTED = nullptr,
                                 int* CODE_2 = nullptr, int* READ_LOCKED = nullptr, int* WRITE_LOCKED = nullptr,
                                 int* IDLE = nullptr, int* NO_USERS = nullptr);

// The module's lock texts.
const tidra::LockTexts& HorizontalMapLocks();
void Ready(HorizontalMapHandle ObjHorizontalMap, int& ready);
void Write_Lock(HorizontalMapHandle ObjHorizontalMap);
void Write_Unlock(HorizontalMapHandle ObjHorizontalMap);
void Read_Lock(HorizontalMapHandle ObjHorizontalMap);
void Read_Unlock(HorizontalMapHandle ObjHorizontalMap);

}  // namespace ModuleHorizontalMap
