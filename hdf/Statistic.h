// ModuleStatistic: running statistics of one model field over a run (minimum,
// maximum, time-weighted average and standard deviation over the whole run,
// per day and per month, and the share of time spent in value classes),
// written to an HDF4 result file. Instances are numbered by identifier.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/Instance.h"
#include "foundation/ModuleEnterData.h"
#include "foundation/Time.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/Bathymetry.h"
#include "grid/GridTypes.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"
#include "hdf/HDFOutput.h"

#include <string>
#include <string_view>
#include <vector>

namespace ModuleStatistic {

using tidra::Array1D;
using tidra::Array2D;
using tidra::Array2DView;
using tidra::Array3D;
using tidra::Array3DView;
using tidra::Array4D;
using tidra::Size3D;

// Width of the statistic's name.
inline constexpr std::size_t NameLength = 128;
// Initial values of the statistic arrays.
inline constexpr float LargeReal = 9.9e15f;
inline constexpr int LargeInt = -9999999;

// Method codes.
inline constexpr int Value3DStat3D = 1;      // statistics per cell of a 3-D field
inline constexpr int Value3DStatLayers = 2;  // a 3-D field averaged over layer definitions
inline constexpr int Value2DStat2D = 3;      // a 2-D field
// Layer definition codes.
inline constexpr int Depth = 1;
inline constexpr int Layer = 2;

struct StatisticLayers {
    int Number = 0;
    Array1D<int> Definition;
    Array3D<float> MinDepthField;
    Array3D<float> MaxDepthField;
    Array3D<float> MaxLayerField;
    Array3D<float> MinLayerField;
    Array3D<float> Value;
    Array3D<int> WaterPoints;
    Array1D<int> MinLayer;
    Array1D<int> MaxLayer;
    Array1D<float> MinDepth;
    Array1D<float> MaxDepth;
};

struct StatisticKind {
    bool ON = false;
    Array3D<float> Minimum;
    Array3D<float> Maximum;
    Array3D<float> Average;
    Array3D<float> SquareAverage;
    Array3D<float> StandardDeviation;
    Array2D<float> Minimum2D;
    Array2D<float> Maximum2D;
    Array2D<float> Average2D;
    Array2D<float> SquareAverage2D;
    Array2D<float> StandardDeviation2D;
    float RunPeriod = 0.0f;
    int OutputNumber = 0;
    ModuleTime::DateTime LastCalculation;  // every field -9.9e15 until set
};

struct StatisticClasses {
    bool ON = false;
    float Percentile = 0.0f;
    int NumberOfClasses = 0;
    Array2D<float> Classes;  // (class, 1 lower / 2 upper)
    Array4D<float> Frequency;
    Array3D<float> Frequency2D;
    float RunPeriod = 0.0f;
    ModuleTime::DateTime LastCalculation;
};

struct StatisticObject {
    int InstanceID = 0;
    tidra::InstanceHeader Header;  // users, readers, write-lock flag, read-lock flag
    ModuleTime::DateTime CurrentTime;
    ModuleTime::DateTime BeginTime;
    ModuleTime::DateTime EndTime;
    Size3D Size{};
    Size3D WorkSize{};
    ModuleMap::MapView WaterPoints3D;
    ModuleHorizontalMap::MapView WaterPoints2D;
    ModuleGeometry::View3DReal4 LayerThickness;
    Array3DView<const float> Value3D;
    Array2DView<const float> Value2D;
    int Method = 0;
    StatisticLayers Layers;
    StatisticKind Daily;
    StatisticKind Monthly;
    StatisticKind Global;
    StatisticClasses Classification;
    ModuleTime::ComputeTimeHandle ObjTime = nullptr;
    ModuleBathymetry::BathymetryHandle ObjBathymetry = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle ObjHorizontalGrid = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle ObjHorizontalMap = nullptr;
    ModuleGeometry::GeometryHandle ObjGeometry = nullptr;
    ModuleMap::MapHandle ObjMap = nullptr;
    ModuleHDFOutput::HDFOutputHandle ObjHDF = nullptr;
    ModuleEnterData::EnterDataHandle ObjEnterData = nullptr;
    std::string Name = std::string(NameLength, ' ');
};

// ---------------------------------------------------------------------------
// Construction and destruction.

// With StatisticID naming an instance, adds a holder and nothing else.
// Otherwise builds an instance that shares the caller's clock, bathymetry,
// grid, horizontal map, geometry and water-point map (each must name an
// object), opens or shares the HDF4 output (a null ObjHDF creates the file
// and receives the new object's handle), reads the data file and allocates
// the statistics. STAT 0; failures stop.
void ConstructStatistic(int& StatisticID, ModuleMap::MapHandle& ObjMap, ModuleGeometry::GeometryHandle& ObjGeometry,
                        ModuleHorizontalMap::HorizontalMapHandle& ObjHorizontalMap,
                        ModuleHorizontalGrid::HorizontalGridHandle& ObjHorizontalGrid,
                        ModuleBathymetry::BathymetryHandle& ObjBathymetry, ModuleTime::ComputeTimeHandle ObjTime,
                        ModuleHDFOutput::HDFOutputHandle& ObjHDF, std::string_view DataFile,
                        std::string_view OutputFile, std::string_view Name, int* STAT = nullptr);
// Removes a holder; the last one writes every statistic, releases the shared
// objects and frees the instance. The caller's identifier is cleared. STAT 1
// for an identifier of 0 or less.
void KillStatistic(int& StatisticID, int* STAT = nullptr);

// Construction steps.
void ReadDataFile(StatisticObject& Statistic, std::string_view DataFile);
void Construct_Layers(StatisticObject& Statistic);
void Read_Layer(StatisticObject& Statistic, int n);
void AllocateStatistic(StatisticObject& Statistic);

// ---------------------------------------------------------------------------
// Accessors: on an idle or read-locked instance, STAT 0; otherwise the Ready
// value and nothing copied.
void GetStatisticMethod(int StatisticID, int& Method, int* STAT = nullptr);
void GetStatisticMethods(int StatisticID, int* Value3DStat3D_ = nullptr, int* Value3DStatLayers_ = nullptr,
                         int* Value2DStat2D_ = nullptr, int* Depth_ = nullptr, int* Layer_ = nullptr,
                         int* STAT = nullptr);
void GetStatisticLayersNumber(int StatisticID, int& Number, int* STAT = nullptr);
// n outside 1 to the number of definitions gives STAT -99 and copies nothing.
void GetStatisticLayerDef(int StatisticID, int n, int& Definition, int* STAT = nullptr);
// Gives back a lent view (only on a read-locked instance).
void UngetStatistic(int StatisticID, Array2DView<const float>& View, int* STAT = nullptr);
void UngetStatistic(int StatisticID, Array3DView<const float>& View, int* STAT = nullptr);

// ---------------------------------------------------------------------------
// Updates.

// Adds the field at the clock's current time: the 3-D field for methods 1 and
// 2 (method 2 accumulates the layer averages), the 2-D field for method 3.
// An absent field is a null view. STAT 0, -99 when the method's field is
// absent, or the Ready value.
void ModifyStatistic(int StatisticID, Array2DView<const float> Value2D = {}, Array3DView<const float> Value3D = {},
                     int* STAT = nullptr);
// Averages the 3-D field over layer definition n of every column (method 2);
// the maps given replace the definition's limits from now on. STAT 0, -99 for
// another method, a definition outside 1 to Number, layer maps outside the
// vertical WorkSize or fields whose bounds are not Size; or the Ready value.
void ModifyStatisticLayer(int StatisticID, Array3DView<const float> Value3D, int n,
                          Array2DView<const float> MinDepth = {}, Array2DView<const float> MaxDepth = {},
                          Array2DView<const int> UpperLayer = {}, Array2DView<const int> LowerLayer = {},
                          int* STAT = nullptr);

// Writes the selected kinds that are on into the HDF4 output.
void WriteValuesToFile(StatisticObject& Statistic, bool Global, bool Daily, bool Monthly, bool Classification);
// What the last holder's kill writes into the HDF4 output (the kinds that are
// on, the classes and the percentile), for the room a writer keeps for it.
std::vector<ModuleHDFOutput::HDFPlannedDataSet> StatisticEndOutput(int StatisticID);
// What the statistics of each day and month write into the HDF4 output during
// the run, when the day (month) is over: one write for each change of day
// (month) from the last update to the end of the run, for the room a writer
// keeps for them.
std::vector<ModuleHDFOutput::HDFPlannedDataSet> StatisticRunOutput(int StatisticID);

// ---------------------------------------------------------------------------
// Instance list, status and locks.
StatisticObject& LocateObjStatistic(int StatisticID);
int Ready(int StatisticID);
const tidra::LockTexts& StatisticLocks();
void Write_Lock(StatisticObject& Statistic);
void Write_UnLock(StatisticObject& Statistic);
void Read_Lock(StatisticObject& Statistic);
void Read_UnLock(StatisticObject& Statistic);
void ReadLockExternalVar(StatisticObject& Statistic);
void ReadUnLockExternalVar(StatisticObject& Statistic);

}  // namespace ModuleStatistic
