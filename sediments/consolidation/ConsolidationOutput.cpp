// ModuleConsolidation: the set-up of the results file, the output instants and
// the time series, and the final file of the porosity.
#include "foundation/Allocate.h"
#include "foundation/EnterDataReader.h"
#include "foundation/OutputTime.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "sediments/consolidation/Consolidation.h"
#include "sediments/consolidation/ConsolidationInternal.h"

#include <array>
#include <vector>

namespace ModuleConsolidation {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace BAT = ModuleBathymetry;
namespace HDF = ModuleHDFOutput;
namespace TS = ModuleTimeSerie;
using detail::Fail;

namespace {

constexpr std::string_view PorosityUnits = "m3water/m3bulk";

int CreateAccess() {
    int create = 0;
    HDF::GetHDFFileAccess(nullptr, nullptr, &create);
    return create;
}

int FirstCode() {
    int first = 0;
    HDF::GetHDFConstants(&first);
    return first;
}

}  // namespace

void Open_HDF_OutPut_File(ConsolidationObject& Me) {
    int stat = 0;
    const auto bathymetryLine = [&](std::string_view text) {
        return [&Me, text](Array1DView<const float>& view) {
            int s = 0;
            BAT::UngetBathymetry1D(Me.ObjBathymetry, view, &s);
            if (s != SUCCESS_) Fail(text);
        };
    };
    LentView<Array2DView<const float>> depth(HeaderOf(Me.ObjBathymetry), [&](Array2DView<const float>& view) {
        BAT::UngetBathymetry2D(Me.ObjBathymetry, view, &stat);
        if (stat != SUCCESS_) Fail("Open_HDF_OutPut_File; ModuleConsolidation. ERR05.");
    });
    LentView<Array1DView<const float>> xx(HeaderOf(Me.ObjBathymetry),
                                          bathymetryLine("Open_HDF_OutPut_File;  ModuleConsolidation. ERR06."));
    LentView<Array1DView<const float>> yy(HeaderOf(Me.ObjBathymetry),
                                          bathymetryLine("Open_HDF_OutPut_File; ModuleConsolidation. ERR07."));
    depth.Take([&](Array2DView<const float>& view) {
        BAT::GetBathymetry(Me.ObjBathymetry, view, &stat);
        if (stat != SUCCESS_) Fail("Open_HDF_OutPut_File; ModuleConsolidation. ERR01.");
    });
    xx.Take([&](Array1DView<const float>& view) {
        BAT::GetGridXX(Me.ObjBathymetry, view, &stat);
        if (stat != SUCCESS_) Fail("Open_HDF_OutPut_File; ModuleConsolidation. ERR02.");
    });
    yy.Take([&](Array1DView<const float>& view) {
        BAT::GetGridYY(Me.ObjBathymetry, view, &stat);
        if (stat != SUCCESS_) Fail("Open_HDF_OutPut_File; ModuleConsolidation. ERR03");
    });

    HDF::HDFOpenFile(Me.ObjHDF, Me.ObjHDF, Trim(Me.ResultsFile), CreateAccess(), &stat);
    if (stat != SUCCESS_) Fail("Open_HDF_OutPut_File; ModuleConsolidation. ERR02.");
    const Size3D& w = Me.WorkSize;
    HDF::SetHDFOutputParameters(Me.ObjHDF,
                                {.DataCode = FirstCode(),
                                 .FillValue = NullReal,
                                 .ILB = w.ILB,
                                 .IUB = w.IUB,
                                 .JLB = w.JLB,
                                 .JUB = w.JUB,
                                 .KLB = w.KLB,
                                 .KUB = w.KUB},
                                &stat);
    if (stat != SUCCESS_) Fail("Open_HDF_OutPut_File; ModuleConsolidation. ERR03.");
    HDF::HDFWriteGrid(Me.ObjHDF, *depth, *xx, *yy, {}, {}, w.KUB, &stat);
    if (stat != SUCCESS_) Fail("Open_HDF_OutPut_File; ModuleConsolidation. ERR04.");
    depth.GiveBack();
    xx.GiveBack();
    yy.GiveBack();
}

void Construct_OutPutTime(ConsolidationObject& Me) {
    int stat = 0;
    ED::GetOutPutTime(Me.ObjEnterData, Me.BeginTime, Me.EndTime, "OUTPUT_TIME", ED::FromFile, Me.OutTime, Me.OutputOn,
                      &Me.OutputNumber, &stat);
    if (stat != SUCCESS_) Fail("Construct_OutPutTime - ModuleConsolidation - ERR01");
    if (Me.OutputOn) Me.NextOutput = 1;
}

void Construct_Time_Serie(ConsolidationObject& Me) {
    int stat = 0;
    LentView<ModuleMap::MapView> mask(HeaderOf(Me.ObjMap), [&](ModuleMap::MapView& view) {
        ModuleMap::UngetMap3D(Me.ObjMap, view, &stat);
        if (stat != SUCCESS_) Fail("Construct_Time_Serie - ModuleConsolidation - ERR05");
    });
    mask.Take([&](ModuleMap::MapView& view) {
        ModuleMap::GetWaterPoints3D(Me.ObjMap, view, &stat);
        if (stat != SUCCESS_) Fail("Construct_Time_Serie - ModuleConsolidation - ERR01");
    });
    std::vector<std::string> names;
    AllocateOrStop(names, 4, std::string(),
                   AllocationStop::Report(ED::INTERNAL, "Construct_Time_Serie - ModuleConsolidation - ERR02"));
    names = {CutPad("Porosity", 128), CutPad("Thickness", 128), CutPad("WaterVelocityZ", 128),
             CutPad("WaterVolume", 128)};
    TS::StartTimeSerie(Me.ObjTimeSerie, Me.ObjTime, Trim(Me.DataFile), names, "src", *mask, std::nullopt, &stat);
    if (stat != SUCCESS_) Fail("Construct_Time_Serie - ModuleConsolidation - ERR03");
    names.clear();
    mask.GiveBack();
}

void Write_Final_Consolidation_HDF(ConsolidationObject& Me) {
    int stat = 0;
    HDF::HDFOpenFile(Me.ObjHDF, Me.ObjHDF, Trim(Me.FinalFile), CreateAccess(), &stat);
    if (stat != SUCCESS_) Fail("Write_Final_Consolidation_HDF; ModuleConsolidation - ERR01.");
    std::string scalar, field;
    HDF::GetHDFNames({.Scalar = &scalar, .Field = &field});
    const Size3D& w = Me.WorkSize;
    HDF::SetHDFOutputParameters(Me.ObjHDF,
                                {.VGroupName = "Porosity",
                                 .VGroupClass = scalar,
                                 .OutputNumber = 1,
                                 .DataCode = FirstCode(),
                                 .DataSetName = field,
                                 .Units = std::string(PorosityUnits),
                                 .FillValue = NullReal,
                                 .ILB = w.ILB,
                                 .IUB = w.IUB,
                                 .JLB = w.JLB,
                                 .JUB = w.JUB,
                                 .KLB = w.KLB,
                                 .KUB = w.KUB},
                                &stat);
    if (stat != SUCCESS_)
        Fail("Subroutine Write_Final_Consolidation_HDF; Module ModuleConsolidation. ERR02.");
    HDF::HDFWriteScalar3D(Me.ObjHDF, Me.Porosity.Field3D, &stat);
    if (stat != SUCCESS_)
        Fail("Subroutine Write_Final_Consolidation_HDF; Module ModuleConsolidation. ERR03.");
    HDF::HDFCloseFile(Me.ObjHDF, &stat);
    if (stat != SUCCESS_)
        Fail("Subroutine Write_Final_Consolidation_HDF; module ModuleConsolidation. ERR04.");
}

}  // namespace ModuleConsolidation
