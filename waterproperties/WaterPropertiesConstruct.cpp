// ModuleWaterProperties: the steps of the instance's construction: its global
// variables and the names of its files.
#include "waterproperties/WaterPropertiesRecords.h"

#include "foundation/EnterDataFileList.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "geometry/Geometry.h"

#include <string>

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

}  // namespace ModuleWaterProperties
