// ModuleGauge: the tide gauges of a model, read from the tides file (keyword
// blocks, or one gauge in the older fixed layout): their positions, reference
// levels and time references, and their water levels from harmonic
// constituents or from time-series files.
#pragma once

#include "foundation/EnterDataInstance.h"
#include "foundation/Instance.h"
#include "foundation/Time.h"
#include "grid/Bathymetry.h"
#include "hydrofile/Toga.h"
#include "time/TimeSerie.h"

#include <array>
#include <optional>
#include <span>
#include <string>

namespace ModuleGauge {

// Integer and 4-byte real markers of a gauge field nothing supplied.
inline constexpr int GaugeNullInt = -9999999;
inline constexpr float GaugeNullReal = -9.9e15f;

// Evolution codes.
inline constexpr int Harmonics = 1;
inline constexpr int TimeSerie = 2;
inline constexpr int NoEvolution = 3;

// Status of a cell look-up that finds no gauge.
inline constexpr int NO_GAUGE_ERR_ = 18;

struct TidalWave {
    std::string Name;  // 5 characters, left-adjusted
    float Amplitude = 0.0f;
    float Phase = 0.0f;  // fraction of a cycle
    TidalWave* Prev = nullptr;
    TidalWave* Next = nullptr;
};

struct TideGauge {
    std::string NAME = "Tidal Gauge X";
    std::array<int, 3> LONGITUDE{GaugeNullInt, GaugeNullInt, GaugeNullInt};
    std::array<int, 3> LATITUDE{GaugeNullInt, GaugeNullInt, GaugeNullInt};
    float DecimalLatitude = GaugeNullReal;
    float DecimalLongitude = GaugeNullReal;
    float METRIC_X = GaugeNullReal;
    float METRIC_Y = GaugeNullReal;
    bool MetricGiven = false;
    int GRID_I = GaugeNullInt;
    int GRID_J = GaugeNullInt;
    float REF_LEVEL = 0.0f;
    float Level = GaugeNullReal;
    float TIME_REF = 0.0f;  // the file's value negated (keyword layout)
    int EVOLUTION = GaugeNullInt;
    int LEVEL_COLUMN = GaugeNullInt;
    int EVOLUTION_VEL = GaugeNullInt;
    int VELU_COLUMN = GaugeNullInt;
    int VELV_COLUMN = GaugeNullInt;
    int COVERED_COLUMN = GaugeNullInt;
    std::string TIME_SERIE_FILE = "Harmonics";
    ModuleToga::TogaHandle ObjToga = nullptr;
    TidalWave* FirstWave = nullptr;
    TidalWave* LastWave = nullptr;
    TideGauge* Prev = nullptr;
    TideGauge* Next = nullptr;
    ModuleTimeSerie::TimeSerieHandle ObjTimeSerie = nullptr;
};

struct GaugeObject {
    int InputUnit = GaugeNullInt;
    std::string FileName;
    tidra::InstanceHeader Header;  // users, readers, write-lock flag, read-lock flag
    ModuleTime::ComputeTimeHandle ObjTime = nullptr;
    ModuleEnterData::EnterDataHandle ObjEnterData = nullptr;
    TideGauge* FirstGauge = nullptr;
    TideGauge* LastGauge = nullptr;
};
using GaugeHandle = GaugeObject*;

// Builds the gauge list from the tides file of the file-name list (key
// IN_TIDES), or joins the instance behind ObjGauge. The handles may be the same
// variable.
void ConstructGauges(GaugeHandle& ObjGauge, GaugeHandle& GaugeID, ModuleBathymetry::BathymetryHandle ObjBathymetry,
                     ModuleTime::ComputeTimeHandle ObjTime, int* STAT = nullptr);
// Construction steps.
TideGauge* ReadGaugeData(GaugeObject& Gauges);
void ReadHarmonics(GaugeObject& Gauges, TideGauge& Gauge);
void NewWave(TideGauge& Gauge, const std::string& Name, float Amplitude, float Phase);
void ReadOldForm(GaugeObject& Gauges);
void VerifyGaugeLocation(TideGauge& Gauge, ModuleBathymetry::BathymetryHandle ObjBathymetry);
void LocationConsistence(const GaugeObject& Gauges);
// Degrees, minutes and seconds as decimal degrees; negative when any is.
float DecimalDegrees(const std::array<int, 3>& Angle);

// The level of every gauge at Time (entry i for the i-th gauge), its covered
// flag and, where asked, its velocities.
void GaugeLevel(GaugeHandle ObjGauge, std::span<float> WaterLevel, std::span<float> Covered,
                const ModuleTime::DateTime& Time, std::optional<std::span<float>> VelocityU = std::nullopt,
                std::optional<std::span<float>> VelocityV = std::nullopt, int* STAT = nullptr);
void HarmonicsWaterLevel(TideGauge& Gauge, float& WaterLevel, const ModuleTime::DateTime& Time);
void TimeSerieValue(TideGauge& Gauge, float& Value, int Column, const ModuleTime::DateTime& Time);

// Queries (idle or read-locked instance; otherwise the Ready code).
void GetNGauges(GaugeHandle ObjGauge, int& NGauges, int* STAT = nullptr);
void GetGaugeLocation(GaugeHandle ObjGauge, std::span<float> XLocation, std::span<float> YLocation,
                      int* STAT = nullptr);
// Status 18 and the level untouched when no gauge stands at (I, J).
void GetIJReferenceLevel(GaugeHandle ObjGauge, int I, int J, float& ReferenceLevel, int* STAT = nullptr);
void GetIJGaugeValue(GaugeHandle ObjGauge, int I, int J, float& Value, int* STAT = nullptr);
void GetReferenceLevels(GaugeHandle ObjGauge, std::span<float> ReferenceLevel, int* STAT = nullptr);
void GetGaugeLevels(GaugeHandle ObjGauge, std::span<float> Levels, int* STAT = nullptr);
void GetGaugeEvolution(GaugeHandle ObjGauge, std::span<int> Evolution, int* STAT = nullptr);
void GetGaugeEvolutionVel(GaugeHandle ObjGauge, std::span<int> EvolutionVel, int* STAT = nullptr);
void GetNConstituents(GaugeHandle ObjGauge, int& NConstituents, int* STAT = nullptr);
void CountTidalWaves(const TideGauge& Gauge, int& NWaves);
void GetGaugeStatus(GaugeHandle ObjGauge, bool* Exists = nullptr, bool* ReadLocked = nullptr,
                    bool* WriteLocked = nullptr);
void UngetGauge(GaugeHandle ObjGauge, std::span<float>& View, int* STAT = nullptr);

// A holder gives up its handle; the last one destroys the gauges. Status 1
// without an instance, 12 without users.
void KillGauge(GaugeHandle& ObjGauge, int* STAT = nullptr);
void KillGaugeList(GaugeObject& Gauges);
void KillTidalWaveList(TideGauge& Gauge);
void AssociateAppGauge(GaugeHandle ObjGauge, GaugeHandle& NewObjGauge);
void DeassociateAppGauge(GaugeHandle& ObjGauge);

const tidra::LockTexts& GaugeLocks();
void Ready(GaugeHandle ObjGauge, int& ready);
void Write_Lock(GaugeHandle ObjGauge);
void Write_Unlock(GaugeHandle ObjGauge);
void Read_Lock(GaugeHandle ObjGauge);
void Read_Unlock(GaugeHandle ObjGauge);

}  // namespace ModuleGauge
