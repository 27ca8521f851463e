// ModuleSurface: the surface instance record, its property records and the
// steps of construction that other files of the module share.
#pragma once

#include "surface/Surface.h"

#include "foundation/EnterDataInstance.h"
#include "foundation/FailureStop.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/Bathymetry.h"
#include "grid/GridTypes.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"
#include "hdf/HDFOutput.h"
#include "time/TimeSerie.h"
#include "transport/BoxDif.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ModuleSurface {

using tidra::Array2D;
using tidra::Size3D;

// Unset integers of the surface records.
inline constexpr int NullInt = -9999999;
inline constexpr float NullReal = tidra::NullReal;  // -9.9e15
inline constexpr std::size_t NameLength = 128;

// Status codes of the module besides the shared ones.
inline constexpr int NOT_FOUND_ERR_ = 18;
inline constexpr int DIMENSION_ERR_ = 20;

// Surface identifiers.
inline constexpr int TurbulentKineticEnergy_ = 1;
inline constexpr int WindStress_ = 2;
inline constexpr int WindVelocity_ = 3;
inline constexpr int SensibleHeat_ = 4;
inline constexpr int LatentHeat_ = 5;
inline constexpr int SolarRadiation_ = 6;
inline constexpr int InfraredRadiation_ = 7;
inline constexpr int Precipitation_ = 8;
inline constexpr int O2_ = 9;
inline constexpr int N2_ = 10;
inline constexpr int CO2_ = 11;
inline constexpr int AtmosphericPressure_ = 12;
inline constexpr int AirTemperature_ = 13;
inline constexpr int RelativeHumidity_ = 14;
inline constexpr int WindModulus_ = 15;
inline constexpr int WindAngle_ = 16;
inline constexpr int CloudCover_ = 17;
inline constexpr int Evaporation_ = 18;
inline constexpr int SurfaceWaterFlux_ = 19;
inline constexpr int NonSolarFlux_ = 20;
inline constexpr int WavePeriod_ = 21;
inline constexpr int WaveHeight_ = 22;
inline constexpr int WindShearVelocity_ = 23;
inline constexpr int Irrigation_ = 24;
inline constexpr int Nitrate_ = 13;
inline constexpr int DissolvedArsenic_ = 22;

// Codes of the property settings.
inline constexpr int SourceFile = 1, SourceModel = 2;
inline constexpr int FormatEUCenter = 1, FormatASCIIColumn = 2, FormatMM5 = 3;
inline constexpr int TimeConstant = 1, TimeVariable = 2;
inline constexpr int SpaceConstant = 1, SpaceVariable = 2, SpaceFile = 3, SpaceBoxes = 4;
inline constexpr int RampInertialPeriods = 1, RampSeconds = 2;

struct SurfaceProperty {
    int IDNumber = 0;
    std::string Name = std::string(NameLength, ' ');
    std::string Units = std::string(NameLength, ' ');
    std::string Description = std::string(NameLength, ' ');
    int MainSource = NullInt;
    int FileFormat = NullInt;
    bool FileFormatGiven = false;  // FILE_FORMAT was in the block (else its default)
    std::string FileName = std::string(NameLength, ' ');
    std::string GridFileName = std::string(NameLength, ' ');
    int DataColumn = NullInt;
    int DataColumnX = NullInt;
    int DataColumnY = NullInt;
    Array2D<float> NextField, NextFieldX, NextFieldY;
    Array2D<float> PreviousField, PreviousFieldX, PreviousFieldY;
    int TimeType = NullInt;
    int SpaceType = NullInt;
    float DefaultValue = NullReal;
    float DefaultValueX = NullReal;
    float DefaultValueY = NullReal;
    int Dimension = NullInt;
    Array2D<float> Field, FieldX, FieldY;
    float RandomValue = NullReal;
    float RandomValueX = NullReal;
    float RandomValueY = NullReal;
    ModuleTime::DateTime LastActualization;
    bool HasRandomComponent = false;
    bool TimeSerie = false;
    // The clock value at which the property last handed its field to the
    // outputs.
    ModuleTime::DateTime LastTimeSerieOutput;
    float RandomComponent = NullReal;
    std::unique_ptr<SurfaceProperty> Next;  // each property owns the next one
    SurfaceProperty* Prior = nullptr;
    tidra::Array1D<ModuleTime::DateTime> OutTime;
    int NextOutput = 0;
    bool OutputOn = false;
    int NumberOfOutputs = 0;
    int StatisticID = 0;
    int StatisticXID = 0;
    int StatisticYID = 0;
    std::string StatisticsFile = std::string(NameLength, ' ');
    bool Statistics = false;
    bool Ramp = false;
    int RampPeriodUnits = 0;
    float RampPeriod = 0.0f;
    Array2D<float> RampFieldX, RampFieldY, RampField;
    // The reflection or unit conversion was applied to values that no
    // refresh renews (a constant, a field file, boxes): never again.
    bool Transformed = false;

    // Unlinks the rest of the list one record at a time.
    ~SurfaceProperty();
};

struct SurfaceObject {
    ModuleTime::DateTime BeginTime;
    ModuleTime::DateTime EndTime;
    ModuleTime::DateTime CurrentTime;
    ModuleTime::DateTime LastOutputHDF;
    // The clock value of the last line written to the time-series output.
    ModuleTime::DateTime LastTimeSerieOutput;
    // A series line is being completed: the properties it brings up to date
    // write no line of their own.
    bool CompletingSeriesLine = false;
    Size3D Size = tidra::UnsetSize3D(NullInt);
    Size3D WorkSize = tidra::UnsetSize3D(NullInt);
    tidra::InstanceHeader Header;  // users, readers and the two lock flags
    Array2D<float> WaterTemperature;
    float GridAngle = NullReal;
    bool EUCenterOn = false;
    std::vector<int> EUPropertiesIDs;
    int EUPropertiesNumber = NullInt;
    std::string EUFileName = std::string(NameLength, ' ');
    int EUUnit = NullInt;
    ModuleTime::DateTime EUNextTime;
    ModuleTime::DateTime EUPreviousTime;
    std::string EULine, EUText;  // the line buffers of the reads on EUUnit
    Array2D<float> EUWork;         // the interpolated instant before it is copied
    bool ASCIIOn = false;
    std::string ASCIIFileName = std::string(NameLength, ' ');
    ModuleTimeSerie::TimeSerieHandle ObjASCIITimeSerie = nullptr;
    bool MM5On = false;
    std::string MM5FileName = std::string(NameLength, ' ');
    std::string MM5GridFileName = std::string(NameLength, ' ');
    ModuleTime::DateTime MM5NextTime;
    ModuleTime::DateTime MM5PreviousTime;
    int MM5Instant = 0;
    int MM5PreviousInstant = 0;
    int MM5PointType = 0;
    ModuleBathymetry::BathymetryHandle ObjMM5Bathymetry = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle ObjMM5HorizontalGrid = nullptr;
    ModuleHDFOutput::HDFOutputHandle ObjMM5HDF = nullptr;
    std::string DataFile = std::string(NameLength, ' ');
    std::string ResultsFile = std::string(NameLength, ' ');
    std::unique_ptr<SurfaceProperty> FirstProperty;
    SurfaceProperty* LastProperty = nullptr;
    bool WindStressModuleOn = false;
    int WindStressModuleKind = NullInt;
    Array2D<float> WindStressModule;
    ModuleTime::DateTime WindStressModuleTime;
    bool WindShearVelocityOn = false;
    int WindShearVelocityKind = NullInt;
    Array2D<float> WindShearVelocity;
    ModuleTime::DateTime WindShearVelocityTime;
    float Albedo = NullReal;
    // The cloud cover drawn by the last climatological solar radiation.
    float ClimatologicCloudCover = NullReal;
    float CDWind = NullReal;
    bool DefineCDWind = false;
    int PropertiesNumber = NullInt;
    float Rugosity = NullReal;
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
};

// A fatal internal report with the text given (the run ends).
[[noreturn]] void Fail(std::string_view text);
// "Routine - ModuleSurface - ERRnn".
[[noreturn]] void Fail(std::string_view routine, std::string_view code);
// The same as a stop description for the allocation and option readers.
tidra::FailureStop ReportStop(std::string_view routine, std::string_view code);

// The 2-D bounds of the instance's Size.
tidra::Bounds<2> Bounds2D(const SurfaceObject& s);

// The surface identifier of a name of the table; false and -9999999 for any
// other name. Names are compared exactly, trailing blanks aside.
bool GetSurfacePropertyIDNumber(std::string_view Name, int* IDNumber = nullptr);
// The name of a surface property identifier as a data file writes it (the
// first of two names sharing it); empty for none.
std::string_view SurfacePropertyName(int IDNumber);

// The first property of the list with the name (when given) or the
// identifier; none when there is none. No update.
SurfaceProperty* SearchProperty(SurfaceObject& s, std::optional<std::string_view> Name,
                                std::optional<int> IDNumber, int* STAT = nullptr);

// Brings the property up to the clock: at most one refresh per clock value.
void ModifyProperty(SurfaceObject& s, SurfaceProperty& p, int IDNumber);
// SearchProperty by identifier with the refresh; a status other than 0 is
// handed back in stat.
SurfaceProperty* FindProperty(SurfaceObject& s, int IDNumber, int& stat);

// Stops unless the property has the dimension a computation reads (1 scalar,
// 2 vector).
void RequireDimension(const SurfaceProperty& p, int dimension);

// A failure of one step: a fatal report, or a plain stop.
struct Failure {
    std::string_view Text;
    bool Plain = false;
    [[noreturn]] void operator()() const;
};

// Runs f(i, j) on every water point of WorkSize (rows outer), the 2-D water
// points borrowed for the call.
void OverWaterPoints(SurfaceObject& s, Failure take, Failure release, const std::function<void(int, int)>& f);

// The value sources of a time-variable property.
void UpdateFromEuropeanCentre(SurfaceObject& s, SurfaceProperty& p);
void InterpolateAtmosphericFields(SurfaceObject& s, SurfaceProperty& p);
void ModifyASCIIColumn(SurfaceObject& s, SurfaceProperty& p);
void ModifyASCIIColumn2D(SurfaceObject& s, SurfaceProperty& p);
void ModifyWindAngleColumn(SurfaceObject& s, SurfaceProperty& p);

// Heat fluxes and radiation.
void UpdateSolarRadiation(SurfaceObject& s, SurfaceProperty& p);
void ClimatologicSolarRadiation(SurfaceObject& s, Array2D<float>& Field);
void SurfaceReflection(SurfaceObject& s, Array2D<float>& Field);
void CalcInfraredRadiation(SurfaceObject& s, SurfaceProperty& p);
void CalcSensibleHeat(SurfaceObject& s, SurfaceProperty& p);
void CalcLatentHeat(SurfaceObject& s, SurfaceProperty& p);

// Wind, stress, kinetic energy and oxygen transfer.
void ComputeWindVelocity(SurfaceObject& s, SurfaceProperty& p);
void ComputeTauWind(SurfaceObject& s, SurfaceProperty& p);
void ComputeTKEWind(SurfaceObject& s, SurfaceProperty& p);
void OxygenFlux(SurfaceObject& s, SurfaceProperty& p);
void ModifyWindStressModule(SurfaceObject& s, const ModuleTime::DateTime& Time);
void ModifyWindShearVelocity(SurfaceObject& s, const ModuleTime::DateTime& Time, float Density);
void ConstructWindStressModule(SurfaceObject& s);
void ConstructWindShearVelocity(SurfaceObject& s, float Density);

// Water fluxes.
void ModifyPrecipitation(SurfaceObject& s, SurfaceProperty& p);
void ModifyEvaporation(SurfaceObject& s, SurfaceProperty& p);
void ModifyIrrigation(SurfaceObject& s, SurfaceProperty& p);
void ModifySurfaceWaterFlux(SurfaceObject& s, SurfaceProperty& p);

// The ramp step of a property whose Ramp is set.
void ModifyWindStress(SurfaceObject& s, SurfaceProperty& p);

// The writers of a property brought up to date.
void OutPutResultsHDF(SurfaceObject& s, SurfaceProperty& p);
// Notes that the property holds its field for the clock value; once every
// series property does, writes the line of that clock value, each property's
// field(s) under its own header, in list order. One line per clock value.
void OutPut_TimeSeries(SurfaceObject& s, SurfaceProperty& p);
void OutPut_Statistics(tidra::Array2DView<const float> Field, int StatisticID);
// Construction steps.
void ConstructPropertyList(SurfaceObject& s);
void ConstructFilesFormat(SurfaceObject& s);
void ConstructTimeSerie(SurfaceObject& s);
void OpenHDFOutPutFile(SurfaceObject& s);

// The European-centre reader.
void ConstructEuropeanCenter(SurfaceObject& s);
void EuropeanCenterHeader(SurfaceObject& s);
void EuropeanCenterFields(SurfaceObject& s);

// The MM5 reader.
void ConstructMM5(SurfaceObject& s);
void ReadMM5Instant(SurfaceObject& s, int Instant, ModuleTime::DateTime& Date);
void ReadMM5Fields(SurfaceObject& s, int Instant);
void ReadMM5Field(SurfaceObject& s, Array2D<float>& Field, std::string_view Name, int Instant);
// The data-set names of a property in an MM5 file (the X and Y names for the
// wind velocity), with the offset and factor of its values.
void MM5_PropName(std::string_view PropertyName, std::string* DataSetName = nullptr, std::string* XName = nullptr,
                  std::string* YName = nullptr, float* Offset = nullptr, float* Factor = nullptr);
void KillMM5(SurfaceObject& s);

// Frees a property's ramp copies.
void KillSurfRAMP(SurfaceProperty& p);
// Frees the property fields, kills the statistics and empties the list.
void DeAllocateVariables(SurfaceObject& s);

}  // namespace ModuleSurface
