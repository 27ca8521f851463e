// ModuleSedimentProperties: dissolved and particulate properties of the
// sediment bed under the water column. This header holds the instance record
// with the records it owns, the status and the four locks, and the readers of
// the parameter and initial fields: the 2-D and 3-D characteristics (from a
// constant, boxes, a field file, layers, or the initial-state file of an
// earlier run), the initial concentrations of a property, their consistency
// with the water points and the concentrations of the initial-state file.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/EnterDataErrors.h"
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
#include "sediments/Characteristics.h"
#include "time/TimeSerie.h"
#include "transport/BoxDif.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ModuleAdvectionDiffusion { struct AdvectionDiffusionObject; }
namespace ModuleInterface { struct InterfaceInstance; }
namespace ModuleSedimentHydrodynamic { struct SedimentHydrodynamicObject; }

namespace ModuleSedimentProperties {

using ModuleTime::DateTime;
using tidra::Array1D;
using tidra::Array2DView;
using tidra::Array3D;
using tidra::Array3DView;
using tidra::Characteristic2D;
using tidra::Characteristic3D;
using tidra::Size3D;

// Width of names, units and file names.
inline constexpr std::size_t TextLength = 128;
// Status of a property look-up that finds nothing.
inline constexpr int NOT_FOUND_ERR_ = 18;
// The module's undefined integer: the bounds and the list counts of a new instance.
inline constexpr int NullInteger = -9999999;

// Initialisation methods of a field.
inline constexpr int ConstantMethod = 1;
inline constexpr int BoxesMethod = 2;
inline constexpr int FileMethod = 3;
inline constexpr int LayersMethod = 4;

// The properties that use one process.
struct ProcessCoupling {
    DateTime NextCompute;  // -9.9e15 in every field until set
    float DT = tidra::NullReal;
    bool On = false;
    int Number = 0;
};

// Identity of a property.
struct PropertyID {
    int IDNumber = 0;
    std::string Name;
    std::string Description;
    std::string Units;
};

// Options of a property's advection-diffusion step, in the order the step
// takes them. The implicit-explicit weights are 1.0 for explicit, 0.0 for
// implicit.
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
};

// One sediment property, a node of the instance's property list. Arrays span
// the instance's Size (2-D ones its rows and columns) once allocated.
struct SedimentProperty {
    PropertyID ID;
    bool Variable = false;  // some process changes the property in time
    bool Old = false;       // the initial field comes from the initial-state file
    float DTInterval = 0.0f;
    DateTime LastCompute;  // -9.9e15 in every field until set
    DateTime NextCompute;
    bool Partition = false;
    bool SQM = false;
    bool NoSinksSources = true;
    bool AdvectionDiffusion = false;
    bool Bioturbation = false;
    bool SedInterface = false;
    bool DataAssimilation = false;
    bool MinConcentration = false;  // MIN_VALUE was given
    float MolDiffusivity = 0.0f;
    float BioDiffusivity = 0.0f;
    AdvectionDiffusionParameters AdvDiffParameters;
    bool VariablePartition = false;
    Characteristic3D NU;
    Characteristic3D BE;
    Characteristic3D KS;
    Characteristic3D Fraction;
    float PartitionRate = tidra::NullReal;
    std::string PartitionCouple;
    Array1D<DateTime> OutTime;
    int NextOutPut = 0;
    bool OutputHDF = false;
    float DefaultBoundary = tidra::NullReal;
    Array3D<float> BoundaryConcentration;
    bool ImposedBoundaryDefined = false;
    float DefaultValue = tidra::NullReal;
    bool TimeSerie = false;
    bool BoxTimeSerie = false;
    Array3D<float> Concentration;
    Array3D<float> DiffusivityV;
    Array3D<float> TurbulentDiffusivityH;
    Array3D<float> TurbulentDiffusivityV;
    tidra::Array2D<double> DiffusiveFlux;
    tidra::Array2D<double> AdvectiveFlux;
    Array3D<float> DiffusivityH;
    Characteristic2D DiffRate;
    SedimentProperty* Next = nullptr;
    SedimentProperty* Prev = nullptr;
    float MinValue = tidra::NullReal;
    bool Particulate = false;
};

// One rate between two properties, a node of the instance's rate list.
struct SedimentRate {
    PropertyID ID;          // the rate's name and description
    PropertyID FirstProp;   // name and identifier of the first property
    PropertyID SecondProp;  // name and identifier of the second property
    Array3D<float> Field;   // the flux between the two, over Size
    SedimentRate* Next = nullptr;
    SedimentRate* Prev = nullptr;
};

struct SedimentPropertiesObject {
    tidra::InstanceHeader Header;  // Users, Readers, WriteLock, ReadLock
    bool BoxFluxesOn = false;
    bool BoxTimeSerie = false;  // some property is integrated per box
    Size3D Size = tidra::UnsetSize3D(NullInteger);
    Size3D WorkSize = tidra::UnsetSize3D(NullInteger);
    std::string InitialFile;
    std::string FinalFile;
    std::string ResultsFile;
    std::string DataFile;
    std::string BoxFluxesFileName;
    std::string SedimentDomainFile;
    std::string TopographyFile;
    ProcessCoupling AdvectionDiffusionCoupling;
    ProcessCoupling SQMCoupling;
    ProcessCoupling PartitionCoupling;
    ProcessCoupling SedInterfaceCoupling;
    ProcessCoupling DataAssimilationCoupling;
    ProcessCoupling MinConcentrationCoupling;
    DateTime BeginTime;
    DateTime EndTime;
    DateTime NextSedimentHydrodynamicTime;
    DateTime ActualTime;
    // Views lent by the geometry and the maps while a step (or the reading of a
    // property's values) runs; empty otherwise.
    ModuleGeometry::View3DReal4 SZZ;
    ModuleGeometry::View3DReal4 DWZ;
    ModuleMap::MapView OpenPoints3D;
    ModuleHorizontalMap::MapView BoundaryPoints2D;
    ModuleMap::MapView WaterPoints3D;
    ModuleGeometry::View2DInt KFloorZ;
    Array1D<std::string> WaterPropertyNames;
    Array1D<int> WaterPropertyIDs;
    int WaterPropertiesNumber = 0;
    Array2DView<const float> ConsolidationMassFlux;
    // The caller's arrays of a boundary step.
    Array2DView<const float> WaterConcentration;
    Array2DView<const float> ShearStress;
    Array2DView<const int> ExchangePointsA;
    Array2DView<const int> ExchangePointsB;
    Array2DView<const double> InterfaceWaterFlux;
    SedimentProperty* FirstProperty = nullptr;
    SedimentProperty* LastProperty = nullptr;
    SedimentRate* FirstSedimentRate = nullptr;
    SedimentRate* LastSedimentRate = nullptr;
    Characteristic3D DryDensity;
    Characteristic3D DisperTrans;
    Characteristic3D DisperLongi;
    float CriticalShearStress = 0.0f;
    bool OpenLowerBoundary = false;
    float SedimentDT = 0.0f;
    int PropertiesNumber = NullInteger;
    int SedimentRatesNumber = NullInteger;
    Array3D<double> BoxFluxX;
    Array3D<double> BoxFluxY;
    Array3D<double> BoxFluxZ;
    Array3D<double> CellMass;
    // The transport step's vertical water fluxes: the front end's, copied,
    // with no flow through the top of a water column (made at the first
    // transport step).
    Array3D<double> WaterFluxZ;
    // No flow at all, the water fluxes of a mixing step (made at the first one).
    Array3D<double> ZeroFluxes;
    ModuleHDFOutput::HDFOutputHandle ObjHDF = nullptr;
    ModuleTimeSerie::TimeSerieHandle ObjTimeSerie = nullptr;
    ModuleEnterData::EnterDataHandle ObjEnterData = nullptr;
    ModuleBathymetry::BathymetryHandle ObjBathymetry = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle ObjHorizontalGrid = nullptr;
    ModuleGeometry::GeometryHandle ObjGeometry = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle ObjHorizontalMap = nullptr;
    ModuleMap::MapHandle ObjMap = nullptr;
    ModuleTime::ComputeTimeHandle ObjTime = nullptr;
    ModuleAdvectionDiffusion::AdvectionDiffusionObject* ObjAdvectionDiffusion = nullptr;
    ModuleBoxDif::BoxDifHandle ObjBoxDif = nullptr;
    ModuleSedimentHydrodynamic::SedimentHydrodynamicObject* ObjSedimentHydrodynamic = nullptr;
    ModuleInterface::InterfaceInstance* ObjInterface = nullptr;

    SedimentPropertiesObject() = default;
    SedimentPropertiesObject(const SedimentPropertiesObject&) = delete;
    SedimentPropertiesObject& operator=(const SedimentPropertiesObject&) = delete;
    // The instance owns its property and rate records.
    ~SedimentPropertiesObject();
};
using SedimentPropertiesHandle = SedimentPropertiesObject*;

// ---------------------------------------------------------------------------
// Status and locks: a refusal writes an empty line and its explaining line,
// then stops.
const tidra::LockTexts& SedimentPropertiesLocks();
// 1 for no instance, 7 read-locked, 8 write-locked, 9 idle, -99 both flags set.
void Ready(SedimentPropertiesHandle ObjSedimentProperties, int& ready);
void Write_Lock(SedimentPropertiesHandle ObjSedimentProperties);
void Write_Unlock(SedimentPropertiesHandle ObjSedimentProperties);
void Read_Lock(SedimentPropertiesHandle ObjSedimentProperties);
void Read_Unlock(SedimentPropertiesHandle ObjSedimentProperties);

// ---------------------------------------------------------------------------
// Fields, read while the data file is open under ObjEnterData. Keywords are
// Prefix + "_" + a fixed word, looked up with the caller's search type. Cells
// that no rule sets hold -9.9e15. Every failure stops.

// A 2-D field over the rows and columns of Size: DEFAULTVALUE, OLD and, for a
// new field, INITIALIZATION_METHOD ("CONSTANT", "BOXES" or "FILE").
void Construct_2D_Characteristics(SedimentPropertiesObject& Me, Characteristic2D& Characteristic,
                                  std::string_view Name, std::string_view Prefix, std::string_view SecondName,
                                  int SearchType, float DefaultValue);
// New values of a 2-D field by method over the rows and columns of WorkSize.
// FILENAME and BOXES_PROP are looked up with SearchType first and in the whole
// file when absent there; Found receives the count of each look-up.
void Read_New_Properties_2D(SedimentPropertiesObject& Me, Characteristic2D& Characteristic, int Method,
                            std::string_view Prefix, int& Found, int SearchType = ModuleEnterData::FromFile);
// The data set SecondName of the group Name of InitialFile over the rows and
// columns of WorkSize.
void read_Old_Properties_2D(SedimentPropertiesObject& Me, Characteristic2D& Characteristic, std::string_view Name,
                            std::string_view SecondName);

// A 3-D field over Size: DEFAULTVALUE, OLD and, for a new field,
// INITIALIZATION_METHOD ("CONSTANT", "BOXES", "FILE" or "LAYERS").
void Construct_3D_Characteristics(SedimentPropertiesObject& Me, Characteristic3D& Characteristic,
                                  std::string_view Name, std::string_view Prefix, std::string_view ElementName,
                                  int SearchType, float DefaultValue);
// The data set ElementName of the group Name of InitialFile over WorkSize.
void read_Old_Properties_3D(SedimentPropertiesObject& Me, Characteristic3D& Characteristic, std::string_view Name,
                            std::string_view ElementName);
// The default at the water points of Size (the fill elsewhere), then the
// method's values over WorkSize.
void Read_New_Properties_3D(SedimentPropertiesObject& Me, Array3D<float>& Field, int Method, float DefaultValue,
                            int SearchType, std::string_view Prefix, int& Found);

// The initial concentrations of a property from its block: the default at the
// water points of Size (after the view WaterPoints3D, which the caller holds),
// then "BOXES", "FILE" or "LAYERS"; any other word keeps the default.
void Read_New_Concentration(SedimentPropertiesObject& Me, Array3D<float>& Concentration,
                            std::string_view InitializationMethod, float DefaultValue, int& Flag);
// Land cells of WorkSize get -9.9e15; a water point below 0 takes the first
// value of 0 or more above it in its column, else the mean of its usable
// horizontal neighbours. A field so repaired is written to "<name>.new" and
// the program stops.
void CheckFieldConsistence(SedimentPropertiesObject& Me, SedimentProperty& Property);
// The property's concentrations over Size from the data set "Field" of the
// group named after the property in InitialFile.
void ReadOldConcBoundariesHDF(SedimentPropertiesObject& Me, SedimentProperty& Property);
// ---------------------------------------------------------------------------
// The property and rate lists, built from the blocks of the open data file
// (ObjEnterData) while the instance's Size, WorkSize, SedimentDT, ActualTime,
// EndTime and grid handles are set. Every failure stops.

// One property per block between the two markers ("<beginsedimentproperty>"
// and "<endsedimentproperty>" at construction), appended in file order.
void Construct_PropertyList(SedimentPropertiesObject& Me, std::string_view BlockBegin, std::string_view BlockEnd);
// A new record from the current block: identity, state, values, evolution
// and output options. It is not yet in the list.
void Construct_Property(SedimentPropertiesObject& Me, SedimentProperty*& NewProperty);
// NAME (a name of the global property list), UNITS and DESCRIPTION.
void Construct_ID(SedimentPropertiesObject& Me, SedimentProperty& NewProperty);
// Appends at the tail; the first append sets the count to 1.
void Add_Property(SedimentPropertiesObject& Me, SedimentProperty* NewProperty);

// PARTICULATE, checked against the properties that may be particulate.
void Construct_State(SedimentPropertiesObject& Me, SedimentProperty& NewProperty);
// 11.0 for temperature, 35.0 for salinity, 0.0 for any other property.
float SedimentPropertyCodeConstant(const SedimentProperty& Property);
// Default, boundary and minimum values, the concentrations (new or from the
// initial-state file) and the boundary values.
void Construct_PropertyValues(SedimentPropertiesObject& Me, SedimentProperty& NewProperty);
// The process switches, their parameters and the property's time step.
void Construct_Evolution(SedimentPropertiesObject& Me, SedimentProperty& NewProperty);
// The transport options of the property's block.
void Read_Advec_Difus_Parameters(SedimentPropertiesObject& Me, SedimentProperty& NewProperty);
// The diffusivity and exchange-flux arrays (zero) and the field DiffRate.
void Construct_Diffusivity(SedimentPropertiesObject& Me, SedimentProperty& NewProperty);
// The partition fraction, the isotherm fields when it is variable, the rate
// and the partner's name.
void Read_Partition_Parameters(SedimentPropertiesObject& Me, SedimentProperty& NewProperty);
// OUTPUT_TIME, TIME_SERIE and BOX_TIME_SERIE.
void Construct_OutPut(SedimentPropertiesObject& Me, SedimentProperty& NewProperty);
// Stops unless the property's name is among WaterPropertyNames.
void Check_SedInterface(SedimentPropertiesObject& Me, SedimentProperty& Property);

// One rate per block between the two markers ("<beginsedimentrate>" and
// "<endsedimentrate>" at construction), appended in file order; each names
// two properties of the property list.
void Construct_SedimentRateList(SedimentPropertiesObject& Me, std::string_view BlockBegin, std::string_view BlockEnd);
void Construct_SedimentRate(SedimentPropertiesObject& Me, SedimentRate*& NewSedimentRate);
// FIRSTPROP, SECONDPROP, DESCRIPTION and NAME.
void Construct_SedimentRateID(SedimentPropertiesObject& Me, SedimentRate& NewSedimentRate);
// Field over Size, every element -9.9e15.
void Construct_SedimentRateValues(SedimentPropertiesObject& Me, SedimentRate& NewSedimentRate);
void Add_SedimentRate(SedimentPropertiesObject& Me, SedimentRate* NewSedimentRate);

// ---------------------------------------------------------------------------
// Construction.

// Joins the instance behind SedimentPropertiesID (one holder more, nothing
// read), or builds one: joins the clock, reads the files of the file-name
// list, builds the bed's own bathymetry (TOPOGRAPHY), horizontal map,
// geometry (SEDIMENT_DOMAIN) and map, joins the horizontal grid (built and
// handed back when HorizontalGridID names none; it must span the bed's
// bathymetry), starts the sediment hydrodynamics, reads the global options
// and fields, the lists and the outputs, and starts the sub-models. The water
// names are kept cut or padded to 128. STAT 0; every failure stops, giving up
// what was built.
void Construct_SedimentProperties(SedimentPropertiesHandle& SedimentPropertiesID, SedimentPropertiesHandle& HolderID,
                                  ModuleTime::ComputeTimeHandle TimeID,
                                  ModuleHorizontalGrid::HorizontalGridHandle& HorizontalGridID,
                                  std::span<const std::string> WaterPropertyNames,
                                  std::span<const int> WaterPropertyIDs, int WaterPropertiesNumber,
                                  tidra::Array2DView<const float> FlufMassInitial, int* STAT = nullptr);
// Releases what a record holds and deletes it, whatever its state (a
// construction that stops).
void Discard(SedimentPropertiesHandle& ObjSedimentProperties) noexcept;

// One holder less; the last one destroys the instance: it closes the result
// file, releases the grid objects, the clock, the sediment hydrodynamics and
// the box output, writes FinalFile, releases the time series, the transport
// and the sediment-quality interface, and frees the record. STAT 0, 1 for no
// instance, 12 for no users. A failed release stops.
void KillSedimentProperties(SedimentPropertiesHandle& ObjSedimentProperties, int* STAT = nullptr);
// NewObj names the instance, which gets one holder more (no check).
void AssociateAppSedProperties(SedimentPropertiesHandle ObjSedimentProperties, SedimentPropertiesHandle& NewObj);
// One holder less, the handle cleared; fewer than none stops.
void DeassociateAppSedProperties(SedimentPropertiesHandle& ObjSedimentProperties);
// At each property with HDF output whose next output time has come: the
// cell-centre depths and the instant record (once per call, under the first
// such property's instant number), then its concentrations; its next output
// is then the following one. Every failure stops.
void OutPut_Results_HDF(SedimentPropertiesHandle ObjSedimentProperties);
// Hands the concentrations of each property with TIME_SERIE on, in list
// order, to ObjTimeSerie. A refusal stops.
void OutPut_TimeSeries(SedimentPropertiesHandle ObjSedimentProperties);
// FinalFile: per property a group of its name with the data set "Field" of
// its concentrations over Size. A file that cannot be created, a refused or
// failed write and a failed close stop.
void Write_Final_SedProperties_HDF(SedimentPropertiesObject& Me);
// Test hook: the next call named here reports a failure: of the final-file
// writer "SetHDFOutputParameters", "HDFWriteScalar3D", "HDFCloseFile"; of the
// result instants "GetLayerThickness", "GetFaceDepth", "DepthParameters",
// "DepthWrite", "DepthFree", "InstantParameters", "InstantWrite",
// "PropertyParameters", "PropertyWrite", "UngetLayerThickness",
// "UngetFaceDepth".
void FailNextOutputCall(std::string_view Call);

// ---------------------------------------------------------------------------
// Files and output set-up at construction. Every failure stops.

// DataFile (SED_DAT), ResultsFile (SED_HDF, else built from the root name,
// EndTime and "bot"), FinalFile (SED_FIN, else "bof") and InitialFile
// (SED_INI; a missing key is only logged) from the file-name list.
void ReadSedimentPropertiesFilesName(SedimentPropertiesObject& Me);
// With BOXFLUXES in the open data file: checks the box file, starts the box
// instance with the names "Sed_<name>" of the properties integrated per box
// and allocates the four box-flux work fields over Size. Without it the
// output is off, whatever the properties ask.
void StartOutputBoxFluxes(SedimentPropertiesObject& Me);
// Creates ResultsFile into ObjHDF and writes the grid of WorkSize into it,
// with the 3-D positions of its layers.
void Open_HDF_OutPut_File(SedimentPropertiesObject& Me);
// With some property's TIME_SERIE on: the series of the data file's locations,
// one column per such property (its name left-adjusted), in files "srd".
void Construct_Time_Serie(SedimentPropertiesObject& Me);
// Counts the properties of each process in list order, starts the transport
// and the sediment-quality interface when some property uses them (their
// NextCompute := ActualTime) and checks each partition pair from its
// dissolved member: same time step, same rate and, unless both follow the
// isotherm, fractions adding up to 1 within 0.001.
void Construct_Sub_Modules(SedimentPropertiesObject& Me);

// ---------------------------------------------------------------------------
// Look-ups in the property list (no lock taken, no Ready asked).

// The first property whose name (left-adjusted, compared blank-padded, case
// counting) or, without a name, whose identifier matches; with neither the
// first of the list. STAT 0, or 18 with PropertyX null. A property found by
// name whose identifier is not the one also given stops.
void Search_Property(SedimentPropertiesHandle ObjSedimentProperties, SedimentProperty*& PropertyX,
                     std::optional<std::string_view> PropertyName = std::nullopt,
                     std::optional<int> IDNumber = std::nullopt, int* STAT = nullptr);
// True for the identifiers of the properties that may be particulate.
bool Check_Particulate_Property(int IDNumber);
// With a variable model time step the property's step becomes SedimentDT. A
// clock that does not answer is a fatal report.
void TimeStepActualization(SedimentPropertiesHandle ObjSedimentProperties, SedimentProperty& PropertyX);

// ---------------------------------------------------------------------------
// Processes.

// Once the property is due: the dissolved fraction of PropertyX and the
// particulate fraction of its couple in every water cell, from the
// Langmuir-Freundlich isotherm KS, NU, BE (equal in both) and the cell's
// water and dry volumes. A concentration of 0 gives both fractions 0; a cell
// where the formulas would divide by zero, or a negative concentration would
// take a fractional power, keeps its fractions. Every failure stops.
void Variable_Partition(SedimentPropertiesHandle ObjSedimentProperties, SedimentProperty& PropertyX);
// Once the (dissolved) property is due, after refreshing the fractions when
// they follow the isotherm: the implicit exchange with its couple over the
// property's step at its PartitionRate, towards the split of the two
// fractions, keeping the pair's mass c Vw + p Vd rho in each water cell. A
// cell without volume or dry density keeps its values. Every failure stops.
void Sediment_PartitionProcesses(SedimentPropertiesHandle ObjSedimentProperties, SedimentProperty& PropertyX);
// In each open cell: diffusivity = MolDiffusivity times the column's
// diffusion factor, plus the mechanical dispersion. Every failure stops.
void Modify_Diffusivity(SedimentPropertiesHandle ObjSedimentProperties, SedimentProperty& PropertyX);
// The mechanical dispersion of each open cell (OpenPoints3D, which the caller
// holds) from the water velocities through open faces and the two
// dispersivities. Every failure stops.
void Modify_Turbulence(SedimentPropertiesHandle ObjSedimentProperties, SedimentProperty& PropertyX);
// A variable property that is due moves its compute times one interval on.
void ActualizePropertyComputeTime(SedimentPropertiesHandle ObjSedimentProperties, SedimentProperty& PropertyX);
// Adds to the top cell of each column whose top is water the column's
// consolidation mass (ConsolidationMassFlux, which the caller set, times the
// cell's area) over that cell's dry volume; a top cell without dry volume
// keeps its value. Every failure stops.
void AddConsolidationMass(SedimentPropertiesHandle ObjSedimentProperties, SedimentProperty& PropertyX);

// ---------------------------------------------------------------------------
// Steps a host model drives. On an idle instance each takes the write lock,
// sets ActualTime from the clock and does its work with STAT 0; otherwise
// STAT is the Ready answer and nothing is done. Arrays of the caller are
// bound to the instance only for the call. Every failure stops.

// The due processes of the property named: diffusivities for a transported
// property; for a particulate one the consolidation mass (ConsolidationFlux,
// per unit area) and its box integration; for a dissolved one transport and
// partition; then the sediment-quality coupling. ActualTime ends null.
void SedimentProperties_Evolution(SedimentPropertiesHandle ObjSedimentProperties, std::string_view PropertyName,
                                  Array2DView<const float> ConsolidationFlux, int* STAT = nullptr);
// The property's step follows a variable model step and its compute times
// move one interval on when due. ActualTime ends null.
void ActualizeSedimentEvolution(SedimentPropertiesHandle ObjSedimentProperties, std::string_view PropertyName,
                                int* STAT = nullptr);
// The result instants due, then the time series when the instance has them.
// ActualTime ends null.
void SedimentPropertiesOutput(SedimentPropertiesHandle ObjSedimentProperties, int* STAT = nullptr);
// When due, one step of the sediment hydrodynamics with the fields given
// (passed on in the front end's order); DT receives its time step, cut short
// to end at EndTime under a variable clock step. Not due, DT is left.
void ComputeSedimentHydrodynamic(SedimentPropertiesHandle ObjSedimentProperties, float& DT,
                                 Array2DView<const float> FlufMass, Array2DView<const float>& ConsolidatedMass,
                                 Array2DView<const float> WaterLayer, Array2DView<const double>& TopWaterFlux,
                                 Array2DView<const float> AtmosphereFlux, Array2DView<const int> WaterColumnPoints,
                                 Array2DView<const int> Auxiliary, bool AtmosphereFluxOn, int* STAT = nullptr);
// The exchange of a due dissolved property with the water above (and,
// with OPENLOWERBOUNDARY, through the bottom of the column). DiffusiveFlux and
// AdvectiveFlux then show the property's own flux fields.
void SedimentBoundariesProcesses(SedimentPropertiesHandle ObjSedimentProperties, std::string_view PropertyName,
                                 Array2DView<const float> WaterConcentration, Array2DView<const double>& DiffusiveFlux,
                                 Array2DView<const double>& AdvectiveFlux, Array2DView<const float> ShearStress,
                                 Array2DView<const int> ExchangePointsA, Array2DView<const int> ExchangePointsB,
                                 Array2DView<const double> InterfaceWaterFlux, int* STAT = nullptr);
// The top layer's exchange under the instance's bound arrays: a diffusive
// flux scaled by the shear stress and an advective one carried by the
// interface water flux. A cell without area or previous water volume keeps
// its values.
void SedimentUpperBoundaryProcesses(SedimentPropertiesObject& Me, SedimentProperty& PropertyX,
                                    Array2DView<const double>& DiffusiveFlux, Array2DView<const double>& AdvectiveFlux);
// The bottom layer loses what the pore water leaving the column carries;
// without a bottom water flux (none is lent under the consolidation) nothing
// changes.
void SedimentLowerBoundaryProcesses(SedimentPropertiesObject& Me, SedimentProperty& PropertyX);

// The sediment-quality model: hand-over of the property when the model is
// due (the last property with the water percentage); at the last property
// the take-back of every due SQM property and each rate's flux field, kept
// in its own Field and integrated per box.
void SQM_Processes(SedimentPropertiesHandle ObjSedimentProperties, SedimentProperty& PropertyX, bool LastProperty);
// The mass per cell of a particulate property (over its dry mass) handed to
// the box instance, and its box output at its output instant.
void IntegrateParticulateMass(SedimentPropertiesHandle ObjSedimentProperties, SedimentProperty& PropertyX);
// One transport step of a dissolved property with the pore-water flow, no
// flow through the top of a water column; box fluxes and output when both
// box switches are on.
void Advection_Diffusion_Processes(SedimentPropertiesHandle ObjSedimentProperties, SedimentProperty& PropertyX);
// One diffusion-only step over the dry-sediment volumes with the property's
// boundary field.
void Bioturbation_Processes(SedimentPropertiesHandle ObjSedimentProperties, SedimentProperty& PropertyX);

// ---------------------------------------------------------------------------
// Queries. On an idle or read-locked instance each hands out its answer with
// STAT 0; otherwise STAT is the Ready code and nothing is handed out.

// Whether the handle names an instance and which lock flags it holds; no lock.
void GetSedimentPropertiesStatus(SedimentPropertiesHandle ObjSedimentProperties, bool* Exists = nullptr,
                                 bool* ReadLocked = nullptr, bool* WriteLocked = nullptr);
void GetSedimentPropertiesNumber(SedimentPropertiesHandle ObjSedimentProperties, int& Number, int* STAT = nullptr);
// Lends the concentrations of the property of that identifier and hands out
// WorkSize KUB; the read lock stays until UngetSedimentProperties. A missing
// property gives STAT 18, lends nothing and keeps no lock.
void GetSedimentConcentration(SedimentPropertiesHandle ObjSedimentProperties, Array3DView<const float>& Concentration,
                              int PropertyXIDNumber, int& KUB, int* STAT = nullptr);
// Points at the instance's time step, which it follows.
void GetSedimentPropertiesDT(SedimentPropertiesHandle ObjSedimentProperties, const float*& SedimentDT,
                             int* STAT = nullptr);
// The time step of the property of that name; a missing property stops.
void GetSedPropertyDT(SedimentPropertiesHandle ObjSedimentProperties, std::string_view PropertyName, float& PropertyDT,
                      int* STAT = nullptr);
// Only on a read-locked instance: clears the view and gives back one read lock.
void UngetSedimentProperties(SedimentPropertiesHandle ObjSedimentProperties, Array3DView<const float>& Array,
                             int* STAT = nullptr);
// False as well when the instance is not ready.
bool SedimentPropertyExists(SedimentPropertiesHandle ObjSedimentProperties, std::string_view PropertyName,
                            int* STAT = nullptr);

}  // namespace ModuleSedimentProperties
