// ModuleConsolidation: the set-up of the results file, the output instants and
// the time series, the output of a computed step, and the final file of the
// porosity.
#include "foundation/Allocate.h"
#include "foundation/EnterDataReader.h"
#include "foundation/FinalFiles.h"
#include "foundation/OutputTime.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "sediments/consolidation/Consolidation.h"
#include "sediments/consolidation/ConsolidationInternal.h"

#include <array>
#include <set>
#include <string>
#include <vector>

namespace ModuleConsolidation {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace MT = ModuleTime;
namespace BAT = ModuleBathymetry;
namespace HDF = ModuleHDFOutput;
namespace TS = ModuleTimeSerie;
using detail::Fail;

namespace {

// Writes what the consolidation module produces: a results file filled at chosen instants, time
// series at chosen points, and a final file holding the porosity. The set-up routines open the
// results file with its grid, read the output instants and start the time series. After that
// ConsolidationOutPut decides at each call what is due and hands over to Write_HDF_Format and
// OutPut_TimeSeries, which read the fields and NextOutput from the shared ConsolidationObject. HDF
// output works in pairs: the settings of a data set go to ObjHDF first, then the write that uses
// them. A failed status goes to Fail, which does not return.
constexpr std::string_view PorosityUnits = "m3water/m3bulk";

// Takes the code from the third output argument; null goes to the two outputs not wanted here.
// Both the results file and the final file are opened with this code.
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
    // Builds the release for a one-dimensional bathymetry view, so that xx and yy share the code
    // and differ only in their failure text. The returned lambda keeps its own copy of the text
    // view and its own status, and holds a reference only to Me.
    const auto bathymetryLine = [&](std::string_view text) {
        return [&Me, text](Array1DView<const float>& view) {
            int s = 0;
            BAT::UngetBathymetry1D(Me.ObjBathymetry, view, &s);
            if (s != SUCCESS_) Fail(text);
        };
    };
    // Each loan is set up with its release before anything is taken. The lambda keeps a reference
    // to stat, so stat has to be declared before the loan and outlive it.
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
    HDF::HDFOpenTwin(Me.ObjHDF, Trim(Me.ResultsFile), &stat);
    if (stat != SUCCESS_) Fail("Open_HDF_OutPut_File; ModuleConsolidation. ERR02.");
    const Size3D& w = Me.WorkSize;
    // These settings carry no group or data set name, only the data code, the null value and the
    // working limits. They go in before the grid is written, with the same upper layer KUB that
    // the grid call receives.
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
    // Reads all three lent views, so the loans have to last until this call has returned.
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
    // The instants are counted from 1, as OutTime(1) in Write_HDF_Format shows. With output off
    // NextOutput is left as it was, which does no harm because ConsolidationOutPut tests OutputOn
    // before reading it.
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
    // The order is binding: OutPut_TimeSeries passes its fields without names, in this same order
    // of porosity, thickness, velocity and volume. A new series needs its place here and a write
    // at the same place there.
    names = {CutPad("Porosity", 128), CutPad("Thickness", 128), CutPad("WaterVelocityZ", 128),
             CutPad("WaterVolume", 128)};
    // The water-point mask is read through the loan here, so it is given back only afterwards.
    TS::StartTimeSerie(Me.ObjTimeSerie, Me.ObjTime, Trim(Me.DataFile), names, "src", *mask, std::nullopt, &stat);
    if (stat != SUCCESS_) Fail("Construct_Time_Serie - ModuleConsolidation - ERR03");
    names.clear();
    mask.GiveBack();
}

// ---------------------------------------------------------------------------
// The output of a computed step.

namespace {

// One set serves the whole program, whichever ConsolidationObject is in use, and it is built at
// the first call. The transparent comparison lets find take a string_view without building a
// string.
std::set<std::string, std::less<>>& ArmedFailures() {
    static std::set<std::string, std::less<>> armed;
    return armed;
}

// The settings of one data set of the instant n; a failure stops with the text.
void SetDataSet(ConsolidationObject& Me, const HDF::HDFOutputParameters& parameters, std::string_view failure) {
    int stat = 0;
    HDF::SetHDFOutputParameters(Me.ObjHDF, parameters, &stat);
    if (stat != SUCCESS_) Fail(failure);
}

// Carries no name, unit or limits of its own: the field goes out under the settings made last, so
// the matching SetDataSet has to come directly before.
void WriteField(ConsolidationObject& Me, Array3DView<const float> field, std::string_view failure) {
    int stat = 0;
    HDF::HDFWriteScalar3D(Me.ObjHDF, field, &stat);
    if (stat != SUCCESS_) Fail(failure);
}

// The height above the deepest point of interface k at the corner (i, j),
// averaged over the water cells around the corner at the layer of the
// interface (the lowest layer for the lowest interface); the fill value
// without one.
float CornerHeight(const ConsolidationObject& Me, double maximumDepth, int i, int j, int k) {
    const ModuleMap::MapView& water = *Me.External->WaterPoints3D;
    const ModuleGeometry::View3DReal4& szz = *Me.External->SZZ;
    // The lowest interface lies below the lowest layer and has no layer of its own, so the mask is
    // read one higher. With KLB = 1, interface k = 0 uses the mask of layer 1, while the depths
    // still come from k = 0.
    const int m = k >= Me.WorkSize.KLB ? k : Me.WorkSize.KLB;
    // Corner (i, j) is shared by the cells i-1 and i, j-1 and j. At the limits of the caller's
    // loops this reads one cell outside the working area on each side, so the mask and SZZ need
    // that border. With a mask of zeros and ones, c is the number of water cells.
    const int c = water(i - 1, j - 1, m) + water(i - 1, j, m) + water(i, j - 1, m) + water(i, j, m);
    // Leaves before the division below, which would otherwise divide by zero where no water cell
    // touches the corner.
    if (c == 0) return NullReal;
    const double sum = water(i - 1, j - 1, m) * static_cast<double>(szz(i - 1, j - 1, k)) +
                       water(i - 1, j, m) * static_cast<double>(szz(i - 1, j, k)) +
                       water(i, j - 1, m) * static_cast<double>(szz(i, j - 1, k)) +
                       water(i, j, m) * static_cast<double>(szz(i, j, k));
    // Depth turns into height here. With a maximum depth of 10 and two water cells at depths 4 and
    // 6, the sum is 10 and c is 2, so the height is 10 - 5 = 5. The sum is kept in double and
    // narrowed only at the end.
    return static_cast<float>(maximumDepth - sum / c);
}

}  // namespace

// Arms a single failure for the named call. Arming the same name twice before it is used still
// gives one failure, because the set keeps one entry per name.
void FailNextResultCall(std::string_view Call) { ArmedFailures().insert(std::string(Call)); }

// Passes the status through unless the name is armed, and then answers with an error in its place.
// The real call has already run by then, so its effects stay; only the reported result changes.
int ResultCallStatus(std::string_view Call, int STAT) {
    auto& armed = ArmedFailures();
    if (armed.empty()) return STAT;
    const auto it = armed.find(Call);
    if (it == armed.end()) return STAT;
    // The entry is used up, so the next call of that name reports its own status again.
    armed.erase(it);
    return UNDEFINED_ERR_;
}

void ConsolidationOutPut(ConsolidationObject& Me) {
    // The order of the tests matters: NextOutput is meaningful only with output on, and it must be
    // within OutputNumber before it indexes OutTime. At most one instant is written per call. If a
    // step passes instants 2 and 3 together, this call writes 2 and the next call writes 3.
    if (Me.OutputOn && Me.NextOutput <= Me.OutputNumber &&
        MT::TimeGreaterEqual(Me.ActualTime, Me.OutTime(Me.NextOutput))) {
        Write_HDF_Format(Me);
        // Advances only after the write, which takes NextOutput as the number of its data sets.
        ++Me.NextOutput;
    }
    // Independent of the output instants: with TimeSerie set, the series are written at every
    // call.
    if (Me.TimeSerie) OutPut_TimeSeries(Me);
}

void Write_HDF_Format(ConsolidationObject& Me) {
    const Size3D& w = Me.WorkSize;
    const int n = Me.NextOutput;
    const int code = FirstCode();
    std::string scalar, instant, auxilary, notDefined;
    HDF::GetHDFNames({.Scalar = &scalar, .Instant = &instant, .Auxilary = &auxilary, .NotDefined = &notDefined});

    // Time counts from the first output instant, not from BeginTime.
    const float elapsed = static_cast<float>(MT::TimeMinusTime(Me.ActualTime, Me.OutTime(1)));
    // The grid writer leaves its own fill value behind: every data set of an
    // instant takes the null value.
    SetDataSet(Me,
               {.VGroupName = "Instant",
                .VGroupClass = instant,
                .OutputNumber = n,
                .DataCode = code,
                .DataSetName = notDefined,
                .Units = "--",
                .FillValue = NullReal},
               "Write_HDF_Format - ModuleConsolidation - ERR01");
    std::array<float, 6> parts{};
    MT::ExtractDate(Me.ActualTime, &parts[0], &parts[1], &parts[2], &parts[3], &parts[4], &parts[5]);
    // The instant is written with whole numbers, so a fraction of a second is lost: 30.75 becomes
    // 30.
    std::array<int, 6> date{};
    for (int f = 0; f < 6; ++f) date[f] = static_cast<int>(parts[f]);  // toward zero
    int stat = 0;
    HDF::HDFWriteInstant(Me.ObjHDF, elapsed, date, 0, 0, 0.0f, &stat);
    if (ResultCallStatus("HDFWriteInstant", stat) != SUCCESS_) Fail("Write_HDF_Format - ModuleConsolidation - ERR14");

    // The full size rather than the working size, since the data sets below reach beyond the
    // working limits.
    const Bounds<3> whole = BoundsOf(Me.Size);
    const ModuleGeometry::View3DReal4& szz = *Me.External->SZZ;
    {
        // The inner block frees this copy before the next temporary array is allocated, so only
        // one of the two exists at a time.
        Array3D<float> top;
        AllocateOrStop(top, whole, 0.0f,
                       AllocationStop::Report(ED::INTERNAL, "Write_HDF_Format - ModuleConsolidation - ERR02"));
        const Size3D& s = Me.Size;
        for (int k = s.KLB; k <= s.KUB; ++k)
            for (int j = s.JLB; j <= s.JUB; ++j)
                for (int i = s.ILB; i <= s.IUB; ++i) top(i, j, k) = szz(i, j, k);
        SetDataSet(Me,
                   {.VGroupName = "TopCellsZ",
                    .VGroupClass = auxilary,
                    .OutputNumber = n,
                    .DataSetName = notDefined,
                    .Units = "m",
                    .ILB = w.ILB,
                    .IUB = w.IUB,
                    .JLB = w.JLB,
                    .JUB = w.JUB,
                    .KLB = w.KLB - 1,
                    .KUB = w.KUB + 1},
                   "Write_HDF_Format - ModuleConsolidation - ERR03");
        WriteField(Me, top, "Write_HDF_Format - ModuleConsolidation - ERR04");
    }

    float maximumDepth = 0.0f;
    BAT::GetMaximumDepth(Me.ObjBathymetry, maximumDepth, &stat);
    if (stat != SUCCESS_) Fail("Write_HDF_Format - ModuleConsolidation - ERR05");
    {
        Array3D<float> connection;
        // Starting from the null value leaves it in every element that the loops below do not
        // reach.
        AllocateOrStop(connection, whole, NullReal,
                       AllocationStop::Report(ED::INTERNAL, "Write_HDF_Format - ModuleConsolidation - ERR06"));
        // Corners outnumber cells by one in each horizontal direction, and interfaces outnumber
        // layers by one. Layers 1 to 3 give interfaces 0 to 3. The limits set below must match
        // these loops.
        for (int k = w.KLB - 1; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB + 1; ++j)
                for (int i = w.ILB; i <= w.IUB + 1; ++i) connection(i, j, k) = CornerHeight(Me, maximumDepth, i, j, k);
        SetDataSet(Me,
                   {.VGroupName = "ConnectionZ",
                    .VGroupClass = auxilary,
                    .OutputNumber = n,
                    .DataSetName = notDefined,
                    .Units = "m",
                    .ILB = w.ILB,
                    .IUB = w.IUB + 1,
                    .JLB = w.JLB,
                    .JUB = w.JUB + 1,
                    .KLB = w.KLB - 1,
                    .KUB = w.KUB},
                   "Subroutine Write_HDF_Format; Module ModuleConsolidation. ERR07.");
        WriteField(Me, connection, "Subroutine Write_HDF_Format; Module ModuleConsolidation. ERR08.");
    }

    // Brings the limits back to the working cells after the wider ones of ConnectionZ. The
    // settings for velocity and porosity that follow pass no limits of their own.
    SetDataSet(Me,
               {.FillValue = NullReal, .ILB = w.ILB, .IUB = w.IUB, .JLB = w.JLB, .JUB = w.JUB, .KLB = w.KLB, .KUB = w.KUB},
               "Subroutine Write_HDF_Format; Module ModuleConsolidation. ERR09.");
    SetDataSet(Me,
               {.VGroupName = "WaterVelocity",
                .VGroupClass = scalar,
                .OutputNumber = n,
                .DataSetName = notDefined,
                .Units = "m/s",
                .FillValue = NullReal},
               "Subroutine Write_HDF_Format; Module ModuleConsolidation. ERR10.");
    WriteField(Me, Me.WaterVelocityZ, "Subroutine Write_HDF_Format; Module ModuleConsolidation. ERR11.");
    SetDataSet(Me,
               {.VGroupName = "Porosity",
                .VGroupClass = scalar,
                .OutputNumber = n,
                .DataSetName = notDefined,
                .Units = std::string(PorosityUnits),
                .FillValue = NullReal},
               "Subroutine Write_HDF_Format; Module ModuleConsolidation. ERR12.");
    WriteField(Me, Me.Porosity.Field3D, "Subroutine Write_HDF_Format; Module ModuleConsolidation. ERR13.");
}

// The four writes have to keep the order of the names given in Construct_Time_Serie. WaterVolume
// is the only field of the four viewed in double precision.
void OutPut_TimeSeries(ConsolidationObject& Me) {
    int stat = 0;
    TS::WriteTimeSerie(Me.ObjTimeSerie, Array3DView<const float>(Me.Porosity.Field3D), 0, 0, 0, &stat);
    if (stat != SUCCESS_) Fail("OutPut_TimeSeries - ModuleConsolidation - ERR01");
    TS::WriteTimeSerie(Me.ObjTimeSerie, Array3DView<const float>(Me.Thickness), 0, 0, 0, &stat);
    if (stat != SUCCESS_) Fail("OutPut_TimeSeries - ModuleConsolidation - ERR02");
    TS::WriteTimeSerie(Me.ObjTimeSerie, Array3DView<const float>(Me.WaterVelocityZ), 0, 0, 0, &stat);
    if (stat != SUCCESS_) Fail("OutPut_TimeSeries - ModuleConsolidation - ERR03");
    TS::WriteTimeSerie(Me.ObjTimeSerie, Array3DView<const double>(Me.WaterVolume), 0, 0, 0, &stat);
    if (stat != SUCCESS_) Fail("OutPut_TimeSeries - ModuleConsolidation - ERR04");
}

void Write_Final_Consolidation_HDF(ConsolidationObject& Me) {
    int stat = 0;
    // Written beside the final file there before, which it replaces once whole.
    tidra::WholeFinalFile whole(Trim(Me.FinalFile));
    // Opens the path supplied by whole, not FinalFile itself, and goes through the same ObjHDF
    // that served the results file.
    HDF::HDFOpenFile(Me.ObjHDF, Me.ObjHDF, whole.Path(), CreateAccess(), &stat);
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
    // Closing comes before Put, so that the file is complete when it takes the place of the
    // earlier one.
    HDF::HDFCloseFile(Me.ObjHDF, &stat);
    if (stat != SUCCESS_)
        Fail("Subroutine Write_Final_Consolidation_HDF; module ModuleConsolidation. ERR04.");
    // Reached only when every step above has succeeded, because Fail does not return. A failed
    // write therefore never gets as far as replacing the earlier final file.
    whole.Put();
}

}  // namespace ModuleConsolidation
