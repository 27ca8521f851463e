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

    // The face columns are independent: a block of them to each thread.
    ParallelFor(w.JLB, w.JUB, [&](int j) {
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (CF(i, j, w.KUB) != 1) continue;
            const int ib = i - di, jb = j - dj;
            const int kb = h.KFloorAlong(i, j);
            // Viscosity and layer-centre distance at the top of the layer below.
            float nuBelow = 0.0f, deltaBelow = 1.0f;
            for (int k = kb; k <= w.KUB; ++k) {
                // Coefficients of the layer below and above, positive and negated.
                float lower = 0.0f, upper = 0.0f;
                const float hk = thick(i, j, k);
                lower = k == kb ? 0.0f : static_cast<float>(dt / hk * nuBelow / deltaBelow);
                if (k < w.KUB) {
                    float nu = static_cast<float>(
                        FaceInterpolation(nuZ(i, j, k + 1), nuZ(ib, jb, k + 1), W(i, j), W(ib, jb)));
                    const float delta = static_cast<float>((static_cast<double>(hk) + thick(i, j, k + 1)) * 0.5);
                    if (h.BOTTOMVISC_LIM && k == kb)
                        nu = std::min(
                            nu, static_cast<float>(h.BOTTOMVISC_COEF * static_cast<double>(hk) * delta * 0.5 / dt));
                    upper = static_cast<float>(dt / hk * nu / delta);
                    nuBelow = nu;
                    deltaBelow = delta;
                } else {
                    upper = 0.0f;
                }
                const float lowerNeg = -lower, upperNeg = -upper;
                const double lo = lower, up = upper;
                h.VelocityLowerDiagonal(i, j, k) =
                    static_cast<float>(h.VelocityLowerDiagonal(i, j, k) + theta * lowerNeg);
                h.VelocityDiagonal(i, j, k) += theta * (lo + up);
                h.VelocityUpperDiagonal(i, j, k) =
                    static_cast<float>(h.VelocityUpperDiagonal(i, j, k) + theta * upperNeg);
                double explicitPart = 0.0;
                if (k > kb) explicitPart += lo * (static_cast<double>(u(i, j, k - 1)) - u(i, j, k));
                if (k < w.KUB) explicitPart += up * (static_cast<double>(u(i, j, k + 1)) - u(i, j, k));
                h.VelocityRightSide(i, j, k) =
                    static_cast<float>(h.VelocityRightSide(i, j, k) + (1.0 - theta) * explicitPart);
            }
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

    // The face columns are independent: a block of them to each thread (one
    // thread for a nested model, whose boundary columns ask the clock).
    auto column = [&](int j) {
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (CF(i, j, w.KUB) != 1) continue;
            const bool interior = h.InteriorBoundaryFacesAlong(i, j) == 1;
            if (interior && !h.SUBMODEL) continue;
            const int ib = i - di, jb = j - dj;
            const int kb = h.KFloorAlong(i, j);
            const double d = h.CentreDistanceAlong(ib, jb);
            double below = 0.0, above = gamma;  // upwind parts of u(k - 1) and u(k) at the bottom
            double wSub = 0.0;
            double fBelow = 0.0;
            for (int k = kb; k <= w.KUB; ++k) {
                // Weights of u(k - 1) and u(k) in the transport through the bottom of
                // layer k, of u(k) and u(k + 1) in the transport through its top.
                float x1 = 0.0f, x2 = 0.0f, x3 = 0.0f, x4 = 0.0f;
                const double ak = A(i, j, k);
                const float c = static_cast<float>(dt / (ak * d));
                if (k > kb) {
                    const double aBelow = A(i, j, k - 1);
                    const double flux = fBelow * c;
                    x1 = static_cast<float>((ak / (ak + aBelow) * (1.0 - gamma) + below) * flux);
                    x2 = static_cast<float>((aBelow / (ak + aBelow) * (1.0 - gamma) + above) * flux);
                }
                if (k < w.KUB) {
                    double f = (Wz(i, j, k + 1) + Wz(ib, jb, k + 1)) * 0.5;
                    if (h.SUBMODEL && interior) {
                        VertAdvectionSubModel(h, wSub, wSub, i, j, k);
                        f += 0.5 * wSub;
                    }
                    const double aAbove = A(i, j, k + 1);
                    const double flux = f * c;
                    x3 = static_cast<float>((aAbove / (ak + aAbove) * (1.0 - gamma) + (f > 0.0 ? gamma : 0.0)) * flux);
                    x4 = static_cast<float>((ak / (ak + aAbove) * (1.0 - gamma) + (f > 0.0 ? 0.0 : gamma)) * flux);
                    below = f > 0.0 ? gamma : 0.0;
                    above = f > 0.0 ? 0.0 : gamma;
                    fBelow = f;
                }
                const double X1 = x1, X2 = x2, X3 = x3, X4 = x4;
                h.VelocityLowerDiagonal(i, j, k) = static_cast<float>(h.VelocityLowerDiagonal(i, j, k) - theta * X1);
                h.VelocityDiagonal(i, j, k) += theta * (X3 - X2);
                h.VelocityUpperDiagonal(i, j, k) = static_cast<float>(h.VelocityUpperDiagonal(i, j, k) + theta * X4);
                double explicitPart = (X2 - X3) * u(i, j, k);
                if (k > kb) explicitPart += X1 * u(i, j, k - 1);
                if (k < w.KUB) explicitPart -= X4 * u(i, j, k + 1);
                h.VelocityRightSide(i, j, k) =
                    static_cast<float>(h.VelocityRightSide(i, j, k) + (1.0 - theta) * explicitPart);
            }
        }
    };
    if (h.SUBMODEL)
        for (int j = w.JLB; j <= w.JUB; ++j) column(j);
    else
        ParallelFor(w.JLB, w.JUB, column);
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
