// ModuleWaterQuality: a zero-dimensional reaction model of up to 18 state
// variables (nutrients, plankton, larvae, age, bacteria, ciliates, oxygen,
// biochemical oxygen demand). For each cell (or particle) it builds a small
// linear system of the new concentrations, solves it explicitly, implicitly or
// semi-implicitly and writes the result into the caller's mass array; a
// rate-flux store records the exchange between every pair of variables.
//
// The handle is the address of the instance record; there is no list of
// instances. The mass array is the caller's: first index the variable index
// (1 to n, numbered from the switches), second index the cell.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/Instance.h"
#include "surface/WaterQualitySystem.h"
#include "transport/LUD.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ModuleWaterQuality {

// The rate-flux store: entry j of row i holds, per cell, the rate that links
// variable j to equation i.
using tidra::quality::RateFluxEntry;
using tidra::quality::RateFluxRow;

// One phytoplankton diagnostic: the identifier of its name in the property
// list and its values over the caller's cells.
struct RateFluxField {
    int ID = tidra::NullInt;
    tidra::Array1D<float> Field;
};

// Index numbers of the variables in the mass array; NullInt when a variable
// is not simulated.
struct WQPropertyIndex {
    int Zooplankton = tidra::NullInt;
    int Larvae = tidra::NullInt;
    int Age = tidra::NullInt;
    int Phytoplankton = tidra::NullInt;
    int Bacteria = tidra::NullInt;
    int Ciliate = tidra::NullInt;
    int Ammonia = tidra::NullInt;
    int Nitrate = tidra::NullInt;
    int Nitrite = tidra::NullInt;
    int DissOrganicNitrogenRefr = tidra::NullInt;
    int DissOrganicNitrogenNonRefr = tidra::NullInt;
    int PartOrganicNitrogen = tidra::NullInt;
    int Oxygen = tidra::NullInt;
    int BOD = tidra::NullInt;
    int DissOrganicPhosphorusRefr = tidra::NullInt;
    int DissOrganicPhosphorusNonRefr = tidra::NullInt;
    int PartOrganicPhosphorus = tidra::NullInt;
    int InorganicPhosphorus = tidra::NullInt;
};

// What the model's keywords give: the process and method switches, the time
// step and the rate constants, each named by its keyword. A constant of a
// process that is switched off keeps NullReal.
struct WQData {
    // Process switches.
    bool ZOO = false, LARVAE = false, AGE = false, PHYTO = false, BACTERIA = false, CILIATE = false,
         NITROGEN = false, PHOSPHOR = false, OXYGEN = false, BOD = false;
    // Method switches.
    bool EXPLICIT = false, IMPLICIT = false, SEMIIMP = false;

    float DTDay = tidra::NullReal;     // time step in days
    float DTSecond = tidra::NullReal;  // keyword DTSECONDS

    float NSATCONS = tidra::NullReal, PHOTOIN = tidra::NullReal, FREGSATC = tidra::NullReal,
          FRATIONC = tidra::NullReal;
    float ZRATIONC = tidra::NullReal, NMINR = tidra::NullReal, NOPREF = tidra::NullReal, PHDECOMP = tidra::NullReal,
          DENITREF = tidra::NullReal, NITRIREF = tidra::NullReal, TMINR = tidra::NullReal, NOPCOEF = tidra::NullReal,
          TDENCOEF = tidra::NullReal, TNITCOEF = tidra::NullReal, NITSATCO = tidra::NullReal,
          DENSATCO = tidra::NullReal, FSOLEXCR = tidra::NullReal, FDISSDON = tidra::NullReal;
    float PLANK_OC_RAT = tidra::NullReal, ZSOLEXCR = tidra::NullReal, ZDISSDON = tidra::NullReal;
    float NMINENR = tidra::NullReal, TMINNR = tidra::NullReal;
    float PMINNR = tidra::NullReal, PMINNRCOEF = tidra::NullReal, PMINR = tidra::NullReal,
          PMINRCOEF = tidra::NullReal, PPARTMIN = tidra::NullReal, TPPARTMINCOEF = tidra::NullReal,
          FRATIOPC = tidra::NullReal, ZRATIOPC = tidra::NullReal;
    float PSATCONS = tidra::NullReal, GROWMAXF = tidra::NullReal, FMORTMAX = tidra::NullReal,
          TOPTFMIN = tidra::NullReal, TOPTFMAX = tidra::NullReal, TFMIN = tidra::NullReal, TFMAX = tidra::NullReal,
          TFCONST1 = tidra::NullReal, TFCONST2 = tidra::NullReal, TFCONST3 = tidra::NullReal,
          TFCONST4 = tidra::NullReal, FMORTCON = tidra::NullReal, PHOTORES = tidra::NullReal,
          FENDREPC = tidra::NullReal, EXCRCONS = tidra::NullReal, ASS_EFIC = tidra::NullReal;
    float TOPTZMIN = tidra::NullReal, TOPTZMAX = tidra::NullReal, TZMIN = tidra::NullReal, TZMAX = tidra::NullReal,
          TZCONST1 = tidra::NullReal, TZCONST2 = tidra::NullReal, TZCONST3 = tidra::NullReal,
          TZCONST4 = tidra::NullReal, ZREFRESP = tidra::NullReal, GRAZFITOMIN = tidra::NullReal;
    float GRAZCILMIN = tidra::NullReal, ZEXCFAC = tidra::NullReal, ZEXCCONS = tidra::NullReal,
          MORTZCOEF = tidra::NullReal, MINMORTZ = tidra::NullReal, MAXMORTZ = tidra::NullReal,
          INGCONSZ = tidra::NullReal, EFFCAPHI = tidra::NullReal, EFFCAPCIL = tidra::NullReal,
          ZINGMAX = tidra::NullReal, ZOPHYASS = tidra::NullReal, ZOCILASS = tidra::NullReal,
          PHYRATING = tidra::NullReal;
    float GROWMAXZ = tidra::NullReal, IVLEVCON = tidra::NullReal, ZPREDMOR = tidra::NullReal;
    float PHOTOSOC = tidra::NullReal, ZOCRATIO = tidra::NullReal, NITONRAT = tidra::NullReal,
          PHOSOPRAT = tidra::NullReal, ONMINRATIO = tidra::NullReal, OPMINRATIO = tidra::NullReal,
          MINOXYGEN = tidra::NullReal, DENITRON = tidra::NullReal;
    float BODCOEF = tidra::NullReal, BODREF = tidra::NullReal, BODOSSAT = tidra::NullReal;
    float CRATIONC = tidra::NullReal, BRATIONC = tidra::NullReal, SRATIONC = tidra::NullReal,
          NATMORB = tidra::NullReal, BARESPCO = tidra::NullReal, BMAXUPTA = tidra::NullReal,
          BMINUPTA = tidra::NullReal, BACMINSUB = tidra::NullReal, BACNCONS = tidra::NullReal,
          TOPTBMIN = tidra::NullReal, TOPTBMAX = tidra::NullReal, TBMIN = tidra::NullReal, TBMAX = tidra::NullReal,
          TBCONST1 = tidra::NullReal, TBCONST2 = tidra::NullReal, TBCONST3 = tidra::NullReal,
          TBCONST4 = tidra::NullReal, GRAZBACMIN = tidra::NullReal, CREFRESP = tidra::NullReal,
          CEXCFAC = tidra::NullReal, CEXCCONS = tidra::NullReal, MORTCICOEF = tidra::NullReal,
          MINMORTCI = tidra::NullReal, MAXMORTCI = tidra::NullReal, INGCONSC = tidra::NullReal,
          EFFCAPBA = tidra::NullReal, CINGMAX = tidra::NullReal, CILBACASS = tidra::NullReal;
};

// Rates of the current cell that the first routine of a nutrient group
// computes for the later ones of the same cell (per day).
struct WQCellRates {
    float NitrificationRate = tidra::NullReal;
    float DONreMineralisationRate = tidra::NullReal;
    float PONDecompositionRate = tidra::NullReal;
    float POPDecompositionRate = tidra::NullReal;
    float DOPnrMineralisationRate = tidra::NullReal;
    float DOPreMineralisationRate = tidra::NullReal;
    // Ammonia that phytoplankton may take over the step, which the bacteria
    // of the same cell cannot take as well.
    double AmmoniaTaken = 0.0;
};

struct WaterQualityInstance {
    tidra::InstanceHeader Header;  // users, readers, lock flags
    int SizeLB = tidra::NullInt, SizeUB = tidra::NullInt;  // rows of the cell system
    int PropLB = tidra::NullInt, PropUB = tidra::NullInt;  // columns; PropUB counts while numbering
    WQPropertyIndex PropertyIndex;
    WQData Data;  // switches, time step and constants

    // Views of the caller's arrays, installed for one call of WaterQuality.
    tidra::Array1DView<const float> Salinity, Temperature, ShortWaveRadiation, ShortWaveExtinction, Thickness;
    tidra::Array2DView<float> Mass;
    tidra::Array1DView<const float> FishFood;

    std::unique_ptr<RateFluxRow> FirstRateFluxRow;
    RateFluxRow* LastRateFluxRow = nullptr;
    // Phytoplankton diagnostics (PHYTO with the rate-flux store only).
    std::unique_ptr<RateFluxField> GrossProd, TemperatureLim, NutrientLim, LightLim;

    // Work values of the kinetics for the last computed cell.
    float TemperatureLimitation = tidra::NullReal;
    float NutrientLimitation = tidra::NullReal;
    float LightLimitation = tidra::NullReal;
    float GrossGrowthRate = tidra::NullReal;
    float ZooTemperatureFactor = tidra::NullReal;
    float DONnrMineralisationRate = tidra::NullReal;
    float CiliatePCRatio = tidra::NullReal;  // 0 once read: ciliates carry no phosphorus
    WQCellRates Rates;

    tidra::Array2D<double> Matrix;        // the cell system as assembled, SizeLB..SizeUB squared
    tidra::Array2D<double> SolverMatrix;  // the copy the solver factorises (implicit methods)
    tidra::Array1D<float> IndependentTerm;
    tidra::Array1D<float> NewMass;        // explicit method only

    ModuleEnterData::EnterDataHandle ObjEnterData = nullptr;  // during construction only
    ModuleLUD::LUDHandle ObjLUD = nullptr;                    // implicit methods only
};
using WaterQualityHandle = WaterQualityInstance*;

// The status a rate-flux look-up gives when no array matches.
inline constexpr int NO_RATE_FLUX_ = 18;

// ---------------------------------------------------------------------------
// Construction and accessors.

// Builds the model from the keywords of EnterDataID, searched with
// ExtractType (FromFile when absent); a handle that already holds an instance
// gains a holder and nothing is read. Callers pass one variable as both handles.
void StartWaterQuality(WaterQualityHandle& ObjWaterQuality, WaterQualityHandle& WaterQualityID,
                       ModuleEnterData::EnterDataHandle EnterDataID, std::optional<int> ExtractType = std::nullopt,
                       int* STAT = nullptr);
// The same, for a caller that knows the properties given to the water
// quality (the run's properties with SINKS_SOURCES : WQM): options that do
// not fit together name them beside the properties each option computes.
void StartWaterQuality(WaterQualityHandle& ObjWaterQuality, WaterQualityHandle& WaterQualityID,
                       ModuleEnterData::EnterDataHandle EnterDataID, std::optional<int> ExtractType,
                       std::span<const std::string> GivenProperties, int* STAT = nullptr);

// The properties that each option of the water quality computes, in the
// options' order; the oxygen, always computed, under an empty option.
struct WQOptionProperties {
    std::string_view Option;                          // NITROGEN, PHOSPHOR, ...
    std::span<const std::string_view> Properties;     // their names in the property list
};
std::span<const WQOptionProperties> WQPropertiesOfOptions();
// Whether the option of WQPropertiesOfOptions is at 1 in Data (the oxygen's: always).
bool WQOptionOn(const WQData& Data, std::string_view Option);

// The rate-flux store over the cells ArrayLB..ArrayUB (and the phytoplankton
// diagnostics with PHYTO). STAT 0.
void Construct_WQRateFlux(WaterQualityHandle ObjWaterQuality, int ArrayLB, int ArrayUB, int& STAT);

void GetWQSize(WaterQualityHandle ObjWaterQuality, int* SizeLB = nullptr, int* SizeUB = nullptr, int* STAT = nullptr);
void GetWQOptions(WaterQualityHandle ObjWaterQuality, bool* ZOO = nullptr, bool* LARVAE = nullptr,
                  bool* AGE = nullptr, bool* PHYTO = nullptr, bool* NITROGEN = nullptr, bool* PHOSPHOR = nullptr,
                  bool* OXYGEN = nullptr, bool* BOD = nullptr, bool* BACTERIA = nullptr, bool* CILIATE = nullptr,
                  bool* EXPLICIT = nullptr, bool* IMPLICIT = nullptr, bool* SEMIIMP = nullptr, int* STAT = nullptr);
void GetWQPropIndex(WaterQualityHandle ObjWaterQuality, int* Zooplankton = nullptr, int* Larvae = nullptr,
                    int* Age = nullptr, int* Phytoplankton = nullptr, int* Ammonia = nullptr, int* Nitrate = nullptr,
                    int* Nitrite = nullptr, int* DissOrganicNitrogenRefr = nullptr,
                    int* DissOrganicNitrogenNonRefr = nullptr, int* PartOrganicNitrogen = nullptr,
                    int* Oxygen = nullptr, int* BOD = nullptr, int* Bacteria = nullptr, int* Ciliate = nullptr,
                    int* DissOrganicPhosphorusRefr = nullptr, int* DissOrganicPhosphorusNonRefr = nullptr,
                    int* PartOrganicPhosphorus = nullptr, int* InorganicPhosphorus = nullptr, int* STAT = nullptr);
void GetWQTimeStep(WaterQualityHandle ObjWaterQuality, float* DTDay = nullptr, float* DTSecond = nullptr,
                   int* STAT = nullptr);

// Lends the rates of the pair (row SecondProp, entry FirstProp), else the
// diagnostic whose identifier is FirstProp, under a read lock; 18 when none.
void GetWQRateFlux(WaterQualityHandle ObjWaterQuality, int FirstProp, int SecondProp,
                   tidra::Array1DView<const float>& RateFlux, int* STAT = nullptr);
void UngetWQRateFlux(WaterQualityHandle ObjWaterQuality, tidra::Array1DView<const float>& RateFlux,
                     int* STAT = nullptr);

// ---------------------------------------------------------------------------
// The time step over the cells ArrayLB..ArrayUB: a cell is computed when
// OpenPoints is absent or holds 1 for it. FishFood is accepted and read by no
// process. STAT 0, or the Ready answer when the instance is not idle.
void WaterQuality(WaterQualityHandle ObjWaterQuality, tidra::Array1DView<const float> Salinity,
                  tidra::Array1DView<const float> Temperature, tidra::Array1DView<const float> ShortWaveRadiation,
                  tidra::Array1DView<const float> ShortWaveExtinction, tidra::Array1DView<const float> Thickness,
                  tidra::Array2DView<float> Mass, int ArrayLB, int ArrayUB,
                  const tidra::Array1DView<const int>* OpenPoints = nullptr,
                  const tidra::Array1DView<const float>* FishFood = nullptr, int* STAT = nullptr);

// Depth-averaged light limitation of a layer of thickness H whose top receives
// the light I, with extinction K and optimum light Iopt.
float WQPhytoLightLimitationFactor(float H, float I, float K, float Iopt);

// ---------------------------------------------------------------------------
// Destruction, status and locks.
void Kill_WaterQuality(WaterQualityHandle& ObjWaterQuality, int* STAT = nullptr);

const tidra::LockTexts& WaterQualityLocks();
void Ready(WaterQualityHandle ObjWaterQuality, int& STAT);
void Write_Lock(WaterQualityHandle ObjWaterQuality);
void Write_Unlock(WaterQualityHandle ObjWaterQuality);
void Read_Lock(WaterQualityHandle ObjWaterQuality);
void Read_Unlock(WaterQualityHandle ObjWaterQuality);

}  // namespace ModuleWaterQuality
