// ModuleWaterProperties: the steps of the instance's construction: its global
// variables, the names of its files and the sub-modules its properties use.
#include "waterproperties/WaterPropertiesRecords.h"

#include "foundation/EnterDataFileList.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "foundation/EnterDataErrors.h"
#include "geometry/Geometry.h"
#include "hydrodynamics/Hydrodynamic.h"
#include "model/Assimilation.h"
#include "model/Discharges.h"
#include "surface/Interface.h"
#include "transport/AdvectionDiffusion.h"
#include "transport/FreeVerticalMovement.h"

#include <cmath>
#include <string>
#include <vector>

namespace ModuleWaterProperties {

using namespace tidra;

namespace {

constexpr std::string_view FilesStop = "Subroutine Read_WaterProperties_Files_Name; Module ModuleWaterProperties. ERR";

std::string FilesText(std::string_view id, std::string_view end = ".") {
    return std::string(FilesStop).append(id).append(end);
}

// One name of the file list; the dated name is built when both a time and an
// extension are given.
int LookUp(std::string_view key, std::string& field, std::string_view description,
           const ModuleTime::DateTime* time = nullptr, std::optional<std::string_view> extension = std::nullopt) {
    int stat = 0;
    ModuleEnterData::ReadFileName(key, field, TextWidth, CutPad(description, TextWidth), time, extension, &stat);
    return stat;
}

}  // namespace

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
    const int stat =
        LookUp("EUL_INI", w.InitialFile, "Water properties initial values in HDF format.", &w.ActualTime, "elf");
    if (stat == SUCCESS_) return;
    WriteEmptyLine();
    if (stat == FILE_NOT_FOUND_ERR_) {
        WriteLine("Inicial file not found.");
        Stop(FilesText("06", ""));
    }
    if (stat == KEYWORD_NOT_FOUND_ERR_) {
        // Only properties that continue a previous run need it.
        WriteLine("Keyword for the inicial file not found in nomfich.dat.");
        WriteLine("Subroutine Read_WaterProperties_Files_Name; Module ModuleWaterProperties. WRN01");
        WriteEmptyLine();
        return;
    }
    WriteLine("Error calling ReadFileName.");
    Stop(FilesText("05"));
}

void Construct_GlobalVariables(WaterPropertiesHandle WaterPropertiesID) {
    WaterPropertiesInstance& w = *WaterPropertiesID;
    w.PropertiesNumber = 0;
    w.FirstProperty = nullptr;
    w.LastProperty = nullptr;
    w.ObjHDF = nullptr;
    w.ObjEnterData = nullptr;
    w.ObjAdvectionDiffusion = nullptr;
    w.ObjFreeVerticalMovement = nullptr;
    w.ObjDischarges = nullptr;
    w.ExtinctionTimeSerie = nullptr;
    for (Array3D<float>* field :
         {&w.Density, &w.SPMField, &w.ShortWaveRadiation, &w.ShortWaveExtinction, &w.LongWaveRadiation})
        field->Deallocate();

    Size3D& s = w.Size;
    Size3D& ws = w.WorkSize;
    int stat = 0;
    ModuleGeometry::GetGeometrySize(w.ObjGeometry, &s.ILB, &s.IUB, &s.JLB, &s.JUB, &s.KLB, &s.KUB, &ws.ILB, &ws.IUB,
                                    &ws.JLB, &ws.JUB, &ws.KLB, &ws.KUB, &stat);
    if (stat != SUCCESS_) Stop("The module Map does not have a grid size - Construct_GlobalVariables");
    Read_WaterProperties_Files_Name(WaterPropertiesID);
}

namespace {

void SubModulesStop(std::string_view id) {
    ModuleEnterData::ReportError(ModuleEnterData::FATAL, ModuleEnterData::INTERNAL,
                                 std::string("Construct_Sub_Modules - WaterProperties - ERR").append(id));
}

constexpr int ParticulateArsenic = 21;
constexpr int DissolvedArsenic = 22;

bool Is(const std::string& sinksSources, std::string_view model) {
    return CutPad(sinksSources, TextWidth) == CutPad(model, TextWidth);
}

// The two arsenic properties must agree: the same step, rate, salinity switch
// and coefficient, and partitions that add up to 1.
void CheckArsenic(WaterPropertiesHandle WaterPropertiesID) {
    WaterProperty* particulate = nullptr;
    WaterProperty* dissolved = nullptr;
    int stat = 0;
    Search_Property(WaterPropertiesID, particulate, std::nullopt, ParticulateArsenic, &stat);
    if (stat != SUCCESS_) SubModulesStop("08");
    Search_Property(WaterPropertiesID, dissolved, std::nullopt, DissolvedArsenic, &stat);
    if (stat != SUCCESS_) SubModulesStop("09");
    if (particulate->DTInterval != dissolved->DTInterval) SubModulesStop("10");
    WaterPropertiesID->Coupling.Arsenic.DTInterval = dissolved->DTInterval;
    if (particulate->Arsenic.Rate != dissolved->Arsenic.Rate) SubModulesStop("11");
    const double sum = static_cast<double>(particulate->Arsenic.Partition) + dissolved->Arsenic.Partition;
    if (std::abs(1.0 - sum) > 0.001) SubModulesStop("12");
    if (particulate->Arsenic.Sal != dissolved->Arsenic.Sal) SubModulesStop("13");
    if (particulate->Arsenic.Coef != dissolved->Arsenic.Coef) SubModulesStop("14");
}

}  // namespace

void Construct_Sub_Modules(WaterPropertiesHandle WaterPropertiesID,
                           ModuleAssimilation::AssimilationRecord*& AssimilationID,
                           ModuleDischarges::DischargesRecord** DischargesID) {
    WaterPropertiesInstance& w = *WaterPropertiesID;
    ProcessCouplings& c = w.Coupling;
    std::vector<std::string> waterQualityNames;
    for (ProcessCoupling* member :
         {&c.AdvectionDiffusion, &c.WaterQuality, &c.Arsenic, &c.FreeVerticalMovement, &c.SurfaceFluxes,
          &c.BottomFluxes, &c.Discharges, &c.DischargesTracking, &c.HydroIntegration, &c.DataAssimilation,
          &c.MinConcentration})
        member->NumberOfProperties = 0;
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
        if (p->Discharges) {
            count(c.Discharges, true);
            bool discharges = false;
            ModuleHydrodynamic::GetWaterDischargesOption(w.ObjHydrodynamic, discharges, &stat);
            if (stat != SUCCESS_) SubModulesStop("01");
            if (!discharges) {
                ModuleEnterData::ReportError(ModuleEnterData::WARNING, ModuleEnterData::INTERNAL,
                                             "You need to define a water discharges in the hydrodynamic input");
                SubModulesStop("02");
            }
            count(c.DischargesTracking, p->DischargesTracking);
        }
        count(c.HydroIntegration, p->HydroIntegration);
        count(c.DataAssimilation, p->DataAssimilation);
        count(c.MinConcentration, p->MinValueOn);
    }

    if (c.SurfaceFluxes.Yes) c.SurfaceFluxes.NextCompute = w.ActualTime;
    if (c.AdvectionDiffusion.Yes) {
        ModuleAdvectionDiffusion::StartAdvectionDiffusion(w.ObjAdvectionDiffusion, w.ObjAdvectionDiffusion,
                                                          w.ObjBathymetry, w.ObjGeometry, w.ObjHorizontalMap,
                                                          w.ObjHorizontalGrid, w.ObjTime, &stat);
        if (stat != SUCCESS_) SubModulesStop("03");
        c.AdvectionDiffusion.NextCompute = w.ActualTime;
    }
    if (c.WaterQuality.Yes) {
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
        ModuleFreeVerticalMovement::Construct_FreeVerticalMovement(
            w.ObjFreeVerticalMovement, w.ObjFreeVerticalMovement, w.ObjBathymetry, w.ObjMap, w.ObjBottom,
            w.ObjHorizontalMap, w.ObjHorizontalGrid, w.ObjGeometry, w.ObjHydrodynamic, w.ObjTime, &stat);
        if (stat != SUCCESS_) SubModulesStop("06");
        c.FreeVerticalMovement.NextCompute = w.ActualTime;
    }
    if (c.Discharges.Yes) {
        if (!DischargesID) SubModulesStop("06b");
        ModuleDischarges::Construct_Discharges(*DischargesID, w.ObjDischarges, w.ObjTime, w.ObjBathymetry, &stat);
        if (stat != SUCCESS_) SubModulesStop("07");
        c.Discharges.NextCompute = w.ActualTime;
        if (c.DischargesTracking.Yes) Construct_Discharges_Tracking(WaterPropertiesID);
    }
    if (c.HydroIntegration.Yes) c.HydroIntegration.NextCompute = w.ActualTime;
    if (c.DataAssimilation.Yes) c.DataAssimilation.NextCompute = w.ActualTime;
    if (c.Arsenic.Yes) {
        CheckArsenic(WaterPropertiesID);
        c.Arsenic.NextCompute = w.ActualTime;
    }
    if (c.DataAssimilation.Yes) {
        ModuleAssimilation::StartAssimilation(AssimilationID, w.ObjAssimilation, w.ObjTime, w.ObjBathymetry,
                                              w.ObjHorizontalGrid, w.ObjHorizontalMap, w.ObjMap, w.ObjGeometry,
                                              &stat);
        if (stat != SUCCESS_) SubModulesStop("15");
    }
}

}  // namespace ModuleWaterProperties
