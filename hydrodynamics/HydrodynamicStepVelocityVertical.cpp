// ModuleHydrodynamic: the vertical exchange of momentum in the velocity
// system of a sweep, by the turbulent viscosity and by the vertical water
// flux, each split by its implicit weight between the matrix and the right
// side. At the interior boundary faces of a nested model the vertical flux of
// the open-boundary cell comes from its continuity.
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicStepLevel.h"
#include "hydrodynamics/HydrodynamicStepVelocity.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Parallel.h"

#include <algorithm>

namespace ModuleHydrodynamic {

using namespace tidra;
using H = HydrodynamicObject;

namespace {

void Fatal(const char* text) { ModuleEnterData::ReportError(ModuleEnterData::FATAL, ModuleEnterData::INTERNAL, text); }

}  // namespace

void VertDiffusion(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const Size3D& w = h.WorkSize;
    const int di = h.di, dj = h.dj;
    const double dt = h.VelocityTimeIncrement;
    const double theta = h.IMPLICIT_VERTDIFFUSION;
    const auto& CF = h.ComputeFacesAlong3D;
    const auto& nuZ = h.ExternalTurbulence.ViscosityZ;
    const auto& thick = h.LayerThicknessAlong;
    const auto& W = h.CellWidthAlong;
    const auto& u = h.VelocityOld;
    // Layer by layer upward; each face column carries the viscosity and the
    // layer-centre distance at the top of the layer below (4-byte values).
    auto& carriedNu = h.VerticalCarryA;
    auto& carriedDelta = h.VerticalCarryB;

    ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        const int jb = j - dj;
        const int kBelow = std::max(k - 1, w.KLB), kAbove = std::min(k + 1, w.KUB);
        const auto surface = CF.Row(j, w.KUB);
        const auto kFloor = h.KFloorAlong.Row(j);
        const auto hRow = thick.Row(j, k), hAbove = thick.Row(j, kAbove);
        const auto nuAbove = nuZ.Row(j, kAbove), nuAboveBehind = nuZ.Row(jb, kAbove);
        const auto width = W.Row(j), widthBehind = W.Row(jb);
        const auto uRow = u.Row(j, k), uBelow = u.Row(j, kBelow), uAbove = u.Row(j, kAbove);
        const auto lowerDiagonal = h.VelocityLowerDiagonal.Row(j, k), upperDiagonal = h.VelocityUpperDiagonal.Row(j, k);
        const auto right = h.VelocityRightSide.Row(j, k);
        const auto diagonal = h.VelocityDiagonal.Row(j, k);
        const auto nuBelow = carriedNu.Row(j), deltaBelow = carriedDelta.Row(j);
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (surface[i] != 1) continue;
            const int kb = kFloor[i];
            if (k < kb) continue;
            const int ib = i - di;
            // Coefficients of the layer below and above, positive and negated.
            const float hk = hRow[i];
            const float lower = k == kb ? 0.0f : static_cast<float>(dt / hk * nuBelow[i] / deltaBelow[i]);
            float upper = 0.0f;
            if (k < w.KUB) {
                float nu = static_cast<float>(
                    FaceInterpolation(nuAbove[i], nuAboveBehind[ib], width[i], widthBehind[ib]));
                const float delta = static_cast<float>((static_cast<double>(hk) + hAbove[i]) * 0.5);
                if (h.BOTTOMVISC_LIM && k == kb)
                    nu = std::min(
                        nu, static_cast<float>(h.BOTTOMVISC_COEF * static_cast<double>(hk) * delta * 0.5 / dt));
                upper = static_cast<float>(dt / hk * nu / delta);
                nuBelow[i] = nu;
                deltaBelow[i] = delta;
            }
            const float lowerNeg = -lower, upperNeg = -upper;
            const double lo = lower, up = upper;
            lowerDiagonal[i] = static_cast<float>(lowerDiagonal[i] + theta * lowerNeg);
            diagonal[i] += theta * (lo + up);
            upperDiagonal[i] = static_cast<float>(upperDiagonal[i] + theta * upperNeg);
            double explicitPart = 0.0;
            if (k > kb) explicitPart += lo * (static_cast<double>(uBelow[i]) - uRow[i]);
            if (k < w.KUB) explicitPart += up * (static_cast<double>(uAbove[i]) - uRow[i]);
            right[i] = static_cast<float>(right[i] + (1.0 - theta) * explicitPart);
        }
    });
}

void VertAdvection(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const Size3D& w = h.WorkSize;
    const int di = h.di, dj = h.dj;
    const double dt = h.VelocityTimeIncrement;
    const double theta = h.IMPLICIT_VERTADVECTION;
    const double gamma = h.UP_CENTER;
    const auto& CF = h.ComputeFacesAlong3D;
    const auto& A = h.AreaAlong;
    const auto& Wz = h.WaterFluxZ;
    const auto& u = h.VelocityOld;
    // Layer by layer upward; each face column carries the upwind parts of
    // u(k - 1) and u(k) at the bottom of the layer, the flux through it and,
    // at the boundary of a nested model, the open-boundary cell's flux.
    auto& carriedBelow = h.VerticalCarryA;
    auto& carriedAbove = h.VerticalCarryB;
    auto& carriedFlux = h.VerticalCarryC;
    auto& carriedSub = h.VerticalCarryD;

    auto row = [&](int j, int k) {
        const int jb = j - dj;
        const int kBelow = std::max(k - 1, w.KLB), kAbove = std::min(k + 1, w.KUB);
        const auto surface = CF.Row(j, w.KUB);
        const auto kFloor = h.KFloorAlong.Row(j);
        const auto interiorRow = h.InteriorBoundaryFacesAlong.Row(j);
        const auto centre = h.CentreDistanceAlong.Row(jb);
        const auto area = A.Row(j, k), areaBelow = A.Row(j, kBelow), areaAbove = A.Row(j, kAbove);
        const auto fluxAbove = Wz.Row(j, k + 1), fluxAboveBehind = Wz.Row(jb, k + 1);
        const auto uRow = u.Row(j, k), uBelow = u.Row(j, kBelow), uAbove = u.Row(j, kAbove);
        const auto lowerDiagonal = h.VelocityLowerDiagonal.Row(j, k), upperDiagonal = h.VelocityUpperDiagonal.Row(j, k);
        const auto right = h.VelocityRightSide.Row(j, k);
        const auto diagonal = h.VelocityDiagonal.Row(j, k);
        const auto below = carriedBelow.Row(j), above = carriedAbove.Row(j), fBelow = carriedFlux.Row(j);
        const auto wSub = carriedSub.Row(j);
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (surface[i] != 1) continue;
            const bool interior = interiorRow[i] == 1;
            if (interior && !h.SUBMODEL) continue;
            const int kb = kFloor[i];
            if (k < kb) continue;
            const int ib = i - di;
            const double d = centre[ib];
            if (k == kb) {
                below[i] = 0.0;
                above[i] = gamma;
                wSub[i] = 0.0;
                fBelow[i] = 0.0;
            }
            // Weights of u(k - 1) and u(k) in the transport through the bottom of
            // layer k, of u(k) and u(k + 1) in the transport through its top.
            float x1 = 0.0f, x2 = 0.0f, x3 = 0.0f, x4 = 0.0f;
            const double ak = area[i];
            const float c = static_cast<float>(dt / (ak * d));
            if (k > kb) {
                const double aBelow = areaBelow[i];
                const double flux = fBelow[i] * c;
                x1 = static_cast<float>((ak / (ak + aBelow) * (1.0 - gamma) + below[i]) * flux);
                x2 = static_cast<float>((aBelow / (ak + aBelow) * (1.0 - gamma) + above[i]) * flux);
            }
            if (k < w.KUB) {
                double f = (fluxAbove[i] + fluxAboveBehind[ib]) * 0.5;
                if (h.SUBMODEL && interior) {
                    VertAdvectionSubModel(h, wSub[i], wSub[i], i, j, k);
                    f += 0.5 * wSub[i];
                }
                const double aAbove = areaAbove[i];
                const double flux = f * c;
                x3 = static_cast<float>((aAbove / (ak + aAbove) * (1.0 - gamma) + (f > 0.0 ? gamma : 0.0)) * flux);
                x4 = static_cast<float>((ak / (ak + aAbove) * (1.0 - gamma) + (f > 0.0 ? 0.0 : gamma)) * flux);
                below[i] = f > 0.0 ? gamma : 0.0;
                above[i] = f > 0.0 ? 0.0 : gamma;
                fBelow[i] = f;
            }
            const double X1 = x1, X2 = x2, X3 = x3, X4 = x4;
            lowerDiagonal[i] = static_cast<float>(lowerDiagonal[i] - theta * X1);
            diagonal[i] += theta * (X3 - X2);
            upperDiagonal[i] = static_cast<float>(upperDiagonal[i] + theta * X4);
            double explicitPart = (X2 - X3) * uRow[i];
            if (k > kb) explicitPart += X1 * uBelow[i];
            if (k < w.KUB) explicitPart -= X4 * uAbove[i];
            right[i] = static_cast<float>(right[i] + (1.0 - theta) * explicitPart);
        }
    };
    // A nested model's boundary columns ask the clock: one thread, in order.
    if (h.SUBMODEL)
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j) row(j, k);
    else
        ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, row);
}

void VertAdvectionSubModel(HydrodynamicObject& HydrodynamicID, double Wprev, double& Wz, int I, int J, int K) {
    H& h = HydrodynamicID;
    const int di = h.di, dj = h.dj;
    float ratio = 0.0f;
    int stat = -1;
    ModuleTime::GetComputeTimeStepRatio(h.TimeID, ratio, &stat);
    if (stat != SUCCESS_) Fatal("VertAdvectionSubModel - Hydrodynamic - ERR01");
    const double dtr = ratio;

    const auto& BP = h.ExternalHorizontalMap.BoundaryPoints;
    const auto& vol = h.ExternalGeometry.CellVolume;
    const auto& volOld = h.ExternalGeometry.CellVolumeOld;
    // Along the sweep: compute faces and fluxes, imposed normal faces with the
    // father's flux per unit width times the face length.
    const auto& CFa = h.ComputeFacesAlong3D;
    const auto& Qa = h.WaterFlux;
    const auto& IFa = h.ImposedNormalFacesAlong;
    const auto& Sa = h.SubWaterFluxAcross;
    const auto& La = h.CornerDistanceAcross;
    // Across it: the same with the imposed tangential faces.
    const auto& CFx = h.ComputeFacesAcross3D;
    const auto& Qx = h.WaterFluxAcross;
    const auto& IFx = h.ImposedTangentialFacesAcross;
    const auto& Sx = h.SubWaterFluxAlong;
    const auto& Lx = h.CornerDistanceAlong;

    int ci = I, cj = J;
    bool first = true;
    double wz = Wprev;
    if (BP(I, J) == 1) {
        const int si = I + di, sj = J + dj;
        wz = Wprev - (vol(ci, cj, K) - volOld(ci, cj, K)) / dtr + CFa(ci, cj, K) * Qa(ci, cj, K) -
             IFa(si, sj, K) * Sa(si, sj, K) * static_cast<double>(La(si, sj));
    } else if (BP(I - di, J - dj) == 1) {
        first = false;
        ci = I - di;
        cj = J - dj;
        const int si = ci + di, sj = cj + dj;
        wz = Wprev - (vol(ci, cj, K) - volOld(ci, cj, K)) / dtr +
             IFa(ci, cj, K) * Sa(ci, cj, K) * static_cast<double>(La(ci, cj)) - CFa(si, sj, K) * Qa(si, sj, K);
    } else {
        Fatal("VertAdvectionSubModel - Hydrodynamic - ERR06");
    }

    if (IFx(ci, cj, K) == 1 && CFx(ci, cj, K) == 1)
        Fatal(first ? "VertAdvectionSubModel - Hydrodynamic - ERR02" : "VertAdvectionSubModel - Hydrodynamic - ERR04");
    wz += IFx(ci, cj, K) * Sx(ci, cj, K) * static_cast<double>(Lx(ci, cj)) + CFx(ci, cj, K) * Qx(ci, cj, K);
    const int ti = ci + dj, tj = cj + di;
    if (IFx(ti, tj, K) == 1 && CFx(ti, tj, K) == 1)
        Fatal(first ? "VertAdvectionSubModel - Hydrodynamic - ERR03" : "VertAdvectionSubModel - Hydrodynamic - ERR05");
    wz -= IFx(ti, tj, K) * Sx(ti, tj, K) * static_cast<double>(Lx(ti, tj)) + CFx(ti, tj, K) * Qx(ti, tj, K);
    Wz = wz;
}

}  // namespace ModuleHydrodynamic
