// ModuleTurbulence: the output of a step, the time series at the chosen
// locations and the instants of the HDF result file.
#include "turbulence/TurbulenceRecord.h"

#include "foundation/Allocate.h"
#include "foundation/Runtime.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

namespace ModuleTurbulence {

using namespace tidra;
namespace HDF = ModuleHDFOutput;
namespace TS = ModuleTimeSerie;

namespace {

// The text is built by the caller before the status is tested, so a step pays for it even on
// success. The series below pass literals and build nothing; the HDF writer assembles strings.
void StopUnless(int stat, std::string_view text) {
    if (stat != SUCCESS_) Stop(text);
}

}  // namespace

// Runs after the background viscosity is added and the fields are checked for non-finite values,
// so the series get the step's final viscosity and diffusivity. No property name is passed with a
// write, so a field is told apart by its place in this sequence; keep the order when adding one.
void OutPut_TimeSeries(TurbulenceObject& Me) {
#define SERIES_TEXT(id) "OutPut_TimeSeries - ModuleTurbulence - ERR" id
    int stat = -1;
    const auto write3D = [&](const auto& field, const char* text) {
        TS::WriteTimeSerie(Me.ObjTimeSerie, View3D(field), 0, 0, 0, &stat);
        StopUnless(stat, text);
    };
    write3D(Me.VerticalViscosity, SERIES_TEXT("01"));
    write3D(Me.VerticalDiffusivity, SERIES_TEXT("02"));
    write3D(Me.NN, SERIES_TEXT("03"));
    write3D(Me.SS, SERIES_TEXT("04"));
    if (Me.Options.MLD) {
        TS::WriteTimeSerie(Me.ObjTimeSerie, View2D(Me.MixedLayerDepth), 0, 0, 0, &stat);
        StopUnless(stat, SERIES_TEXT("05"));
        // Nested under MLD: with MLD off, MLD_BOTTOM adds nothing to the sequence.
        if (Me.Options.MLD_BOTTOM) {
            TS::WriteTimeSerie(Me.ObjTimeSerie, View2D(Me.BottomMixedLayerDepth), 0, 0, 0, &stat);
            StopUnless(stat, SERIES_TEXT("05"));
        }
    }
    // RunStep borrows these five fields whenever TIME_SERIE is on under this model. Under the
    // other models it leaves the views empty, so this test and the condition there must agree.
    if (Me.Options.MODTURB == TurbulenceEquation_) {
        write3D(Me.TKE, SERIES_TEXT("06"));
        write3D(Me.Dissipation, SERIES_TEXT("07"));
        write3D(Me.LengthScale, SERIES_TEXT("08"));
        write3D(Me.ShearProduction, SERIES_TEXT("09"));
        write3D(Me.BuoyancyProduction, SERIES_TEXT("10"));
    }
#undef SERIES_TEXT
}

// Writes instant number NextOutput: first date and tide, then the SZZ levels, then the fields. The
// caller raises NextOutput after the return, so the data sets of one instant share the same n.
void Write_HDF_Format(TurbulenceObject& Me) {
    // Pads to two digits: text(7) ends in ERR07, text(13) in ERR13.
    const auto text = [](int n) {
        return std::string("Write_HDF_Format - ModuleTurbulence - ERR") + (n < 10 ? "0" : "") + std::to_string(n);
    };
    const int n = Me.NextOutput;
    Array3D<float> work;
    // One buffer over the full Size serves all the 3-D fields in turn, which is why writeField
    // refills it each time.
    AllocateOrStop(work, BoundsOf(Me.Size), NullReal, AllocationStop::Plain(text(0)));

    // Counted from the first output instant, not from the start of the run.
    const float tempo = static_cast<float>(Me.CurrentTime - Me.OutTime(1));
    const float t = Me.OutputTideTime(n);
    // Both conversions truncate, so seconds are dropped: t = 9000 gives 2 hours, and the remaining
    // 1800 gives 30 minutes.
    const int hours = static_cast<int>(t / 3600.0f);
    const int minutes = static_cast<int>((t - static_cast<float>(hours) * 3600.0f) / 60.0f);
    int code = 0;
    HDF::GetHDFConstants(&code);

    int stat = -1;
    HDF::SetHDFOutputParameters(Me.ObjHDF,
                                {.VGroupName = "Instant",
                                 .VGroupClass = "Instant",
                                 .OutputNumber = n,
                                 .DataCode = code,
                                 .DataSetName = "NotDefined",
                                 .Units = "--"},
                                &stat);
    StopUnless(stat, text(13));
    std::array<float, 6> parts{};
    ModuleTime::ExtractDate(Me.CurrentTime, &parts[0], &parts[1], &parts[2], &parts[3], &parts[4], &parts[5]);
    std::array<int, 6> date{};
    for (int p = 0; p < 6; ++p) date[p] = static_cast<int>(parts[p]);
    HDF::HDFWriteInstant(Me.ObjHDF, tempo, date, hours, minutes, Me.OutputTideRange(n), &stat);
    StopUnless(stat, text(13));

    HDF::SetHDFOutputParameters(
        Me.ObjHDF,
        {.VGroupName = "CotaCentro", .VGroupClass = "Scalar", .OutputNumber = n, .DataSetName = "NotDefined",
         .Units = "m", .FillValue = NullReal},
        &stat);
    StopUnless(stat, text(14));
    HDF::HDFWriteScalar3D(Me.ObjHDF, Me.SZZ, &stat);
    StopUnless(stat, text(14));

    const Size3D& w = Me.WorkSize;
    // These limits come after the SZZ write, so they apply to what follows it. The later parameter
    // calls name no bounds of their own.
    HDF::SetHDFOutputParameters(Me.ObjHDF,
                                {.FillValue = NullReal, .ILB = w.ILB, .IUB = w.IUB, .JLB = w.JLB, .JUB = w.JUB,
                                 .KLB = w.KLB, .KUB = w.KUB},
                                &stat);
    StopUnless(stat, text(13));

    const Size3D& s = Me.Size;
    const auto writeField = [&](const View3D& field, const char* name, const char* units, bool logarithm,
                                int number) {
        // Without the refill, land cells and cells below the column's floor would show the
        // previous field's values.
        work.Fill(NullReal);
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) {
                // The mask of the top layer decides for the whole column; KFloor then gives its
                // lowest cell.
                if (Me.WaterPoints3D(i, j, w.KUB) != 1) continue;
                // The top cell reads interface KUB + 1, so the field must reach one level above
                // the work window.
                for (int k = Me.KFloor(i, j); k <= w.KUB; ++k) {
                    // An interface that never received a value leaves the
                    // cell the value of its other interface.
                    const float low = field(i, j, k), high = field(i, j, k + 1);
                    // Viscosities of 2e-4 below and 4e-4 above give 3e-4, written as about -3.52
                    // on the log scale. With both interfaces null the mean is null too. The small
                    // term added before the logarithm turns a zero into -14 instead of minus
                    // infinity.
                    const float mean = low == NullReal ? high : high == NullReal ? low : 0.5f * (low + high);
                    // Fill cells keep the fill, so that the statistics of the
                    // data set leave them out.
                    work(i, j, k) = logarithm && mean != NullReal ? std::log10(std::fabs(mean) + 1.0e-14f) : mean;
                }
            }
        HDF::SetHDFOutputParameters(
            Me.ObjHDF, {.VGroupName = name, .VGroupClass = "Scalar", .OutputNumber = n, .DataSetName = "NotDefined", .Units = units},
            &stat);
        StopUnless(stat, text(number));
        HDF::HDFWriteScalar3D(Me.ObjHDF, work, &stat);
        StopUnless(stat, text(number));
    };
    writeField(Me.VerticalViscosity, "Vertical Viscosity", "log10(m2/s)", true, 0);
    writeField(Me.VerticalDiffusivity, "Vertical Diffusivity", "log10(m2/s)", true, 1);
    // NN is negative where denser water lies above, and a logarithm of its magnitude would lose
    // that sign, so it is written as it is.
    writeField(Me.NN, "NN", "s-2", false, 7);
    writeField(Me.SS, "SS", "s-2", false, 8);
    // The closure views are set only under this model, and RunStep takes them when OutputON is
    // set.
    if (Me.Options.MODTURB == TurbulenceEquation_) {
        writeField(Me.TKE, "TKE", "log10(m2/s2)", true, 2);
        writeField(Me.Dissipation, "Dissipation", "log10(m2/s3)", true, 3);
        writeField(Me.LengthScale, "L", "log10(m)", true, 4);
        writeField(Me.ShearProduction, "Prod", "m2/s3", false, 5);
        writeField(Me.BuoyancyProduction, "Buoy", "m2/s3", false, 6);
    }
    // Depth fields go out directly from the record, without the work buffer, because they have one
    // value per column and need no averaging.
    const auto write2D = [&](const Array2D<float>& field, const char* name) {
        HDF::SetHDFOutputParameters(
            Me.ObjHDF, {.VGroupName = name, .VGroupClass = "Scalar", .OutputNumber = n, .DataSetName = "NotDefined", .Units = "m"},
            &stat);
        StopUnless(stat, text(8));
        HDF::HDFWriteScalar2D(Me.ObjHDF, field, &stat);
        StopUnless(stat, text(8));
    };
    if (Me.Options.MLD) {
        write2D(Me.MixedLayerDepth, "Surface ML depth");
        if (Me.Options.MLD_BOTTOM) write2D(Me.BottomMixedLayerDepth, "Bottom ML depth");
    }
    work.Deallocate();
}

}  // namespace ModuleTurbulence
