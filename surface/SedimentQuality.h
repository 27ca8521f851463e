// ModuleSedimentQuality: a zero-dimensional model of the microbial carbon and
// nitrogen cycle in sediment cells: labile and refractory organic matter
// (carbon and nitrogen), the carbon and nitrogen of heterotrophs, autotrophs
// and anaerobes, ammonia, nitrate, nitrogen gas and oxygen. For each cell it
// derives the environmental factors, populations and process rates, builds
// the linear system of the new concentrations, solves it explicitly,
// implicitly or semi-implicitly and writes the result into the caller's mass
// array; a rate-flux store records the exchange between every pair of
// variables.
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

namespace ModuleSedimentQuality {

using tidra::quality::RateFluxEntry;
using tidra::quality::RateFluxRow;

// Index numbers of the variables in the mass array; NullInt when a variable
// is not simulated.
struct SQPropertyIndex {
    int HeterotrophicN = tidra::NullInt;
    int HeterotrophicC = tidra::NullInt;
    int AutotrophicN = tidra::NullInt;
    int AutotrophicC = tidra::NullInt;
    int AnaerobicN = tidra::NullInt;
    int AnaerobicC = tidra::NullInt;
    int LabileOrganicC = tidra::NullInt;
    int LabileOrganicN = tidra::NullInt;
    int RefractoryOrganicC = tidra::NullInt;
    int RefractoryOrganicN = tidra::NullInt;
    int Ammonia = tidra::NullInt;
    int Nitrate = tidra::NullInt;
    int NitrogenGas = tidra::NullInt;
    int Oxygen = tidra::NullInt;
};

// One process rate: its keywords (activation energy, coefficient, optimum
// temperature) and its value in the current cell (per day).
struct ProcessRate {
    float AE = tidra::NullReal;
    float Acoef = tidra::NullReal;
    float Temperature = tidra::NullReal;
    float Value = tidra::NullReal;
};

// One microbial group.
struct Microorganism {
    float CNRatio = tidra::NullReal;
    float PopulationCarbonRatio = tidra::NullReal;
    float Population = tidra::NullReal;  // in the current cell
    int PopulationIndex = tidra::NullInt;  // index number of the group's carbon
    float CarbonEfficiency = tidra::NullReal;
    float NitrogenEfficiency = tidra::NullReal;
    float MinimumPopulation = tidra::NullReal;
    bool BelowMinimum = false;
};

struct SedimentQualityInstance {
    tidra::InstanceHeader Header;  // users, readers, lock flags
    int SizeLB = tidra::NullInt, SizeUB = tidra::NullInt;  // bounds of the cell system
    int PropLB = tidra::NullInt, PropUB = tidra::NullInt;  // variables; PropUB counts while numbering
    SQPropertyIndex PropertyIndex;

    // Process switches.
    bool CARBON = false, NITROGEN = false, SpareProcess = false;
    // Method switches.
    bool EXPLICIT = false, IMPLICIT = false, SEMIIMP = false;

    // Views of the caller's arrays, installed for one call of SedimentQuality.
    tidra::Array1DView<const float> Temperature, WaterPercentage;
    tidra::Array2DView<float> Mass;

    std::unique_ptr<RateFluxRow> FirstRateFluxRow;
    RateFluxRow* LastRateFluxRow = nullptr;

    ProcessRate Labil_OM_C_Rate, RefractOM_C_Rate, AmmoniaToNitrate_Rate, AmmoniaImobilization_Rate,
        NitrateToNgas_Rate, NitrateImobilization_Rate, Heterotrophs_Rate, Autotrophs_Rate, Anaerobic_Rate;
    Microorganism Heterotrophs, Autotrophs, Anaerobic;

    // Decisions and ratios of the current cell.
    bool ImmobilizationNeeded = false, ImmobilizationLimited = false;
    float PartitionRatio = tidra::NullReal, DecompositionRatio = tidra::NullReal;

    tidra::Array2D<double> Matrix;        // the cell system as assembled, SizeLB..SizeUB squared
    tidra::Array2D<double> SolverMatrix;  // its implicit form, factorised by the solver (implicit methods)
    tidra::Array1D<float> IndependentTerm;
    tidra::Array1D<float> NewMass;        // explicit method only

    float DTDay = tidra::NullReal, DTSecond = tidra::NullReal;

    // Values of the current cell.
    float AerobicFactor = tidra::NullReal, AnaerobicFactor = tidra::NullReal, LabileCNRatio = tidra::NullReal,
          RefractoryCNRatio = tidra::NullReal, OxygenFactor = tidra::NullReal, EnvironmentFactor = tidra::NullReal;

    ModuleEnterData::EnterDataHandle ObjEnterData = nullptr;  // during construction only
    ModuleLUD::LUDHandle ObjLUD = nullptr;                    // implicit methods only
};
using SedimentQualityHandle = SedimentQualityInstance*;

// The status a rate-flux look-up gives when no array matches.
inline constexpr int NO_RATE_FLUX_ = 18;

// ---------------------------------------------------------------------------
// Construction and accessors.

// Builds the model from the keywords of EnterDataID (open on the model's data
// file; it stays open for the caller). A handle that already holds an
// instance gains a holder and nothing is read. Callers pass one variable as
// both handles.
void StartSedimentQuality(SedimentQualityHandle& ObjSedimentQuality, SedimentQualityHandle& SedimentQualityID,
                          ModuleEnterData::EnterDataHandle EnterDataID, int* STAT = nullptr);

// The rate-flux store over the cells ArrayLB..ArrayUB. STAT 0.
void Construct_SQRateFlux(SedimentQualityHandle ObjSedimentQuality, int ArrayLB, int ArrayUB, int& STAT);

void GetSedimentQualitySize(SedimentQualityHandle ObjSedimentQuality, int* SizeLB = nullptr, int* SizeUB = nullptr,
                            int* STAT = nullptr);
void GetSedimentQualityOptions(SedimentQualityHandle ObjSedimentQuality, bool* NITROGEN = nullptr,
                               bool* SpareProcess = nullptr, bool* CARBON = nullptr, bool* EXPLICIT = nullptr,
                               bool* IMPLICIT = nullptr, bool* SEMIIMP = nullptr, int* STAT = nullptr);
void GetSedimentQualityPropIndex(SedimentQualityHandle ObjSedimentQuality, int* HeterotrophicN = nullptr,
                                 int* HeterotrophicC = nullptr, int* AutotrophicN = nullptr,
                                 int* AutotrophicC = nullptr, int* AnaerobicN = nullptr, int* AnaerobicC = nullptr,
                                 int* LabileOrganicC = nullptr, int* LabileOrganicN = nullptr,
                                 int* RefractoryOrganicC = nullptr, int* RefractoryOrganicN = nullptr,
                                 int* Ammonia = nullptr, int* Nitrate = nullptr, int* NitrogenGas = nullptr,
                                 int* Oxygen = nullptr, int* STAT = nullptr);
void GetDTSedimentQuality(SedimentQualityHandle ObjSedimentQuality, float* DTDay = nullptr, float* DTSecond = nullptr,
                          int* STAT = nullptr);

// Lends the rates of the pair (row SecondProp, entry FirstProp) under a read
// lock; 18 when the store holds no such pair.
void GetSedimentQualityRateFlux(SedimentQualityHandle ObjSedimentQuality, int FirstProp, int SecondProp,
                                tidra::Array1DView<const float>& RateFlux, int* STAT = nullptr);
void UngetSedimentQualityRateFlux(SedimentQualityHandle ObjSedimentQuality,
                                  tidra::Array1DView<const float>& RateFlux, int* STAT = nullptr);

// ---------------------------------------------------------------------------
// The time step over the cells ArrayLB..ArrayUB: a cell is computed when
// OpenPoints is absent or holds 1 for it. WaterPercentage is the water
// content as a fraction. STAT 0, or the Ready answer when the instance is not
// idle.
void SedimentQuality(SedimentQualityHandle ObjSedimentQuality, tidra::Array1DView<const float> Temperature,
                     tidra::Array2DView<float> Mass, tidra::Array1DView<const float> WaterPercentage, int ArrayLB,
                     int ArrayUB, const tidra::Array1DView<const int>* OpenPoints = nullptr, int* STAT = nullptr);

// ---------------------------------------------------------------------------
// Destruction, status and locks.
void Kill_SedimentQuality(SedimentQualityHandle& ObjSedimentQuality, int* STAT = nullptr);
void DeassociateObjSedimentQuality(SedimentQualityHandle& ObjSedimentQuality);

const tidra::LockTexts& SedimentQualityLocks();
void Ready(SedimentQualityHandle ObjSedimentQuality, int& STAT);
void Write_Lock(SedimentQualityHandle ObjSedimentQuality);
void Write_Unlock(SedimentQualityHandle ObjSedimentQuality);
void Read_Lock(SedimentQualityHandle ObjSedimentQuality);
void Read_Unlock(SedimentQualityHandle ObjSedimentQuality);

}  // namespace ModuleSedimentQuality
