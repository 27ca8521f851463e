// ModuleTidePreview: the tide at a run's output instants as an output set-up
// takes it (built on the preview's own operations only, so that a fake
// preview runs it too).
#include "hydrofile/TidePreview.h"

#include "foundation/EnterDataErrors.h"

#include <string>

namespace ModuleTidePreview {

using namespace tidra;
namespace BAT = ModuleBathymetry;
namespace TM = ModuleTime;

void CopyTideAtOutputs(TidePreviewHandle& ObjTidePreview, BAT::BathymetryHandle ObjBathymetry,
                       TM::ComputeTimeHandle ObjTime, std::span<const TM::DateTime> OutputInstants, int N,
                       Array1D<float>& TidalRange, Array1D<float>& TimeSinceHighWater, std::string_view ErrorPrefix) {
    const auto check = [&](int stat, int number) {
        if (stat != SUCCESS_)
            ModuleEnterData::ReportError(ModuleEnterData::FATAL, ModuleEnterData::INTERNAL,
                                         std::string(ErrorPrefix) + ErrText(number));
    };
    int stat = -1;
    ConstructTidePreview(ObjTidePreview, ObjTidePreview, ObjBathymetry, ObjTime, OutputInstants, N, std::nullopt,
                         std::nullopt, &stat);
    check(stat, 4);
    ListView range, time;
    GetTidePreview(ObjTidePreview, nullptr, &range, &time, &stat);
    check(stat, 5);
    for (int n = 1; n <= N; ++n) {
        TidalRange(n) = range(n);
        TimeSinceHighWater(n) = time(n);
    }
    UngetTidePreview(ObjTidePreview, &stat);
    check(stat, 6);
    UngetTidePreview(ObjTidePreview, &stat);
    check(stat, 7);
    KillTidePreview(ObjTidePreview, &stat);
    check(stat, 8);
}

}  // namespace ModuleTidePreview
