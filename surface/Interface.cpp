// ModuleInterface: the instance and its construction, the property tables,
// the time step, the rate fluxes, destruction and the locks.
#include "surface/Interface.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataFileList.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Format.h"
#include "foundation/GlobalData.h"
#include "foundation/NonFinite.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/Bathymetry.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"
#include "platform/ReadContext.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace ModuleInterface {

using namespace tidra;
namespace WQ = ModuleWaterQuality;
namespace SQ = ModuleSedimentQuality;

namespace {

constexpr std::string_view ModuleName = "ModuleInterface";
constexpr std::string_view Inconsistency = "Inconsistency between Interface and WaterQuality.";

using MaskView = Array3DView<const int>;

// Two models exist for this class, and the code takes whatever is not water quality as sediment
// quality. That holds because ReadInterfaceFilesName stops on any other name during construction.
bool IsWaterQuality(const InterfaceInstance& me) { return me.SinksSourcesModel == WaterQualityModel; }

// Names compared as 128-character texts: exact, trailing blanks ignored.
bool SameName(std::string_view a, std::string_view b) {
    return TrimRight(a.substr(0, std::min(a.size(), NameLength))) ==
           TrimRight(b.substr(0, std::min(b.size(), NameLength)));
}

// Callers set the status to UNDEFINED_ERR_ before each library call, so a call that returns
// without setting it counts as a failure too.
void Check(int stat, std::string_view text) {
    if (stat != SUCCESS_) Stop(text);
}

// ---------------------------------------------------------------------------
// The model property tables.

// One model variable: its property name, the name that the missing-property
// stop gives it, whether its switch is on and the index the model reports.
struct ModelVariable {
    std::string_view Name;
    std::string_view Label;
    // Stays true when a table is built without options, so lookups by name or index see the full
    // list.
    bool On = true;
    // NullInt marks a variable for which the model reported no index; PropertyIndexNumber passes
    // over such rows.
    int Index = NullInt;
};

struct ModelTable {
    // Sized for the larger table. The sediment table fills 14 rows, and Count keeps the empty rest
    // out of the range loops.
    std::array<ModelVariable, 18> Rows{};
    int Count = 0;
    const ModelVariable* begin() const { return Rows.data(); }
    const ModelVariable* end() const { return Rows.data() + Count; }
};

// The water-quality variables in the order of the property check; the
// switches are taken only when optionsStop is given.
ModelTable WaterQualityTable(const InterfaceInstance& me, std::string_view indexStop, std::string_view optionsStop) {
    // Each call asks the model afresh, so the table follows the model's present indices and
    // switches and nothing has to be kept in step.
    WQ::WQPropertyIndex x;
    int stat = UNDEFINED_ERR_;
    WQ::GetWQPropIndex(me.ObjWaterQuality, &x.Zooplankton, &x.Larvae, &x.Age, &x.Phytoplankton, &x.Ammonia,
                       &x.Nitrate, &x.Nitrite, &x.DissOrganicNitrogenRefr, &x.DissOrganicNitrogenNonRefr,
                       &x.PartOrganicNitrogen, &x.Oxygen, &x.BOD, &x.Bacteria, &x.Ciliate,
                       &x.DissOrganicPhosphorusRefr, &x.DissOrganicPhosphorusNonRefr, &x.PartOrganicPhosphorus,
                       &x.InorganicPhosphorus, &stat);
    Check(stat, indexStop);
    // With no options requested these stay true and switch nothing off. That suits lookups, which
    // ask where a variable is stored rather than whether the run must supply it.
    bool zoo = true, larvae = true, age = true, phyto = true, nitrogen = true, phosphor = true, bod = true,
         bacteria = true, ciliate = true;
    if (!optionsStop.empty()) {
        stat = UNDEFINED_ERR_;
        WQ::GetWQOptions(me.ObjWaterQuality, &zoo, &larvae, &age, &phyto, &nitrogen, &phosphor, nullptr, &bod,
                         &bacteria, &ciliate, nullptr, nullptr, nullptr, &stat);
        Check(stat, optionsStop);
    }
    ModelTable t;
    // One switch can govern several rows: nitrogen covers six and phosphor four, while oxygen has
    // none and is required in every run. Check_Options stops at the first missing row, so the
    // order decides which property is named.
    t.Rows = {{
        {"phytoplankton", "phytoplankton", phyto, x.Phytoplankton},
        {"zooplankton", "zooplankton", zoo, x.Zooplankton},
        {"larvae", "Larvae", larvae, x.Larvae},
        {"age", "Age", age, x.Age},
        {"particulate organic phosphorus", "particulate organic phosphorus", phosphor, x.PartOrganicPhosphorus},
        {"dissolved refractory organic phosphorus", "dissolved refractory organic phosphorus", phosphor,
         x.DissOrganicPhosphorusRefr},
        {"dissolved non-refractory organic phosphorus", "dissolved non-refractory organic phosphorus", phosphor,
         x.DissOrganicPhosphorusNonRefr},
        {"inorganic phosphorus", "inorganic phosphorus", phosphor, x.InorganicPhosphorus},
        {"particulate organic nitrogen", "particulate organic nitrogen", nitrogen, x.PartOrganicNitrogen},
        {"dissolved refractory organic nitrogen", "dissolved refractory organic nitrogen", nitrogen,
         x.DissOrganicNitrogenRefr},
        {"dissolved non-refractory organic nitrogen", "dissolved non-refractory organic nitrogen", nitrogen,
         x.DissOrganicNitrogenNonRefr},
        {"ammonia", "ammonia", nitrogen, x.Ammonia},
        {"nitrate", "nitrate", nitrogen, x.Nitrate},
        {"nitrite", "nitrite", nitrogen, x.Nitrite},
        {"biochemical oxygen demand", "biochemical oxygen demand", bod, x.BOD},
        {"bacteria", "bacteria", bacteria, x.Bacteria},
        {"ciliate", "ciliate", ciliate, x.Ciliate},
        {"oxygen", "oxygen", true, x.Oxygen},
    }};
    // Equal to the capacity of Rows; a further variable needs a larger array as well.
    t.Count = 18;
    return t;
}

// The sediment variables in the order of the property check.
ModelTable SedimentTable(const InterfaceInstance& me, std::string_view indexStop, std::string_view optionsStop) {
    SQ::SQPropertyIndex x;
    int stat = UNDEFINED_ERR_;
    SQ::GetSedimentQualityPropIndex(me.ObjSedimentQuality, &x.HeterotrophicN, &x.HeterotrophicC, &x.AutotrophicN,
                                    &x.AutotrophicC, &x.AnaerobicN, &x.AnaerobicC, &x.LabileOrganicC,
                                    &x.LabileOrganicN, &x.RefractoryOrganicC, &x.RefractoryOrganicN, &x.Ammonia,
                                    &x.Nitrate, &x.NitrogenGas, &x.Oxygen, &stat);
    Check(stat, indexStop);
    // Two switches cover everything but oxygen: nitrogen governs the first eight rows and carbon
    // the next five.
    bool nitrogen = true, carbon = true;
    if (!optionsStop.empty()) {
        stat = UNDEFINED_ERR_;
        SQ::GetSedimentQualityOptions(me.ObjSedimentQuality, &nitrogen, nullptr, &carbon, nullptr, nullptr, nullptr,
                                      &stat);
        Check(stat, optionsStop);
    }
    ModelTable t;
    t.Rows[0] = {"ammonia", "ammonia", nitrogen, x.Ammonia};
    t.Rows[1] = {"nitrate", "nitrate", nitrogen, x.Nitrate};
    // The first text is compared exactly with the property names of the run, so its spelling is
    // part of the interface. The second appears only in the stop message.
    t.Rows[2] = {"particulated refractory organic nitrogen", "Refreactary N", nitrogen, x.RefractoryOrganicN};
    t.Rows[3] = {"particulate organic nitrogen", "Labile N", nitrogen, x.LabileOrganicN};
    t.Rows[4] = {"nitrogen gas", "N gas", nitrogen, x.NitrogenGas};
    t.Rows[5] = {"heterotrophic microorganism nitrogen", "Heterotrophic N", nitrogen, x.HeterotrophicN};
    t.Rows[6] = {"anaerobic microorganism nitrogen", "Anaerobic N", nitrogen, x.AnaerobicN};
    t.Rows[7] = {"autotrophic microorganism nitrogen", "Autotrophic N", nitrogen, x.AutotrophicN};
    t.Rows[8] = {"particulate organic carbon", "Labile Organic C", carbon, x.LabileOrganicC};
    t.Rows[9] = {"particulated refractory organic carbon", "Refreactary Organic C", carbon, x.RefractoryOrganicC};
    t.Rows[10] = {"heterotrophic microorganism carbon", "Heterotrophic C", carbon, x.HeterotrophicC};
    t.Rows[11] = {"anaerobic microorganism carbon", "Anaerobic C", carbon, x.AnaerobicC};
    t.Rows[12] = {"autotrophic microorganism carbon", "Autotrophic C", carbon, x.AutotrophicC};
    t.Rows[13] = {"oxygen", "oxygen", true, x.Oxygen};
    t.Count = 14;
    return t;
}

// ---------------------------------------------------------------------------
// Cells.

// Walks the water points of WorkSize with i fastest, then j, then k; cell(n,
// i, j, k) for the n-th. A water point beyond the last cell stops with
// overflowStop before anything is done for it.
template <class F>
void ForEachCell(const InterfaceInstance& me, std::string_view overflowStop, F&& cell) {
    const Size3D& w = me.WorkSize;
    // The numbering starts at ArrayLB and is rebuilt on each walk. Mass, Temperature and the other
    // cell arrays depend on it being the same each time, so WaterPoints3D must be set beforehand
    // and hold the water points counted at construction.
    int n = me.ArrayLB - 1;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                // A land cell takes no number: if (1, 1, 1) and (3, 1, 1) are water and (2, 1, 1)
                // is land, they become cells 1 and 2.
                if (me.WaterPoints3D(i, j, k) != 1) continue;
                ++n;
                if (n > me.ArrayUB) Stop(overflowStop);
                cell(n, i, j, k);
            }
}

// Borrows a mask of the map; the give-back stops with its text on a failure.
using LentMask = LentView<MaskView>;

// A mask of the map to be lent; its give-back stops with giveStop on a failure.
LentMask MapMask(InterfaceInstance& me, std::string giveStop) {
    // Nothing is borrowed yet; TakeMask does that. The stop text is captured by value because the
    // give-back runs after this function has returned, and me must outlive the returned view.
    return LentMask(HeaderOf(me.ObjMap), [&me, giveStop](MaskView& v) {
        int stat = UNDEFINED_ERR_;
        ModuleMap::UngetMap3D(me.ObjMap, v, &stat);
        Check(stat, giveStop);
    });
}

void TakeMask(LentMask& mask, InterfaceInstance& me, bool open, std::string_view takeStop) {
    mask.Take([&](MaskView& v) {
        int stat = UNDEFINED_ERR_;
        // The two masks are fetched by different calls but given back by the same one, which is
        // why the choice is made here and not in MapMask.
        if (open)
            ModuleMap::GetOpenPoints3D(me.ObjMap, v, &stat);
        else
            ModuleMap::GetWaterPoints3D(me.ObjMap, v, &stat);
        Check(stat, takeStop);
    });
}

// ---------------------------------------------------------------------------
// The arrays of the record in the order of their allocation.

std::vector<AllocationRow> ArrayRows(InterfaceInstance& me) {
    auto stop = [](int n) {
        return AllocationStop::Plain("Subroutine AllocateVariables; module ModuleInterface. " + ErrText(n) + ".");
    };
    // Property first, cell second. StopOnNonFiniteMass relies on this order when it turns a
    // storage offset back into a property and a cell.
    const Bounds<2> mass{{me.PropLB, me.ArrayLB}, {me.PropUB, me.ArrayUB}};
    const Bounds<1> cells{{me.ArrayLB}, {me.ArrayUB}};
    const Bounds<1> props{{me.PropLB}, {me.PropUB}};
    std::vector<AllocationRow> rows;
    rows.emplace_back(me.Mass, mass, NullReal, stop(1));
    rows.emplace_back(me.RateFlux3D, BoundsOf(me.WorkSize), NullReal, stop(2));
    rows.emplace_back(me.ConcentrationIncrement, mass, NullReal, stop(3));
    rows.emplace_back(me.Temperature, cells, NullReal, stop(4));
    // Starts at 0, nothing received yet, where the value arrays start at the null value.
    rows.emplace_back(me.AddedProperties, props, 0, stop(6));
    // The light, salinity and fish food arrays exist only for the water quality, and the water
    // percentage only for the sediment. Code that reads them must make the same distinction.
    if (IsWaterQuality(me)) {
        rows.emplace_back(me.Salinity, cells, NullReal, stop(7));
        rows.emplace_back(me.ShortWaveExtinction, cells, NullReal, stop(8));
        rows.emplace_back(me.ShortWaveRadiation, cells, NullReal, stop(9));
        rows.emplace_back(me.Thickness, cells, NullReal, stop(10));
        rows.emplace_back(me.FishFood, cells, NullReal, stop(11));
    } else {
        rows.emplace_back(me.WaterPercentage, cells, NullReal, stop(11));
    }
    return rows;
}

// ---------------------------------------------------------------------------
// Construction steps.

void Associate_External_Modules(InterfaceInstance& me, ModuleMap::MapInstance*& ObjMap,
                                ModuleBathymetry::BathymetryInstance*& ObjBathymetry,
                                ModuleHorizontalMap::HorizontalMapInstance*& ObjHorizontalMap,
                                ModuleHorizontalGrid::HorizontalGridInstance*& ObjHorizontalGrid,
                                ModuleGeometry::GeometryInstance*& ObjGeometry, ModuleTime::ComputeTimeHandle& ObjTime) {
    // The order follows the dependencies: the horizontal map and grid need the bathymetry, the
    // geometry needs all three, and the map needs the geometry as well. Each call uses handles
    // stored in me by the earlier ones.
    auto stop = [](int n) { return "Associate_External_Modules; ModuleInterface. " + ErrText(n); };
    int stat = UNDEFINED_ERR_;
    ModuleTime::AssociateComputeTime(ObjTime, me.ObjTime, &stat);
    Check(stat, stop(1));
    stat = UNDEFINED_ERR_;
    // The current time is needed by the horizontal map and the geometry below, and later as the
    // start of the run period in Check_Options.
    ModuleTime::GetComputeCurrentTime(me.ObjTime, me.CurrentTime, &stat);
    Check(stat, stop(2));
    stat = UNDEFINED_ERR_;
    ModuleBathymetry::STARTBATIM(ObjBathymetry, me.ObjBathymetry, std::nullopt, std::nullopt, std::nullopt, &stat);
    Check(stat, stop(3));
    stat = UNDEFINED_ERR_;
    ModuleHorizontalMap::ConstructHorizontalMap(ObjHorizontalMap, me.ObjHorizontalMap, me.ObjBathymetry,
                                                me.CurrentTime, &stat);
    Check(stat, stop(4));
    stat = UNDEFINED_ERR_;
    ModuleHorizontalGrid::ConstructHorizontalGrid(ObjHorizontalGrid, me.ObjHorizontalGrid, me.ObjBathymetry, &stat);
    Check(stat, stop(5));
    stat = UNDEFINED_ERR_;
    ModuleGeometry::ConstructGeometry(ObjGeometry, me.ObjGeometry, me.ObjBathymetry, me.ObjHorizontalGrid,
                                      me.ObjHorizontalMap, me.CurrentTime, std::nullopt, &stat);
    Check(stat, stop(6));
    stat = UNDEFINED_ERR_;
    ModuleMap::ConstructMap(ObjMap, me.ObjMap, me.ObjGeometry, me.ObjBathymetry, me.ObjHorizontalGrid,
                            me.ObjHorizontalMap, me.ObjTime, &stat);
    Check(stat, stop(7));
}

void ReadInterfaceFilesName(InterfaceInstance& me) {
    int stat = UNDEFINED_ERR_;
    if (me.SinksSourcesModel == WaterQualityModel) {
        constexpr std::string_view message = "Water Quality Data File.";
        ModuleEnterData::ReadFileName("WQDATA", me.FileName, NameLength, message, nullptr, std::nullopt, &stat);
        // Only a missing WQDATA keyword leads to the second keyword, DISPQUAL. Any other failure
        // of the first read stops at once.
        if (stat == KEYWORD_NOT_FOUND_ERR_) {
            stat = UNDEFINED_ERR_;
            ModuleEnterData::ReadFileName("DISPQUAL", me.FileName, NameLength, message, nullptr, std::nullopt,
                                          &stat);
            Check(stat, "ReadInterfaceFilesName; Module ModuleInterface. ERR01.");
        } else {
            Check(stat, "ReadInterfaceFilesName; Module ModuleInterface. ERR02.");
        }
    } else if (me.SinksSourcesModel == SedimentQualityModel) {
        ModuleEnterData::ReadFileName("SQ_DATA", me.FileName, NameLength, "SedimentQuality Data File.", nullptr,
                                      std::nullopt, &stat);
        Check(stat, "ReadInterfaceFilesName; Module ModuleInterface. ERR03.");
    } else {
        // Reached during construction before anything depends on the model, which lets the later
        // code choose between two models with a single test.
        WriteEmptyLine();
        WriteLine("Defined sinks and sources model was not recognised.");
        Stop("ReadInterfaceFilesName; ModuleInterface. ERR05");
    }
}

void ConstructGlobalVariables(InterfaceInstance& me) {
    int stat = UNDEFINED_ERR_;
    Size3D& w = me.WorkSize;
    ModuleGeometry::GetGeometrySize(me.ObjGeometry, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &w.ILB,
                                    &w.IUB, &w.JLB, &w.JUB, &w.KLB, &w.KUB, &stat);
    Check(stat, "ConstructGlobalVariables; ModuleInterface. ERR01.");
    LentMask water = MapMask(me, "ConstructGlobalVariables; ModuleInterface. ERR03.");
    TakeMask(water, me, false, "ConstructGlobalVariables; ModuleInterface. ERR02.");
    // Cells are numbered from 1. A domain without water gives an upper bound of 0, and the cell
    // walks then do nothing.
    me.ArrayLB = 1;
    int count = 0;
    // Adding the mask values counts the water points as long as they are 0 or 1: values 1, 0, 1, 1
    // give cells 1 to 3.
    for (int value : *water) count += value;
    me.ArrayUB = count;
    water.GiveBack();
}

void StartSinksSourcesModel(InterfaceInstance& me, float& DT, std::span<const std::string> PropertiesList) {
    auto stop = [](int n) { return "StartSinksSourcesModel; ModuleInterface. " + ErrText(n) + "."; };
    int stat = UNDEFINED_ERR_;
    // The data file is open only during this function: the model reads its options through it at
    // the start, and it is closed at the end.
    ModuleEnterData::ConstructEnterData(TrimRight(me.FileName), me.ObjEnterData, nullptr, 1, &stat);
    Check(stat, stop(1));
    if (IsWaterQuality(me)) {
        stat = UNDEFINED_ERR_;
        WQ::StartWaterQuality(me.ObjWaterQuality, me.ObjWaterQuality, me.ObjEnterData, std::nullopt, PropertiesList,
                              &stat);
        Check(stat, stop(2));
        stat = UNDEFINED_ERR_;
        // Needs the cell bounds, so ConstructGlobalVariables must have counted the water points
        // first.
        WQ::Construct_WQRateFlux(me.ObjWaterQuality, me.ArrayLB, me.ArrayUB, stat);
        Check(stat, stop(3));
        stat = UNDEFINED_ERR_;
        // These bounds come from the started model and size the property dimension of Mass, which
        // is why the arrays are allocated after this function.
        WQ::GetWQSize(me.ObjWaterQuality, &me.PropLB, &me.PropUB, &stat);
        Check(stat, stop(4));
        stat = UNDEFINED_ERR_;
        // The step goes back to the caller of ConstructInterface through DT. It is not kept in the
        // instance; ModelTimeStep asks the model again when it is needed.
        WQ::GetWQTimeStep(me.ObjWaterQuality, nullptr, &DT, &stat);
        Check(stat, stop(5));
    } else {
        stat = UNDEFINED_ERR_;
        SQ::StartSedimentQuality(me.ObjSedimentQuality, me.ObjSedimentQuality, me.ObjEnterData, &stat);
        Check(stat, stop(6));
        stat = UNDEFINED_ERR_;
        SQ::Construct_SQRateFlux(me.ObjSedimentQuality, me.ArrayLB, me.ArrayUB, stat);
        Check(stat, stop(7));
        stat = UNDEFINED_ERR_;
        SQ::GetSedimentQualitySize(me.ObjSedimentQuality, &me.PropLB, &me.PropUB, &stat);
        Check(stat, stop(8));
        stat = UNDEFINED_ERR_;
        SQ::GetDTSedimentQuality(me.ObjSedimentQuality, nullptr, &DT, &stat);
        Check(stat, stop(9));
    }
    stat = UNDEFINED_ERR_;
    ModuleEnterData::KillEnterData(me.ObjEnterData, &stat);
    Check(stat, stop(11));
}

// The model time step in seconds, or the stop text's failure.
float ModelTimeStep(const InterfaceInstance& me, std::string_view waterStop, std::string_view sedimentStop) {
    float dt = NullReal;
    int stat = UNDEFINED_ERR_;
    if (IsWaterQuality(me)) {
        WQ::GetWQTimeStep(me.ObjWaterQuality, nullptr, &dt, &stat);
        Check(stat, waterStop);
    } else {
        SQ::GetDTSedimentQuality(me.ObjSedimentQuality, nullptr, &dt, &stat);
        Check(stat, sedimentStop);
    }
    return dt;
}

// The water quality computes a property that the run does not give it: the
// stop names the option that asks for it (with the property block it needs in
// the file of the water quality's options), and every property missing.
void NameMissingProperties(const InterfaceInstance& me, std::span<const std::string> PropertiesList,
                           std::string_view stopped) {
    WQ::WQData data;
    int stat = UNDEFINED_ERR_;
    WQ::GetWQOptions(me.ObjWaterQuality, &data.ZOO, &data.LARVAE, &data.AGE, &data.PHYTO, &data.NITROGEN,
                     &data.PHOSPHOR, nullptr, &data.BOD, &data.BACTERIA, &data.CILIATE, nullptr, nullptr, nullptr, &stat);
    // This function only adds detail. If the options cannot be read it gives up silently, and the
    // stop in Check_Options still follows with its own text.
    if (stat != SUCCESS_) return;
    std::string_view option;
    std::string names;
    for (const WQ::WQOptionProperties& o : WQ::WQPropertiesOfOptions()) {
        if (!WQ::WQOptionOn(data, o.Option)) continue;
        for (std::string_view name : o.Properties) {
            // Properties that the run does supply are passed over, so the list holds the missing
            // ones of the options that are on, not just the one that caused the stop.
            if (CheckPropertyInList(PropertiesList, name)) continue;
            // Remembers the option that asks for the property the run is about to stop on; the
            // other missing names may belong to other options.
            if (name == Trim(stopped)) option = o.Option;
            names += (names.empty() ? "" : ", ") + std::string(name);
        }
    }
    if (names.empty()) return;
    // An empty option means that no active option claims the property, which the text explains by
    // the oxygen, the one row without a switch.
    const std::string why =
        (option.empty() ? std::string("the water quality always computes the oxygen")
                        : std::string(option) + " : 1 makes the water quality compute " + Trim(stopped)) +
        "; each property that the options at 1 compute is a property block <beginproperty> NAME, ..., SINKS_SOURCES "
        ": WQM <endproperty> of the water-properties data file; not given: " + names;
    const std::string file = TrimRight(me.FileName);
    if (option.empty())
        platform::NoteSubject({.Keyword = "SINKS_SOURCES", .Value = "WQM", .Why = why});
    else
        platform::NoteSubject({.Keyword = option, .File = file, .Why = why});
}

void Check_Options(InterfaceInstance& me, std::span<const std::string> PropertiesList) {
    const bool wq = IsWaterQuality(me);
    ModuleTime::DateTime end;
    int stat = UNDEFINED_ERR_;
    ModuleTime::GetComputeTimeLimits(me.ObjTime, &end, nullptr, &stat);
    Check(stat, "Check_Options; ModuleInterface. ERR01");
    const float dt = ModelTimeStep(me, "Check_Options; ModuleInterface. ERR02", "Check_Options; ModuleInterface. ERR03");
    const float period = static_cast<float>(ModuleTime::TimeMinusTime(end, me.CurrentTime));
    // The fraction of r is the part of a model step left over at the end of the run. A period of
    // 900 s with a step of 600 s gives 1.5, so the last 300 s are not computed. This is a warning
    // and construction goes on.
    const float r = period / dt;
    const float f = r - std::trunc(r);
    if (f != 0.0f) {
        WriteEmptyLine();
        WriteLine("DTSECONDS is not multiple of the run period.");
        const std::string_view lead =
            wq ? "Water Quality wont be computed in the last" : "SedimentQuality wont be computed in the last";
        WriteLine(std::string(lead) + " " + ListReal4(std::trunc(f * dt)) + " seconds.");
        WriteLine(wq ? "Check_Options; ModuleInterface. WRN01." : "Check_Options; ModuleInterface. WRN02.");
        ModuleEnterData::ReportError(ModuleEnterData::WARNING, ModuleEnterData::KEYWORD,
                                     "DTSECONDS of the " + std::string(wq ? "water quality" : "sediment quality") +
                                         " does not divide the run period: it is not computed in the last " +
                                         ListReal4(std::trunc(f * dt)) + " s of the run");
    }
    // Here the switches are requested: a variable that the model does not compute need not be in
    // the property list.
    const ModelTable table =
        wq ? WaterQualityTable(me, "Check_Options; ModuleInterface. ERR02", "Check_Options; ModuleInterface. ERR02")
           : SedimentTable(me, "Check_Options; ModuleInterface. ERR03", "Check_Options; ModuleInterface. ERR03");
    for (const ModelVariable& v : table)
        if (v.On && !CheckPropertyInList(PropertiesList, v.Name)) {
            if (wq) NameMissingProperties(me, PropertiesList, v.Name);
            Stop("WQM needs property " + std::string(v.Label) + " - Check_Options");
        }
}

// Gives up what a construction that stops has joined, quietly.
void ReleaseQuietlyAll(InterfaceInstance& me) noexcept {
    // The models go first and the time last, with the map before the geometry and the geometry
    // before the grids and the bathymetry, so users are released before what they use. It runs
    // while a stop unwinds, where a further exception would end the program; hence noexcept.
    ReleaseQuietly(me.ObjWaterQuality, [](WQ::WaterQualityHandle& h, int* s) { WQ::Kill_WaterQuality(h, s); });
    ReleaseQuietly(me.ObjSedimentQuality,
                   [](SQ::SedimentQualityHandle& h, int* s) { SQ::Kill_SedimentQuality(h, s); });
    ReleaseQuietly(me.ObjEnterData,
                   [](ModuleEnterData::EnterDataHandle& h, int* s) { ModuleEnterData::KillEnterData(h, s); });
    ReleaseQuietly(me.ObjMap, [](ModuleMap::MapInstance*& h, int* s) { ModuleMap::KillMap(h, s); });
    ReleaseQuietly(me.ObjGeometry,
                   [](ModuleGeometry::GeometryInstance*& h, int* s) { ModuleGeometry::KillGeometry(h, s); });
    ReleaseQuietly(me.ObjHorizontalGrid, [](ModuleHorizontalGrid::HorizontalGridInstance*& h, int* s) {
        ModuleHorizontalGrid::KillHorizontalGrid(h, s);
    });
    ReleaseQuietly(me.ObjHorizontalMap, [](ModuleHorizontalMap::HorizontalMapInstance*& h, int* s) {
        ModuleHorizontalMap::KillHorizontalMap(h, s);
    });
    ReleaseQuietly(me.ObjBathymetry, [](ModuleBathymetry::BathymetryInstance*& h, int* s) {
        ModuleBathymetry::DeassociateObjBathymetry(h, s);
    });
    ReleaseQuietly(me.ObjTime, [](ModuleTime::ComputeTime*& h, int* s) { ModuleTime::KillComputeTime(h, s); });
}

// ---------------------------------------------------------------------------
// Time-step steps.

void InputData(InterfaceInstance& me, std::string_view type, const View3D& field, int index = NullInt) {
    // Stays null for a mass, which goes to a row of Mass instead of an array of its own. An
    // unknown type stops before any cell is touched.
    Array1D<float>* cells = nullptr;
    if (type == "temperature")
        cells = &me.Temperature;
    else if (type == "salinity")
        cells = &me.Salinity;
    else if (type == "fish food")
        cells = &me.FishFood;
    else if (type != "mass")
        Stop("error in - InputData");
    constexpr std::string_view overflow = "Error number in the Water masses - InputData";
    if (cells)
        ForEachCell(me, overflow, [&](int n, int i, int j, int k) { (*cells)(n) = field(i, j, k); });
    else
        ForEachCell(me, overflow, [&](int n, int i, int j, int k) { me.Mass(index, n) = field(i, j, k); });
}

// The model needs its inputs together, but they arrive one property per call. Each call stores one
// field and marks it, and the result is true on the call that completes the set, which tells
// Modify_Interface to run the model.
bool FillMassTempSalinity(InterfaceInstance& me, std::string_view name, const View3D& concentration) {
    const bool wq = IsWaterQuality(me);
    constexpr std::string_view routine = "SUBROUTINE FillMassTempSalinity; Module ModuleInterface. ";
    const ModelTable table = wq ? WaterQualityTable(me, std::string(routine) + "ERR01", std::string(routine) + "ERR02")
                                : SedimentTable(me, std::string(routine) + "ERR03", std::string(routine) + "ERR02");
    for (const ModelVariable& v : table) {
        if (v.On && SameName(name, v.Name)) {
            // The model's own index selects the row, so Mass has the layout that the model
            // expects.
            InputData(me, "mass", concentration, v.Index);
            me.AddedProperties(v.Index) = 1;
        }
    }
    if (wq && SameName(name, "salinity")) {
        InputData(me, "salinity", concentration);
        me.SalinityAdded = true;
    }
    // Fish food is stored without a mark, so its absence does not hold the model back.
    if (wq && SameName(name, "fish food")) InputData(me, "fish food", concentration);
    if (SameName(name, "temperature")) {
        InputData(me, "temperature", concentration);
        me.TemperatureAdded = true;
    }
    if (!me.TemperatureAdded || (wq && !me.SalinityAdded)) return false;
    // Every index in the range must have been marked. With variables 1 to 3 and only 1 and 3
    // received, the answer is still false.
    for (int p = me.PropLB; p <= me.PropUB; ++p)
        if (!me.AddedProperties(p)) return false;
    // Opens the next round: the model runs again only when each property has been handed in once
    // more.
    me.AddedProperties.Fill(0);
    return true;
}

// The water-quality model computes the phytoplankton, which takes the light.
bool GrowsWithLight(const InterfaceInstance& me) {
    // Asked only when a model step has no light fields, neither given now nor copied earlier, to
    // decide whether that matters.
    bool phyto = true;
    int stat = UNDEFINED_ERR_;
    WQ::GetWQOptions(me.ObjWaterQuality, nullptr, nullptr, nullptr, &phyto, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr, nullptr, &stat);
    Check(stat, "UnfoldLightParameters - ModuleInterface. ERR05");
    return phyto;
}

void UnfoldLightParameters(InterfaceInstance& me, const ConstView3D& radiation, const ConstView3D& extinction) {
    LentView<ModuleGeometry::View3DReal4> thickness(HeaderOf(me.ObjGeometry), [&me](ModuleGeometry::View3DReal4& v) {
        int stat = UNDEFINED_ERR_;
        ModuleGeometry::UngetGeometry3Dreal4(me.ObjGeometry, v, &stat);
        Check(stat, "UnfoldLightParameters - ModuleInterface. ERR03");
    });
    // The layer thickness comes from the geometry, not from the caller, so it is borrowed for the
    // copy and returned once the cells are filled.
    thickness.Take([&](ModuleGeometry::View3DReal4& v) {
        int stat = UNDEFINED_ERR_;
        ModuleGeometry::GetGeometryDistances(me.ObjGeometry, nullptr, nullptr, &v, nullptr, nullptr, nullptr, nullptr,
                                             &stat);
        Check(stat, "UnfoldLightParameters - ModuleInterface. ERR01");
    });
    const ModuleGeometry::View3DReal4& dwz = *thickness;
    ForEachCell(me, "UnfoldLightParameters - ModuleInterface. ERR02", [&](int n, int i, int j, int k) {
        me.ShortWaveRadiation(n) = radiation(i, j, k);
        me.ShortWaveExtinction(n) = extinction(i, j, k);
        me.Thickness(n) = dwz(i, j, k);
    });
    // From now on a step without light fields may run with the last copied values instead of
    // stopping.
    me.LightCopied = true;
    thickness.GiveBack();
}

void UnfoldWaterPercentage(InterfaceInstance& me, const ConstView3D& waterPercentage) {
    ForEachCell(me, "UnfoldWaterPercentage - ModuleInterface. ERR02",
                [&](int n, int i, int j, int k) { me.WaterPercentage(n) = waterPercentage(i, j, k); });
    // Lets later sediment steps run without a new field; they then use the percentages copied
    // last.
    me.WaterPercentageCopied = true;
}

// One model step over all cells: ConcentrationIncrement becomes the change of Mass.
// A model step that left a variable that is not a number ends the run there:
// the variable, its cell (I, J, K) and the time are in the stop text.
void StopOnNonFiniteMass(const InterfaceInstance& me) {
    const auto at = FirstNonFiniteValue(me.Mass.Data(), me.Mass.Size());
    if (!at) return;
    const int variables = me.Mass.Extent(1);
    // Mass is stored with the property varying fastest, so the remainder gives the property and
    // the quotient the cell. With 18 variables, lower bounds of 1 and offset 40, this is property
    // 5 of cell 3.
    const int p = me.Mass.LBound(1) + static_cast<int>(*at % static_cast<std::size_t>(variables));
    const int n = me.Mass.LBound(2) + static_cast<int>(*at / static_cast<std::size_t>(variables));
    const bool wq = IsWaterQuality(me);
    // Kept when no row of the table has this index, so the message still tells which variable
    // failed.
    std::string name = "variable " + std::to_string(p);
    constexpr std::string_view stop = "SUBROUTINE Modify_Interface; Module ModuleInterface. ERR03";
    for (const ModelVariable& v : wq ? WaterQualityTable(me, stop, "") : SedimentTable(me, stop, ""))
        if (v.Index == p) name = std::string(v.Name);
    FieldCell cell;
    // The cell number holds no coordinates, so the walk is repeated until the same number comes up
    // and its i, j, k are recorded.
    ForEachCell(me, stop, [&](int m, int i, int j, int k) {
        if (m == n) cell = {i, j, k};
    });
    ModuleTime::DateTime now;
    int stat = UNDEFINED_ERR_;
    // The status is not tested, since the time only completes the text and the run stops on the
    // next line anyway.
    ModuleTime::GetComputeCurrentTime(me.ObjTime, now, &stat);
    Stop(NonFiniteText(name, wq ? "ModuleWaterQuality" : "ModuleSedimentQuality", cell, true, now));
}

void RunModel(InterfaceInstance& me) {
    // The contents before the step are parked here because the model changes Mass in place. The
    // last loop turns them into the change: 2.0 before and 2.3 after leave 0.3.
    std::copy(me.Mass.begin(), me.Mass.end(), me.ConcentrationIncrement.begin());
    int stat = UNDEFINED_ERR_;
    if (IsWaterQuality(me)) {
        WQ::WaterQuality(me.ObjWaterQuality, me.Salinity, me.Temperature, me.ShortWaveRadiation,
                         me.ShortWaveExtinction, me.Thickness, me.Mass, me.ArrayLB, me.ArrayUB, nullptr, nullptr,
                         &stat);
        Check(stat, "SUBROUTINE Modify_Interface; Module ModuleInterface. ERR03");
    } else {
        SQ::SedimentQuality(me.ObjSedimentQuality, me.Temperature, me.Mass, me.WaterPercentage, me.ArrayLB,
                            me.ArrayUB, nullptr, &stat);
        Check(stat, "SUBROUTINE Modify_Interface; Module ModuleInterface. ERR04");
    }
    // Checked before the differences are taken, so a value that is not a number does not spread
    // into the increments that are later added to the concentrations.
    StopOnNonFiniteMass(me);
    float* change = me.ConcentrationIncrement.begin();
    for (const float* mass = me.Mass.begin(); mass != me.Mass.end(); ++mass, ++change) *change = *mass - *change;
}

}  // namespace

// ---------------------------------------------------------------------------
// Status and locks.

const LockTexts& InterfaceLocks() {
    // Built on the first call and shared by all instances afterwards. The three read-unlock
    // failures get numbered texts of their own, 1 to 3; the rest keep the common form.
    static const LockTexts texts = [] {
        const LockTemplate form{.Module = ModuleName};
        LockTexts t = MakeLockTexts(form);
        t[LockCheck::ReadUnlockNotReadLocked].StopText = FormatStop(form.StopForm, form.ReadUnlock, ModuleName, 1);
        t[LockCheck::ReadUnlockWriteLocked].StopText = FormatStop(form.StopForm, form.ReadUnlock, ModuleName, 2);
        t[LockCheck::ReadUnlockNegativeReaders].StopText = FormatStop(form.StopForm, form.ReadUnlock, ModuleName, 3);
        return t;
    }();
    return texts;
}

void Ready(InterfaceHandle ObjInterface, int& ready) { ready = ReadyState(HeaderOf(ObjInterface)); }
// The tidra:: qualification selects the shared lock functions that work on the header; without it
// the name would mean these wrappers.
void Write_Lock(InterfaceHandle ObjInterface) { tidra::Write_Lock(HeaderOf(ObjInterface), InterfaceLocks()); }
void Write_Unlock(InterfaceHandle ObjInterface) { tidra::Write_Unlock(HeaderOf(ObjInterface), InterfaceLocks()); }
void Read_Lock(InterfaceHandle ObjInterface) { tidra::Read_Lock(HeaderOf(ObjInterface), InterfaceLocks()); }
void Read_Unlock(InterfaceHandle ObjInterface) { tidra::Read_Unlock(HeaderOf(ObjInterface), InterfaceLocks()); }

// ---------------------------------------------------------------------------
// Construction.

void ConstructInterface(InterfaceHandle& InterfaceID, InterfaceHandle& ObjInterface, ModuleMap::MapInstance*& ObjMap,
                        ModuleBathymetry::BathymetryInstance*& ObjBathymetry,
                        ModuleHorizontalMap::HorizontalMapInstance*& ObjHorizontalMap,
                        ModuleHorizontalGrid::HorizontalGridInstance*& ObjHorizontalGrid,
                        ModuleGeometry::GeometryInstance*& ObjGeometry, ModuleTime::ComputeTimeHandle& ObjTime,
                        std::string_view SinksSourcesModel, float& DT, std::span<const std::string> PropertiesList,
                        int* STAT) {
    // An existing instance is shared instead of built again. DT is left as the caller passed it
    // and the property list is not checked on this path.
    if (InterfaceID) {
        AssociateAppHolder(InterfaceID, ObjInterface);
        SetStat(STAT, SUCCESS_);
        return;
    }
    InterfaceInstance* me = nullptr;
    AllocateOrStop(1, sizeof(InterfaceInstance),
                   AllocationStop::Plain("Subroutine ConstructInterface; ModuleInterface. ERR01."),
                   [&] { me = new InterfaceInstance; });
    ModuleTime::NullTime(me->CurrentTime);
    InterfaceID = me;
    // A stop below leaves no instance behind: what it joined is given back.
    ScopeExit dropOnStop([&] {
        if (!Unwinding()) return;
        me->WaterPoints3D.Clear();
        ReleaseQuietlyAll(*me);
        if (InterfaceID == me) InterfaceID = nullptr;
        if (ObjInterface == me) ObjInterface = nullptr;
        delete me;
    });
    me->Header.Users = 0;
    // The write lock is held through construction and dropped at its end, so the instance does not
    // report itself idle while half built.
    Write_Lock(me);
    ObjInterface = me;
    me->Header.Users = 1;

    Associate_External_Modules(*me, ObjMap, ObjBathymetry, ObjHorizontalMap, ObjHorizontalGrid, ObjGeometry, ObjTime);
    // Cut to NameLength and stripped of trailing blanks, so that the comparisons with the model
    // names work on a padded text as well.
    me->SinksSourcesModel = TrimRight(SinksSourcesModel.substr(0, std::min(SinksSourcesModel.size(), NameLength)));
    // The order of these steps matters. The file name depends on the model's name, the cell bounds
    // on the geometry, the start of the model on both, the option check on the started model and
    // the allocation on the property bounds it reports.
    ReadInterfaceFilesName(*me);
    ConstructGlobalVariables(*me);
    StartSinksSourcesModel(*me, DT, PropertiesList);
    Check_Options(*me, PropertiesList);
    AllocateOrStop(ArrayRows(*me));

    // The time served the option check and is set back to null, so the instance keeps no stale
    // current time.
    ModuleTime::NullTime(me->CurrentTime);
    Write_Unlock(me);
    SetStat(STAT, SUCCESS_);
}

bool CheckPropertyInList(std::span<const std::string> PropertiesList, std::string_view PropertyName) {
    // Blanks on both sides are ignored, but case and inner spelling count. An empty list gives
    // false.
    const std::string name = Trim(PropertyName);
    bool found = false;
    for (const std::string& element : PropertiesList)
        if (Trim(element) == name) found = true;
    return found;
}

// ---------------------------------------------------------------------------
// The time step.

void Modify_Interface(InterfaceHandle ObjInterface, std::string_view PropertyName, View3D Concentration,
                      const ConstView3D* ShortWaveRadiation, const ConstView3D* ShortWaveExtinction,
                      const ConstView3D* WaterPercentage, const ModuleTime::DateTime& /*ActualTime*/,
                      std::optional<float> PropertyInterval, int* STAT) {
    int ready = 0;
    Ready(ObjInterface, ready);
    // Needs an idle instance, because both uses change shared state: handing in a field writes
    // Mass, and applying an increment reads through the masks set below. Otherwise the caller
    // receives the state as status and nothing is done.
    if (ready != IDLE_) {
        SetStat(STAT, ready);
        return;
    }
    InterfaceInstance& me = *ObjInterface;
    ScopedWriteLock lock(&me.Header, InterfaceLocks());
    // The masks copied into me are views of memory lent by the map, so they are cleared on every
    // way out, a stop included.
    ScopeExit forget([&] {
        me.WaterPoints3D.Clear();
        me.OpenPoints3D.Clear();
    });
    LentMask water = MapMask(me, "Modify_Interface - ModuleInterface - ERR07");
    LentMask open = MapMask(me, "Modify_Interface - ModuleInterface - ERR08");
    TakeMask(water, me, false, "Modify_Interface - ModuleInterface - ERR01");
    me.WaterPoints3D = *water;
    TakeMask(open, me, true, "Modify_Interface - ModuleInterface - ERR02");
    me.OpenPoints3D = *open;
    const bool wq = IsWaterQuality(me);

    // Two uses share this function. Without an interval the call delivers a property and may
    // trigger a model step; with one it applies the result of the last step to the given
    // concentration.
    if (!PropertyInterval) {
        if (!wq && WaterPercentage) UnfoldWaterPercentage(me, *WaterPercentage);
        if (FillMassTempSalinity(me, PropertyName, Concentration)) {
            if (wq) {
                // Only the phytoplankton grows with the light: a model without
                // it runs where the water properties hold no light fields.
                const bool light = ShortWaveRadiation && ShortWaveExtinction && !ShortWaveRadiation->IsNull() &&
                                   !ShortWaveExtinction->IsNull();
                if (light)
                    UnfoldLightParameters(me, *ShortWaveRadiation, *ShortWaveExtinction);
                else if (!me.LightCopied && GrowsWithLight(me))
                    Stop("UnfoldLightParameters - ModuleInterface. ERR04");
            } else if (!me.WaterPercentageCopied) {
                Stop("UnfoldWaterPercentage - ModuleInterface. ERR01");
            }
            // Reached once per complete set of properties, not on each call.
            RunModel(me);
        }
    } else {
        const double dt = ModelTimeStep(me, "SUBROUTINE Modify_Interface; Module ModuleInterface. ERR05",
                                        "Modify_Interface; ModuleInterface. ERR06.");
        const int p = PropertyIndexNumber(ObjInterface, PropertyName);
        if (p < me.PropLB || p > me.PropUB) {  // a diagnostic has no concentration
            WriteEmptyLine();
            WriteLine(Inconsistency);
            Stop("Modify_Interface - ModuleInterface - ERR09");
        }
        // The increment belongs to a whole model step and is shared out evenly in time: 0.3 over a
        // step of 3600 s adds 0.05 for an interval of 600 s.
        const double interval = *PropertyInterval;
        const MaskView& openPoints = me.OpenPoints3D;
        ForEachCell(me, "Modify_Interface - ModuleInterface - ERR10", [&](int n, int i, int j, int k) {
            // Water quality changes only open points, the sediment each water point. The skipped
            // cell has already used its number, so the next cells still match their increments.
            if (wq && openPoints(i, j, k) != 1) return;
            Concentration(i, j, k) = static_cast<float>(
                static_cast<double>(Concentration(i, j, k)) +
                static_cast<double>(me.ConcentrationIncrement(p, n)) * interval / dt);
        });
    }
    // Given back explicitly so that a failure stops with its own text while the lock is still
    // held; success is reported after both.
    water.GiveBack();
    open.GiveBack();
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

int PropertyIndexNumber(InterfaceHandle ObjInterface, std::string_view PropertyName) {
    // Takes no lock and does not test the state, so it can be called while the caller holds either
    // lock. The handle must not be null.
    const InterfaceInstance& me = *ObjInterface;
    if (IsWaterQuality(me)) {
        for (const ModelVariable& v :
             WaterQualityTable(me, "function PropertyIndexNumber; Module ModuleInterface. ERR01", {}))
            if (v.Index != NullInt && SameName(PropertyName, v.Name)) return v.Index;
        // These are results, not concentrations: they get the global property number instead of a
        // row of Mass. Modify_Interface rejects a number outside the property bounds, while
        // GetRateFlux passes it to the model.
        for (std::string_view diagnostic : {"grossprod", "nutrientlim", "lightlim", "temperaturelim"}) {
            if (!SameName(PropertyName, diagnostic)) continue;
            int id = NullInt;
            const bool known = ModuleGlobalData::CheckPropertyName(diagnostic, &id);
            if (!known && diagnostic == "temperaturelim")
                Stop("Function PropertyIndexNumber; Module ModuleInterface. ERR02");
            return id;
        }
        WriteEmptyLine();
        WriteLine(Inconsistency);
        Stop("Function PropertyIndexNumber; Module ModuleInterface. ERR03");
    }
    for (const ModelVariable& v : SedimentTable(me, "function PropertyIndexNumber; Module ModuleInterface. ERR05", {}))
        if (v.Index != NullInt && SameName(PropertyName, v.Name)) return v.Index;
    WriteEmptyLine();
    WriteLine(Inconsistency);
    Stop("Function PropertyIndexNumber; Module ModuleInterface. ERR04");
}

// ---------------------------------------------------------------------------
// Rate fluxes.

void GetRateFlux(InterfaceHandle ObjInterface, std::string_view FirstProp, std::string_view SecondProp,
                 ConstView3D& RateFlux, int* STAT, const View3DReal8* WaterVolume, const View3DReal8* DryVolume,
                 const ConstView3D* Factor) {
    // Emptied first, so a caller refused below does not go on reading a view from an earlier call.
    RateFlux.Clear();
    int ready = 0;
    Ready(ObjInterface, ready);
    // Readers may share the instance, so a read-locked one is accepted; other states are returned
    // as the status.
    if (ready != IDLE_ && ready != READ_LOCKED_) {
        SetStat(STAT, ready);
        return;
    }
    InterfaceInstance& me = *ObjInterface;
    auto stop = [](int n) { return "SUBROUTINE GetRateFlux; Module ModuleInterface. " + ErrText(n); };
    Read_Lock(ObjInterface);
    ScopeExit dropOnStop([&] {
        // On the normal way out Read_Unlock has done this. Here a stop between the two would
        // otherwise leave the reader counted.
        if (Unwinding()) DropReadLockQuietly(&me.Header);
    });
    LentMask water = MapMask(me, stop(7));
    TakeMask(water, me, false, stop(1));
    const MaskView& waterPoints = *water;
    // ForEachCell walks the mask in me, so it has to be set before the loops below.
    me.WaterPoints3D = waterPoints;
    ScopeExit forget([&] { me.WaterPoints3D.Clear(); });

    const bool wq = IsWaterQuality(me);
    LentView<View3DReal8> volumes(HeaderOf(me.ObjGeometry), [&me, &stop](View3DReal8& v) {
        int stat = UNDEFINED_ERR_;
        ModuleGeometry::UngetGeometry3Dreal8(me.ObjGeometry, v, &stat);
        Check(stat, stop(6));
    });
    LentView<Array1DView<const float>> rates(nullptr, [&me, wq, &stop](Array1DView<const float>& v) {
        int stat = UNDEFINED_ERR_;
        if (wq)
            WQ::UngetWQRateFlux(me.ObjWaterQuality, v, &stat);
        else
            SQ::UngetSedimentQualityRateFlux(me.ObjSedimentQuality, v, &stat);
        Check(stat, stop(5));
    });
    // For the water quality the volumes come from the geometry and the volume arguments are not
    // used. The sediment has to receive either DryVolume together with Factor or WaterVolume; the
    // first pair wins if both are there.
    if (wq) {
        volumes.Take([&](View3DReal8& v) {
            int stat = UNDEFINED_ERR_;
            ModuleGeometry::GetGeometryVolumes(me.ObjGeometry, &v, nullptr, nullptr, nullptr, nullptr, &stat);
            Check(stat, stop(2));
        });
    } else if (!(DryVolume && Factor) && !WaterVolume) {
        Stop(stop(5));
    }
    // Looked up before the rates are borrowed; a name the model does not know stops here.
    const int first = PropertyIndexNumber(ObjInterface, FirstProp);
    const int second = PropertyIndexNumber(ObjInterface, SecondProp);
    rates.Take([&](Array1DView<const float>& v) {
        int stat = UNDEFINED_ERR_;
        if (wq)
            WQ::GetWQRateFlux(me.ObjWaterQuality, first, second, v, &stat);
        else
            SQ::GetSedimentQualityRateFlux(me.ObjSedimentQuality, first, second, v, &stat);
        Check(stat, stop(3));
    });
    const double dt = ModelTimeStep(me, stop(4), stop(4));
    const Array1DView<const float>& r = *rates;
    if (wq) {
        const View3DReal8& v = *volumes;
        ForEachCell(me, stop(8), [&](int n, int i, int j, int k) {
            // The rate is a change per unit of volume over one model step, so volume over dt makes
            // it an amount per second: 0.2 in a volume of 50 with dt 1000 gives 0.01.
            me.RateFlux3D(i, j, k) = static_cast<float>(static_cast<double>(r(n)) * v(i, j, k) / dt);
        });
    } else if (DryVolume && Factor) {
        const View3DReal8& dry = *DryVolume;
        const ConstView3D& factor = *Factor;
        ForEachCell(me, stop(8), [&](int n, int i, int j, int k) {
            // The factor scales the dry volume to the volume the rate refers to: factor 2 and a
            // dry volume of 50 count as 100.
            const double volume = static_cast<double>(factor(i, j, k)) * dry(i, j, k);
            me.RateFlux3D(i, j, k) = static_cast<float>(static_cast<double>(r(n)) * volume / dt);
        });
    } else {
        const View3DReal8& v = *WaterVolume;
        ForEachCell(me, stop(8), [&](int n, int i, int j, int k) {
            me.RateFlux3D(i, j, k) = static_cast<float>(static_cast<double>(r(n)) * v(i, j, k) / dt);
        });
    }
    // The caller gets a view of the instance's own array, not a copy. The next call for another
    // pair overwrites it and KillInterface releases it, so it must be used before either. Cells
    // without water keep what they held before.
    RateFlux = me.RateFlux3D;
    rates.GiveBack();
    Read_Unlock(ObjInterface);
    volumes.GiveBack();
    water.GiveBack();
    SetStat(STAT, SUCCESS_);
}

// ---------------------------------------------------------------------------
// Destruction.

void KillInterface(InterfaceHandle& ObjInterface, int* STAT) {
    KillHolder(ObjInterface, InterfaceLocks(), STAT, [](InterfaceHandle me) {
        // Taken to make sure that nobody reads or writes during the teardown. There is no matching
        // unlock, because the instance and its header are deleted at the end.
        Write_Lock(me);
        me->Header.Users = 0;
        auto stop = [](std::string_view n) {
            return "Subroutine KillInterface; module ModuleInterface. ERR" + std::string(n) + ".";
        };
        int stat = UNDEFINED_ERR_;
        // Here the shared modules are left before the arrays and the model are released. Each
        // status is checked in turn, so a failure stops with the number of its own step.
        ModuleTime::KillComputeTime(me->ObjTime, &stat);
        Check(stat, stop("00"));
        stat = UNDEFINED_ERR_;
        ModuleBathymetry::DeassociateObjBathymetry(me->ObjBathymetry, &stat);
        Check(stat, stop("05"));
        stat = UNDEFINED_ERR_;
        ModuleHorizontalMap::KillHorizontalMap(me->ObjHorizontalMap, &stat);
        Check(stat, stop("10"));
        stat = UNDEFINED_ERR_;
        ModuleHorizontalGrid::KillHorizontalGrid(me->ObjHorizontalGrid, &stat);
        Check(stat, stop("15"));
        stat = UNDEFINED_ERR_;
        ModuleGeometry::KillGeometry(me->ObjGeometry, &stat);
        Check(stat, stop("25"));
        stat = UNDEFINED_ERR_;
        ModuleMap::KillMap(me->ObjMap, &stat);
        Check(stat, stop("30"));
        // Both models' arrays are released without asking which model ran, so Deallocate is also
        // called on arrays that were not allocated for this instance.
        for (Array1D<float>* cells : {&me->Salinity, &me->Temperature, &me->ShortWaveRadiation,
                                      &me->ShortWaveExtinction, &me->Thickness})
            cells->Deallocate();
        me->ConcentrationIncrement.Deallocate();
        me->FishFood.Deallocate();
        me->Mass.Deallocate();
        me->AddedProperties.Deallocate();
        me->RateFlux3D.Deallocate();
        me->WaterPercentage.Deallocate();
        // Success is the starting value this time, because a model without a handle is skipped and
        // must not count as a failure.
        stat = SUCCESS_;
        if (me->ObjWaterQuality) WQ::Kill_WaterQuality(me->ObjWaterQuality, &stat);
        if (me->ObjSedimentQuality) SQ::Kill_SedimentQuality(me->ObjSedimentQuality, &stat);
        Check(stat, stop("72"));
        // Comes last, since the steps above still need the handles and arrays held in the
        // instance.
        delete me;
    });
}

}  // namespace ModuleInterface
