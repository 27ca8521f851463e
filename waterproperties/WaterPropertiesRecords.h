// ModuleWaterProperties: the instance record and the records it holds (the
// properties with their process parameters, the water-quality rates, the
// process couplings), as the module's own routines and its process drivers
// use them, with the routines they share: the lock texts, the property search
// and the construction of the rate list.
#pragma once

#include "waterproperties/WaterProperties.h"

#include "foundation/Arrays.h"
#include "foundation/Instance.h"
#include "foundation/Time.h"
#include "grid/GridTypes.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ModuleEnterData { struct EnterDataInstance; }
namespace ModuleTimeSerie { struct TimeSerieInstance; }
namespace ModuleHDFOutput { struct HDFOutputObject; }
namespace ModuleBoxDif { struct BoxDifObject; }
namespace ModuleHydroIntegration { struct HydroIntegrationInstance; }
namespace ModuleAdvectionDiffusion { struct AdvectionDiffusionObject; }
namespace ModuleFreeVerticalMovement { struct FreeVerticalMovementObject; }
namespace ModuleInterface { struct InterfaceInstance; }

namespace ModuleWaterProperties {

using ModuleTime::DateTime;
using tidra::NullReal;

// The module's undefined integer.
inline constexpr int NullInteger = -9999999;
// Width of names, units, paths and block markers.
inline constexpr std::size_t TextWidth = 128;

// Identity of a property (and of a rate and its two properties).
struct PropertyID {
    int IDNumber = 0;
    std::string Name;
    std::string Description;
    std::string Units;
    float IsCoef = 0.0f;  // a property's dissolved-deposition factor
};

// Transport options of a property.
struct AdvectionDiffusionParameters {
    float DecayTime = 0.0f;
    int BoundaryCondition = 0;
    float SchmidtNumberH = 0.0f;
    float SchmidtCoefV = 0.0f;
    float SchmidtBackgroundV = 0.0f;
    float AdvectionUpDC = 0.0f;
    float AdvectionVImpExp = 0.0f;
    float DiffusionVImpExp = 0.0f;
    float AdvectionHImpExp = 0.0f;
    float DiffusionHImpExp = 0.0f;
    float ImplicitDirection = 0.0f;
    bool NullDif = false;
    bool NumericStability = false;
    tidra::Array3D<float> BoundaryValues;  // fixed open-boundary values (boundary code 6 only)
};

// Settling options of a property.
struct FreeVerticalParameters {
    float WSValue = NullReal;
    float CHS = NullReal;
    float KL = NullReal;
    float KL1 = NullReal;
    float M = NullReal;
    float ML = NullReal;
    float ImpExpAdv = NullReal;
    bool SaltInt = true;
    bool WSConstant = false;
    float SaltIntValue = NullReal;
};

// Arsenic options of a property.
struct ArsenicParameters {
    float Partition = NullReal;
    float Rate = NullReal;
    float Coef = NullReal;
    bool Sal = false;
};

// One property of an instance, in a list linked both ways. A new record is
// the default record: numbers 0, logicals false, texts empty, arrays absent,
// but for the NullReal fields below and SaltInt, which starts true.
struct WaterProperty {
    PropertyID ID;
    bool Variable = false;
    bool Old = false;
    float DTInterval = 0.0f;
    DateTime LastCompute;  // NullReal in every field
    DateTime NextCompute;
    std::string SinksSources;
    bool VerticalMovement = false;
    bool AdvectionDiffusion = false;
    bool Discharges = false;
    bool DischargesTracking = false;
    bool SurfaceFluxes = false;
    bool BottomFluxes = false;
    bool HydroIntegration = false;
    bool DataAssimilation = false;
    bool MinValueOn = false;
    AdvectionDiffusionParameters AdvDiff;
    FreeVerticalParameters FreeVert;
    ArsenicParameters Arsenic;
    std::vector<DateTime> OutTime;
    int NextOutput = 0;
    bool OutputOn = false;
    float DefaultBoundary = NullReal;
    tidra::Array3D<float> BoundaryConcentration;
    // Relaxation time scales: a view lent by the assimilation module during
    // its step, or a view of the record's own field when it reads them itself.
    tidra::Array3DView<const float> AssimilationCoef;
    tidra::Array3D<float> AssimilationCoefField;
    bool SubModelUpdated = false;
    bool TimeInterpolation = false;
    int SubModelKind = 0;
    // The father's fields on the son grid: own storage with time
    // interpolation, otherwise views of BoundaryConcentration.
    tidra::Array3DView<float> NextFatherField;
    tidra::Array3DView<float> PreviousFatherField;
    tidra::Array3D<float> NextFatherStorage;
    tidra::Array3D<float> PreviousFatherStorage;
    DateTime NextFatherTime;
    DateTime PreviousFatherTime;
    float DefaultValue = NullReal;
    bool TimeSerie = false;
    bool BoxTimeSerie = false;
    bool Statistics = false;
    std::string StatisticsFile;
    int StatisticID = 0;  // handle of the property's statistics
    tidra::Array3D<float> Concentration;
    tidra::Array2D<float> Concentration2D;
    WaterProperty* Next = nullptr;
    WaterProperty* Prev = nullptr;
    bool Particulate = false;
    bool SPM = false;
    float MinValue = NullReal;
};

// One water-quality rate between two properties, in a list linked both ways.
struct WqRate {
    PropertyID ID;          // IDNumber: position in the list; Name, Description
    PropertyID FirstProp;   // IDNumber and Name
    PropertyID SecondProp;  // IDNumber and Name
    tidra::Array3D<float> Field;
    WqRate* Next = nullptr;
    WqRate* Prev = nullptr;
};

// How one process is coupled to the instance as a whole.
struct ProcessCoupling {
    DateTime NextCompute;          // NullReal in every field
    float DTInterval = NullReal;   // set for the water quality and arsenic only
    bool Yes = false;              // at least one property uses the process
    int NumberOfProperties = 0;
};

struct ProcessCouplings {
    ProcessCoupling AdvectionDiffusion;
    ProcessCoupling WaterQuality;
    ProcessCoupling Arsenic;
    ProcessCoupling FreeVerticalMovement;
    ProcessCoupling SurfaceFluxes;
    ProcessCoupling BottomFluxes;
    ProcessCoupling Discharges;
    ProcessCoupling DischargesTracking;
    ProcessCoupling HydroIntegration;
    ProcessCoupling DataAssimilation;
    ProcessCoupling MinConcentration;
};

// The time series of one discharge.
struct DischargeTrackingSerie {
    ModuleTimeSerie::TimeSerieInstance* TimeSerieID = nullptr;
    DischargeTrackingSerie* Next = nullptr;
};

// The water properties of one model. A new instance is the initial record:
// everything 0, false, empty or absent but for the -9999999 and NullReal
// fields below. The instance owns its property, rate and tracking lists.
struct WaterPropertiesInstance {
    tidra::InstanceHeader Header;  // Users, Readers, WriteLock, ReadLock
    bool BoxFluxOutput = false;
    tidra::Size3D Size = tidra::UnsetSize3D(NullInteger);
    tidra::Size3D WorkSize = tidra::UnsetSize3D(NullInteger);
    std::string InitialFile;
    std::string FinalFile;
    std::string ResultsFile;
    std::string DataFile;
    std::string BoxesFile;
    ProcessCouplings Coupling;
    DateTime BeginTime;
    DateTime EndTime;
    tidra::Array3D<float> Density;
    float ReferenceDensity = NullReal;
    bool DensityVariable = false;
    DateTime LastDensityCompute;
    int DensityMethod = 0;
    tidra::Array3D<float> SPMField;
    bool SPMOn = false;
    DateTime LastSPMCompute;
    tidra::Array3D<float> ShortWaveRadiation;
    tidra::Array3D<float> ShortWaveExtinction;
    int SWExtinctionType = NullInteger;
    float SWExtinctionCoef = NullReal;
    float SWPercentage = NullReal;
    tidra::Array3D<float> LongWaveRadiation;
    int LWExtinctionType = NullInteger;
    float LWExtinctionCoef = NullReal;
    float LWPercentage = NullReal;
    bool RadiationOn = false;
    ModuleTimeSerie::TimeSerieInstance* ExtinctionTimeSerie = nullptr;
    int SWExtinctionColumn = 0;
    int LWExtinctionColumn = 0;
    float SpecificHeat = NullReal;
    DateTime ActualTime;
    // Views held while the routines that need them run.
    tidra::Array3DView<const float> LayerThickness;
    tidra::Array3DView<const float> LayerInterfaceDepth;
    tidra::Array3DView<const double> VolumeView1;
    tidra::Array3DView<const double> VolumeView4;
    tidra::Array3DView<const double> WaterFluxX;
    tidra::Array3DView<const double> WaterFluxY;
    tidra::Array3DView<const double> DischargeFlow;
    tidra::Array3DView<const int> ComputeFacesU;
    tidra::Array3DView<const int> ComputeFacesV;
    tidra::Array3DView<const int> OpenPoints3D;
    tidra::Array2DView<const int> BoundaryPoints2D;
    tidra::Array3DView<const int> WaterPoints3D;
    tidra::Array2DView<const int> KFloor;
    // Work fields of the heat budget: the surface temperature handed to the
    // surface module and the summed non-solar flux.
    tidra::Array2D<float> SurfaceTemperature;
    tidra::Array2D<float> NonSolarFlux;
    // Work field of the settling: the cohesive sediment at the water points,
    // made at the first settling that needs it and kept for the later steps.
    tidra::Array3D<float> CohesiveCopy;
    // Work field of the transport of a property that takes the point
    // discharges: the new volumes less the water the discharges brought in its
    // interval (made with the discharges).
    tidra::Array3D<double> DischargeVolume;
    WaterProperty* FirstProperty = nullptr;
    WaterProperty* LastProperty = nullptr;
    WqRate* FirstWqRate = nullptr;
    WqRate* LastWqRate = nullptr;
    DischargeTrackingSerie* DischargeTrackingSeries = nullptr;
    // Work of the discharge tracking, kept from step to step: the line of a
    // discharge and the line position of each property (0: not tracked).
    std::vector<float> DischargeTrackingLine;
    std::vector<int> DischargeTrackingColumn;
    // Work of the discharges, kept from step to step: the cells the
    // discharges of the step met in turn, and for each the concentration of
    // every property there before the first of them (property by property).
    std::vector<std::array<int, 3>> DischargeCells;
    std::vector<double> DischargeStartConcentration;
    int PropertiesNumber = NullInteger;
    int WqRatesNumber = NullInteger;
    tidra::Array3D<double> BoxFluxX;
    tidra::Array3D<double> BoxFluxY;
    tidra::Array3D<double> BoxFluxZ;
    tidra::Array3D<double> BoxMass;
    ModuleHDFOutput::HDFOutputObject* ObjHDF = nullptr;
    ModuleTimeSerie::TimeSerieInstance* ObjTimeSerie = nullptr;
    ModuleEnterData::EnterDataInstance* ObjEnterData = nullptr;
    ModuleEnterData::EnterDataInstance* ObjEnterData2 = nullptr;
    // The initial field being read, for the stops that name one of its values:
    // the property and, for a field of a value a cell read from a
    // concentration file, that file, the line of its begin marker and the
    // order of the layers of a cell (UPWARDS_DOWNWARDS).
    struct InitialFieldSource {
        std::string Property;
        std::string File;
        int BeginLine = 0;
        int Direction = 1;
    } FieldSource;
    ModuleBathymetry::BathymetryInstance* ObjBathymetry = nullptr;
    ModuleHorizontalGrid::HorizontalGridInstance* ObjHorizontalGrid = nullptr;
    ModuleGeometry::GeometryInstance* ObjGeometry = nullptr;
    ModuleHorizontalMap::HorizontalMapInstance* ObjHorizontalMap = nullptr;
    ModuleMap::MapInstance* ObjMap = nullptr;
    ModuleHydrodynamic::HydrodynamicObject* ObjHydrodynamic = nullptr;
    ModuleTurbulence::TurbulenceObject* ObjTurbulence = nullptr;
    ModuleTime::ComputeTime* ObjTime = nullptr;
    ModuleAdvectionDiffusion::AdvectionDiffusionObject* ObjAdvectionDiffusion = nullptr;
    ModuleFreeVerticalMovement::FreeVerticalMovementObject* ObjFreeVerticalMovement = nullptr;
    ModuleBottom::BottomObject* ObjBottom = nullptr;
    ModuleInterface::InterfaceInstance* ObjInterface = nullptr;
    ModuleSurface::SurfaceObject* ObjSurface = nullptr;
    ModuleDischarges::DischargesRecord* ObjDischarges = nullptr;
    ModuleBoxDif::BoxDifObject* ObjBoxDif = nullptr;
    ModuleHydroIntegration::HydroIntegrationInstance* ObjHydroIntegration = nullptr;
    ModuleAssimilation::AssimilationRecord* ObjAssimilation = nullptr;

    WaterPropertiesInstance() = default;
    WaterPropertiesInstance(const WaterPropertiesInstance&) = delete;
    WaterPropertiesInstance& operator=(const WaterPropertiesInstance&) = delete;
    // Frees the property, rate and tracking lists with their arrays.
    ~WaterPropertiesInstance();
};

// The lock texts of the module.
const tidra::LockTexts& WaterPropertiesLocks();

// The default of DEFAULTVALUE and DEFAULTBOUNDARY: 11.0 for temperature (1),
// 35.0 for salinity (2), 0.0 for any other identifier.
float DefaultPropertyValue(int IDNumber);

// Finds a property by name (leading blanks moved behind it, then 128
// characters compared, case counting), else by identifier; the first match in
// list order. STAT 0, or 18 with PropertyX null. A name whose property has
// another identifier than the one given stops. No lock taken, no Ready asked.
void Search_Property(WaterPropertiesHandle WaterPropertiesID, WaterProperty*& PropertyX,
                     std::optional<std::string_view> PropertyName = std::nullopt,
                     std::optional<int> IDNumber = std::nullopt, int* STAT = nullptr);

// The rate list from the blocks of the open data file (ObjEnterData) between
// the two markers ("<beginwqrate>", "<endwqrate>" at construction).
void Construct_WqRatesList(WaterPropertiesHandle WaterPropertiesID, std::string_view BlockBegin,
                           std::string_view BlockEnd);
// One rate from the current block: a new record, its identity, then its field.
void Construct_WqRate(WaterPropertiesHandle WaterPropertiesID, WqRate*& NewWqRate);
void Construct_WqRateID(WaterPropertiesHandle WaterPropertiesID, WqRate& NewWqRate);
void Construct_WqRateValues(WaterPropertiesHandle WaterPropertiesID, WqRate& NewWqRate);
// Appends a rate to the list and numbers it by its position.
void Add_WqRate(WaterPropertiesHandle WaterPropertiesID, WqRate* NewWqRate);

// Gives back, while a stop unwinds, the block lock that a block walk of the
// client number holds on the file.
struct BlockLockRelease {
    ModuleEnterData::EnterDataInstance* File;
    const int& ClientNumber;
    ~BlockLockRelease();
};

// The property list from the blocks of the open data file (ObjEnterData)
// between the two markers ("<beginproperty>", "<endproperty>" at construction).
void Construct_PropertyList(WaterPropertiesHandle WaterPropertiesID, std::string_view BlockBegin,
                            std::string_view BlockEnd);
// One property from the current block: identity, initial field, evolution
// options, output options, in this order.
void Construct_Property(WaterPropertiesHandle WaterPropertiesID, WaterProperty*& NewProperty);
void Construct_ID(WaterPropertiesHandle WaterPropertiesID, WaterProperty& NewProperty);
void Construct_Evolution(WaterPropertiesHandle WaterPropertiesID, WaterProperty& NewProperty);
void Construct_OutPut(WaterPropertiesHandle WaterPropertiesID, WaterProperty& NewProperty);
// The process parameters of the current block.
void Read_Advec_Difus_Parameters(WaterPropertiesHandle WaterPropertiesID, WaterProperty& NewProperty);
void Read_FreeVert_Parameters(WaterPropertiesHandle WaterPropertiesID, WaterProperty& NewProperty);
void Read_Arsenic_Parameters(WaterPropertiesHandle WaterPropertiesID, WaterProperty& NewProperty);
// The source field and relaxation coefficients of assimilation, from the
// current block and the files it names.
void ConstructDataAssimilation(WaterPropertiesHandle WaterPropertiesID, WaterProperty& NewProperty);

// The initial field of a property (after its identity) and the parts of it.
void Construct_PropertyValues(WaterPropertiesHandle WaterPropertiesID, WaterProperty& NewProperty);
// Fills Field by the method (first 8 characters significant) over the water
// cells of the held WaterPoints3D.
void Read_New_Concentration(WaterPropertiesHandle WaterPropertiesID, tidra::Array3D<float>& Field,
                            std::string_view Method, float DefaultValue);
// Nulls land cells and repairs negative water cells; a repair writes the
// property's ".new" file and stops.
void CheckFieldConsistence(WaterPropertiesHandle WaterPropertiesID, WaterProperty& NewProperty);
// The field and boundary values of the property from the continuation file.
void ReadOldConcBoundariesHDF(WaterPropertiesHandle WaterPropertiesID, WaterProperty& NewProperty);
// Gives up, quietly and in the reverse order of their taking, every hold an
// instance still has (the data files, its series, statistics and results
// file, the sub-modules and the model's objects) and frees it; the handle is
// cleared. What a construction that stops leaves behind goes this way.
void DiscardWaterProperties(WaterPropertiesHandle& WaterPropertiesID) noexcept;

// The results file ResultsFile (HDF4) created into ObjHDF with the grid, and
// the property time series (extension "srw") of the properties that ask for
// them, at the series locations of the data file. Stop on failure.
void Open_HDF_OutPut_File(WaterPropertiesHandle WaterPropertiesID);
void Construct_Time_Serie(WaterPropertiesHandle WaterPropertiesID);

// The first steps of construction: the bounds from the geometry, the marks of
// the fields not yet made, and the four file names of the run's file list
// (the data file; the results, final and initial HDF files). Stop on failure.
void Construct_GlobalVariables(WaterPropertiesHandle WaterPropertiesID);
void Read_WaterProperties_Files_Name(WaterPropertiesHandle WaterPropertiesID);
// Counts the properties of each process and starts the sub-modules that the
// used processes need (transport, water-quality interface, settling,
// discharges with their tracking, assimilation); each used process acts from
// ActualTime. The particle module's instance gives no DischargesID. Stops on failure.
void Construct_Sub_Modules(WaterPropertiesHandle WaterPropertiesID,
                           ModuleAssimilation::AssimilationRecord*& AssimilationID,
                           ModuleDischarges::DischargesRecord** DischargesID = nullptr);

// The derived fields, set up in this order from the open data file
// (ObjEnterData) at ActualTime: the density (first computed when salinity and
// temperature both exist), the suspended matter (only when a property counts
// in it), the top radiation with its extinction options (only when the
// surface heat flux or the water-quality phytoplankton needs it), and the
// specific heat. Each stops on failure.
void ConstructDensity(WaterPropertiesHandle& WaterPropertiesID);
void ConstructSPM(WaterPropertiesHandle& WaterPropertiesID);
void ConstructTopRadiation(WaterPropertiesHandle& WaterPropertiesID);
void ConstructSpecificHeat(WaterPropertiesHandle& WaterPropertiesID);
// Whether the short- and long-wave fractions make up the whole radiation:
// their whole percentages (truncated) add up to 100, or the two add up to 1
// within 0.001.
bool PercentagesAddUp(float SWPercentage, float LWPercentage);

// The box-flux output from the box keywords of the open data file: without
// BOXFLUXES it is off; else the box object is started with the names of the
// properties that ask for box series and of every rate, and the four flux
// arrays are made (0.0). Stops on failure.
void StartOutputBoxFluxes(WaterPropertiesHandle WaterPropertiesID);
// One time series per discharge of ObjDischarges, in discharge order, named
// I_J_K after its cell (a name already given gets "_" and the discharge
// number), with the flow and the tracked properties as columns.
void Construct_Discharges_Tracking(WaterPropertiesHandle WaterPropertiesID);

// The final-state file FinalFile (HDF4, replaced when it exists): per
// property a group of its name, class "Scalar", with its concentration
// ("Field") and boundary concentration ("Boundary") over Size. Stops when a
// step of the writing fails, the close included.
void Write_Final_WaterProperties_HDF(WaterPropertiesHandle WaterPropertiesID);
// Free the derived fields (the radiation also gives back its extinction series).
void KillDensity(WaterPropertiesHandle WaterPropertiesID);
void KillSPM(WaterPropertiesHandle WaterPropertiesID);
void KillTopRadiation(WaterPropertiesHandle WaterPropertiesID);

}  // namespace ModuleWaterProperties
