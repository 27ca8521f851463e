// ModuleHydrodynamic: the implicit water-level equation of a sweep. Every
// line of cells along the sweep is one tridiagonal system in the new levels;
// the flux through a face between two cells is an explicit part plus a part
// proportional to the difference of their new levels. The terms are summed
// in 8 bytes and rounded when stored.
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicStep.h"
#include "hydrodynamics/HydrodynamicStepLevel.h"
#include "hydrodynamics/HydrodynamicStepRadiation.h"
#include "hydrodynamics/HydrodynamicStepRelaxation.h"

#include "foundation/NumericTools.h"
#include "foundation/Parallel.h"
#include "foundation/Runtime.h"
#include "foundation/Vectorize.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>

namespace ModuleHydrodynamic {

using namespace tidra;
using H = HydrodynamicObject;

namespace {

double D(float x) { return static_cast<double>(x); }

// The cells of a face of the sweep: b behind, a ahead.
struct Face {
    int i, j;    // the face and the cell ahead
    int ib, jb;  // the cell behind
};

// Calls f(face) for every face of the window whose surface layer is computed;
// f writes the cells on both sides of its face only.
template <class F>
void ForEachFace(const H& h, F&& f) {
    const Size3D& w = h.WorkSize;
    const ModuleMap::MapView& faces = h.ComputeFacesAlong3D;
    ParallelPairs(w.ILB, w.IUB, w.JLB, w.JUB, h.di, h.dj, [&](int i, int j) {
        if (faces(i, j, w.KUB) == 1) f(Face{i, j, i - h.di, j - h.dj});
    });
}

double PlanArea(const H& h, int i, int j) { return D(h.CellWidthAlong(i, j)) * D(h.CellWidthAcross(i, j)); }

// Half the step times the time-scheme weight.
double TimeWeight(const H& h) { return D(h.WaterLevelTimeIncrement) * D(h.DISCRETIZATION) * 0.5; }

// Gravity factor of the level gradient.
double TideFactor(const H& h) { return h.ASTROTIDE ? D(h.TideGravityFactor) : 1.0; }

bool SumsBoundaryFlux(const H& h, const Face& f) {
    return (h.RADIATION == 1 || h.RADIATION == 2) && h.InteriorBoundaryFacesAlong(f.i, f.j) == 1;
}

// Face value of a cell field, weighted by the widths along the sweep.
template <class View>
double AtFace(const H& h, const View& x, const Face& f) {
    return FaceInterpolation(D(x(f.i, f.j)), D(x(f.ib, f.jb)), D(h.CellWidthAlong(f.i, f.j)),
                             D(h.CellWidthAlong(f.ib, f.jb)));
}
template <class View>
double AtFace(const H& h, const View& x, const Face& f, int k) {
    return FaceInterpolation(D(x(f.i, f.j, k)), D(x(f.ib, f.jb, k)), D(h.CellWidthAlong(f.i, f.j)),
                             D(h.CellWidthAlong(f.ib, f.jb)));
}

double FaceDensity(const H& h, const Face& f, int k) {
    return h.LOCAL_DENSITY ? AtFace(h, h.Density, f, k) : D(h.ReferenceDensity);
}

// The coupling k and the explicit flux X through face f: the level ahead
// gains ca (X + k (level behind - level ahead)), the level behind loses cb
// times the same flux.
void AddCoupling(H& h, const Face& f, double k, double X) {
    const double c0 = TimeWeight(h);
    h.LevelFaceFlux(f.i, f.j) += c0 * X;
    h.LevelFaceCoupling(f.i, f.j) += c0 * k;
    const double ca = c0 / PlanArea(h, f.i, f.j);
    const double cb = c0 / PlanArea(h, f.ib, f.jb);
    h.WaterLevelLowerDiagonal(f.i, f.j) = static_cast<float>(D(h.WaterLevelLowerDiagonal(f.i, f.j)) - k * ca);
    h.WaterLevelDiagonal(f.i, f.j) += k * ca;
    h.WaterLevelRightSide(f.i, f.j) = static_cast<float>(D(h.WaterLevelRightSide(f.i, f.j)) + X * ca);
    h.WaterLevelUpperDiagonal(f.ib, f.jb) = static_cast<float>(D(h.WaterLevelUpperDiagonal(f.ib, f.jb)) - k * cb);
    h.WaterLevelDiagonal(f.ib, f.jb) += k * cb;
    h.WaterLevelRightSide(f.ib, f.jb) = static_cast<float>(D(h.WaterLevelRightSide(f.ib, f.jb)) - X * cb);
}

void AddRightSide(H& h, int i, int j, double value) {
    h.WaterLevelRightSide(i, j) = static_cast<float>(D(h.WaterLevelRightSide(i, j)) + value);
}

void AddBoundaryFlux(H& h, const Face& f, double X, double k) {
    const double half = D(h.DISCRETIZATION) * 0.5;
    h.RadiationTermB(f.i, f.j) = static_cast<float>(D(h.RadiationTermB(f.i, f.j)) + X * half);
    h.RadiationTermA(f.i, f.j) = static_cast<float>(D(h.RadiationTermA(f.i, f.j)) + k * half);
}

// The explicit momentum flux of a face layer per unit volume, rounded to 4 bytes.
double MomentumPerVolume(const H& h, const Face& f, int k) {
    return D(static_cast<float>(h.ExplicitAcceleration(f.i, f.j, k) / h.VolumeAlong(f.i, f.j, k)));
}

// Runs along the layers of each face of Mask from its floor up, carrying a
// value per face in LevelColumnSum (0 at the start): layer by layer from the
// bottom, Term(j, k) takes the rows of layer k once and gives the update
// (i, carried) -> next value of each face i of the row, so that each face
// sees the same operations in the same order as a walk up its own column.
// The update is made for every face of the row and kept where the face is in
// the water, so that the row runs in vector instructions.
template <class Term>
void CarryFaceColumns(H& h, const ModuleMap::MapView& Mask, const ModuleGeometry::View2DInt& Floor, Term&& term) {
    const Size3D& w = h.WorkSize;
    ParallelBlocks(w.JLB, w.JUB, [&](int jFirst, int jLast) {
        for (int j = jFirst; j <= jLast; ++j) {
            const auto carried = h.LevelColumnSum.Row(j);
            for (int i = w.ILB; i <= w.IUB; ++i) carried[i] = 0.0;
        }
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = jFirst; j <= jLast; ++j) {
                const auto surface = Mask.Row(j, w.KUB);
                const auto floor = Floor.Row(j);
                const auto carried = h.LevelColumnSum.Row(j);
                const auto update = term(j, k);
                TIDRA_INDEPENDENT
                for (int i = w.ILB; i <= w.IUB; ++i) {
                    const bool face = All(surface[i] == 1, k >= floor[i]);
                    const double next = update(i, carried[i]);
                    carried[i] = face ? next : carried[i];
                }
            }
    });
}

// Adds the value of every face of Mask (Di, Dj) in the surface layer, kept in
// LevelColumnSum, to the right sides of its two cells: the cell ahead gains
// Ahead(area, value), the cell behind Behind(area, value), area being the
// cell's plan area. Each cell takes first the gain of the face at it, then
// that of the face ahead of it, as a walk face by face gives them; the cells
// are computed whole and selected, so that the rows run in vector
// instructions.
template <class Ahead, class Behind>
void SpreadFaceValues(H& h, const ModuleMap::MapView& Mask, int Di, int Dj, Ahead&& ahead, Behind&& behind) {
    const Size3D& w = h.WorkSize;
    ParallelFor(w.JLB - Dj, w.JUB, [&](int j) {
        const auto faces = Mask.Row(j, w.KUB), facesAhead = Mask.Row(j + Dj, w.KUB);
        const auto value = h.LevelColumnSum.Row(j), valueAhead = h.LevelColumnSum.Row(j + Dj);
        const auto along = h.CellWidthAlong.Row(j), across = h.CellWidthAcross.Row(j);
        const auto right = h.WaterLevelRightSide.Row(j);
        const bool rowHere = j >= w.JLB, rowAhead = j + Dj <= w.JUB;
        TIDRA_INDEPENDENT
        for (int i = w.ILB - Di; i <= w.IUB; ++i) {
            const double area = D(along[i]) * D(across[i]);
            const bool here = All(rowHere, i >= w.ILB, faces[i] == 1);
            const bool next = All(rowAhead, i + Di <= w.IUB, facesAhead[i + Di] == 1);
            const float gained = static_cast<float>(D(right[i]) + ahead(area, value[i]));
            const float kept = here ? gained : right[i];
            const float lost = static_cast<float>(D(kept) + behind(area, valueAhead[i + Di]));
            right[i] = next ? lost : kept;
        }
    });
}

// Adds Weight times the value of every face of Mask in the surface layer,
// kept in LevelColumnSum, to the explicit part of its flux in LevelFaceFlux.
void RecordFaceValues(H& h, const ModuleMap::MapView& Mask, double Weight) {
    const Size3D& w = h.WorkSize;
    ParallelFor(w.JLB, w.JUB, [&](int j) {
        const auto faces = Mask.Row(j, w.KUB);
        const auto value = h.LevelColumnSum.Row(j);
        const auto flux = h.LevelFaceFlux.Row(j);
        TIDRA_INDEPENDENT
        for (int i = w.ILB; i <= w.IUB; ++i) flux[i] = faces[i] == 1 ? flux[i] + Weight * value[i] : flux[i];
    });
}

// The flux of every face of the sweep on the solved levels: its explicit
// part plus its coupling times the difference of the levels behind and
// ahead, over the level's step.
void LevelFaceFluxes(H& h) {
    const Size3D& w = h.WorkSize;
    const int di = h.di, dj = h.dj;
    const double dtL = D(h.WaterLevelTimeIncrement);
    ParallelFor(w.JLB, w.JUB, [&](int j) {
        const auto faces = h.ComputeFacesAlong3D.Row(j, w.KUB);
        const auto level = h.WaterLevel.Row(j), levelBehind = h.WaterLevel.Row(j - dj);
        const auto flux = h.LevelFaceFlux.Row(j);
        const auto coupling = h.LevelFaceCoupling.Row(j);
        TIDRA_INDEPENDENT
        for (int i = w.ILB; i <= w.IUB; ++i) {
            const double F = (flux[i] + coupling[i] * (D(levelBehind[i - di]) - D(level[i]))) / dtL;
            flux[i] = faces[i] == 1 ? F : 0.0;
        }
    });
}

}  // namespace

void WaterLevelEquation(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const Size3D& w = h.WorkSize;
    const bool radiation = h.RADIATION == 1 || h.RADIATION == 2;
    ParallelFor(w.JLB, w.JUB, [&](int j) {
        const auto lower = h.WaterLevelLowerDiagonal.Row(j), upper = h.WaterLevelUpperDiagonal.Row(j);
        const auto diagonal = h.WaterLevelDiagonal.Row(j);
        const auto right = h.WaterLevelRightSide.Row(j), old = h.WaterLevelOld.Row(j);
        const auto faceFlux = h.LevelFaceFlux.Row(j), faceCoupling = h.LevelFaceCoupling.Row(j);
        for (int i = w.ILB; i <= w.IUB; ++i) {
            lower[i] = 0.0f;
            diagonal[i] = 1.0;
            upper[i] = 0.0f;
            right[i] = old[i];
            faceFlux[i] = 0.0;
            faceCoupling[i] = 0.0;
        }
        if (!radiation) return;
        const auto a = h.RadiationTermA.Row(j), b = h.RadiationTermB.Row(j);
        for (int i = w.ILB; i <= w.IUB; ++i) {
            a[i] = 0.0f;
            b[i] = 0.0f;
        }
    });

    WaterLevelBottomFriction(h);
    WaterLevelPressureTerms(h);
    WaterLevelMomentumTerms(h);
    WaterLevelFluxTerms(h);
    WaterLevelBoundaryCondition(h);
    WaterLevelDischargeTerms(h);

    // Line o holds the cells (o dj + l di, o di + l dj).
    const int di = h.di;
    const int dj = h.dj;
    ModuleNumericTools::SolveTridiagonal2D(w.ILB * dj + w.JLB * di, w.IUB * dj + w.JUB * di,
                                           w.ILB * di + w.JLB * dj, w.IUB * di + w.JUB * dj, di, dj,
                                           h.WaterLevelLowerDiagonal, h.WaterLevelDiagonal, h.WaterLevelUpperDiagonal,
                                           h.WaterLevelRightSide, h.WaterLevel, h.SolverVectorG2D, h.SolverVectorW2D);
    LevelFaceFluxes(h);

    if (h.CYCLE_BOUNDARY) WaterLevel_CycleBoundary(h);
    if (h.BRWATERLEVEL) WaterLevelAssimilation(h);
    WaterLevelCorrection(h);
}

void WaterLevelBottomFriction(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const int KUB = h.WorkSize.KUB;
    const double dtV = D(h.VelocityTimeIncrement);
    const double tau = TideFactor(h);
    const int di = h.di;
    const int dj = h.dj;
    ForEachFace(h, [&](const Face& f) {
        const int i = f.i;
        const int j = f.j;
        const int kf = h.KFloorAlong(i, j);
        const Array3DView<float>& V = h.VelocityAcross;
        const ModuleHorizontalGrid::View2D& W = h.CornerDistanceAlong;
        const float speed =
            FaceVelocityModulus(V(i + dj, j - dj, kf), V(i + dj, j + di, kf), V(i - di, j - dj, kf),
                                V(i - di, j + di, kf), W(i + dj, j - dj), W(i + dj, j + di), W(i - di, j - dj),
                                W(i - di, j + di), h.VelocityOld(i, j, kf));
        const double centre = D(h.CentreDistanceAlong(f.ib, f.jb));
        const double length = D(h.CornerDistanceAcross(i, j));
        const double x = dtV * centre * length * D(h.ChezyUV(i, j)) * D(speed) / h.VolumeAlong(i, j, kf);
        const double r = D(static_cast<float>(1.0 / (x + 1.0) - 1.0));
        const double G0 = r * D(h.AreaAlong(i, j, kf));
        const double G = G0 * dtV;
        const double k = D(static_cast<float>(G * Gravity / centre * tau));
        const double rho = FaceDensity(h, f, kf);

        double X = G0 * D(h.VelocityOld(i, j, kf));
        if (h.ATM_PRESSURE)
            X += (D(h.ExternalSurface.AtmosphericPressure(f.ib, f.jb)) -
                  D(h.ExternalSurface.AtmosphericPressure(i, j))) * G / rho / centre;
        X += (D(h.AstroTideAcceleration(f.ib, f.jb)) - D(h.AstroTideAcceleration(i, j))) * G * Gravity / centre;
        X += (D(h.CoriolisBoundaryTerm(f.ib, f.jb)) - D(h.CoriolisBoundaryTerm(i, j))) * G / centre;
        X += G * MomentumPerVolume(h, f, kf);
        X += G * D(h.CoriolisAcceleration(i, j, kf));
        if (h.BRFORCE) X += G * D(h.RelaxationAcceleration(i, j, kf));
        X += G * D(h.BaroclinicForce(i, j, kf)) * Gravity / rho;
        if (kf < KUB) {
            // The viscous stress at the top of the bottom layer.
            double nu = AtFace(h, h.ExternalTurbulence.ViscosityZ, f, kf + 1);
            const double thick = D(h.LayerThicknessAlong(i, j, kf));
            const double dz = 0.5 * (thick + D(h.LayerThicknessAlong(i, j, kf + 1)));
            if (h.BOTTOMVISC_LIM) nu = std::min(nu, D(h.BOTTOMVISC_COEF) * thick * dz * 0.5 / dtV);
            X += r * dtV * length * nu * (D(h.VelocityOld(i, j, kf + 1)) - D(h.VelocityOld(i, j, kf))) / dz;
        }
        AddCoupling(h, f, k, X);
        if (SumsBoundaryFlux(h, f)) AddBoundaryFlux(h, f, X, k);
    });
}

void WaterLevelPressureTerms(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const int KUB = h.WorkSize.KUB;
    const double dtV = D(h.VelocityTimeIncrement);
    const double tau = TideFactor(h);
    ForEachFace(h, [&](const Face& f) {
        const double k0 = D(h.WaterColumnAlong(f.i, f.j)) * D(h.CornerDistanceAcross(f.i, f.j)) * dtV /
                          D(h.CentreDistanceAlong(f.ib, f.jb)) * tau;
        const double k = k0 * Gravity;
        double P = 0.0;
        if (h.ATM_PRESSURE)
            P = (D(h.ExternalSurface.AtmosphericPressure(f.ib, f.jb)) -
                 D(h.ExternalSurface.AtmosphericPressure(f.i, f.j))) * k0 / FaceDensity(h, f, KUB);
        const double X = P + (D(h.AstroTideAcceleration(f.ib, f.jb)) - D(h.AstroTideAcceleration(f.i, f.j))) * k +
                         (D(h.CoriolisBoundaryTerm(f.ib, f.jb)) - D(h.CoriolisBoundaryTerm(f.i, f.j))) * k0;
        AddCoupling(h, f, k, X);
        if (SumsBoundaryFlux(h, f)) AddBoundaryFlux(h, f, X, k);
    });
}

void WaterLevelMomentumTerms(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const Size3D& w = h.WorkSize;
    const int KUB = w.KUB, di = h.di, dj = h.dj;
    const double dtV = D(h.VelocityTimeIncrement);
    const double c0 = TimeWeight(h);
    double ramp = 1.0;
    if (h.WIND == 2) {
        const float elapsed = static_cast<float>(h.CurrentTime - h.BeginTime);
        if (elapsed < h.WIND_SMOOTH_PERIOD) ramp = D(elapsed) / D(h.WIND_SMOOTH_PERIOD);
    }
    const double reference = D(h.ReferenceDensity);
    // The explicit momentum of each face's column, summed in 4 bytes from its
    // floor up; the options are constants of the rows' loops.
    WithOptions(
        [&](auto local, auto relaxation) {
            CarryFaceColumns(h, h.ComputeFacesAlong3D, h.KFloorAlong, [&](int j, int k) {
                const int jb = j - dj;
                const auto width = h.CellWidthAlong.Row(j), widthBehind = h.CellWidthAlong.Row(jb);
                const auto density = local ? h.Density.Row(j, k) : BoundedRow<const float>(nullptr, 0);
                const auto densityBehind = local ? h.Density.Row(jb, k) : BoundedRow<const float>(nullptr, 0);
                const auto area = h.AreaAlong.Row(j, k);
                const auto acceleration = h.ExplicitAcceleration.Row(j, k);
                const auto volume = h.VolumeAlong.Row(j, k);
                const auto coriolis = h.CoriolisAcceleration.Row(j, k), baroclinic = h.BaroclinicForce.Row(j, k);
                const auto relax =
                    relaxation ? std::as_const(h.RelaxationAcceleration).Row(j, k) : BoundedRow<const float>(nullptr, 0);
                return [=](int i, double S) {
                    const int ib = i - di;
                    double faceDensity = reference;
                    if constexpr (decltype(local)::value)
                        faceDensity = FaceInterpolation(D(density[i]), D(densityBehind[ib]), D(width[i]),
                                                        D(widthBehind[ib]));
                    const float rho = static_cast<float>(faceDensity);
                    const double A = D(area[i]);
                    const double momentum = D(static_cast<float>(acceleration[i] / volume[i]));
                    double sum = (dtV * momentum * A + S) + dtV * D(coriolis[i]) * A;
                    if constexpr (decltype(relaxation)::value) sum += dtV * D(relax[i]) * A;
                    sum += dtV * A * D(baroclinic[i]) * Gravity / D(rho);
                    return D(static_cast<float>(sum));
                };
            });
        },
        h.LOCAL_DENSITY, h.BRFORCE);
    // The momentum of each face with the wind stress of its top layer, kept
    // in LevelColumnSum, and its share of the open boundary's flux.
    const ModuleMap::MapView& faces = h.ComputeFacesAlong3D;
    const bool radiation = h.RADIATION == 1 || h.RADIATION == 2;
    const double discretization = D(h.DISCRETIZATION);
    WithOptions(
        [&](auto local, auto wind) {
            ParallelFor(w.JLB, w.JUB, [&](int j) {
                const int jb = j - dj;
                const auto face = faces.Row(j, KUB);
                const auto sum = h.LevelColumnSum.Row(j);
                if constexpr (decltype(wind)::value) {
                    const auto floor = h.KFloorAlong.Row(j);
                    const auto width = h.CellWidthAlong.Row(j), widthBehind = h.CellWidthAlong.Row(jb);
                    const auto density = local ? h.Density.Row(j, KUB) : BoundedRow<const float>(nullptr, 0);
                    const auto densityBehind = local ? h.Density.Row(jb, KUB) : BoundedRow<const float>(nullptr, 0);
                    const auto stress = h.WindStressAlong.Row(j), stressBehind = h.WindStressAlong.Row(jb);
                    const auto corner = h.CornerDistanceAcross.Row(j);
                    TIDRA_INDEPENDENT
                    for (int i = w.ILB; i <= w.IUB; ++i) {
                        const int ib = i - di;
                        // The density of the top face layer, 0 for a column of no layer.
                        double faceDensity = reference;
                        if constexpr (decltype(local)::value)
                            faceDensity = FaceInterpolation(D(density[i]), D(densityBehind[ib]), D(width[i]),
                                                            D(widthBehind[ib]));
                        const float rho = floor[i] <= KUB ? static_cast<float>(faceDensity) : 0.0f;
                        const double tau =
                            FaceInterpolation(D(stress[i]), D(stressBehind[ib]), D(width[i]), D(widthBehind[ib]));
                        const float S = static_cast<float>(D(static_cast<float>(sum[i])) +
                                                           tau * ramp * D(corner[i]) * dtV / D(rho));
                        sum[i] = face[i] == 1 ? D(S) : sum[i];
                    }
                } else {
                    TIDRA_INDEPENDENT
                    for (int i = w.ILB; i <= w.IUB; ++i) {
                        const double S = D(static_cast<float>(sum[i]));
                        sum[i] = face[i] == 1 ? S : sum[i];
                    }
                }
                if (!radiation) return;
                const auto boundary = h.InteriorBoundaryFacesAlong.Row(j);
                const auto flux = h.RadiationTermB.Row(j);
                TIDRA_INDEPENDENT
                for (int i = w.ILB; i <= w.IUB; ++i) {
                    const float added = static_cast<float>(D(flux[i]) + sum[i] * discretization * 0.5);
                    flux[i] = All(face[i] == 1, boundary[i] == 1) ? added : flux[i];
                }
            });
        },
        h.LOCAL_DENSITY, h.WIND != 0);
    RecordFaceValues(h, faces, c0);
    SpreadFaceValues(
        h, faces, di, dj, [c0](double area, double S) { return c0 / area * S; },
        [c0](double area, double S) { return -(S * (c0 / area)); });
}

void WaterLevelFluxTerms(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const Size3D& w = h.WorkSize;
    const double dtL = D(h.WaterLevelTimeIncrement);
    CarryFaceColumns(h, h.ComputeFacesAlong3D, h.KFloorAlong, [&](int j, int k) {
        const auto velocity = h.VelocityOld.Row(j, k);
        const auto area = h.AreaAlong.Row(j, k);
        return [=](int i, double Q) { return Q + D(velocity[i]) * D(area[i]); };
    });
    RecordFaceValues(h, h.ComputeFacesAlong3D, dtL);
    SpreadFaceValues(
        h, h.ComputeFacesAlong3D, h.di, h.dj, [dtL](double area, double Q) { return dtL / area * Q; },
        [dtL](double area, double Q) { return -(Q * dtL / area); });
    if (h.RADIATION == 1 || h.RADIATION == 2)
        ParallelFor(w.JLB, w.JUB, [&](int j) {
            const auto face = h.ComputeFacesAlong3D.Row(j, w.KUB);
            const auto boundary = h.InteriorBoundaryFacesAlong.Row(j);
            const auto sum = h.LevelColumnSum.Row(j);
            const auto flux = h.RadiationTermB.Row(j);
            TIDRA_INDEPENDENT
            for (int i = w.ILB; i <= w.IUB; ++i) {
                const float added = static_cast<float>(D(flux[i]) + sum[i]);
                flux[i] = All(face[i] == 1, boundary[i] == 1) ? added : flux[i];
            }
        });

    // Faces of the other direction, between (i - dj, j - di) and (i, j): the
    // flux their own sweep left them (Leendertse's old velocities, Abbott's
    // mean of the old and new ones, times the face areas of that sweep),
    // which is the flux the continuity of the columns takes for this step. In
    // the Abbott scheme the geometry has followed the level since that sweep:
    // its velocities on the face areas of now would move another volume than
    // the one the columns account for.
    const ModuleMap::MapView& across = h.ComputeFacesAcross3D;
    CarryFaceColumns(h, across, h.KFloorAcross, [&](int j, int k) {
        const auto flux = std::as_const(h.WaterFluxAcross).Row(j, k);
        return [=](int i, double Q) { return Q + flux[i]; };
    });
    SpreadFaceValues(
        h, across, h.dj, h.di, [dtL](double area, double Q) { return dtL / area * Q; },
        [dtL](double area, double Q) { return -(Q * dtL / area); });
}

void WaterLevelDischargeTerms(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    if (!(h.BOTTOMWATERFLUX || h.SURFACEWATERFLUX || h.WATER_DISCHARGES)) return;
    const Size3D& w = h.WorkSize;
    const double dtL = D(h.WaterLevelTimeIncrement);
    const ModuleMap::MapView& water = h.ExternalMap.WaterPoints;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (water(i, j, w.KUB) != 1) continue;
            const float S = ColumnDischarge(h, i, j);
            AddRightSide(h, i, j,
                         dtL / (D(h.ExternalGrid.CellWidthX(i, j)) * D(h.ExternalGrid.CellWidthY(i, j))) * D(S));
        }
}

void WaterLevelBoundaryCondition(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const Size3D& w = h.WorkSize;
    const ModuleMap::MapView& water = h.ExternalMap.WaterPoints;
    ParallelFor(w.JLB, w.JUB, [&](int j) {
        const auto surface = water.Row(j, w.KUB);
        const auto right = h.WaterLevelRightSide.Row(j);
        for (int i = w.ILB; i <= w.IUB; ++i) {
            const double m = static_cast<double>(surface[i]);
            right[i] = static_cast<float>((1.0 - m) * D(NullReal) + m * D(right[i]));
        }
    });
    switch (h.RADIATION) {
        case 0: WaterLevel_ImposedWave(h); break;
        case 1:
            WaterLevel_FlatherWindWave(h, h.WaterFlux, h.WaterFluxAcross, h.WaterColumnAlong, h.CellWidthAlong,
                                       h.CellWidthAcross, h.CornerDistanceAcross, h.ComputeFacesAlong3D,
                                       h.ComputeFacesAcross3D, h.InteriorBoundaryFacesAlong, h.KFloorAlong,
                                       h.KFloorAcross, h.di, h.dj, true);
            break;
        case 2: WaterLevel_FlatherLocalSolution(h); break;
        case 3: WaterLevel_BlumbergKantha(h); break;
        default: break;
    }
}

void WaterLevelCorrection(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    // The texts are made only when a stop comes: the step allocates nothing.
    auto stop = [](const char* code) { Stop(std::string("WaterLevelCorrection - ModuleHydrodynamic - ") + code); };
    LentView<Array2DView<const float>> bathymetry(HeaderOf(h.BathymetryID), [&h](Array2DView<const float>& view) {
        int stat = -1;
        ModuleBathymetry::UngetBathymetry2D(h.BathymetryID, view, &stat);
        if (stat != SUCCESS_) Stop("WaterLevelCorrection - ModuleHydrodynamic - ERR03");
    });
    bathymetry.Take([&h, &stop](Array2DView<const float>& view) {
        int stat = -1;
        ModuleBathymetry::GetBathymetry(h.BathymetryID, view, &stat);
        if (stat != SUCCESS_) stop("ERR01");
    });
    float minColumn = 0.0f;
    int stat = -1;
    ModuleGeometry::GetGeometryMinWaterColumn(h.GeometryID, minColumn, &stat);
    if (stat != SUCCESS_) stop("ERR02");

    const Array2DView<const float>& depth = *bathymetry;
    const Size3D& w = h.WorkSize;
    const ModuleMap::MapView& water = h.ExternalMap.WaterPoints;
    const double half = 0.5 * D(minColumn);
    ParallelFor(w.JLB, w.JUB, [&](int j) {
        const auto wet = water.Row(j, w.KUB);
        const auto bottom = depth.Row(j);
        const auto level = h.WaterLevel.Row(j), created = h.VolumeCreated.Row(j);
        const auto widthX = h.ExternalGrid.CellWidthX.Row(j), widthY = h.ExternalGrid.CellWidthY.Row(j);
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (wet[i] != 1) continue;
            const double d = D(bottom[i]);
            if (D(level[i]) < half - d) {
                created[i] =
                    static_cast<float>(D(created[i]) + (half - (D(level[i]) + d)) * D(widthX[i]) * D(widthY[i]));
                level[i] = static_cast<float>(half - d);
            }
            if (h.CORRECT_WATERLEVEL && D(level[i]) < D(h.MIN_WATERLEVEL) + half)
                level[i] = static_cast<float>(D(h.MIN_WATERLEVEL) + half);
        }
    });
    bathymetry.GiveBack();
}

}  // namespace ModuleHydrodynamic
