#include "foundation/NumericTools.h"

#include "foundation/Runtime.h"

#include <cmath>
#include <cstddef>
#include <tuple>

namespace ModuleNumericTools {
namespace {

// One line of a solver: the first row's element and the step between rows.
template <class T>
struct LineRef {
    T* First;
    std::ptrdiff_t Step;
};

struct Line {
    LineRef<const float> D;
    LineRef<const double> E;
    LineRef<const float> F;
    LineRef<const float> TI;
    LineRef<float> X;
};

// Thomas sweep over n rows of M independent lines at once (the lines are
// interleaved only to overlap their dependency chains; each line's arithmetic is
// that of a line solved alone). G[m] and W[m] point at the first row of line m's
// work vectors. The back substitution reads the 4-byte value just stored.
template <int M>
inline void SolveLines(const Line* lines, double* const* G, double* const* W, int n) {
    const float* d[M];
    const double* e[M];
    const float* f[M];
    const float* ti[M];
    for (int m = 0; m < M; ++m) {
        d[m] = lines[m].D.First;
        e[m] = lines[m].E.First;
        f[m] = lines[m].F.First;
        ti[m] = lines[m].TI.First;
        W[m][0] = -static_cast<double>(*f[m]) / *e[m];
        G[m][0] = static_cast<double>(*ti[m]) / *e[m];
    }
    for (int k = 1; k < n; ++k) {
        for (int m = 0; m < M; ++m) {
            d[m] += lines[m].D.Step;
            e[m] += lines[m].E.Step;
            f[m] += lines[m].F.Step;
            ti[m] += lines[m].TI.Step;
            const double dk = *d[m];
            const double p = *e[m] + dk * W[m][k - 1];
            W[m][k] = -static_cast<double>(*f[m]) / p;
            G[m][k] = (static_cast<double>(*ti[m]) - dk * G[m][k - 1]) / p;
        }
    }
    float* x[M];
    for (int m = 0; m < M; ++m) {
        x[m] = lines[m].X.First + lines[m].X.Step * (n - 1);
        *x[m] = static_cast<float>(G[m][n - 1]);
    }
    for (int k = n - 2; k >= 0; --k) {
        for (int m = 0; m < M; ++m) {
            const float next = *x[m];
            x[m] -= lines[m].X.Step;
            *x[m] = static_cast<float>(W[m][k] * static_cast<double>(next) + G[m][k]);
        }
    }
}

// Solves count lines of n rows each; lineAt(index) gives line index. The
// caller's work vectors g, w serve the last line of every group, so at the end
// they hold the sweep of the very last line. Lines short enough are solved in
// groups, the other members' sweeps going to fixed scratch space on the stack.
template <class LineAt>
void SolveAll(long count, int n, double* g, double* w, LineAt lineAt) {
    constexpr int Group = 4;
    constexpr int ScratchRows = 512;
    long index = 0;
    if (n <= ScratchRows) {
        double scratch[Group - 1][2][ScratchRows];
        double* G[Group];
        double* W[Group];
        for (int m = 0; m < Group - 1; ++m) {
            G[m] = scratch[m][0];
            W[m] = scratch[m][1];
        }
        G[Group - 1] = g;
        W[Group - 1] = w;
        Line lines[Group];
        for (; index + Group <= count; index += Group) {
            for (int m = 0; m < Group; ++m) lines[m] = lineAt(index + m);
            SolveLines<Group>(lines, G, W, n);
        }
    }
    for (; index < count; ++index) {
        const Line line = lineAt(index);
        SolveLines<1>(&line, &g, &w, n);
    }
}

// Row step of a 2-D array along (di, dj).
template <class T>
std::ptrdiff_t Step2D(const Array2DView<T>& a, int di, int dj) {
    return static_cast<std::ptrdiff_t>(di) + static_cast<std::ptrdiff_t>(dj) * a.Extent(1);
}

template <class T>
std::ptrdiff_t Step3D(const Array3DView<T>& a, int di, int dj, int dk) {
    const std::ptrdiff_t ni = a.Extent(1);
    const std::ptrdiff_t nj = a.Extent(2);
    return static_cast<std::ptrdiff_t>(di) + dj * ni + dk * ni * nj;
}

// The line of a 2-D array from cell (i, j), n rows along (di, dj). Taking the
// last row's address checks it in builds with bound checks.
template <class T>
LineRef<T> Line2D(const Array2DView<T>& a, int i, int j, int di, int dj, int n) {
    (void)&a(i + di * (n - 1), j + dj * (n - 1));
    return {&a(i, j), Step2D(a, di, dj)};
}

template <class T>
LineRef<T> Line3D(const Array3DView<T>& a, int i, int j, int k, int di, int dj, int dk, int n) {
    (void)&a(i + di * (n - 1), j + dj * (n - 1), k + dk * (n - 1));
    return {&a(i, j, k), Step3D(a, di, dj, dk)};
}

double* WorkRow(const Array1DView<double>& v, int lb, int n) {
    (void)&v(lb + n - 1);
    return &v(lb);
}

// Whether an array holds the cells of the given corners of a box (every cell a
// solver touches lies in the box these corners span).
template <class View, class... Corner>
bool HoldsCorners(const View& a, const Corner&... corner) {
    return a.Data() != nullptr && (std::apply([&](auto... idx) { return a.Contains(idx...); }, corner) && ...);
}

// A solver stops rather than reach outside the arrays it was given.
template <class... Corner>
void RequireCells(const char* stopText, const auto& D, const auto& E, const auto& F, const auto& TI,
                  const auto& Result, const Array1DView<double>& VECG, const Array1DView<double>& VECW, int lb,
                  int ub, const Corner&... corner) {
    const bool ok = HoldsCorners(D, corner...) && HoldsCorners(E, corner...) && HoldsCorners(F, corner...) &&
                    HoldsCorners(TI, corner...) && HoldsCorners(Result, corner...) &&
                    HoldsCorners(VECG, std::tuple(lb), std::tuple(ub)) &&
                    HoldsCorners(VECW, std::tuple(lb), std::tuple(ub));
    if (!ok) tidra::Stop(stopText);
}

}  // namespace

void SolveTridiagonal2D(int OuterLB, int OuterUB, int LB, int UB, int di, int dj,
                        Array2DView<const float> D, Array2DView<const double> E, Array2DView<const float> F,
                        Array2DView<const float> TI, Array2DView<float> Result,
                        Array1DView<double> VECG, Array1DView<double> VECW) {
    const int n = UB - LB + 2;  // rows LB .. UB + 1
    if (n <= 0 || OuterUB < OuterLB) return;
    auto cell = [&](int k, int c) { return std::tuple(di * k + dj * c, dj * k + di * c); };
    RequireCells("SolveTridiagonal2D - ModuleNumericTools - ERR01", D, E, F, TI, Result, VECG, VECW, LB, UB + 1,
                 cell(LB, OuterLB), cell(LB, OuterUB), cell(UB + 1, OuterLB), cell(UB + 1, OuterUB));
    double* g = WorkRow(VECG, LB, n);
    double* w = WorkRow(VECW, LB, n);
    const long count = static_cast<long>(OuterUB) - OuterLB + 1;
    SolveAll(count, n, g, w, [&](long index) {
        const int c = OuterLB + static_cast<int>(index);
        const int i = di * LB + dj * c;
        const int j = dj * LB + di * c;
        return Line{Line2D(D, i, j, di, dj, n), Line2D(E, i, j, di, dj, n), Line2D(F, i, j, di, dj, n),
                    Line2D(TI, i, j, di, dj, n), Line2D(Result, i, j, di, dj, n)};
    });
}

void SolveTridiagonal3DHorizontal(int OuterLB, int OuterUB, int LB, int UB, int KLB, int KUB, int di, int dj,
                                  Array3DView<const float> D, Array3DView<const double> E,
                                  Array3DView<const float> F, Array3DView<const float> TI,
                                  Array3DView<float> Result, Array1DView<double> VECG,
                                  Array1DView<double> VECW) {
    const int n = UB - LB + 2;
    if (n <= 0 || OuterUB < OuterLB || KUB < KLB) return;
    auto cell = [&](int k, int c, int layer) { return std::tuple(di * k + dj * c, dj * k + di * c, layer); };
    RequireCells("SolveTridiagonal3DHorizontal - ModuleNumericTools - ERR01", D, E, F, TI, Result, VECG, VECW, LB,
                 UB + 1, cell(LB, OuterLB, KLB), cell(LB, OuterUB, KLB), cell(UB + 1, OuterLB, KLB),
                 cell(UB + 1, OuterUB, KLB), cell(LB, OuterLB, KUB), cell(LB, OuterUB, KUB),
                 cell(UB + 1, OuterLB, KUB), cell(UB + 1, OuterUB, KUB));
    double* g = WorkRow(VECG, LB, n);
    double* w = WorkRow(VECW, LB, n);
    const long perLayer = static_cast<long>(OuterUB) - OuterLB + 1;
    const long count = perLayer * (static_cast<long>(KUB) - KLB + 1);
    SolveAll(count, n, g, w, [&](long index) {
        const int k = KLB + static_cast<int>(index / perLayer);
        const int c = OuterLB + static_cast<int>(index % perLayer);
        const int i = di * LB + dj * c;
        const int j = dj * LB + di * c;
        return Line{Line3D(D, i, j, k, di, dj, 0, n), Line3D(E, i, j, k, di, dj, 0, n),
                    Line3D(F, i, j, k, di, dj, 0, n), Line3D(TI, i, j, k, di, dj, 0, n),
                    Line3D(Result, i, j, k, di, dj, 0, n)};
    });
}

void SolveTridiagonal3DVertical(int ILB, int IUB, int JLB, int JUB, int KLB, int KUB,
                                Array3DView<const float> D, Array3DView<const double> E,
                                Array3DView<const float> F, Array3DView<const float> TI,
                                Array3DView<float> Result, Array1DView<double> VECG,
                                Array1DView<double> VECW) {
    const int n = KUB - KLB + 2;
    if (n <= 0 || IUB < ILB || JUB < JLB) return;
    RequireCells("SolveTridiagonal3DVertical - ModuleNumericTools - ERR01", D, E, F, TI, Result, VECG, VECW, KLB,
                 KUB + 1, std::tuple(ILB, JLB, KLB), std::tuple(IUB, JUB, KUB + 1));
    double* g = WorkRow(VECG, KLB, n);
    double* w = WorkRow(VECW, KLB, n);
    const long perRow = static_cast<long>(IUB) - ILB + 1;
    const long count = perRow * (static_cast<long>(JUB) - JLB + 1);
    SolveAll(count, n, g, w, [&](long index) {
        const int j = JLB + static_cast<int>(index / perRow);
        const int i = ILB + static_cast<int>(index % perRow);
        return Line{Line3D(D, i, j, KLB, 0, 0, 1, n), Line3D(E, i, j, KLB, 0, 0, 1, n),
                    Line3D(F, i, j, KLB, 0, 0, 1, n), Line3D(TI, i, j, KLB, 0, 0, 1, n),
                    Line3D(Result, i, j, KLB, 0, 0, 1, n)};
    });
}

void ComputeRadiationBoundaryValue(Array3DView<float> Field, Array3DView<float> OldField,
                                   const tidra::Array3D<float>* Reference, Array3DView<const int> Mask,
                                   int ILB, int IUB, int JLB, int JUB, int di, int dj, int I, int J, int K,
                                   bool UpperSide, float MaxSpeed, float DT, const float* InflowTime,
                                   const float* OutflowTime, const float* AddedSpeed, float Celerity,
                                   float NormalFactor, float TangentialFactor, const bool* PrescribedCelerity,
                                   const bool* NormalOnly, const bool* OldLevelScheme, float* NormalSpeedOut,
                                   float* TangentialSpeedOut, float* NewValueOut) {
    const int s = UpperSide ? -1 : 1;
    const int ni = s * di, nj = s * dj;  // step into the interior
    const int ti = dj, tj = di;          // step along the boundary
    const int p1i = I + ni, p1j = J + nj;
    const int p2i = I + 2 * ni, p2j = J + 2 * nj;
    const int p3i = I + 3 * ni, p3j = J + 3 * nj;

    // The boundary cell and the interior cells read must lie inside the fields (a
    // boundary too close to the far side leaves nothing to radiate from).
    auto requireInterior = [&](int i, int j) {
        if (!Field.Data() || !OldField.Data() || !Field.Contains(i, j, K) || !OldField.Contains(i, j, K))
            tidra::Stop("ComputeRadiationBoundaryValue - ModuleNumericTools - ERR01");
    };

    requireInterior(I, J);

    // A reference field must hold the boundary cell.
    if (Reference && (!Reference->Data() || !Reference->Contains(I, J, K)))
        tidra::Stop("ComputeRadiationBoundaryValue - ModuleNumericTools - ERR02");

    // A cell outside the mask array is not usable, nor one whose stencil cells
    // (at P1 and beside the boundary cell) the old field does not hold.
    auto maskAt = [&](int i, int j) {
        return Mask.Data() && Mask.Contains(i, j, K) && Mask(i, j, K) != 0 && OldField.Contains(i, j, K) &&
               OldField.Contains(i - ni, j - nj, K);
    };
    const bool plus = p1i + 3 * ti <= IUB && p1j + 3 * tj <= JUB && maskAt(p1i + ti, p1j + tj) &&
                      maskAt(p1i + 2 * ti, p1j + 2 * tj) && maskAt(p1i + 3 * ti, p1j + 3 * tj);
    const bool minus = p1i - 3 * ti >= ILB && p1j - 3 * tj >= JLB && maskAt(p1i - ti, p1j - tj) &&
                       maskAt(p1i - 2 * ti, p1j - 2 * tj) && maskAt(p1i - 3 * ti, p1j - 3 * tj);

    double u1 = 0, u2 = 0, u3 = 0, l1 = 0, l2 = 0, l3 = 0;
    if (plus) {
        u1 = OldField(I + ti, J + tj, K);
        u2 = OldField(I + 2 * ti, J + 2 * tj, K);
        u3 = OldField(I + 3 * ti, J + 3 * tj, K);
    }
    if (minus) {
        l1 = OldField(I - ti, J - tj, K);
        l2 = OldField(I - 2 * ti, J - 2 * tj, K);
        l3 = OldField(I - 3 * ti, J - 3 * tj, K);
    }
    const double bOld = OldField(I, J, K);
    const bool oldLevel = OldLevelScheme && *OldLevelScheme;

    double cn = 0, ct = 0;
    if (PrescribedCelerity && *PrescribedCelerity) {
        cn = static_cast<double>(Celerity) * NormalFactor;
        ct = static_cast<double>(Celerity) * TangentialFactor;
    } else {
        requireInterior(p2i, p2j);
        const double gt = static_cast<double>(Field(p1i, p1j, K)) - OldField(p1i, p1j, K);
        const double gn = static_cast<double>(Field(p1i, p1j, K)) - Field(p2i, p2j, K);
        // The tangential difference of the old field across P1; a neighbour
        // outside the array counts as no difference.
        double across = 0;
        if (OldField.Contains(p1i + ti, p1j + tj, K) && OldField.Contains(p1i - ti, p1j - tj, K))
            across = static_cast<double>(OldField(p1i + ti, p1j + tj, K)) - OldField(p1i - ti, p1j - tj, K);
        double gs = 0;
        if (across * gt <= 0) {
            if (plus) gs = static_cast<double>(OldField(p1i + ti, p1j + tj, K)) - OldField(p1i, p1j, K);
        } else {
            if (minus) gs = static_cast<double>(OldField(p1i, p1j, K)) - OldField(p1i - ti, p1j - tj, K);
        }
        const double d = gn * gn + gs * gs;
        if (d > 0) {
            cn = -gt * gn / d;
            ct = -gt * gs / d;
            const double limit = MaxSpeed;
            if (std::fabs(cn) > limit) cn = std::copysign(limit, cn);
            if (std::fabs(ct) > limit) ct = std::copysign(limit, ct);
        }
    }
    if (AddedSpeed) cn += *AddedSpeed;

    const double tin = InflowTime ? static_cast<double>(*InflowTime) : static_cast<double>(2.592e7f);
    const double tout = OutflowTime ? static_cast<double>(*OutflowTime) : static_cast<double>(2.592e7f);

    constexpr double w77 = 77.0 / 128.0, w33 = 33.0 / 128.0, w7 = 7.0 / 128.0, w51 = 51.0 / 128.0;
    double c = 0, t = 0, a = 0;
    if (cn <= 0) {
        ct = 0;
        t = tin;
    } else {
        c = 4 * cn;
        t = tout;
        requireInterior(p3i, p3j);
        double sum;
        if (oldLevel)
            sum = w77 * OldField(p1i, p1j, K) - w33 * OldField(p2i, p2j, K) + w7 * OldField(p3i, p3j, K) +
                  w77 * bOld;
        else
            sum = w77 * Field(p1i, p1j, K) - w33 * Field(p2i, p2j, K) + w7 * Field(p3i, p3j, K);
        a = c * sum;
    }
    if (!(NormalOnly && *NormalOnly)) {
        if (minus && ct >= 0)
            a -= 4 * ct * (bOld - (w77 * bOld + w77 * l1 - w33 * l2 + w7 * l3));
        else if (plus && ct < 0)
            a -= 4 * ct * ((w77 * bOld + w77 * u1 - w33 * u2 + w7 * u3) - bOld);
    }

    const double v = Field(I, J, K);
    const double r = Reference ? static_cast<double>((*Reference)(I, J, K)) : 0.0;
    OldField(I, J, K) = static_cast<float>(v);
    const double dt = DT;
    double value;
    if (oldLevel)
        value = v + a - (dt / t + c) * v + dt * r / t;
    else
        value = (v + a + dt * r / t) / (1 + w51 * c + dt / t);
    Field(I, J, K) = static_cast<float>(value);

    if (NormalSpeedOut) *NormalSpeedOut = static_cast<float>(c);
    if (TangentialSpeedOut) *TangentialSpeedOut = static_cast<float>(ct);
    if (NewValueOut) *NewValueOut = static_cast<float>(value);
}

float OxygenSaturation(float Temperature, float Salinity) {
    const double tk = static_cast<double>(Temperature) + 273.15f;
    const double cl = static_cast<double>(Salinity) / 1.80655f;
    const double exponent = -139.34411f + 1.575701e5f / tk - 6.642308e7f / (tk * tk) +
                            1.2438e10f / (tk * tk * tk) - 8.621949e11f / (tk * tk * tk * tk) -
                            cl * (0.031929f - 19.428f / tk + 3867.3f / (tk * tk));
    return static_cast<float>(std::exp(exponent));
}

void RotateVector(float X0, float Y0, float Angle, float& X, float& Y) {
    if (Angle == 0.0f) {
        X = X + X0;
        Y = Y + Y0;
        return;
    }
    const double a = static_cast<double>(Angle) * 3.1415926536 / 180.0;
    const double x = X, y = Y;
    const double xr = X0 + x * std::cos(a) - y * std::sin(a);
    const double yr = Y0 + x * std::sin(a) + y * std::cos(a);
    X = static_cast<float>(xr);
    Y = static_cast<float>(yr);
}

}  // namespace ModuleNumericTools
