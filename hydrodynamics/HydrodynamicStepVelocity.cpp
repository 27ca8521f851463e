// ModuleHydrodynamic: the implicit velocity equation of a sweep. One
// tridiagonal system per line of faces collects the implicit advection along
// the sweep, the explicit forcing, the bottom friction and the wind stress
// (solved along the sweep when the advection is implicit), then the vertical
// diffusion and advection (solved along the water columns).
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicStep.h"
#include "hydrodynamics/HydrodynamicStepLevel.h"
#include "hydrodynamics/HydrodynamicStepRelaxation.h"
#include "hydrodynamics/HydrodynamicStepVelocity.h"

#include "foundation/NumericTools.h"
#include "foundation/Parallel.h"
#include "foundation/Vectorize.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace ModuleHydrodynamic {

using namespace tidra;
using H = HydrodynamicObject;

namespace {

// D = 0, E = 1, F = 0 and TI = Start over the window.
void InitialiseSystem(H& h, const Array3DView<float>& Start) {
    const Size3D& w = h.WorkSize;
    ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        const auto lower = h.VelocityLowerDiagonal.Row(j, k), upper = h.VelocityUpperDiagonal.Row(j, k);
        const auto diagonal = h.VelocityDiagonal.Row(j, k);
        const auto right = h.VelocityRightSide.Row(j, k), start = Start.Row(j, k);
        for (int i = w.ILB; i <= w.IUB; ++i) {
            lower[i] = 0.0f;
            diagonal[i] = 1.0;
            upper[i] = 0.0f;
            right[i] = start[i];
        }
    });
}

// Faces First..Last of row (j, k) made identities on the velocities they
// hold: the solvers also run one row past the window and leave that row
// unchanged.
void IdentityRows(H& h, int j, int k, int First, int Last) {
    const auto lower = h.VelocityLowerDiagonal.Row(j, k), upper = h.VelocityUpperDiagonal.Row(j, k);
    const auto diagonal = h.VelocityDiagonal.Row(j, k);
    const auto right = h.VelocityRightSide.Row(j, k), velocity = h.Velocity.Row(j, k);
    for (int i = First; i <= Last; ++i) {
        lower[i] = 0.0f;
        diagonal[i] = 1.0;
        upper[i] = 0.0f;
        right[i] = velocity[i];
    }
}

// Solve along the sweep, layer by layer, one line of faces per row (X) or
// column (Y); the face after the last one of each line keeps its velocity.
void SolveAlongSweep(H& h) {
    const Size3D& w = h.WorkSize;
    const int di = h.di, dj = h.dj;
    for (int k = w.KLB; k <= w.KUB; ++k) {
        if (dj == 1)
            IdentityRows(h, w.JUB + 1, k, w.ILB, w.IUB);
        else
            for (int j = w.JLB; j <= w.JUB; ++j) IdentityRows(h, j, k, w.IUB + 1, w.IUB + 1);
    }
    ModuleNumericTools::SolveTridiagonal3DHorizontal(
        w.ILB * dj + w.JLB * di, w.IUB * dj + w.JUB * di, w.JLB * dj + w.ILB * di, w.JUB * dj + w.IUB * di, w.KLB,
        w.KUB, di, dj, h.VelocityLowerDiagonal, h.VelocityDiagonal, h.VelocityUpperDiagonal, h.VelocityRightSide,
        h.Velocity, h.SolverVectorG3D, h.SolverVectorW3D);
}

// Solve along the water columns; the layer above the surface keeps its value.
void SolveVertically(H& h) {
    const Size3D& w = h.WorkSize;
    ParallelFor(w.JLB, w.JUB, [&](int j) { IdentityRows(h, j, w.KUB + 1, w.ILB, w.IUB); });
    ModuleNumericTools::SolveTridiagonal3DVertical(w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB, h.VelocityLowerDiagonal,
                                                   h.VelocityDiagonal, h.VelocityUpperDiagonal, h.VelocityRightSide,
                                                   h.Velocity, h.SolverVectorG3D, h.SolverVectorW3D);
}

// The right side of faces that are not computed: 0 next to water or on a
// land-water face, the null value between two land cells.
void MaskRightSide(H& h) {
    const Size3D& w = h.WorkSize;
    const int di = h.di, dj = h.dj;
    const auto& CF = h.ComputeFacesAlong3D;
    const auto& BF = h.BoundaryFacesAlong3D;
    const auto& WP = h.ExternalMap.WaterPoints;
    ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        const auto cfRow = CF.Row(j, k), bfRow = BF.Row(j, k), wp = WP.Row(j, k), wpBehind = WP.Row(j - dj, k);
        const auto right = h.VelocityRightSide.Row(j, k);
        for (int i = w.ILB; i <= w.IUB; ++i) {
            const int cf = cfRow[i], bf = bfRow[i];
            const int m = std::min(wp[i] + wpBehind[i - di], 1);
            float ti = right[i];
            ti = static_cast<float>(cf * static_cast<double>(ti) + (1 - cf) * static_cast<double>(NullReal));
            ti = static_cast<float>((1 - bf) * static_cast<double>(ti));
            ti = static_cast<float>((1 - m * (1 - cf)) * static_cast<double>(ti));
            right[i] = ti;
        }
    });
}

// The density at the face (i, j) in layer k, rounded to 4 bytes.
double FaceDensity(const H& h, int i, int j, int k) {
    if (!h.LOCAL_DENSITY) return h.ReferenceDensity;
    const int ib = i - h.di, jb = j - h.dj;
    return static_cast<float>(
        FaceInterpolation(h.Density(i, j, k), h.Density(ib, jb, k), h.CellWidthAlong(i, j), h.CellWidthAlong(ib, jb)));
}

}  // namespace

void VelocityEquation(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const bool layered = h.WorkSize.KUB >= 2;

    InitialiseSystem(h, h.VelocityOld);
    if (h.IMPLICIT_HORADVECTION) ImplicitHorAdvection(h);
    VelocityExplicitForcing(h);
    VelocityBottomWindStress(h);

    // Along the sweep first; the vertical system starts from that velocity.
    if (h.IMPLICIT_HORADVECTION && layered) {
        SolveAlongSweep(h);
        InitialiseSystem(h, h.Velocity);
    }
    if (layered) {
        if (h.VERTICALDIFFUSION) VertDiffusion(h);
        if (h.VERTICALADVECTION) VertAdvection(h);
    }
    MaskRightSide(h);
    if (h.IMPLICIT_HORADVECTION && h.WorkSize.KUB == 1)
        SolveAlongSweep(h);
    else
        SolveVertically(h);

    BoundaryVelocities(h);
    if (h.BRVELOCITY) VelocityAssimilation(h);
}

void ImplicitHorAdvection(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const Size3D& w = h.WorkSize;
    const int di = h.di, dj = h.dj;
    const double dt = h.VelocityTimeIncrement;
    const auto& CF = h.ComputeFacesAlong3D;
    const auto& Q = h.WaterFlux;
    const auto& U = h.VelocityOld;
    const auto& V = h.VolumeAlong;
    const auto& kFloor = h.KFloorAlong;
    ParallelPairRows(w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB, di, dj, [&](int j, int k, int first, int last) {
        const int jb = j - dj;  // the row of the faces behind
        const auto surface = CF.Row(j, w.KUB), surfaceBehind = CF.Row(jb, w.KUB);
        const auto floor = kFloor.Row(j), floorBehind = kFloor.Row(jb);
        const auto flux = Q.Row(j, k), fluxBehind = Q.Row(jb, k);
        const auto volume = V.Row(j, k), volumeBehind = V.Row(jb, k);
        const FaceLine velocity(U, j, k, dj);
        const FaceLine computed(CF, j, k, dj);
        const auto e = h.ExplicitAcceleration.Row(j, k), eBehind = h.ExplicitAcceleration.Row(jb, k);
        const auto lower = h.VelocityLowerDiagonal.Row(j, k);
        const auto diagonal = h.VelocityDiagonal.Row(j, k), diagonalBehind = h.VelocityDiagonal.Row(jb, k);
        const auto upperBehind = h.VelocityUpperDiagonal.Row(jb, k);
        for (int i = first; i <= last; ++i) {
            const int ib = i - di;
            if (surface[i] != 1 || surfaceBehind[ib] != 1) continue;
            if (k < std::max(floor[i], floorBehind[ib])) continue;
            const double fc = (flux[i] + fluxBehind[ib]) * 0.5;
            CentreVelocityWeights wt;
            const double uc = CentreVelocity(velocity, computed, i, di, fc, h.UP_CENTER, h.UpstreamWeights, &wt);
            const double t = fc * uc;
            e[i] -= t;
            eBehind[ib] += t;
            const double a = fc * dt;
            const double ahead = a / volume[i], behind = a / volumeBehind[ib];
            lower[i] = static_cast<float>(lower[i] - ahead * wt.Behind);
            diagonal[i] -= ahead * wt.Ahead;
            diagonalBehind[ib] += behind * wt.Behind;
            upperBehind[ib] = static_cast<float>(upperBehind[ib] + behind * wt.Ahead);
        }
    });
}

void VelocityExplicitForcing(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const Size3D& w = h.WorkSize;
    const int di = h.di, dj = h.dj;
    const double dt = h.VelocityTimeIncrement;
    const double a = h.ASTROTIDE ? static_cast<double>(h.TideGravityFactor) : 1.0;
    const double levelFactor = a * Gravity, forceFactor = dt * Gravity;
    const auto& CF = h.ComputeFacesAlong3D;
    const auto& eta = h.WaterLevel;
    const auto& tide = h.AstroTideAcceleration;
    const auto& potential = h.CoriolisBoundaryTerm;
    const double reference = h.ReferenceDensity;
    // Every face layer on its own: layer by layer, the faces of a row in order.
    // Each option is a constant of the row's loop, and every face of the row
    // is computed, the faces that are not keeping their value, so that the
    // row runs in vector instructions.
    WithOptions(
        [&](auto local, auto pressure, auto relaxation) {
            ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
                const int jb = j - dj;
                const auto surface = CF.Row(j, w.KUB);
                const auto kFloor = h.KFloorAlong.Row(j);
                const auto centre = h.CentreDistanceAlong.Row(jb);
                const auto level = eta.Row(j), levelBehind = eta.Row(jb);
                const auto tideRow = tide.Row(j), tideBehind = tide.Row(jb);
                const auto potentialRow = potential.Row(j), potentialBehind = potential.Row(jb);
                const auto right = h.VelocityRightSide.Row(j, k);
                const auto baroclinic = h.BaroclinicForce.Row(j, k), coriolis = h.CoriolisAcceleration.Row(j, k);
                const auto acceleration = h.ExplicitAcceleration.Row(j, k);
                const auto volume = h.VolumeAlong.Row(j, k);
                const auto density = local ? h.Density.Row(j, k) : BoundedRow<const float>(nullptr, 0);
                const auto densityBehind = local ? h.Density.Row(jb, k) : BoundedRow<const float>(nullptr, 0);
                const auto width = h.CellWidthAlong.Row(j), widthBehind = h.CellWidthAlong.Row(jb);
                const auto& p = h.ExternalSurface.AtmosphericPressure;
                const auto air = pressure ? p.Row(j) : BoundedRow<const float>(nullptr, 0);
                const auto airBehind = pressure ? p.Row(jb) : BoundedRow<const float>(nullptr, 0);
                const auto relax =
                    relaxation ? std::as_const(h.RelaxationAcceleration).Row(j, k) : BoundedRow<const float>(nullptr, 0);
                TIDRA_INDEPENDENT
                for (int i = w.ILB; i <= w.IUB; ++i) {
                    const bool face = All(surface[i] == 1, k >= kFloor[i]);
                    const int ib = i - di;
                    const double d = centre[ib];
                    // The density at the face, rounded to 4 bytes.
                    double rho = reference;
                    if constexpr (decltype(local)::value)
                        rho = static_cast<float>(FaceInterpolation(density[i], densityBehind[ib], width[i],
                                                                   widthBehind[ib]));
                    double s = levelFactor * (static_cast<double>(levelBehind[ib]) - level[i]) / d;
                    if constexpr (decltype(pressure)::value) s += (static_cast<double>(airBehind[ib]) - air[i]) / rho / d;
                    s += Gravity * (static_cast<double>(tideBehind[ib]) - tideRow[i]) / d;
                    s += (static_cast<double>(potentialBehind[ib]) - potentialRow[i]) / d;
                    double ti = right[i];
                    ti += dt * s;
                    ti += forceFactor * baroclinic[i] / rho;
                    const float q = static_cast<float>(acceleration[i] / volume[i]);
                    ti += dt * q;
                    ti += dt * coriolis[i];
                    if constexpr (decltype(relaxation)::value) ti += dt * relax[i];
                    const float value = static_cast<float>(ti);
                    right[i] = face ? value : right[i];
                }
            });
        },
        h.LOCAL_DENSITY, h.ATM_PRESSURE, h.BRFORCE);
}

void VelocityBottomWindStress(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const Size3D& w = h.WorkSize;
    const int di = h.di, dj = h.dj;
    const double dt = h.VelocityTimeIncrement;
    const auto& CF = h.ComputeFacesAlong3D;
    const auto& L = h.CornerDistanceAlong;
    const auto& W = h.CellWidthAlong;

    // The wind ramp of WIND 2, from 0 at the start of the run.
    double ramp = 1.0;
    if (h.WIND == 2) {
        const float t = static_cast<float>(ModuleTime::TimeMinusTime(h.CurrentTime, h.BeginTime));
        if (t < h.WIND_SMOOTH_PERIOD && h.WIND_SMOOTH_PERIOD > 0.0f)
            ramp = static_cast<double>(t) / h.WIND_SMOOTH_PERIOD;
    }

    const auto& V = h.VelocityAcross;
    const auto& tau = h.WindStressAlong;
    ParallelFor(w.JLB, w.JUB, [&](int j) {
        const int jb = j - dj;
        const auto surface = CF.Row(j, w.KUB);
        const auto floor = h.KFloorAlong.Row(j);
        const auto centre = h.CentreDistanceAlong.Row(jb);
        const auto corner = h.CornerDistanceAcross.Row(j);
        const auto chezy = h.ChezyUV.Row(j);
        const auto volumeTop = h.VolumeAlong.Row(j, w.KUB);
        const auto rightTop = h.VelocityRightSide.Row(j, w.KUB);
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (surface[i] != 1) continue;
            const int ib = i - di;
            const int kb = floor[i];
            const double d = centre[ib];
            const double across = corner[i];

            // Bottom friction, implicit in the new velocity with the speed lagged.
            const float speed =
                FaceVelocityModulus(V(i + dj, j - dj, kb), V(i + dj, j + di, kb), V(ib, j - dj, kb), V(ib, j + di, kb),
                                    L(i + dj, j - dj), L(i + dj, j + di), L(ib, j - dj), L(ib, j + di),
                                    h.VelocityOld(i, j, kb));
            const float c = static_cast<float>(dt / h.VolumeAlong(i, j, kb) * d * across);
            h.VelocityDiagonal(i, j, kb) += static_cast<double>(c) * chezy[i] * speed;

            // Wind stress on the surface layer.
            if (h.WIND == 0) continue;
            const double stress = FaceInterpolation(tau(i, j), tau(ib, jb), W(i, j), W(ib, jb));
            const float cs = static_cast<float>(dt / volumeTop[i] * d * across);
            rightTop[i] = static_cast<float>(rightTop[i] + static_cast<double>(cs) * (stress * ramp) /
                                                               FaceDensity(h, i, j, w.KUB));
        }
    });
}

}  // namespace ModuleHydrodynamic
