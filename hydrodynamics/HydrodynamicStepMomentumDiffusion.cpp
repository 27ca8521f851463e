// ModuleHydrodynamic: horizontal diffusion of momentum. The stresses at the
// cell centres (along the sweep) and at the corners (across it) are added to
// ExplicitAcceleration as stress times the control volume over its length, or
// in the conservative form as stress times the cross-section. The same
// routines diffuse the Laplacians of the biharmonic form, with
// BIHARMONIC_COEF in place of the turbulence viscosities.
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicStepMomentum.h"
#include "hydrodynamics/HydrodynamicStepPairRow.h"

#include "foundation/Parallel.h"
#include "foundation/Vectorize.h"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <utility>

namespace ModuleHydrodynamic {

using tidra::All;
using tidra::Array3DView;
using tidra::ParallelPairRows;
using tidra::ParallelPairs;

namespace {

// A contribution rounded to four bytes before it is accumulated.
inline double Rounded(double value) { return static_cast<float>(value); }

// The viscosity of a row of cell centres or of corners, or the biharmonic
// coefficient.
class Viscosity {
public:
    static Viscosity Centre(const HydrodynamicObject& h, int j, int k) {
        return Viscosity(h, h.ExternalTurbulence.ViscosityH, j, k);
    }
    static Viscosity Corner(const HydrodynamicObject& h, int j, int k) {
        return Viscosity(h, h.ExternalTurbulence.ViscosityHCorner, j, k);
    }
    double operator[](int i) const { return biharmonic_ ? coefficient_ : row_[i]; }
    // The same with the choice made at compile time (Biharmonic as
    // BIHARMONIC), so that a row loop has no branch.
    template <bool Biharmonic>
    double At(int i) const {
        if constexpr (Biharmonic)
            return coefficient_;
        else
            return row_[i];
    }

private:
    using Row = decltype(std::declval<const ModuleTurbulence::View3D&>().Row(0, 0));
    Viscosity(const HydrodynamicObject& h, const ModuleTurbulence::View3D& v, int j, int k)
        : biharmonic_(h.BIHARMONIC), coefficient_(h.BIHARMONIC_COEF),
          row_(h.BIHARMONIC ? Row(nullptr, 0) : v.Row(j, k)) {}
    bool biharmonic_;
    float coefficient_;
    Row row_;
};

// Whether the pair of faces at KUB takes part: both computed under free slip
// (Needed 2), either under no slip (Needed 1).
inline bool Accepted(int Needed, int a, int b) { return (a == 1) + (b == 1) >= Needed; }

// Body(Biharmonic, Conservative) with each flag as std::true_type or
// std::false_type, so that the row loops are built for each case.
template <class Body>
void WithFlags(bool Biharmonic, bool Conservative, Body&& body) {
    const auto second = [&](auto biharmonic) {
        if (Conservative)
            body(biharmonic, std::true_type{});
        else
            body(biharmonic, std::false_type{});
    };
    if (Biharmonic)
        second(std::true_type{});
    else
        second(std::false_type{});
}

}  // namespace

// Every face of a row is computed, and only the faces that take part keep
// their contribution, so that the row runs in vector instructions.
void DiffusionAlongDirection(HydrodynamicObject& HydrodynamicID, Array3DView<const float> Field) {
    HydrodynamicObject& h = HydrodynamicID;
    const tidra::Size3D& w = h.WorkSize;
    const int di = h.di, dj = h.dj;
    const auto& C = h.ComputeFacesAlong3D;
    const auto& kb = h.KFloorAlong;
    const auto& Lc = h.CellWidthAlong;
    const auto& Lf = h.CentreDistanceAlong;
    const auto& Vf = h.VolumeAlong;
    const auto& Vc = h.ExternalGeometry.CellVolume;
    const auto& phi = Field;
    auto& E = h.ExplicitAcceleration;
    const int needed = h.SLIPPING_CONDITION ? 2 : 1;
    ParallelPairRows(w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB, di, dj, [&](int j, int k, int first, int last) {
        const int jb = j - dj;  // the row of the faces behind, and of the cells between
        const auto surface = C.Row(j, w.KUB), surfaceBehind = C.Row(jb, w.KUB);
        const auto floor = kb.Row(j), floorBehind = kb.Row(jb);
        const auto field = phi.Row(j, k), fieldBehind = phi.Row(jb, k);
        const auto width = Lc.Row(jb), centre = Lf.Row(jb);
        // The lengths of the cells behind those, where the arrays hold them
        // (else row jb, read and not kept).
        const bool farRow = jb - dj >= Lf.LBound(2);
        const auto centreFar = Lf.Row(farRow ? jb - dj : jb);
        const int firstFar = Lf.LBound(1);
        // The first face behind with a length beyond it (none without the row).
        const int farFrom = farRow ? firstFar : std::numeric_limits<int>::max();
        const auto volume = Vf.Row(j, k), volumeBehind = Vf.Row(jb, k);
        const Viscosity nu = Viscosity::Centre(h, jb, k);
        const auto e = E.Row(j, k);
        WithFlags(h.BIHARMONIC, h.CONSERVATIVE_HOR_DIF, [&](auto biharmonic, auto conservative) {
            const auto cellVolume = conservative ? Vc.Row(jb, k) : decltype(Vc.Row(jb, k))(nullptr, 0);
            PairRow(E.Row(jb, k), di, first, last, firstFar + 2 * di, last, [&](int i, auto edge) {
                const int ib = i - di;
                const bool taken =
                    All(Accepted(needed, surface[i], surfaceBehind[ib]), k >= std::max(floor[i], floorBehind[ib]));
                const double g = nu.At<decltype(biharmonic)::value>(ib) * (static_cast<double>(field[i]) - fieldBehind[ib]) / width[ib];
                double s1, s2;
                if constexpr (decltype(conservative)::value) {
                    s1 = s2 = g * cellVolume[ib] / width[ib];
                } else {
                    s1 = g * volume[i] / centre[ib];
                    // The control volume of the face behind has no length beyond
                    // the arrays: that face lies outside the model and takes nothing.
                    const bool far = ib - di >= farFrom;
                    const int fi = decltype(edge)::value ? (far ? ib - di : ib) : ib - di;
                    const double s = g * volumeBehind[ib] / centreFar[fi];
                    s2 = far ? s : 0.0;
                }
                const double kept = e[i] - Rounded(s1);
                e[i] = taken ? kept : e[i];
                return taken ? Rounded(s2) : -0.0;
            });
        });
    });
}

void DiffusionAcrossDirection(HydrodynamicObject& HydrodynamicID, Array3DView<const float> Field) {
    HydrodynamicObject& h = HydrodynamicID;
    const tidra::Size3D& w = h.WorkSize;
    const int di = h.di, dj = h.dj;
    const auto& C = h.ComputeFacesAlong3D;
    const auto& kb = h.KFloorAlong;
    const auto& W = h.CornerDistanceAcross;
    const auto& Vf = h.VolumeAlong;
    const auto& Ax = h.AreaAcross;
    const auto& phi = Field;
    auto& E = h.ExplicitAcceleration;
    const bool slipping = h.SLIPPING_CONDITION;
    const int needed = slipping ? 2 : 1;
    const auto& T = h.ImposedTangentialFacesAlong;
    ParallelPairRows(w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB, dj, di, [&](int j, int k, int first, int last) {
        const int jb = j - di;  // the row of the faces across, on the other side of the corners
        const auto surface = C.Row(j, w.KUB), surfaceAcross = C.Row(jb, w.KUB);
        const auto computed = C.Row(j, k), computedAcross = C.Row(jb, k);
        const auto imposed = T.Row(j, k), imposedAcross = T.Row(jb, k);
        const auto floor = kb.Row(j), floorAcross = kb.Row(jb);
        const auto field = phi.Row(j, k), fieldAcross = phi.Row(jb, k);
        const auto length = W.Row(j), lengthAcross = W.Row(jb);
        const auto volume = Vf.Row(j, k), volumeAcross = Vf.Row(jb, k);
        const Viscosity nu = Viscosity::Corner(h, j, k);
        const auto e = E.Row(j, k);
        WithFlags(h.BIHARMONIC, h.CONSERVATIVE_HOR_DIF, [&](auto biharmonic, auto conservative) {
            const auto area = Ax.Row(j, k), areaBehind = Ax.Row(j - dj, k);
            PairRow(E.Row(jb, k), dj, first, last, first, last, [&](int i, auto) {
                const int ib = i - dj;  // the face across, on the other side of corner (i, j)
                const bool taken =
                    All(Accepted(needed, surface[i], surfaceAcross[ib]), k >= std::max(floor[i], floorAcross[ib]));
                const double v = nu.At<decltype(biharmonic)::value>(i);
                const double f = field[i], fa = fieldAcross[ib];
                const double l = length[i], la = lengthAcross[ib];
                const double V = volume[i], Va = volumeAcross[ib];
                // Under no slip, a face that is neither computed nor imposed in
                // this layer is a wall: the stress of the wall on the other face
                // (the face across taken as the wall where both are).
                const bool wallHere = All(!slipping, computed[i] != 1, imposed[i] != 1);
                const bool wallAcross = All(!slipping, computedAcross[ib] != 1, imposedAcross[ib] != 1);
                const bool onlyHere = wallHere & !wallAcross;
                // The one first division a face needs: the wall's velocity
                // over a length, or the gradient between the two faces.
                double gradient, gradientLength;
                if constexpr (decltype(conservative)::value) {
                    gradient = v * (f - fa);
                    gradientLength = la + l;
                } else {
                    gradient = 2.0 * v * (f - fa);
                    gradientLength = l + la;
                }
                const double numerator = wallAcross ? v * f : wallHere ? v * fa : gradient;
                const double denominator = wallAcross ? l : wallHere ? la : gradientLength;
                const double q = numerator / denominator;
                double s1, s2;
                if constexpr (decltype(conservative)::value) {
                    const double wall = (wallAcross ? q * 0.5 * V : q * 0.5 * Va) / (wallAcross ? l : la);
                    const double s = q * (static_cast<double>(areaBehind[i - di]) + area[i]);
                    s1 = wallAcross ? wall : onlyHere ? 0.0 : s;
                    s2 = wallAcross ? 0.0 : onlyHere ? -wall : s;
                } else {
                    const double here = (wallAcross ? q * 0.5 * V : q * V) / l;
                    const double across = (onlyHere ? q * 0.5 * Va : q * Va) / la;
                    s1 = onlyHere ? 0.0 : here;
                    s2 = wallAcross ? 0.0 : onlyHere ? -across : across;
                }
                const double kept = e[i] - Rounded(s1);
                e[i] = taken ? kept : e[i];
                return taken ? Rounded(s2) : -0.0;
            });
        });
    });
}

void SubModelDiffusionAlong(HydrodynamicObject& HydrodynamicID, Array3DView<const float> Field) {
    HydrodynamicObject& h = HydrodynamicID;
    const tidra::Size3D& w = h.WorkSize;
    const int di = h.di, dj = h.dj;
    const auto& C = h.ComputeFacesAlong3D;
    const auto& N = h.ImposedNormalFacesAlong;
    const auto& kb = h.KFloorAlong;
    const auto& Lc = h.CellWidthAlong;
    const auto& Lf = h.CentreDistanceAlong;
    const auto& Vf = h.VolumeAlong;
    const auto& Vc = h.ExternalGeometry.CellVolume;
    const auto& phi = Field;
    auto& E = h.ExplicitAcceleration;
    ParallelPairs(w.ILB, w.IUB, w.JLB, w.JUB, 0, 0, [&](int i, int j) {
        if (C(i, j, w.KUB) != 1) return;
        const int ib = i - di, jb = j - dj, ia = i + di, ja = j + dj;
        const bool behind = N(ib, jb, w.KUB) == 1, ahead = N(ia, ja, w.KUB) == 1;
        for (int k = kb(i, j); k <= w.KUB; ++k) {
            if (behind) {
                const double g = Viscosity::Centre(h, jb, k)[ib] *
                                 (static_cast<double>(phi(i, j, k)) - phi(ib, jb, k)) / Lc(ib, jb);
                const double s = h.CONSERVATIVE_HOR_DIF ? g * Vc(ib, jb, k) / Lc(ib, jb)
                                                        : g * Vf(i, j, k) / Lf(ib, jb);
                E(i, j, k) -= Rounded(s);
            }
            if (ahead) {
                const double g =
                    Viscosity::Centre(h, j, k)[i] * (static_cast<double>(phi(ia, ja, k)) - phi(i, j, k)) / Lc(i, j);
                const double s = h.CONSERVATIVE_HOR_DIF ? g * Vc(i, j, k) / Lc(i, j)
                                                        : g * Vf(i, j, k) / Lf(ib, jb);
                E(i, j, k) += Rounded(s);
            }
        }
    });
}

void SubModelDiffusionAcross(HydrodynamicObject& HydrodynamicID, Array3DView<const float> Field) {
    HydrodynamicObject& h = HydrodynamicID;
    const tidra::Size3D& w = h.WorkSize;
    const int di = h.di, dj = h.dj;
    const auto& C = h.ComputeFacesAlong3D;
    const auto& T = h.ImposedTangentialFacesAlong;
    const auto& kb = h.KFloorAlong;
    const auto& W = h.CornerDistanceAcross;
    const auto& Vf = h.VolumeAlong;
    const auto& Ax = h.AreaAcross;
    const auto& phi = Field;
    auto& E = h.ExplicitAcceleration;
    // The conservative contributions are accumulated without rounding.
    ParallelPairs(w.ILB, w.IUB, w.JLB, w.JUB, 0, 0, [&](int i, int j) {
        if (C(i, j, w.KUB) != 1) return;
        const int ib = i - dj, jb = j - di, ia = i + dj, ja = j + di;
        if (T(ib, jb, w.KUB) == 1) {
            for (int k = std::max(kb(i, j), kb(ib, jb)); k <= w.KUB; ++k) {
                const double v = Viscosity::Corner(h, j, k)[i];
                const double d = static_cast<double>(phi(i, j, k)) - phi(ib, jb, k);
                if (h.CONSERVATIVE_HOR_DIF)
                    E(i, j, k) -= v * d / (static_cast<double>(W(ib, jb)) + W(i, j)) *
                                  (static_cast<double>(Ax(i - di, j - dj, k)) + Ax(i, j, k));
                else
                    E(i, j, k) -= Rounded(2.0 * v * d / (static_cast<double>(W(i, j)) + W(ib, jb)) *
                                          Vf(i, j, k) / W(i, j));
            }
        }
        if (T(ia, ja, w.KUB) == 1) {
            for (int k = std::max(kb(i, j), kb(ia, ja)); k <= w.KUB; ++k) {
                const double v = Viscosity::Corner(h, ja, k)[ia];
                const double d = static_cast<double>(phi(ia, ja, k)) - phi(i, j, k);
                if (h.CONSERVATIVE_HOR_DIF)
                    E(i, j, k) += v * d / (static_cast<double>(W(ia, ja)) + W(i, j)) *
                                  (static_cast<double>(Ax(ia, ja, k)) + Ax(ia - di, ja - dj, k));
                else
                    E(i, j, k) += Rounded(2.0 * v * d / (static_cast<double>(W(ia, ja)) + W(i, j)) *
                                          Vf(i, j, k) / W(i, j));
            }
        }
    });
}

// ---------------------------------------------------------------------------
// The Laplacians of the biharmonic form, negated.

void LaplacianAlongDirection(HydrodynamicObject& HydrodynamicID, Array3DView<const float> Velocity,
                             Array3DView<float> Laplacian) {
    HydrodynamicObject& h = HydrodynamicID;
    const tidra::Size3D& w = h.WorkSize;
    const int di = h.di, dj = h.dj;
    const auto& C = h.ComputeFacesAlong3D;
    const auto& kb = h.KFloorAlong;
    const auto& Lc = h.CellWidthAlong;
    const auto& Lf = h.CentreDistanceAlong;
    const auto& u = Velocity;
    tidra::ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        const int jb = j - dj, ja = j + dj;  // the rows of the faces behind and ahead
        const auto surface = C.Row(j, w.KUB), computedBehind = C.Row(jb, k), computedAhead = C.Row(ja, k);
        const auto floor = kb.Row(j);
        const auto velocity = u.Row(j, k), velocityBehind = u.Row(jb, k), velocityAhead = u.Row(ja, k);
        const auto width = Lc.Row(j), widthBehind = Lc.Row(jb), centreBehind = Lf.Row(jb);
        const auto laplacian = Laplacian.Row(j, k);
        // Every face is computed and the computed faces keep theirs.
        TIDRA_INDEPENDENT
        for (int i = w.ILB; i <= w.IUB; ++i) {
            const int ib = i - di, ia = i + di;
            const bool taken = All(surface[i] == 1, k >= floor[i]);
            const double behind = (static_cast<double>(velocity[i]) - velocityBehind[ib]) / widthBehind[ib];
            const double ahead = (static_cast<double>(velocityAhead[ia]) - velocity[i]) / width[i];
            const double gb = computedBehind[ib] == 1 ? behind : 0.0;
            const double ga = computedAhead[ia] == 1 ? ahead : 0.0;
            const float value = static_cast<float>(-(ga - gb) / centreBehind[ib]);
            laplacian[i] = taken ? value : laplacian[i];
        }
    });
}

void LaplacianAcrossDirection(HydrodynamicObject& HydrodynamicID, Array3DView<const float> Velocity,
                              Array3DView<float> Laplacian) {
    HydrodynamicObject& h = HydrodynamicID;
    const tidra::Size3D& w = h.WorkSize;
    const int di = h.di, dj = h.dj;
    const auto& C = h.ComputeFacesAlong3D;
    const auto& kb = h.KFloorAlong;
    const auto& W = h.CornerDistanceAcross;
    const auto& u = Velocity;
    tidra::ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        const int jb = j - di, ja = j + di;  // the rows of the faces on either side across the sweep
        const auto surface = C.Row(j, w.KUB), computedBehind = C.Row(jb, k), computedAhead = C.Row(ja, k);
        const auto floor = kb.Row(j);
        const auto velocity = u.Row(j, k), velocityBehind = u.Row(jb, k), velocityAhead = u.Row(ja, k);
        const auto length = W.Row(j), lengthBehind = W.Row(jb), lengthAhead = W.Row(ja);
        const auto laplacian = Laplacian.Row(j, k);
        TIDRA_INDEPENDENT
        for (int i = w.ILB; i <= w.IUB; ++i) {
            const int ib = i - dj, ia = i + dj;
            const bool taken = All(surface[i] == 1, k >= floor[i]);
            const double behind = 2.0 * (static_cast<double>(velocity[i]) - velocityBehind[ib]) /
                                  (static_cast<double>(lengthBehind[ib]) + length[i]);
            const double ahead = 2.0 * (static_cast<double>(velocityAhead[ia]) - velocity[i]) /
                                 (static_cast<double>(length[i]) + lengthAhead[ia]);
            const double gb = computedBehind[ib] == 1 ? behind : 0.0;
            const double ga = computedAhead[ia] == 1 ? ahead : 0.0;
            const float value = static_cast<float>(-(ga - gb) / length[i]);
            laplacian[i] = taken ? value : laplacian[i];
        }
    });
}

}  // namespace ModuleHydrodynamic
