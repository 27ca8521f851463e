// ModuleSoil: the soil instance record and the routines of the soil that work
// on it: the arrays of the record, the views borrowed from the grid modules,
// the status and the locks, the holders, the options, the file names and the
// continuation file, the property fields and their boundary conditions.
#pragma once

#include "foundation/Allocate.h"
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
#include "sediments/soil/Soil.h"
#include "time/TimeSerie.h"
#include "transport/BoxDif.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ModuleSoil {

using ModuleTime::DateTime;
using tidra::Array1D;
using tidra::Array2D;
using tidra::Array3D;
using tidra::Size3D;

// Width of the file and property names.
inline constexpr std::size_t NameLength = 128;

// Boundary kinds of a boundary cell.
inline constexpr int Interior = 1;
inline constexpr int Imposed = 2;
inline constexpr int Gradient = 3;
inline constexpr int Velocity = 4;
inline constexpr int RainKind = 5;
// A cell that no boundary reader has set.
inline constexpr int NoBoundaryCode = -1073741824;

// The model switches read by SoilOptions; the record's defaults until then.
struct SoilSwitches {
    bool Continuous = false;
    bool Thomas = false;
    bool ImplicitZ = false;
    bool ImplicitX = false;
    bool ImplicitY = false;
    bool Macropore = false;
    float SpecificStorage = tidra::NullReal;
    bool TimeSerie = false;
    bool Atmospheric = false;
    float ThetaMinByEvaporation = 0.0f;
    bool ContinuousDecreaseEvaporation = false;
    float PowerEvaporation = 0.0f;
    bool WaterColumn = false;
    int CondutivityFace = 0;
};

// The iteration and time-step settings read by ConvergeOptions.
struct ConvergeSettings {
    int ConvergeType = tidra::NullInt;
    int MinIter = tidra::NullInt;
    int MaxIter = tidra::NullInt;
    int LimitIter = tidra::NullInt;
    float ThetaTolerance = tidra::NullReal;
    float ThetaToleranceSST = tidra::NullReal;
    float HeadTolerance = tidra::NullReal;
    float IncreaseDT = tidra::NullReal;
    float DecreaseDT = tidra::NullReal;
    float MaximumDT = tidra::NullReal;
    float MinimumDT = tidra::NullReal;
    float LowerThetaCompute = 0.0f;
};

// The macropore parameters read by MacroporesOptions.
struct MacroporeSettings {
    float DepthOfMacropores = tidra::NullReal;
    float AmpliaMacropores = tidra::NullReal;
};

struct SoilObject;

// The sixteen views of the horizontal grid, the horizontal map, the geometry
// and the 3-D map held between ReadLockExternalModules and
// ReadUnLockExternalModules; each is given back by its own release.
struct ExternalViews {
    explicit ExternalViews(SoilObject& Me);

    tidra::LentView<ModuleHorizontalGrid::View2D> CellWidthX;
    tidra::LentView<ModuleHorizontalGrid::View2D> CellWidthY;
    tidra::LentView<ModuleHorizontalMap::MapView> BoundaryPoints2D;
    tidra::LentView<ModuleGeometry::View3DReal4> AreaU;
    tidra::LentView<ModuleGeometry::View3DReal4> AreaV;
    tidra::LentView<ModuleGeometry::View3DReal4> VerticalDistance1;
    tidra::LentView<ModuleGeometry::View3DReal4> VerticalDistance3;
    tidra::LentView<ModuleGeometry::View3DReal4> ZCellCenter;
    tidra::LentView<ModuleGeometry::View3DReal8> VolumeZ;
    tidra::LentView<ModuleGeometry::View3DReal8> VolumeZOld;
    tidra::LentView<ModuleGeometry::View2DInt> KFloorZ;
    tidra::LentView<ModuleMap::MapView> OpenPoints3D;
    tidra::LentView<ModuleMap::MapView> WaterPoints3D;
    tidra::LentView<ModuleMap::MapView> ComputeFacesU3D;
    tidra::LentView<ModuleMap::MapView> ComputeFacesV3D;
    tidra::LentView<ModuleMap::MapView> ComputeFacesW3D;
};

struct SoilObject : SoilSwitches, ConvergeSettings, MacroporeSettings {
    tidra::InstanceHeader Header;  // Users, Readers, WriteLock, ReadLock
    Size3D Size = tidra::UnsetSize3D(tidra::NullInt);
    Size3D WorkSize = tidra::UnsetSize3D(tidra::NullInt);
    std::string FileName;
    std::string OutputFileName;
    std::string InitialFileName;
    std::string FinalFileName;
    std::string AsciiFileName;
    std::string BoxFileName;
    int AsciiUnit = 0;
    int InitialUnit = 0;
    int ClientNumber = tidra::NullInt;
    int FieldFileClientNumber = tidra::NullInt;

    // Clock and output state (every DateTime field -9.9e15 until set).
    DateTime CurrentTime;
    DateTime BeginTime;
    DateTime EndTime;
    float ClockDT = tidra::NullReal;
    float DT = tidra::NullReal;
    DateTime NextCompute;
    bool FirstIteration = false;
    bool OutPutOn = false;
    Array1D<DateTime> OutTime;
    int NextOutPut = tidra::NullInt;
    int OutPutNumber = 0;
    bool BoxFluxesOn = false;

    // Scalars set by the computations.
    float UpperThetaCompute = 0.0f;
    float SaturatedStorage = tidra::NullReal;

    // Service handles.
    ModuleTime::ComputeTimeHandle ObjTime = nullptr;
    ModuleBathymetry::BathymetryHandle ObjBathymetry = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle ObjHorizontalMap = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle ObjHorizontalGrid = nullptr;
    ModuleGeometry::GeometryHandle ObjGeometry = nullptr;
    ModuleMap::MapHandle ObjMap = nullptr;
    ModuleEnterData::EnterDataHandle ObjEnterData = nullptr;
    ModuleEnterData::EnterDataHandle ObjFieldFile = nullptr;
    ModuleBoxDif::BoxDifHandle ObjBoxDif = nullptr;
    ModuleHDFOutput::HDFOutputHandle ObjHDF = nullptr;
    ModuleTimeSerie::TimeSerieHandle ObjTimeSerie = nullptr;

    // The borrowed views, present between ReadLockExternalModules and
    // ReadUnLockExternalModules.
    std::optional<ExternalViews> External;

    // Property fields and the boundary arrays of the water content.
    Array3D<float> Theta;
    Array3D<float> ThetaR;
    Array3D<float> ThetaS;
    Array3D<float> nfit;
    Array3D<float> lfit;
    Array3D<float> CondutivityS;
    Array3D<float> alfa;
    Array3D<float> ThetaImposed;
    Array3D<float> GradientImposed;
    Array3D<float> VelocityImposed;
    Array2D<float> Rain;
    Array3D<int> BoundaryCode;
    Array2D<float> SoilSurface;

    // Arrays of AllocateVariables, in creation order.
    Array3D<float> VelocityV;
    Array3D<float> VelocityU;
    Array3D<float> VelocityW;
    Array3D<double> WaterFluxX;
    Array3D<double> WaterFluxY;
    Array3D<double> WaterFluxZ;
    Array3D<float> Head;
    Array3D<float> HeadReference;
    Array3D<float> ThetaReference;
    Array3D<float> ThetaOld;
    Array3D<float> HeadOld;
    Array3D<float> ThetaSCompute;
    Array3D<float> ThetaRCompute;
    Array3D<float> Condutivity;
    Array3D<float> WaterPercentage;
    Array3D<float> mfit;
    Array2D<float> TopLayerFlux;
    Array2D<float> TopLayerFluxOld;
    Array2D<float> SurfaceFlux;
    Array2D<float> SurfaceFluxOld;
    Array2D<float> BottomFlux;
    Array2D<float> BottomFluxOld;
    Array2D<float> BottomVelocity;
    Array2D<double> WaterFluxSurface;
    Array3D<float> CondutivityFaceU;
    Array3D<float> CondutivityFaceV;
    Array3D<float> CondutivityFaceW;
    Array3D<float> DCoef;
    Array3D<double> ECoef;
    Array3D<float> FCoef;
    Array3D<float> TICoef;
    Array1D<double> VecG;
    Array1D<double> VecW;
    Array3D<double> DischargesFlux;
    Array3D<double> CellVolume;
    Array3D<double> CellVolumeOld;
    Array2D<float> AtmosphereFlux;
    Array3D<float> TopVelocity;
    Array3D<float> DiffusionFactor;
    Array3D<double> WaterVolume;
    Array3D<double> WaterVolumeOld;
    Array2D<float> WaterLayer;
    Array2D<double> WaterColumnFlux;
    Array2D<double> WaterColumnFluxOld;
    Array3D<double> DryVolume;
    Array3D<double> DryVolumeOld;
    Array2D<int> AuxiliaryInput2D;
    Array2D<int> WaterColumnPoints2D;
    // Rain at the start of the sub-step, restored before every iteration.
    Array2D<float> RainOld;
    // The level surface of the geometry when the bathymetry has no
    // topography; made once.
    Array2D<float> LevelSurface;

    // The iteration log's cell and the iteration count of the attempt.
    int LocationI = 0;
    int LocationJ = 0;
    int IterationCount = 0;

    SoilObject() = default;
    SoilObject(const SoilObject&) = delete;
    SoilObject& operator=(const SoilObject&) = delete;
};

// The fill of the 8-byte arrays: the 4-byte fill widened.
inline constexpr double NullReal8 = static_cast<double>(tidra::NullReal);

// ---------------------------------------------------------------------------
// Arrays of the record.

// The arrays that do not come from the property reader, in creation order,
// each with its bounds, initial value and the text of a failed creation.
std::vector<tidra::AllocationRow> AllocationRows(SoilObject& Me);
// Creates the arrays that do not come from the property reader, each with
// its initial value; a failed creation stops with its text.
void AllocateVariables(SoilObject& Me);

// ---------------------------------------------------------------------------
// Views, status, locks and holders.

// Borrow and give back the sixteen views, each under one read lock of the
// module that lends it; a refused borrow or release stops with its text.
void ReadLockExternalModules(SoilObject& Me);
void ReadUnLockExternalModules(SoilObject& Me);

// A refusal writes an empty line and its explaining line, then stops
// through the fatal report.
const tidra::LockTexts& SoilLocks();
// 1 for no instance, 7 read-locked, 8 write-locked, 9 idle, -99 both flags set.
void Ready(SoilHandle ObjSoil, int& ready);
void Write_Lock(SoilHandle ObjSoil);
void Write_Unlock(SoilHandle ObjSoil);
void Read_Lock(SoilHandle ObjSoil);
void Read_Unlock(SoilHandle ObjSoil);
// Without any check: NewObjSoil names the instance, one holder more.
void AssociateObjSoil(SoilHandle ObjSoil, SoilHandle& NewObjSoil);
// One holder fewer, the handle cleared; fewer than none stops.
void DeassociateObjSoil(SoilHandle& ObjSoil);
// Whether the handle names an instance and which lock flags it holds.
void GetSoilStatus(SoilHandle ObjSoil, bool* Exists = nullptr, bool* ReadLocked = nullptr,
                   bool* WriteLocked = nullptr);
// The status codes -99, 0, 1, 2, 7, 8, 9 and 12, each where asked for.
void GetSoilStatusCodes(int* UNDEFINED_ERR = nullptr, int* SUCCESS = nullptr, int* NOT_CONSTRUCTED = nullptr,
                        int* CODE_2 = nullptr, int* READ_LOCKED = nullptr, int* WRITE_LOCKED = nullptr,
                        int* IDLE = nullptr, int* NO_USERS = nullptr);

// ---------------------------------------------------------------------------
// Options, read from the data file open under ObjEnterData.

// The output instants of OUTPUT_TIME between BeginTime and EndTime.
void Construct_OutPutTime(SoilObject& Me);
// The model switches, then ConvergeOptions, then MacroporesOptions when the
// macropores are on.
void SoilOptions(SoilObject& Me);
void ConvergeOptions(SoilObject& Me);
void MacroporesOptions(SoilObject& Me);

// ---------------------------------------------------------------------------
// File names and the continuation file.

// The results, continuation and iteration-log names of the file-name list;
// a missing key gives a name built from the root and EndTime.
void ReadFilesName(SoilObject& Me);
// Theta from the continuation file InitialFileName: its date must be this
// run's begin time, and Theta covers Size.
void Read_Final_Soil_File(SoilObject& Me);
// The clock's current time and Theta over Size into FinalFileName.
void Write_Final_Soil_File(SoilObject& Me);

// ---------------------------------------------------------------------------
// Property fields and boundary conditions, read from the property blocks of
// the data file while the views are held.

void InicFields(SoilObject& Me);
void Construct_Property(SoilObject& Me);
// One property block: Field over Size (and, for BoundaryPropertyName, the
// five boundary arrays), its initial values and, for the water content, its
// lateral, top and bottom boundaries. Name receives the block's NAME.
void ReadValues(SoilObject& Me, Array3D<float>& Field, Array3D<float>& ThetaImposed, Array3D<float>& GradientImposed,
                Array3D<float>& VelocityImposed, Array2D<float>& Rain, Array3D<int>& BoundaryCode, std::string& Name,
                std::string_view BoundaryPropertyName);
// Field over Size by the method "CONSTANT", "BOXES", "FILE" or "LAYERS".
void Read_New_Concentration(SoilObject& Me, Array3D<float>& Field, std::string_view Method, float DefaultValue);
void LateralBoundaries(SoilObject& Me, Array3D<float>& ThetaImposed);
// The "<TopBegin>" and "<BottomBegin>" blocks inside the current property
// block: the boundary kind and its value at the top (bottom) cell of every
// water column.
void TopBoundaries(SoilObject& Me, Array3D<float>& ThetaImposed, Array3D<float>& GradientImposed,
                   Array3D<float>& VelocityImposed, Array2D<float>& Rain, Array3D<int>& BoundaryCode);
void BottomBoundaries(SoilObject& Me, Array3D<float>& ThetaImposed, Array3D<float>& GradientImposed,
                      Array3D<float>& VelocityImposed, Array3D<int>& BoundaryCode);

// ---------------------------------------------------------------------------
// Geometry of the soil domain and the atmosphere of a step.

// The geometry from the water points and the topography: built anew, or its
// layers moved by VelocityW over DT.
void Initial_Geometry(SoilObject& Me);
void New_Geometry(SoilObject& Me);
// The atmospheric flux handed over when both switches take it, otherwise 0
// over the columns whose top cell is a water point.
void SetAtmosphereFlux(SoilObject& Me, View2DReal4 AtmosphereFluxIn, bool AtmosphereOn);
// With the atmosphere on, adds its water of the step to Rain in every open
// top column where it rains or where rain waits.
void AddAtmosphereToRain(SoilObject& Me);

// Test hook: while Record is set, construction and each soil step append the
// names of their calls to it, in their order; nullptr stops the record.
void RecordCalls(std::vector<std::string>* Record);

// ---------------------------------------------------------------------------
// HDF results, written while the views are held (the file opened before).

// Creates the result file OutputFileName and writes the grid into it.
void Open_HDF_OutPut_File(SoilObject& Me);
// At a due output instant writes it (and the box budgets); at every call the
// time series when they are on.
void SoilOutPut(SoilObject& Me);
// One instant of the result file.
void Write_HDF_Format(SoilObject& Me);
// The cell-centre flows of the U and V faces times Factor; 0 off water.
void ComputeCellHorizontalVelocity(SoilObject& Me, Array3D<float>& VX, Array3D<float>& VY, float Factor);
// Test hook: the next call of that name reports a failure ("HDFWriteInstant",
// "CenterCellsZ", "TopCellsZ", "CotaCentro", "POSC3D_ZZ", "SetLimits", a data
// set's name or "Set" followed by it).
void FailNextResultCall(std::string_view Call);

// ---------------------------------------------------------------------------
// Time series and box fluxes.

// Starts the time series of the data file's locations with the columns
// "Theta", "Head", "velocityW" and "Condutivity" ("sru" files).
void Construct_Time_Serie(SoilObject& Me);
// Hands the four columns to the time series, in their order.
void OutPut_TimeSeries(SoilObject& Me);
// Reads BOXFLUXES, BOX_TIME_SERIE and BOXFLUXESHDFFILE and, when a box file
// is named, starts the box fluxes of "SoilWater".
void StartOutputBoxFluxes(SoilObject& Me);
// With box fluxes on, adds the step's face flows and water volumes.
void ComputeBoxesWaterFluxes(SoilObject& Me);

}  // namespace ModuleSoil
