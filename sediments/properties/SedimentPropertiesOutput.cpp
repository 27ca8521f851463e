// ModuleSedimentProperties: the names of the instance's files and the set-up
// of its box-flux output.
#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataFileList.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "sediments/properties/SedimentProperties.h"

namespace ModuleSedimentProperties {

using namespace tidra;
namespace ED = ModuleEnterData;

namespace {

constexpr std::string_view Client = "ModuleSedimentProperties";

template <class T>
ED::GetDataOptions<T> InFile(std::string_view keyword, std::optional<T> defaultValue = std::nullopt) {
    return {.SearchType = ED::FromFile, .Keyword = keyword, .Default = defaultValue, .Client = Client};
}

void FilesFatal(std::string_view text) { ED::ReportError(ED::FATAL, ED::INTERNAL, text); }

std::string BoxStop(std::string_view code) {
    return std::string("Subroutine StartOutputBoxFluxes; ModuleSedimentProperties. ERR").append(code).append(".");
}

}  // namespace

void ReadSedimentPropertiesFilesName(SedimentPropertiesObject& Me) {
    int stat = 0;
    ED::ReadFileName("SED_DAT", Me.DataFile, TextLength,
                     CutPad("ASCII file used to construct new sediment properties.", TextLength), nullptr,
                     std::nullopt, &stat);
    if (stat != SUCCESS_) FilesFatal("ReadSedimentPropertiesFilesName; ModuleSedimentProperties. ERR01.");
    ED::ReadFileName("SED_HDF", Me.ResultsFile, TextLength,
                     CutPad("Instant fields of sediment properties in HDF format.", TextLength), &Me.EndTime, "bot",
                     &stat);
    if (stat != SUCCESS_) FilesFatal("ReadSedimentPropertiesFilesName; ModuleSedimentProperties. ERR02.");
    ED::ReadFileName("SED_FIN", Me.FinalFile, TextLength,
                     CutPad("sediment properties final values in HDF format.", TextLength), &Me.EndTime, "bof",
                     &stat);
    if (stat != SUCCESS_) FilesFatal("ReadSedimentPropertiesFilesName; ModuleSedimentProperties. ERR03.");
    ED::ReadFileName("SED_INI", Me.InitialFile, TextLength,
                     CutPad("sediment properties initial values in HDF format.", TextLength), nullptr, std::nullopt,
                     &stat);
    if (stat == FILE_NOT_FOUND_ERR_) {
        FilesFatal("Initial file not found - ReadSedimentPropertiesFilesName; ModuleSedimentProperties. ERR04.");
    } else if (stat == KEYWORD_NOT_FOUND_ERR_) {
        ED::ReportError(ED::WARNING, ED::KEYWORD,
                        "Keyword SED_INI not found - ReadSedimentPropertiesFilesName; ModuleSedimentProperties. ERR05 ",
                        false);
    } else if (stat != SUCCESS_) {
        FilesFatal("Calling ReadFileName - ReadSedimentPropertiesFilesName; ModuleSedimentProperties. ERR06.");
    }
}

void StartOutputBoxFluxes(SedimentPropertiesObject& Me) {
    int found = 0, stat = 0;
    ED::GetData(Me.BoxFluxesFileName, TextLength, Me.ObjEnterData, found, InFile<std::string_view>("BOXFLUXES"),
                &stat);
    if (stat != SUCCESS_) Stop(BoxStop("01"));
    if (found == 0) {
        Me.BoxFluxesOn = false;
        return;
    }
    const std::string boxFile = Trim(Me.BoxFluxesFileName);
    if (!platform::FileExists(boxFile)) {
        WriteEmptyLine();
        WriteLine("Error dont have the file box.");
        WriteLine("BoxFileName = ");
        WriteLine(CutPad(Me.BoxFluxesFileName, TextLength));
        Stop("Subroutine StartOutputBoxFluxes; Module SedimentProperties. ERR16");
    }
    Me.BoxFluxesOn = true;
    if (platform::IsFileOpen(boxFile)) {
        WriteEmptyLine();
        WriteLine("BoxFluxesFileName = ");
        WriteLine(boxFile);
        WriteLine("Already opened.");
        Stop("Subroutine StartOutputBoxFluxes; Module SedimentProperties. ERR02");
    }

    std::string hdfFile;
    ED::GetData(hdfFile, TextLength, Me.ObjEnterData, found, InFile<std::string_view>("BOXFLUXESHDFFILE"), &stat);
    if (stat != SUCCESS_) Stop(BoxStop("03"));
    if (found == 0) Stop(BoxStop("04"));
    // Read for the data file's sake; the rates are not integrated per box.
    bool rates = false;
    ED::GetData(rates, Me.ObjEnterData, found, InFile<bool>("BOX_SEDIMENTRATES"), &stat);
    if (stat != SUCCESS_) Stop(BoxStop("05"));

    int count = 0;
    for (const SedimentProperty* p = Me.FirstProperty; p; p = p->Next)
        if (p->BoxTimeSerie) ++count;
    if (count == 0) {
        WriteEmptyLine();
        WriteLine("It is impossible to build BoxDif PropertyList.");
        WriteLine("Number of properties is ", count);
        Stop("Subroutine StartOutputBoxFluxes; module ModuleSedimentProperties. ERR11.");
    }
    ModuleBoxDif::NameList names;
    AllocateOrStop(names, Bounds<1>{{1}, {count}}, std::string(), AllocationStop::Plain(BoxStop("08")));
    int n = 0;
    for (const SedimentProperty* p = Me.FirstProperty; p; p = p->Next)
        if (p->BoxTimeSerie) names(++n) = CutPad("Sed_" + Trim(p->ID.Name), TextLength);

    ModuleBoxDif::StartBoxDif(Me.ObjBoxDif, Me.ObjBoxDif, Me.ObjBathymetry, Me.ObjGeometry, Me.ObjTime, Me.ObjMap,
                              Me.ObjHorizontalMap, Me.ObjHorizontalGrid, 0.0f, Me.BoxFluxesFileName, hdfFile, &names,
                              nullptr, std::nullopt, &stat);
    if (stat != SUCCESS_) Stop(BoxStop("09"));
    names.Deallocate();

    const Bounds<3> b = BoundsOf(Me.Size);
    AllocateOrStop(Me.BoxFluxX, b, 0.0, AllocationStop::Plain(BoxStop("12")));
    AllocateOrStop(Me.BoxFluxY, b, 0.0, AllocationStop::Plain(BoxStop("13")));
    AllocateOrStop(Me.BoxFluxZ, b, 0.0, AllocationStop::Plain(BoxStop("14")));
    AllocateOrStop(Me.CellMass, b, 0.0, AllocationStop::Plain(BoxStop("15")));
}

}  // namespace ModuleSedimentProperties
