// ModuleWaterProperties: what the model driver reaches of the water
// properties of a model: construction, the step, the density it lends, the
// properties a son model takes from its father, and the kill.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/Instance.h"
#include "foundation/Time.h"

#include <string>
#include <string_view>
#include <vector>

namespace ModuleBathymetry { struct BathymetryInstance; }
namespace ModuleHorizontalGrid { struct HorizontalGridInstance; }
namespace ModuleHorizontalMap { struct HorizontalMapInstance; }
namespace ModuleGeometry { struct GeometryInstance; }
namespace ModuleMap { struct MapInstance; }
namespace ModuleAssimilation { struct AssimilationRecord; }
namespace ModuleHydrodynamic { struct HydrodynamicObject; }
namespace ModuleTurbulence { struct TurbulenceObject; }
namespace ModuleSurface { struct SurfaceObject; }
namespace ModuleBottom { struct BottomObject; }
namespace ModuleDischarges { struct DischargesRecord; }

namespace ModuleWaterProperties {

// The water-properties instance; its record belongs to the module.
struct WaterPropertiesInstance;
using WaterPropertiesHandle = WaterPropertiesInstance*;

using View3D = tidra::Array3DView<const float>;

// Builds the instance from its data file into WaterPropertiesID, or, when it
// already names one, only joins it (one user more). ObjWaterProperties
// receives the instance; the model driver passes the same variable twice.
// The particle module leaves DischargesID out. STAT 0: a failure stops.
void Construct_WaterProperties(WaterPropertiesHandle& WaterPropertiesID, WaterPropertiesHandle& ObjWaterProperties,
                               ModuleBathymetry::BathymetryInstance*& BathymetryID,
                               ModuleHorizontalGrid::HorizontalGridInstance*& HorizontalGridID,
                               ModuleGeometry::GeometryInstance*& GeometryID,
                               ModuleHorizontalMap::HorizontalMapInstance*& HorizontalMapID,
                               ModuleMap::MapInstance*& MapID, ModuleAssimilation::AssimilationRecord*& AssimilationID,
                               ModuleHydrodynamic::HydrodynamicObject*& HydrodynamicID,
                               ModuleTurbulence::TurbulenceObject*& TurbulenceID, ModuleTime::ComputeTime*& TimeID,
                               ModuleSurface::SurfaceObject*& SurfaceID, ModuleBottom::BottomObject*& BottomID,
                               ModuleDischarges::DischargesRecord** DischargesID = nullptr, int* STAT = nullptr);

// One step of every property. PredictedDT is the time-step proposal of the
// hydrodynamic step, handed back unchanged. STAT 0, or the Ready code.
void WaterProperties_Evolution(WaterPropertiesHandle WaterPropertiesID, float& PredictedDT, int* STAT = nullptr);

// Lends the density (recomputed first for Time when it varies) under a read lock.
void GetDensity(WaterPropertiesHandle WaterPropertiesID, View3D& Density, const ModuleTime::DateTime& Time,
                int* STAT = nullptr);
void GetReferenceDensity(WaterPropertiesHandle WaterPropertiesID, float& ReferenceDensity, int* STAT = nullptr);
// Whether properties take their values from a father model, and how many.
void GetSubModelProperties(WaterPropertiesHandle WaterPropertiesID, bool& SubModelProperties, int& Number,
                           int* STAT = nullptr);
// Their names, 128 characters each, in list order; the caller sizes Names
// with the count of GetSubModelProperties.
void GetSubModelPropertyNames(WaterPropertiesHandle WaterPropertiesID, std::vector<std::string>& Names,
                              int* STAT = nullptr);
// Updates one property of the son from the father (the father is not locked).
// STAT 0, or the son's Ready code when it is not idle.
void ActualizeSubModelProperties(WaterPropertiesHandle SonID, WaterPropertiesHandle FatherID,
                                 std::string_view PropertyName, bool FirstTime, int* STAT = nullptr);
// Gives back a lent 3-D view (only while read-locked; otherwise the status).
void UngetWaterProperties(WaterPropertiesHandle WaterPropertiesID, View3D& View, int* STAT = nullptr);
// A holder gives up its handle; the last one writes the final files and frees
// the instance. STAT 0, 1 no instance, 12 no user left.
void KillWaterProperties(WaterPropertiesHandle& WaterPropertiesID, int* STAT = nullptr);

}  // namespace ModuleWaterProperties
