// ModuleHydrodynamic: the water fluxes through the faces of a sweep from the
// old and new velocities, the flux of the father-son coupling of a nested
// model and, with the baroclinic radiation, the radiated flux of the open
// boundary without its depth-integrated part.
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicStepVelocity.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Parallel.h"
#include "foundation/Vectorize.h"

namespace ModuleHydrodynamic {

using namespace tidra;
using H = HydrodynamicObject;

namespace {

// The fluxes of the open-boundary faces replaced by the radiated baroclinic
// flux, each column giving back its depth total in proportion to thickness.
void BaroclinicBoundaryFluxes(H& h, double w) {
    const Size3D& s = h.WorkSize;
    const int di = h.di, dj = h.dj;
    const auto& N = h.ImposedNormalFacesAlong;
    const auto& T = h.ImposedTangentialFacesAlong;
    const auto& BP = h.ExternalHorizontalMap.BoundaryPoints;
    const auto& kFloorZ = h.ExternalGeometry.KFloorZ;
    const auto& thickZ = h.ExternalGeometry.CellThickness;
    const auto& szz = h.ExternalGeometry.SZZ;
    const auto& Q = h.WaterFlux;
    const auto& Ub = h.BaroclinicVelocity;
    const auto& UbOld = h.BaroclinicVelocityOld;
    auto velocity = [&](int i, int j, int k) { return (1.0 - w) * UbOld(i, j, k) + w * Ub(i, j, k); };

    for (int j = s.JLB; j <= s.JUB + dj; ++j)
        for (int i = s.ILB; i <= s.IUB + di; ++i) {
            if (N(i, j, s.KUB) == 1) {
                // The open-boundary cell of the face; a face between two other
                // cells is left as it is.
                int ib = i - di, jb = j - dj;
                if (BP(ib, jb) != 1) {
                    ib = i;
                    jb = j;
                }
                if (BP(ib, jb) == 1) {
                    const int kb = kFloorZ(ib, jb);
                    const double length = h.CornerDistanceAcross(i, j);
                    double total = 0.0;
                    for (int k = kb; k <= s.KUB; ++k) {
                        const double q = velocity(i, j, k) * thickZ(ib, jb, k) * length;
                        Q(i, j, k) = q;
                        total += q;
                    }
                    const double depth = static_cast<double>(szz(ib, jb, kb - 1)) - szz(ib, jb, s.KUB);
                    if (kb <= s.KUB && depth != 0.0)
                        for (int k = kb; k <= s.KUB; ++k)
                            Q(i, j, k) =
                                Q(i, j, k) - total * (static_cast<double>(szz(ib, jb, k - 1)) - szz(ib, jb, k)) / depth;
                }
            }
            if (T(i, j, s.KUB) == 1) {
                const int kb = h.KFloorAlong(i, j);
                double total = 0.0;
                for (int k = kb; k <= s.KUB; ++k) {
                    const double q = velocity(i, j, k) * h.AreaAlong(i, j, k);
                    Q(i, j, k) = q;
                    total += q;
                }
                const double column = h.WaterColumnAlong(i, j);
                if (column != 0.0)
                    for (int k = kb; k <= s.KUB; ++k)
                        Q(i, j, k) = Q(i, j, k) - total * h.LayerThicknessAlong(i, j, k) / column;
            }
        }
}

}  // namespace

void Modify_HorizontalWaterFlow(HydrodynamicObject& HydrodynamicID, float w) {
    H& h = HydrodynamicID;
    const Size3D& s = h.WorkSize;
    const int di = h.di, dj = h.dj;
    const double wNew = w, wOld = 1.0 - static_cast<double>(w);
    const auto& Q = h.WaterFlux;
    const auto& CF = h.ComputeFacesAlong3D;
    const auto& U = h.Velocity;
    const auto& UOld = h.VelocityOld;

    // The faces that are not computed carry no flux; the row is computed
    // whole and selected, so that it runs in vector instructions.
    ParallelRows(s.JLB, s.JUB, s.KLB, s.KUB, [&](int j, int k) {
        const auto surface = CF.Row(j, s.KUB);
        const auto kFloor = h.KFloorAlong.Row(j);
        const auto q = Q.Row(j, k);
        const auto area = h.AreaAlong.Row(j, k);
        const auto u = U.Row(j, k), uOld = UOld.Row(j, k);
        TIDRA_INDEPENDENT
        for (int i = s.ILB; i <= s.IUB; ++i) {
            const bool face = All(surface[i] == 1, k >= kFloor[i]);
            const double flux = (wOld * uOld[i] + wNew * u[i]) * area[i];
            q[i] = face ? flux : 0.0;
        }
    });

    if (h.SUBMODEL) {
        if (!h.FatherValuesSet)
            ModuleEnterData::ReportError(ModuleEnterData::FATAL, ModuleEnterData::INTERNAL,
                                         "Modify_HorizontalWaterFlow - Hydrodynamic - ERR01");
        // The father's flux per unit face width: its readers take the face length.
        const auto& N = h.ImposedNormalFacesAlong;
        const auto& T = h.ImposedTangentialFacesAlong;
        const auto& S = h.SubWaterFluxAcross;
        const auto& area = h.SubFaceThicknessAcrossOld;
        const auto& sub = h.SubVelocityAcross;
        const auto& subOld = h.SubVelocityAcrossOld;
        ParallelRows(s.JLB, s.JUB + dj, s.KLB, s.KUB, [&](int j, int k) {
            for (int i = s.ILB; i <= s.IUB + di; ++i) {
                if (N(i, j, k) == 1 || T(i, j, k) == 1)
                    S(i, j, k) = (wOld * UOld(i, j, k) + wNew * U(i, j, k)) * area(i, j, k);
                if (CF(i, j, k) == 1) S(i, j, k) = (wOld * subOld(i, j, k) + wNew * sub(i, j, k)) * area(i, j, k);
            }
        });
    }

    if (h.BAROCLINIC_RADIATION == 1) BaroclinicBoundaryFluxes(h, w);
}

void FluxesToLevel(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const Size3D& s = h.WorkSize;
    const auto& Q = h.WaterFlux;
    const auto& CF = h.ComputeFacesAlong3D;
    // The velocities of the layers of a face move the water between its
    // columns as the velocity equation gives them; the level moved it as its
    // own depth-integrated equation did, which the layers sum to only when
    // the face has one layer: the vertical shear (a wind, the bottom
    // friction of the implicit vertical diffusion) parts them. Faces whose
    // fluxes the baroclinic radiation imposes keep them.
    const bool imposed = h.BAROCLINIC_RADIATION == 1;
    auto& sum = h.LevelColumnSum;
    auto& area = h.LevelFaceCoupling;
    ParallelBlocks(s.JLB, s.JUB, [&](int first, int last) {
        for (int j = first; j <= last; ++j) {
            const auto q = sum.Row(j), a = area.Row(j);
            for (int i = s.ILB; i <= s.IUB; ++i) {
                q[i] = 0.0;
                a[i] = 0.0;
            }
        }
        for (int k = s.KLB; k <= s.KUB; ++k)
            for (int j = first; j <= last; ++j) {
                const auto surface = CF.Row(j, s.KUB);
                const auto floor = h.KFloorAlong.Row(j);
                const auto flux = Q.Row(j, k);
                const auto faceArea = h.AreaAlong.Row(j, k);
                const auto q = sum.Row(j), a = area.Row(j);
                TIDRA_INDEPENDENT
                for (int i = s.ILB; i <= s.IUB; ++i) {
                    const bool face = All(surface[i] == 1, k >= floor[i]);
                    q[i] = face ? q[i] + flux[i] : q[i];
                    a[i] = face ? a[i] + static_cast<double>(faceArea[i]) : a[i];
                }
            }
        for (int k = s.KLB; k <= s.KUB; ++k)
            for (int j = first; j <= last; ++j) {
                const auto surface = CF.Row(j, s.KUB);
                const auto floor = h.KFloorAlong.Row(j);
                const auto flux = Q.Row(j, k);
                const auto faceArea = h.AreaAlong.Row(j, k);
                const auto target = h.LevelFaceFlux.Row(j);
                const auto q = sum.Row(j), a = area.Row(j);
                for (int i = s.ILB; i <= s.IUB; ++i) {
                    if (surface[i] != 1 || k < floor[i] || floor[i] >= s.KUB || !(a[i] > 0.0)) continue;
                    if (imposed && (h.ImposedNormalFacesAlong(i, j, s.KUB) == 1 ||
                                    h.ImposedTangentialFacesAlong(i, j, s.KUB) == 1))
                        continue;
                    flux[i] += (target[i] - q[i]) * (static_cast<double>(faceArea[i]) / a[i]);
                }
            }
    });
}

}  // namespace ModuleHydrodynamic
