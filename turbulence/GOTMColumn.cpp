// The column step of the closure: stability functions, turbulent kinetic
// energy, length scale and dissipation, eddy viscosities and internal-wave
// mixing, and the tridiagonal solver of the transport equations.
#include "turbulence/GOTM.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace ModuleGOTM {

namespace {

using tidra::Array1D;
using tidra::Array1DView;

// Single-precision constants of the closure, widened to double.
constexpr double Sqrt2 = 1.41421356f;
// Added to SS before a division, so a level without shear divides by 1e-8 and not by zero.
constexpr double Tiny8 = 1.0e-8f;
// Has three uses: a Richardson number below it counts as neutral or unstable in the Prandtl
// formulas, it is added to SS in InternalWaveMixing, and a smaller edge scale in
// MixedLayerLengthScale is cut to 0.
constexpr double Tiny10 = 1.0e-10f;

// Program-wide: the wave-breaking warning is written at most once per run,
// by the first column that meets it on any thread.
std::atomic<bool> WaveBreakingWarningPending{true};

void ErrLine(std::string_view text) { tidra::Err() << text << '\n'; }

double Cube(double x) { return x * x * x; }

// Wall value of k for a friction velocity u.
double WallTke(const GOTMParameters& p, double u) { return u * u / std::sqrt(p.CM0 * p.DissipationFactor); }

// Diffusion coefficients of row i for the layer diffusivity avh.
double LowerCoefficient(double dt, const Array1D<double>& avh, ConstColumn h, int i) {
    // Row i belongs to the interface between layers i and i + 1, and avh(i) to layer i below it.
    // The result is zero or negative for avh >= 0, so a diagonal built as 1 - au - cu is at least
    // 1. With dt = 10, avh = 0.01 and both thicknesses 1, it is -0.1. Thicknesses must not be
    // zero.
    return -2.0 * dt * avh(i) / ((h[i] + h[i + 1]) * h[i]);
}
double UpperCoefficient(double dt, const Array1D<double>& avh, ConstColumn h, int i) {
    // Reads layer i + 1, so i may be at most nlev - 1.
    return -2.0 * dt * avh(i + 1) / ((h[i] + h[i + 1]) * h[i + 1]);
}

// Splits production and buoyancy into a source and a sink: a negative sum
// is taken implicitly, the buoyancy then acting as a sink.
void SplitSources(double prod, double buoy, double diss, double& source, double& sink) {
    // Callers divide the sink by the old value and put it on the diagonal, so a negative net
    // source cannot drive the solution below zero. With prod = 3, buoy = -1 the source is 2 and
    // the sink diss; with prod = 1, buoy = -4 the source is 1 and the sink diss + 4. For prod >= 0
    // the source stays non-negative.
    if (prod + buoy > 0) {
        source = prod + buoy;
        sink = diss;
    } else {
        source = prod;
        sink = diss - buoy;
    }
}

// Limits L where the column is stably stratified, bounds it below and turns it into eps.
void LimitLengthAndDissipation(const GOTMParameters& p, const ColumnVariables& v, int i, double NNi) {
    // With GALP = 0.5, tke = 0.01 and NN = 0.0001 the cap is sqrt(50), about 7.07. It comes before
    // the lower bound, so L_MIN wins where the cap falls below it.
    if (p.LENGTH_LIM && NNi > 0) v.L(i) = std::min(v.L(i), std::sqrt(2.0 * p.GALP * p.GALP * v.tke(i) / NNi));
    v.L(i) = std::max(v.L(i), p.L_MIN);
    // Must follow both bounds on L, since eps is derived from the final length. Raising eps to
    // EPS_MIN afterwards does not change L again.
    v.eps(i) = p.DissipationFactor * std::sqrt(Cube(v.tke(i))) / v.L(i);
    v.eps(i) = std::max(v.eps(i), p.EPS_MIN);
}

// ---------------------------------------------------------------------------
// Constant sets of the rational stability functions.
struct CanutoSet {
    // The sets below are filled by position, so the field order here must match the order of their
    // numbers. S scales an and as, F scales both results, the d fields form the shared
    // denominator, the m fields the numerator of cmue1 and the h fields that of cmue2. The last
    // two serve the equilibrium form alone and follow from the others: e1 = m1 - h2 and D = m2 - 2
    // d5.
    double S, F, d2, d1, d0, d3, d4, d5, m1, m0, m2, h2, h1, h0, e1, D;
};
constexpr CanutoSet SetA{186.7223480610171,     13.66463859972217,   0.2304,
                         27.131999999999998,    424.83000000000004,  3.0498888704,
                         0.13866000383999996,   -0.0008953856,       0.9245631999092102,
                         22.728405000000002,    -0.006420000000000001, 0.046702415959106416,
                         0.24,                  23.8,                0.8778607839501038,
                         -0.004629228800000001};
constexpr CanutoSet SetB{138.35708484916188,    11.762528845837611,  0.13715800000000003,
                         18.603199999999998,    376.31999999999994,  2.967553867775999,
                         0.09707274592511998,   -0.000984551616,     0.7179022719244843,
                         23.89632,              -0.007620000000000002, 0.030968445797159246,
                         0.202,                 22.4,                0.686933826127325,
                         -0.005650896768000001};
// A floor for the unstable side alone. It also keeps d4 * tnn + d3 positive in both sets: for SetA
// that sum is about 1.35 at the floor and would reach zero near tnn = -22.
constexpr double TnnMin = -12.27;

void RationalFunctions(const CanutoSet& c, double tnn, double tss, double& cmue1, double& cmue2) {
    const double den = c.d2 * tnn * tnn + c.d1 * tnn + c.d0 + c.d3 * tss + c.d4 * tnn * tss + c.d5 * tss * tss;
    // With SetA and both arguments zero the results are 13.665 * 22.728 / 424.83, about 0.731, and
    // 13.665 * 23.8 / 424.83, about 0.766.
    cmue1 = c.F * (c.m1 * tnn + c.m0 + c.m2 * tss) / den;
    cmue2 = c.F * (c.h2 * tss + c.h1 * tnn + c.h0) / den;
}

void CanutoStability(GOTMClosure& closure, int nlev, const CanutoSet& c) {
    // Fills the interior interfaces; ComputeStabilityFunctions copies the two ends afterwards.
    // With one layer the loop is empty.
    for (int i = 1; i <= nlev - 1; ++i) {
        const double tnn = std::max(c.S * closure.an(i), TnnMin);
        // The largest scaled shear allowed falls with stronger instability. For SetA it is 424.83
        // / 3.05, about 139, at tnn = 0, and about 94 at the floor of tnn. The division relies on
        // tnn having been bounded first.
        const double limit = (c.d2 * tnn * tnn + c.d1 * tnn + c.d0) / (c.d4 * tnn + c.d3);
        double tss = c.S * closure.as(i);
        if (tss > limit) tss = limit;
        RationalFunctions(c, tnn, tss, closure.cmue1(i), closure.cmue2(i));
    }
}

// The shear at which production balances dissipation: the smaller root of a quadratic.
void CanutoEquilibriumStability(GOTMClosure& closure, int nlev, const CanutoSet& c) {
    for (int i = 1; i <= nlev - 1; ++i) {
        const double tnn = std::max(c.S * closure.an(i), TnnMin);
        // Setting tss * (numerator of cmue1) - tnn * (numerator of cmue2) equal to twice the
        // denominator, and dividing by D, gives tss * tss + a * tss - b = 0. That is why e1 and D
        // combine coefficients of all three polynomials.
        const double a = (c.e1 * tnn + c.m0 - 2.0 * (c.d4 * tnn + c.d3)) / c.D;
        const double b = (tnn * (c.h1 * tnn + c.h0) + 2.0 * (c.d1 * tnn + c.d0 + c.d2 * tnn * tnn)) / c.D;
        // The shear comes from the stratification alone here, so closure.as is not read. For SetA
        // at tnn = 0, a is about -3592 and b about -183542, which gives tss = 1796.0 - 1744.2,
        // about 51.8.
        const double tss = -(a / 2.0 + std::sqrt(a * a / 4.0 + b));
        RationalFunctions(c, tnn, tss, closure.cmue1(i), closure.cmue2(i));
    }
}

// The Richardson number of the stability forms.
double Richardson(ConstColumn NN, ConstColumn SS, int i) { return NN[i] / (SS[i] + Tiny8); }

}  // namespace

// Arms the warning again; without it a second run in the same process would stay silent once the
// first had warned.
void ResetWaveBreakingWarning() { WaveBreakingWarningPending = true; }

// ===========================================================================
// Stability functions.

void ComputeStabilityFunctions(GOTMClosure& closure, int nlev, ConstColumn NN, ConstColumn SS) {
    const GOTMParameters& p = *closure.Parameters;
    const ColumnVariables& v = closure.Variables;
    for (int i = 0; i <= nlev; ++i) {
        // Uses tke and L as the previous step left them, because this is the first stage of the
        // column step. The division needs tke > 0, which the K_MIN floor at the end of the energy
        // step provides when K_MIN is positive. With L = 0.5 and tke = 0.01 the scale is 25.
        const double scale = v.L(i) * v.L(i) / v.tke(i);
        closure.as(i) = scale * SS[i];
        closure.an(i) = scale * NN[i];
    }
    switch (p.STAB_METHOD) {
        case 1: KanthaClaysonStability(closure, nlev); break;
        case 2:
        case 6: tidra::Stop("This option not available");
        case 3: CanutoAStability(closure, nlev); break;
        case 4: CanutoBStability(closure, nlev); break;
        case 5: QuasiEquilibriumStability(closure, nlev); break;
        case 7: CanutoAEquilibriumStability(closure, nlev); break;
        case 8: CanutoBEquilibriumStability(closure, nlev); break;
        case 9:
            // Constant functions: the ratio of cmue1 to cmue2 is PRANDTL0 at each interface,
            // whatever the stratification.
            for (int i = 0; i <= nlev; ++i) {
                closure.cmue1(i) = p.CM0;
                closure.cmue2(i) = p.CM0 / p.PRANDTL0;
            }
            break;
        case 10: MunkAndersonStability(closure, nlev, NN, SS); break;
        case 11: SchumannGerzStability(closure, nlev, NN, SS); break;
        case 12: RichardsonStability(closure, nlev, NN, SS); break;
        default: break;
    }
    // Most of the methods above fill interfaces 1 to nlev - 1, so the ends take their neighbour's
    // value, and these copies must come after the switch. With one layer, interface 1 is itself an
    // end and keeps the value it had.
    closure.cmue1(0) = closure.cmue1(1);
    closure.cmue1(nlev) = closure.cmue1(nlev - 1);
    closure.cmue2(0) = closure.cmue2(1);
    closure.cmue2(nlev) = closure.cmue2(nlev - 1);
}

void KanthaClaysonStability(GOTMClosure& closure, int nlev) {
    const GOTMParameters& p = *closure.Parameters;
    constexpr double GhLimit = 0.029f;
    constexpr double GmLimit = 0.825f;
    const double A1 = p.A1, A2 = p.A2, B2 = p.B2, C2 = p.C2, C3 = p.C3;
    const double P1 = A1 * (1.0 - 3.0 * p.C1);
    const double dGh = (1.0 - C3) * 3.0 * A2 * B2 + 12.0 * A1 * A2;
    const double eGm = 6.0 * A1 * A1;
    const double eGh = 9.0 * A1 * A2;
    const double fGh = 12.0 * A1 * A1 + (1.0 - C2) * 9.0 * A1 * A2;
    const double gGm = 6.0 * A1 * A2;
    for (int i = 1; i <= nlev - 1; ++i) {
        // Positive for unstable stratification, since an has the sign of NN. The halves here come
        // from q * q = 2k, the velocity scale in which this closure is written, against k in as
        // and an.
        double Gh = -closure.an(i) / 2.0;
        if (Gh > GhLimit) Gh = GhLimit;
        double Gm = closure.as(i) / 2.0;
        // The shear bound depends on the already limited Gh, so the two limits must keep this
        // order. At Gh = 0.029 it leaves Gm at most 0.1, while an unlimited Gh = 0.04 would give a
        // negative bound. Stable columns get more room: Gh = -0.1 allows 3.325.
        if (Gm > GmLimit - 25.0 * Gh) Gm = GmLimit - 25.0 * Gh;
        const double d = 1.0 - dGh * Gh;
        const double e = 1.0 + eGm * Gm - eGh * Gh;
        const double f = -(fGh * Gh);
        const double g = gGm * Gm;
        // Cramer's rule for the pair e * sm + f * sh = P1 and g * sm + d * sh = A2. Without shear
        // and stratification d = e = 1 and f = g = 0, so sm = P1 and sh = A2.
        const double det = d * e - f * g;
        const double sm = (d * P1 - f * A2) / det;
        const double sh = (e * A2 - g * P1) / det;
        // EddyViscosities multiplies by sqrt(k) * L, but sm and sh belong to q * L with q =
        // sqrt(2k); the factor makes up the difference.
        closure.cmue1(i) = Sqrt2 * sm;
        closure.cmue2(i) = Sqrt2 * sh;
    }
}

void CanutoAStability(GOTMClosure& closure, int nlev) { CanutoStability(closure, nlev, SetA); }
void CanutoBStability(GOTMClosure& closure, int nlev) { CanutoStability(closure, nlev, SetB); }
void CanutoAEquilibriumStability(GOTMClosure& closure, int nlev) { CanutoEquilibriumStability(closure, nlev, SetA); }
void CanutoBEquilibriumStability(GOTMClosure& closure, int nlev) { CanutoEquilibriumStability(closure, nlev, SetB); }

void QuasiEquilibriumStability(GOTMClosure& closure, int nlev) {
    const GOTMParameters& p = *closure.Parameters;
    constexpr double MinusOneThird = -1.0f / 3.0f;
    const double A1 = p.A1, A2 = p.A2, B1 = p.B1, B2 = p.B2, C2 = p.C2, C3 = p.C3;
    // Inserted into the formula for sh below, this Gh gives sh * Gh = 1 / B1. For B1 > 6 * A1 the
    // denominator of sh is still positive here, and it reaches zero at a somewhat larger Gh, hence
    // the limit.
    const double Ghmax = 1.0 / (A2 * (3.0 * B2 * (1.0 - C3) + 12.0 * A1 + B1));
    const double P0 = std::pow(B1, MinusOneThird);
    const double shNumerator = A2 * (1.0 - 6.0 * A1 / B1);
    const double shGh = 3.0 * A2 * ((1.0 - C3) * B2 + 6.0 * A1);
    const double smGh = 9.0 * A1 * ((1.0 - C2) * A2 + 2.0 * A1);
    const double smDen = 9.0 * A1 * A2;
    for (int i = 1; i <= nlev - 1; ++i) {
        double Gh = -closure.an(i) / 2.0;
        if (p.QESMOOTH) {
            // Bends Gh smoothly towards Ghmax in place of a hard cut: with x = Gh - QEGHCRIT and m
            // = Ghmax - QEGHCRIT the result is QEGHCRIT + x * m / (x + m). For QEGHCRIT = 0.02,
            // Ghmax = 0.03 and Gh = 0.03 it gives 0.025. QEGHCRIT has to lie below Ghmax.
            if (Gh > p.QEGHCRIT) Gh = Gh - (Gh - p.QEGHCRIT) * (Gh - p.QEGHCRIT) / (Gh + Ghmax - 2.0 * p.QEGHCRIT);
        } else if (Gh > Ghmax) {
            Gh = Ghmax;
        }
        // Bounds the stable side, with or without smoothing.
        if (Gh < p.QEGHMIN) Gh = p.QEGHMIN;
        const double sh = shNumerator / (1.0 - shGh * Gh);
        // Needs sh, so sh is computed first. At Gh = 0 this reduces to P0.
        const double sm = (P0 + smGh * sh * Gh) / (1.0 - smDen * Gh);
        closure.cmue1(i) = Sqrt2 * sm;
        closure.cmue2(i) = Sqrt2 * sh;
    }
}

void MunkAndersonStability(GOTMClosure& closure, int nlev, ConstColumn NN, ConstColumn SS) {
    const GOTMParameters& p = *closure.Parameters;
    constexpr double Factor = 3.33f;
    for (int i = 1; i <= nlev - 1; ++i) {
        const double Ri = Richardson(NN, SS, i);
        // The formula equals PRANDTL0 at Ri = 0, so the switch causes no jump, and unstable values
        // skip powers and roots of numbers that could turn negative. At Ri = 1 the result is
        // 4.33^1.5 / sqrt(11), about 2.72 times PRANDTL0, and cmue2 shrinks by that factor.
        const double Pr = Ri < Tiny10 ? p.PRANDTL0
                                      : p.PRANDTL0 * std::pow(1.0 + Factor * Ri, 1.5) / std::sqrt(1.0 + 10.0 * Ri);
        closure.cmue1(i) = p.CM0;
        closure.cmue2(i) = p.CM0 / Pr;
    }
}

void SchumannGerzStability(GOTMClosure& closure, int nlev, ConstColumn NN, ConstColumn SS) {
    const GOTMParameters& p = *closure.Parameters;
    for (int i = 1; i <= nlev - 1; ++i) {
        const double Ri = Richardson(NN, SS, i);
        // The exponential term fades as Ri grows and leaves 4 * Ri, so Ri / Pr approaches 0.25.
        // With PRANDTL0 = 1 and Ri = 0.25 the value is 0.368 + 1 = 1.368.
        const double Pr = Ri < Tiny10 ? p.PRANDTL0 : p.PRANDTL0 * std::exp(-Ri / (0.25 * p.PRANDTL0)) + 4.0 * Ri;
        closure.cmue1(i) = p.CM0;
        closure.cmue2(i) = p.CM0 / Pr;
    }
}

void RichardsonStability(GOTMClosure& closure, int nlev, ConstColumn NN, ConstColumn SS) {
    const GOTMParameters& p = *closure.Parameters;
    constexpr double Ymin = 0.18f;
    for (int i = 1; i <= nlev - 1; ++i) {
        const double X = (0.5 / p.PRANDTL0) * NN[i] / (SS[i] + Tiny8);
        const double root = std::sqrt(X * X + 1.0) - X;
        // Kept in the closure because MixedLayerLengthScale multiplies its lengths by the cube of
        // xRF later in the step. Neutral columns give 1, X = 1 gives about 0.17, and X = -1 would
        // give 5.83 and is cut to 2.
        closure.xRF(i) = std::min(root * root, 2.0);
        const double Y = std::clamp(std::sqrt(closure.xRF(i)) / p.PRANDTL0, Ymin, 2.0);
        closure.cmue1(i) = p.CM0;
        closure.cmue2(i) = p.CM0 * Y;
    }
}

// ===========================================================================
// Column step.

void DoTurbulenceColumn(GOTMClosure& closure, int LayerCount, double TimeStep, double Depth,
                        double SurfaceFrictionVelocity, double BottomFrictionVelocity, double SurfaceRoughness,
                        double BottomRoughness, ConstColumn LayerThickness, ConstColumn NN, ConstColumn SS,
                        ConstColumn P, ConstColumn B) {
    const int nlev = LayerCount;
    if (nlev < 1) return;  // a column without layers has nothing to advance
    // The order of the stages matters. The stability functions work on the previous tke and L, the
    // energy step saves the old tke in tkeo for the length scale, and the viscosities need the new
    // tke, L and functions together. Until EddyViscosities runs, num still holds the previous
    // step's values, which the transport equations diffuse with.
    ComputeStabilityFunctions(closure, nlev, NN, SS);
    TurbulentKineticEnergy(closure, nlev, TimeStep, SurfaceFrictionVelocity, BottomFrictionVelocity,
                           SurfaceRoughness, LayerThickness, NN, SS, P, B);
    LengthScale(closure, nlev, TimeStep, BottomRoughness, SurfaceRoughness, SurfaceFrictionVelocity,
                BottomFrictionVelocity, Depth, LayerThickness, NN, P, B);
    EddyViscosities(closure, nlev, BottomFrictionVelocity, SurfaceFrictionVelocity, BottomRoughness,
                    SurfaceRoughness);
    // Has to come last, since it replaces num and nuh where turbulence is weak.
    InternalWaveMixing(closure, nlev, NN, SS);
}

void EddyViscosities(GOTMClosure& closure, int nlev, double BottomFrictionVelocity, double SurfaceFrictionVelocity,
                     double BottomRoughness, double SurfaceRoughness) {
    const ColumnVariables& v = closure.Variables;
    const double kappa = closure.Parameters->KAPPA;
    for (int i = 1; i <= nlev; ++i) {
        const double x = std::sqrt(v.tke(i)) * v.L(i);
        v.num(i) = closure.cmue1(i) * x;
        v.nuh(i) = closure.cmue2(i) * x;
    }
    // Wall values, kappa times friction velocity times roughness length. They follow the loop
    // because it also writes interface nlev.
    v.num(0) = v.nuh(0) = kappa * BottomFrictionVelocity * BottomRoughness;
    v.num(nlev) = v.nuh(nlev) = kappa * SurfaceFrictionVelocity * SurfaceRoughness;
}

void InternalWaveMixing(GOTMClosure& closure, int nlev, ConstColumn NN, ConstColumn SS) {
    const GOTMParameters& p = *closure.Parameters;
    if (p.IW_MODEL != 2) return;
    const ColumnVariables& v = closure.Variables;
    for (int i = 1; i <= nlev - 1; ++i) {
        // Above this energy the values from EddyViscosities stand; at or below it both are
        // replaced, not added to.
        if (v.tke(i) > p.KLIMIW) continue;
        const double Ri = NN[i] / (SS[i] + Tiny10);
        if (Ri >= p.RICH_CR) {
            v.num(i) = p.NUMIW;
            v.nuh(i) = p.NUHIW;
        } else if (Ri <= 0) {
            v.num(i) = p.NUMIW + p.NUMSHEAR;
            v.nuh(i) = p.NUHIW + p.NUMSHEAR;
        } else {
            // Fades the shear part smoothly from NUMSHEAR at Ri = 0 to nothing at RICH_CR, so the
            // result joins both neighbouring branches without a jump. At half of RICH_CR, x = 0.75
            // and x cubed leaves about 42 percent of NUMSHEAR.
            const double x = 1.0 - Ri * Ri / (p.RICH_CR * p.RICH_CR);
            const double m = p.NUMSHEAR * x * x * x;
            v.num(i) = p.NUMIW + m;
            v.nuh(i) = p.NUHIW + m;
        }
    }
}

// Solves au * x(i-1) + bu * x(i) + cu * x(i+1) = du for rows first to last. The sweep runs
// downwards from last and removes cu, then x is filled upwards. The entries au(first) and cu(last)
// are not read, so callers need not clear them. There is no pivoting: the method counts on the
// dominant diagonals its callers build.
void SolveTridiagonal(GOTMClosure& closure, int /*nlev*/, int first, int last, Array1DView<double> x) {
    TridiagonalArrays& t = closure.Tridiagonal;
    const int f = first;
    const int l = last;
    // A one-layer column asks for rows 1 to 0; x is then left as it was.
    if (f > l) return;
    if (f == l) {
        t.qu(f) = t.du(f) / t.bu(f);
        x(f) = t.qu(f);
        return;
    }
    t.ru(l) = t.au(l) / t.bu(l);
    t.qu(l) = t.du(l) / t.bu(l);
    for (int i = l - 1; i >= f + 1; --i) {
        // From here each row reads x(i) = qu(i) - ru(i) * x(i-1). For two rows with bu = 2, du = 1
        // and off-diagonals -1, row 2 gives ru = -0.5 and qu = 0.5, row 1 gives 1.5 / 1.5 = 1, and
        // back substitution gives x(2) = 0.5 + 0.5 = 1.
        const double d = t.bu(i) - t.cu(i) * t.ru(i + 1);
        t.ru(i) = t.au(i) / d;
        t.qu(i) = (t.du(i) - t.cu(i) * t.qu(i + 1)) / d;
    }
    t.qu(f) = (t.du(f) - t.cu(f) * t.qu(f + 1)) / (t.bu(f) - t.cu(f) * t.ru(f + 1));
    x(f) = t.qu(f);
    for (int i = f + 1; i <= l; ++i) x(i) = t.qu(i) - t.ru(i) * x(i - 1);
}

// ===========================================================================
// Turbulent kinetic energy.

void TurbulentKineticEnergy(GOTMClosure& closure, int nlev, double TimeStep, double SurfaceFrictionVelocity,
                            double BottomFrictionVelocity, double SurfaceRoughness, ConstColumn LayerThickness,
                            ConstColumn NN, ConstColumn SS, ConstColumn P, ConstColumn B) {
    const GOTMParameters& p = *closure.Parameters;
    const ColumnVariables& v = closure.Variables;
    Array1D<double>& numtke = closure.Work.numtke;
    switch (p.TKE_METHOD) {
        case 1:
            EquilibriumKineticEnergy(closure, nlev, SurfaceFrictionVelocity, BottomFrictionVelocity, NN, SS);
            break;
        case 2:
            // Uses num from the end of the previous step, because EddyViscosities has not yet run
            // in this one.
            for (int i = 1; i <= nlev - 1; ++i) numtke(i) = v.num(i) / p.SIG_K;
            KineticEnergyEquation(closure, nlev, TimeStep, SurfaceFrictionVelocity, BottomFrictionVelocity,
                                  SurfaceRoughness, LayerThickness, P, B, numtke);
            break;
        case 3:
            for (int i = 1; i <= nlev - 1; ++i) numtke(i) = p.SL * std::sqrt(2.0 * v.tke(i)) * v.L(i);
            KineticEnergyEquation(closure, nlev, TimeStep, SurfaceFrictionVelocity, BottomFrictionVelocity,
                                  SurfaceRoughness, LayerThickness, P, B, numtke);
            break;
        default: break;
    }
}

void EquilibriumKineticEnergy(GOTMClosure& closure, int nlev, double SurfaceFrictionVelocity,
                              double BottomFrictionVelocity, ConstColumn NN, ConstColumn SS) {
    const GOTMParameters& p = *closure.Parameters;
    const Array1DView<double>& k = closure.Variables.tke;
    const Array1DView<double>& L = closure.Variables.L;
    for (int i = 1; i <= nlev - 1; ++i) {
        closure.tkeo(i) = k(i);
        // Solves production plus buoyancy equal to dissipation for k, with viscosities
        // proportional to sqrt(k) * L and dissipation to k^1.5 / L. Strong stratification makes
        // the bracket negative; the floor at the end of the method catches that.
        k(i) = L(i) * L(i) / p.DissipationFactor * (closure.cmue1(i) * SS[i] - closure.cmue2(i) * NN[i]);
    }
    k(0) = WallTke(p, BottomFrictionVelocity);
    k(nlev) = WallTke(p, SurfaceFrictionVelocity);
    // Runs over the ends as well, because a zero friction velocity makes the wall value 0 and
    // later stages divide by k.
    for (int i = 0; i <= nlev; ++i)
        if (k(i) < p.K_MIN) k(i) = p.K_MIN;
}

void KineticEnergyEquation(GOTMClosure& closure, int nlev, double TimeStep, double SurfaceFrictionVelocity,
                           double BottomFrictionVelocity, double SurfaceRoughness, ConstColumn LayerThickness,
                           ConstColumn P, ConstColumn B, Array1DView<const double> numtke) {
    const GOTMParameters& p = *closure.Parameters;
    const ColumnVariables& v = closure.Variables;
    const Array1DView<double>& k = v.tke;
    const Array1DView<double>& eps = v.eps;
    TridiagonalArrays& t = closure.Tridiagonal;
    ColumnWork& w = closure.Work;
    ConstColumn h = LayerThickness;
    const double dt = TimeStep;
    const double ub = BottomFrictionVelocity;
    const double us = SurfaceFrictionVelocity;

    // Must precede the solve, which overwrites tke in place; the length-scale methods read the old
    // energy from tkeo.
    for (int i = 0; i <= nlev; ++i) closure.tkeo(i) = k(i);
    // Diffusivities belong to layers but numtke to interfaces, so each inner layer takes the mean
    // of the interfaces below and above it. The two wall layers are set separately.
    for (int i = 2; i <= nlev - 1; ++i) w.avh(i) = 0.5 * (numtke(i - 1) + numtke(i));
    if (p.FLUX_BDY) {
        // Closes both wall layers to diffusion, which makes au(1) and cu(nlev - 1) zero in the
        // rows below.
        w.avh(1) = 0;
        w.avh(nlev) = 0;
    } else if (p.TKE_METHOD == 3) {
        w.avh(1) = 0.5 * (v.num(0) + numtke(1));
        w.avh(nlev) = 0.5 * (v.num(nlev) + numtke(nlev - 1));
    } else {
        w.avh(1) = 2.0 * ub * ub * ub * ub / (eps(0) + eps(1));
        w.avh(nlev) = 2.0 * us * us * us * us / (eps(nlev) + eps(nlev - 1));
    }
    for (int i = 1; i <= nlev - 1; ++i) {
        SplitSources(P[i], B[i], eps(i), w.Qsour(i), w.Lsour(i));
        t.au(i) = LowerCoefficient(dt, w.avh, h, i);
        t.cu(i) = UpperCoefficient(dt, w.avh, h, i);
        // The sink is scaled by new k over old k and so joins the diagonal, which keeps the
        // solution positive for any time step. With k = 0.01, dt = 10 and a sink of 0.002 the
        // diagonal is 3 without diffusion, giving k = 0.0033, where an explicit step would give
        // -0.01. The old k must be above zero.
        t.bu(i) = 1.0 - t.au(i) - t.cu(i) + dt * w.Lsour(i) / k(i);
        t.du(i) = (1.0 + dt * w.Qsour(i) / k(i)) * k(i);
    }
    if (p.CRAIG_BANNER) {
        // The flag is taken only when the thickness test holds, so columns that pass do not use up
        // the warning, and the atomic exchange lets just one thread write it.
        if (h[nlev] > SurfaceRoughness && WaveBreakingWarningPending.exchange(false)) {
            ErrLine("WARNING: Surface roughness length smaller than");
            ErrLine("         thickness of upper grid box. Calculations");
            ErrLine("         might be inaccurate in this Craig and Banner");
            ErrLine("         surface wave breaking parameterisation.");
            ErrLine("         Computation is continued.");
            // Counted with the run's warnings, and kept in its log.
            ModuleEnterData::ReportError(ModuleEnterData::WARNING, ModuleEnterData::INTERNAL,
                                         "Surface roughness length smaller than thickness of upper grid box: "
                                         "calculations might be inaccurate in the Craig and Banner surface wave "
                                         "breaking parameterisation; computation is continued");
        }
        // Adds the wave energy entering through the middle of the top layer to the last interior
        // row, divided by the distance between the two layer centres. The power law lowers it with
        // depth: for h = 2, roughness 1 and exponent 2 a quarter remains. With one layer there is
        // no interior row.
        if (nlev >= 2)
            t.du(nlev - 1) += p.CW * us * us * us * dt / (0.5 * (h[nlev] + h[nlev - 1])) *
                              std::pow((0.5 * h[nlev] + SurfaceRoughness) / SurfaceRoughness, -p.WaveDecayExponent);
    }
    if (p.FLUX_BDY) {
        SolveTridiagonal(closure, nlev, 1, nlev - 1, k);
        k(0) = WallTke(p, ub);
        k(nlev) = WallTke(p, us);
    } else if (p.CRAIG_BANNER) {
        ErrLine("For the Craig and Banner wave breaking condition,");
        ErrLine("flux boundary conditions should be used.");
        ErrLine("Please, change namelist gotmturb.inp !");
        ErrLine("Program aborted ...");
        tidra::Stop("");
    } else {
        // Turns the first and last rows into x = wall value by clearing their link to the inner
        // rows. With two layers both are the same row, and the surface values, written second,
        // apply.
        t.cu(1) = 0;
        t.bu(1) = 1;
        t.du(1) = WallTke(p, ub);
        t.bu(nlev - 1) = 1;
        t.au(nlev - 1) = 0;
        t.du(nlev - 1) = WallTke(p, us);
        SolveTridiagonal(closure, nlev, 1, nlev - 1, k);
    }
    for (int i = 0; i <= nlev; ++i)
        if (k(i) < p.K_MIN) k(i) = p.K_MIN;
}

// ===========================================================================
// Length scale.

void LengthScale(GOTMClosure& closure, int nlev, double TimeStep, double BottomRoughness, double SurfaceRoughness,
                 double SurfaceFrictionVelocity, double BottomFrictionVelocity, double Depth,
                 ConstColumn LayerThickness, ConstColumn NN, ConstColumn P, ConstColumn B) {
    const GOTMParameters& p = *closure.Parameters;
    const ColumnVariables& v = closure.Variables;
    switch (p.LEN_SCALE_METHOD) {
        case 6:
            DisplacementLengthScale(closure, nlev, BottomRoughness, SurfaceRoughness, LayerThickness, Depth, NN);
            break;
        case 8:
            DissipationEquation(closure, nlev, TimeStep, BottomRoughness, SurfaceRoughness, SurfaceFrictionVelocity,
                                BottomFrictionVelocity, LayerThickness, NN, P, B);
            break;
        case 9: {
            Array1D<double>& numtke = closure.Work.numtke;
            // Recomputed here with the new tke, whereas the energy step had to use the old one; L
            // is still the old length.
            for (int i = 1; i <= nlev - 1; ++i) numtke(i) = p.SL * std::sqrt(2.0 * v.tke(i)) * v.L(i);
            LengthScaleEquation(closure, nlev, TimeStep, BottomRoughness, SurfaceRoughness, Depth, LayerThickness,
                                NN, P, B, numtke);
            break;
        }
        default:
            AlgebraicLengthScale(closure, p.LEN_SCALE_METHOD, nlev, BottomRoughness, SurfaceRoughness, Depth,
                                 LayerThickness, NN);
            break;
    }
}

namespace {

// The common end of the algebraic length scales: wall values, limitation,
// lower bound and dissipation.
void FinishAlgebraicLengthScale(GOTMClosure& closure, int nlev, double BottomRoughness, double SurfaceRoughness,
                                ConstColumn NN) {
    const GOTMParameters& p = *closure.Parameters;
    const ColumnVariables& v = closure.Variables;
    // The ends are set before the loop so that the wall lengths pass the same limits and eps is
    // filled there too.
    v.L(0) = p.KAPPA * BottomRoughness;
    v.L(nlev) = p.KAPPA * SurfaceRoughness;
    for (int i = 0; i <= nlev; ++i) LimitLengthAndDissipation(p, v, i, NN[i]);
}

}  // namespace

void AlgebraicLengthScale(GOTMClosure& closure, int method, int nlev, double BottomRoughness,
                          double SurfaceRoughness, double Depth, ConstColumn LayerThickness, ConstColumn NN) {
    const GOTMParameters& p = *closure.Parameters;
    const Array1DView<double>& L = closure.Variables.L;
    ConstColumn h = LayerThickness;
    const double kappa = p.KAPPA;
    const double z0b = BottomRoughness;
    const double z0s = SurfaceRoughness;
    const double D = Depth;
    if (method == 7) {
        MixedLayerLengthScale(closure, nlev, NN, LayerThickness, Depth);
    } else if (method >= 1 && method <= 5 && nlev >= 2) {
        double la = 0;
        if (method == 5) {
            double I1 = 0, I2 = 0, d = 0;
            // Mean distance from the bottom, weighted by sqrt(tkeo) and thickness; a fifth of it
            // bounds the lengths of method 5. Two interior layers of thickness 1 with equal energy
            // and no roughness give a mean of 1.5 and la = 0.3. The nlev >= 2 test above keeps I2
            // from being an empty sum.
            for (int i = 1; i <= nlev - 1; ++i) {
                d += h[i];
                const double weight = std::sqrt(closure.tkeo(i)) * h[i];
                I1 += (z0b + d) * weight;
                I2 += weight;
            }
            la = static_cast<double>(0.2f) * I1 / I2;
        }
        double d = 0;
        for (int i = 1; i <= nlev - 1; ++i) {
            // Now the height of interface i above the bottom, so D - d is its distance from the
            // surface. This needs Depth to equal the sum of the thicknesses.
            d += h[i];
            switch (method) {
                // Without roughness and halfway up a column of depth 10, this form gives 2.5 *
                // kappa, the next 5 * kappa and method 4 about 3.54 * kappa.
                case 1: L(i) = kappa * (d + z0b) * (D - d + z0s) / (z0b + d + (D - d) + z0s); break;
                case 2: L(i) = kappa * std::min(d + z0b, D - d + z0s); break;
                case 3: {
                    // Numerator and denominator divided by e^(2d), which overflows in deep columns.
                    const double decay = std::exp(-2.0 * d);
                    // At the bottom this comes to about kappa * z0b; once decay has vanished, it
                    // is kappa times the distance to the surface.
                    L(i) = kappa * (z0s + D - d) * (z0b * decay + d) / (z0b * decay + d + ((D - d) + z0s) * decay);
                    break;
                }
                case 4: L(i) = kappa * (d + z0b) * std::sqrt(1.0 - d / (d + (D - d))); break;
                default:
                    // Adding reciprocals keeps the result below the smallest of the three lengths.
                    L(i) = 1.0 / (1.0 / (kappa * (D - d + z0s)) + 1.0 / (kappa * (d + z0b)) + 1.0 / la);
                    break;
            }
        }
    }
    FinishAlgebraicLengthScale(closure, nlev, BottomRoughness, SurfaceRoughness, NN);
}

void MixedLayerLengthScale(GOTMClosure& closure, int nlev, ConstColumn NN, ConstColumn LayerThickness,
                           double Depth) {
    const GOTMParameters& p = *closure.Parameters;
    const Array1DView<double>& k = closure.Variables.tke;
    const Array1DView<double>& L = closure.Variables.L;
    ConstColumn h = LayerThickness;
    const double kappa = p.KAPPA;
    constexpr double kt = 1.0e-5f;
    constexpr double Slope = 0.065f;

    // Walks down from the surface to the first level with k at or below kt, which ends the upper
    // layer, and the next loop does the same from the bottom. If no level is that quiet, top stays
    // 1 and bot stays nlev.
    double ds = 0;
    int top = 1;
    for (int i = nlev; i >= 1; --i) {
        ds += h[i];
        if (k(i) <= kt) {
            top = i;
            break;
        }
    }
    double db = 0;
    int bot = nlev;
    for (int i = 1; i <= nlev; ++i) {
        db += h[i];
        if (k(i) <= kt) {
            bot = i;
            break;
        }
    }
    // Happens when the whole column is turbulent, so the two layers overlap. The column is then
    // halved: ten layers give bot = 5 and top = 6.
    if (bot > top) {
        ds = db = 0.5 * Depth;
        bot = nlev / 2;
        top = bot + 1;
    }
    double z = 0;
    for (int i = 1; i <= bot; ++i) {
        z += h[i];
        // Grows as kappa * z near the wall and levels off at Slope * db. With kappa = 0.4, db = 20
        // and z = 5 it is 2 / (1 + 2 / 1.3), about 0.79, before the stability factor. L_MIN in the
        // divisor prevents a division by zero.
        L(i) = kappa * z / (1.0 + kappa * z / (Slope * db + p.L_MIN)) * Cube(closure.xRF(i));
        if (L(i) < p.L_MIN) L(i) = p.L_MIN;
    }
    z = h[nlev];
    for (int i = nlev - 1; i >= top; --i) {
        z += h[i];
        L(i) = kappa * z / (1.0 + kappa * z / (Slope * ds + p.L_MIN)) * Cube(closure.xRF(i));
        if (L(i) < p.L_MIN) L(i) = p.L_MIN;
    }
    // The stable interior between the two layers: a parcel length scaled on
    // the edge of each layer. Where NN is not positive at the edge the scale
    // is 0 (the square root of a negative ratio has no value).
    const auto edgeScale = [&](int i) {
        // The inverse of the formula in interior: put back at the edge level itself, r * sqrt(k /
        // NN) returns L there, so the length continues from the layer without a jump. L = 0.2, NN
        // = 1e-4 and k = 1e-6 give r = 2.
        const double r = NN[i] > 0 ? L(i) * std::sqrt(NN[i] / k(i)) : 0.0;
        return r < Tiny10 ? 0.0 : r;
    };
    const auto interior = [&](int i, double r, double cap) {
        if (NN[i] <= 0)
            L(i) = p.L_MIN;
        else
            L(i) = std::min(std::max(r * std::sqrt(k(i) / NN[i]), p.L_MIN), cap);
        // True once L has reached the floor, which ends the march from either edge. The exact
        // comparison works because L was assigned from L_MIN itself.
        return L(i) == p.L_MIN;
    };
    double r = edgeScale(top);
    int stop = top - 1;
    // Marches down from the upper layer; stop records where the floor was met and limits the march
    // up from the lower layer.
    for (int i = top - 1; i >= bot + 1; --i)
        if (interior(i, r, L(top))) {
            stop = i;
            break;
        }
    r = edgeScale(bot);
    int start = bot + 1;
    for (int i = bot + 1; i <= stop; ++i)
        if (interior(i, r, L(bot))) {
            start = i;
            break;
        }
    for (int i = start + 1; i <= stop - 1; ++i) L(i) = p.L_MIN;
}

void DisplacementLengthScale(GOTMClosure& closure, int nlev, double BottomRoughness, double SurfaceRoughness,
                             ConstColumn LayerThickness, double /*Depth*/, ConstColumn NN) {
    const Array1DView<double>& L = closure.Variables.L;
    const Array1D<double>& tkeo = closure.tkeo;
    Array1D<double>& lu = closure.Work.lu;
    Array1D<double>& ld = closure.Work.ld;
    ConstColumn h = LayerThickness;
    constexpr double N0 = 1.0e-8;
    // The first layer met: the parcel's own buoyancy length, or the layer when unstratified.
    const auto firstLayer = [&](int i) {
        return NN[i] > N0 ? Sqrt2 * std::sqrt(tkeo(i)) / std::sqrt(NN[i]) : h[i];
    };
    for (int i = 1; i <= nlev - 1; ++i) {
        double length = 0, A = 0, Bs = 0;
        for (int j = i + 1; j <= nlev; ++j) {
            // Bs sums the buoyancy difference met on the way up and A the work done against it,
            // compared with the parcel's energy tkeo(i). With NN = 1e-4 and layers of 1, A is 1e-4
            // after one layer and 3e-4 after two, so an energy of 2.5e-4 ends the climb in the
            // second.
            Bs += 0.5 * NN[j - 1] * (h[j - 1] + h[j]);
            A += Bs * h[j];
            // The top layer does not stop the parcel: reaching it counts its full thickness, so
            // the length ends at the surface.
            if (A >= tkeo(i) && j < nlev) {
                length = j == i + 1 ? firstLayer(i) : length - (A - tkeo(i)) / Bs;
                break;
            }
            length += h[j];
        }
        lu(i) = length;
    }
    for (int i = nlev - 1; i >= 1; --i) {
        double length = 0, A = 0, Bs = 0;
        for (int j = i - 1; j >= 1; --j) {
            Bs += 0.5 * NN[j] * (h[j] + h[j + 1]);
            A -= Bs * h[j];
            if (A >= tkeo(i)) {
                length = j == i - 1 ? firstLayer(i) : length - (A - tkeo(i)) / Bs;
                break;
            }
            length += h[j];
        }
        ld(i) = length;
    }
    // Geometric mean, so the shorter way weighs more than in a plain average: 4 and 1 give 2. At i
    // = 1 there is no layer for the downward search, ld is 0, and the lower bound in
    // FinishAlgebraicLengthScale sets L.
    for (int i = 1; i <= nlev - 1; ++i) L(i) = std::sqrt(lu(i) * ld(i));
    FinishAlgebraicLengthScale(closure, nlev, BottomRoughness, SurfaceRoughness, NN);
}

// ===========================================================================
// Length-scale transport equations.

void DissipationEquation(GOTMClosure& closure, int nlev, double TimeStep, double BottomRoughness,
                         double SurfaceRoughness, double SurfaceFrictionVelocity, double BottomFrictionVelocity,
                         ConstColumn LayerThickness, ConstColumn NN, ConstColumn P, ConstColumn B) {
    const GOTMParameters& p = *closure.Parameters;
    const ColumnVariables& v = closure.Variables;
    const Array1DView<double>& k = v.tke;
    const Array1DView<double>& eps = v.eps;
    const Array1DView<double>& L = v.L;
    const Array1D<double>& tkeo = closure.tkeo;
    TridiagonalArrays& t = closure.Tridiagonal;
    ColumnWork& w = closure.Work;
    ConstColumn h = LayerThickness;
    const double dt = TimeStep;
    const double kappa = p.KAPPA;
    const double z0b = BottomRoughness;
    const double z0s = SurfaceRoughness;
    const double us = SurfaceFrictionVelocity;
    const double ub = BottomFrictionVelocity;
    const double DF = p.DissipationFactor;

    // Cleared for each interior row because the row assembly adds flux everywhere, while the flux
    // boundary below fills just the wall rows.
    for (int i = 1; i <= nlev - 1; ++i) w.flux(i) = 0;
    if (p.CRAIG_BANNER) {
        w.sig(nlev) = p.SigmaEpsWave;
        w.sig(0) = p.SigmaEps;
        for (int i = 1; i <= nlev - 1; ++i) {
            // Blends the two Schmidt numbers by how far production covers dissipation: full
            // balance gives SigmaEps, no production gives SigmaEpsWave, and half gives their mean.
            const double r = std::min(1.0, (P[i] + B[i]) / eps(i));
            w.sig(i) = r * p.SigmaEps + (1.0 - r) * p.SigmaEpsWave;
        }
    } else {
        for (int i = 0; i <= nlev; ++i) w.sig(i) = p.SigmaEps;
    }
    for (int i = 1; i <= nlev; ++i) w.avh(i) = 0.5 * (v.num(i) / w.sig(i) + v.num(i - 1) / w.sig(i - 1));
    if (p.FLUX_BDY) {
        const double zb = 0.5 * h[1] + z0b;
        // The slope of DF * k^1.5 / (kappa * z) at the middle of the first layer, times its
        // diffusivity. It reads avh(1), so it must come before that value is cleared for the
        // solve.
        w.flux(1) = DF * w.avh(1) * std::pow(tkeo(1), 1.5) / (kappa * zb * zb);
        const int top = nlev - 1;
        const double zs = 0.5 * h[nlev] + z0s;
        const double Dk = DF * closure.cmue1(top) * std::sqrt(tkeo(top)) * kappa * zs / w.sig(top);
        double energy = std::pow(tkeo(top), 1.5);
        // Breaking waves add their own energy near the surface, so the dissipation flux must grow
        // with it.
        if (p.CRAIG_BANNER) energy += 1.5 * p.SIG_K * p.CW * us * us * us / (kappa * closure.cmue1(top));
        w.flux(top) = Dk * energy / (kappa * zs * zs);
        w.avh(1) = 0;
        w.avh(nlev) = 0;
    } else {
        w.avh(1) = 2.0 * ub * ub * ub * ub / (p.SigmaEps * (eps(0) + eps(1)));
        w.avh(nlev) = 2.0 * us * us * us * us / (p.SigmaEps * (eps(nlev) + eps(nlev - 1)));
    }
    for (int i = 1; i <= nlev - 1; ++i) {
        // Buoyancy that feeds turbulence and buoyancy that drains it carry different weights in
        // this equation.
        const double ce3 = B[i] > 0 ? p.CE3PLUS : p.CE3MINUS;
        const double prod = p.CE1 * eps(i) / tkeo(i) * P[i];
        const double buoy = ce3 * eps(i) / tkeo(i) * B[i];
        const double diss = p.CE2 * eps(i) * eps(i) / tkeo(i);
        // All three terms use the old eps and tkeo, so they belong to the same time level. The new
        // tke enters later, in the wall values and in L.
        SplitSources(prod, buoy, diss, w.Qsour(i), w.Lsour(i));
        t.au(i) = LowerCoefficient(dt, w.avh, h, i);
        t.cu(i) = UpperCoefficient(dt, w.avh, h, i);
        t.bu(i) = 1.0 - t.au(i) - t.cu(i) + dt * w.Lsour(i) / eps(i);
        // The flux is spread over the distance between the two layer centres, the same control
        // height the diffusion coefficients use.
        t.du(i) = (1.0 + dt * w.Qsour(i) / eps(i)) * eps(i) + dt * w.flux(i) / (0.5 * (h[i] + h[i + 1]));
    }
    if (p.FLUX_BDY) {
        SolveTridiagonal(closure, nlev, 1, nlev - 1, eps);
        // Wall dissipation for a length of kappa times the roughness, from the new energy; the
        // roughness must not be zero.
        eps(0) = DF * std::pow(k(0), 1.5) / (kappa * z0b);
        eps(nlev) = DF * std::pow(k(nlev), 1.5) / (kappa * z0s);
    } else {
        t.cu(1) = 0;
        t.bu(1) = 1;
        // Interface 1 lies h[1] above the bottom, so its length is kappa * (z0b + h[1]); the
        // surface row mirrors this with h[nlev].
        t.du(1) = DF * std::pow(k(1), 1.5) / (kappa * (z0b + h[1]));
        t.bu(nlev - 1) = 1;
        t.au(nlev - 1) = 0;
        t.du(nlev - 1) = DF * std::pow(k(nlev - 1), 1.5) / (kappa * (z0s + h[nlev]));
        SolveTridiagonal(closure, nlev, 1, nlev - 1, eps);
    }
    for (int i = 0; i <= nlev; ++i) {
        // The length limit expressed as a lower bound on eps. Where DissipationFactor equals CM0
        // cubed, it corresponds to L <= sqrt(2 * GALP * GALP * k / NN), as in
        // LimitLengthAndDissipation.
        const double bound = p.LENGTH_LIM && NN[i] > 0 ? Cube(p.CM0) * k(i) * std::sqrt(NN[i]) / (Sqrt2 * p.GALP)
                                                        : p.EPS_MIN;
        eps(i) = std::max(eps(i), bound);
        // Here eps is the solved quantity and L follows from it, the reverse of the algebraic
        // methods, so eps must be bounded first.
        L(i) = DF * std::sqrt(Cube(k(i))) / eps(i);
        L(i) = std::max(L(i), p.L_MIN);
    }
}

void LengthScaleEquation(GOTMClosure& closure, int nlev, double TimeStep, double BottomRoughness,
                         double SurfaceRoughness, double Depth, ConstColumn LayerThickness, ConstColumn NN,
                         ConstColumn P, ConstColumn B, Array1DView<const double> numtke) {
    const GOTMParameters& p = *closure.Parameters;
    const ColumnVariables& v = closure.Variables;
    const Array1DView<double>& k = v.tke;
    const Array1DView<double>& L = v.L;
    TridiagonalArrays& t = closure.Tridiagonal;
    ColumnWork& w = closure.Work;
    ConstColumn h = LayerThickness;
    const double dt = TimeStep;
    const double kappa = p.KAPPA;
    const double z0b = BottomRoughness;
    const double z0s = SurfaceRoughness;

    for (int i = 1; i <= nlev - 1; ++i) {
        // The solved quantity is 2 * k * L, started from the old energy and old length. The next
        // line takes (2k)^1.5 from the new energy: k = 0.02 gives 0.008.
        w.q2l(i) = 2.0 * closure.tkeo(i) * L(i);
        w.q3(i) = std::sqrt(8.0 * Cube(k(i)));
    }
    // Only the diffusivities of the interior rows are needed.
    for (int i = 2; i <= nlev - 1; ++i) w.avh(i) = 0.5 * (numtke(i - 1) + numtke(i));
    double db = 0;
    for (int i = 1; i <= nlev - 1; ++i) {
        db += h[i];
        const double ds = Depth - db;
        switch (p.MY_LENGTH) {
            case 1: w.Lz(i) = kappa * (ds + z0s) * (db + z0b) / (ds + z0s + db + z0b); break;
            case 2: w.Lz(i) = kappa * std::min(db + z0b, ds + z0s); break;
            case 3: w.Lz(i) = kappa * (ds + z0s); break;
            // The reader refuses other codes with this method: no wall function.
            default: w.Lz(i) = std::numeric_limits<double>::infinity(); break;
        }
        const double prod = p.E1 * L(i) * P[i];
        const double buoy = p.E3 * L(i) * B[i];
        const double ratio = L(i) / w.Lz(i);
        // The wall term strengthens the sink as L nears or passes Lz: with E2 = 1.33 and L = Lz it
        // is 2.33 times larger. An infinite Lz makes the ratio 0 and leaves the factor at 1.
        const double diss = (w.q3(i) / p.B1) * (1.0 + p.E2 * ratio * ratio);
        SplitSources(prod, buoy, diss, w.Qsour(i), w.Lsour(i));
    }
    // Rows 1 and nlev - 1 are left out because they receive fixed values below; that is also why
    // the wall layers need no avh.
    for (int i = 2; i <= nlev - 2; ++i) {
        t.au(i) = LowerCoefficient(dt, w.avh, h, i);
        t.cu(i) = UpperCoefficient(dt, w.avh, h, i);
        t.bu(i) = 1.0 - t.au(i) - t.cu(i) + dt * w.Lsour(i) / w.q2l(i);
        t.du(i) = (1.0 + dt * w.Qsour(i) / w.q2l(i)) * w.q2l(i);
    }
    t.cu(1) = 0;
    t.bu(1) = 1;
    // Wall rows fix 2 * k * L with L equal to kappa times the distance to the wall, roughness
    // included.
    t.du(1) = 2.0 * k(1) * kappa * (z0b + h[1]);
    t.bu(nlev - 1) = 1;
    t.au(nlev - 1) = 0;
    t.du(nlev - 1) = 2.0 * k(nlev - 1) * kappa * (z0s + h[nlev]);
    SolveTridiagonal(closure, nlev, 1, nlev - 1, w.q2l);
    for (int i = 1; i <= nlev - 1; ++i) {
        // Divides by the new energy, so L fits the tke of this step, before the limits and eps are
        // applied. The values at interfaces 0 and nlev are not written here.
        L(i) = w.q2l(i) / (2.0 * k(i));
        LimitLengthAndDissipation(p, v, i, NN[i]);
    }
}

}  // namespace ModuleGOTM
