// ModuleWaterProperties: the construction of an instance: its global
// variables, the names of its files, the results file and property series
// set up, and the sub-modules its properties use.
#include "waterproperties/WaterPropertiesRecords.h"

#include "bottom/Bottom.h"
#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataFileList.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/FinalFiles.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/Bathymetry.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"
#include "hdf/HDFOutput.h"
#include "hdf/Statistic.h"
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrofile/HydroIntegration.h"
#include "model/Assimilation.h"
#include "model/Discharges.h"
#include "platform/ReadContext.h"
#include "surface/Interface.h"
#include "surface/Surface.h"
#include "time/TimeSerie.h"
#include "transport/AdvectionDiffusion.h"
#include "transport/BoxDif.h"
#include "transport/FreeVerticalMovement.h"
#include "turbulence/Turbulence.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace ModuleWaterProperties {

using namespace tidra;

namespace {

// Builds one water-properties instance from the modules it relies on and from its data file, and
// takes it apart again when the construction stops midway. Construct_WaterProperties sets the
// order: the holds on other modules, the reset globals and file names, the results file, the
// property list with the fields derived from it, and last the sub-modules whose need is counted
// from that list. The steps share the one instance record, reached through its handle. A failing
// step ends in a stop with a numbered text, and a scope guard then hands the half-built record to
// DiscardWaterProperties.
constexpr std::string_view FilesStop = "Subroutine Read_WaterProperties_Files_Name; Module ModuleWaterProperties. ERR";

// The end is a parameter because one of the texts closes without a full stop: FilesText("02") ends
// in "ERR02.", while FilesText("06", "") ends in "ERR06".
std::string FilesText(std::string_view id, std::string_view end = ".") {
    return std::string(FilesStop).append(id).append(end);
}

// One name of the file list; the dated name is built when both a time and an
// extension are given.
int LookUp(std::string_view key, std::string& field, std::string_view description,
           const ModuleTime::DateTime* time = nullptr, std::optional<std::string_view> extension = std::nullopt) {
    // The status is returned instead of stopping here, so that the caller can tell a file that
    // does not exist from a keyword that is not in the list.
    int stat = 0;
    ModuleEnterData::ReadFileName(key, field, TextWidth, CutPad(description, TextWidth), time, extension, &stat);
    return stat;
}

}  // namespace

// The times of the instance must be set before this runs, since three of the four names are looked
// up with one. The data, results and final files are required; only the initial file may go
// unnamed.
void Read_WaterProperties_Files_Name(WaterPropertiesHandle WaterPropertiesID) {
    WaterPropertiesInstance& w = *WaterPropertiesID;
    if (LookUp("DISPQUAL", w.DataFile, "ASCII file used to construct new properties.") != SUCCESS_)
        Stop(FilesText("02"));
    if (LookUp("EUL_HDF", w.ResultsFile, "Instant fields of water properties in HDF format.", &w.EndTime, "elt") !=
        SUCCESS_)
        Stop(FilesText("03"));
    if (LookUp("EUL_FIN", w.FinalFile, "Water properties final values in HDF format.", &w.EndTime, "elf") !=
        SUCCESS_)
        Stop(FilesText("04"));
    CheckFinalFile(Trim(w.FinalFile));
    // The same extension as the final file, but looked up with the current time where the final
    // file takes the end time. The status is kept because its failures are told apart below.
    const int stat =
        LookUp("EUL_INI", w.InitialFile, "Water properties initial values in HDF format.", &w.ActualTime, "elf");
    if (stat == SUCCESS_) return;
    WriteEmptyLine();
    // The property list has not been read yet, so a file that is named but does not exist stops
    // the run whether or not a property would have started from it.
    if (stat == FILE_NOT_FOUND_ERR_) {
        WriteLine("Inicial file not found.");
        Stop(FilesText("06", ""));
    }
    // The one failure that lets the construction go on: a warning is printed and the caller
    // continues without an initial file.
    if (stat == KEYWORD_NOT_FOUND_ERR_) {
        // Only properties that continue a previous run need it.
        WriteLine("Keyword for the inicial file not found in nomfich.dat.");
        WriteLine("Subroutine Read_WaterProperties_Files_Name; Module ModuleWaterProperties. WRN01");
        WriteEmptyLine();
        return;
    }
    // Whatever status is left, neither a missing file nor a missing keyword, is treated as an
    // error of the lookup itself.
    WriteLine("Error calling ReadFileName.");
    Stop(FilesText("05"));
}

// Needs the geometry hold for the sizes and the times for the file names. It also clears handles,
// so it has to run before the results file and the data file are opened; run later, it would drop
// both handles without closing them.
void Construct_GlobalVariables(WaterPropertiesHandle WaterPropertiesID) {
    WaterPropertiesInstance& w = *WaterPropertiesID;
    w.PropertiesNumber = 0;
    w.FirstProperty = nullptr;
    w.LastProperty = nullptr;
    w.ObjHDF = nullptr;
    w.ObjEnterData = nullptr;
    // These sub-modules are started only when a property uses them. A null handle marks one that
    // was not started, and DiscardWaterProperties passes over it.
    w.ObjAdvectionDiffusion = nullptr;
    w.ObjFreeVerticalMovement = nullptr;
    w.ObjDischarges = nullptr;
    w.ExtinctionTimeSerie = nullptr;
    // The suspended matter and radiation fields are allocated again only if a property calls for
    // them, so they must not hold anything from before that choice.
    for (Array3D<float>* field :
         {&w.Density, &w.SPMField, &w.ShortWaveRadiation, &w.ShortWaveExtinction, &w.LongWaveRadiation})
        field->Deallocate();

    // Size is the full extent used to allocate the fields. WorkSize is the extent handed to the
    // results file, and its KUB also tells whether there is a single layer.
    Size3D& s = w.Size;
    Size3D& ws = w.WorkSize;
    int stat = 0;
    ModuleGeometry::GetGeometrySize(w.ObjGeometry, &s.ILB, &s.IUB, &s.JLB, &s.JUB, &s.KLB, &s.KUB, &ws.ILB, &ws.IUB,
                                    &ws.JLB, &ws.JUB, &ws.KLB, &ws.KUB, &stat);
    if (stat != SUCCESS_) Stop("The module Map does not have a grid size - Construct_GlobalVariables");
    Read_WaterProperties_Files_Name(WaterPropertiesID);
}

namespace {

// Most failures here are reported as internal; the type is a parameter so that a stop caused by
// the data file can be reported as a keyword error instead.
void SubModulesStop(std::string_view id, int type = ModuleEnterData::INTERNAL) {
    ModuleEnterData::ReportError(ModuleEnterData::FATAL, type,
                                 std::string("Construct_Sub_Modules - WaterProperties - ERR").append(id));
}

// Property numbers given to Search_Property. As soon as one property uses the ARSENIC model, both
// of these have to be in the list.
constexpr int ParticulateArsenic = 21;
constexpr int DissolvedArsenic = 22;

// Both sides are brought to the same width before comparing, so a stored text filled up with
// blanks still equals the short literal, as with "WQM" followed by blanks.
bool Is(const std::string& sinksSources, std::string_view model) {
    return CutPad(sinksSources, TextWidth) == CutPad(model, TextWidth);
}

// The two arsenic properties must agree: the same step, rate, salinity switch
// and coefficient, and partitions that add up to 1.
void CheckArsenic(WaterPropertiesHandle WaterPropertiesID) {
    WaterProperty* particulate = nullptr;
    WaterProperty* dissolved = nullptr;
    int stat = 0;
    // The search goes by number, not by name. A run with only one of the two arsenic properties
    // stops here with 08 or 09, so the pointers can be used freely below.
    Search_Property(WaterPropertiesID, particulate, std::nullopt, ParticulateArsenic, &stat);
    if (stat != SUCCESS_) SubModulesStop("08");
    Search_Property(WaterPropertiesID, dissolved, std::nullopt, DissolvedArsenic, &stat);
    if (stat != SUCCESS_) SubModulesStop("09");
    // Both blocks give the same value: the stop names the keyword, the
    // dissolved property's value and the particulate's.
    const auto differ = [&](std::string_view keyword, const std::string& mine, const std::string& other,
                            std::string_view id) {
        const std::string file = Trim(WaterPropertiesID->DataFile);
        const std::string why = "the particulate and the dissolved arsenic take the same value; the particulate "
                                "arsenic's is " + other;
        // The subject is noted before the stop is raised, so that the keyword, the file and both
        // values are already known when the error is reported.
        platform::NoteSubject({.Keyword = keyword, .File = file, .Value = mine, .Where = "property dissolved arsenic",
                               .Why = why});
        SubModulesStop(id);
    };
    // The default stream format keeps six significant digits. Two values that differ only beyond
    // that print alike: 0.1234561 and 0.1234562 both appear as 0.123456, though the comparison
    // below still tells them apart.
    const auto shown = [](double v) {
        std::ostringstream text;
        text << v;
        return text.str();
    };
    // The comparisons are exact on purpose of equality, not closeness: both blocks are expected to
    // give the same number, and the same text read twice gives the same value.
    if (particulate->DTInterval != dissolved->DTInterval)
        differ("DT_INTERVAL", shown(dissolved->DTInterval), shown(particulate->DTInterval), "10");
    // The arsenic process has a single step for both properties. It is taken after the check, so
    // either property would give the same one.
    WaterPropertiesID->Coupling.Arsenic.DTInterval = dissolved->DTInterval;
    if (particulate->Arsenic.Rate != dissolved->Arsenic.Rate)
        differ("ARSENIC_RATE", shown(dissolved->Arsenic.Rate), shown(particulate->Arsenic.Rate), "11");
    // The sum is made in double so that adding the two partitions brings no further
    // single-precision rounding into the test.
    const double sum = static_cast<double>(particulate->Arsenic.Partition) + dissolved->Arsenic.Partition;
    // A small tolerance is needed because decimal fractions are rarely exact in binary. Partitions
    // 0.3 and 0.7 pass, while 0.3 and 0.69 miss 1 by 0.01 and stop with 12.
    if (std::abs(1.0 - sum) > 0.001) {
        const std::string file = Trim(WaterPropertiesID->DataFile);
        platform::NoteSubject({.Keyword = "ARSENIC_PARTITION",
                               .File = file,
                               .Value = shown(dissolved->Arsenic.Partition),
                               .Where = "property dissolved arsenic",
                               .Why = "the partitions of the particulate and the dissolved arsenic add up to 1; the "
                                      "particulate arsenic's is " + shown(particulate->Arsenic.Partition)});
        SubModulesStop("12");
    }
    if (particulate->Arsenic.Sal != dissolved->Arsenic.Sal)
        differ("ARSENIC_SAL", dissolved->Arsenic.Sal ? "1" : "0", particulate->Arsenic.Sal ? "1" : "0", "13");
    if (particulate->Arsenic.Coef != dissolved->Arsenic.Coef)
        differ("ARSENIC_COEF", shown(dissolved->Arsenic.Coef), shown(particulate->Arsenic.Coef), "14");
}

}  // namespace

// Works in two passes: the first walks the property list and counts the users of each process, the
// second starts the modules of the processes that have at least one. The property list must
// therefore be complete, and the holds on grid, map, geometry and hydrodynamics already taken.
void Construct_Sub_Modules(WaterPropertiesHandle WaterPropertiesID,
                           ModuleAssimilation::AssimilationRecord*& AssimilationID,
                           ModuleDischarges::DischargesRecord** DischargesID) {
    WaterPropertiesInstance& w = *WaterPropertiesID;
    ProcessCouplings& c = w.Coupling;
    // Gathers the names of the WQM properties in list order during the count, because the
    // interface to the water quality model is built from all of them at once.
    std::vector<std::string> waterQualityNames;
    // Only the counts are cleared here. The Yes flags are raised by the lambda below and not
    // lowered anywhere in this function.
    for (ProcessCoupling* member :
         {&c.AdvectionDiffusion, &c.WaterQuality, &c.Arsenic, &c.FreeVerticalMovement, &c.SurfaceFluxes,
          &c.BottomFluxes, &c.Discharges, &c.DischargesTracking, &c.HydroIntegration, &c.DataAssimilation,
          &c.MinConcentration})
        member->NumberOfProperties = 0;
    // Keeps the count and the flag in step. Three properties with surface fluxes give a count of 3
    // and Yes true; a process without users stays at 0 and its flag is left alone.
    const auto count = [](ProcessCoupling& member, bool uses) {
        if (!uses) return;
        ++member.NumberOfProperties;
        member.Yes = true;
    };
    int stat = 0;
    for (const WaterProperty* p = w.FirstProperty; p; p = p->Next) {
        count(c.AdvectionDiffusion, p->AdvectionDiffusion);
        count(c.WaterQuality, Is(p->SinksSources, "WQM"));
        if (Is(p->SinksSources, "WQM")) waterQualityNames.push_back(CutPad(p->ID.Name, TextWidth));
        count(c.Arsenic, Is(p->SinksSources, "ARSENIC"));
        count(c.FreeVerticalMovement, p->VerticalMovement);
        count(c.SurfaceFluxes, p->SurfaceFluxes);
        count(c.BottomFluxes, p->BottomFluxes);
        // Tracking is counted inside this branch, so a property that asks for tracking without
        // discharges does not switch it on, and DischargesTracking is counted only together with
        // Discharges.
        if (p->Discharges) {
            count(c.Discharges, true);
            bool discharges = false;
            ModuleHydrodynamic::GetWaterDischargesOption(w.ObjHydrodynamic, discharges, &stat);
            if (stat != SUCCESS_) SubModulesStop("01");
            // A discharge of a property needs the water of the hydrodynamic discharge to carry it.
            // The plain warning comes first, then the subject is noted, and the fatal report
            // follows.
            if (!discharges) {
                ModuleEnterData::ReportError(ModuleEnterData::WARNING, ModuleEnterData::KEYWORD,
                                             "You need to define a water discharges in the hydrodynamic input");
                // Both sides: the property's DISCHARGES here and the
                // hydrodynamic file's WATER_DISCHARGES, which brings their water.
                const std::string where = "property " + Trim(p->ID.Name);
                platform::NoteSubject({.Keyword = "DISCHARGES",
                                       .File = Trim(w.DataFile),
                                       .Value = "1",
                                       .Where = where,
                                       .Why = "the discharges bring a property with their water: WATER_DISCHARGES : 1 "
                                              "is needed in the hydrodynamic data file",
                                       .With = "WATER_DISCHARGES"});
                SubModulesStop("02", ModuleEnterData::KEYWORD);
            }
            count(c.DischargesTracking, p->DischargesTracking);
        }
        count(c.HydroIntegration, p->HydroIntegration);
        count(c.DataAssimilation, p->DataAssimilation);
        count(c.MinConcentration, p->MinValueOn);
    }

    // Here and below, a next computation time equal to the current time makes the process due at
    // once instead of one step later.
    if (c.SurfaceFluxes.Yes) c.SurfaceFluxes.NextCompute = w.ActualTime;
    if (c.AdvectionDiffusion.Yes) {
        // The instance's own handle, cleared in Construct_GlobalVariables, stands for both the
        // given and the kept one, so the object is started for this instance and not joined from a
        // caller.
        ModuleAdvectionDiffusion::StartAdvectionDiffusion(w.ObjAdvectionDiffusion, w.ObjAdvectionDiffusion,
                                                          w.ObjBathymetry, w.ObjGeometry, w.ObjHorizontalMap,
                                                          w.ObjHorizontalGrid, w.ObjTime, &stat);
        if (stat != SUCCESS_) SubModulesStop("03");
        c.AdvectionDiffusion.NextCompute = w.ActualTime;
    }
    if (c.WaterQuality.Yes) {
        // The step in c.WaterQuality.DTInterval is handed on as it stands. This function does not
        // set it, so it has to be filled in before, unlike the arsenic step, which CheckArsenic
        // copies.
        ModuleInterface::ConstructInterface(w.ObjInterface, w.ObjInterface, w.ObjMap, w.ObjBathymetry,
                                            w.ObjHorizontalMap, w.ObjHorizontalGrid, w.ObjGeometry, w.ObjTime,
                                            CutPad("WaterQuality", TextWidth), c.WaterQuality.DTInterval,
                                            waterQualityNames, &stat);
        if (stat != SUCCESS_) SubModulesStop("04");
        c.WaterQuality.NextCompute = w.ActualTime;
    }
    waterQualityNames = {};
    if (c.BottomFluxes.Yes) c.BottomFluxes.NextCompute = w.ActualTime;
    if (c.FreeVerticalMovement.Yes) {
        // Takes the bottom and the hydrodynamics besides the grid modules, so those holds must be
        // in place by now.
        ModuleFreeVerticalMovement::Construct_FreeVerticalMovement(
            w.ObjFreeVerticalMovement, w.ObjFreeVerticalMovement, w.ObjBathymetry, w.ObjMap, w.ObjBottom,
            w.ObjHorizontalMap, w.ObjHorizontalGrid, w.ObjGeometry, w.ObjHydrodynamic, w.ObjTime, &stat);
        if (stat != SUCCESS_) SubModulesStop("06");
        c.FreeVerticalMovement.NextCompute = w.ActualTime;
    }
    if (c.Discharges.Yes) {
        // The caller may pass no discharges handle as long as no property has discharges. Once one
        // does, the handle is required, since it is dereferenced in the next step.
        if (!DischargesID) SubModulesStop("06b");
        ModuleDischarges::Construct_Discharges(*DischargesID, w.ObjDischarges, w.ObjTime, w.ObjBathymetry, &stat);
        if (stat != SUCCESS_) SubModulesStop("07");
        // One volume for each cell of the full size, starting at zero so that a cell without a
        // discharge holds no volume.
        AllocateOrStop(w.DischargeVolume, BoundsOf(w.Size), 0.0,
                       FailureStop::Report(ModuleEnterData::OUT_OF_MEM,
                                           "Construct_Sub_Modules - WaterProperties - ERR07a"));
        c.Discharges.NextCompute = w.ActualTime;
        // Comes last in this block, when the discharges object and the volume field exist.
        if (c.DischargesTracking.Yes) Construct_Discharges_Tracking(WaterPropertiesID);
    }
    // The discharges of the hydrodynamics, also when no property takes them:
    // what they would bring to the properties, or leave out, without a word.
    if (ModuleDischarges::DischargesRecord* discharges =
            c.Discharges.Yes ? w.ObjDischarges : (DischargesID ? *DischargesID : nullptr)) {
        // Properties without discharges are listed as well, each with its flag, because the check
        // is also about what the discharges would leave out. With neither an own nor a given
        // discharges object the whole check is skipped.
        std::vector<ModuleDischarges::RunProperty> properties;
        for (const WaterProperty* p = w.FirstProperty; p; p = p->Next)
            properties.push_back({.Name = p->ID.Name, .Discharged = p->Discharges});
        ModuleDischarges::CheckDischargeProperties(discharges, properties, w.DataFile);
    }
    if (c.HydroIntegration.Yes) c.HydroIntegration.NextCompute = w.ActualTime;
    if (c.DataAssimilation.Yes) c.DataAssimilation.NextCompute = w.ActualTime;
    // The agreement of the two arsenic properties is checked before the process is scheduled, so a
    // scheduled arsenic process has one valid step and partitions that add up.
    if (c.Arsenic.Yes) {
        CheckArsenic(WaterPropertiesID);
        c.Arsenic.NextCompute = w.ActualTime;
    }
    if (c.DataAssimilation.Yes) {
        // Receives the caller's handle and the instance's own field separately, unlike the
        // sub-modules above that are started from the own field alone.
        ModuleAssimilation::StartAssimilation(AssimilationID, w.ObjAssimilation, w.ObjTime, w.ObjBathymetry,
                                              w.ObjHorizontalGrid, w.ObjHorizontalMap, w.ObjMap, w.ObjGeometry,
                                              &stat);
        if (stat != SUCCESS_) SubModulesStop("15");
    }
}

// ---------------------------------------------------------------------------
// The instance.

namespace {

namespace ED = ModuleEnterData;
namespace HDF = ModuleHDFOutput;

// The file-name list names an initial file (EUL_INI) that no property asks
// for with OLD : 1: the run does not start from it, and is told so.
void WarnInitialFileUnread(const WaterPropertiesInstance& w) {
    // A single property with OLD is enough to make the initial file useful, so the walk ends at
    // the first one found.
    for (const WaterProperty* p = w.FirstProperty; p; p = p->Next)
        if (p->Old) return;
    // Asked without a time: a name made from ROOT when the key is missing is no name of the list.
    std::string named;
    {
        // The quiet lasts for this block only and is over before the warning below is reported.
        platform::QuietReads quiet;
        int stat = UNDEFINED_ERR_;
        ED::ReadFileName("EUL_INI", named, TextWidth, std::nullopt, nullptr, std::nullopt, &stat);
        // Without a name in the list there is nothing to warn about; any other failure of the
        // lookup is passed over as well, since this check must not stop a run.
        if (stat != SUCCESS_) return;
    }
    ED::ReportError(ED::WARNING, ED::KEYWORD,
                    "The file-name list names EUL_INI : " + Trim(named) + ", but no property of " +
                        Trim(w.DataFile) +
                        " has OLD : 1: the water properties do not start from that file (give OLD : 1 in the "
                        "property blocks that continue the run before)");
}

void ConstructStop(std::string_view id) {
    Stop(std::string("Construct_WaterProperties - ModuleWaterProperties - ERR").append(id));
}
void StopUnless(int stat, std::string_view id) {
    if (stat != SUCCESS_) ConstructStop(id);
}

}  // namespace

// The first call builds the instance and later calls with the same handle join it. The holds are
// taken in the order in which the modules need one another: bathymetry, horizontal grid and
// horizontal map before geometry, geometry before map, and surface and bottom before turbulence,
// since each call is given the handles taken before it.
void Construct_WaterProperties(WaterPropertiesHandle& WaterPropertiesID, WaterPropertiesHandle& ObjWaterProperties,
                               ModuleBathymetry::BathymetryInstance*& BathymetryID,
                               ModuleHorizontalGrid::HorizontalGridInstance*& HorizontalGridID,
                               ModuleGeometry::GeometryInstance*& GeometryID,
                               ModuleHorizontalMap::HorizontalMapInstance*& HorizontalMapID,
                               ModuleMap::MapInstance*& MapID, ModuleAssimilation::AssimilationRecord*& AssimilationID,
                               ModuleHydrodynamic::HydrodynamicObject*& HydrodynamicID,
                               ModuleTurbulence::TurbulenceObject*& TurbulenceID, ModuleTime::ComputeTime*& TimeID,
                               ModuleSurface::SurfaceObject*& SurfaceID, ModuleBottom::BottomObject*& BottomID,
                               ModuleDischarges::DischargesRecord** DischargesID, int* STAT) {
    int ready = 0;
    Ready(WaterPropertiesID, ready);
    // On this path only the two water-properties handles and the status are used; the other
    // arguments are ignored and no further hold is taken on their modules.
    if (ready != NOT_CONSTRUCTED_) {
        // A further holder (the particle module) only joins.
        AssociateAppHolder(WaterPropertiesID, ObjWaterProperties);
        SetStat(STAT, SUCCESS_);
        return;
    }
    // A local handle keeps hold of the record during the construction, independent of the caller's
    // variables. If the allocation itself fails, the guard does not exist yet and there is nothing
    // to give back.
    WaterPropertiesHandle record = nullptr;
    AllocateOrStop(1, sizeof(WaterPropertiesInstance),
                   AllocationStop::Plain("Subroutine Construct_WaterProperties - ModuleWaterProperties. ERR00."),
                   [&] { record = new WaterPropertiesInstance; });
    WaterPropertiesID = record;
    // A stop gives up every hold taken so far and frees the record, so that a
    // program that goes on after the stop loses nothing to it.
    ScopeExit discard([&] {
        // DiscardWaterProperties deletes the record and clears the handle it is given, which is
        // the local one. The caller's two handles hold the same address and have to be cleared
        // separately, or they would point to freed memory.
        DiscardWaterProperties(record);
        WaterPropertiesID = nullptr;
        ObjWaterProperties = nullptr;
    });
    WaterPropertiesInstance& w = *record;
    w.Header.Users = 0;
    // The lock is held for the whole construction and given up only near the end, once the
    // sub-modules have been built.
    Write_Lock(record);
    ObjWaterProperties = record;
    w.Header.Users = 1;

    // Before almost every call the status is set back to an error value. A call that returns
    // without writing its status then counts as failed instead of passing on the success of the
    // one before.
    int stat = UNDEFINED_ERR_;
    ModuleTime::AssociateComputeTime(TimeID, w.ObjTime, &stat);
    StopUnless(stat, "18");
    stat = UNDEFINED_ERR_;
    ModuleTime::GetComputeTimeLimits(w.ObjTime, &w.EndTime, &w.BeginTime, &stat);
    StopUnless(stat, "19");
    stat = UNDEFINED_ERR_;
    // The current time is fetched before the grid modules because the horizontal map and the
    // geometry take it as an argument, and the file names and process schedules use it later.
    ModuleTime::GetComputeCurrentTime(w.ObjTime, w.ActualTime, &stat);
    StopUnless(stat, "02a");

    stat = UNDEFINED_ERR_;
    // The bathymetry comes first among the grid modules, as the calls that follow up to the
    // turbulence are all given its handle.
    ModuleBathymetry::STARTBATIM(BathymetryID, w.ObjBathymetry, std::nullopt, std::nullopt, std::nullopt, &stat);
    StopUnless(stat, "01");
    stat = UNDEFINED_ERR_;
    ModuleHorizontalGrid::ConstructHorizontalGrid(HorizontalGridID, w.ObjHorizontalGrid, w.ObjBathymetry, &stat);
    StopUnless(stat, "02");
    stat = UNDEFINED_ERR_;
    ModuleHorizontalMap::ConstructHorizontalMap(HorizontalMapID, w.ObjHorizontalMap, w.ObjBathymetry, w.ActualTime,
                                                &stat);
    StopUnless(stat, "014");
    stat = UNDEFINED_ERR_;
    ModuleGeometry::ConstructGeometry(GeometryID, w.ObjGeometry, w.ObjBathymetry, w.ObjHorizontalGrid,
                                      w.ObjHorizontalMap, w.ActualTime, std::nullopt, &stat);
    StopUnless(stat, "03");
    stat = UNDEFINED_ERR_;
    ModuleMap::ConstructMap(MapID, w.ObjMap, w.ObjGeometry, w.ObjBathymetry, w.ObjHorizontalGrid, w.ObjHorizontalMap,
                            w.ObjTime, &stat);
    StopUnless(stat, "15");
    stat = UNDEFINED_ERR_;
    ModuleSurface::StartSurface(SurfaceID, w.ObjSurface, w.ObjTime, w.ObjBathymetry, w.ObjHorizontalGrid,
                                w.ObjHorizontalMap, w.ObjMap, w.ObjGeometry, &stat);
    StopUnless(stat, "17");
    stat = UNDEFINED_ERR_;
    ModuleBottom::Construct_Bottom(BottomID, w.ObjBottom, w.ObjMap, w.ObjBathymetry, w.ObjHorizontalGrid,
                                   w.ObjGeometry, w.ObjTime, w.ObjHorizontalMap, &stat);
    StopUnless(stat, "17a");
    stat = UNDEFINED_ERR_;
    // Takes both the surface and the bottom, and so has to follow them.
    ModuleTurbulence::ConstructTurbulence(TurbulenceID, w.ObjTurbulence, w.ObjHorizontalGrid, w.ObjGeometry, w.ObjMap,
                                          w.ObjBathymetry, w.ObjHorizontalMap, w.ObjSurface, w.ObjBottom, w.ObjTime,
                                          &stat);
    StopUnless(stat, "17a");
    stat = UNDEFINED_ERR_;
    ModuleHydrodynamic::AssociateHydrodynamic(HydrodynamicID, w.ObjHydrodynamic, &stat);
    StopUnless(stat, "16");
    // The instance's own: its field is null here, so a new object is made.
    stat = UNDEFINED_ERR_;
    ModuleHydroIntegration::StartHydroIntegration(w.ObjHydroIntegration, w.ObjHydroIntegration, &stat);
    StopUnless(stat, "16a");

    // Placed after the holds, because it asks the geometry for its sizes, and before the results
    // file, because it finds that file's name and clears its handle.
    Construct_GlobalVariables(record);
    Open_HDF_OutPut_File(record);

    stat = UNDEFINED_ERR_;
    // The data file stays open from here to KillEnterData, and the construction steps in between
    // read their keywords through this one handle.
    ED::ConstructEnterData(Trim(w.DataFile), w.ObjEnterData, nullptr, 1, &stat);
    if (stat != SUCCESS_) Stop("Subroutine Construct_WaterProperties; Module ModuleWaterProperties. ERR04.");
    // Has to come before the other readers: the series, density, suspended matter, radiation and
    // sub-module steps all walk or search this list.
    Construct_PropertyList(record, CutPad("<beginproperty>", TextWidth), CutPad("<endproperty>", TextWidth));
    WarnInitialFileUnread(*record);
    Construct_WqRatesList(record, CutPad("<beginwqrate>", TextWidth), CutPad("<endwqrate>", TextWidth));
    StartOutputBoxFluxes(record);
    Construct_Time_Serie(record);
    ConstructDensity(record);
    // Must run before ConstructTopRadiation, which tests SPMOn when the short-wave extinction
    // depends on suspended matter.
    ConstructSPM(record);
    ConstructTopRadiation(record);
    ConstructSpecificHeat(record);
    stat = UNDEFINED_ERR_;
    // The sub-modules built next work from the options already stored in the instance and its
    // properties, so the reader can go first.
    ED::KillEnterData(w.ObjEnterData, &stat);
    if (stat != SUCCESS_) Stop("subroutine Construct_WaterProperties; Module ModuleWaterProperties. ERR05");

    Construct_Sub_Modules(record, AssimilationID, DischargesID);

    // Cleared only now, because the sub-modules take their first computation time from it.
    ModuleTime::NullTime(w.ActualTime);
    Write_Unlock(record);
    // From here on the record survives the function. The release has to follow the last step that
    // can stop, or a late failure would leave a half-built instance behind.
    discard.Release();
    SetStat(STAT, SUCCESS_);
}

// ---------------------------------------------------------------------------
// The results file and the property series.

void Open_HDF_OutPut_File(WaterPropertiesHandle WaterPropertiesID) {
    WaterPropertiesInstance& w = *WaterPropertiesID;
    const auto fail = [](std::string_view id, std::string_view end = ".") {
        Stop(std::string("SUBROUTINE Open_HDF_OutPut_File; Module ModuleWaterProperties. ERR").append(id).append(end));
    };
    const auto releaseFail = [](std::string_view id) {
        Stop(std::string("Subroutine Open_HDF_OutPut_File; module ModuleWaterProperties. ERR").append(id).append("."));
    };
    // Run by the lent view when the grid is given back, whether by GiveBack below or on the way
    // out after a stop.
    const auto release2D = [&w, releaseFail](Array2DView<const float>& view) {
        int stat = UNDEFINED_ERR_;
        ModuleBathymetry::UngetBathymetry2D(w.ObjBathymetry, view, &stat);
        if (stat != SUCCESS_) releaseFail("04");
    };
    const auto release1D = [&w, releaseFail](std::string_view id) {
        // Makes one release function for each axis, differing only in the error number. The number
        // is captured as a view of a string literal, which lives as long as the program, so it
        // stays valid after release1D returns.
        return [&w, releaseFail, id](Array1DView<const float>& view) {
            int stat = UNDEFINED_ERR_;
            ModuleBathymetry::UngetBathymetry1D(w.ObjBathymetry, view, &stat);
            if (stat != SUCCESS_) releaseFail(id);
        };
    };
    LentView<Array2DView<const float>> bathymetry(HeaderOf(w.ObjBathymetry), release2D);
    LentView<Array1DView<const float>> xx(HeaderOf(w.ObjBathymetry), release1D("05"));
    LentView<Array1DView<const float>> yy(HeaderOf(w.ObjBathymetry), release1D("06"));
    bathymetry.Take([&](Array2DView<const float>& view) {
        int stat = UNDEFINED_ERR_;
        ModuleBathymetry::GetBathymetry(w.ObjBathymetry, view, &stat);
        if (stat != SUCCESS_) fail("01");
    });
    xx.Take([&](Array1DView<const float>& view) {
        int stat = UNDEFINED_ERR_;
        ModuleBathymetry::GetGridXX(w.ObjBathymetry, view, &stat);
        if (stat != SUCCESS_) fail("02");
    });
    yy.Take([&](Array1DView<const float>& view) {
        int stat = UNDEFINED_ERR_;
        ModuleBathymetry::GetGridYY(w.ObjBathymetry, view, &stat);
        if (stat != SUCCESS_) fail("03", "");
    });

    int create = 0;
    // Only the code for creating a file is asked for; the other two access codes are not wanted
    // and are passed as null.
    HDF::GetHDFFileAccess(nullptr, nullptr, &create);
    int stat = UNDEFINED_ERR_;
    HDF::HDFOpenFile(w.ObjHDF, w.ObjHDF, Trim(w.ResultsFile), create, &stat);
    if (stat != SUCCESS_) fail("02");
    // The status is not reset here: it is still SUCCESS_ from the opening, so a call that leaves
    // it untouched counts as a success. A failure gives the same number as a failed opening.
    HDF::HDFOpenTwin(w.ObjHDF, Trim(w.ResultsFile), &stat);
    if (stat != SUCCESS_) fail("02");
    const Size3D& ws = w.WorkSize;
    stat = UNDEFINED_ERR_;
    // The bounds are those of WorkSize, not the larger allocated Size. The fill value is the same
    // NullReal that ConstructDensity puts in cells that are not water. Set before the grid is
    // written.
    HDF::SetHDFOutputParameters(w.ObjHDF,
                                {.DataCode = 0, .FillValue = NullReal, .ILB = ws.ILB, .IUB = ws.IUB, .JLB = ws.JLB,
                                 .JUB = ws.JUB, .KLB = ws.KLB, .KUB = ws.KUB},
                                &stat);
    if (stat != SUCCESS_) fail("03");
    stat = UNDEFINED_ERR_;
    HDF::HDFWriteGrid(w.ObjHDF, *bathymetry, *xx, *yy, {}, {}, ws.KUB, &stat);
    if (stat != SUCCESS_) fail("05");
    // The three views are given back explicitly once the grid is written, so that a failing
    // release stops with its own number while the function is still running.
    bathymetry.GiveBack();
    xx.GiveBack();
    yy.GiveBack();
}

void Construct_Time_Serie(WaterPropertiesHandle WaterPropertiesID) {
    WaterPropertiesInstance& w = *WaterPropertiesID;
    const auto fail = [](std::string_view id) {
        Stop(std::string("Construct_Time_Serie - ModuleWaterProperties - ERR").append(id));
    };
    // There is no explicit GiveBack in this function. The view goes back when it leaves its scope,
    // which also covers the early return when no property wants a series.
    LentView<ModuleMap::MapView> waterPoints(HeaderOf(w.ObjMap), [&](ModuleMap::MapView& view) {
        int stat = UNDEFINED_ERR_;
        ModuleMap::UngetMap3D(w.ObjMap, view, &stat);
        if (stat != SUCCESS_) fail("05");
    });
    waterPoints.Take([&](ModuleMap::MapView& view) {
        int stat = UNDEFINED_ERR_;
        ModuleMap::GetWaterPoints3D(w.ObjMap, view, &stat);
        if (stat != SUCCESS_) fail("01");
    });
    // Counted first so that the column list can be allocated in one go. With properties A, B and C
    // of which A and C want a series, the count is 2 and the columns become A, C in list order.
    int count = 0;
    for (const WaterProperty* p = w.FirstProperty; p; p = p->Next)
        if (p->TimeSerie) ++count;
    if (count == 0) return;

    std::vector<std::string> columns;
    AllocateOrStop(columns, static_cast<std::size_t>(count), std::string(),
                   AllocationStop::Plain("Construct_Time_Serie - ModuleWaterProperties - ERR02"));
    std::size_t c = 0;
    // Uses the same condition as the counting loop. The two must stay alike, since the index would
    // otherwise run past the columns or leave empty names at the end.
    for (const WaterProperty* p = w.FirstProperty; p; p = p->Next)
        if (p->TimeSerie) columns[c++] = CutPad(Trim(p->ID.Name), TextWidth);
    int stat = UNDEFINED_ERR_;
    ModuleTimeSerie::StartTimeSerie(w.ObjTimeSerie, w.ObjTime, Trim(w.DataFile), columns, "srw", *waterPoints,
                                    std::nullopt, &stat);
    if (stat != SUCCESS_) fail("03");
    columns = {};
}

// ---------------------------------------------------------------------------
// A construction that stops.

namespace {

// One hold given back through the holder's release, whatever it answers.
template <class T, class Kill>
void Quietly(T*& handle, Kill kill) noexcept {
    // A null handle means the hold was never taken, which lets the same release list serve a
    // record that stopped at any stage.
    if (!handle) return;
    // Both the status and an exception are dropped. The release runs inside noexcept functions,
    // where an escaping exception would end the program, and one failed release must not keep the
    // others from running.
    try {
        int stat = 0;
        kill(handle, &stat);
    } catch (...) {
    }
    // Cleared even if the release failed, so that no second attempt is made on the same hold.
    handle = nullptr;
}

}  // namespace

// Gives back the holds roughly against the order in which they were taken, users before the
// modules they were built on: turbulence goes before bottom and surface, geometry before the
// horizontal map and grid, and bathymetry and time come last. It works on a partly built record
// because each null handle is skipped.
void DiscardWaterProperties(WaterPropertiesHandle& WaterPropertiesID) noexcept {
    if (!WaterPropertiesID) return;
    WaterPropertiesInstance& w = *WaterPropertiesID;
    for (ED::EnterDataHandle* file : {&w.ObjEnterData2, &w.ObjEnterData}) {
        if (!*file) continue;
        // The block lock of the search that stopped goes with the file.
        (*file)->BlockLock = false;
        Quietly(*file, [](ED::EnterDataHandle& h, int* s) { ED::KillEnterData(h, s); });
    }
    for (DischargeTrackingSerie* s = w.DischargeTrackingSeries; s; s = s->Next)
        Quietly(s->TimeSerieID, [](auto& h, int* st) { ModuleTimeSerie::KillTimeSerie(h, st); });
    Quietly(w.ObjTimeSerie, [](auto& h, int* st) { ModuleTimeSerie::KillTimeSerie(h, st); });
    Quietly(w.ExtinctionTimeSerie, [](auto& h, int* st) { ModuleTimeSerie::KillTimeSerie(h, st); });
    for (WaterProperty* p = w.FirstProperty; p; p = p->Next) {
        // A statistic is known by a number with 0 for none, not by a pointer, so Quietly does not
        // fit and its pattern of swallowing and clearing is written out here.
        if (p->StatisticID == 0) continue;
        try {
            int stat = 0;
            ModuleStatistic::KillStatistic(p->StatisticID, &stat);
        } catch (...) {
        }
        p->StatisticID = 0;
    }
    Quietly(w.ObjAssimilation, [](auto& h, int* s) { ModuleAssimilation::KillAssimilation(h, s); });
    Quietly(w.ObjDischarges, [](auto& h, int* s) { ModuleDischarges::Kill_Discharges(h, s); });
    Quietly(w.ObjFreeVerticalMovement,
                   [](auto& h, int* s) { ModuleFreeVerticalMovement::Kill_FreeVerticalMovement(h, s); });
    Quietly(w.ObjInterface, [](auto& h, int* s) { ModuleInterface::KillInterface(h, s); });
    Quietly(w.ObjAdvectionDiffusion, [](auto& h, int* s) { ModuleAdvectionDiffusion::KillTransporte(h, s); });
    Quietly(w.ObjBoxDif, [](auto& h, int* s) { ModuleBoxDif::KillBoxDif(h, s); });
    Quietly(w.ObjHDF, [](auto& h, int* s) { HDF::HDFCloseFile(h, s); });
    Quietly(w.ObjHydroIntegration, [](auto& h, int* s) { ModuleHydroIntegration::KillHydroIntegration(h, s); });
    Quietly(w.ObjHydrodynamic, [](auto& h, int* s) { ModuleHydrodynamic::KillHydrodynamic(h, s); });
    Quietly(w.ObjTurbulence, [](auto& h, int* s) { ModuleTurbulence::Kill_Turbulence(h, s); });
    Quietly(w.ObjBottom, [](auto& h, int* s) { ModuleBottom::KillBottom(h, s); });
    Quietly(w.ObjSurface, [](auto& h, int* s) { ModuleSurface::KillSurface(h, s); });
    Quietly(w.ObjMap, [](auto& h, int* s) { ModuleMap::KillMap(h, s); });
    Quietly(w.ObjGeometry, [](auto& h, int* s) { ModuleGeometry::KillGeometry(h, s); });
    Quietly(w.ObjHorizontalMap, [](auto& h, int* s) { ModuleHorizontalMap::KillHorizontalMap(h, s); });
    Quietly(w.ObjHorizontalGrid, [](auto& h, int* s) { ModuleHorizontalGrid::KillHorizontalGrid(h, s); });
    Quietly(w.ObjBathymetry, [](auto& h, int* s) { ModuleBathymetry::DeassociateObjBathymetry(h, s); });
    Quietly(w.ObjTime, [](auto& h, int* s) { ModuleTime::KillComputeTime(h, s); });
    // The handle is a reference, so the variable passed in becomes null. Other copies of the
    // pointer are not reached and remain the business of whoever holds them, as in the guard of
    // Construct_WaterProperties.
    delete WaterPropertiesID;
    WaterPropertiesID = nullptr;
}

}  // namespace ModuleWaterProperties
