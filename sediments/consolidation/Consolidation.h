// ModuleConsolidation: a consolidating sediment bed under the water. The
// porosity of every layer relaxes towards a stationary value, the layers thin
// or thicken with it and the squeezed water crosses the layer faces. This
// header holds the instance record, its construction with the parameter
// fields, the initial bed geometry and the output set-up, the time step with
// its output, the accessors and their releases, the borrowing of the neighbour
// views, the status, the locks, the holders and the destruction.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/Instance.h"
#include "foundation/Time.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/Bathymetry.h"
#include "grid/GridTypes.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"
#include "hdf/HDFOutput.h"
#include "sediments/Characteristics.h"
#include "time/TimeSerie.h"
#include "transport/BoxDif.h"

#include <optional>
#include <string>
#include <string_view>

namespace ModuleConsolidation {

using ModuleTime::DateTime;
using tidra::Array1D;
using tidra::Array2D;
using tidra::Array2DView;
using tidra::Array3D;
using tidra::Array3DView;
using tidra::Characteristic2D;
using tidra::Characteristic3D;
using tidra::Size3D;

// Width of the file names.
inline constexpr std::size_t PathLength = 128;

// Initialisation methods of a parameter field.
inline constexpr int ConstantMethod = 1;
inline constexpr int BoxesMethod = 2;
inline constexpr int FileMethod = 3;
inline constexpr int LayersMethod = 4;

struct ConsolidationObject;

// The views of the 3-D map, the horizontal grid and the geometry that a
// consolidation step reads, held between ReadLockExternalModules and
// ReadUnLockExternalModules; each is given back by its own release.
struct ExternalViews {
    explicit ExternalViews(ConsolidationObject& Me);

    tidra::LentView<ModuleMap::MapView> WaterPoints3D;
    tidra::LentView<ModuleMap::MapView> ComputeFacesU3D;
    tidra::LentView<ModuleMap::MapView> ComputeFacesV3D;
    tidra::LentView<ModuleMap::MapView> ComputeFacesW3D;
    tidra::LentView<ModuleHorizontalGrid::View2D> CellWidthX;
    tidra::LentView<ModuleHorizontalGrid::View2D> CellWidthY;
    tidra::LentView<ModuleGeometry::View3DReal4> SZZ;
    tidra::LentView<ModuleGeometry::View3DReal8> VolumeZ;
    tidra::LentView<ModuleGeometry::View2DInt> KFloorZ;
    tidra::LentView<ModuleGeometry::View3DReal4> AreaU;
    tidra::LentView<ModuleGeometry::View3DReal4> AreaV;
};

struct ConsolidationObject {
    tidra::InstanceHeader Header;  // Users, Readers, WriteLock, ReadLock
    Size3D Size = tidra::UnsetSize3D(tidra::NullInt);
    Size3D WorkSize = tidra::UnsetSize3D(tidra::NullInt);
    std::string InitialFile;
    std::string FinalFile;
    std::string ResultsFile;
    std::string DataFile;
    Array3D<double> WaterFluxX;
    Array3D<double> WaterFluxY;
    Array3D<double> WaterFluxZ;
    Array2D<double> TopWaterFlux;
    DateTime ActualTime;  // every field -9.9e15 until assigned
    DateTime BeginTime;
    DateTime EndTime;
    // WaterPoints3D, the compute faces, CellWidthX, CellWidthY, SZZ, VolumeZ,
    // KFloorZ, AreaU and AreaV.
    std::optional<ExternalViews> External;
    Array2DView<const float> FlufMassInitial;
    Array2DView<const float> FlufMassExternal;
    Array3DView<const float> DryDensity;
    bool OutputOn = false;
    Array1D<DateTime> OutTime;
    int NextOutput = tidra::NullInt;
    int OutputNumber = 0;
    Characteristic3D Porosity;
    Array3D<double> WaterVolume;
    Array3D<double> WaterVolumeOld;
    Array3D<double> DryVolume;
    Array3D<double> DryVolumeOld;
    Array3D<float> VelocityU;
    Array3D<float> WaterVelocityX;
    Array3D<float> VelocityV;
    Array3D<float> WaterVelocityY;
    Array3D<float> VerticalVelocity;
    Array3D<float> WaterVelocityZ;
    Array3D<float> DryThickness;
    Array3D<float> Thickness;
    Array2D<float> FlufMass;
    Array2D<float> ConsolidatedMass;
    Array3D<float> Tortuosity;
    Array3D<float> WaterPercentage;
    Array2D<float> SurfaceElevation;
    float FiStationary = tidra::NullReal;
    float DecayTime = tidra::NullReal;
    float FlufPercentage = tidra::NullReal;
    float DT = tidra::NullReal;
    DateTime NextCompute;
    bool TimeSerie = false;
    ModuleTime::ComputeTimeHandle ObjTime = nullptr;
    ModuleEnterData::EnterDataHandle ObjEnterData = nullptr;
    ModuleBathymetry::BathymetryHandle ObjBathymetry = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle ObjHorizontalMap = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle ObjHorizontalGrid = nullptr;
    ModuleGeometry::GeometryHandle ObjGeometry = nullptr;
    ModuleMap::MapHandle ObjMap = nullptr;
    ModuleBoxDif::BoxDifHandle ObjBoxDif = nullptr;
    ModuleHDFOutput::HDFOutputHandle ObjHDF = nullptr;
    ModuleTimeSerie::TimeSerieHandle ObjTimeSerie = nullptr;

    ConsolidationObject() = default;
    ConsolidationObject(const ConsolidationObject&) = delete;
    ConsolidationObject& operator=(const ConsolidationObject&) = delete;
};
using ConsolidationHandle = ConsolidationObject*;

// ---------------------------------------------------------------------------
// Construction.

// Joins the instance behind ObjConsolidation (NewObjConsolidation receives it,
// one holder more, nothing read), or builds a new one into both: shares the
// holder's clock (which must exist) and its bathymetry, horizontal map,
// horizontal grid, geometry and 3-D map (each built by its module and handed
// back to the holder when the holder has none), reads the file-name list and
// the consolidation data file, builds the parameter fields and the initial bed
// geometry and sets up the output. FlufMass is the fluff mass per area at the
// start, over the rows and columns of the geometry's bounds. STAT 0; every
// failure stops.
void StartConsolidation(ConsolidationHandle& ObjConsolidation, ConsolidationHandle& NewObjConsolidation,
                        ModuleTime::ComputeTimeHandle ObjTime, ModuleBathymetry::BathymetryHandle& ObjBathymetry,
                        ModuleHorizontalMap::HorizontalMapHandle& ObjHorizontalMap,
                        ModuleHorizontalGrid::HorizontalGridHandle& ObjHorizontalGrid,
                        ModuleGeometry::GeometryHandle& ObjGeometry, ModuleMap::MapHandle& ObjMap,
                        Array2DView<const float> FlufMass, int* STAT = nullptr);

// Parameter fields, read from the data file open under ObjEnterData: the
// keywords are Prefix + "_" + a fixed word. A 3-D field lies over Size, a
// 2-D one over its rows and columns; cells that no rule sets hold -9.9e15.
void Construct_3D_Characteristics(ConsolidationObject& Me, Characteristic3D& Characteristic,
                                  std::string_view PropertyName, std::string_view Prefix,
                                  std::string_view DataSetName, float DefaultValue);
void Construct_2D_Characteristics(ConsolidationObject& Me, Characteristic2D& Characteristic,
                                  std::string_view PropertyName, std::string_view Prefix,
                                  std::string_view DataSetName, float DefaultValue);
// The field from the group PropertyName, data set DataSetName, instant 1 of
// InitialFile, placed from the lower bounds of WorkSize.
void Read_Old_Properties_3D(ConsolidationObject& Me, Characteristic3D& Characteristic, std::string_view PropertyName,
                            std::string_view DataSetName);
void Read_Old_Properties_2D(ConsolidationObject& Me, Characteristic2D& Characteristic, std::string_view PropertyName,
                            std::string_view DataSetName);
// New values by method (ConstantMethod .. LayersMethod); Count receives the
// number of values each look-up found.
void Read_New_Properties_3D(ConsolidationObject& Me, Characteristic3D& Characteristic, int Method,
                            float DefaultValue, std::string_view Prefix, int& Count);
void Read_New_Properties_2D(ConsolidationObject& Me, Characteristic2D& Characteristic, int Method,
                            std::string_view Prefix, int& Count);

// The first geometry of the bed on a zero surface elevation, the layer
// thicknesses, the thicknesses of the solids and the volumes at the water
// points, and the map's vertical-only compute faces.
void Initial_Geometry(ConsolidationObject& Me);

// Output set-up: the results file with its grid, the output instants of
// OUTPUT_TIME and the time-series object. The final file with the porosity,
// written by the last holder's kill.
void Open_HDF_OutPut_File(ConsolidationObject& Me);
void Construct_OutPutTime(ConsolidationObject& Me);
void Construct_Time_Serie(ConsolidationObject& Me);
void Write_Final_Consolidation_HDF(ConsolidationObject& Me);

// ---------------------------------------------------------------------------
// The time step.

// On an idle instance: DT receives the consolidation time step, and when the
// clock has reached the time of the next step, one step runs: the layers
// relax towards the stationary porosity, part of the caller's fluff
// (FlufMassExternal, mass per area) joins the top layers at the caller's dry
// density (DryDensity, in the same mass unit per m3), the geometry moves the
// layer interfaces and the thicknesses, porosities, volumes, velocities and
// water fluxes follow; the output of the step is written, ConsolidatedMass and
// TopWaterFlux receive views (without a lock) of the instance's own fields and
// the next step is due DT seconds later. The caller's two fields, over the
// rows and columns of the bounds (DryDensity also over the layers), are read
// during the call only. STAT 0; otherwise the Ready answer and nothing is done.
void ModifyConsolidation(ConsolidationHandle ObjConsolidation, float& DT, Array2DView<const float> FlufMassExternal,
                         Array2DView<const float>& ConsolidatedMass, Array2DView<const double>& TopWaterFlux,
                         Array3DView<const float> DryDensity, int* STAT = nullptr);

// The routines of a step, in their order; they read the neighbour views that
// the step holds. A column is a horizontal cell whose top layer is a water
// point; the per-cell routines run over every water point.
void SetBottomVelocities(ConsolidationObject& Me);
void ComputeCompactionVelocity(ConsolidationObject& Me);
void ComputeWaterVelocity(ConsolidationObject& Me);
void ComputeFlufConsolidation(ConsolidationObject& Me);
void AddFlufVelocity(ConsolidationObject& Me);
void New_Geometry(ConsolidationObject& Me);
void ModifyCellHeight(ConsolidationObject& Me);
void ComputePorosity(ConsolidationObject& Me);
void ComputeSedimentVolumes(ConsolidationObject& Me);
void ComputeWaterFluxes(ConsolidationObject& Me);

// The output of a computed step: the next output instant once it is due, and
// the time-series values when they are switched on.
void ConsolidationOutPut(ConsolidationObject& Me);
// One output instant of the results file: the instant record, "TopCellsZ",
// "ConnectionZ", "WaterVelocity" and "Porosity".
void Write_HDF_Format(ConsolidationObject& Me);
// The porosity, the layer thickness, the vertical water velocity and the
// water volume, one column each, at every time-series location.
void OutPut_TimeSeries(ConsolidationObject& Me);

// Test hook: the next call of the output named here ("HDFWriteInstant")
// reports a failure. ResultCallStatus gives a call's status as the hook has it.
void FailNextResultCall(std::string_view Call);
int ResultCallStatus(std::string_view Call, int STAT);

// ---------------------------------------------------------------------------
// Accessors and releases. An accessor on an idle or read-locked instance lends
// every view asked for under one read lock each (status 0, also with none
// asked); otherwise the status is the Ready answer and nothing is lent. A
// release on a read-locked instance clears the view and gives one lock back;
// otherwise the status is the Ready answer and the view is left as it was.

using View3DReal4 = Array3DView<const float>;
using View3DReal8 = Array3DView<const double>;
using View2DReal4 = Array2DView<const float>;
using View2DReal8 = Array2DView<const double>;

void GetConsolidationWaterVolume(ConsolidationHandle ObjConsolidation, View3DReal8* WaterVolume = nullptr,
                                 View3DReal8* WaterVolumeOld = nullptr, int* STAT = nullptr);
void GetConsolidationDryVolume(ConsolidationHandle ObjConsolidation, View3DReal8* DryVolume = nullptr,
                               View3DReal8* DryVolumeOld = nullptr, int* STAT = nullptr);
void GetConsolidationWaterFluxes(ConsolidationHandle ObjConsolidation, View3DReal8* WaterFluxX = nullptr,
                                 View3DReal8* WaterFluxY = nullptr, View3DReal8* WaterFluxZ = nullptr,
                                 int* STAT = nullptr);
void GetConsolidationVerticalVelocity(ConsolidationHandle ObjConsolidation, View3DReal4* VerticalVelocity = nullptr,
                                      int* STAT = nullptr);
void GetConsolidationHorizontalVelocity(ConsolidationHandle ObjConsolidation, View3DReal4* VelocityU = nullptr,
                                        View3DReal4* VelocityV = nullptr, int* STAT = nullptr);
void GetConsolidationWaterPercentage(ConsolidationHandle ObjConsolidation, View3DReal4& WaterPercentage,
                                     int* STAT = nullptr);
void GetConsolidationDiffusionField(ConsolidationHandle ObjConsolidation, View3DReal4* DiffusionField = nullptr,
                                    int* STAT = nullptr);
// A copy of the time step; no lock.
void GetConsolidationTimeStep(ConsolidationHandle ObjConsolidation, float* DT = nullptr, int* STAT = nullptr);

void UngetConsolidation2Dreal4(ConsolidationHandle ObjConsolidation, View2DReal4& View, int* STAT = nullptr);
void UngetConsolidation3Dreal4(ConsolidationHandle ObjConsolidation, View3DReal4& View, int* STAT = nullptr);
void UngetConsolidation3Dreal8(ConsolidationHandle ObjConsolidation, View3DReal8& View, int* STAT = nullptr);
void UngetConsolidation2Dreal8(ConsolidationHandle ObjConsolidation, View2DReal8& View, int* STAT = nullptr);

// ---------------------------------------------------------------------------
// Status, holders and destruction.

// Whether the handle names an instance and its two lock flags (false for all
// three without one); no status, no lock.
void GetConsolidationStatus(ConsolidationHandle ObjConsolidation, bool* Exists = nullptr, bool* ReadLocked = nullptr,
                            bool* WriteLocked = nullptr);
// A holder gives up its handle; the last one closes the results file, writes
// the final file, releases the objects it holds and frees the instance.
// STAT: 0; 1 no instance; 12 no users.
void KillConsolidation(ConsolidationHandle& ObjConsolidation, int* STAT = nullptr);
// Without any check: NewObjConsolidation names the instance, one holder more.
void AssociateObjConsolidation(ConsolidationHandle ObjConsolidation, ConsolidationHandle& NewObjConsolidation);
// One holder fewer, the handle cleared; fewer than none stops.
void DeassociateObjConsolidation(ConsolidationHandle& ObjConsolidation);

// Borrow and give back the neighbour views of a step (the instance holds its
// write lock).
void ReadLockExternalModules(ConsolidationObject& Me);
void ReadUnLockExternalModules(ConsolidationObject& Me);

// ---------------------------------------------------------------------------
// Locks: a refusal writes its lines and stops through the fatal report.
const tidra::LockTexts& ConsolidationLocks();
// 1 for no instance, 7 read-locked, 8 write-locked, 9 idle, -99 both flags set.
void Ready(ConsolidationHandle ObjConsolidation, int& ready);
void Write_Lock(ConsolidationHandle ObjConsolidation);
void Write_Unlock(ConsolidationHandle ObjConsolidation);
void Read_Lock(ConsolidationHandle ObjConsolidation);
void Read_Unlock(ConsolidationHandle ObjConsolidation);

}  // namespace ModuleConsolidation
