// ModuleHydrodynamic: the hydrodynamic instance record, its options read from
// the hydrodynamic data file and their checks, and the set-ups that depend on
// the options (baroclinic radiation, cyclic boundary, Blumberg-Kantha time
// lags, boundary relaxation).
#pragma once

#include "foundation/Arrays.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/Instance.h"
#include "foundation/Time.h"
#include "grid/GridTypes.h"
#include "transport/LUD.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace ModuleTimeSerie {
struct TimeSerieInstance;
}

namespace ModuleHydrodynamic {

// Codes of the text options.
inline constexpr int UpwindScheme = 1;  // UPSTREAM "Upwind"
inline constexpr int QuickScheme = 2;   // UPSTREAM "Quick"
inline constexpr int Solve_Equations = 1;
inline constexpr int Read_File = 2;
inline constexpr int No_hydrodynamic = 3;
inline constexpr int Residual_hydrodynamic = 4;
inline constexpr int Run_Off = 5;
// Time schemes of DISCRETIZATION.
inline constexpr float AbbottScheme = 1.0f;
inline constexpr float LeendertseScheme = 2.0f;

// One stored instant of a boundary face (the characteristic method).
struct BoundaryInstant {
    ModuleTime::DateTime Time;
    float Value = 0.0f;
    BoundaryInstant* Next = nullptr;
    BoundaryInstant* Prev = nullptr;
};
// The head of one face's list of instants.
struct BoundaryInstants {
    int Number = 0;
    BoundaryInstant* First = nullptr;
    BoundaryInstant* Last = nullptr;
};

// One hydrodynamic instance. A default-constructed record is the default
// image that the option editor copies before it reads a data file.
struct HydrodynamicObject {
    // Sweep direction and its index offsets.
    int Direction = 0;
    int di = 0;
    int dj = 0;
    // Name header.
    int InstanceID = 0;
    std::string Name;
    // Lock header: flags, users and readers.
    tidra::InstanceHeader Header;
    bool BoxFluxes = false;
    bool SurfaceForcing = false;
    tidra::Size3D Size = tidra::UnsetSize3D(tidra::GridNullInt);
    tidra::Size3D WorkSize = tidra::UnsetSize3D(tidra::GridNullInt);

    // File names, 128 characters each.
    std::string InitialValuesFile, FinalValuesFile, ResultFile, DataFile, BoxFile, EnergyFile;

    // Time group.
    ModuleTime::DateTime BeginTime, CurrentTime, EndTime, LastStepTime;

    // State: initial values, the two half-step time increments (seconds),
    // the time lags and the relaxation acceleration.
    float InitialWaterLevel = 0.0f;  // INITIAL_ELEVATION_VALUE
    float InitialVelocityU = 0.0f;   // INITIAL_VEL_U
    float InitialVelocityV = 0.0f;   // INITIAL_VEL_V
    float WaterLevelTimeIncrement = 0.0f;
    float VelocityTimeIncrement = 0.0f;
    tidra::Array2D<float> TimeLag;
    tidra::Array3D<float> RelaxationAcceleration;
    std::array<float, 3> UpstreamWeights{};  // second upstream, upstream, downstream cell
    float HMIN_CHEZY = 0.0f;
    float VMIN_CHEZY = 0.0f;
    double WaveDirection = 0.0;  // radians

    // Keyword options of the data file.
    float BIHARMONIC_COEF = 0.0f;
    float BOTTOMVISC_COEF = 0.0f;
    float UP_CENTER = 0.0f;
    float IMPLICIT_VERTADVECTION = 0.0f;
    float IMPLICIT_VERTDIFFUSION = 0.0f;
    float DISCRETIZATION = 0.0f;
    float MIN_VELOCITY = 0.0f;
    float MIN_COMPONENT = 0.0f;
    float INERTIAL_PERIODS = 0.0f;
    float SLOWSTART = 0.0f;
    float HMIN_ADVECTION = 0.0f;
    int UPSTREAM = 0;
    int EVOLUTION = 0;
    int VELTANGENTIALBOUNDARY = 0;
    int VELNORMALBOUNDARY = 0;
    bool BAROCLINIC = false;
    bool BOUNDARYBAROCLINIC = false;
    bool CORIOLIS = false;
    bool CONTINUOUS = false;
    bool TIDE = false;
    bool ImposedWave = false;
    bool WATER_DISCHARGES = false;
    bool RESIDUAL = false;
    bool TIME_SERIE = false;
    bool ENTERING_WAVE = false;
    bool ENERGY = false;
    bool VOLUMEVARIATION = false;
    bool HORIZONTALDIFFUSION = false;
    bool HORIZONTALADVECTION = false;
    bool VERTICALDIFFUSION = false;
    bool VERTICALADVECTION = false;
    bool RAMP = false;
    bool NULL_BOUND_HORADV = false;
    int WIND = 0;
    float WIND_SMOOTH_PERIOD = 0.0f;
    bool ATM_PRESSURE = false;
    bool SURFACEWATERFLUX = false;
    bool BOTTOMWATERFLUX = false;
    bool DATA_ASSIMILATION = false;
    bool CORIOLISBOUNDARY = false;
    bool IMPLICIT_HORADVECTION = false;
    bool RECORDING = false;
    bool MOMENTUM_DISCHARGE = false;
    bool LOCAL_DENSITY = false;
    bool INITIAL_ELEVATION = false;
    bool CONSERVATIVE_HOR_DIF = false;
    bool BIHARMONIC = false;
    bool BOTTOMVISC_LIM = false;
    int RADIATION = 0;
    int BAROCLINIC_RADIATION = 0;
    int LOCAL_SOLUTION = 0;
    bool CORRECT_WATERLEVEL = false;
    float MIN_WATERLEVEL = 0.0f;
    bool SLIPPING_CONDITION = false;
    ModuleTime::DateTime RAMP_START;
    // The two text options as the data file gives them, and the dialog's
    // OUTPUT_TIME values as read.
    std::string UpstreamText;
    std::string EvolutionText;
    std::vector<float> OutputTimeValues = std::vector<float>(2, 0.0f);

    // Output-time group.
    int OutputTimeFirst = 0;
    int OutputTimeStep = 0;
    bool OutputOn = false;
    bool FinalOutputDone = false;

    // Astronomical tide.
    bool ASTROTIDE = false;

    // Boundary relaxation.
    bool BRROX3 = false;
    bool BRTRANSPORT = false;
    bool BRCORIOLIS = false;
    bool BRVELOCITY = false;
    bool BRWATERLEVEL = false;
    bool REF_BOUND_WATERLEVEL = false;
    bool BRFORCE = false;
    int RELAX_REF_VEL = 0;

    // Nesting.
    bool SUBMODEL = false;
    bool MISSING_NULL = false;
    bool DEADZONE = false;
    std::string DEADZONE_FILE;

    // Baroclinic radiation.
    tidra::Array3D<float> BaroclinicVelocityU, BaroclinicVelocityUOld;
    tidra::Array3D<float> BaroclinicVelocityV, BaroclinicVelocityVOld;
    tidra::Array3DView<float> BaroclinicVelocity, BaroclinicVelocityOld;
    tidra::Array3DView<float> BaroclinicVelocityAcross, BaroclinicVelocityAcrossOld;
    tidra::Array3D<float> BaroclinicVelocityW, BaroclinicVelocityWOld;
    tidra::Array2D<float> BarotropicVelocityU, BarotropicVelocityV;
    tidra::Array2DView<float> BarotropicVelocity;
    tidra::Array1D<BoundaryInstants> InstantListsNormalX, InstantListsNormalY;
    tidra::Array1DView<BoundaryInstants> InstantListsNormal;
    tidra::Array1D<BoundaryInstants> InstantListsTangentX, InstantListsTangentY;
    tidra::Array1DView<BoundaryInstants> InstantListsTangent;
    int CELERITY_TYPE = 0;
    float INTERNAL_CELERITY = 0.0f;
    float DECAY_OUT = 0.0f;
    float DECAY_IN = 0.0f;
    float MINVEL_BAROCLINIC = 0.0f;
    bool NORMAL_BAROCLINIC = false;
    int BAROCLINIC_OBC_DISCRET = 0;
    float BAROCLINIC_WAVE_DT = 0.0f;

    // Statistics.
    bool STATISTICS = false;

    // Cyclic boundary.
    bool CYCLE_BOUNDARY = false;
    tidra::Array2D<double> CyclicMatrix;
    tidra::Array1D<float> CyclicRHS;
    ModuleLUD::LUDHandle CyclicLUDID = nullptr;

    // Handles of other instances.
    ModuleTime::ComputeTimeHandle TimeID = nullptr;
    ModuleEnterData::EnterDataHandle EnterDataID = nullptr;
    ModuleEnterData::EnterDataHandle LagEnterDataID = nullptr;
    ModuleTimeSerie::TimeSerieInstance* TimeSerieID = nullptr;
};
using HydrodynamicHandle = HydrodynamicObject*;

// Derives the water-level and velocity time increments from the clock's step.
void Actualize_HydrodynamicTime(HydrodynamicObject& HydrodynamicID);

// Reads the option keywords of the data file open in EnterDataID. FromDialog
// (only its presence counts) marks the option editor's reading of its copy.
void Construct_Numerical_Options(HydrodynamicObject& HydrodynamicID, std::optional<int> FromDialog = std::nullopt);

// Checks the options against each other, the grid and the clock.
void Verify_Numerical_Options(HydrodynamicObject& HydrodynamicID);

// Reads the baroclinic radiation keywords and allocates its fields.
void Construct_RadiaBaroclinic(HydrodynamicObject& HydrodynamicID);

// The solver, matrix and right-hand side of the cyclic row-direction solve.
void ConstructCycleBoundary(HydrodynamicObject& HydrodynamicID);
void KillCycleBoundary(HydrodynamicObject& HydrodynamicID);

// The time lags of the Blumberg-Kantha boundary, read from the TLAG_FILE.
void ConstructBlumbergKantha(HydrodynamicObject& HydrodynamicID);

// The relaxation switches and the relaxation acceleration field.
void ConstructRelaxation(HydrodynamicObject& HydrodynamicID);

}  // namespace ModuleHydrodynamic
