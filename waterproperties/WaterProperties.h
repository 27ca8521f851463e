// ModuleWaterProperties: the water properties of a model as other modules
// reach them: construction, the step, the fields it lends (concentrations,
// density, suspended matter, radiation), the scalar questions, the properties
// a son model takes from its father, the status and locks, and the kill.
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

// Status and locks. Ready: 1 no instance, 7 read-locked, 8 write-locked, 9
// idle, -99 both lock flags set. The lock routines stop on misuse.
void Ready(WaterPropertiesHandle WaterPropertiesID, int& ready);
void Write_Lock(WaterPropertiesHandle WaterPropertiesID);
void Write_Unlock(WaterPropertiesHandle WaterPropertiesID);
void Read_Lock(WaterPropertiesHandle WaterPropertiesID);
void Read_Unlock(WaterPropertiesHandle WaterPropertiesID);
// A further holder: the second handle names the instance, one user more (no check).
void AssociateWaterProperties(WaterPropertiesHandle WaterPropertiesID, WaterPropertiesHandle& ObjWaterProperties);
// A holder leaves: one user less and its handle cleared; fewer than no users stops.
void DeassociateAppWaterProperties(WaterPropertiesHandle& WaterPropertiesID);

// Status code of a property or field that the instance does not hold.
inline constexpr int NOT_FOUND_ERR_ = 18;

// Whether a property of the global list may be particulate, and whether it
// may count in the suspended matter.
bool CheckParticulateProperty(int IDNumber);
bool CheckSPMProperty(int IDNumber);

// Whether the handle names an instance, and its two lock flags; each answer
// where asked for (false for all without an instance).
void GetWaterPropertiesStatus(WaterPropertiesHandle WaterPropertiesID, bool* Exists = nullptr,
                              bool* ReadLocked = nullptr, bool* WriteLocked = nullptr);
// The number of properties.
void GetWaterPropertiesNumber(WaterPropertiesHandle WaterPropertiesID, int& Number, int* STAT = nullptr);
// Lends the concentration of the property of that identifier under a read
// lock; Units, when given, receives the property's units cut or blank-padded
// to the length it comes with. STAT 0, 18 no such property (nothing lent, no
// lock left), or the Ready code.
void GetConcentration(WaterPropertiesHandle WaterPropertiesID, View3D& Concentration, int IDNumber,
                      std::string* Units = nullptr, int* STAT = nullptr);
// Lends the density (recomputed first for Time when it varies) under a read lock.
void GetDensity(WaterPropertiesHandle WaterPropertiesID, View3D& Density, const ModuleTime::DateTime& Time,
                int* STAT = nullptr);
void GetReferenceDensity(WaterPropertiesHandle WaterPropertiesID, float& ReferenceDensity, int* STAT = nullptr);
// Lends the suspended matter under a read lock; 18 when the instance computes none.
void GetSPM(WaterPropertiesHandle WaterPropertiesID, View3D& SPM, int* STAT = nullptr);
// Lends each radiation field whose view is given, one read lock each. STAT 0
// when one was lent, -99 when no view is given, 18 when no radiation is computed.
void GetTopRadiationFields(WaterPropertiesHandle WaterPropertiesID, View3D* ShortWaveRadiation = nullptr,
                           View3D* LongWaveRadiation = nullptr, int* STAT = nullptr);
// Whether a property of that name exists; meaningful only with STAT 0.
bool WaterPropertyExists(WaterPropertiesHandle WaterPropertiesID, std::string_view PropertyName,
                         int* STAT = nullptr);
// Whether properties take their values from a father model, and how many.
void GetSubModelProperties(WaterPropertiesHandle WaterPropertiesID, bool& SubModelProperties, int& Number,
                           int* STAT = nullptr);
// Their names, 128 characters each, in list order; the caller sizes Names
// with the count of GetSubModelProperties (a shorter list gets the first ones).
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
// While a stop that ends the run unwinds: closes the results file whatever
// holds or locks it, so that the instants it holds stay readable; nothing is
// written to it afterwards. Never stops.
void CloseResultFilesQuietly(WaterPropertiesHandle WaterPropertiesID) noexcept;

}  // namespace ModuleWaterProperties
