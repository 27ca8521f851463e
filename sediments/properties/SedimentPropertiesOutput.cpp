// ModuleSedimentProperties: the names of the instance's files and the set-up
// of its outputs (box fluxes, the results file, the time series) and of its
// sub-models.
#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataFileList.h"
#include "foundation/EnterDataReader.h"
#include "foundation/FinalFiles.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "foundation/GlobalData.h"
#include "platform/FileUnits.h"
#include "sediments/properties/SedimentProperties.h"
#include "surface/Interface.h"
#include "transport/AdvectionDiffusion.h"

#include <cmath>
#include <vector>

namespace ModuleSedimentProperties {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace BAT = ModuleBathymetry;
namespace HDF = ModuleHDFOutput;

namespace {

// Reads the instance's file names and then, from the finished property list, starts its outputs
// and sub-models. The list headed by FirstProperty is walked several times: box fluxes, time
// series and sub-models pick their properties by the flags that the option readers set. Views of
// the bathymetry and the water points are borrowed within a routine and given back at its end. The
// file names have to be read first, since the results file and the time series are started with
// them.
constexpr std::string_view Client = "ModuleSedimentProperties";

// Options for a lookup over the whole data file instead of one property's block, since these
// keywords belong to the instance.
template <class T>
ED::GetDataOptions<T> InFile(std::string_view keyword, std::optional<T> defaultValue = std::nullopt) {
    return {.SearchType = ED::FromFile, .Keyword = keyword, .Default = defaultValue, .Client = Client};
}

void FilesFatal(std::string_view text) { ED::ReportError(ED::FATAL, ED::INTERNAL, text); }

std::string BoxStop(std::string_view code) {
    return std::string("Subroutine StartOutputBoxFluxes; ModuleSedimentProperties. ERR").append(code).append(".");
}

}  // namespace

// The data, results and final files are required and a failure to get their names is fatal, while
// the keyword of the initial file may be left out. The two output names are requested with the end
// time and an extension, the two input names with neither.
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
    tidra::CheckFinalFile(tidra::Trim(Me.FinalFile));
    ED::ReadFileName("SED_INI", Me.InitialFile, TextLength,
                     CutPad("sediment properties initial values in HDF format.", TextLength), nullptr, std::nullopt,
                     &stat);
    // A keyword whose file is not there is fatal, a missing keyword leaves a note in the log and
    // the set-up goes on, and any other failure is fatal. The two specific codes must be tested
    // before the general one, which they would also satisfy.
    if (stat == FILE_NOT_FOUND_ERR_) {
        FilesFatal("Initial file not found - ReadSedimentPropertiesFilesName; ModuleSedimentProperties. ERR04.");
    } else if (stat == KEYWORD_NOT_FOUND_ERR_) {
        ED::ReportLogNote(ED::KEYWORD,
                          "Keyword SED_INI not found - ReadSedimentPropertiesFilesName; ModuleSedimentProperties. ERR05 ");
    } else if (stat != SUCCESS_) {
        FilesFatal("Calling ReadFileName - ReadSedimentPropertiesFilesName; ModuleSedimentProperties. ERR06.");
    }
}

// Works in stages: find and test the box file, read the output file's name, list the properties
// with BoxTimeSerie, start ModuleBoxDif with them and allocate the instance's flux arrays. It
// relies on the flags set by Construct_OutPut, so the property list must be complete before the
// call.
void StartOutputBoxFluxes(SedimentPropertiesObject& Me) {
    int found = 0, stat = 0;
    ED::GetData(Me.BoxFluxesFileName, TextLength, Me.ObjEnterData, found, InFile<std::string_view>("BOXFLUXES"),
                &stat);
    if (stat != SUCCESS_) Stop(BoxStop("01"));
    // BOXFLUXES is a switch as well as a file name: without it the output is off and this routine
    // reads and allocates nothing more.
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
    // Once a box file is given, the output file's name is required, so an absent keyword stops the
    // run here, whereas for BOXFLUXES it just means no output.
    if (found == 0) Stop(BoxStop("04"));
    // Read for the data file's sake; the rates are not integrated per box.
    bool rates = false;
    ED::GetData(rates, Me.ObjEnterData, found, InFile<bool>("BOX_SEDIMENTRATES"), &stat);
    if (stat != SUCCESS_) Stop(BoxStop("05"));

    int count = 0;
    for (const SedimentProperty* p = Me.FirstProperty; p; p = p->Next)
        if (p->BoxTimeSerie) ++count;
    // A box file without a single flagged property is treated as an input error, not as an empty
    // output.
    if (count == 0) {
        WriteEmptyLine();
        WriteLine("It is impossible to build BoxDif PropertyList.");
        WriteLine("Number of properties is ", count);
        Stop("Subroutine StartOutputBoxFluxes; module ModuleSedimentProperties. ERR11.");
    }
    ModuleBoxDif::NameList names;
    // Sized by the first walk, so the second walk must apply the same test or the index would pass
    // the end. Bounds start at 1, hence the increment before use: with the second and third of
    // three properties flagged, count is 2 and they fill names(1) and names(2).
    AllocateOrStop(names, Bounds<1>{{1}, {count}}, std::string(), AllocationStop::Plain(BoxStop("08")));
    int n = 0;
    // A property named oxygen is listed as Sed_oxygen.
    for (const SedimentProperty* p = Me.FirstProperty; p; p = p->Next)
        if (p->BoxTimeSerie) names(++n) = CutPad("Sed_" + Trim(p->ID.Name), TextLength);

    ModuleBoxDif::StartBoxDif(Me.ObjBoxDif, Me.ObjBoxDif, Me.ObjBathymetry, Me.ObjGeometry, Me.ObjTime, Me.ObjMap,
                              Me.ObjHorizontalMap, Me.ObjHorizontalGrid, 0.0f, Me.BoxFluxesFileName, hdfFile, &names,
                              nullptr, std::nullopt, &stat);
    if (stat != SUCCESS_) Stop(BoxStop("09"));
    names.Deallocate();

    // The three flux fields and the cell mass share the bounds of Size, so one set of indices is
    // valid in all four.
    const Bounds<3> b = BoundsOf(Me.Size);
    AllocateOrStop(Me.BoxFluxX, b, 0.0, AllocationStop::Plain(BoxStop("12")));
    AllocateOrStop(Me.BoxFluxY, b, 0.0, AllocationStop::Plain(BoxStop("13")));
    AllocateOrStop(Me.BoxFluxZ, b, 0.0, AllocationStop::Plain(BoxStop("14")));
    AllocateOrStop(Me.CellMass, b, 0.0, AllocationStop::Plain(BoxStop("15")));
}

namespace {

std::string OutputStop(std::string_view code) {
    return std::string("SUBROUTINE Open_HDF_OutPut_File; ModuleSedimentProperties. ERR").append(code).append(".");
}
std::string SerieStop(std::string_view code) {
    return std::string("Subroutine Construct_Time_Serie - ModuleSedimentProperties - ERR").append(code).append(".");
}

}  // namespace

// Borrows the depths and the two grid lines, opens the results file, writes the grid and gives the
// views back. The bounds and fill value are set after opening, because they belong to the open
// file, and before the grid is written. The file is not closed here.
void Open_HDF_OutPut_File(SedimentPropertiesObject& Me) {
    // Makes the return function for the two grid lines, which differ in the stop code alone. The
    // inner function keeps its own copy of code, because it is called after giveBackLine has
    // returned and a reference would then point to a dead argument.
    const auto giveBackLine = [&Me](std::string code) {
        return [&Me, code](Array1DView<const float>& view) {
            int s = 0;
            BAT::UngetBathymetry1D(Me.ObjBathymetry, view, &s);
            if (s != SUCCESS_) Stop(OutputStop(code));
        };
    };
    // The way back is set up before anything is borrowed. It has its own status variable, so
    // giving a view back does not disturb stat.
    LentView<Array2DView<const float>> depth(HeaderOf(Me.ObjBathymetry), [&Me](Array2DView<const float>& view) {
        int s = 0;
        BAT::UngetBathymetry2D(Me.ObjBathymetry, view, &s);
        if (s != SUCCESS_) Stop(OutputStop("07"));
    });
    LentView<Array1DView<const float>> xx(HeaderOf(Me.ObjBathymetry), giveBackLine("08"));
    LentView<Array1DView<const float>> yy(HeaderOf(Me.ObjBathymetry), giveBackLine("09"));
    int stat = 0;
    depth.Take([&](Array2DView<const float>& view) {
        BAT::GetBathymetry(Me.ObjBathymetry, view, &stat);
        if (stat != SUCCESS_) Stop(OutputStop("01"));
    });
    xx.Take([&](Array1DView<const float>& view) {
        BAT::GetGridXX(Me.ObjBathymetry, view, &stat);
        if (stat != SUCCESS_) Stop(OutputStop("02"));
    });
    yy.Take([&](Array1DView<const float>& view) {
        BAT::GetGridYY(Me.ObjBathymetry, view, &stat);
        if (stat != SUCCESS_) Stop(OutputStop("03"));
    });

    int create = 0, first = 0;
    HDF::GetHDFFileAccess(nullptr, nullptr, &create);
    HDF::GetHDFConstants(&first);
    HDF::HDFOpenFile(Me.ObjHDF, Me.ObjHDF, Trim(Me.ResultsFile), create, &stat);
    if (stat != SUCCESS_) Stop(OutputStop("04"));
    HDF::HDFOpenTwin(Me.ObjHDF, Trim(Me.ResultsFile), &stat);
    if (stat != SUCCESS_) Stop(OutputStop("04"));
    const Size3D& w = Me.WorkSize;
    // Bounds come from WorkSize here, unlike those of the allocated arrays, so the file is set up
    // for the working cells.
    HDF::SetHDFOutputParameters(Me.ObjHDF,
                                {.DataCode = first,
                                 .FillValue = NullReal,
                                 .ILB = w.ILB,
                                 .IUB = w.IUB,
                                 .JLB = w.JLB,
                                 .JUB = w.JUB,
                                 .KLB = w.KLB,
                                 .KUB = w.KUB},
                                &stat);
    if (stat != SUCCESS_) Stop(OutputStop("05"));
    // The layer bound adds the 3-D positions to the grid group.
    HDF::HDFWriteGrid(Me.ObjHDF, *depth, *xx, *yy, {}, {}, w.KUB, &stat);
    if (stat != SUCCESS_) Stop(OutputStop("06"));
    depth.GiveBack();
    xx.GiveBack();
    yy.GiveBack();
}

// Starts the time series for the properties flagged by TIME_SERIE, with the water points as mask.
// When none is flagged the mask is still borrowed and given back, and the time series module is
// not started.
void Construct_Time_Serie(SedimentPropertiesObject& Me) {
    int stat = 0;
    LentView<ModuleMap::MapView> mask(HeaderOf(Me.ObjMap), [&Me](ModuleMap::MapView& view) {
        int s = 0;
        ModuleMap::UngetMap3D(Me.ObjMap, view, &s);
        if (s != SUCCESS_) Stop(SerieStop("05"));
    });
    mask.Take([&](ModuleMap::MapView& view) {
        ModuleMap::GetWaterPoints3D(Me.ObjMap, view, &stat);
        if (stat != SUCCESS_) Stop(SerieStop("01"));
    });
    std::size_t count = 0;
    for (const SedimentProperty* p = Me.FirstProperty; p; p = p->Next)
        if (p->TimeSerie) ++count;
    if (count > 0) {
        std::vector<std::string> names;
        // The same two walks as for the boxes, but this vector counts from 0, hence n++ where the
        // box list has ++n.
        AllocateOrStop(names, count, std::string(), AllocationStop::Plain(SerieStop("02")));
        std::size_t n = 0;
        for (const SedimentProperty* p = Me.FirstProperty; p; p = p->Next)
            if (p->TimeSerie) names[n++] = CutPad(TrimLeft(p->ID.Name), TextLength);
        ModuleTimeSerie::StartTimeSerie(Me.ObjTimeSerie, Me.ObjTime, Trim(Me.DataFile), names, "srd", *mask,
                                        std::nullopt, &stat);
        if (stat != SUCCESS_) Stop(SerieStop("03"));
    }
    mask.GiveBack();
}

namespace {

// Number counts the properties that use a process and On tells whether there is one at all;
// setting both here keeps them in step.
void Count(ProcessCoupling& coupling) {
    ++coupling.Number;
    coupling.On = true;
}

std::string SubModulesText(std::string_view code) {
    return std::string("Construct_Sub_Modules - ModuleSedimentProperties - ERR").append(code);
}

// The checks of a partition pair, made from its dissolved member.
void CheckPartitionPair(SedimentPropertiesObject& Me, const SedimentProperty& p) {
    // The couple is stored as text, so it is first turned into a property number and then looked
    // up in the instance's list. A name the model knows can still be absent from that list, which
    // is a separate error.
    const std::string couple = CutPad(TrimLeft(p.PartitionCouple), TextLength);
    int id = 0;
    if (!ModuleGlobalData::CheckPropertyName(couple, &id)) {
        WriteEmptyLine();
        WriteLine("The property name is not recognised by the model.");
        ModuleGlobalData::NameRefusedPropertyName("PARTITION_COUPLE", Trim(couple), "property " + Trim(p.ID.Name));
        Stop("Subroutine Construct_Sub_Modules - ModuleSedimentProperties - ERR03.");
    }
    SedimentProperty* partner = nullptr;
    int stat = 0;
    Search_Property(&Me, partner, std::nullopt, id, &stat);
    if (stat != SUCCESS_ || !partner) ED::ReportError(ED::FATAL, ED::INTERNAL, SubModulesText("04"));
    // Step and rate are compared exactly, because Sediment_PartitionProcesses moves both phases
    // with those of the dissolved member and would ignore a different value on the partner.
    if (partner->DTInterval != p.DTInterval) ED::ReportError(ED::FATAL, ED::INTERNAL, SubModulesText("05"));
    if (p.PartitionRate != partner->PartitionRate) ED::ReportError(ED::FATAL, ED::INTERNAL, SubModulesText("06"));
    // Constant fractions must add up to 1 within 0.001: 0.3 and 0.7 pass, while 0.3 and 0.69 miss
    // by 0.01. Two computed fractions are exempt, as Variable_Partition works them out. In a mixed
    // pair the computed member has a default of zero, so the constant one has to be about 1.
    if (!(p.VariablePartition && partner->VariablePartition) &&
        std::abs(1.0f - (p.Fraction.DefaultValue + partner->Fraction.DefaultValue)) > 0.001f)
        ED::ReportError(ED::FATAL, ED::INTERNAL, SubModulesText("07"));
}

}  // namespace

// One walk counts the users of each process and checks the exchange with the water column.
// Transport and sediment quality are then started once for the whole instance if a property uses
// them, and the partition pairs are checked at the end. Pairs are found through the list, so both
// members must be in it before the call.
void Construct_Sub_Modules(SedimentPropertiesObject& Me) {
    std::vector<std::string> sqmNames;
    // The test keeps a negative number from turning into a huge size in the cast.
    sqmNames.reserve(Me.PropertiesNumber > 0 ? static_cast<std::size_t>(Me.PropertiesNumber) : 0);
    for (SedimentProperty* p = Me.FirstProperty; p; p = p->Next) {
        if (p->AdvectionDiffusion) Count(Me.AdvectionDiffusionCoupling);
        if (p->SQM) {
            Count(Me.SQMCoupling);
            sqmNames.push_back(p->ID.Name);
        }
        if (p->Partition) Count(Me.PartitionCoupling);
        if (p->SedInterface) {
            p->Variable = true;
            // A property unknown to the water column ends the run here, before a sub-model is
            // started.
            Check_SedInterface(Me, *p);
            Count(Me.SedInterfaceCoupling);
        }
        if (p->DataAssimilation) Count(Me.DataAssimilationCoupling);
        if (p->MinConcentration) Count(Me.MinConcentrationCoupling);
    }

    int stat = 0;
    if (Me.AdvectionDiffusionCoupling.On) {
        ModuleAdvectionDiffusion::StartAdvectionDiffusion(Me.ObjAdvectionDiffusion, Me.ObjAdvectionDiffusion,
                                                          Me.ObjBathymetry, Me.ObjGeometry, Me.ObjHorizontalMap,
                                                          Me.ObjHorizontalGrid, Me.ObjTime, &stat);
        if (stat != SUCCESS_) ED::ReportError(ED::FATAL, ED::INTERNAL, SubModulesText("01"));
        Me.AdvectionDiffusionCoupling.NextCompute = Me.ActualTime;
    }
    if (Me.SQMCoupling.On) {
        // Needs the complete sqmNames, which the walk above fills in list order.
        ModuleInterface::ConstructInterface(Me.ObjInterface, Me.ObjInterface, Me.ObjMap, Me.ObjBathymetry,
                                            Me.ObjHorizontalMap, Me.ObjHorizontalGrid, Me.ObjGeometry, Me.ObjTime,
                                            CutPad("SedimentQualityModel", TextLength), Me.SQMCoupling.DT, sqmNames,
                                            &stat);
        if (stat != SUCCESS_)
            ED::ReportError(ED::FATAL, ED::INTERNAL, "Construct_Sub_Modules - SedimentProperties - ERR04");
        Me.SQMCoupling.NextCompute = Me.ActualTime;
    }
    sqmNames.clear();

    if (!Me.PartitionCoupling.On) return;
    // Starting from the dissolved side checks a pair once; the particulate member is reached
    // through its partner's PartitionCouple.
    for (const SedimentProperty* p = Me.FirstProperty; p; p = p->Next)
        if (p->Partition && !p->Particulate) CheckPartitionPair(Me, *p);
}

}  // namespace ModuleSedimentProperties
