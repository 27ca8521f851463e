// ModuleHydrodynamic: the hydrodynamic instance record, its options read from
// the hydrodynamic data file and their checks, and the set-ups that depend on
// the options (baroclinic radiation, cyclic boundary, Blumberg-Kantha time
// lags, boundary relaxation).
#pragma once

#include "bottom/Bottom.h"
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
#include "hydrofile/HydrodynamicFile.h"
#include "hydrofile/OpenBoundary.h"
#include "hydrofile/TidePreview.h"
#include "model/Assimilation.h"
#include "model/Discharges.h"
#include "transport/BoxDif.h"
#include "surface/Surface.h"
#include "transport/LUD.h"
#include "turbulence/Turbulence.h"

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

// Views borrowed from the modules the instance reads (empty between a
// release and the next borrowing), one group per module.
struct HorizontalGridViews {
    // Distances 1 to 5 and 8 of the grid's 2-D distance arrays.
    ModuleHorizontalGrid::View2D VFaceLength, UFaceLength, CenterDistanceX, CenterDistanceY, CellWidthX, CellWidthY;
    ModuleHorizontalGrid::View2D CoriolisFrequency;
};
struct HorizontalMapViews {
    ModuleHorizontalMap::MapView InteriorBoundaryFacesU, InteriorBoundaryFacesV, BoundaryPoints;
};
struct GeometryViews {
    ModuleGeometry::View2DInt KFloorZ, KFloorU, KFloorV;
    ModuleGeometry::View3DReal8 CellVolume, FaceVolumeU, FaceVolumeV, CellVolumeOld;
    ModuleGeometry::View3DReal4 FaceAreaU, FaceAreaV;
    // Vertical distances 1, 3, 4 and 5.
    ModuleGeometry::View3DReal4 SZZ, CellThickness, FaceThicknessU, FaceThicknessV;
    ModuleGeometry::View2DReal4 WaterColumnCell, WaterColumnFaceU, WaterColumnFaceV;
};
struct MapViews {
    ModuleMap::MapView ComputeFacesU, ComputeFacesV, ComputeFacesW, BoundaryFacesU, BoundaryFacesV, WaterPoints,
        OpenPoints, ImposedFacesBU, ImposedFacesBV, ImposedFacesAU, ImposedFacesAV;
};
struct TurbulenceViews {
    // Horizontal viscosity at cell centres and at cell corners; vertical viscosity.
    ModuleTurbulence::View3D ViscosityH, ViscosityHCorner, ViscosityZ;
};
struct SurfaceViews {
    ModuleSurface::View2D WindStressX, WindStressY, AtmosphericPressure;
};

// One hydrodynamic instance. A default-constructed record is the default
// image that the option editor copies before it reads a data file.
struct HydrodynamicObject {
    // Sweep direction and its index offsets.
    int Direction = 0;
    int di = 0;
    int dj = 0;
    // Direction views of the other modules' arrays (set by SetDirectionX/Y
    // while the read locks of the step are held; "Along" is the direction of
    // the sweep, "Across" the other one). The velocity, flux, baroclinic and
    // son-coupling views are declared with their arrays below.
    ModuleMap::MapView ComputeFacesAlong3D, ComputeFacesAcross3D, BoundaryFacesAlong3D;
    ModuleMap::MapView ImposedNormalFacesAlong, ImposedTangentialFacesAlong, ImposedTangentialFacesAcross;
    ModuleHorizontalMap::MapView InteriorBoundaryFacesAlong, InteriorBoundaryFacesAcross;
    ModuleGeometry::View2DInt KFloorAlong, KFloorAcross;
    ModuleGeometry::View3DReal4 AreaAlong, AreaAcross;
    ModuleGeometry::View3DReal8 VolumeAlong;
    ModuleGeometry::View3DReal4 LayerThicknessAlong;
    ModuleGeometry::View2DReal4 WaterColumnAlong, WaterColumnAcross;
    ModuleHorizontalGrid::View2D CellWidthAlong, CellWidthAcross, CentreDistanceAlong, CentreDistanceAcross;
    ModuleHorizontalGrid::View2D CornerDistanceAcross, CornerDistanceAlong;
    ModuleSurface::View2D WindStressAlong;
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

    // State arrays (AllocateVariables), in record order. The views show the
    // pair of the current sweep direction and that of the other one.
    tidra::Array2D<float> WaterLevel, WaterLevelOld, VolumeCreated;
    tidra::Array3D<float> VelocityU, VelocityUOld, VelocityV, VelocityVOld;
    tidra::Array3DView<float> Velocity, VelocityOld, VelocityAcross, VelocityAcrossOld;
    tidra::Array3D<float> VelocityW, VelocityWFlux;
    tidra::Array3D<double> WaterFluxX, WaterFluxY, WaterFluxZ;
    tidra::Array3DView<double> WaterFlux, WaterFluxAcross;
    tidra::Array3D<double> DischargeFlow;
    float ResidualTime = 0.0f;
    tidra::Array2D<float> ResidualWaterLevel;
    tidra::Array3D<float> ResidualVelocityU, ResidualVelocityV, ResidualVelocityW, ResidualDistance3;
    tidra::Array3D<double> ResidualFluxX, ResidualFluxY;
    tidra::Array3D<float> BaroclinicForce;
    tidra::Array3D<double> ExplicitAcceleration;
    tidra::Array3D<float> CoriolisAcceleration;
    tidra::Array2D<float> AstroTideAcceleration, CoriolisBoundaryTerm;
    tidra::Array2D<float> WaterLevelLowerDiagonal, WaterLevelUpperDiagonal, WaterLevelRightSide;
    tidra::Array2D<float> RadiationTermA, RadiationTermB;
    tidra::Array2D<double> WaterLevelDiagonal;
    tidra::Array3D<float> VelocityLowerDiagonal, VelocityUpperDiagonal, VelocityRightSide;
    tidra::Array3D<double> VelocityDiagonal;
    tidra::Array1D<int> BaroclinicLayerIndexA, BaroclinicLayerIndexB;
    tidra::Array1D<double> BaroclinicColumn1, BaroclinicColumn2, BaroclinicColumn3, BaroclinicColumn4,
        BaroclinicColumn5, BaroclinicColumn6;
    // The same six vectors (then the two level vectors) for each row of faces,
    // layer fastest, so that rows run on several threads: (k, vector, j).
    tidra::Array3D<double> BaroclinicRowColumns;
    tidra::Array3D<int> BaroclinicRowLevels;
    HorizontalGridViews ExternalGrid;
    HorizontalMapViews ExternalHorizontalMap;
    GeometryViews ExternalGeometry;
    MapViews ExternalMap;
    TurbulenceViews ExternalTurbulence;
    SurfaceViews ExternalSurface;
    tidra::Array2D<float> ChezyZ, ChezyUV;
    // The drag coefficients came from the final-state file: the father's
    // last, which a first step takes before it computes its own (the column
    // turbulence, and the first half-step of the Leendertse scheme).
    bool ChezyFromFinalFile = false;
    tidra::Array3D<float> BiharmonicLaplacian1, BiharmonicLaplacian2;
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
    tidra::Array1D<ModuleTime::DateTime> OutputTimes;
    tidra::Array1D<float> OutputTideTime, OutputTideAmplitude;
    int OutputTimeFirst = 0;
    int OutputTimeStep = 0;
    int NextOutput = 0;
    int NumberOfOutputs = 0;
    bool OutputOn = false;
    bool FinalOutputDone = false;

    // System energy: the file, the box of cells, the interval and the buffer
    // of up to 1000 lines of fifteen columns.
    int EnergyUnit = 0;
    tidra::Size3D EnergyWindow = tidra::UnsetSize3D(tidra::GridNullInt);
    float ENERGY_DT = 0.0f;
    ModuleTime::DateTime NextEnergyTime;
    int EnergyLineCount = 0;
    std::array<tidra::Array1D<float>, 15> EnergyBuffer;
    // The centre velocities (X, Y, vertical) a record works in, kept so that
    // a record allocates nothing.
    std::array<tidra::Array3D<float>, 3> EnergyCentred;
    bool FirstEnergyLine = true;
    float InitialKineticEnergy = 0.0f;
    float InitialPotentialEnergy = 0.0f;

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
    bool FatherValuesSet = false;
    bool TimeInterpolation = false;
    int SubModelType = 0;
    tidra::Array3D<int> DeadZoneCells;  // logical: 1 where the son takes no father value
    // The father's fields on the son grid, in their allocation order, and the
    // views that follow the sweep direction.
    tidra::Array2D<float> SubWaterLevel;
    tidra::Array3D<float> SubVelocityU, SubFaceThicknessU, SubVelocityV, SubFaceThicknessV;
    tidra::Array3D<double> SubWaterFluxX, SubWaterFluxY;
    tidra::Array3D<float> SubFaceThicknessUOld, SubFaceThicknessVOld, SubVelocityUOld, SubVelocityVOld;
    tidra::Array3DView<float> SubVelocityAcross, SubVelocityAcrossOld, SubFaceThicknessAcrossOld;
    tidra::Array3DView<double> SubWaterFluxAcross, SubWaterFluxAlong;
    // The two father instants and their fields, allocated with TimeInterpolation.
    ModuleTime::DateTime NextFatherTime, PreviousFatherTime;
    tidra::Array2D<float> PreviousWaterLevel, NextWaterLevel;
    tidra::Array3D<float> PreviousVelocityU, NextVelocityU, PreviousVelocityV, NextVelocityV;
    tidra::Array3D<float> PreviousFaceThicknessU, NextFaceThicknessU, PreviousFaceThicknessV, NextFaceThicknessV;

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

    // Statistics of the three velocity components.
    bool STATISTICS = false;
    std::string STATISTICS_FILE;
    int NumberOfStatistics = 3;
    std::array<int, 3> StatisticPropertyIDs{};
    std::array<int, 3> StatisticIDs{};

    // Cyclic boundary.
    bool CYCLE_BOUNDARY = false;
    tidra::Array2D<double> CyclicMatrix;
    tidra::Array1D<float> CyclicRHS;
    ModuleLUD::LUDHandle CyclicLUDID = nullptr;

    // Work vectors of the vertical and the water-level tridiagonal solves.
    tidra::Array1D<double> SolverVectorG3D, SolverVectorW3D, SolverVectorG2D, SolverVectorW2D;

    // Equilibrium-tide tables (ASTROTIDE) and the density the model driver hands to the step.
    int TideConstituentCount = 8;
    tidra::Array1D<float> TideFactor, TideAmplitude, TideFrequency, TidePhase;
    ModuleTime::DateTime TideReferenceDate;  // every field -9.9e15 until set
    float TideGravityFactor = 0.0f;
    tidra::Array3DView<const float> Density;
    float ReferenceDensity = 0.0f;

    // What the vertical diffusion and advection of each face column carry from a layer to the one above.
    tidra::Array2D<double> VerticalCarryA, VerticalCarryB, VerticalCarryC, VerticalCarryD;
    // The vertical velocity's running sum over the layers below each column (4 bytes).
    tidra::Array2D<float> VerticalVelocityGained;
    // The level equation's running sum over the layers of each face: the
    // explicit momentum (4-byte values), then the flux.
    tidra::Array2D<double> LevelColumnSum;
    // The depth-integrated flux of each face of the sweep as the level
    // equation takes it: its explicit part times the level's step and its
    // coupling to the levels while the system is made, the flux once the
    // levels are solved.
    tidra::Array2D<double> LevelFaceFlux, LevelFaceCoupling;

    // Previous/Next father fields as used: their own arrays, or both the Sub array (no TimeInterpolation).
    tidra::Array2DView<float> PreviousWaterLevelView, NextWaterLevelView;
    tidra::Array3DView<float> PreviousVelocityUView, NextVelocityUView, PreviousVelocityVView, NextVelocityVView;
    tidra::Array3DView<float> PreviousFaceThicknessUView, NextFaceThicknessUView, PreviousFaceThicknessVView,
        NextFaceThicknessVView;

    // Handles of other instances.
    ModuleBathymetry::BathymetryHandle BathymetryID = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle HorizontalGridID = nullptr;
    ModuleTime::ComputeTimeHandle TimeID = nullptr;
    ModuleGeometry::GeometryHandle GeometryID = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle HorizontalMapID = nullptr;
    ModuleMap::MapHandle MapID = nullptr;
    ModuleHDFOutput::HDFOutputHandle HDF4ID = nullptr;
    int HDF5ID = 0;
    ModuleEnterData::EnterDataHandle EnterDataID = nullptr;
    ModuleEnterData::EnterDataHandle LagEnterDataID = nullptr;
    ModuleOpenBoundary::OpenBoundaryHandle OpenBoundaryID = nullptr;
    ModuleTurbulence::TurbulenceHandle TurbulenceID = nullptr;
    ModuleDischarges::DischargesHandle DischargesID = nullptr;
    // A discharge brought momentum into a face not computed: told in the log once a run.
    bool NoComputeFaceMomentumLogged = false;
    ModuleBoxDif::BoxDifHandle BoxDifID = nullptr;
    ModuleTidePreview::TidePreviewHandle TidePreviewID = nullptr;
    ModuleTimeSerie::TimeSerieInstance* TimeSerieID = nullptr;
    ModuleHydrodynamicFile::HydrodynamicFileHandle HydroFileInID = nullptr;
    ModuleHydrodynamicFile::HydrodynamicFileHandle HydroFileOutID = nullptr;
    ModuleSurface::SurfaceHandle SurfaceID = nullptr;
    ModuleBottom::BottomHandle BottomID = nullptr;
    ModuleAssimilation::AssimilationHandle AssimilationID = nullptr;
};
using HydrodynamicHandle = HydrodynamicObject*;

// ---------------------------------------------------------------------------
// Status, locks and holders.
const tidra::LockTexts& HydrodynamicLocks();
// 1 for no instance, 7 read-locked, 8 write-locked, 9 idle, -99 both flags set.
void Ready(HydrodynamicHandle HydrodynamicID, int& ready);
void Write_Lock(HydrodynamicHandle HydrodynamicID);
void Write_Unlock(HydrodynamicHandle HydrodynamicID);
void Read_Lock(HydrodynamicHandle HydrodynamicID);
void Read_Unlock(HydrodynamicHandle HydrodynamicID);
// A further holder of the same instance (any status but no instance, STAT 1).
void AssociateHydrodynamic(HydrodynamicHandle HydrodynamicID, HydrodynamicHandle& NewHydrodynamicID,
                           int* STAT = nullptr);
void AssociateHydrodynamicNoCheck(HydrodynamicHandle HydrodynamicID, HydrodynamicHandle& NewHydrodynamicID);
// ---------------------------------------------------------------------------
// Construction and destruction.

// Builds the instance into HydrodynamicID when it names none (joining the
// model's clock, bathymetry, grid, maps and geometry, creating or joining its
// turbulence, surface, bottom, discharges and assimilation), or joins it;
// OwnHydrodynamicID receives it and it gains a user. The two may be the same
// variable. STAT 0; every failure stops.
void StartHydrodynamic1(HydrodynamicHandle& HydrodynamicID, HydrodynamicHandle& OwnHydrodynamicID,
                        ModuleBathymetry::BathymetryHandle& BathymetryID,
                        ModuleHorizontalGrid::HorizontalGridHandle& HorizontalGridID,
                        ModuleGeometry::GeometryHandle& GeometryID,
                        ModuleHorizontalMap::HorizontalMapHandle& HorizontalMapID, ModuleMap::MapHandle& MapID,
                        ModuleAssimilation::AssimilationHandle& AssimilationID, ModuleTime::ComputeTimeHandle& TimeID,
                        ModuleTurbulence::TurbulenceHandle& TurbulenceID, ModuleSurface::SurfaceHandle& SurfaceID,
                        ModuleBottom::BottomHandle& BottomID, ModuleDischarges::DischargesHandle& DischargesID,
                        int* STAT = nullptr);
// A holder gives up its handle (cleared); the last one writes the last output
// instant when due, the progress report and the final-state file, and
// releases the modules, the sub-modules, the arrays and the record. STAT 1
// without an instance, 12 without users, else 0.
void KillHydrodynamic(HydrodynamicHandle& HydrodynamicID, int* STAT = nullptr);

// Construction steps, in calling order.
void Associate_External_Objects(HydrodynamicObject& HydrodynamicID, ModuleBathymetry::BathymetryHandle& BathymetryID,
                                ModuleHorizontalGrid::HorizontalGridHandle& HorizontalGridID,
                                ModuleGeometry::GeometryHandle& GeometryID,
                                ModuleHorizontalMap::HorizontalMapHandle& HorizontalMapID,
                                ModuleMap::MapHandle& MapID, ModuleTime::ComputeTimeHandle& TimeID);
void Construct_Hydrodynamic(HydrodynamicObject& HydrodynamicID, ModuleSurface::SurfaceHandle& SurfaceID,
                            ModuleBottom::BottomHandle& BottomID, ModuleTurbulence::TurbulenceHandle& TurbulenceID,
                            ModuleDischarges::DischargesHandle& DischargesID,
                            ModuleAssimilation::AssimilationHandle& AssimilationID);
void InitialHydrodynamicField(HydrodynamicObject& HydrodynamicID, ModuleSurface::SurfaceHandle& SurfaceID,
                              ModuleBottom::BottomHandle& BottomID, ModuleTurbulence::TurbulenceHandle& TurbulenceID,
                              ModuleDischarges::DischargesHandle& DischargesID,
                              ModuleAssimilation::AssimilationHandle& AssimilationID);
// The begin, current and end times of the clock.
void Construct_HydrodynamicTime(HydrodynamicObject& HydrodynamicID);
// The data, result, final-values, initial-values and energy file names.
void Read_Hydrodynamic_Files_Name(HydrodynamicObject& HydrodynamicID);
// Discharges, bottom, surface, turbulence, assimilation, energy, relaxation,
// astronomical tide, nesting and statistics, as the options say.
void Construct_Sub_Modules(HydrodynamicObject& HydrodynamicID, ModuleSurface::SurfaceHandle& SurfaceID,
                           ModuleBottom::BottomHandle& BottomID, ModuleTurbulence::TurbulenceHandle& TurbulenceID,
                           ModuleDischarges::DischargesHandle& DischargesID,
                           ModuleAssimilation::AssimilationHandle& AssimilationID);
// Statistics of the velocity components U, V and W.
void ConstructHydroStatistic(HydrodynamicObject& HydrodynamicID);
// The box fluxes of BOXFLUXES.
void StartOutputBoxFluxes(HydrodynamicObject& HydrodynamicID);
// The output instants of OUTPUT_TIME with their tide amplitudes and times.
void Construct_OutPutTime(HydrodynamicObject& HydrodynamicID);
// The output side of the hydrodynamic file (RECORDING) on the instance's
// level, fluxes, discharge flow and compute-face views; the 3-D map view
// must be held.
void StartHydrodynamicFileOutput(HydrodynamicObject& HydrodynamicID);

// Destruction steps, in calling order.
void DeassociateAppHydrodynamic(HydrodynamicHandle& HydrodynamicID);
void Deassociate_External_Objects(HydrodynamicObject& HydrodynamicID);
void Kill_Sub_Modules(HydrodynamicObject& HydrodynamicID);
void KillHydroStatistics(HydrodynamicObject& HydrodynamicID);
// Writes the buffered energy lines, frees the columns and closes the file.
void KillEnergy(HydrodynamicObject& HydrodynamicID);
// Frees the nesting arrays and clears their views.
void KillSubModel(HydrodynamicObject& HydrodynamicID);

// ---------------------------------------------------------------------------
// Accessors. An array accessor lends a view of the instance's own array and
// takes one read lock for each view it fills; a value accessor reads under a
// read lock that it gives back before returning. Both work on an idle or
// read-locked instance and otherwise return its status, lending nothing.
using View2D4 = tidra::Array2DView<const float>;
using View3D4 = tidra::Array3DView<const float>;
using View2D8 = tidra::Array2DView<const double>;
using View3D8 = tidra::Array3DView<const double>;

void GetWaterLevel(HydrodynamicHandle HydrodynamicID, View2D4& WaterLevel, int* STAT = nullptr);
void GetHorizontalVelocity(HydrodynamicHandle HydrodynamicID, View3D4& VelocityU, View3D4& VelocityV,
                           int* STAT = nullptr);
void GetHorizontalVelocityB(HydrodynamicHandle HydrodynamicID, View3D4& VelocityUOld, View3D4& VelocityVOld,
                            int* STAT = nullptr);
void GetVerticalVelocity(HydrodynamicHandle HydrodynamicID, View3D4* VelocityW = nullptr,
                         View3D4* VelocityWFlux = nullptr, int* STAT = nullptr);
void GetWaterFluxes(HydrodynamicHandle HydrodynamicID, View3D8* WaterFluxX = nullptr, View3D8* WaterFluxY = nullptr,
                    View3D8* WaterFluxZ = nullptr, int* STAT = nullptr);
void GetHydrodynamicDischargeFlow(HydrodynamicHandle HydrodynamicID, View3D8& DischargeFlow, int* STAT = nullptr);
void GetChezy(HydrodynamicHandle HydrodynamicID, View2D4& ChezyZ, int* STAT = nullptr);
// Sets both views empty.
void GetHydrodynamicEmptyViews(HydrodynamicHandle HydrodynamicID, View3D4& First, View3D4& Second,
                               int* STAT = nullptr);

void GetWaterDischargesOption(HydrodynamicHandle HydrodynamicID, bool& Value, int* STAT = nullptr);
void GetSubModelOption(HydrodynamicHandle HydrodynamicID, bool& Value, int* STAT = nullptr);
void GetHydrodynamicEvolution(HydrodynamicHandle HydrodynamicID, int& Evolution, int* SolveEquations = nullptr,
                              int* ReadFile = nullptr, int* NoHydrodynamic = nullptr,
                              int* ResidualHydrodynamic = nullptr, int* RunOff = nullptr, int* STAT = nullptr);
void GetHydrodynamicDirection(HydrodynamicHandle HydrodynamicID, int* Direction = nullptr, int* DirectionX = nullptr,
                              int* DirectionY = nullptr, int* STAT = nullptr);
// The name header: its number and its 128 characters (NUL-filled).
void GetHydrodynamicName(HydrodynamicHandle HydrodynamicID, int* Number = nullptr, std::string* Name = nullptr,
                         int* STAT = nullptr);
void GetHydrodynamicZeroFlag(HydrodynamicHandle HydrodynamicID, int& Value, int* STAT = nullptr);

// Whether an instance exists and which lock flags it holds.
void GetHydrodynamicStatus(HydrodynamicHandle HydrodynamicID, bool* Exists = nullptr, bool* ReadLocked = nullptr,
                           bool* WriteLocked = nullptr);
// -99, 0, 1, 2, 12, 9, 7, 8 in this order.
void GetHydrodynamicStatusCodes(int* UNDEFINED_ERR = nullptr, int* SUCCESS = nullptr, int* NOT_CONSTRUCTED = nullptr,
                                int* CODE_2 = nullptr, int* NO_USERS = nullptr, int* IDLE = nullptr,
                                int* READ_LOCKED = nullptr, int* WRITE_LOCKED = nullptr);

// Releases of a lent view (only while read-locked; otherwise the status and
// the view untouched).
void UngetHydrodynamic3Dreal4(HydrodynamicHandle HydrodynamicID, View3D4& View, int* STAT = nullptr);
void UngetHydrodynamic2Dreal4(HydrodynamicHandle HydrodynamicID, View2D4& View, int* STAT = nullptr);
void UngetHydrodynamic3Dreal8(HydrodynamicHandle HydrodynamicID, View3D8& View, int* STAT = nullptr);
void UngetHydrodynamic2Dreal8(HydrodynamicHandle HydrodynamicID, View2D8& View, int* STAT = nullptr);

// ---------------------------------------------------------------------------
// Views of the modules the instance reads: each borrowing takes its views in
// a fixed order and its release gives them back in a fixed order; a failure
// of the owning module stops.
void ReadLock_ModuleHorizontalGrid(HydrodynamicObject& HydrodynamicID);
void ReadUnLock_ModuleHorizontalGrid(HydrodynamicObject& HydrodynamicID);
void ReadLock_ModuleHorizontalMap(HydrodynamicObject& HydrodynamicID);
void ReadUnLock_ModuleHorizontalMap(HydrodynamicObject& HydrodynamicID);
void ReadLock_ModuleGeometry(HydrodynamicObject& HydrodynamicID);
void ReadUnLock_ModuleGeometry(HydrodynamicObject& HydrodynamicID);
void ReadLock_ModuleMap(HydrodynamicObject& HydrodynamicID);
void ReadUnLock_ModuleMap(HydrodynamicObject& HydrodynamicID);
void ReadLock_ModuleTurbulence(HydrodynamicObject& HydrodynamicID);
void ReadUnLock_ModuleTurbulence(HydrodynamicObject& HydrodynamicID);
// The wind stress when WIND is not 0, the atmospheric pressure when
// ATM_PRESSURE is on, both asked for at CurrentTime; failures are reported.
void ReadLock_ModuleSurface(HydrodynamicObject& HydrodynamicID);
void ReadUnLock_ModuleSurface(HydrodynamicObject& HydrodynamicID);
// Grid, horizontal map, geometry and 3-D map, in this order.
void ReadLockExternalModules(HydrodynamicObject& HydrodynamicID);
void ReadUnLockExternalModules(HydrodynamicObject& HydrodynamicID);

// The largest barotropic Courant number over the water points and its cell.
void CourantGH(HydrodynamicObject& HydrodynamicID);
void PrintCourantNumber(float Courant, int I, int J);

// ---------------------------------------------------------------------------
// State arrays.
// The allocation table of the state arrays in creation order, without the
// time lags and the biharmonic fields (Late: only those two).
std::vector<tidra::AllocationRow> StateArrayRows(HydrodynamicObject& HydrodynamicID, bool Late = false);
// Creates the state arrays with their start values (and the time lags when
// RADIATION is 3).
void AllocateVariables(HydrodynamicObject& HydrodynamicID);
// Releases the state arrays and those of the set-ups; ends the time series.
void DeallocateVariables(HydrodynamicObject& HydrodynamicID);

// The open boundary, the momentum terms, and the cold start's level,
// velocities and fluxes (or the father run's final state); with Read_File the
// hydrodynamic file is opened for input and gives the 3-D compute faces.
void ConstructHydrodynamicProperties(HydrodynamicObject& HydrodynamicID);
// The input side of the hydrodynamic file: level, fluxes and discharge flow
// for the start, and the compute faces of the 3-D map from its masks.
void StartHydrodynamicFileInput(HydrodynamicObject& HydrodynamicID);
// Water fluxes from the velocities (cold start with BRVELOCITY) and the
// vertical flow of the modes that never solve the equations.
void InitialWaterFluxes(HydrodynamicObject& HydrodynamicID);
// Velocities from the fluxes of the hydrodynamic file (Read_File).
void InitialVelocitiesFromFile(HydrodynamicObject& HydrodynamicID);

// The vertical geometry and the 3-D compute faces from a water level over
// Size (the instance's own when none is given), at CurrentTime.
void Initial_Geometry(HydrodynamicObject& HydrodynamicID, std::optional<View2D4> WaterLevel = std::nullopt);
// The previous-step water level and velocities become copies of the current ones.
void InitialOldState(HydrodynamicObject& HydrodynamicID);

// The final-state file: written under the final-values file name when the
// last holder ends, read from the initial-values file name by a continuing run.
void Write_Final_Hydrodynamic_File(HydrodynamicObject& HydrodynamicID);
void Read_Final_Hydrodynamic_File(HydrodynamicObject& HydrodynamicID);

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
