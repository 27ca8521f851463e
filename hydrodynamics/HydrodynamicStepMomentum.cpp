// ModuleHydrodynamic: the explicit momentum terms of a sweep and the
// advection of momentum. ExplicitAcceleration holds, per face of the sweep
// and layer, the momentum the face's control volume gains per unit time
// (flux times velocity); it is rebuilt from zero at every call, then masked:
// faces not computed in a layer carry the null value, land-boundary faces 0.
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicStepMomentum.h"
#include "hydrodynamics/HydrodynamicStepPairRow.h"
#include "hydrodynamics/HydrodynamicStepRelaxation.h"
#include "hydrodynamics/HydrodynamicStepVelocity.h"

#include "foundation/Parallel.h"
#include "foundation/Vectorize.h"

#include <algorithm>
#include <array>

namespace ModuleHydrodynamic {

using tidra::All;
using tidra::Any;
using tidra::Array3DView;
using tidra::ParallelPairRows;
using tidra::ParallelPairs;

namespace {

constexpr double NullAcceleration = static_cast<double>(tidra::NullReal);

// The advected velocity between an upstream face (uUp), a downstream face
// (uDown) and the face beyond the upstream one (uFar): UpCenter blends the
// upstream interpolation with the weights of UPSTREAM (far, upstream,
// downstream), which falls back to plain upwind when the far face is not
// computed, with the centred value Centred.
inline double BlendedUpstreamVelocity(double UpCenter, const std::array<float, 3>& Weights, bool FarComputed,
                                      double uFar, double uUp, double uDown, double Centred) {
    const double far0 = Weights[0], up1 = Weights[1], down2 = Weights[2];
    const double c = FarComputed ? 1.0 : 0.0;
    const double far = FarComputed ? far0 * uFar : 0.0;
    const double up = c * up1 + (1.0 - c);
    const double down = c * down2;
    return UpCenter * (far + up * uUp + down * uDown) + (1.0 - UpCenter) * Centred;
}

}  // namespace

void MomentumTerms(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    if (h.BAROCLINIC) ModifyBaroclinicForce(h);
    ExplicitMomentumTerms(h);
    if (h.CORIOLIS) Modify_Coriolis_Aceleration(h);
    if (h.ASTROTIDE) ModifyAstroTide(h);
    if (h.CORIOLISBOUNDARY) CoriolisBoundaryLevel(h);
    if (h.BRFORCE) ModifyRelaxAceleration(h);
}

void ExplicitMomentumTerms(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    const tidra::Size3D& w = h.WorkSize;
    auto& E = h.ExplicitAcceleration;

    tidra::ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        const auto e = E.Row(j, k);
        for (int i = w.ILB; i <= w.IUB; ++i) e[i] = 0.0;
    });

    if (h.HORIZONTALADVECTION) {
        AdvectionAcrossDirection(h);
        AdvectionAlongDirection(h);
        InteriorBoundaryAdvection(h);
        LimitShallowAdvection(h);
    }

    if (h.HORIZONTALDIFFUSION) {
        Array3DView<const float> across = h.VelocityOld;
        Array3DView<const float> along = h.VelocityOld;
        if (h.BIHARMONIC) {
            h.BiharmonicLaplacian1.Fill(0.0f);
            h.BiharmonicLaplacian2.Fill(0.0f);
            // Each Laplacian takes the open-boundary operator of a velocity.
            LaplacianAlongDirection(h, h.VelocityOld, h.BiharmonicLaplacian1);
            VelNormalOB(h, Array3DView<float>(h.BiharmonicLaplacian1));
            LaplacianAcrossDirection(h, h.VelocityOld, h.BiharmonicLaplacian2);
            VelTangentialOB(h, Array3DView<float>(h.BiharmonicLaplacian2));
            across = h.BiharmonicLaplacian2;
            along = h.BiharmonicLaplacian1;
        }
        DiffusionAcrossDirection(h, across);
        DiffusionAlongDirection(h, along);
        if (h.SUBMODEL) {
            SubModelDiffusionAcross(h, across);
            SubModelDiffusionAlong(h, along);
        }
    }

    if (h.VOLUMEVARIATION) VolumeVariationTerm(h);
    if (h.MOMENTUM_DISCHARGE) ModifyMomentumDischarge(h);

    // Faces not computed in a layer carry the null value, land-boundary faces 0.
    const auto& C = h.ComputeFacesAlong3D;
    const auto& B = h.BoundaryFacesAlong3D;
    tidra::ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        const auto computed = C.Row(j, k), boundary = B.Row(j, k);
        const auto row = E.Row(j, k);
        for (int i = w.ILB; i <= w.IUB; ++i) {
            const double c = computed[i];
            double e = c * row[i] + (1.0 - c) * NullAcceleration;
            row[i] = e * (1.0 - static_cast<double>(boundary[i]));
        }
    });
}

void InteriorBoundaryAdvection(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    if (h.SUBMODEL) {
        SubModelBoundaryAdvectionAlong(h);
        SubModelBoundaryAdvectionAcross(h);
        return;
    }
    BoundaryAdvectionAlong(h);
    BoundaryAdvectionAcross(h);
    if (!h.NULL_BOUND_HORADV) return;
    const tidra::Size3D& w = h.WorkSize;
    const auto& B = h.InteriorBoundaryFacesAlong;
    auto& E = h.ExplicitAcceleration;
    tidra::ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        const auto boundary = B.Row(j);
        const auto e = E.Row(j, k);
        for (int i = w.ILB; i <= w.IUB; ++i) e[i] *= 1.0 - static_cast<double>(boundary[i]);
    });
}

void LimitShallowAdvection(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    const tidra::Size3D& w = h.WorkSize;
    const auto& C = h.ComputeFacesAlong3D;
    const auto& kb = h.KFloorAlong;
    const auto& H = h.WaterColumnAlong;
    auto& E = h.ExplicitAcceleration;
    ParallelPairs(w.ILB, w.IUB, w.JLB, w.JUB, 0, 0, [&](int i, int j) {
        if (C(i, j, w.KUB) != 1 || !(H(i, j) < h.HMIN_ADVECTION)) return;
        for (int k = kb(i, j); k <= w.KUB; ++k) E(i, j, k) = 0.0;
    });
}

void VolumeVariationTerm(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    const tidra::Size3D& w = h.WorkSize;
    const int di = h.di, dj = h.dj;
    const auto& C = h.ComputeFacesAlong3D;
    const auto& kb = h.KFloorAlong;
    const auto& V = h.ExternalGeometry.CellVolumeOld;
    const auto& Vf = h.VolumeAlong;
    const auto& u = h.VelocityOld;
    const double dt = h.VelocityTimeIncrement;
    auto& E = h.ExplicitAcceleration;
    tidra::ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        const auto surface = C.Row(j, w.KUB);
        const auto floor = kb.Row(j);
        const auto volume = V.Row(j, k), volumeBehind = V.Row(j - dj, k);
        const auto faceVolume = Vf.Row(j, k);
        const auto velocity = u.Row(j, k);
        const auto e = E.Row(j, k);
        // Every face is computed and the faces of the water column keep theirs.
        TIDRA_INDEPENDENT
        for (int i = w.ILB; i <= w.IUB; ++i) {
            const double kept =
                e[i] + (0.5 * (volume[i] + volumeBehind[i - di]) - faceVolume[i]) * velocity[i] / dt;
            e[i] = All(surface[i] == 1, k >= floor[i]) ? kept : e[i];
        }
    });
}

// ---------------------------------------------------------------------------
// Advection of momentum in the interior.

namespace {

// The faces two behind and ahead of face i on a line of faces (see FaceLine:
// rows j - 2 Dj and j + Dj, faces i - 2 Di and i + Di) of the compute-face mask
// and of the velocity, read for every face of a row: a row beyond the field
// is replaced by row j itself, whose values are then never kept. Faces
// Inner..InnerLast have both neighbours within the arrays' first dimension;
// the others read them through Read<true>, which checks.
struct UpstreamFaces {
    tidra::BoundedRow<const int> MaskFar{nullptr, 0}, MaskAhead{nullptr, 0};
    tidra::BoundedRow<const float> VelocityFar{nullptr, 0}, VelocityAhead{nullptr, 0};
    bool FarRow, AheadRow;
    int Di, ILB, IUB, Inner, InnerLast;

    UpstreamFaces(const ModuleMap::MapView& C, const Array3DView<const float>& u, int j, int k, int Dj, int Di_)
        : FarRow(j - 2 * Dj >= C.LBound(2)), AheadRow(j + Dj <= C.UBound(2)), Di(Di_), ILB(C.LBound(1)),
          IUB(C.UBound(1)), Inner(std::max(ILB, u.LBound(1)) + 2 * Di_),
          InnerLast(std::min(IUB, u.UBound(1)) - Di_) {
        MaskFar = C.Row(FarRow ? j - 2 * Dj : j, k);
        MaskAhead = C.Row(AheadRow ? j + Dj : j, k);
        VelocityFar = u.Row(j - 2 * Dj >= u.LBound(2) ? j - 2 * Dj : j, k);
        VelocityAhead = u.Row(j + Dj <= u.UBound(2) ? j + Dj : j, k);
    }

    // The mask of the far-behind and ahead faces of face i (0 beyond the
    // field) and their velocities (not to be kept where the mask is 0).
    template <bool Edge>
    void Read(int i, int& farMask, float& farVelocity, int& aheadMask, float& aheadVelocity) const {
        const int far = i - 2 * Di, ahead = i + Di;
        if constexpr (Edge) {
            const bool inFar = All(FarRow, far >= ILB, far <= IUB);
            const bool inAhead = All(AheadRow, ahead >= ILB, ahead <= IUB);
            farMask = inFar ? MaskFar[far] : 0;
            farVelocity = inFar ? VelocityFar[far] : 0.0f;
            aheadMask = inAhead ? MaskAhead[ahead] : 0;
            aheadVelocity = inAhead ? VelocityAhead[ahead] : 0.0f;
        } else {
            const int maskFar = MaskFar[far], maskAhead = MaskAhead[ahead];
            farMask = FarRow ? maskFar : 0;
            farVelocity = VelocityFar[far];
            aheadMask = AheadRow ? maskAhead : 0;
            aheadVelocity = VelocityAhead[ahead];
        }
    }
};

}  // namespace

// Every face of a row is computed, and only the faces that take part keep
// their contribution, so that the row runs in vector instructions.
void AdvectionAlongDirection(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    const tidra::Size3D& w = h.WorkSize;
    const int di = h.di, dj = h.dj;
    const auto& C = h.ComputeFacesAlong3D;
    const auto& kb = h.KFloorAlong;
    const auto& F = h.WaterFlux;
    const Array3DView<const float> u = h.VelocityOld;
    auto& E = h.ExplicitAcceleration;
    const float upCenter = h.UP_CENTER;
    const std::array<float, 3> upstream = h.UpstreamWeights;
    ParallelPairRows(w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB, di, dj, [&](int j, int k, int first, int last) {
        const int jb = j - dj;  // the row of the faces behind
        const auto surface = C.Row(j, w.KUB), surfaceBehind = C.Row(jb, w.KUB);
        const auto floor = kb.Row(j), floorBehind = kb.Row(jb);
        const auto flux = F.Row(j, k), fluxBehind = F.Row(jb, k);
        const auto velocity = u.Row(j, k), velocityBehind = u.Row(jb, k);
        const UpstreamFaces faces(C, u, j, k, dj, di);
        const auto e = E.Row(j, k);
        PairRow(E.Row(jb, k), di, first, last, faces.Inner, faces.InnerLast, [&](int i, auto edge) {
            const int ib = i - di;
            const bool taken =
                All(surface[i] == 1, surfaceBehind[ib] == 1, k >= std::max(floor[i], floorBehind[ib]));
            // The same flux and centre velocity as the implicit advection
            // takes back, bit for bit (CentreVelocity, every face read).
            const double Q = (flux[i] + fluxBehind[ib]) * 0.5;
            int farMask, aheadMask;
            float farVelocity, aheadVelocity;
            faces.Read<decltype(edge)::value>(i, farMask, farVelocity, aheadMask, aheadVelocity);
            const bool positive = Q > 0.0;
            const int far = positive ? farMask : aheadMask;
            const CentreVelocityWeights cw = CentreWeights(Q, upCenter, upstream, far);
            const double u0 = All(positive, far != 0) ? cw.FarBehind * farVelocity : 0.0;
            const double u1 = u0 + cw.Behind * velocityBehind[ib];
            const double u2 = u1 + cw.Ahead * velocity[i];
            const double v = All(Q <= 0.0, far != 0) ? u2 + cw.FarAhead * aheadVelocity : u2;
            const double M = Q * v;
            const double kept = e[i] + M;
            e[i] = taken ? kept : e[i];
            return taken ? -M : -0.0;
        });
    });
}

void AdvectionAcrossDirection(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    const tidra::Size3D& w = h.WorkSize;
    const int di = h.di, dj = h.dj;
    const auto& C = h.ComputeFacesAlong3D;
    const auto& T = h.ImposedTangentialFacesAlong;
    const auto& B = h.InteriorBoundaryFacesAlong;
    const auto& kb = h.KFloorAlong;
    const auto& G = h.WaterFluxAcross;
    const auto& W = h.CornerDistanceAcross;
    const Array3DView<const float> u = h.VelocityOld;
    auto& E = h.ExplicitAcceleration;
    const double upCenter = h.UP_CENTER;
    const std::array<float, 3> upstream = h.UpstreamWeights;
    ParallelPairRows(w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB, dj, di, [&](int j, int k, int first, int last) {
        const int jb = j - di;  // the row of the neighbouring faces across the sweep
        const auto boundary = B.Row(j), boundaryAcross = B.Row(jb);
        const auto surface = C.Row(j, w.KUB), surfaceAcross = C.Row(jb, w.KUB);
        const auto imposed = T.Row(j, w.KUB), imposedAcross = T.Row(jb, w.KUB);
        const auto length = W.Row(j), lengthAcross = W.Row(jb);
        const auto floor = kb.Row(j), floorAcross = kb.Row(jb);
        const auto flux = G.Row(j, k), fluxBehind = G.Row(j - dj, k);
        const auto velocity = u.Row(j, k), velocityAcross = u.Row(jb, k);
        const UpstreamFaces faces(C, u, j, k, di, dj);
        const auto e = E.Row(j, k);
        PairRow(E.Row(jb, k), dj, first, last, faces.Inner, faces.InnerLast, [&](int i, auto edge) {
            const int ib = i - dj;  // the neighbouring face across the sweep
            const bool taken = All(boundary[i] == 0, boundaryAcross[ib] == 0, Any(surface[i] == 1, imposed[i] == 1),
                                   Any(surfaceAcross[ib] == 1, imposedAcross[ib] == 1),
                                   k >= std::max(floor[i], floorAcross[ib]));
            const double Wb = lengthAcross[ib], Wa = length[i];
            const double Q = 0.5 * (fluxBehind[i - di] + flux[i]);
            // Upstream is the face across for a positive flux, this face otherwise.
            const bool positive = Q > 0.0;
            int farMask, aheadMask;
            float farVelocity, aheadVelocity;
            faces.Read<decltype(edge)::value>(i, farMask, farVelocity, aheadMask, aheadVelocity);
            // The velocities as doubles, so that every select is as wide as
            // the flux's sign (the products take them as doubles anyway).
            const int upstreamMask = positive ? farMask : aheadMask;
            const bool farComputed = upstreamMask == 1;
            const double upstreamVelocity = positive ? static_cast<double>(farVelocity) : aheadVelocity;
            const double uFar = farComputed ? upstreamVelocity : 0.0;
            const double here = velocity[i], across = velocityAcross[ib];
            const double centred = (Wb * here + Wa * across) / (Wb + Wa);
            const double v = BlendedUpstreamVelocity(upCenter, upstream, farComputed, uFar, positive ? across : here,
                                                     positive ? here : across, centred);
            const double M = Q * v;
            const double kept = e[i] + M;
            e[i] = taken ? kept : e[i];
            return taken ? -M : -0.0;
        });
    });
}

// ---------------------------------------------------------------------------
// Advection at the faces between an open-boundary point and the interior:
// first-order upwind, written into the visited face only.

namespace {

// Whether faces ILB..IUB of a row hold an interior-boundary face computed at
// the surface. Most rows hold none: a vector pass over the row finds out
// before the face-by-face work.
template <class Row>
bool AnyBoundaryFace(const Row& Boundary, const Row& Surface, int ILB, int IUB) {
    int faces = 0;
    for (int i = ILB; i <= IUB; ++i) faces += All(Boundary[i] == 1, Surface[i] == 1);
    return faces != 0;
}

// The upwind advection at the boundary faces of the sweep, with the flux
// through a face given by flux(i, j, k, in, jn), (in, jn) the neighbouring
// imposed face.
template <class Flux>
void UpwindAtBoundaryFacesAlong(HydrodynamicObject& h, Flux flux) {
    const tidra::Size3D& w = h.WorkSize;
    const int di = h.di, dj = h.dj;
    const auto& C = h.ComputeFacesAlong3D;
    const auto& N = h.ImposedNormalFacesAlong;
    const auto& B = h.InteriorBoundaryFacesAlong;
    const auto& kb = h.KFloorAlong;
    const auto& u = h.VelocityOld;
    auto& E = h.ExplicitAcceleration;
    const auto face = [&](int i, int j) {
        const bool ahead = N(i + di, j + dj, w.KUB) == 1;
        const bool behind = !ahead && N(i - di, j - dj, w.KUB) == 1;
        if (!ahead && !behind) return;
        const int in = ahead ? i + di : i - di, jn = ahead ? j + dj : j - dj;
        for (int k = kb(i, j); k <= w.KUB; ++k) {
            const double Q = flux(i, j, k, in, jn);
            if (ahead)
                E(i, j, k) -= Q * (Q > 0.0 ? u(i, j, k) : u(i + di, j + dj, k));
            else
                E(i, j, k) += Q * (Q > 0.0 ? u(i - di, j - dj, k) : u(i, j, k));
        }
    };
    // Each face writes only itself.
    tidra::ParallelBlocks(w.JLB, w.JUB, [&](int first, int last) {
        for (int j = first; j <= last; ++j) {
            const auto boundary = B.Row(j), surface = C.Row(j, w.KUB);
            if (!AnyBoundaryFace(boundary, surface, w.ILB, w.IUB)) continue;
            for (int i = w.ILB; i <= w.IUB; ++i)
                if (All(boundary[i] == 1, surface[i] == 1)) face(i, j);
        }
    });
}

}  // namespace

void BoundaryAdvectionAlong(HydrodynamicObject& HydrodynamicID) {
    const auto& F = HydrodynamicID.WaterFlux;
    UpwindAtBoundaryFacesAlong(HydrodynamicID, [&F](int i, int j, int k, int, int) { return F(i, j, k); });
}

void SubModelBoundaryAdvectionAlong(HydrodynamicObject& HydrodynamicID) {
    const auto& F = HydrodynamicID.WaterFlux;
    const auto& W = HydrodynamicID.CornerDistanceAcross;
    // The son's fluxes through the faces of the sweep (the X fluxes in an X sweep).
    const auto& S = HydrodynamicID.SubWaterFluxAcross;
    UpwindAtBoundaryFacesAlong(HydrodynamicID, [&](int i, int j, int k, int in, int jn) {
        return 0.5 * (W(in, jn) * S(in, jn, k) + F(i, j, k));
    });
}

void BoundaryAdvectionAcross(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    const tidra::Size3D& w = h.WorkSize;
    const int di = h.di, dj = h.dj;
    const auto& C = h.ComputeFacesAlong3D;
    const auto& Cx = h.ComputeFacesAcross3D;
    const auto& B = h.InteriorBoundaryFacesAlong;
    const auto& kb = h.KFloorAlong;
    const auto& G = h.WaterFluxAcross;
    const auto& u = h.VelocityOld;
    auto& E = h.ExplicitAcceleration;
    double factor = 0.0;
    if (h.VELTANGENTIALBOUNDARY == 1)
        factor = 0.5;
    else if (h.VELTANGENTIALBOUNDARY == 2)
        factor = 1.0;
    else
        return;
    tidra::ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        const auto boundary = B.Row(j), surface = C.Row(j, w.KUB);
        const auto floor = kb.Row(j);
        if (!AnyBoundaryFace(boundary, surface, w.ILB, w.IUB)) return;
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (boundary[i] != 1 || surface[i] != 1) continue;
            // The two faces of the other direction on the far side (a, b) and on the near side (i, j), c.
            const int ia = i + dj, ja = j + di, ib = i + dj - di, jb = j + di - dj, ic = i - di, jc = j - dj;
            if (k < floor[i]) continue;
            const double Qf = Cx(ia, ja, k) * G(ia, ja, k) + Cx(ib, jb, k) * G(ib, jb, k);
            const double uf = Qf > 0.0 ? u(i, j, k) : u(i + dj, j + di, k);
            const double Qn = Cx(i, j, k) * G(i, j, k) + Cx(ic, jc, k) * G(ic, jc, k);
            const double un = Qn > 0.0 ? u(i - dj, j - di, k) : u(i, j, k);
            E(i, j, k) += factor * (Qn * un - Qf * uf);
        }
    });
}

void SubModelBoundaryAdvectionAcross(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    const tidra::Size3D& w = h.WorkSize;
    const int di = h.di, dj = h.dj;
    const auto& C = h.ComputeFacesAlong3D;
    const auto& T = h.ImposedTangentialFacesAlong;
    const auto& Cx = h.ComputeFacesAcross3D;
    const auto& Tx = h.ImposedTangentialFacesAcross;
    const auto& B = h.InteriorBoundaryFacesAlong;
    const auto& kb = h.KFloorAlong;
    const auto& G = h.WaterFluxAcross;
    const auto& Wx = h.CornerDistanceAlong;
    // The son's fluxes through the faces of the other direction.
    const auto& Sx = h.SubWaterFluxAlong;
    const auto& u = h.VelocityOld;
    auto& E = h.ExplicitAcceleration;
    // The far side takes the son's flux where the tangential velocity of a
    // face of the other direction is imposed, the model's own where it is
    // computed; the factor is always one half.
    ParallelPairs(w.ILB, w.IUB, w.JLB, w.JUB, 0, 0, [&](int i, int j) {
        if (B(i, j) != 1 || C(i, j, w.KUB) != 1) return;
        const int ifar = i + dj, jfar = j + di, inear = i - dj, jnear = j - di;
        if (C(ifar, jfar, w.KUB) == 1 || T(ifar, jfar, w.KUB) == 1) {
            const int ia = i + dj, ja = j + di, ib = i + dj - di, jb = j + di - dj;
            for (int k = std::max(kb(i, j), kb(ifar, jfar)); k <= w.KUB; ++k) {
                const double Qf = 0.5 * (Tx(ia, ja, k) * Sx(ia, ja, k) * Wx(ia, ja) +
                                         Tx(ib, jb, k) * Sx(ib, jb, k) * Wx(ib, jb) +
                                         Cx(ia, ja, k) * G(ia, ja, k) + Cx(ib, jb, k) * G(ib, jb, k));
                E(i, j, k) -= Qf * (Qf > 0.0 ? u(i, j, k) : u(ifar, jfar, k));
            }
        }
        if (C(inear, jnear, w.KUB) == 1 || T(inear, jnear, w.KUB) == 1) {
            const int ic = i - di, jc = j - dj;
            for (int k = std::max(kb(i, j), kb(inear, jnear)); k <= w.KUB; ++k) {
                const double Qn = 0.5 * (Tx(i, j, k) * Sx(i, j, k) * Wx(i, j) +
                                         Tx(ic, jc, k) * Sx(ic, jc, k) * Wx(ic, jc) +
                                         Cx(i, j, k) * G(i, j, k) + Cx(ic, jc, k) * G(ic, jc, k));
                E(i, j, k) += Qn * (Qn > 0.0 ? u(inear, jnear, k) : u(i, j, k));
            }
        }
    });
}

}  // namespace ModuleHydrodynamic
