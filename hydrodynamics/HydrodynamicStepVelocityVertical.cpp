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
#include "foundation/Vectorize.h"

#include <algorithm>
#include <type_traits>

namespace ModuleHydrodynamic {

using namespace tidra;
using H = HydrodynamicObject;

namespace {

void Fatal(const char* text) { ModuleEnterData::ReportError(ModuleEnterData::FATAL, ModuleEnterData::INTERNAL, text); }

// The elements of a row from i = first on, indexed from 0: the loops over the
// faces of a row read and write plain arrays, so that they run in vector
// instructions (first - di gives the cells behind the faces).
template <class T>
T* Start(BoundedRow<T> row, int first) {
    return &row[first];
}

}  // namespace

// The rows of both terms are computed branch-free so that they run in vector
// instructions: every face of the row gets its values (a division by zero at a
// face that is not kept is thrown away) and a select keeps the old ones where
// the face is closed or below the bottom. Faces with water at layer k have it
// at every layer from their bottom up, so a column's running values written at
// layer k - 1 are those read at layer k.
void VertDiffusion(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const Size3D& w = h.WorkSize;
    const auto& CF = h.ComputeFacesAlong3D;
    const auto& nuZ = h.ExternalTurbulence.ViscosityZ;
    const auto& thick = h.LayerThicknessAlong;
    const auto& W = h.CellWidthAlong;
    const auto& u = h.VelocityOld;
    // Layer by layer upward; each face column carries the viscosity and the
    // layer-centre distance at the top of the layer below (4-byte values).
    auto& carriedNu = h.VerticalCarryA;
    auto& carriedDelta = h.VerticalCarryB;

    // The bottom cap of the viscosity costs a division per face: the rows are
    // built with it only when it is asked for.
    auto rows = [&](auto limited) {
        ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
            // The loop's invariants held here, where no store of the loop reaches them.
            const int di = h.di, jb = j - h.dj;
            const int first = w.ILB, count = w.IUB - w.ILB + 1;
            const double dt = h.VelocityTimeIncrement;
            const double theta = h.IMPLICIT_VERTDIFFUSION;
            const float coef = h.BOTTOMVISC_COEF;
            const int kBelow = std::max(k - 1, w.KLB), kAbove = std::min(k + 1, w.KUB);
            const bool top = k < w.KUB;
            const int* surface = Start(CF.Row(j, w.KUB), first);
            const int* kFloor = Start(h.KFloorAlong.Row(j), first);
            const float* hRow = Start(thick.Row(j, k), first);
            const float* hAbove = Start(thick.Row(j, kAbove), first);
            const float* nuAbove = Start(nuZ.Row(j, kAbove), first);
            const float* nuAboveBehind = Start(nuZ.Row(jb, kAbove), first - di);
            const float* width = Start(W.Row(j), first);
            const float* widthBehind = Start(W.Row(jb), first - di);
            const float* uRow = Start(u.Row(j, k), first);
            const float* uBelow = Start(u.Row(j, kBelow), first);
            const float* uAbove = Start(u.Row(j, kAbove), first);
            float* lowerDiagonal = Start(h.VelocityLowerDiagonal.Row(j, k), first);
            float* upperDiagonal = Start(h.VelocityUpperDiagonal.Row(j, k), first);
            float* right = Start(h.VelocityRightSide.Row(j, k), first);
            double* diagonal = Start(h.VelocityDiagonal.Row(j, k), first);
            double* nuBelow = Start(carriedNu.Row(j), first);
            double* deltaBelow = Start(carriedDelta.Row(j), first);
            TIDRA_INDEPENDENT
            for (int n = 0; n < count; ++n) {
                const int kb = kFloor[n];
                const bool open = All(surface[n] == 1, k >= kb);
                const bool bottom = k == kb, stepped = k > kb;
                // Coefficients of the layer below and above, positive and negated.
                const float hk = hRow[n];
                const float lowerValue = static_cast<float>(dt / hk * nuBelow[n] / deltaBelow[n]);
                const float lower = bottom ? 0.0f : lowerValue;
                float nu = static_cast<float>(
                    FaceInterpolation(nuAbove[n], nuAboveBehind[n], width[n], widthBehind[n]));
                const float delta = static_cast<float>((static_cast<double>(hk) + hAbove[n]) * 0.5);
                if constexpr (decltype(limited)::value) {
                    const float cap = static_cast<float>(coef * static_cast<double>(hk) * delta * 0.5 / dt);
                    const float capped = std::min(nu, cap);
                    nu = bottom ? capped : nu;
                }
                const float upperValue = static_cast<float>(dt / hk * nu / delta);
                const float upper = top ? upperValue : 0.0f;
                const bool carry = open & top;
                nuBelow[n] = carry ? static_cast<double>(nu) : nuBelow[n];
                deltaBelow[n] = carry ? static_cast<double>(delta) : deltaBelow[n];
                const float lowerNeg = -lower, upperNeg = -upper;
                const double lo = lower, up = upper;
                const float lowerNow = static_cast<float>(lowerDiagonal[n] + theta * lowerNeg);
                const double diagonalNow = diagonal[n] + theta * (lo + up);
                const float upperNow = static_cast<float>(upperDiagonal[n] + theta * upperNeg);
                double explicitPart = 0.0;
                const double fromBelow = explicitPart + lo * (static_cast<double>(uBelow[n]) - uRow[n]);
                explicitPart = stepped ? fromBelow : explicitPart;
                const double fromAbove = explicitPart + up * (static_cast<double>(uAbove[n]) - uRow[n]);
                explicitPart = top ? fromAbove : explicitPart;
                const float rightNow = static_cast<float>(right[n] + (1.0 - theta) * explicitPart);
                lowerDiagonal[n] = open ? lowerNow : lowerDiagonal[n];
                diagonal[n] = open ? diagonalNow : diagonal[n];
                upperDiagonal[n] = open ? upperNow : upperDiagonal[n];
                right[n] = open ? rightNow : right[n];
            }
        });
    };
    if (h.BOTTOMVISC_LIM)
        rows(std::true_type{});
    else
        rows(std::false_type{});
}

void VertAdvection(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const Size3D& w = h.WorkSize;
    const auto& CF = h.ComputeFacesAlong3D;
    const auto& A = h.AreaAlong;
    const auto& Wz = h.WaterFluxZ;
    const auto& u = h.VelocityOld;
    // Layer by layer upward; each face column carries the centred parts of the
    // weights of u(k - 1) and u(k) in the transport through the bottom of the
    // layer (the face areas' shares, the same quotients as at the top of the
    // layer below), the flux through it (whose sign gives the upwind parts)
    // and, at the boundary of a nested model, the open-boundary cell's flux.
    auto& carriedShareBelow = h.VerticalCarryA;
    auto& carriedShareAbove = h.VerticalCarryB;
    auto& carriedFlux = h.VerticalCarryC;
    auto& carriedSub = h.VerticalCarryD;

    // Only a nested model reads its boundary cells' fluxes: the rows are built
    // with them only there.
    auto row = [&](int j, int k, auto nested) {
        constexpr bool Nested = decltype(nested)::value;
        // The loop's invariants held here, where no store of the loop reaches them.
        const int di = h.di, jb = j - h.dj;
        const int first = w.ILB, count = w.IUB - w.ILB + 1;
        const double dt = h.VelocityTimeIncrement;
        const double theta = h.IMPLICIT_VERTADVECTION;
        const double gamma = h.UP_CENTER;
        const int kBelow = std::max(k - 1, w.KLB), kAbove = std::min(k + 1, w.KUB);
        const bool top = k < w.KUB;
        const int* surface = Start(CF.Row(j, w.KUB), first);
        const int* kFloor = Start(h.KFloorAlong.Row(j), first);
        const int* interiorRow = Start(h.InteriorBoundaryFacesAlong.Row(j), first);
        const float* centre = Start(h.CentreDistanceAlong.Row(jb), first - di);
        const float* area = Start(A.Row(j, k), first);
        const float* areaAbove = Start(A.Row(j, kAbove), first);
        const double* fluxAbove = Start(Wz.Row(j, k + 1), first);
        const double* fluxAboveBehind = Start(Wz.Row(jb, k + 1), first - di);
        const float* uRow = Start(u.Row(j, k), first);
        const float* uBelow = Start(u.Row(j, kBelow), first);
        const float* uAbove = Start(u.Row(j, kAbove), first);
        float* lowerDiagonal = Start(h.VelocityLowerDiagonal.Row(j, k), first);
        float* upperDiagonal = Start(h.VelocityUpperDiagonal.Row(j, k), first);
        float* right = Start(h.VelocityRightSide.Row(j, k), first);
        double* diagonal = Start(h.VelocityDiagonal.Row(j, k), first);
        double* shareBelow = Start(carriedShareBelow.Row(j), first);
        double* shareAbove = Start(carriedShareAbove.Row(j), first);
        double* fBelow = Start(carriedFlux.Row(j), first);
        double* wSub = Start(carriedSub.Row(j), first);
        // The open-boundary cells' fluxes first, face by face in order.
        if constexpr (Nested)
            for (int n = 0; n < count; ++n) {
                if (surface[n] != 1 || interiorRow[n] != 1 || k < kFloor[n]) continue;
                if (k == kFloor[n]) wSub[n] = 0.0;
                if (top) VertAdvectionSubModel(h, wSub[n], wSub[n], first + n, j, k);
            }
        TIDRA_INDEPENDENT
        for (int n = 0; n < count; ++n) {
            const bool interior = interiorRow[n] == 1;
            const int kb = kFloor[n];
            const bool open = All(surface[n] == 1, Any(!interior, Nested), k >= kb);
            const bool stepped = k > kb;
            const double d = centre[n];
            // Weights of u(k - 1) and u(k) in the transport through the bottom of
            // layer k, of u(k) and u(k + 1) in the transport through its top.
            const double ak = area[n];
            const float c = static_cast<float>(dt / (ak * d));
            const double fb = fBelow[n];
            const double fluxBelow = fb * c;
            const double upwindBelow = fb > 0.0 ? gamma : 0.0, upwindAbove = fb > 0.0 ? 0.0 : gamma;
            const float x1Value = static_cast<float>((shareBelow[n] + upwindBelow) * fluxBelow);
            const float x2Value = static_cast<float>((shareAbove[n] + upwindAbove) * fluxBelow);
            const float x1 = stepped ? x1Value : 0.0f;
            const float x2 = stepped ? x2Value : 0.0f;
            const double fFaces = (fluxAbove[n] + fluxAboveBehind[n]) * 0.5;
            double f = fFaces;
            if constexpr (Nested) {
                const double fNested = fFaces + 0.5 * wSub[n];
                f = interior ? fNested : fFaces;
            }
            const double aAbove = areaAbove[n];
            const double flux = f * c;
            const double sharePlus = aAbove / (ak + aAbove) * (1.0 - gamma);
            const double shareMinus = ak / (ak + aAbove) * (1.0 - gamma);
            const float x3Value = static_cast<float>((sharePlus + (f > 0.0 ? gamma : 0.0)) * flux);
            const float x4Value = static_cast<float>((shareMinus + (f > 0.0 ? 0.0 : gamma)) * flux);
            const float x3 = top ? x3Value : 0.0f;
            const float x4 = top ? x4Value : 0.0f;
            const bool carry = open & top;
            shareBelow[n] = carry ? sharePlus : shareBelow[n];
            shareAbove[n] = carry ? shareMinus : shareAbove[n];
            fBelow[n] = carry ? f : fBelow[n];
            const double X1 = x1, X2 = x2, X3 = x3, X4 = x4;
            const float lowerNow = static_cast<float>(lowerDiagonal[n] - theta * X1);
            const double diagonalNow = diagonal[n] + theta * (X3 - X2);
            const float upperNow = static_cast<float>(upperDiagonal[n] + theta * X4);
            double explicitPart = (X2 - X3) * uRow[n];
            const double fromBelow = explicitPart + X1 * uBelow[n];
            explicitPart = stepped ? fromBelow : explicitPart;
            const double fromAbove = explicitPart - X4 * uAbove[n];
            explicitPart = top ? fromAbove : explicitPart;
            const float rightNow = static_cast<float>(right[n] + (1.0 - theta) * explicitPart);
            lowerDiagonal[n] = open ? lowerNow : lowerDiagonal[n];
            diagonal[n] = open ? diagonalNow : diagonal[n];
            upperDiagonal[n] = open ? upperNow : upperDiagonal[n];
            right[n] = open ? rightNow : right[n];
        }
    };
    // A nested model's boundary columns ask the clock: one thread, in order.
    if (h.SUBMODEL)
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j) row(j, k, std::true_type{});
    else
        ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) { row(j, k, std::false_type{}); });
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
