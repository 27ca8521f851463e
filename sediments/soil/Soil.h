// ModuleSoil: the soil water-flow model of the sediment bed, as the sediment
// hydrodynamics front end calls it. The record is the soil's own.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/Instance.h"
#include "foundation/Time.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/Bathymetry.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"

namespace ModuleSoil {

struct SoilObject;
using SoilHandle = SoilObject*;

using View3DReal4 = tidra::Array3DView<const float>;
using View3DReal8 = tidra::Array3DView<const double>;
using View2DReal4 = tidra::Array2DView<const float>;
using View2DReal8 = tidra::Array2DView<const double>;
using View2DInt = tidra::Array2DView<const int>;

// Joins the instance behind ObjSoil (NewObjSoil receives it, one holder more),
// or builds a new one into both on the clock, bathymetry, horizontal map,
// horizontal grid, geometry and 3-D map given; an empty cell of the five grid
// services receives the object that service builds. STAT 0; failures stop.
void StartSoil(SoilHandle& ObjSoil, SoilHandle& NewObjSoil, ModuleTime::ComputeTimeHandle ObjTime,
               ModuleBathymetry::BathymetryHandle& ObjBathymetry,
               ModuleHorizontalMap::HorizontalMapHandle& ObjHorizontalMap,
               ModuleHorizontalGrid::HorizontalGridHandle& ObjHorizontalGrid, ModuleGeometry::GeometryHandle& ObjGeometry,
               ModuleMap::MapHandle& ObjMap, int* STAT = nullptr);

// On an idle instance: takes the input fields and, when the soil step is due,
// runs one step, reports its time step in DT and points WaterFlux at its own
// 2-D water flux. STAT 0; otherwise the Ready answer and nothing is done.
void ModifySoil(SoilHandle ObjSoil, float& DT, View2DReal4 InfiltrationIn, View2DReal8& WaterFlux,
                tidra::Array2DView<const float> AtmosphereFluxIn, bool WaterColumnOn, View2DInt WaterColumnPointsIn,
                View2DInt AuxiliaryIn, int* STAT = nullptr);

// A holder gives up its handle; the last one destroys the instance.
// STAT: 0; 1 no instance; 12 no users.
void KillSoil(SoilHandle& ObjSoil, int* STAT = nullptr);

// Accessors: each view asked for is lent under one read lock.
void GetSoilWaterFluxes(SoilHandle ObjSoil, View3DReal8* FluxX = nullptr, View3DReal8* FluxY = nullptr,
                        View3DReal8* FluxZ = nullptr, View2DReal8* Flux2D = nullptr, int* STAT = nullptr);
void GetSoilDischargesFluxes(SoilHandle ObjSoil, View3DReal8* DischargesFlux = nullptr, int* STAT = nullptr);
void GetSoilHorizontalVelocity(SoilHandle ObjSoil, View3DReal4* VelocityU = nullptr, View3DReal4* VelocityV = nullptr,
                               int* STAT = nullptr);
void GetSoilVerticalVelocity(SoilHandle ObjSoil, View3DReal4* VerticalVelocity = nullptr, int* STAT = nullptr);
void GetSoilDiffusionField(SoilHandle ObjSoil, View3DReal4* DiffusionField = nullptr, int* STAT = nullptr);
void GetSoilWaterVolume(SoilHandle ObjSoil, View3DReal8* WaterVolume = nullptr, View3DReal8* WaterVolumeOld = nullptr,
                        int* STAT = nullptr);
void GetSoilDryVolume(SoilHandle ObjSoil, View3DReal8* DryVolume = nullptr, View3DReal8* DryVolumeOld = nullptr,
                      int* STAT = nullptr);
void GetSoilWaterPercentage(SoilHandle ObjSoil, View3DReal4& WaterPercentage, int* STAT = nullptr);
void GetSoilSurface(SoilHandle ObjSoil, View2DReal4& Surface, int* STAT = nullptr);

// Releases: the view cleared and one read lock given back.
void UngetSoil3Dreal4(SoilHandle ObjSoil, View3DReal4& View, int* STAT = nullptr);
void UngetSoil2Dreal4(SoilHandle ObjSoil, View2DReal4& View, int* STAT = nullptr);
void UngetSoil2Dreal8(SoilHandle ObjSoil, View2DReal8& View, int* STAT = nullptr);
void UngetSoil3Dreal8(SoilHandle ObjSoil, View3DReal8& View, int* STAT = nullptr);

}  // namespace ModuleSoil
