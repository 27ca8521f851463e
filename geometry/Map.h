// ModuleMap: the water-point map of a three-dimensional grid. It classifies
// every cell as water, land or neither, keeps the faces between water and
// land, the faces through which fluxes are computed in the current step, the
// open cells and the faces where an open boundary imposes its values. Every
// mask is a 3-D array of 0/1 over the geometry's Size; k grows upward.
//
// Face indexing: U face (i, j, k) lies between cells (i, j-1, k) and
// (i, j, k), V face (i, j, k) between (i-1, j, k) and (i, j, k), W face
// (i, j, k) between (i, j, k-1) and (i, j, k).
#pragma once

#include "foundation/Arrays.h"
#include "foundation/Instance.h"
#include "foundation/Time.h"
#include "geometry/Geometry.h"
#include "grid/Bathymetry.h"
#include "grid/GridTypes.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"

#include <string>

namespace ModuleMap {

using tidra::Array2DView;
using tidra::Array3D;
using tidra::Array3DView;
using tidra::Size3D;

// Width of the map's name.
inline constexpr std::size_t NameLength = 128;

struct MapInstance {
    int MapID = 0;
    std::string MapName = std::string(NameLength, '\0');
    tidra::InstanceHeader Header;  // users, readers, write-lock flag, read-lock flag
    Size3D Size = tidra::UnsetSize3D(tidra::NullInt);
    Size3D WorkSize = tidra::UnsetSize3D(tidra::NullInt);
    ModuleTime::DateTime LastUpdate;  // every field -9.9e15 until the first update
    Array3D<int> ComputeFacesU3D;
    Array3D<int> ComputeFacesV3D;
    Array3D<int> ComputeFacesW3D;
    Array3D<int> BoundaryFacesU3D;
    Array3D<int> BoundaryFacesV3D;
    Array3D<int> ImposedFacesAU3D;  // normal velocity imposed
    Array3D<int> ImposedFacesAV3D;
    Array3D<int> ImposedFacesBU3D;  // tangential velocity imposed
    Array3D<int> ImposedFacesBV3D;
    Array3D<int> WaterPoints3D;
    Array3D<int> LandPoints3D;
    Array3D<int> OpenPoints3D;
    ModuleTime::ComputeTimeHandle ObjTime = nullptr;
    ModuleBathymetry::BathymetryHandle ObjBathymetry = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle ObjHorizontalMap = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle ObjHorizontalGrid = nullptr;
    ModuleGeometry::GeometryHandle ObjGeometry = nullptr;
};
using MapHandle = MapInstance*;
using MapView = Array3DView<const int>;

// ---------------------------------------------------------------------------
// Construction.

// With MapIn null, builds a map on the caller's clock, bathymetry, horizontal
// map, horizontal grid and geometry (each built by its module when the
// caller's handle is null, otherwise shared) into MapIn and MapOut; with MapIn
// naming a map, MapOut receives it and one user more, nothing else is done.
// MapIn and MapOut may be the same variable. STAT 0; failures stop.
void ConstructMap(MapHandle& MapIn, MapHandle& MapOut, ModuleGeometry::GeometryHandle& ObjGeometry,
                  ModuleBathymetry::BathymetryHandle& ObjBathymetry,
                  ModuleHorizontalGrid::HorizontalGridHandle& ObjHorizontalGrid,
                  ModuleHorizontalMap::HorizontalMapHandle& ObjHorizontalMap, ModuleTime::ComputeTimeHandle& ObjTime,
                  int* STAT = nullptr);
// Construction steps: the twelve masks over Size, all 0; the faces between a
// water cell and a land cell of the same layer.
void AllocateVariables(MapInstance& Map);
void ComputeBoundaryFaces3D(MapInstance& Map);

// ---------------------------------------------------------------------------
// Compute faces. Each acts only on an idle map (otherwise STAT is its Ready
// code and nothing changes).

// Faces wet at the water level (over the horizontal Size), then the W faces,
// the open points and the imposed faces; the time is kept as LastUpdate.
void UpdateComputeFaces3D(MapHandle ObjMap, Array2DView<const float> WaterLevel,
                          const ModuleTime::DateTime& ActualTime, int* STAT = nullptr);
// Faces from outside (arrays over the map's Size), cleaned at the open
// boundary; W faces are only added; the imposed faces are kept.
void SetComputeFaces3D(MapHandle ObjMap, Array3DView<const int> ComputeFacesU3D,
                       Array3DView<const int> ComputeFacesV3D, const ModuleTime::DateTime& ActualTime,
                       int* STAT = nullptr);
// Faces between water cells, closed where both cells lie at or above their
// upper limit, at or below their lower limit, or carry the code value.
void SetSoilComputeFaces3D(MapHandle ObjMap, Array3DView<const float> SoilField, Array3DView<const float> UpperLimit,
                           Array3DView<const float> LowerLimit, Array3DView<const int> CodeField, int CodeValue,
                           int* STAT = nullptr);
// Purely vertical exchange: every water cell's bottom face open, its lateral faces closed.
void SetVerticalComputeFaces3D(MapHandle ObjMap, int* STAT = nullptr);

// Steps of the operations above, run under the map's write lock.
void UpdatePrivateCompFaces3D(MapInstance& Map, Array2DView<const float> WaterLevel,
                              const ModuleTime::DateTime& ActualTime);
void UpdateComputeFacesW3D(MapInstance& Map);
void UpdateOpenPoints3D(MapInstance& Map);
void CleanBoundary(MapInstance& Map);
void ComputeSoilFaces3D(MapInstance& Map, Array3DView<const float> SoilField, Array3DView<const float> UpperLimit,
                        Array3DView<const float> LowerLimit, Array3DView<const int> CodeField, int CodeValue);
void ComputeVerticalFaces3D(MapInstance& Map);
// The imposed open-boundary faces from the horizontal map's boundary points
// and boundary faces and the geometry's bottom layers.
void UpdateImposedValues(MapInstance& Map);

// ---------------------------------------------------------------------------
// Accessors: on an idle or read-locked map, one read lock for each view handed
// out and STAT 0; otherwise the Ready code and nothing lent.

void GetWaterPoints3D(MapHandle ObjMap, MapView& WaterPoints3D, int* STAT = nullptr);
void GetLandPoints3D(MapHandle ObjMap, MapView& LandPoints3D, int* STAT = nullptr);
void GetOpenPoints3D(MapHandle ObjMap, MapView& OpenPoints3D, int* STAT = nullptr);
// Only the views asked for are lent; a time given must equal LastUpdate, or
// the program stops.
void GetComputeFaces3D(MapHandle ObjMap, MapView* ComputeFacesU3D = nullptr, MapView* ComputeFacesV3D = nullptr,
                       MapView* ComputeFacesW3D = nullptr, const ModuleTime::DateTime* ActualTime = nullptr,
                       int* STAT = nullptr);
void GetBoundaryFaces3D(MapHandle ObjMap, MapView& BoundaryFacesU3D, MapView& BoundaryFacesV3D, int* STAT = nullptr);
void GetImposedFacesA(MapHandle ObjMap, MapView& ImposedFacesAU3D, MapView& ImposedFacesAV3D, int* STAT = nullptr);
void GetImposedFacesB(MapHandle ObjMap, MapView& ImposedFacesBU3D, MapView& ImposedFacesBV3D, int* STAT = nullptr);

// Gives back one lent view (only while read-locked; otherwise the Ready code).
void UngetMap3D(MapHandle ObjMap, MapView& View, int* STAT = nullptr);

// Whether the handle names a map and its two lock flags; no lock, no status.
void GetMapLockState(MapHandle ObjMap, bool* Exists = nullptr, bool* ReadLocked = nullptr,
                     bool* WriteLocked = nullptr);
void GetMapIdentity(MapHandle ObjMap, int* MapID = nullptr, std::string* MapName = nullptr, int* STAT = nullptr);

// ---------------------------------------------------------------------------
// Holders and locks.

// A holder gives up its handle; the last one destroys the map, releasing the
// clock, bathymetry, horizontal map, horizontal grid and geometry in this
// order. STAT 0, 1 no map, 12 no users.
void KillMap(MapHandle& ObjMap, int* STAT = nullptr);
// One holder less, whatever the locks.
void DeassociateAppMap(MapHandle& ObjMap);

const tidra::LockTexts& MapLocks();
void Ready(MapHandle ObjMap, int& ready);
void Write_Lock(MapHandle ObjMap);
void Write_Unlock(MapHandle ObjMap);
void Read_Lock(MapHandle ObjMap);
void Read_Unlock(MapHandle ObjMap);

}  // namespace ModuleMap
