// ModuleLagrangian: the records of the particle model: the instance, its
// origins, their properties and particles, and the location record they share.
#pragma once

#include <string>
#include <vector>

#include "foundation/Arrays.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Instance.h"
#include "foundation/Time.h"
#include "grid/GridTypes.h"
#include "particles/Lagrangian.h"

namespace ModuleOil { struct OilObject; }
namespace ModuleWaterQuality { struct WaterQualityInstance; }
namespace ModuleBoxDif { struct BoxDifObject; }
namespace ModuleHDFOutput { struct HDFOutputObject; }
namespace ModuleTimeSerie { struct TimeSerieInstance; }

namespace ModuleLagrangian {

using tidra::Array1D;
using tidra::Array2D;
using tidra::Array3D;
using tidra::NullInt;
using tidra::NullReal;

// Width of the texts of the data file (names, units, file paths).
inline constexpr std::size_t TextLength = 128;

// Where an origin or a particle is: cell indices, metres and cell coordinates
// (cell n spans [n-1, n) of its coordinate).
struct Position {
    int I = NullInt;
    int J = NullInt;
    int K = NullInt;
    float X = NullReal;
    float Y = NullReal;
    float Z = NullReal;
    float CellI = NullReal;
    float CellJ = NullReal;
    float CellK = NullReal;
    bool CellsGiven = false;       // the horizontal position came as cells
    bool DepthCellsGiven = false;  // the depth came as a layer coordinate
};

struct Particle {
    int ID = 0;
    ModuleLagrangian::Position Position;
    float VolumeOil = NullReal;
    float Volume = NullReal;
    float VolumeEmitted = NullReal;
    float VolumeIncrement = NullReal;
    Array1D<float> Concentration;  // 1 .. properties of the origin, when it has any
    Array1D<float> Mass;
    float RandomTimeX = 9.9e15f;
    float RandomTimeY = 9.9e15f;
    float RandomTimeZ = 9.9e15f;
    float RandomU = -9.9e15f;
    float RandomV = -9.9e15f;
    float RandomW = -9.9e15f;
    bool KillPartic = false;
    Particle* Next = nullptr;
    Particle* Prior = nullptr;
    bool Beached = false;
};

struct OriginProperty {
    int ID = NullInt;
    std::string Name;
    std::string Units;
    float Concentration = NullReal;
    float MinConcentration = 0.0f;
    float AmbientConcentration = NullReal;
    bool HaveAmbientConcentration = false;
    float T90 = 7200.0f;
    bool Statistics = false;
    std::string StatisticsFile;
    int StatisticID = 0;
    OriginProperty* Next = nullptr;
};

struct OriginState {
    bool WQM = false;
    bool Larvae = false;
    bool Sedimentation = false;
    bool VolumeTvol200 = false;
    bool Oil = false;
    bool T90 = false;
    bool Statistics = false;
};

struct Movement {
    int MovType = 2;  // 1 SullivanAllen, 2 NotRandom
    float VarVelHX = 0.2f;
    float VarVelH = 0.0f;
    int TurbV = 1;  // 1 Constant, 2 Profile
    float VarVelVX = 0.0f;
    float VarVelV = 0.0f;
    float WindCoef = 0.03f;
    int SedimentationType = NullInt;  // 1 Stokes, 2 Imposed
    float SedVelocity = NullReal;
    float MinSedVelocity = NullReal;
    float D50 = NullReal;
    float ThicknessMeters = NullReal;
    bool Float = false;
    bool Advection = true;
    int TrajectorySteps = 1;
    float Tvol200 = NullReal;
    int VolumeIncrease = 2;  // 1 Velocity, 2 Double
    bool SplitPart = false;
    float VolFac = NullReal;
};

// The water-quality options of an origin.
struct OriginWQM {
    float SWExtinctionCoef = 0.0f;
    float SWPercentage = 0.0f;
    std::vector<std::string> Lines;  // the option editor's copy of the block
    // The option editor's note of the light options whose value comes from a
    // line of the origin block outside the water-quality block: it writes
    // them back among the origin's own lines, or the value would be lost.
    bool SWExtinctionCoefOutside = false;
    bool SWPercentageOutside = false;
    ModuleTime::DateTime NextCompute;
    float DT = 0.0f;
};

// The oil slick of an origin.
struct OriginOil {
    float Area = 0.0f;
    float VolumeTotal = 0.0f;
    float VolumeOilTotal = 0.0f;
    float VolOilBeached = 0.0f;
    float VolumeBeached = 0.0f;
    Array2D<float> GridThickness;
    std::vector<std::string> Lines;  // the option editor's copy of the block
};

struct Origin {
    std::string Name;
    int ID = 0;
    int GroupID = 1;
    bool Old = false;
    OriginState State;
    int EmissionSpatial = 0;   // 1 Point, 2 Accident, 3 Box
    int EmissionTemporal = 0;  // 1 Continuous, 2 Instantaneous
    float DT_Emit = 0.0f;
    float Flow = 0.0f;
    int NbrPartic = 1;
    int AccidentMethod = 0;
    float PointVolume = 0.0f;
    ModuleTime::DateTime StartEmission;
    ModuleTime::DateTime StopEmission;
    ModuleTime::DateTime NextEmission;
    int Incrp = 1;
    int BoxNumber = 1;
    float BoxVolInic = 0.0f;
    ModuleLagrangian::Movement Movement;
    ModuleLagrangian::Position Position;
    int nParticle = 0;
    int nProperties = 0;
    int NextParticID = 1;
    int VGroup = 0;
    OriginWQM WQM;
    bool TheoricArea = false;
    OriginOil Oil;
    bool DT_EmitGiven = false;
    bool EmissionTimesGiven = false;
    ModuleWaterQuality::WaterQualityInstance* ObjWaterQuality = nullptr;
    ModuleOil::OilObject* ObjOil = nullptr;
    OriginProperty* FirstProperty = nullptr;
    Particle* FirstPartic = nullptr;
    Particle* LastPartic = nullptr;  // the list's tail, so that an emission appends in constant time
    Origin* Next = nullptr;
};

struct InstanceState {
    bool OldOrigins = false;
    bool WQM = false;
    bool Larvae = false;
    bool Wind = false;
    bool ShearVelocity = false;
    bool Oil = false;
    bool T90 = false;
    bool Monitor = false;
    bool AssociateBeachProb = false;
    bool BeachingBox = false;
    bool Statistics = false;
};

struct ParticleFiles {
    std::string ConstructData;
    std::string Initial;
    std::string Final;
    std::string TransientHDF;
    std::string ParticBox;
    std::string MonitorBox;
    std::string BeachingBox;
};

struct MonitorArrays {
    Array1D<double> InstBoxVolume;
    Array2D<double> InstVolumeByOrigin;
    Array1D<double> IntgBoxVolume;
    Array2D<double> IntgVolumeByOrigin;
    Array1D<int> NumberOfCellsPerBox;
    Array2D<int> CellsFromOrigin;
    // The boxes monitored: the box count or the largest box of the 3-D map,
    // whichever is larger, taken at construction.
    int nBoxes = 0;
    std::vector<ModuleTimeSerie::TimeSerieInstance*> MonitorTimeSerie;  // one per box
    std::vector<float> Line;  // one line of a box's series
};

// Work arrays of the grid concentration, the statistics and the output,
// sized at their first use and kept, so that later steps allocate nothing.
struct OutputScratch {
    Array3D<double> GridVolume;           // particle volume of each cell
    tidra::Array4D<float> GridMass;       // particle mass of each cell and property
    tidra::Array4D<float> GridConcentration;  // of one group, over Size x its properties
    std::vector<float> List;              // one quantity of a particle list
    Array2D<float> Thickness;             // the oil thickness of a group
    Array1D<int> GroupParticleCount;      // particles of each group at an instant
};

// The particle grid in metres.
struct ParticleGridArrays {
    Array1D<float> XX;  // along J (metric grid)
    Array1D<float> YY;  // along I
    Array2D<float> XX_IE;  // geographic grid: distances from the first grid line
    Array2D<float> YY_IE;
    // Geographic grid: the span of X over each column's cells, the least
    // west face and the greatest east face.
    Array1D<float> XMinColumn;
    Array1D<float> XMaxColumn;
    Array2D<float> AreaCell;
};

// The neighbours' fields, lent for one construction or step.
struct ExternalViews {
    tidra::Array2DView<const float> Bathymetry;
    tidra::Array1DView<const float> XX;
    tidra::Array1DView<const float> YY;
    tidra::Array2DView<const int> BoundaryPoints2D;
    tidra::Array2DView<const float> WaterColumn;
    tidra::Array3DView<const float> SZZ;
    tidra::Array3DView<const float> DWZ;
    tidra::Array3DView<const double> VolumeZ;
    tidra::Array2DView<const int> KFloor;
    tidra::Array3DView<const int> WaterPoints3D;
    tidra::Array3DView<const int> LandPoints3D;
    tidra::Array3DView<const int> OpenPoints3D;
    tidra::Array3DView<const float> Lupward;
    tidra::Array3DView<const float> Ldownward;
    tidra::Array3DView<const float> MixingLengthX;
    tidra::Array3DView<const float> MixingLengthY;
    tidra::Array3DView<const float> Velocity_U;
    tidra::Array3DView<const float> Velocity_V;
    tidra::Array3DView<const float> Velocity_W;
    tidra::Array2DView<const float> WindX;
    tidra::Array2DView<const float> WindY;
    tidra::Array2DView<const float> SurfaceRadiation;
    tidra::Array2DView<const float> ShearVelocity;
};

struct ExternalLeases;  // what holds the lent views between their taking and their release

struct LagrangianObject {
    tidra::InstanceHeader Header;
    InstanceState State;
    ParticleFiles Files;
    Array1D<ModuleTime::DateTime> OutputTimes;
    int NextOutput = 0;
    int OutputConcType = 1;
    float OutputTimeStart = 0.0f;
    float OutputTimeStep = 0.0f;
    bool OutputON = false;
    bool DT_PARTIC_Given = false;
    bool OUTPUT_TIME_Given = false;
    bool ParticBoxGiven = false;
    bool MonitorBoxGiven = false;
    int nOrigins = 0;
    int nOldOrigins = 0;
    int nGroups = 0;
    Array1D<int> Data1DVGroup;
    Array1D<int> Data2DVGroup;
    Array1D<int> Data3DVGroup;
    Array1D<int> GroupVGroup;
    Array1D<int> GroupIDs;
    Array1D<int> nOriginsGroup;
    int MonitorVGroup = 0;
    float DT_Partic = 0.0f;
    float BeachingLimit = 0.0f;
    float DefaultBeachingProb = 0.0f;
    Array3D<float> BeachingProbability;
    bool OverlayVelocity = false;
    Array3D<float> OverlayU;
    Array3D<float> OverlayV;
    MonitorArrays Monitor;
    OutputScratch Scratch;
    ModuleTime::DateTime NextCompute;
    int GridType = NullInt;  // 1 metric grid lines, 2 geographic grid
    ParticleGridArrays ParticleGrid;
    Origin* FirstOrigin = nullptr;
    Origin* FirstOldOrigin = nullptr;
    ModuleTime::DateTime Now;
    ModuleTime::DateTime BeginTime;
    ModuleTime::DateTime EndTime;
    tidra::Size3D Size;
    tidra::Size3D WorkSize;
    ExternalViews ExternalVar;
    tidra::Array2DView<const float> SpreadingVelocityX;
    tidra::Array2DView<const float> SpreadingVelocityY;
    float FaySpreadingVelocity = 0.0f;
    bool OilBeaching = false;
    float VWaterContent = 0.0f;
    tidra::Array3DView<const float> AssimilationU;
    tidra::Array3DView<const float> AssimilationV;
    ModuleTime::ComputeTime* ObjTime = nullptr;
    ModuleBathymetry::BathymetryInstance* ObjBathymetry = nullptr;
    ModuleHorizontalGrid::HorizontalGridInstance* ObjHorizontalGrid = nullptr;
    ModuleHorizontalMap::HorizontalMapInstance* ObjHorizontalMap = nullptr;
    ModuleGeometry::GeometryInstance* ObjGeometry = nullptr;
    ModuleMap::MapInstance* ObjMap = nullptr;
    ModuleHydrodynamic::HydrodynamicObject* ObjHydrodynamic = nullptr;
    ModuleTurbulence::TurbulenceObject* ObjTurbulence = nullptr;
    ModuleSurface::SurfaceObject* ObjSurface = nullptr;
    ModuleBottom::BottomObject* ObjBottom = nullptr;
    ModuleWaterProperties::WaterPropertiesInstance* ObjWaterProperties = nullptr;
    ModuleHDFOutput::HDFOutputObject* ObjHDF4 = nullptr;
    int ObjHDF5 = 0;
    ModuleEnterData::EnterDataHandle ObjEnterData = nullptr;
    ModuleBoxDif::BoxDifObject* ObjParticBox = nullptr;
    ModuleBoxDif::BoxDifObject* ObjMonitorBox = nullptr;
    ModuleBoxDif::BoxDifObject* ObjBeachingProbBox = nullptr;
    ModuleAssimilation::AssimilationRecord* ObjAssimilation = nullptr;
    ExternalLeases* Leases = nullptr;  // owned by the frame while views are lent
    // Scratch of the oil steps over the horizontal Size, made at their first
    // use: the cells a slick covers and the particle volume per cell.
    Array2D<int> OilCellMarks;
    Array2D<float> OilCellVolume;
};

}  // namespace ModuleLagrangian
