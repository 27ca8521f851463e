// ModuleSurface: what other modules reach of a surface instance: the 2-D
// fields of its surface properties, the wind shear velocity and the rugosity
// it lends or hands out, the property identifiers, the releases, the status
// and the four locks.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/Instance.h"
#include "foundation/Time.h"

#include <optional>
#include <string>

namespace ModuleBathymetry { struct BathymetryInstance; }
namespace ModuleGeometry { struct GeometryInstance; }
namespace ModuleHorizontalGrid { struct HorizontalGridInstance; }
namespace ModuleHorizontalMap { struct HorizontalMapInstance; }
namespace ModuleMap { struct MapInstance; }

namespace ModuleSurface {

// The surface instance; its record belongs to the surface module.
struct SurfaceObject;
using SurfaceHandle = SurfaceObject*;

using View2D = tidra::Array2DView<const float>;

const tidra::LockTexts& SurfaceLocks();

// 1 for no instance, 7 read-locked, 8 write-locked, 9 idle, -99 both flags set.
void Ready(SurfaceHandle ObjSurface, int& ready);

// Brings the property with the identifier up to date and lends, each under a
// read lock of its own, the component views asked for (a vector property) or
// the scalar view (a scalar property). Status 20 when a view of the other
// kind was asked for as well, 18 when no property has the identifier. A
// water temperature given is copied into the instance before the update.
void GetSurfaceProperty(SurfaceHandle ObjSurface, View2D* FieldX, View2D* FieldY, View2D* Field, int PropertyID,
                        const ModuleTime::DateTime& CurrentTime, const View2D* WaterTemperature = nullptr,
                        int* STAT = nullptr);
// Lends the wind shear velocity brought to the time given; Exists false and
// status 20 when the instance keeps none.
void GetWindShearVelocity(SurfaceHandle ObjSurface, View2D& WindShearVelocity, const ModuleTime::DateTime& CurrentTime,
                          std::optional<float> WaterDensity, bool& Exists, int* STAT = nullptr);
void GetSurfaceRugosity(SurfaceHandle ObjSurface, float& Rugosity, int* STAT = nullptr);
// Whether the instance holds a property of the identifier, without bringing
// it up to date: its dimension (1 scalar, 2 vector), 0 when there is none,
// and the surface data file the instance read (as the file-name list names
// it), so that a module that needs the property can say where it belongs.
void GetSurfacePropertyDefined(SurfaceHandle ObjSurface, int PropertyID, int& Dimension, std::string* DataFile = nullptr,
                               int* STAT = nullptr);

// The surface property identifiers, each output where one is given.
void GetSurfacePropertiesIDs(int* TurbulentKineticEnergy = nullptr, int* WindStress = nullptr,
                             int* WindVelocity = nullptr, int* SensibleHeat = nullptr, int* LatentHeat = nullptr,
                             int* SolarRadiation = nullptr, int* InfraredRadiation = nullptr,
                             int* Precipitation = nullptr, int* O2 = nullptr, int* N2 = nullptr, int* CO2 = nullptr,
                             int* AtmosphericPressure = nullptr, int* AirTemperature = nullptr,
                             int* RelativeHumidity = nullptr, int* WindModulus = nullptr, int* WindAngle = nullptr,
                             int* CloudCover = nullptr, int* Evaporation = nullptr, int* SurfaceWaterFlux = nullptr,
                             int* NonSolarFlux = nullptr, int* WavePeriod = nullptr, int* WaveHeight = nullptr,
                             int* Irrigation = nullptr, int* Nitrate = nullptr, int* DissolvedArsenic = nullptr);

// Release of a lent view (only while read-locked; otherwise the status and
// the view untouched).
void UngetSurface2D(SurfaceHandle ObjSurface, View2D& View, int* STAT = nullptr);

// Whether an instance exists and which lock flags it holds.
void GetSurfaceState(SurfaceHandle ObjSurface, bool* Exists = nullptr, bool* ReadLocked = nullptr,
                     bool* WriteLocked = nullptr);
void GetSurfaceSize(SurfaceHandle ObjSurface, int* ILB = nullptr, int* IUB = nullptr, int* JLB = nullptr,
                    int* JUB = nullptr, int* KLB = nullptr, int* KUB = nullptr, int* STAT = nullptr);
// -99, 0, 1, 2, 7, 8, 9, 12, 18, 17, 16, 15, 20 in this order.
void GetSurfaceStatusCodes(int* UNDEFINED_ERR = nullptr, int* SUCCESS = nullptr, int* NOT_CONSTRUCTED = nullptr,
                           int* CODE_2 = nullptr, int* READ_LOCKED = nullptr, int* WRITE_LOCKED = nullptr,
                           int* IDLE = nullptr, int* NO_USERS = nullptr, int* NOT_FOUND = nullptr,
                           int* CODE_17 = nullptr, int* CODE_16 = nullptr, int* CODE_15 = nullptr,
                           int* DIMENSION_MISMATCH = nullptr);
// Builds the instance into ObjSurface when it names none, else joins it;
// NewObjSurface receives it and it gains a user. The two handles may be the
// same variable. STAT 0.
void StartSurface(SurfaceHandle& ObjSurface, SurfaceHandle& NewObjSurface, ModuleTime::ComputeTimeHandle ObjTime,
                  ModuleBathymetry::BathymetryInstance* ObjBathymetry,
                  ModuleHorizontalGrid::HorizontalGridInstance* ObjHorizontalGrid,
                  ModuleHorizontalMap::HorizontalMapInstance* ObjHorizontalMap, ModuleMap::MapInstance* ObjMap,
                  ModuleGeometry::GeometryInstance* ObjGeometry, int* STAT = nullptr);
// A holder gives up its handle; the last one releases the instance. STAT 0;
// 1 without an instance; 12 without users.
void KillSurface(SurfaceHandle& ObjSurface, int* STAT = nullptr);
// A further holder: the handle copied, one user more.
void AssociateSurface(SurfaceHandle ObjSurface, SurfaceHandle& NewObjSurface);

void Write_Lock(SurfaceHandle ObjSurface);
void Write_Unlock(SurfaceHandle ObjSurface);
void Read_Lock(SurfaceHandle ObjSurface);
void Read_Unlock(SurfaceHandle ObjSurface);

}  // namespace ModuleSurface
