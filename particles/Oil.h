// ModuleOil: the weathering and spreading of one oil slick. The particle
// module owns one instance per oil-spill origin: built from the origin's oil
// block, stepped by the internal processes (emulsification, evaporation,
// dispersion, sedimentation, dissolution, chemical dispersion, mechanical
// recovery) and the active step (first-step state, Fay area, spreading
// velocities), written and read with the final particle file, and destroyed
// with its origin.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/Instance.h"
#include "foundation/Time.h"
#include "grid/GridTypes.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ModuleTime { struct ComputeTime; }
namespace ModuleBathymetry { struct BathymetryInstance; }
namespace ModuleHorizontalGrid { struct HorizontalGridInstance; }
namespace ModuleHorizontalMap { struct HorizontalMapInstance; }
namespace ModuleGeometry { struct GeometryInstance; }
namespace ModuleMap { struct MapInstance; }
namespace ModuleTimeSerie { struct TimeSerieInstance; }

namespace ModuleOil {

using ModuleTime::DateTime;
using tidra::NullInt;
using tidra::NullReal;
using View2D = tidra::Array2DView<const float>;
using View3DInt = tidra::Array3DView<const int>;

// Codes of the options' words.
inline constexpr int Refined = 1, Crude = 2;
inline constexpr int PseudoComponents = 1, EvaporativeExposure = 2, Fingas = 3;
inline constexpr int Logarithmic = 1, SquareRoot = 2;
inline constexpr int Delvigne = 1, Mackay = 2;
inline constexpr int Rasmussen = 1;  // emulsification; 2 is Mackay
inline constexpr int Fay = 1, ThicknessGradient = 2;
inline constexpr int Rate = 1, Amount = 2;

// Number of columns of the oil balance series (extra names follow).
inline constexpr int BalanceColumns = 30;
// Width of TimeSerieFile and of a column name.
inline constexpr std::size_t NameLength = 128;

// The options of the oil block, as OilOptions reads them. DT, BeginTime and
// EndTime are given to the reading (the interval check and the windows'
// defaults); the word texts are kept beside their codes.
struct OilOptionValues {
    float DT = NullReal;
    DateTime BeginTime, EndTime;

    float DTOilInternalProcesses = NullReal;
    bool OilBeaching = false;
    std::string OilTypeText;
    int OilType = NullInt;
    bool OilEvaporation = false;
    std::string EvaporationMethodText;
    int EvaporationMethod = NullInt;
    int NbrDistCuts = NullInt;
    std::vector<float> CPDistExp, TDistExp;  // NbrDistCuts values each
    bool FingasEvapEmpData = false;
    float FingasEvapConst1 = NullReal, FingasEvapConst2 = NullReal, PercMassDist180 = NullReal;
    std::string FingasEvapEqTypeText;
    int FingasEvapEqType = NullInt;
    bool OilDispersion = false;
    std::string DispersionMethodText;
    int DispersionMethod = NullInt;
    float OWInterfacialTension = NullReal;
    float API = NullReal;
    float PourPoint = NullReal;
    bool OilEmulsification = false;
    std::string EmulsificationMethodText;
    int EmulsificationMethod = NullInt;
    float CEmuls = NullReal, MaxVWaterContent = NullReal;
    float AsphalteneContent = NullReal, EmulsParameterValue = NullReal, WaxContent = NullReal;
    float TempViscRef = NullReal, ViscRef = NullReal, ViscCinRef = NullReal;
    bool OilSpreading = false;
    std::string SpreadingMethodText;
    int SpreadingMethod = NullInt;
    float UserCoefVelMancha = NullReal;
    bool OilSedimentation = false;
    bool OilDissolution = false;
    bool OilChemDispersion = false;
    DateTime StartChemDispersion, EndChemDispersion;
    float PAreaSprayed = NullReal, Efficiency = NullReal;
    bool OilMecCleanup = false;
    DateTime StartMecCleanup, EndMecCleanup;
    float Recovery = NullReal;
    std::string RecoveryDataFormText;
    int RecoveryDataForm = NullInt;
};

// "*****" blank-padded to NameLength: no series file named.
inline std::string DefaultTimeSerieFile() {
    std::string s(NameLength, ' ');
    s.replace(0, 5, "*****");
    return s;
}

// One oil slick. Integers start at -999999, reals at -9.9e15.
struct OilObject : OilOptionValues {
    tidra::InstanceHeader Header;
    bool TimeSerieOn = false;
    bool FirstInternalStep = false;
    bool FirstActiveStep = false;
    std::string TimeSerieFile = DefaultTimeSerieFile();
    std::vector<std::string> TimeSerieNames;
    std::vector<float> TimeSerieData;

    float MassOil = NullReal, MassINI = NullReal;
    float Volume = NullReal, VolumeOil = NullReal, VolInic = NullReal;
    float EmulsionThickness = NullReal, OilThickness = NullReal;
    float Density = NullReal, Density15 = NullReal;
    float Viscosity = NullReal, ViscosityC4 = NullReal;
    float DensTempViscRef = NullReal, ViscInic = NullReal, KinematicViscosity = NullReal;

    tidra::Array2D<float> SpreadingVelocityX, SpreadingVelocityY;  // over Size
    float SpreadingVelocity = NullReal;
    float MinThickness = NullReal;
    float FayVelocityCoef = NullReal, FayVelocityCoefOld = NullReal;
    float FayVelocityState = 0.0f;
    float TeoricalArea = NullReal;
    float FayAreaCoef = NullReal, FayAreaCoefOld = NullReal;

    float MEvaporatedRate = NullReal, VEvaporatedRate = NullReal;
    float MEvaporated = NullReal, VEvaporated = NullReal, FMEvaporated = NullReal;
    float IBP = NullReal, BPGradient = NullReal;
    int NbrPC = NullInt;
    tidra::Array1D<float> PCVolInic, PCVolume, PCVEvaporatedRate, PCVaporPressure, PCMolarVolume,
        PCMolecularWeight;  // 1..NbrPC
    float MeanMolecularWeight = NullReal;
    float TimeEvaporation = NullReal;

    float MDispersedRate = NullReal, VDispersedRate = NullReal;
    float MDispersed = NullReal, VDispersed = NullReal, FMDispersed = NullReal;
    float DelvigneCoef = NullReal;
    float MSedimentedRate = NullReal, VSedimentedRate = NullReal;
    float MSedimented = NullReal, VSedimented = NullReal, FMSedimented = NullReal;
    float MWaterContentRate = NullReal, VWaterContentRate = NullReal;
    float MWaterContent = NullReal, VWaterContent = NullReal;
    float MDissolvedRate = NullReal, VDissolvedRate = NullReal;
    float MDissolved = NullReal, VDissolved = NullReal, FMDissolved = NullReal;
    float Solubility = NullReal;
    float MChemDispersedRate = NullReal, VChemDispersedRate = NullReal;
    float MChemDisp = NullReal, VChemDisp = NullReal, FMChemDisp = NullReal;
    float MassChemDispStart = NullReal;
    float VEmulsionRecoveryRate = NullReal;
    float MOilRecoveredRate = NullReal, VOilRecoveredRate = NullReal;
    float MOilRecovered = NullReal, VOilRecovered = NullReal, FMOilRecovered = NullReal;

    DateTime CurrentTime;
    float Area = NullReal;
    View2D SlickThickness;
    View3DInt ComputeFacesU3D, ComputeFacesV3D;
    View2D DZX, DZY;
    tidra::Size2D Size = tidra::UnsetSize2D(NullInt);
    tidra::Size3D WorkSize = tidra::UnsetSize3D(NullInt);

    float WindVelocity = NullReal, AtmosphericPressure = NullReal, WaterTemperature = NullReal;
    float WaterDensity = NullReal, SPM = NullReal, WaveHeight = NullReal, WavePeriod = NullReal;
    float VolOilBeached = NullReal, VolumeBeached = NullReal;
    DateTime NextInternalComputeTime, NextActiveComputeTime;
    // The pour-point warning was written (once per instance).
    bool PourPointWarned = false;

    ModuleTime::ComputeTime* ObjTime = nullptr;
    ModuleTimeSerie::TimeSerieInstance* ObjTimeSerie = nullptr;
    ModuleBathymetry::BathymetryInstance* ObjBathymetry = nullptr;
    ModuleHorizontalMap::HorizontalMapInstance* ObjHorizontalMap = nullptr;
    ModuleHorizontalGrid::HorizontalGridInstance* ObjHorizontalGrid = nullptr;
    ModuleGeometry::GeometryInstance* ObjGeometry = nullptr;
    ModuleMap::MapInstance* ObjMap = nullptr;
    ModuleEnterData::EnterDataHandle ObjEnterData = nullptr;
};
using OilHandle = OilObject*;

// ---------------------------------------------------------------------------
// Construction and options.

// Builds an instance on the caller's clock, bathymetry, maps, grid and
// geometry (each associated) from the oil block of the open keyword file
// (ExtractType FromFile when absent), or, when ObjOil already names one, only
// joins it. OilID receives the instance. STAT 0.
void StartOil1(OilHandle& ObjOil, OilHandle& OilID, ModuleTime::ComputeTime* TimeID,
               ModuleBathymetry::BathymetryInstance* BathymetryID,
               ModuleHorizontalMap::HorizontalMapInstance* HorizontalMapID,
               ModuleHorizontalGrid::HorizontalGridInstance* HorizontalGridID,
               ModuleGeometry::GeometryInstance* GeometryID, ModuleMap::MapInstance* MapID, float DT,
               ModuleEnterData::EnterDataHandle EnterDataID, bool ContinuousCompute,
               std::optional<std::span<const std::string>> PropertyListIN = std::nullopt,
               std::optional<int> ExtractType = std::nullopt, int* STAT = nullptr);
// One user more when the instance exists (STAT 0), else STAT 1.
void AssociateOil(OilHandle ObjOil, OilHandle& OilID, int* STAT = nullptr);
// Reads the oil block into the instance (nothing but the next step times
// with ContinuousCompute).
void OilOptions(OilObject& Oil, float DT, bool ContinuousCompute, int ExtractType);
// The keyword API (the fill value when absent).
void OilOptionsAPI(ModuleEnterData::EnterDataHandle EnterDataID, int ExtractType, float& API);

// ---------------------------------------------------------------------------
// Status and accessors.

void GetOilStatus(OilHandle ObjOil, bool* Exists = nullptr, bool* ReadLocked = nullptr, bool* WriteLocked = nullptr);
// -99, 0, 1, 2, 7, 8, 9 and 12 in this order.
void GetOilStatusCodes(int* UNDEFINED_ERR = nullptr, int* SUCCESS = nullptr, int* NOT_CONSTRUCTED = nullptr,
                       int* CODE_2 = nullptr, int* READ_LOCKED = nullptr, int* WRITE_LOCKED = nullptr,
                       int* IDLE = nullptr, int* NO_USERS = nullptr);
void GetOilDensity(OilHandle ObjOil, float& Density, int* STAT = nullptr);
void GetOilAPI(OilHandle ObjOil, float& API, int* STAT = nullptr);
void GetOilBeaching(OilHandle ObjOil, bool& OilBeaching, int* STAT = nullptr);
void GetOilSpreadingMethod(OilHandle ObjOil, int& SpreadingMethod, int* STAT = nullptr);
// Thickness gradient: lends both velocity fields, one read lock each; Fay:
// copies the scalar velocity and keeps no lock.
void GetOilSpreadingVelocity(OilHandle ObjOil, View2D* SpreadingVelocityX = nullptr,
                             View2D* SpreadingVelocityY = nullptr, float* SpreadingVelocity = nullptr,
                             int* STAT = nullptr);
// 2 (thickness gradient) and 1 (Fay).
void GetOilSpreadingMethodCodes(int* ThicknessGradient = nullptr, int* FayMethod = nullptr);
// Gives back one lent view (only while read-locked; otherwise the Ready code).
void UngetOil2D(OilHandle ObjOil, View2D& Array, int* STAT = nullptr);
// The module's second release, the same as UngetOil2D.
void UngetOil(OilHandle ObjOil, View2D& Array, int* STAT = nullptr);

// ---------------------------------------------------------------------------
// Steps.

// One internal step at DTOilInternalProcesses. Volume and water content out
// are written only when a step runs. STAT 0, or the Ready code when not idle.
void OilInternalProcesses(OilHandle ObjOil, float WindVelocity, float AtmosphericPressure, float WaterTemperature,
                          float WaterDensity, float SPM, float& VWaterContent, float VolOilBeached,
                          float VolumeBeached, float VolumeIN, float& VolumeOUT, float AreaIN,
                          std::optional<std::span<const float>> DataLineIN, float WaveHeight, float WavePeriod,
                          int* STAT = nullptr);
// The active step: first-step state, Fay area and spreading velocities.
// SlickThickness over the horizontal Size (a null view is fatal). STAT 0, or
// the Ready code when not idle.
void OilActiveProcesses(OilHandle ObjOil, View2D SlickThickness, float WaterTemperature, float WaterDensity,
                        float VolInic, float DT, std::optional<float> AreaTotal = std::nullopt, int* STAT = nullptr);
// The Fay area of a spill of Volume (m3) for the API given or read from the
// keyword file.
float F_FayArea(float VolInic, std::optional<float> API = std::nullopt,
                ModuleEnterData::EnterDataHandle EnterDataID = nullptr);

// ---------------------------------------------------------------------------
// Oil balance series.

void ReadTimeSerieFile(OilObject& Oil, int ExtractType,
                       std::optional<std::span<const std::string>> PropertyListIN = std::nullopt);
void TimeSerieOutput(OilObject& Oil, std::optional<std::span<const float>> DataLineIN = std::nullopt);

// ---------------------------------------------------------------------------
// Final state and destruction.

// The options and weathering state as framed records on the caller's unit.
void WriteFinalOil(OilHandle ObjOil, int UnitID);
void ReadFinalOil(OilHandle ObjOil, int UnitID);

// STAT 0, 1 (no instance) or 12 (no users).
void KillOil(OilHandle& ObjOil, int* STAT = nullptr);
void AssociateObjOil(OilHandle ObjOil, OilHandle& NewObjOil);
void DeassociateObjOil(OilHandle& ObjOil);

// 1 null, 7 read-locked, 8 write-locked, 9 idle, -99 both flags.
void Ready(OilHandle ObjOil, int& ready);
const tidra::LockTexts& OilLocks();
void Write_Lock(OilHandle ObjOil);
void Write_Unlock(OilHandle ObjOil);
void Read_Lock(OilHandle ObjOil);
void Read_Unlock(OilHandle ObjOil);

}  // namespace ModuleOil
