// ModuleSurface: what a property brought up to date writes: its instant of
// the HDF result file, the time-series line and its statistics.
#include "surface/SurfaceRecord.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "foundation/Time.h"
#include "hdf/Statistic.h"

#include <array>
#include <string>

namespace ModuleSurface {

using namespace tidra;
namespace HDF = ModuleHDFOutput;

void OutPutResultsHDF(SurfaceObject& s, SurfaceProperty& p) {
    auto stop = [](const char* code) {
        Stop(std::string("Subroutine OutPutResultsHDF; Module ModuleSurface. ERR").append(code).append("."));
    };
    LentView<Array2DView<const float>> depth(HeaderOf(s.ObjBathymetry), [&s](Array2DView<const float>& view) {
        int stat = UNDEFINED_ERR_;
        ModuleBathymetry::UngetBathymetry2D(s.ObjBathymetry, view, &stat);
        if (stat != SUCCESS_) Stop("OutPutResultsHDF; ModuleSurface. ERR11.");
    });
    depth.Take([&](Array2DView<const float>& view) {
        int stat = UNDEFINED_ERR_;
        ModuleBathymetry::GetBathymetry(s.ObjBathymetry, view, &stat);
        if (stat != SUCCESS_) stop("01");
    });
    const int n = p.NextOutput;
    if (p.OutputOn && n >= 1 && n <= p.NumberOfOutputs && s.CurrentTime >= p.OutTime(n)) {
        std::array<float, 6> parts{};
        ModuleTime::ExtractDate(s.CurrentTime, &parts[0], &parts[1], &parts[2], &parts[3], &parts[4], &parts[5]);
        std::array<int, 6> date{};
        for (int d = 0; d < 6; ++d) date[d] = static_cast<int>(parts[d]);
        int stat = UNDEFINED_ERR_;
        if (s.LastOutputHDF < s.CurrentTime) {
            HDF::SetHDFOutputParameters(s.ObjHDF,
                                        {.VGroupName = "CotaCentro",
                                         .VGroupClass = "Scalar",
                                         .OutputNumber = n,
                                         .DataSetName = "NotDefined",
                                         .Units = "meters",
                                         .FillValue = NullReal},
                                        &stat);
            if (stat != SUCCESS_) stop("02");
            HDF::HDFWriteScalar2D(s.ObjHDF, *depth, &stat);
            if (stat != SUCCESS_) stop("03");
            HDF::SetHDFOutputParameters(s.ObjHDF,
                                        {.VGroupName = "Instant",
                                         .VGroupClass = "Scalar",
                                         .OutputNumber = n,
                                         .DataSetName = "NotDefined",
                                         .Units = "data",
                                         .FillValue = NullReal},
                                        &stat);
            if (stat != SUCCESS_) stop("04");
            HDF::HDFWriteInstant(s.ObjHDF, 0.0f, date);
            s.LastOutputHDF = s.CurrentTime;
        }
        HDF::SetHDFOutputParameters(s.ObjHDF,
                                    {.VGroupName = TrimRight(p.Name),
                                     .OutputNumber = n,
                                     .DataSetName = "NotDefined",
                                     .Units = TrimRight(p.Units),
                                     .FillValue = NullReal},
                                    &stat);
        if (stat != SUCCESS_) stop("05");
        if (p.Dimension == 1) {
            HDF::SetHDFOutputParameters(s.ObjHDF, {.VGroupClass = "Scalar"}, &stat);
            if (stat != SUCCESS_) stop("06");
            HDF::HDFWriteScalar2D(s.ObjHDF, p.Field, &stat);
            if (stat != SUCCESS_) stop("07");
        } else if (p.Dimension == 2) {
            HDF::SetHDFOutputParameters(s.ObjHDF, {.VGroupClass = "HorizontalVelocity"}, &stat);
            if (stat != SUCCESS_) stop("08");
            HDF::HDFWriteHorizontalVelocity2D(s.ObjHDF, p.FieldX, p.FieldY, &stat);
            if (stat != SUCCESS_) stop("09");
        } else {
            stop("10");
        }
        p.NextOutput = n + 1;
    }
    depth.GiveBack();
}

namespace {

// Whether the property holds at every clock value what a refresh at that
// value would leave in it: a constant without a random component or a ramp,
// not summed up afresh at each refresh (evaporation from the latent heat, the
// surface water flux), its one-time reflection or unit conversion done.
bool Steady(const SurfaceObject& s, const SurfaceProperty& p) {
    if (p.TimeType != TimeConstant || p.HasRandomComponent || p.Ramp) return false;
    switch (p.IDNumber) {
        case Evaporation_:
        case SurfaceWaterFlux_: return false;
        case SolarRadiation_: return p.Transformed || !(s.Albedo > 0.0f);
        case Precipitation_:
        case Irrigation_: return p.Transformed || Trim(p.Units) == "m3/s";
        default: return true;
    }
}

// Whether a refresh earlier in the clock value than the modules ask for the
// property gives what their request would: not for a property computed from
// the water temperature a caller hands in with the request (or from such a
// property), nor for one that draws a random component.
bool SameWheneverRefreshed(const SurfaceProperty& p) {
    if (p.HasRandomComponent) return false;
    switch (p.IDNumber) {
        case Evaporation_:
        case SurfaceWaterFlux_:
        case NonSolarFlux_: return false;
        case SensibleHeat_:
        case LatentHeat_:
        case InfraredRadiation_:
        case O2_: return p.MainSource != SourceModel;
        default: return true;
    }
}

}  // namespace

void OutPut_TimeSeries(SurfaceObject& s, SurfaceProperty& p) {
    if (!(s.CurrentTime > p.LastTimeSerieOutput)) return;
    p.LastTimeSerieOutput = s.CurrentTime;
    if (!s.ObjTimeSerie || s.CompletingSeriesLine || !(s.CurrentTime > s.LastTimeSerieOutput)) return;
    // The line of this clock value holds every series property at this
    // value: the first property refreshed at it brings the others up to date,
    // whether or not another module asks for them in this step. A property
    // whose value depends on when in the step it is refreshed (the water
    // temperature a module hands in, a random draw) is not refreshed before
    // its time, so that the results do not depend on the series: its column
    // holds its last refresh.
    s.CompletingSeriesLine = true;
    ScopeExit completed([&s] { s.CompletingSeriesLine = false; });
    for (SurfaceProperty* q = s.FirstProperty.get(); q; q = q->Next.get())
        if (q->TimeSerie && s.CurrentTime > q->LastTimeSerieOutput && !Steady(s, *q) && SameWheneverRefreshed(*q))
            ModifyProperty(s, *q, q->IDNumber);
    s.CompletingSeriesLine = false;
    completed.Release();
    auto write = [&](const Array2D<float>& field, const char* code) {
        int stat = UNDEFINED_ERR_;
        ModuleTimeSerie::WriteTimeSerie(s.ObjTimeSerie, Array2DView<const float>(field), 0, 0, 0, &stat);
        if (stat != SUCCESS_) Stop(std::string("OutPut_TimeSeries - ModuleSurface - ERR").append(code));
    };
    for (const SurfaceProperty* q = s.FirstProperty.get(); q; q = q->Next.get()) {
        if (!q->TimeSerie) continue;
        if (q->Dimension == 2) {
            write(q->FieldX, "01");
            write(q->FieldY, "02");
        } else {
            write(q->Field, "03");
        }
    }
    s.LastTimeSerieOutput = s.CurrentTime;
}

void OutPut_Statistics(Array2DView<const float> Field, int StatisticID) {
    namespace ST = ModuleStatistic;
    const auto fail = [](const char* code) { Fail(std::string("OutPut_Statistics - Surface - ERR").append(code)); };
    int method = 0, stat = UNDEFINED_ERR_;
    ST::GetStatisticMethod(StatisticID, method, &stat);
    if (stat != SUCCESS_) fail("01");
    int value2D = 0;
    stat = UNDEFINED_ERR_;
    ST::GetStatisticMethods(StatisticID, nullptr, nullptr, &value2D, nullptr, nullptr, &stat);
    if (stat != SUCCESS_) fail("02");
    if (method != value2D) fail("03");
    stat = UNDEFINED_ERR_;
    ST::ModifyStatistic(StatisticID, Field, {}, &stat);
    if (stat != SUCCESS_) fail("04");
}

}  // namespace ModuleSurface
