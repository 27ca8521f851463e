// ModuleHydrodynamic: the bottom drag (Chezy) coefficients at the cell
// centres and at the faces of the sweep, from the bottom's rugosity: the
// logarithmic law of the wall at the middle of the bottom layer, or Manning's
// formula under the bottom's Manning option (one-layer models only).
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicStep.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Format.h"
#include "foundation/Parallel.h"
#include "foundation/Runtime.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

namespace ModuleHydrodynamic {

using namespace tidra;
using ModuleEnterData::FATAL;
using ModuleEnterData::INTERNAL;
using ModuleEnterData::ReportError;

namespace {

constexpr float KarmanConstant = 0.4f;
constexpr float ManningExponent = 1.0f / 3.0f;

// The rugosity field and the Manning option of the bottom for one call; the
// field goes back to the bottom when the call ends normally.
struct BottomRugosity {
    ModuleBottom::View2D Field;
    bool Manning = false;
};

BottomRugosity TakeRugosity(HydrodynamicObject& h, const std::string& routine) {
    BottomRugosity r;
    int stat = -1;
    ModuleBottom::GetBottomRugosityField(h.BottomID, r.Field, &stat);
    if (stat != SUCCESS_) ReportError(FATAL, INTERNAL, routine + " - Hydrodynamic - ERR01");
    stat = -1;
    ModuleBottom::GetBottomManningOption(h.BottomID, r.Manning, &stat);
    if (stat != SUCCESS_) ReportError(FATAL, INTERNAL, routine + " - Hydrodynamic - ERR02");
    // Manning's formula holds for a depth-integrated (one-layer) model only.
    if (r.Manning && h.WorkSize.KUB > 1) ReportError(FATAL, INTERNAL, routine + " - Hydrodynamic - ERR03");
    return r;
}

void GiveBackRugosity(HydrodynamicObject& h, BottomRugosity& r, const std::string& routine) {
    int stat = -1;
    ModuleBottom::UngetBottom2D(h.BottomID, r.Field, &stat);
    if (stat != SUCCESS_) ReportError(FATAL, INTERNAL, routine + " - Hydrodynamic - ERR05");
}

// Manning's drag from its coefficient n over a bottom layer of thickness h.
float ManningDrag(float n, float h) {
    const float numerator = Gravity * n * n;
    return static_cast<float>(static_cast<double>(numerator) /
                              std::pow(static_cast<double>(h), static_cast<double>(ManningExponent)));
}

// The law of the wall at z = h/2 + z0 (rounded to 4 bytes); false when z does
// not rise above z0.
bool LogDrag(float z0, float h, float& drag) {
    const float z = static_cast<float>(0.5 * static_cast<double>(h) + static_cast<double>(z0));
    if (z <= z0) return false;
    const double r = static_cast<double>(KarmanConstant) / std::log(static_cast<double>(z) / static_cast<double>(z0));
    drag = static_cast<float>(r * r);
    return true;
}

}  // namespace

void Modify_ChezyZ(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    const std::string routine = "Modify_ChezyZ";
    BottomRugosity r = TakeRugosity(h, routine);
    const Size3D& w = h.WorkSize;
    const auto& waterPoints = h.ExternalMap.WaterPoints;
    const auto& kFloor = h.ExternalGeometry.KFloorZ;
    const auto& thickness = h.ExternalGeometry.CellThickness;
    // The rows on all threads; a failure is found again, and reported, by a
    // walk in order.
    std::atomic<bool> failed = false;
    auto row = [&](int j, bool report) {
        const auto water = waterPoints.Row(j, w.KUB);
        const auto floor = kFloor.Row(j);
        const auto field = r.Field.Row(j);
        const auto chezy = h.ChezyZ.Row(j);
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (water[i] != 1) continue;
            const float depth = std::max(h.HMIN_CHEZY, thickness(i, j, floor[i]));
            const float z0 = field[i];
            if (z0 == 0.0f) {
                chezy[i] = 0.0f;
            } else if (r.Manning) {
                chezy[i] = ManningDrag(z0, depth);
            } else if (!LogDrag(z0, depth, chezy[i])) {
                if (report) ReportError(FATAL, INTERNAL, "Modify_ChezyZ - Hydrodynamic - ERR04");
                failed = true;
            }
        }
    };
    ParallelFor(w.JLB, w.JUB, [&](int j) { row(j, false); });
    if (failed)
        for (int j = w.JLB; j <= w.JUB; ++j) row(j, true);
    GiveBackRugosity(h, r, routine);
}

void Modify_ChezyUV(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    const std::string routine = "Modify_ChezyUV";
    BottomRugosity r = TakeRugosity(h, routine);
    const Size3D& w = h.WorkSize;
    const int di = h.di;
    const int dj = h.dj;
    const auto& faces = h.ComputeFacesAlong3D;
    const auto& kFloor = h.KFloorAlong;
    const auto& thickness = h.LayerThicknessAlong;
    const auto& velocity = h.Velocity;
    const auto& length = h.CellWidthAlong;
    // The rows on all threads; a failure is found again, and reported, by a
    // walk in order.
    std::atomic<bool> failed = false;
    auto row = [&](int j, bool report) {
        const auto face = faces.Row(j, w.KUB);
        const auto floor = kFloor.Row(j);
        const auto field = r.Field.Row(j), fieldBehind = r.Field.Row(j - dj);
        const auto ahead = length.Row(j), behind = length.Row(j - dj);
        const auto chezy = h.ChezyUV.Row(j);
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (face[i] != 1) {
                chezy[i] = NullReal;
                continue;
            }
            const int kb = floor[i];
            const float d = thickness(i, j, kb);
            // A fast bottom flow keeps the actual thickness of a thin layer.
            const float depth = std::fabs(velocity(i, j, kb)) >= h.VMIN_CHEZY ? d : std::max(h.HMIN_CHEZY, d);
            const double lengthBehind = behind[i - di];
            const double lengthAhead = ahead[i];
            const float z0 = static_cast<float>((static_cast<double>(field[i]) * lengthBehind +
                                                 static_cast<double>(fieldBehind[i - di]) * lengthAhead) /
                                                (lengthBehind + lengthAhead));
            if (z0 == 0.0f) {
                chezy[i] = 0.0f;
            } else if (r.Manning) {
                chezy[i] = ManningDrag(z0, depth);
            } else if (!LogDrag(z0, depth, chezy[i])) {
                failed = true;
                if (!report) continue;
                WriteLine("AuxZ, IUB ,JUB, X, Y, I, J= " + ListReal4(depth) + " " + ListInteger(w.IUB) + " " +
                          ListInteger(w.JUB) + " " + ListInteger(dj) + " " + ListInteger(di) + " " +
                          ListInteger(i) + " " + ListInteger(j));
                ReportError(FATAL, INTERNAL, "Modify_ChezyUV - Hydrodynamic - ERR04");
            }
        }
    };
    ParallelFor(w.JLB, w.JUB, [&](int j) { row(j, false); });
    if (failed)
        for (int j = w.JLB; j <= w.JUB; ++j) row(j, true);
    GiveBackRugosity(h, r, routine);
}

}  // namespace ModuleHydrodynamic
