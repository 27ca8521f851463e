// ModuleTurbulence: what other modules reach of a turbulence instance once it
// exists: the existence query, the fields it lends (eddy viscosities and
// diffusivity, mixing lengths, mixed-layer depth) with their releases, the
// holders, the status and the four locks.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/Instance.h"

namespace ModuleBathymetry { struct BathymetryInstance; }
namespace ModuleBottom { struct BottomObject; }
namespace ModuleGeometry { struct GeometryInstance; }
namespace ModuleHorizontalGrid { struct HorizontalGridInstance; }
namespace ModuleHorizontalMap { struct HorizontalMapInstance; }
namespace ModuleMap { struct MapInstance; }
namespace ModuleSurface { struct SurfaceObject; }
namespace ModuleTime { struct ComputeTime; }

namespace ModuleTurbulence {

// The turbulence instance; its record belongs to the turbulence module.
struct TurbulenceObject;
using TurbulenceHandle = TurbulenceObject*;

using View2D = tidra::Array2DView<const float>;
using View3D = tidra::Array3DView<const float>;

const tidra::LockTexts& TurbulenceLocks();

// Whether an instance exists and which lock flags it holds (false for all
// three without an instance); no status, no lock.
void GetTurbulenceStatus(TurbulenceHandle ObjTurbulence, bool* Exists = nullptr, bool* ReadLocked = nullptr,
                         bool* WriteLocked = nullptr);
// 1 for no instance, 7 read-locked, 8 write-locked, 9 idle, -99 both flags set.
void Ready(TurbulenceHandle ObjTurbulence, int& ready);

// Accessors: on an idle or read-locked instance each view given is lent
// under a read lock of its own (status 0); otherwise the status is the
// instance's state and nothing is lent.
void GetHorizontalViscosity(TurbulenceHandle ObjTurbulence, View3D* ViscosityH = nullptr,
                            View3D* ViscosityHCorner = nullptr, int* STAT = nullptr);
void GetVerticalViscosity(TurbulenceHandle ObjTurbulence, View3D& ViscosityZ, int* STAT = nullptr);
void GetVerticalDiffusivity(TurbulenceHandle ObjTurbulence, View3D& DiffusivityZ, int* STAT = nullptr);
// Status 1 and nothing lent while the horizontal mixing lengths are not set.
void GetMixingLengthHorizontal(TurbulenceHandle ObjTurbulence, View3D* MixingLengthX = nullptr,
                               View3D* MixingLengthY = nullptr, int* STAT = nullptr);
void GetMixingLengthVertical(TurbulenceHandle ObjTurbulence, View3D* MixingLengthZ = nullptr,
                             View3D* MixingLengthZ2 = nullptr, int* STAT = nullptr);
// Status 1 and nothing lent without the mixed-layer depth.
void GetMixedLayerDepth(TurbulenceHandle ObjTurbulence, View2D& SurfaceMLD, int* STAT = nullptr);

// Releases of a lent view (only while read-locked; otherwise the status and
// the view untouched).
void UngetTurbulence3D(TurbulenceHandle ObjTurbulence, View3D& View, int* STAT = nullptr);
void UngetTurbulence2D(TurbulenceHandle ObjTurbulence, View2D& View, int* STAT = nullptr);

// The model codes of the data file, 1 to 8 in this order.
void GetTurbulenceModelList(int* Constant = nullptr, int* Estuary = nullptr, int* Smagorinsky = nullptr,
                            int* Leendertsee = nullptr, int* Backhaus = nullptr, int* Pacanowski = nullptr,
                            int* Nihoul = nullptr, int* TurbulenceEquation = nullptr);

// Builds the instance into ObjTurbulence when it names none, else joins it;
// NewObjTurbulence receives it and it gains a user. The two handles may be
// the same variable. STAT 0.
void ConstructTurbulence(TurbulenceHandle& ObjTurbulence, TurbulenceHandle& NewObjTurbulence,
                         ModuleHorizontalGrid::HorizontalGridInstance* ObjHorizontalGrid,
                         ModuleGeometry::GeometryInstance* ObjGeometry, ModuleMap::MapInstance* ObjMap,
                         ModuleBathymetry::BathymetryInstance* ObjBathymetry,
                         ModuleHorizontalMap::HorizontalMapInstance* ObjHorizontalMap,
                         ModuleSurface::SurfaceObject* ObjSurface, ModuleBottom::BottomObject* ObjBottom,
                         ModuleTime::ComputeTime* ObjTime, int* STAT = nullptr);

// A holder gives up its handle; the last one releases the instance.
void Kill_Turbulence(TurbulenceHandle& ObjTurbulence, int* STAT = nullptr);
// A further holder, unchecked.
void AssociateTurbulence(TurbulenceHandle ObjTurbulence, TurbulenceHandle& NewObjTurbulence);
// One holder fewer; its handle cleared.
void DeassociateAppTurbulence(TurbulenceHandle& ObjTurbulence);

void Write_Lock(TurbulenceHandle ObjTurbulence);
void Write_Unlock(TurbulenceHandle ObjTurbulence);
void Read_Lock(TurbulenceHandle ObjTurbulence);
void Read_Unlock(TurbulenceHandle ObjTurbulence);

// One step of the turbulence models with the flow of the model's step (views
// lent for the call). STAT 0, or the instance's state when it is not idle.
void Turbulence(TurbulenceHandle ObjTurbulence, const View3D& VelocityU, const View3D& VelocityV, const View2D& Chezy,
                const View3D& Density, float ReferenceDensity, int* STAT = nullptr);

}  // namespace ModuleTurbulence
