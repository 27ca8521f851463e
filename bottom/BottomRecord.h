// ModuleBottom: the records of a bottom instance: the instance itself, its
// 2-D characteristic fields, its bottom properties, its two rate lists and its
// benthic model. Fields keep the names the rest of the module uses; the record
// is created with every field at its initial value.
#pragma once

#include "bottom/Bottom.h"

#include "foundation/Allocate.h"
#include "foundation/Arrays.h"
#include "foundation/Instance.h"
#include "foundation/Time.h"
#include "grid/GridTypes.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ModuleBathymetry { struct BathymetryInstance; }
namespace ModuleBoxDif { struct BoxDifObject; }
namespace ModuleEnterData { struct EnterDataInstance; }
namespace ModuleHDFOutput { struct HDFOutputObject; }
namespace ModuleTimeSerie { struct TimeSerieInstance; }

namespace ModuleBottom {

using tidra::Array1D;
using tidra::Array2D;
using tidra::Array3D;
using tidra::Size3D;
using ModuleTime::DateTime;

// Marker of an index bound or a count that nothing set.
inline constexpr int NullBound = -9999999;
// Width of the record's names and paths.
inline constexpr std::size_t NameLength = 128;

// A date with its six fields at the real null value.
DateTime NullDate();

// The identity of a property inside the module.
struct PropertyID {
    int IDNumber = 0;
    std::string Name;
    std::string Description;
    std::string Units;
};

// One 2-D characteristic of the bottom (over the I and J bounds of Size).
struct Bottom2DField {
    Array2D<float> Field;
    float DefaultValue = 0.0f;
    bool Old = false;  // taken from the previous run's final state
};

// One bottom property: a node of the instance's property list.
struct BottomProperty {
    PropertyID ID;
    Bottom2DField Mass;               // kg/m2, only with MassLimitation
    Array2D<float> MassBeforeErosion;  // "cohesive sediment" with MassLimitation
    Array2D<float> BenthicField;       // "BENTHIC" with MassLimitation
    Array2D<float> BenthicFlux;        // "BENTHIC" with MassLimitation
    Array2D<float> Mineralization;     // "MINERALIZATION"
    Array2D<float> DepositionFlux;     // mass deposited by the last deposition
    Array2D<float> AuxiliaryField;     // taken out by the bottom water column
    Array2D<float> ErosionFlux;
    Array2D<float> ErosionParameter;
    Array2D<float> BWCConcentration;   // with the bottom water column
    Array1D<DateTime> OutTime;
    int NextOutPut = 0;
    bool OutPutON = false;
    float DTInterval = 0.0f;
    DateTime LastCompute = NullDate();
    bool WaterColumnLink = false;
    std::string SinksSources;
    bool Particulate = false;
    bool MassLimitation = false;
    float MassMin = tidra::NullReal;
    bool TimeSerie = false;
    bool BoxTimeSerie = false;
    BottomProperty* Next = nullptr;
    BottomProperty* Prev = nullptr;
};

// One mineral rate: moves mass of FirstProp into SecondProp.
struct MineralRate {
    PropertyID ID;
    PropertyID FirstProp;
    PropertyID SecondProp;
    float Rate = tidra::NullReal;  // per second
    Array2D<float> Field;
    MineralRate* Next = nullptr;
    MineralRate* Prev = nullptr;
};

// One benthic rate: a benthic producer and a second property.
struct BenthicRate {
    PropertyID ID;
    PropertyID FirstProp;
    PropertyID SecondProp;
    Array2D<float> Field;
    BenthicRate* Next = nullptr;
    BenthicRate* Prev = nullptr;
};

// A water property that the benthic model changes.
struct BenthicAffectedProperty {
    int IDNumber = 0;
    std::string Name;
    tidra::Array3DView<float> Concentration;  // bound for one call only
    Array3D<float> Field;  // the benthic flux, over Size
};

// The benthic model: file, switches, variable numbers, parameters and work fields.
struct BenthicModelRecord {
    std::string FileName;
    bool Nitrogen = false;
    bool Phosphor = false;
    bool Oxygen = false;
    bool Bacteria = false;
    bool MacroAlgaeProperty = false;
    bool MicrophytobenthosProperty = false;
    int MacroAlgaeIndex = tidra::NullInt;
    int MicrophytobenthosIndex = tidra::NullInt;
    int AmmoniaIndex = tidra::NullInt;
    int NitrateIndex = tidra::NullInt;
    int DONnrIndex = tidra::NullInt;
    int PONIndex = tidra::NullInt;
    int IPIndex = tidra::NullInt;
    int DOPnrIndex = tidra::NullInt;
    int POPIndex = tidra::NullInt;
    int OxygenIndex = tidra::NullInt;
    int ProducersNumber = 0;
    int VariablesLB = tidra::NullInt;
    int VariablesUB = tidra::NullInt;
    float OxygenMinimum = tidra::NullReal;
    // The macroalgae parameters, by their keywords.
    float MAGROWTHMAX = tidra::NullReal, MATOPTMIN = tidra::NullReal, MATOPTMAX = tidra::NullReal;
    float MATMIN = tidra::NullReal, MATMAX = tidra::NullReal;
    float MACONST1 = tidra::NullReal, MACONST2 = tidra::NullReal, MACONST3 = tidra::NullReal,
          MACONST4 = tidra::NullReal;
    float MAPHOTOIN = tidra::NullReal, MAHEIGHT = tidra::NullReal, MAABSAREA = tidra::NullReal;
    float MAENDRESP = tidra::NullReal, MAPHOTORESP = tidra::NullReal, MAEXCRCONS = tidra::NullReal;
    float MAMORTMAX = tidra::NullReal, MAMORTCONS = tidra::NullReal, MAGRAZCONS = tidra::NullReal;
    float MAINEXCR = tidra::NullReal, MADORGEXCR = tidra::NullReal;
    float MANSATCONS = tidra::NullReal, MAPSATCONS = tidra::NullReal, MARATIONC = tidra::NullReal,
          MARATIOPC = tidra::NullReal;
    float MADEPCRITSS = tidra::NullReal, MAEROCRITSS = tidra::NullReal, MAHMAXSED = tidra::NullReal;
    float NITONRAT = tidra::NullReal, PHOSOPRAT = tidra::NullReal, PHOTOSOC = tidra::NullReal;
    // Working values of the benthic step.
    float DT = tidra::NullReal;
    DateTime LastCompute = NullDate();
    float TemperatureLimitation = tidra::NullReal;
    float NutrientLimitation = tidra::NullReal;
    float LightLimitation = tidra::NullReal;
    float GrossProduction = tidra::NullReal;
    float MassToConcentration = 1000.0f;
    View3D LayerTopRadiation, ExtinctionCoefficient, Temperature;
    Array2D<float> RateMatrix;  // producers x variables
    Array2D<float> MacroAlgaeLight;
    Array2D<int> MacroAlgaeLayer;
    Array2D<float> MacroAlgaeExtinction;
};

struct BottomObject {
    BottomObject() = default;
    BottomObject(const BottomObject&) = delete;
    BottomObject& operator=(const BottomObject&) = delete;
    // Frees the list nodes that are left.
    ~BottomObject();

    // Views handed in for one operation.
    View2D BathymetryView;
    tidra::Array3DView<float> ConcentrationView;
    View2D DepositionFluxView;
    View3D VelocityUView, VelocityVView;
    View3D DensityView;
    View2D ChezyView;
    float PropertyDT = 0.0f;
    float PropertyISCoef = tidra::NullReal;
    std::string PropertyName;
    tidra::Array3DView<const int> OpenPoints3DView, WaterPoints3DView;
    tidra::Array2DView<const int> OpenPoints2DView, WaterPoints2DView;
    // The water properties the benthic model changes.
    std::unique_ptr<BenthicAffectedProperty> AmmoniaProp, NitrateProp, DONnrProp, PONProp, IPProp, DOPnrProp,
        POPProp, OxygenProp;
    BottomProperty* FirstProperty = nullptr;
    BottomProperty* LastProperty = nullptr;
    BenthicModelRecord BenthicModel;
    // Shear.
    Array2D<float> ShearVelocity;
    Array2D<float> ShearStress;
    bool ShearStressSwitch = true;
    bool ShearStressLimitation = false;
    float ReferenceDepth = 0.0f;
    float ReferenceShearStress = 0.0f;
    DateTime LastShearStressTime;
    int ObjShearStatistic = 0;
    std::string ShearStatisticsFile;
    bool ShearStatistics = false;
    // Waves.
    bool WaveTension = false;
    Array2D<float> WaveShearStress;
    DateTime LastWaveTensionTime;
    // Characteristic fields.
    Bottom2DField CriticalShearErosion, CriticalShearDeposition, ErosionRate, WaveHeight, WavePeriod;
    // Rugosity.
    bool Manning = false;
    float RugosityValue = 0.0f;
    Array2D<float> Rugosity;
    // Bottom water column.
    Array2D<float> BWCThickness;
    Array2D<double> BWCVolume, BWCVolumeOld;
    Array2D<int> BWCOpenPoints;
    float MinBottomWaterColumn = -9999999.0f;
    Array2D<double> BottomWaterFluxes;
    // Times.
    DateTime ActualTime = NullDate();
    DateTime EndTime = NullDate();
    DateTime LastOutputTime;
    tidra::InstanceHeader Header;
    Size3D Size = tidra::UnsetSize3D(NullBound);
    Size3D WorkSize = tidra::UnsetSize3D(NullBound);
    bool BoxFluxesOutput = false;
    bool BottomWaterFluxesOn = false;
    bool BenthicModelOn = false;
    std::string DataFile, FinalFile, InitialFile, HDFFile;
    std::string BoxFluxesFile;
    int PropertiesNumber = 0;
    int MineralRatesNumber = NullBound;
    int BenthicRatesNumber = NullBound;
    Array2D<double> BoxMass, BWCBoxMass;
    // Work of the output steps, made at its first use and kept to the kill:
    // the flux fields of the box sums (0: no exchange between boxes), the
    // column handed to the time series, a field as the result file holds it,
    // and the name of a box series.
    Array2D<double> BoxFluxX, BoxFluxY;
    Array2D<float> TimeSerieWork;
    Array2D<float> ResultWork;
    std::string BoxSerieName;
    MineralRate* FirstMineralRate = nullptr;
    MineralRate* LastMineralRate = nullptr;
    BenthicRate* FirstBenthicRate = nullptr;
    BenthicRate* LastBenthicRate = nullptr;
    bool FlufLayer = false;
    DateTime NextMineralizationTime = NullDate();
    float DTRates = 0.0f;
    Bottom2DField FlufPorosity, SedimentDryDensity;
    // Handles.
    ModuleHDFOutput::HDFOutputObject* ObjHDF = nullptr;
    ModuleEnterData::EnterDataInstance* ObjEnterData = nullptr;
    ModuleEnterData::EnterDataInstance* ObjEnterData2 = nullptr;
    ModuleBathymetry::BathymetryInstance* ObjBathymetry = nullptr;
    ModuleHorizontalGrid::HorizontalGridInstance* ObjHorizontalGrid = nullptr;
    ModuleGeometry::GeometryInstance* ObjGeometry = nullptr;
    ModuleMap::MapInstance* ObjMap = nullptr;
    ModuleBoxDif::BoxDifObject* ObjBoxDif = nullptr;
    ModuleBoxDif::BoxDifObject* ObjBoxDifBenthic = nullptr;
    ModuleTime::ComputeTime* ObjTime = nullptr;
    ModuleTimeSerie::TimeSerieInstance* ObjTimeSerie = nullptr;
    ModuleHorizontalMap::HorizontalMapInstance* ObjHorizontalMap = nullptr;
};

// The first bottom property whose name, without outer blanks, equals Name
// without outer blanks (letter case counts). STAT 0 and PropertyX on it; no
// match: 5 and null; an empty list: -99 and null. No lock, no status check.
void SearchBottomProperty(BottomHandle ObjBottom, std::string_view Name, BottomProperty*& PropertyX,
                          int* STAT = nullptr);

// The construction steps, in their order (each stops on failure).
// The four file names from the file-name list.
void ReadBottomPropertiesFilesName(BottomObject& b);
// The global options, the shear statistics, the 2-D characteristics and the rugosity.
void Construct_GlobalVariables(BottomObject& b);
void ConstructShearStatistics(BottomObject& b);
// One property per block between the markers, appended in file order.
void Construct_PropertyList(BottomObject& b, std::string_view BeginBlock, std::string_view EndBlock);
// One property from the current block.
std::unique_ptr<BottomProperty> Construct_Property(BottomObject& b);
// Appends a property at the tail of the list (the instance takes it).
void Add_Property(BottomObject& b, std::unique_ptr<BottomProperty> NewProperty);
// The water-flux switch and, when on, BottomWaterFluxes.
void Construct_BottomWaterFluxes(BottomObject& b);
// The fields of the bottom water column and their first values.
void Construct_BottomWaterColumn(BottomObject& b);
// The box-flux output and the bottom time series of an instance.
void StartOutputBoxFluxes(BottomObject& b);
void Construct_Time_Serie(BottomObject& b);
// The parts of the output step.
void IntegrateBoxFluxes(BottomObject& b, BottomProperty& p);
// A name without its leading and trailing blanks, as a view (nothing allocated).
inline std::string_view Stripped(std::string_view name) {
    const auto first = name.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return name.substr(first, name.find_last_not_of(' ') - first + 1);
}
// The name of a box series, prefix and the stripped name, in the instance's
// buffer (made once; later names of up to a name's width reuse it).
std::string_view BoxSerieName(BottomObject& b, std::string_view prefix, std::string_view name);
void OutPut_Results_HDF(BottomObject& b, BottomProperty& p);
void OutPut_TimeSeries(BottomObject& b);
// The rate lists: one rate per block between the markers, in file order.
void Construct_MineralRateList(BottomObject& b, std::string_view BeginBlock, std::string_view EndBlock);
void Construc_BenthicRateList(BottomObject& b, std::string_view BeginBlock, std::string_view EndBlock);
// The benthic model: its file, options, parameters, variable numbers and
// work fields (before the benthic rates, which check against its numbers).
void ConstructBenthicModel(BottomObject& b);
// The matrix index kept for a property name (trailing blanks ignored, case
// counts); null for a name the benthic model does not number.
const int* BenthicIndexEntry(const BenthicModelRecord& m, std::string_view Name);
// The same; a name without an index stops.
int BenthicIndexNumber(const BenthicModelRecord& m, std::string_view Name);
// The benthic step's kinetics. CalcMacroAlgaeLight finds the canopy top of
// every column, its light and the canopy's absorbing area; CalcMacroAlgae
// fills the macroalgae row of RateMatrix for the bottom cell (i, j, k) from
// the views the step lent it.
struct BenthicCellViews {
    tidra::Array2DView<const float> CellWidthX, CellWidthY, WaterColumn;
    tidra::Array3DView<const double> Volume;
    const BottomProperty* MacroAlgae = nullptr;
};
void CalcMacroAlgaeLight(BottomObject& b, const tidra::Array3DView<const int>& OpenPoints,
                         const tidra::Array2DView<const int>& KFloor);
void CalcMacroAlgae(BottomObject& b, const BenthicCellViews& views, int i, int j, int k);
// The temperature factor of macroalgae growth at temperature T.
float MacroAlgaeTemperatureFactor(const BenthicModelRecord& m, float T);
// Adds Change, scaled by Interval / DT, to the bottom cell of every water
// column whose change was computed.
void ActualizeProp3D(BottomObject& b, const tidra::Array3DView<const int>& WaterPoints,
                     tidra::Array3DView<float> Concentration, const Array3D<float>& Change, float Interval, float DT);
// Records one benthic rate in cell (i, j) from the last cell computed.
void BenthicRateFlux(BottomObject& b, BenthicRate& rate, int i, int j);
// The processes of the bottom step; each stops on its own failures.
// Deposition of DepositionFluxView into a property, converted with PropertyISCoef.
void DepositionPrivate(BottomObject& b, BottomProperty& p);
// With the fluff layer, a dissolved property's whole mass back to the water
// within its time step.
void DissolvedFluxes(BottomObject& b, BottomProperty& p);
// Shear stress and shear velocity of the open columns, once per time.
void ComputeShearStress(BottomObject& b);
// The wave shear stress of every cell, once per time.
void ComputeWaveTension(BottomObject& b);
// Adds the wave shear stress to the shear stress of the columns whose surface
// layer is open.
void SumWaveTension(BottomObject& b, const tidra::Array3DView<const int>& OpenPoints);
// Hands a 2-D field to a statistic of 2-D fields.
void OutPut_Statistics(const View2D& Field, int ObjStatistic);
// The celerity x of x = B tanh(omega h / x), by the secant method from Start.
void ComputeWaveCelerity(float& Celerity, float Start, float Depth, float B, float Omega);
// Mineral transfers between bottom masses, once per DTRates.
void ComputeMineralization(BottomObject& b);
// The erosion constant scaled by the cohesive sediment's share (particulate only).
void ComputeErosionParameter(BottomObject& b, BottomProperty& p);
// The erosion law; with the masses, nothing at or below the minimum mass.
float ErosionRate(float CriticalShear, float Shear, float ErosionConstant, const float* Mass = nullptr,
                  const float* MassMin = nullptr);
// The erosion flux of a particulate property.
void Modify_BottomFluxes(BottomObject& b, BottomProperty& p);
// The flux of the step moved from the bottom into the bottom cell of ConcentrationView.
void BottomMassRessuspension(BottomObject& b, BottomProperty& p);

// Opens (or joins) the HDF result file and writes the grid to it.
void Open_HDF_OutPut_File(BottomObject& b);

// One 2-D characteristic: its keywords are ShortName, "_" and a fixed word,
// searched with SearchType; a continued run reads it from the initial file
// under HDFName ("Mass_" and Name for "Mass_Available").
void Construct_2D_Characteristics(BottomObject& b, Bottom2DField& Field, std::string_view Name,
                                  std::string_view ShortName, std::string_view HDFName, int SearchType,
                                  float DefaultValue);
void read_Old_Bottom_Properties_HDF(BottomObject& b, Bottom2DField& Field, std::string_view Name,
                                    std::string_view HDFName);
// Method 1 "CONSTANT", 2 "BOXES", 3 "FILE".
void Read_New_Bottom_Properties_HDF(BottomObject& b, Bottom2DField& Field, int Method, std::string_view ShortName,
                                    int SearchType);

// Append a rate to its list (the instance takes it); its IDNumber becomes
// the new count.
void Add_MineralRate(BottomHandle ObjBottom, std::unique_ptr<MineralRate> NewMineralRate);
void Add_BenthicRate(BottomHandle ObjBottom, std::unique_ptr<BenthicRate> NewBenthicRate);

// Writes the final-state file (FinalFile): the erosion fields, the wave
// fields with WaveTension, and the mass of every property with a mass limit.
// Every failure stops.
void WriteFinal_HDFOutPut(BottomObject& ObjBottom);

// The arrays of the instance that the destruction releases, table by table,
// each row with its bounds, fill and texts.
// Shear stress and shear velocity.
std::vector<tidra::AllocationRow> ShearRows(BottomObject& b);
// The bottom water column (with BOTTOMWATERFLUXES).
std::vector<tidra::AllocationRow> WaterColumnRows(BottomObject& b);
// One property's arrays (those its options give it).
std::vector<tidra::AllocationRow> PropertyRows(BottomObject& b, BottomProperty& p);
// The benthic model's work fields.
std::vector<tidra::AllocationRow> BenthicModelRows(BottomObject& b);

}  // namespace ModuleBottom
