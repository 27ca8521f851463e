// ModuleSoil: the water-content update of one iteration, explicit or by
// tridiagonal solves along the three directions, with the rows of the top
// and bottom cells of every column.
#include "foundation/NumericTools.h"
#include "sediments/soil/SoilInternal.h"
#include "sediments/soil/SoilNumerics.h"

#include <algorithm>
#include <cmath>

namespace ModuleSoil {

using namespace tidra;
using detail::OverWork;
using ModuleNumericTools::SolveTridiagonal3DHorizontal;
using ModuleNumericTools::SolveTridiagonal3DVertical;

namespace {

// Stands in for the water content of cells that are not water points, both in the explicit update
// and in the right-hand side of the tridiagonal rows.
constexpr float Null4 = NullReal;

// Runs f(i, j) over the columns of the work domain, j outer, i inner.
template <class F>
void OverColumns(const SoilObject& Me, F&& f) {
    // Columns are not filtered by the water mask here; a body that must skip columns without water
    // tests the mask itself, as the bottom rows do.
    const Size3D& w = Me.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) f(i, j);
}

double ColumnArea(const ExternalViews& x, int i, int j) {
    return static_cast<double>((*x.CellWidthX)(i, j)) * static_cast<double>((*x.CellWidthY)(i, j));
}

// (T V + v A DT) / V, the content after a flow v into the cell through a face of area A.
float AfterInflow(float T, double V, double v, double A, float DT) {
    // With T 0.30, V 2, v 0.001, A 1 and DT 100 the content becomes (0.6 + 0.1) / 2 = 0.35. The
    // result is not limited to any range, so a caller that needs limits tests them first.
    return static_cast<float>((static_cast<double>(T) * V + v * A * static_cast<double>(DT)) / V);
}

}  // namespace

// ---------------------------------------------------------------------------
// Explicit update.

void ComputeThetaExplicit(SoilObject& Me) {
    // Theta can be overwritten in place: a new content needs the cell's own old content and the
    // face velocities, not the contents of its neighbours, so the order of the walk does not
    // matter.
    const ExternalViews& x = *Me.External;
    const ModuleMap::MapView& water = *x.WaterPoints3D;
    const ModuleMap::MapView& fu = *x.ComputeFacesU3D;
    const ModuleMap::MapView& fv = *x.ComputeFacesV3D;
    const ModuleMap::MapView& fw = *x.ComputeFacesW3D;
    const ModuleGeometry::View3DReal4& au = *x.AreaU;
    const ModuleGeometry::View3DReal4& av = *x.AreaV;
    const double dt = Me.DT;
    OverWork(Me, [&](int i, int j, int k) {
        if (water(i, j, k) != 1) {
            Me.Theta(i, j, k) = Null4;
            return;
        }
        const double a = ColumnArea(x, i, j);
        // The mask works as a factor: a closed face, mask 0, contributes no flow whatever velocity
        // is stored on it.
        auto term = [](int mask, float v, double area) {
            return static_cast<double>(mask) * static_cast<double>(v) * area;
        };
        // Lower faces add and upper faces subtract, since a positive velocity points to the higher
        // index. A face between two cells thus enters both with opposite signs, and what one loses
        // the other gains.
        double n = term(fv(i, j, k), Me.VelocityV(i, j, k), av(i, j, k)) -
                   term(fv(i + 1, j, k), Me.VelocityV(i + 1, j, k), av(i + 1, j, k));
        n += term(fu(i, j, k), Me.VelocityU(i, j, k), au(i, j, k)) -
             term(fu(i, j + 1, k), Me.VelocityU(i, j + 1, k), au(i, j + 1, k));
        n += term(fw(i, j, k), Me.VelocityW(i, j, k), a) - term(fw(i, j, k + 1), Me.VelocityW(i, j, k + 1), a);
        const double V = Me.CellVolume(i, j, k);
        // n is the net inflow as a volume per time. With content 0.30, V 2, n 0.001 and dt 100 the
        // cell ends at 0.35.
        Me.Theta(i, j, k) = static_cast<float>((static_cast<double>(Me.Theta(i, j, k)) * V + n * dt) / V);
    });
}

void TopBorders_exp(SoilObject& Me) {
    const ExternalViews& x = *Me.External;
    const int top = Me.WorkSize.KUB;
    OverColumns(Me, [&](int i, int j) {
        const int c = Me.BoundaryCode(i, j, top);
        const float T = Me.Theta(i, j, top);
        const double V = Me.CellVolume(i, j, top);
        const double A = ColumnArea(x, i, j);
        if (c == Interior || c == Imposed) {
            Me.Theta(i, j, top) = Me.ThetaImposed(i, j, top);
        } else if (c == Gradient) {
            // Positive upward, like the other vertical velocities: conductivity 1e-5 with an
            // imposed gradient of 0 gives -1e-5, a flow down into the soil. The inflow below
            // therefore takes -v.
            const float v = static_cast<float>(-static_cast<double>(Me.Condutivity(i, j, top)) *
                                               (static_cast<double>(Me.GradientImposed(i, j, top + 1)) + 1.0));
            Me.VelocityW(i, j, top + 1) = v;
            Me.Theta(i, j, top) = AfterInflow(T, V, -static_cast<double>(v), A, Me.DT);
        } else if (c == Velocity) {
            const float v = Me.VelocityImposed(i, j, top + 1);
            // An imposed surface velocity counts as positive into the soil, unlike the Gradient
            // velocity. Water enters only below ThetaSCompute and leaves only above ThetaRCompute;
            // otherwise the content stays as it is.
            if ((T < Me.ThetaSCompute(i, j, top) && v > 0.0f) || (T > Me.ThetaRCompute(i, j, top) && v < 0.0f))
                Me.Theta(i, j, top) = AfterInflow(T, V, v, A, Me.DT);
        }
    });
}

void BottomBorders_exp(SoilObject& Me) {
    const ExternalViews& x = *Me.External;
    const ModuleMap::MapView& water = *x.WaterPoints3D;
    const int top = Me.WorkSize.KUB;
    OverColumns(Me, [&](int i, int j) {
        if (water(i, j, top) != 1) return;
        // Index of the lowest cell of the column, where the bottom condition applies; it varies
        // from column to column, while the top cell is at KUB.
        const int kb = (*x.KFloorZ)(i, j);
        const int c = Me.BoundaryCode(i, j, kb);
        const float T = Me.Theta(i, j, kb);
        const double V = Me.CellVolume(i, j, kb);
        const double A = ColumnArea(x, i, j);
        if (c == Interior || c == Imposed) {
            Me.Theta(i, j, kb) = Me.ThetaImposed(i, j, kb);
        } else if (c == Gradient || c == Velocity) {
            // Upward flow through the lower face enters the cell, so both kinds share one sign and
            // v goes to AfterInflow unchanged. Conductivity 1e-5 with gradient 0 gives -1e-5,
            // which drains the cell.
            const float v = c == Gradient
                                ? static_cast<float>(-static_cast<double>(Me.Condutivity(i, j, kb)) *
                                                     (static_cast<double>(Me.GradientImposed(i, j, kb)) + 1.0))
                                : Me.VelocityImposed(i, j, kb);
            Me.VelocityW(i, j, kb) = v;
            Me.Theta(i, j, kb) = AfterInflow(T, V, v, A, Me.DT);
        }
    });
}

// The borders come last because they overwrite the content of the interior update or add to it.
// Run before it, an imposed content would be changed again by the face flows.
void ExplicitThetaStep(SoilObject& Me) {
    ComputeThetaExplicit(Me);
    TopBorders_exp(Me);
    BottomBorders_exp(Me);
}

void Borders_exp(SoilObject& Me) {
    TopBorders_exp(Me);
    BottomBorders_exp(Me);
}

// ---------------------------------------------------------------------------
// Tridiagonal update.

void StartTridiagonal(SoilObject& Me) {
    const ModuleMap::MapView& water = *Me.External->WaterPoints3D;
    OverWork(Me, [&](int i, int j, int k) {
        // An identity row: solved as it stands it returns its right-hand side, here ThetaOld. The
        // coefficient routines then add the flows of their faces to it.
        Me.DCoef(i, j, k) = 0.0f;
        Me.ECoef(i, j, k) = 1.0;
        Me.FCoef(i, j, k) = 0.0f;
        Me.TICoef(i, j, k) = water(i, j, k) == 1 ? Me.ThetaOld(i, j, k) : Null4;
    });
}

// Makes identity rows again, now starting from the content just solved, so that the next implicit
// direction builds on the previous one instead of on ThetaOld.
void ResetTridiagonal(SoilObject& Me) {
    OverWork(Me, [&](int i, int j, int k) {
        Me.DCoef(i, j, k) = 0.0f;
        Me.ECoef(i, j, k) = 1.0;
        Me.FCoef(i, j, k) = 0.0f;
        Me.TICoef(i, j, k) = Me.Theta(i, j, k);
    });
}

namespace {

// The face of one direction: its area, the distance of the two cell centres
// and its conductivity, the direction chosen by dk, then dj, then di.
struct FaceGeometry {
    const SoilObject& Me;
    const ExternalViews& x;
    // One of the three is 1 and the others 0. They are also the step back to the cell on the lower
    // side of the face, (i - di, j - dj, k - dk).
    int di, dj, dk;

    double Area(int i, int j, int k) const {
        if (dk == 1) return ColumnArea(x, i, j);
        if (dj == 1) return (*x.AreaU)(i, j, k);
        return (*x.AreaV)(i, j, k);
    }
    double Distance(int i, int j, int k) const {
        if (dk == 1) return static_cast<double>((*x.ZCellCenter)(i, j, k)) - (*x.ZCellCenter)(i, j, k - 1);
        // Half of each width lies between the two centres: widths 10 and 20 give a distance of 15.
        if (dj == 1) return 0.5 * (static_cast<double>((*x.CellWidthX)(i, j)) + (*x.CellWidthX)(i, j - 1));
        return 0.5 * (static_cast<double>((*x.CellWidthY)(i, j)) + (*x.CellWidthY)(i - 1, j));
    }
    float Conductivity(int i, int j, int k) const {
        if (dk == 1) return Me.CondutivityFaceW(i, j, k);
        if (dj == 1) return Me.CondutivityFaceU(i, j, k);
        return Me.CondutivityFaceV(i, j, k);
    }
};

float Added(float a, double b) { return static_cast<float>(static_cast<double>(a) + b); }

}  // namespace

// The flow at the given velocity goes wholly to the right-hand side, so the matrix stays as it
// was. An open face needs a cell on both sides, because the rows of both are written.
void Coefficients_exp(SoilObject& Me, int di, int dj, int dk, const ModuleMap::MapView& Mask,
                      const Array3D<float>& Velocity) {
    const FaceGeometry face{Me, *Me.External, di, dj, dk};
    const double dt = Me.DT;
    OverWork(Me, [&](int i, int j, int k) {
        if (Mask(i, j, k) != 1) return;
        const double q = dt * static_cast<double>(Velocity(i, j, k)) * face.Area(i, j, k);
        const int li = i - di, lj = j - dj, lk = k - dk;
        // With q 0.1 and both volumes 2, this cell gains 0.05 and the lower one loses 0.05; with
        // unequal volumes the contents change differently but the water moved is the same.
        Me.TICoef(i, j, k) = Added(Me.TICoef(i, j, k), q / Me.CellVolume(i, j, k));
        Me.TICoef(li, lj, lk) = Added(Me.TICoef(li, lj, lk), -q / Me.CellVolume(li, lj, lk));
    });
}

void Coefficients_imp(SoilObject& Me, int di, int dj, int dk, const ModuleMap::MapView& Mask,
                      const Array3D<float>& Velocity) {
    const FaceGeometry face{Me, *Me.External, di, dj, dk};
    const double dt = Me.DT;
    // Change of head per change of content since the old values. Where it is 0, because of the
    // first iteration or a content change within 1e-6 that would make the quotient meaningless,
    // the implicit terms vanish and the face acts as in Coefficients_exp.
    auto slope = [&Me](int i, int j, int k) {
        if (Me.FirstIteration) return 0.0;
        const double dTheta = static_cast<double>(Me.Theta(i, j, k)) - Me.ThetaOld(i, j, k);
        if (std::fabs(dTheta) <= 1.0e-6) return 0.0;
        return (static_cast<double>(Me.Head(i, j, k)) - Me.HeadOld(i, j, k)) / dTheta;
    };
    OverWork(Me, [&](int i, int j, int k) {
        if (Mask(i, j, k) != 1) return;
        const int li = i - di, lj = j - dj, lk = k - dk;
        const double sL = slope(li, lj, lk), sC = slope(i, j, k);
        const double A = face.Area(i, j, k);
        const double G = dt * A * static_cast<double>(face.Conductivity(i, j, k)) / face.Distance(i, j, k);
        // With both slopes 10, dt 100, A 1, conductivity 1e-5 and distance 0.5, G is 0.002, a is
        // -0.02 and b is 0.02. For volumes of 2 this adds 0.01 to both diagonals and puts -0.01
        // beside them.
        const double a = -sL * G, b = sC * G;
        const double q = static_cast<double>(Velocity(i, j, k)) * dt * A;
        // The implicit terms evaluated at ThetaOld. They cancel those on the left side when the
        // content does not move, so the flow is q corrected by the change of content.
        const double r = static_cast<float>(a * Me.ThetaOld(li, lj, lk) + b * Me.ThetaOld(i, j, k));
        const double vC = Me.CellVolume(i, j, k), vL = Me.CellVolume(li, lj, lk);
        Me.DCoef(i, j, k) = Added(Me.DCoef(i, j, k), a / vC);
        Me.ECoef(i, j, k) += b / vC;
        Me.ECoef(li, lj, lk) -= a / vL;
        Me.FCoef(li, lj, lk) = Added(Me.FCoef(li, lj, lk), -b / vL);
        Me.TICoef(i, j, k) = Added(Me.TICoef(i, j, k), (r + q) / vC);
        Me.TICoef(li, lj, lk) = Added(Me.TICoef(li, lj, lk), -(r + q) / vL);
    });
    // The vertical direction also keeps the flow through the lower face of the top cell, as a
    // depth that is positive downward. It starts from the old total, so a repeated iteration
    // replaces its share instead of adding it twice.
    if (dk != 1) return;
    const int top = Me.WorkSize.KUB;
    OverColumns(Me, [&](int i, int j) {
        if (Mask(i, j, top) == 1)
            Me.TopLayerFlux(i, j) = Added(Me.TopLayerFluxOld(i, j), -dt * static_cast<double>(Velocity(i, j, top)));
    });
}

namespace {

enum class Direction { Z, X, Y };

// The solution lands in Theta. The horizontal solver serves both directions: for Y the i and j
// bounds and the step pair are swapped.
void Solve(SoilObject& Me, Direction d) {
    const Size3D& w = Me.WorkSize;
    if (d == Direction::Z)
        SolveTridiagonal3DVertical(w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB, Me.DCoef, Me.ECoef, Me.FCoef, Me.TICoef,
                                   Me.Theta, Me.VecG, Me.VecW);
    else if (d == Direction::X)
        SolveTridiagonal3DHorizontal(w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB, 0, 1, Me.DCoef, Me.ECoef, Me.FCoef,
                                     Me.TICoef, Me.Theta, Me.VecG, Me.VecW);
    else
        SolveTridiagonal3DHorizontal(w.JLB, w.JUB, w.ILB, w.IUB, w.KLB, w.KUB, 1, 0, Me.DCoef, Me.ECoef, Me.FCoef,
                                     Me.TICoef, Me.Theta, Me.VecG, Me.VecW);
}

}  // namespace

// Explicit directions go first and gather their flows in the same right-hand side; implicit ones
// follow, one solve each. With Z implicit and X and Y explicit the order is X, Y, Z, and the Z
// solve already holds both horizontal flows.
void ComputeThetaThomas(SoilObject& Me) {
    const ExternalViews& x = *Me.External;
    StartTridiagonal(Me);
    struct Pass {
        Direction d;
        bool implicitSwitch;
        int di, dj, dk;
        const ModuleMap::MapView& mask;
        const Array3D<float>& velocity;
    };
    const Pass passes[] = {
        {Direction::Z, Me.ImplicitZ, 0, 0, 1, *x.ComputeFacesW3D, Me.VelocityW},
        {Direction::X, Me.ImplicitX, 0, 1, 0, *x.ComputeFacesU3D, Me.VelocityU},
        {Direction::Y, Me.ImplicitY, 1, 0, 0, *x.ComputeFacesV3D, Me.VelocityV},
    };
    for (bool implicitPhase : {false, true})
        for (const Pass& p : passes) {
            if (p.implicitSwitch != implicitPhase) continue;
            if (implicitPhase)
                Coefficients_imp(Me, p.di, p.dj, p.dk, p.mask, p.velocity);
            else
                Coefficients_exp(Me, p.di, p.dj, p.dk, p.mask, p.velocity);
            // The boundary rows belong to the vertical pass and run once per update. They must
            // follow the coefficients, because an imposed content replaces the whole row.
            if (p.d == Direction::Z) {
                TopBorders_imp(Me);
                BottomBorders_imp(Me);
            }
            Solve(Me, p.d);
            // Without this the off-diagonal terms of one direction would be solved along the next.
            // Explicit passes leave the off-diagonals alone and need their right-hand side kept.
            if (implicitPhase) ResetTridiagonal(Me);
        }
}

// ---------------------------------------------------------------------------
// Boundary rows.

namespace {

// The top cell of one column as the top rows see it.
struct TopCell {
    SoilObject& Me;
    int i, j, top;
    double A, V;

    // Adds a surface velocity u (positive into the soil) to the row.
    void AddVelocity(double u) const {
        Me.TICoef(i, j, top) = Added(Me.TICoef(i, j, top), static_cast<double>(Me.DT) * A * u / V);
    }
    void SetSurfaceFlux(double velocity) const {
        // A depth of water, positive into the soil, counted from the old total so that iterating
        // again does not add it twice.
        Me.SurfaceFlux(i, j) = Added(Me.SurfaceFluxOld(i, j), static_cast<double>(Me.DT) * velocity);
    }
    void SetTopVelocity(double u) const { Me.TopVelocity(i, j, top + 1) = static_cast<float>(u); }
    float TopVelocity() const { return Me.TopVelocity(i, j, top + 1); }
};

// The face conductivity of the surface (with the macropores when asked) and
// the velocity the soil can take through it.
double InfiltrationCapacity(const SoilObject& Me, const TopCell& c, double d, double dz, bool macropores) {
    double kf = CombineFaceValues(Me.CondutivityS(c.i, c.j, c.top), Me.Condutivity(c.i, c.j, c.top), Me.CondutivityFace);
    // The factor falls linearly from AmpliaMacropores at d = 0 to 1 at DepthOfMacropores:
    // amplification 5, depth 1 and d 0.25 give 1 + 4 * 0.75 = 4.
    if (macropores && Me.Macropore && d <= Me.DepthOfMacropores)
        kf = static_cast<float>(kf + (static_cast<double>(Me.AmpliaMacropores) - 1.0) *
                                         (1.0 - d / static_cast<double>(Me.DepthOfMacropores)) * kf);
    // Head 0 is taken at the surface and the cell's head half a cell below. Head -1 with dz 0.2
    // gives 11 times kf; a head above 0.5 dz makes the result negative, a flow out of the soil.
    return kf * (1.0 - static_cast<double>(Me.Head(c.i, c.j, c.top)) / (0.5 * dz));
}

// Evaporation at velocity u (negative) limited at ThetaMinByEvaporation.
void LimitedEvaporation(const SoilObject& Me, const TopCell& c, double u) {
    c.AddVelocity(u);
    const float thetaMin = Me.ThetaMinByEvaporation;
    if (Me.TICoef(c.i, c.j, c.top) <= thetaMin) {
        c.Me.TICoef(c.i, c.j, c.top) = thetaMin;
        // The velocity that brings ThetaOld just to the minimum. From 0.12 to 0.10 with V / A 0.1
        // and DT 100 it is -2e-5.
        c.SetTopVelocity((static_cast<double>(thetaMin) - Me.ThetaOld(c.i, c.j, c.top)) * c.V /
                         (static_cast<double>(Me.DT) * c.A));
    } else {
        c.SetTopVelocity(u);
    }
}

// Evaporation of the water-column branch and of the rain kind.
void Evaporation(const SoilObject& Me, const TopCell& c) {
    const double u = static_cast<double>(Me.AtmosphereFlux(c.i, c.j)) / c.A;
    if (Me.ContinuousDecreaseEvaporation) {
        const double thetaMin = Me.ThetaMinByEvaporation;
        const double span = static_cast<double>(Me.ThetaS(c.i, c.j, c.top)) - thetaMin;
        const double base = (static_cast<double>(Me.ThetaOld(c.i, c.j, c.top)) - thetaMin) / span;
        const double power = Me.PowerEvaporation;
        // No fractional power of a content below the minimum, and none of a
        // soil whose saturation is the minimum itself.
        const bool undefined = span == 0.0 || (base < 0.0 && power != std::trunc(power));
        // The rate fades as the soil dries: ThetaS 0.4, minimum 0.1 and ThetaOld 0.25 give base
        // 0.5, and with power 2 a quarter of u remains.
        const double e = undefined ? 0.0 : std::pow(base, power) * u;
        // u is negative for both callers, but an odd power of a negative base turns the product
        // positive. That would wet the soil, so it becomes a zero velocity.
        if (e < 1.0e-25) {
            c.AddVelocity(e);
            c.SetTopVelocity(e);
        } else {
            c.SetTopVelocity(0.0);
        }
    } else {
        LimitedEvaporation(Me, c, u);
    }
    c.SetSurfaceFlux(c.TopVelocity());
}

}  // namespace

void TopBorders_imp(SoilObject& Me) {
    detail::TopographyOnLoan topography(Me, "TopBorders_imp");
    const ExternalViews& x = *Me.External;
    const ModuleMap::MapView& water = *x.WaterPoints3D;
    const ModuleMap::MapView& open = *x.OpenPoints3D;
    const ModuleGeometry::View3DReal4& depth = *x.VerticalDistance1;
    const int top = Me.WorkSize.KUB;
    OverColumns(Me, [&](int i, int j) {
        if (water(i, j, top) != 1) return;
        const TopCell c{Me, i, j, top, ColumnArea(x, i, j), Me.CellVolume(i, j, top)};
        const double dz = static_cast<double>(depth(i, j, top - 1)) - depth(i, j, top);
        const double d = static_cast<double>(topography.At(i, j)) + depth(i, j, top);
        const float theta = Me.Theta(i, j, top);
        // With a water column the boundary code is not consulted; the column's stored flux or
        // evaporation decides the row, and the function leaves this cell.
        if (Me.WaterColumn) {
            const double q = InfiltrationCapacity(Me, c, d, dz, true);
            if (Me.WaterColumnFlux(i, j) > 0.0 ||
                (Me.WaterColumnPoints2D(i, j) == 1 && theta < Me.ThetaSCompute(i, j, top))) {
                // The flux stored earlier, positive out of the soil, is applied first; the
                // capacity just computed replaces it below and serves the next call.
                const double flux = Me.WaterColumnFlux(i, j);
                Me.SurfaceFlux(i, j) = Added(Me.SurfaceFluxOld(i, j), -static_cast<double>(Me.DT) * flux / c.A);
                Me.TICoef(i, j, top) = Added(Me.TICoef(i, j, top), -static_cast<double>(Me.DT) * flux / c.V);
                Me.WaterColumnFlux(i, j) = -q * c.A;
            } else if (open(i, j, top) == 1 && Me.AtmosphereFlux(i, j) < 0.0f && Me.WaterColumnPoints2D(i, j) != 1) {
                Evaporation(Me, c);
            }
            return;
        }
        switch (Me.BoundaryCode(i, j, top)) {
            case Interior:
            case Imposed:
                Me.DCoef(i, j, top) = 0.0f;
                Me.ECoef(i, j, top) = 1.0;
                Me.FCoef(i, j, top) = 0.0f;
                Me.TICoef(i, j, top) = Me.ThetaImposed(i, j, top);
                // The flow through the top cell's lower face, positive downward.
                if ((*x.ComputeFacesW3D)(i, j, top) == 1)
                    c.SetSurfaceFlux(-static_cast<double>(Me.VelocityW(i, j, top)));
                else
                    Me.SurfaceFlux(i, j) = Me.SurfaceFluxOld(i, j);
                break;
            case Gradient: {
                // Flow under a unit gradient, so the conductivity itself is the velocity into the
                // soil; GradientImposed is not read here.
                const double u = Me.Condutivity(i, j, top);
                c.AddVelocity(u);
                c.SetSurfaceFlux(u);
                break;
            }
            case Velocity: {
                const float v = Me.VelocityImposed(i, j, top + 1);
                if (theta < Me.ThetaSCompute(i, j, top) && v > 0.0f) {
                    const double q = InfiltrationCapacity(Me, c, d, dz, false);
                    // What the soil cannot take stays in Rain: v 3e-5, q 1e-5 and DT 100 leave
                    // 0.002 more waiting at the surface.
                    if (q <= v) {
                        c.SetTopVelocity(q);
                        Me.Rain(i, j) = Added(Me.Rain(i, j), static_cast<double>(Me.DT) * (v - q));
                    } else {
                        c.SetTopVelocity(v);
                    }
                    c.AddVelocity(c.TopVelocity());
                } else if (theta > Me.ThetaRCompute(i, j, top) && v < 0.0f) {
                    LimitedEvaporation(Me, c, v);
                } else {
                    // Leaves the switch before the surface flux is set: the soil is full or dry,
                    // or the velocity is zero, and the row stays unchanged.
                    break;
                }
                c.SetSurfaceFlux(c.TopVelocity());
                break;
            }
            case RainKind: {
                // Evaporation draws first on the water waiting at the surface,
                // never below none.
                if (Me.AtmosphereFlux(i, j) < 0.0f && Me.Rain(i, j) > 1.0e-4f)
                    Me.Rain(i, j) = static_cast<float>(std::max(
                        0.0, static_cast<double>(Me.Rain(i, j)) +
                                 static_cast<double>(Me.DT) * static_cast<double>(Me.AtmosphereFlux(i, j)) / c.A));
                const float rain = Me.Rain(i, j);
                if (rain > 1.0e-4f && theta < Me.ThetaSCompute(i, j, top)) {
                    const double q = InfiltrationCapacity(Me, c, d, dz, true);
                    const double dt = Me.DT;
                    double f = 0.0;
                    // Rain 0.002 with dt 100: at q 5e-5 the soil could take 0.005, so all of it
                    // enters at 2e-5; at q 1e-5 half remains. A negative q takes the other branch
                    // and adds soil water to Rain.
                    if (q >= 0.0 && q * dt >= rain) {
                        f = static_cast<double>(rain) / dt;
                        Me.Rain(i, j) = 0.0f;
                    } else {
                        f = q;
                        Me.Rain(i, j) = Added(rain, -q * dt);
                    }
                    c.SetSurfaceFlux(f);
                    c.AddVelocity(f);
                } else if (Me.AtmosphereFlux(i, j) < 0.0f && rain <= 1.0e-4f) {
                    Evaporation(Me, c);
                }
                break;
            }
            default:
                break;
        }
    });
    topography.GiveBack();
}

void BottomBorders_imp(SoilObject& Me) {
    const ExternalViews& x = *Me.External;
    const ModuleMap::MapView& water = *x.WaterPoints3D;
    const int top = Me.WorkSize.KUB;
    OverColumns(Me, [&](int i, int j) {
        if (water(i, j, top) != 1) return;
        const int kb = (*x.KFloorZ)(i, j);
        const int c = Me.BoundaryCode(i, j, kb);
        const double A = ColumnArea(x, i, j);
        const double V = Me.CellVolume(i, j, kb);
        const double dt = Me.DT;
        if (c == Interior || c == Imposed) {
            Me.DCoef(i, j, kb) = 0.0f;
            Me.ECoef(i, j, kb) = 1.0;
            Me.FCoef(i, j, kb) = 0.0f;
            Me.TICoef(i, j, kb) = Me.ThetaImposed(i, j, kb);
            // The content of the cell is fixed, so the flow through its upper face stands for the
            // flow at the bottom.
            Me.BottomVelocity(i, j) = Me.VelocityW(i, j, kb + 1);
        } else if (c == Gradient) {
            Me.TICoef(i, j, kb) = Added(Me.TICoef(i, j, kb), -dt * A * Me.Condutivity(i, j, kb) / V);
            Me.BottomVelocity(i, j) = -Me.Condutivity(i, j, kb);
        } else if (c == Velocity) {
            const double v = Me.VelocityImposed(i, j, kb);
            Me.TICoef(i, j, kb) = Added(Me.TICoef(i, j, kb), dt * A * v / V);
            Me.BottomVelocity(i, j) = static_cast<float>(v);
        } else {
            return;
        }
        // Positive upward, a depth counted from the old total. Codes without a bottom condition
        // have returned before and keep their flux.
        Me.BottomFlux(i, j) = Added(Me.BottomFluxOld(i, j), dt * Me.BottomVelocity(i, j));
    });
}

// Not a repeatable call: the top rows also change Rain and the stored water-column flux.
void Borders_imp(SoilObject& Me) {
    TopBorders_imp(Me);
    BottomBorders_imp(Me);
}

}  // namespace ModuleSoil
