// ModuleHydrodynamic: the running statistics of the three velocity components
// at cell centres, one sample at each output instant.
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicOutput.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Instance.h"
#include "hdf/Statistic.h"

#include <string>

namespace ModuleHydrodynamic {

using namespace tidra;
using ModuleEnterData::FATAL;
using ModuleEnterData::INTERNAL;
using ModuleEnterData::ReportError;
namespace ST = ModuleStatistic;

namespace {

// Shared prefix of the failure messages; the ERR suffix added at each check tells which call or
// condition failed.
const std::string Routine = "Statistics_OutPut - ModuleHydrodynamic - ";

// Reports through ReportError as FATAL and INTERNAL when the condition is false, and does nothing
// otherwise. The text is built before the call, so the message string is assembled even when the
// check passes.
void ReportUnless(bool holds, const std::string& text) {
    if (!holds) ReportError(FATAL, INTERNAL, text);
}

using BathymetryView = Array2DView<const float>;

// The three layers of a by-layers statistic: the upper 100 m, the mixed layer
// and the water below the mixed layer, each averaged from the field. The
// mixed-layer depth stays lent until the sample is taken (the caller gives it
// back).
void SampleLayers(HydrodynamicObject& h, int id, Array3DView<const float> field,
                  ModuleTurbulence::View2D& mixedLayer) {
    int stat = -1;
    // The release callback keeps its own status variable, so giving the view back leaves the outer
    // stat untouched.
    LentView<BathymetryView> bathymetry(HeaderOf(h.BathymetryID), [&](BathymetryView& view) {
        int s = -1;
        ModuleBathymetry::UngetBathymetry2D(h.BathymetryID, view, &s);
        ReportUnless(s == SUCCESS_, Routine + "ERR11");
    });
    bathymetry.Take([&](BathymetryView& view) {
        ModuleBathymetry::GetBathymetry(h.BathymetryID, view, &stat);
        ReportUnless(stat == SUCCESS_, Routine + "ERR03");
    });
    int layers = 0;
    ST::GetStatisticLayersNumber(id, layers, &stat);
    ReportUnless(stat == SUCCESS_, Routine + "ERR04");
    // The calls below fill layers 1, 2 and 3 explicitly, so any other configured count is reported
    // as an error.
    ReportUnless(layers == 3, Routine + "ERR05");
    int byLayer = 0;
    ST::GetStatisticMethods(id, nullptr, nullptr, nullptr, nullptr, &byLayer);
    // Layer numbers start at 1 here, unlike the zero-based statistic index in Statistics_OutPut.
    for (int n = 1; n <= layers; ++n) {
        int definition = 0;
        ST::GetStatisticLayerDef(id, n, definition, &stat);
        ReportUnless(ResultCallStatus("GetStatisticLayerDef", stat) == SUCCESS_,
                     "OutPut_Statistics - ModuleHydrodynamic - ERR06");
        ReportUnless(definition != byLayer, Routine + "ERR07");
    }
    ModuleTurbulence::GetMixedLayerDepth(h.TurbulenceID, mixedLayer, &stat);
    ReportUnless(stat == SUCCESS_, Routine + "ERR08");
    const ModuleTurbulence::View2D& depth = mixedLayer;

    const Size3D& s = h.Size;
    Array2D<float> limit(Bounds<2>{{s.ILB, s.JLB}, {s.IUB, s.JUB}}, 100.0f);
    // Layers 1 and 2 each pass only a lower limit, so they overlap instead of stacking: with a
    // mixed layer of 40 m, layer 1 covers 0 to 100 m and layer 2 covers 0 to 40 m.
    ST::ModifyStatisticLayer(id, field, 1, {}, limit, {}, {}, &stat);
    ReportUnless(stat == SUCCESS_, Routine + "ERR09");
    ST::ModifyStatisticLayer(id, field, 2, {}, depth, {}, {}, &stat);
    ReportUnless(stat == SUCCESS_, Routine + "ERR10");
    // A mixed layer that reaches the bottom puts the third layer's top at the surface.
    const Size3D& w = h.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) limit(i, j) = depth(i, j) <= (*bathymetry)(i, j) ? depth(i, j) : 0.0f;
    // The loop above is the last reader of the bathymetry; layer 3 needs only the limits already
    // computed from it.
    bathymetry.GiveBack();
    ST::ModifyStatisticLayer(id, field, 3, limit, {}, {}, {}, &stat);
    ReportUnless(stat == SUCCESS_, Routine + "ERR11");
}

}  // namespace

// Does nothing unless STATISTICS is set. Otherwise each configured statistic is matched to a
// velocity component by its property id, and a by-layers one has its three layers filled by
// SampleLayers before ModifyStatistic takes the sample.
void Statistics_OutPut(HydrodynamicObject& HydrodynamicID, Array3DView<const float> VelocityX,
                       Array3DView<const float> VelocityY, Array3DView<const float> VelocityZ) {
    HydrodynamicObject& h = HydrodynamicID;
    if (!h.STATISTICS) return;
    for (int n = 0; n < h.NumberOfStatistics; ++n) {
        const int id = h.StatisticIDs[n];
        Array3DView<const float> field;
        switch (h.StatisticPropertyIDs[n]) {
        case 102: field = VelocityX; break;
        case 103: field = VelocityY; break;
        case 114: field = VelocityZ; break;
        default: break;
        }
        int stat = -1;
        int method = 0;
        ST::GetStatisticMethod(id, method, &stat);
        ReportUnless(stat == SUCCESS_, Routine + "ERR01");
        int byLayers = 0;
        // The by-layers code is asked from the statistics module and compared with this
        // statistic's own method, so no numeric value is fixed here.
        ST::GetStatisticMethods(id, nullptr, &byLayers, nullptr, nullptr, nullptr, &stat);
        ReportUnless(stat == SUCCESS_, Routine + "ERR02");
        // Declared outside SampleLayers because the borrowed depth must outlive that call and stay
        // valid through ModifyStatistic.
        ModuleTurbulence::View2D mixedLayer;
        if (method == byLayers) SampleLayers(h, id, field, mixedLayer);
        ST::ModifyStatistic(id, {}, field, &stat);
        ReportUnless(stat == SUCCESS_, Routine + "ERR12");
        // Repeats the condition that led to the borrowing, so the mixed-layer depth is returned
        // once per loan and never for a statistic that did not take it.
        if (method == byLayers) {
            ModuleTurbulence::UngetTurbulence2D(h.TurbulenceID, mixedLayer, &stat);
            ReportUnless(stat == SUCCESS_, Routine + "ERR13");
        }
    }
}

}  // namespace ModuleHydrodynamic
