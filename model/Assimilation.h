// ModuleAssimilation: reference fields towards which other modules relax their
// own fields, with a relaxation coefficient (a time scale in seconds) for each.
// Every property of the assimilation data file keeps a 2-D or 3-D reference
// field and coefficient field; a property that varies in time takes its field
// from a result file, brought up to the clock's time whenever it is asked for.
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
#include "time/TimeSerie.h"
#include "transport/BoxDif.h"

#include <string>
#include <string_view>
#include <vector>

namespace ModuleAssimilation {

using ModuleTime::DateTime;
using tidra::Array1D;
using tidra::Array2D;
using tidra::Array2DView;
using tidra::Array3D;
using tidra::Array3DView;
using tidra::Size3D;

// Integer marker of the records' templates.
inline constexpr int AssimilationNullInt = -9999999;

// Status codes of the accessors.
inline constexpr int NOT_FOUND_ERR_ = 18;
inline constexpr int NOT_ASSOCIATE_ = 20;  // the rank asked for is not the property's

// Source of a time-variable field.
inline constexpr int FileSource = 1;
inline constexpr int ModelSource = 2;
inline constexpr int NoMainSource = 7;
// Formats of a file source.
inline constexpr int TidraAscii = 1;
inline constexpr int AsciiColumn = 2;
inline constexpr int HydrodynamicFile = 3;
// IN_TIME codes.
inline constexpr int ConstantInTime = 1;
inline constexpr int VariableInTime = 2;
// IN_SPACE and IN_SPACE_COEF codes.
inline constexpr int SpaceConstant = 1;
inline constexpr int SpaceVariable = 2;
inline constexpr int SpaceFile1D = 3;
inline constexpr int SpaceFile2D = 4;
inline constexpr int SpaceFile3D = 5;
inline constexpr int SpaceBoxes = 6;

struct PropertyID {
    int IDNumber = 0;
    std::string Name;
    std::string Units;
    std::string Description;
};

// A source field at one instant; only the array of the property's dimension exists.
struct FieldSnapshot {
    Array2D<float> Field2D;
    Array3D<float> Field3D;
};

struct AssimilationProperty {
    PropertyID ID;
    int MainSource = AssimilationNullInt;
    int FileFormat = AssimilationNullInt;
    std::string FileName;
    int DataColumn = 0;
    FieldSnapshot NextField;
    FieldSnapshot PreviousField;
    int InTimeType = AssimilationNullInt;
    int InSpaceType = AssimilationNullInt;
    int InSpaceCoefType = AssimilationNullInt;
    int Dimension = AssimilationNullInt;
    float DefaultValue = 0.0f;
    Array2D<float> Field2D;
    Array3D<float> Field3D;
    float DefaultCoef = 0.0f;
    Array2D<float> Coef2D;
    Array3D<float> Coef3D;
    float LastRandom = 0.0f;
    float ColdRelaxPeriod = 0.0f;
    DateTime LastUpdate;
    bool RandomOn = false;
    bool TimeSerieOn = false;
    DateTime LastTimeSerieOutput;
    float RandomAmplitude = tidra::NullReal;
    AssimilationProperty* Next = nullptr;
    AssimilationProperty* Prev = nullptr;
    Array1D<DateTime> OutTime;
    int NextOutPut = 0;
    bool OutputOn = false;
    int OutputNumber = 0;
};

// The one "TIDRA_ASCII" result file of an object.
struct AsciiSourceRecord {
    bool On = false;
    std::vector<int> PropertyIDs;
    int PropertiesNumber = AssimilationNullInt;
    std::string FileName;
    int Unit = AssimilationNullInt;
    DateTime NextTime;
    DateTime PreviousTime;
};

// The one "ASCII_COL" time-series file of an object.
struct ColumnSourceRecord {
    bool On = false;
    std::string FileName;
    ModuleTimeSerie::TimeSerieHandle ObjTimeSerieInput = nullptr;
};

struct AssimilationRecord {
    tidra::InstanceHeader Header;
    DateTime EndTime;
    DateTime CurrentTime;
    DateTime LastOutputTime;
    Size3D Size = tidra::UnsetSize3D(AssimilationNullInt);
    Size3D WorkSize = tidra::UnsetSize3D(AssimilationNullInt);
    AsciiSourceRecord AsciiSource;
    ColumnSourceRecord ColumnSource;
    std::string DataFile;
    std::string OutputFile;
    AssimilationProperty* FirstProperty = nullptr;
    AssimilationProperty* LastProperty = nullptr;
    int PropertiesNumber = AssimilationNullInt;
    ModuleHDFOutput::HDFOutputHandle ObjHDF = nullptr;
    ModuleEnterData::EnterDataHandle ObjEnterData = nullptr;
    ModuleEnterData::EnterDataHandle ObjEnterDataField = nullptr;
    ModuleBathymetry::BathymetryHandle ObjBathymetry = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle ObjHorizontalGrid = nullptr;
    ModuleGeometry::GeometryHandle ObjGeometry = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle ObjHorizontalMap = nullptr;
    ModuleMap::MapHandle ObjMap = nullptr;
    ModuleTime::ComputeTimeHandle ObjTime = nullptr;
    ModuleBoxDif::BoxDifHandle ObjBoxDif = nullptr;
    ModuleTimeSerie::TimeSerieHandle ObjTimeSerie = nullptr;

    AssimilationRecord() = default;
    AssimilationRecord(const AssimilationRecord&) = delete;
    AssimilationRecord& operator=(const AssimilationRecord&) = delete;
    // Frees the property list still held (a construction that stopped).
    ~AssimilationRecord();
};
using AssimilationHandle = AssimilationRecord*;

// ---------------------------------------------------------------------------
// Construction.

// Joins the object behind ObjAssimilation (one user more, nothing read), or
// builds it from the file-name list and the assimilation data file into both
// handles. The caller's module handles are shared: a null one is built by its
// module. STAT 0; every failure stops.
void StartAssimilation(AssimilationHandle& ObjAssimilation, AssimilationHandle& Holder,
                       ModuleTime::ComputeTimeHandle ObjTime, ModuleBathymetry::BathymetryHandle& ObjBathymetry,
                       ModuleHorizontalGrid::HorizontalGridHandle& ObjHorizontalGrid,
                       ModuleHorizontalMap::HorizontalMapHandle& ObjHorizontalMap, ModuleMap::MapHandle& ObjMap,
                       ModuleGeometry::GeometryHandle& ObjGeometry, int* STAT = nullptr);

// Starts the time-series reader of the column source again (the start of the
// shared sources does it once; nothing else calls this).
void ConstructASCIIColumn(AssimilationRecord& Me);

// ---------------------------------------------------------------------------
// Accessors and releases.

// Brings the property up to the clock's time, writes its output when due and
// lends its field of the property's rank under a read lock. STAT: 0; 18 no
// such property; 20 the other rank asked for (alone: nothing lent); the Ready
// code unless idle or read-locked. ColdRelaxPeriod receives the property's.
void GetAssimilationField(AssimilationHandle ObjAssimilation, int ID, Array2DView<const float>* Field2D = nullptr,
                          Array3DView<const float>* Field3D = nullptr, float* ColdRelaxPeriod = nullptr,
                          int* STAT = nullptr);
// The same for the coefficient field.
void GetAssimilationCoef(AssimilationHandle ObjAssimilation, int ID, Array2DView<const float>* Coef2D = nullptr,
                         Array3DView<const float>* Coef3D = nullptr, int* STAT = nullptr);
// Clear a lent view and give back its read lock; only while read-locked,
// otherwise STAT is the Ready code.
void UngetAssimilation2D(AssimilationHandle ObjAssimilation, Array2DView<const float>& View, int* STAT = nullptr);
void UngetAssimilation3D(AssimilationHandle ObjAssimilation, Array3DView<const float>& View, int* STAT = nullptr);
// The same release in a further form.
void UngetAssimilation(AssimilationHandle ObjAssimilation, Array2DView<const float>& View, int* STAT = nullptr);

void GetAssimilationSize(AssimilationHandle ObjAssimilation, int* ILB = nullptr, int* IUB = nullptr, int* JLB = nullptr,
                         int* JUB = nullptr, int* KLB = nullptr, int* KUB = nullptr, int* STAT = nullptr);
void GetAssimilationStatus(AssimilationHandle ObjAssimilation, bool* Exists = nullptr, bool* ReadLocked = nullptr,
                           bool* WriteLocked = nullptr);

// ---------------------------------------------------------------------------
// Holders.

void AssociateObjAssimilation(AssimilationHandle ObjAssimilation, AssimilationHandle& NewObjAssimilation);
void DeassociateObjAssimilation(AssimilationHandle& ObjAssimilation);
// Removes the holder; the last one writes the output due, closes the files
// and frees everything. STAT: 0; 1 no object; 12 no users.
void KillAssimilation(AssimilationHandle& ObjAssimilation, int* STAT = nullptr);
// The kill's final output and the closing of the HDF file, on their own.
void EndAssimilationOutput(AssimilationRecord& Me);

// ---------------------------------------------------------------------------
// Steps, open to the module's tests.

// Finds a property by name (leading blanks removed, trailing ignored) or, with
// no name, by identifier; updates it unless Update is false. STAT 0 or 18.
void SearchProperty(AssimilationRecord& Me, AssimilationProperty** Property = nullptr,
                    const std::string* Name = nullptr, const int* ID = nullptr, bool Update = true,
                    int* STAT = nullptr);
void ModifyAssimilation(AssimilationRecord& Me, AssimilationProperty& Property);
void ModifyASCIIOutPut(AssimilationRecord& Me, AssimilationProperty& Property);
void InterpolateSnapshots(AssimilationRecord& Me, AssimilationProperty& Property);
void ModifyASCIIColumn(AssimilationRecord& Me, AssimilationProperty& Property);
void OutPutResultsHDF(AssimilationRecord& Me, AssimilationProperty& Property);
void OutPut_TimeSeries(AssimilationRecord& Me, AssimilationProperty& Property);
void DeAllocateVariables(AssimilationRecord& Me);
// Value at Time on the line through (Time1, Value1) and (Time2, Value2); the
// later value when the two times coincide.
void InterpolateValueInTime(const DateTime& Time, const DateTime& Time1, float Value1, const DateTime& Time2,
                            float Value2, float& Value);

// The "TIDRA_ASCII" result file.
void ConstructTidraAsciiOutPut(AssimilationRecord& Me);
void TidraAsciiOutPutHeader(AssimilationRecord& Me);
void TidraAsciiOutPutFields(AssimilationRecord& Me);
void ReadTidraField2D(AssimilationRecord& Me, Array2D<float>& Next, Array2D<float>& Previous);
void ReadTidraField3D(AssimilationRecord& Me, Array3D<float>& Next, Array3D<float>& Previous);
// Closes the file when it is open.
void CloseTidraAscii(AssimilationRecord& Me);

// ---------------------------------------------------------------------------
// Locks.
const tidra::LockTexts& AssimilationLocks();
void Ready(AssimilationHandle ObjAssimilation, int& ready);
void Write_Lock(AssimilationHandle ObjAssimilation);
void Write_Unlock(AssimilationHandle ObjAssimilation);
void Read_Lock(AssimilationHandle ObjAssimilation);
void Read_Unlock(AssimilationHandle ObjAssimilation);

}  // namespace ModuleAssimilation
