/*
 * Tests the tridiagonal line solvers, the radiation boundary value, the oxygen saturation and the
 * vector rotation. Solver results are held against two yardsticks: a dense elimination, within a
 * tolerance, and the sweeps in namespace reference, bit for bit. A solver call takes a range of
 * lines, then the rows LB to UB + 1 of a line, and leaves the last line's forward sweep in the two
 * work vectors, which several tests read back. The radiation tests set up a small field and its
 * old level, then compare the boundary value and speeds with fractions worked by hand.
 */
#include "foundation/NumericTools.h"
#include "support/TestSupport.h"

#include <cmath>
#include <cstddef>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace ModuleNumericTools;
using tidra::Array1D;
using tidra::Array2D;
using tidra::Array3D;

// The solvers' sweeps as they stood before lines were advanced side by side,
// kept verbatim (less the bound checks) as the reference that the solvers must
// match bit for bit: results and the final work vectors.
namespace reference {

// A strided walk through an array it does not own: row r of the line is First[r * Step], with Step
// counted in elements, not bytes. The array must outlive it.
template <class T>
struct LineRef {
    T* First;
    std::ptrdiff_t Step;
};

// One system, row by row: D x(k-1) + E x(k) + F x(k+1) = TI, solved into X. Each array has its own
// step because the arrays may have different bounds, so the same direction can mean a different
// distance in memory.
struct Line {
    LineRef<const float> D;
    LineRef<const double> E;
    LineRef<const float> F;
    LineRef<const float> TI;
    LineRef<float> X;
};

// Solves M independent lines of n rows by elimination without pivoting: a forward sweep stores
// x(k) = W(k) x(k+1) + G(k), then a backward sweep puts the values in. It needs n >= 1, n entries
// behind each G[m] and W[m], and pivots that are not zero, which diagonal dominance ensures.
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
        // The first row has no row below it, so its D is never read: d[m] moves on one step before
        // it is first dereferenced.
        W[m][0] = -static_cast<double>(*f[m]) / *e[m];
        G[m][0] = static_cast<double>(*ti[m]) / *e[m];
    }
    // A row needs the row before it, so k must be the outer loop; the M lines do not depend on
    // each other and advance side by side inside it.
    for (int k = 1; k < n; ++k) {
        for (int m = 0; m < M; ++m) {
            d[m] += lines[m].D.Step;
            e[m] += lines[m].E.Step;
            f[m] += lines[m].F.Step;
            ti[m] += lines[m].TI.Step;
            const double dk = *d[m];
            // The pivot left after x(k-1) = W(k-1) x(k) + G(k-1) is put into row k. The arithmetic
            // is in double although D, F and TI are float; doing part of it in float would change
            // the result bits.
            const double p = *e[m] + dk * W[m][k - 1];
            W[m][k] = -static_cast<double>(*f[m]) / p;
            G[m][k] = (static_cast<double>(*ti[m]) - dk * G[m][k - 1]) / p;
        }
    }
    // The last row has no row above it, so x = G there. Its F went into W[m][n - 1], which the
    // backward sweep does not read.
    float* x[M];
    for (int m = 0; m < M; ++m) {
        x[m] = lines[m].X.First + lines[m].X.Step * (n - 1);
        *x[m] = static_cast<float>(G[m][n - 1]);
    }
    for (int k = n - 2; k >= 0; --k) {
        for (int m = 0; m < M; ++m) {
            // The value above is taken back as the float already stored, not as the double it was
            // rounded from. That rounding feeds into the rows below, so keeping a double here
            // would give other bits. It must be read before the pointer steps down.
            const float next = *x[m];
            x[m] -= lines[m].X.Step;
            *x[m] = static_cast<float>(W[m][k] * static_cast<double>(next) + G[m][k]);
        }
    }
}

template <class LineAt>
void SolveAll(long count, int n, double* g, double* w, LineAt lineAt) {
    constexpr int Group = 4;
    // Bounds the stack space: 3 lines x 2 vectors x 512 doubles are 24 KiB. Lines with more rows
    // skip the groups and go one by one through the caller's vectors, which are as long as the
    // line.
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
        // The last slot of a group works directly in the caller's vectors, so they hold the
        // group's last line without a copy. The three slots before it use the scratch space.
        G[Group - 1] = g;
        W[Group - 1] = w;
        Line lines[Group];
        for (; index + Group <= count; index += Group) {
            for (int m = 0; m < Group; ++m) lines[m] = lineAt(index + m);
            SolveLines<Group>(lines, G, W, n);
        }
    }
    // Takes over where the groups stopped: the remainder of the count, or the whole count from 0
    // when the lines were too long for the scratch space.
    for (; index < count; ++index) {
        const Line line = lineAt(index);
        SolveLines<1>(&line, &g, &w, n);
    }
}

// Distance in elements between neighbouring rows, with the first index running fastest. In a field
// of 10 cells along I, direction (1, 0) steps by 1 and (0, 1) by 10.
template <class T>
std::ptrdiff_t Step2D(const tidra::Array2DView<T>& a, int di, int dj) {
    return static_cast<std::ptrdiff_t>(di) + static_cast<std::ptrdiff_t>(dj) * a.Extent(1);
}

template <class T>
std::ptrdiff_t Step3D(const tidra::Array3DView<T>& a, int di, int dj, int dk) {
    const std::ptrdiff_t ni = a.Extent(1);
    const std::ptrdiff_t nj = a.Extent(2);
    return static_cast<std::ptrdiff_t>(di) + dj * ni + dk * ni * nj;
}

// Points at the line's first cell and pairs it with the step. The last argument, the row count, is
// ignored here; the indices have to fit the array already.
template <class T>
LineRef<T> Line2D(const tidra::Array2DView<T>& a, int i, int j, int di, int dj, int) {
    return {&a(i, j), Step2D(a, di, dj)};
}

template <class T>
LineRef<T> Line3D(const tidra::Array3DView<T>& a, int i, int j, int k, int di, int dj, int dk, int) {
    return {&a(i, j, k), Step3D(a, di, dj, dk)};
}

// Solves one line for each outer index from OuterLB to OuterUB. The direction must be (1, 0),
// lines along I, or (0, 1), lines along J, since the index arithmetic uses di and dj as switches.
void SolveTridiagonal2D(int OuterLB, int OuterUB, int LB, int UB, int di, int dj,
                        tidra::Array2DView<const float> D, tidra::Array2DView<const double> E,
                        tidra::Array2DView<const float> F, tidra::Array2DView<const float> TI,
                        tidra::Array2DView<float> Result, tidra::Array1DView<double> VECG,
                        tidra::Array1DView<double> VECW) {
    // A line covers the rows LB to UB + 1, so UB = LB - 1 still leaves one row. Fewer than that,
    // or no lines, must return before VECG(LB) is touched, as LB may then lie outside the work
    // vectors.
    const int n = UB - LB + 2;
    if (n <= 0 || OuterUB < OuterLB) return;
    double* g = &VECG(LB);
    double* w = &VECW(LB);
    const long count = static_cast<long>(OuterUB) - OuterLB + 1;
    SolveAll(count, n, g, w, [&](long index) {
        const int c = OuterLB + static_cast<int>(index);
        // With (1, 0) this gives i = LB and j = c; with (0, 1) it gives i = c and j = LB. The line
        // then grows from that cell in its own direction.
        const int i = di * LB + dj * c;
        const int j = dj * LB + di * c;
        return Line{Line2D(D, i, j, di, dj, n), Line2D(E, i, j, di, dj, n), Line2D(F, i, j, di, dj, n),
                    Line2D(TI, i, j, di, dj, n), Line2D(Result, i, j, di, dj, n)};
    });
}

// The 2-D solve repeated for the layers KLB to KUB. The lines are numbered through the layers as
// one sequence, so a group of four may span two layers, and the work vectors end with the last
// line of layer KUB.
void SolveTridiagonal3DHorizontal(int OuterLB, int OuterUB, int LB, int UB, int KLB, int KUB, int di, int dj,
                                  tidra::Array3DView<const float> D, tidra::Array3DView<const double> E,
                                  tidra::Array3DView<const float> F, tidra::Array3DView<const float> TI,
                                  tidra::Array3DView<float> Result, tidra::Array1DView<double> VECG,
                                  tidra::Array1DView<double> VECW) {
    const int n = UB - LB + 2;
    if (n <= 0 || OuterUB < OuterLB || KUB < KLB) return;
    double* g = &VECG(LB);
    double* w = &VECW(LB);
    const long perLayer = static_cast<long>(OuterUB) - OuterLB + 1;
    const long count = perLayer * (static_cast<long>(KUB) - KLB + 1);
    SolveAll(count, n, g, w, [&](long index) {
        // Splits the running number into layer and line. With outer indices 0 to 7 and layers from
        // -1, perLayer is 8, and index 17 gives k = -1 + 2 = 1 and c = 0 + 1 = 1.
        const int k = KLB + static_cast<int>(index / perLayer);
        const int c = OuterLB + static_cast<int>(index % perLayer);
        const int i = di * LB + dj * c;
        const int j = dj * LB + di * c;
        return Line{Line3D(D, i, j, k, di, dj, 0, n), Line3D(E, i, j, k, di, dj, 0, n),
                    Line3D(F, i, j, k, di, dj, 0, n), Line3D(TI, i, j, k, di, dj, 0, n),
                    Line3D(Result, i, j, k, di, dj, 0, n)};
    });
}

// Lines run upwards here, over the rows KLB to KUB + 1, one for each (i, j). Unlike in the
// horizontal solve, KUB is the row bound, so the layer KUB + 1 must exist in the arrays.
void SolveTridiagonal3DVertical(int ILB, int IUB, int JLB, int JUB, int KLB, int KUB,
                                tidra::Array3DView<const float> D, tidra::Array3DView<const double> E,
                                tidra::Array3DView<const float> F, tidra::Array3DView<const float> TI,
                                tidra::Array3DView<float> Result, tidra::Array1DView<double> VECG,
                                tidra::Array1DView<double> VECW) {
    const int n = KUB - KLB + 2;
    if (n <= 0 || IUB < ILB || JUB < JLB) return;
    double* g = &VECG(KLB);
    double* w = &VECW(KLB);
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

}  // namespace reference

inline namespace TIDRA_FILE_ID {

// Dense Gaussian elimination with partial pivoting, in double.
std::vector<double> DenseSolve(std::vector<std::vector<double>> a, std::vector<double> b) {
    const std::size_t n = b.size();
    for (std::size_t c = 0; c < n; ++c) {
        // Finds the largest entry left in column c and brings its row up, matrix and right side
        // together, so that the equations stay whole. A singular matrix would still divide by
        // zero; the dominant systems used here are not singular.
        std::size_t p = c;
        for (std::size_t r = c + 1; r < n; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        std::swap(a[c], a[p]);
        std::swap(b[c], b[p]);
        for (std::size_t r = c + 1; r < n; ++r) {
            const double f = a[r][c] / a[c][c];
            // The factor f was saved beforehand, because the first pass of this loop overwrites
            // a[r][c]. Columns left of c are already eliminated and need no update.
            for (std::size_t k = c; k < n; ++k) a[r][k] -= f * a[c][k];
            b[r] -= f * b[c];
        }
    }
    std::vector<double> x(n);
    // The test comes before the decrement takes effect in the body, so r runs from n - 1 down to 0
    // without the unsigned index wrapping, also for n = 0.
    for (std::size_t r = n; r-- > 0;) {
        double s = b[r];
        for (std::size_t k = r + 1; k < n; ++k) s -= a[r][k] * x[k];
        x[r] = s / a[r][r];
    }
    return x;
}

// Random diagonally dominant coefficients everywhere in the field.
template <class A4, class A8>
void FillSystem(std::mt19937& rng, A4& D, A8& E, A4& F, A4& TI) {
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    auto d = D.begin(), f = F.begin(), t = TI.begin();
    // The four iterators advance together and only E's end stops them, so the arrays must have the
    // same number of elements. As |D| + |F| is at most 2 and E at least 2.5, each row is dominant
    // by 0.5 or more.
    for (auto e = E.begin(); e != E.end(); ++e, ++d, ++f, ++t) {
        *d = u(rng);
        *f = u(rng);
        *t = 10.0f * u(rng);
        *e = 2.5 + std::fabs(u(rng));
    }
}

// Checks one line (cells given by a function of the row) against the dense solve.
template <class Cell>
void ExpectLineSolved(int L, int U, Cell cell, const char* what) {
    // As in the solvers, U is one less than the last row: the line has the rows L to U + 1.
    const int n = U - L + 2;
    std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
    std::vector<double> b(n);
    for (int r = 0; r < n; ++r) {
        auto [d, e, f, ti, x] = cell(L + r);
        (void)x;
        // D of the first row and F of the last would couple the line to cells outside it. They are
        // left out here although the field holds random values there, so a solver that let them
        // into its results would fail.
        if (r > 0) a[r][r - 1] = d;
        a[r][r] = e;
        if (r + 1 < n) a[r][r + 1] = f;
        b[r] = ti;
    }
    const auto expected = DenseSolve(a, b);
    for (int r = 0; r < n; ++r) {
        const double x = std::get<4>(cell(L + r));
        // The tolerance is absolute for small values and relative for large ones: an expected 3
        // allows 4e-5. It has to cover the solver's float results against a solution in double.
        EXPECT_NEAR(x, expected[r], 1e-5 * (1 + std::fabs(expected[r]))) << what << " row " << L + r;
    }
}

// Marks cells that must not be written. With TI up to 10 and a dominance of at least 0.5, a random
// system's solution stays within 20 in size, so a solved cell cannot take this value by chance. It
// is exact in float, so it can be compared with ==.
constexpr float Untouched = -777.0f;

TEST(ModuleNumericTools, Tridiagonal2DAlongIAndJ) {
    std::mt19937 rng(5);
    // I from -1 to 8, J from 2 to 9.
    Array2D<float> D(-1, 8, 2, 9), F(-1, 8, 2, 9), TI(-1, 8, 2, 9), X(-1, 8, 2, 9);
    Array2D<double> E(-1, 8, 2, 9);
    // The work vectors are indexed by row, not from 1, and may reach beyond the line; the rows
    // used here lie between 0 and 9.
    Array1D<double> G(-5, 20), W(-5, 20);
    FillSystem(rng, D, E, F, TI);

    // Along I: rows 0 .. 7 (L = 0, U = 6) for J = 3 .. 8.
    X.Fill(Untouched);
    SolveTridiagonal2D(3, 8, 0, 6, 1, 0, D, E, F, TI, X, G, W);
    for (int j = 3; j <= 8; ++j)
        ExpectLineSolved(0, 6, [&](int k) { return std::tuple(D(k, j), E(k, j), F(k, j), TI(k, j), X(k, j)); },
                         "along I");
    for (int j = 2; j <= 9; ++j)
        for (int i = -1; i <= 8; ++i) {
            // The frame around the solved block shows whether a wrong bound or step wrote outside
            // it. Row 7 counts as solved because it is U + 1.
            const bool solved = j >= 3 && j <= 8 && i >= 0 && i <= 7;
            if (!solved) {
                EXPECT_EQ(X(i, j), Untouched) << i << "," << j;
            }
        }
    // The work vectors keep the last line's sweep.
    EXPECT_EQ(static_cast<float>(G(7)), X(7, 8));

    // Along J: rows 2 .. 9 (L = 2, U = 8) for I = -1 .. 4.
    X.Fill(Untouched);
    SolveTridiagonal2D(-1, 4, 2, 8, 0, 1, D, E, F, TI, X, G, W);
    for (int i = -1; i <= 4; ++i)
        ExpectLineSolved(2, 8, [&](int k) { return std::tuple(D(i, k), E(i, k), F(i, k), TI(i, k), X(i, k)); },
                         "along J");
    // I = 5 is one past the last outer index, while J = 5 lies well within the rows.
    EXPECT_EQ(X(5, 5), Untouched);
    // Row 9 is U + 1 of the last line, I = 4. The backward sweep starts with x = G in that row, so
    // the match is exact after rounding to float.
    EXPECT_EQ(static_cast<float>(G(9)), X(4, 9));
}

TEST(ModuleNumericTools, Tridiagonal3DHorizontalAndVertical) {
    std::mt19937 rng(11);
    Array3D<float> D(1, 6, 0, 7, -2, 4), F(1, 6, 0, 7, -2, 4), TI(1, 6, 0, 7, -2, 4), X(1, 6, 0, 7, -2, 4);
    Array3D<double> E(1, 6, 0, 7, -2, 4);
    Array1D<double> G(-2, 10), W(-2, 10);
    FillSystem(rng, D, E, F, TI);

    X.Fill(Untouched);
    // The arguments are the outer range J 0 to 7, the rows I 1 to 5 + 1, the layers, then the
    // direction.
    SolveTridiagonal3DHorizontal(0, 7, 1, 5, -1, 3, 1, 0, D, E, F, TI, X, G, W);  // along I, layers -1..3
    for (int k = -1; k <= 3; ++k)
        for (int j = 0; j <= 7; ++j)
            ExpectLineSolved(1, 5, [&](int r) { return std::tuple(D(r, j, k), E(r, j, k), F(r, j, k), TI(r, j, k),
                                                                  X(r, j, k)); },
                             "3-D along I");
    // The layers just below and just above the range solved, at the first cell of the first line.
    EXPECT_EQ(X(1, 0, -2), Untouched);
    EXPECT_EQ(X(1, 0, 4), Untouched);
    // The last line is J = 7 in layer 3 and its last row is I = 6, so lines have to finish in this
    // order, J within layer, for the work vector to match.
    EXPECT_EQ(static_cast<float>(G(6)), X(6, 7, 3));

    X.Fill(Untouched);
    // The outer range is now I 2 to 5 and the rows are J 0 to 6, over the full depth of the
    // arrays; I = 1 and I = 6 stay as they were.
    SolveTridiagonal3DHorizontal(2, 5, 0, 5, -2, 4, 0, 1, D, E, F, TI, X, G, W);  // along J
    for (int k = -2; k <= 4; ++k)
        for (int i = 2; i <= 5; ++i)
            ExpectLineSolved(0, 5, [&](int r) { return std::tuple(D(i, r, k), E(i, r, k), F(i, r, k), TI(i, r, k),
                                                                  X(i, r, k)); },
                             "3-D along J");
    EXPECT_EQ(X(1, 3, 0), Untouched);
    EXPECT_EQ(X(6, 3, 0), Untouched);

    X.Fill(Untouched);
    SolveTridiagonal3DVertical(2, 6, 1, 6, -2, 2, D, E, F, TI, X, G, W);  // rows -2 .. 3
    for (int j = 1; j <= 6; ++j)
        for (int i = 2; i <= 6; ++i)
            ExpectLineSolved(-2, 2, [&](int r) { return std::tuple(D(i, j, r), E(i, j, r), F(i, j, r), TI(i, j, r),
                                                                   X(i, j, r)); },
                             "vertical");
    // Layer 4 is the one above the last row, KUB + 1 = 3; I = 1 is the column before the first one
    // solved.
    EXPECT_EQ(X(2, 1, 4), Untouched);
    EXPECT_EQ(X(1, 1, 0), Untouched);
    EXPECT_EQ(static_cast<float>(G(3)), X(6, 6, 3));
}

TEST(ModuleNumericTools, TridiagonalLinesSolvedTogetherOrAloneAgreeBitwise) {
    // Many lines, and lines longer than any scratch space, give the same bits as
    // each line solved on its own.
    for (int rows : {9, 700}) {
        // Seeded by the row count, so both sizes draw the same numbers on each run. With 9 rows
        // the reference sweeps would group lines; with 700 they would not.
        std::mt19937 rng(rows);
        Array2D<float> D(1, rows, 1, 7), F(1, rows, 1, 7), TI(1, rows, 1, 7), X(1, rows, 1, 7), Y(1, rows, 1, 7);
        Array2D<double> E(1, rows, 1, 7);
        Array1D<double> G(1, rows), W(1, rows);
        FillSystem(rng, D, E, F, TI);
        // Seven lines in one call, then the same seven in calls of one line each. Seven is not a
        // multiple of four, so grouping by four leaves lines over.
        SolveTridiagonal2D(1, 7, 1, rows - 1, 1, 0, D, E, F, TI, X, G, W);
        // Copied before the single calls overwrite G. Both ways end with the line J = 7, so the
        // sweeps left behind must agree as well.
        const Array1D<double> lastG = G;
        for (int j = 1; j <= 7; ++j) SolveTridiagonal2D(j, j, 1, rows - 1, 1, 0, D, E, F, TI, Y, G, W);
        for (int j = 1; j <= 7; ++j)
            for (int i = 1; i <= rows; ++i) ASSERT_EQ(X(i, j), Y(i, j)) << rows << ": " << i << "," << j;
        for (int i = 1; i <= rows; ++i) ASSERT_EQ(lastG(i), G(i));
        // Agreement alone would not show that the values are right, so the last long line is also
        // checked against the dense solve.
        if (rows == 700) {
            ExpectLineSolved(1, rows - 1,
                             [&](int k) { return std::tuple(D(k, 7), E(k, 7), F(k, 7), TI(k, 7), X(k, 7)); },
                             "long line");
        }
    }
}

// Every element's bits, so that a comparison misses no difference in rounding.
template <class Array>
std::vector<unsigned char> Bits(const Array& a) {
    // Comparing bytes is stricter than comparing floats: 0 and -0 count as different, and a NaN
    // equals one with the same bits.
    std::vector<unsigned char> bits(a.Size() * sizeof(*a.Data()));
    // An empty vector may give a null pointer, which memcpy does not allow even for zero bytes.
    if (!bits.empty()) std::memcpy(bits.data(), a.Data(), bits.size());
    return bits;
}

// How far each array (D, E, F, TI, result) reaches beyond the cells solved, below
// and above: the arrays have bounds of their own, so their row steps differ.
constexpr int Margin[5][2] = {{1, 0}, {0, 2}, {2, 1}, {0, 0}, {3, 1}};

// Solves one call with the solvers and with the reference sweeps, on the same
// random system, the same result array and the same work vectors (random values
// beyond the rows solved too), and expects the same bits everywhere.
template <int Rank, class Solve, class Reference>
void ExpectSameBitsAsReference(const std::array<int, Rank>& lo, const std::array<int, Rank>& hi, int LB, int UB,
                               Solve solve, Reference reference, const std::string& what) {
    // The seed is computed from the length of the text and the upper bounds, so a case draws the
    // same system on each run.
    std::mt19937 rng(static_cast<unsigned>(what.size() * 7919 + hi[0] * 31 + hi[Rank - 1]));
    auto bounds = [&](int a) {
        tidra::Bounds<Rank> b;
        for (int d = 0; d < Rank; ++d) {
            // Widens the solved block by the margins of array a. For cells 1 to 7, D covers 0 to 7
            // and the result -2 to 8: 8 and 11 cells along I, so a step along J differs between
            // them. TI has no margin, so a read past the block leaves the array.
            b.Lower[d] = lo[d] - Margin[a][0];
            b.Upper[d] = hi[d] + Margin[a][1];
        }
        return b;
    };
    tidra::BoundedArray<float, Rank> D(bounds(0)), F(bounds(2)), TI(bounds(3)), X(bounds(4), Untouched);
    tidra::BoundedArray<double, Rank> E(bounds(1));
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (float& v : D) v = u(rng);
    for (float& v : F) v = u(rng);
    for (float& v : TI) v = 10.0f * u(rng);
    // The small term gives E digits that a float generally cannot hold, so narrowing E on the way
    // would show up in the bits. E stays above 2.49, which still dominates |D| + |F|.
    for (double& v : E) v = 2.5 + std::fabs(u(rng)) + 1e-3 * u(rng);
    // Two entries below the first row and three above the last, UB + 1. Their random contents must
    // survive, so a write beyond the rows is seen.
    Array1D<double> G(LB - 2, UB + 4), W(LB - 2, UB + 4);
    for (double& v : G) v = u(rng);
    for (double& v : W) v = u(rng);
    // Copied before either solver runs, so both start from the same result array and the same work
    // vectors.
    auto refX = X;
    auto refG = G, refW = W;
    reference(D, E, F, TI, refX, refG, refW);
    solve(D, E, F, TI, X, G, W);
    EXPECT_EQ(Bits(X), Bits(refX)) << what << ": results";
    EXPECT_EQ(Bits(G), Bits(refG)) << what << ": VECG";
    EXPECT_EQ(Bits(W), Bits(refW)) << what << ": VECW";
    // hi is the last row of the last line. If both solvers returned without doing anything, the
    // comparisons above would still agree; this check makes sure that something was solved.
    const float lastSolved = std::apply([&](auto... i) { return X(i...); }, hi);
    EXPECT_NE(lastSolved, Untouched) << what;
}

TEST(ModuleNumericTools, TridiagonalBitsAsLineByLineSweeps) {
    // Line counts around the widths that advance together, a single row, many
    // lines in several blocks, lines too long to go beside others, lower bounds
    // other than 1.
    struct Case {
        // The rows are LB to UB + 1: {3, 7, -3, -4} has five lines of a single row, and {5, 5, 0,
        // 0} one line of two. {2, 11, -6, 505} has 513 rows, one more than the reference sweeps
        // take in groups.
        int OuterLB, OuterUB, LB, UB;
    };
    const Case horizontal[] = {{3, 7, -3, -4},  {-2, 14, 1, 6},   {0, 7, 2, 33},    {1, 9, 1, 600},
                               {5, 5, 0, 0},    {-4, 32, 2, 8},   {1, 37, -1, 198}, {1, 3, 1, 600},
                               {0, 99, 1, 31},  {1, 200, 1, 29},  {2, 11, -6, 505}, {3, 18, 0, 40},
                               {1, 17, 1, 3300}, {1, 100, 1, 1500}, {1, 2, 1, 70000}};
    for (const Case& c : horizontal)
        for (const auto& direction : {std::pair(1, 0), std::pair(0, 1)}) {
            const int di = direction.first, dj = direction.second;  // captured below (clang 14)
            const std::string what = "2-D (" + std::to_string(di) + "," + std::to_string(dj) + ") lines " +
                                     std::to_string(c.OuterLB) + ".." + std::to_string(c.OuterUB) + " rows " +
                                     std::to_string(c.LB) + ".." + std::to_string(c.UB + 1);
            const std::array<int, 2> lo{di ? c.LB : c.OuterLB, di ? c.OuterLB : c.LB};
            const std::array<int, 2> hi{di ? c.UB + 1 : c.OuterUB, di ? c.OuterUB : c.UB + 1};
            ExpectSameBitsAsReference<2>(
                lo, hi, c.LB, c.UB,
                [&](auto& D, auto& E, auto& F, auto& TI, auto& X, auto& G, auto& W) {
                    SolveTridiagonal2D(c.OuterLB, c.OuterUB, c.LB, c.UB, di, dj, D, E, F, TI, X, G, W);
                },
                [&](auto& D, auto& E, auto& F, auto& TI, auto& X, auto& G, auto& W) {
                    reference::SolveTridiagonal2D(c.OuterLB, c.OuterUB, c.LB, c.UB, di, dj, D, E, F, TI, X, G, W);
                },
                what);
            // Four layers starting below zero, then a single layer away from 1, so the layer
            // offset and the change from one layer to the next are both covered.
            for (const auto& layers : {std::pair(-1, 2), std::pair(4, 4)}) {
                const int klb = layers.first, kub = layers.second;
                const std::array<int, 3> lo3{lo[0], lo[1], klb}, hi3{hi[0], hi[1], kub};
                ExpectSameBitsAsReference<3>(
                    lo3, hi3, c.LB, c.UB,
                    [&](auto& D, auto& E, auto& F, auto& TI, auto& X, auto& G, auto& W) {
                        SolveTridiagonal3DHorizontal(c.OuterLB, c.OuterUB, c.LB, c.UB, klb, kub, di, dj, D, E, F,
                                                     TI, X, G, W);
                    },
                    [&](auto& D, auto& E, auto& F, auto& TI, auto& X, auto& G, auto& W) {
                        reference::SolveTridiagonal3DHorizontal(c.OuterLB, c.OuterUB, c.LB, c.UB, klb, kub, di, dj,
                                                                D, E, F, TI, X, G, W);
                    },
                    "3-D horizontal, layers " + std::to_string(klb) + ".." + std::to_string(kub) + ", " + what);
            }
        }

    struct Columns {
        int ILB, IUB, JLB, JUB, KLB, KUB;
    };
    // {-3, 4, 2, 2, 1, 0} is eight columns of one row, and {2, 2, 1, 5, 0, 8} has one column for
    // each J. {1, 41, 0, 2, 1, 600} has 123 columns of 601 rows, too long for the reference's
    // groups.
    const Columns vertical[] = {{1, 13, 1, 3, -2, 5},   {-3, 4, 2, 2, 1, 0},   {0, 7, -1, 1, 1, 29},
                                {1, 41, 0, 2, 1, 600},  {1, 200, 1, 2, 1, 30}, {2, 2, 1, 5, 0, 8},
                                {-5, 30, 1, 4, -9, 127}};
    for (const Columns& c : vertical) {
        const std::string what = "vertical I " + std::to_string(c.ILB) + ".." + std::to_string(c.IUB) + " J " +
                                 std::to_string(c.JLB) + ".." + std::to_string(c.JUB) + " rows " +
                                 std::to_string(c.KLB) + ".." + std::to_string(c.KUB + 1);
        // The upper bound in K is KUB + 1, the last row, so the arrays cover what the solver
        // writes.
        ExpectSameBitsAsReference<3>(
            {c.ILB, c.JLB, c.KLB}, {c.IUB, c.JUB, c.KUB + 1}, c.KLB, c.KUB,
            [&](auto& D, auto& E, auto& F, auto& TI, auto& X, auto& G, auto& W) {
                SolveTridiagonal3DVertical(c.ILB, c.IUB, c.JLB, c.JUB, c.KLB, c.KUB, D, E, F, TI, X, G, W);
            },
            [&](auto& D, auto& E, auto& F, auto& TI, auto& X, auto& G, auto& W) {
                reference::SolveTridiagonal3DVertical(c.ILB, c.IUB, c.JLB, c.JUB, c.KLB, c.KUB, D, E, F, TI, X, G,
                                                      W);
            },
            what);
    }
}

TEST(ModuleNumericTools, TridiagonalSmallCasesAndEmptyRanges) {
    // E = 2, D = F = -1, TI = (1, 0, 1) on rows 1 to 3 gives (1, 1, 1).
    const tidra::Bounds<2> b2{{1, 1}, {3, 1}};
    Array2D<float> D(b2, -1.0f), F(b2, -1.0f), TI(b2, 0.0f), X(b2, Untouched);
    Array2D<double> E(b2, 2.0);
    Array1D<double> G(1, 3), W(1, 3);
    TI(1, 1) = 1.0f;
    TI(3, 1) = 1.0f;
    // By the sweep, W = 1/2, 2/3, 3/4 and G = 1/2, 1/3, 1. Going back, x3 = 1, x2 = 2/3 + 1/3 = 1
    // and x1 = 1/2 + 1/2 = 1. The thirds are not exact in binary, hence the tolerance.
    SolveTridiagonal2D(1, 1, 1, 2, 1, 0, D, E, F, TI, X, G, W);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(X(i, 1), 1.0f, 1e-6f);

    // U = L - 1: the single row L, x = TI / E.
    X.Fill(Untouched);
    TI(2, 1) = 3.0f;
    SolveTridiagonal2D(1, 1, 2, 1, 1, 0, D, E, F, TI, X, G, W);
    // 3 / 2 is exact, so equality holds. The row's D and F are -1 but must not pull in its
    // neighbours.
    EXPECT_EQ(X(2, 1), 1.5f);
    EXPECT_EQ(X(1, 1), Untouched);
    EXPECT_EQ(X(3, 1), Untouched);

    // Empty ranges change nothing, the work vectors included.
    X.Fill(Untouched);
    // Different values in the two vectors, so that a stray write, or one into the wrong vector, is
    // noticed.
    G.Fill(5.0);
    W.Fill(6.0);
    SolveTridiagonal2D(1, 0, 1, 2, 1, 0, D, E, F, TI, X, G, W);
    SolveTridiagonal2D(1, 1, 3, 1, 1, 0, D, E, F, TI, X, G, W);  // no rows at all
    const tidra::Bounds<3> b3{{1, 1, 1}, {3, 2, 2}};
    Array3D<float> D3(b3, -1.0f), F3(b3, -1.0f), T3(b3, 1.0f), X3(b3, Untouched);
    Array3D<double> E3(b3, 2.0);
    // Here the row range is valid and another range is empty: a solver that looked only at the row
    // count would go on and write.
    SolveTridiagonal3DHorizontal(1, 2, 1, 2, 2, 1, 1, 0, D3, E3, F3, T3, X3, G, W);  // no layer
    SolveTridiagonal3DHorizontal(2, 1, 1, 2, 1, 2, 1, 0, D3, E3, F3, T3, X3, G, W);  // no line
    SolveTridiagonal3DVertical(1, 3, 2, 1, 1, 1, D3, E3, F3, T3, X3, G, W);          // no J
    SolveTridiagonal3DVertical(3, 2, 1, 2, 1, 1, D3, E3, F3, T3, X3, G, W);          // no I
    for (float x : X) EXPECT_EQ(x, Untouched);
    for (float x : X3) EXPECT_EQ(x, Untouched);
    for (double g : G) EXPECT_EQ(g, 5.0);
    for (double w : W) EXPECT_EQ(w, 6.0);
}

TEST(ModuleNumericTools, TridiagonalLinesOutsideTheArraysStopBeforeAnyChange) {
    // Arrays over I 1..4, J 1..3, layers 1..2; work vectors over 1..5.
    const tidra::Bounds<2> b2{{1, 1}, {4, 3}};
    const tidra::Bounds<3> b3{{1, 1, 1}, {4, 3, 2}};
    Array2D<float> D(b2, -1.0f), F(b2, -1.0f), TI(b2, 1.0f), X(b2, Untouched);
    Array2D<double> E(b2, 3.0);
    Array3D<float> D3(b3, -1.0f), F3(b3, -1.0f), T3(b3, 1.0f), X3(b3, Untouched);
    Array3D<double> E3(b3, 3.0);
    // G and W cover rows 1 to 5, so they are long enough for the calls that fail on the field
    // bounds; ShortG ends at row 2 and is the fault in its own call.
    Array1D<double> G(1, 5), W(1, 5), ShortG(1, 2);
    const char* stop2 = "SolveTridiagonal2D - ModuleNumericTools - ERR01";
    const char* stopH = "SolveTridiagonal3DHorizontal - ModuleNumericTools - ERR01";
    const char* stopV = "SolveTridiagonal3DVertical - ModuleNumericTools - ERR01";
    // Row U + 1 = 5 lies beyond I 1..4.
    EXPECT_STOP(SolveTridiagonal2D(1, 3, 1, 4, 1, 0, D, E, F, TI, X, G, W), stop2);
    // One line per J up to 4, beyond J 1..3.
    EXPECT_STOP(SolveTridiagonal2D(1, 4, 1, 3, 1, 0, D, E, F, TI, X, G, W), stop2);
    // Along J rows 1..4 beyond J 1..3.
    EXPECT_STOP(SolveTridiagonal2D(1, 4, 1, 3, 0, 1, D, E, F, TI, X, G, W), stop2);
    // Work vectors shorter than the line.
    EXPECT_STOP(SolveTridiagonal2D(1, 3, 1, 3, 1, 0, D, E, F, TI, X, ShortG, W), stop2);
    // Layer 3 beyond 1..2; then an I range beyond 1..4 along J.
    EXPECT_STOP(SolveTridiagonal3DHorizontal(1, 3, 1, 3, 1, 3, 1, 0, D3, E3, F3, T3, X3, G, W), stopH);
    // The outer range 0 to 4 starts one below the arrays' first I, so the lower side is tested as
    // well as the upper.
    EXPECT_STOP(SolveTridiagonal3DHorizontal(0, 4, 1, 2, 1, 2, 0, 1, D3, E3, F3, T3, X3, G, W), stopH);
    // Row KUB + 1 = 3 beyond layers 1..2; then J beyond 1..3.
    EXPECT_STOP(SolveTridiagonal3DVertical(1, 4, 1, 3, 1, 2, D3, E3, F3, T3, X3, G, W), stopV);
    // KUB = 1 makes the rows 1 and 2 fit, which leaves J = 4 as the one thing out of range.
    EXPECT_STOP(SolveTridiagonal3DVertical(1, 4, 1, 4, 1, 1, D3, E3, F3, T3, X3, G, W), stopV);
    // Checked after the whole series of stops: the bounds have to be tested before the first line
    // is solved, or cells inside the arrays would already have changed.
    for (float x : X) EXPECT_EQ(x, Untouched);
    for (float x : X3) EXPECT_EQ(x, Untouched);
    // The largest calls that fit solve every cell.
    SolveTridiagonal2D(1, 3, 1, 3, 1, 0, D, E, F, TI, X, G, W);
    // The rows 1 to KUB + 1 = 2 fill both layers. With E = 3 and D = F = -1 the solutions are
    // small and positive, so a cell equal to the marker was missed.
    SolveTridiagonal3DVertical(1, 4, 1, 3, 1, 1, D3, E3, F3, T3, X3, G, W);
    for (float x : X) EXPECT_NE(x, Untouched);
    for (float x : X3) EXPECT_NE(x, Untouched);
}

// A 10 x 10 x 1 field with a boundary across I at I = 0 (interior towards
// increasing I) and every cell open.
struct RadiationFixture {
    Array3D<float> Field{0, 9, 0, 9, 1, 1}, Old{0, 9, 0, 9, 1, 1}, Ref{0, 9, 0, 9, 1, 1};
    Array3D<int> Mask{0, 9, 0, 9, 1, 1};
    // Receives the normal speed, the tangential speed and the boundary value from a call; each
    // test makes a fresh fixture, so nothing carries over.
    float Cn = 0, Ct = 0, Value = 0;
    RadiationFixture() {
        Mask.Fill(1);
        Field.Fill(2.0f);
        Old.Fill(2.0f);
    }
    // Sets the normal profile (boundary cell, P1, P2, P3) on row j of both levels.
    void Profile(int j, float b, float p1, float p2, float p3, float oldP1) {
        Field(0, j, 1) = b;
        Field(1, j, 1) = p1;
        Field(2, j, 1) = p2;
        Field(3, j, 1) = p3;
        Old(0, j, 1) = b;
        // The two levels differ only at P1, so the change in time there is p1 - oldP1, while the
        // gradient along the normal is p1 - p2.
        Old(1, j, 1) = oldP1;
        Old(2, j, 1) = p2;
        Old(3, j, 1) = p3;
    }
};

TEST(ModuleNumericTools, RadiationStillFieldRelaxesWithInflowTime) {
    RadiationFixture f;
    f.Field(0, 5, 1) = 3.0f;  // gt = 0 at P1
    f.Ref(0, 5, 1) = 1.0f;
    // The two time scales are far apart so that the result tells which one was used: the inflow
    // time gives 3.1 / 1.1, about 2.818, the outflow time would give 13 / 11, about 1.182.
    const float tin = 1000.0f, tout = 10.0f;
    ComputeRadiationBoundaryValue(f.Field, f.Old, &f.Ref, f.Mask, 0, 9, 0, 9, 1, 0, 0, 5, 1, false, 1.0f, 100.0f,
                                  &tin, &tout, nullptr, 0, 0, 0, nullptr, nullptr, nullptr, &f.Cn, &f.Ct, &f.Value);
    EXPECT_EQ(f.Cn, 0.0f);
    EXPECT_EQ(f.Ct, 0.0f);
    EXPECT_FLOAT_EQ(f.Value, static_cast<float>((3.0 + 100.0 * 1.0 / 1000.0) / (1.0 + 100.0 / 1000.0)));
    // The value is returned and also written into the field, in place.
    EXPECT_EQ(f.Field(0, 5, 1), f.Value);
    EXPECT_EQ(f.Old(0, 5, 1), 3.0f);  // the old level receives the present value

    // No reference field, default time scales: shrinks by 1 / (1 + DT / 2.592e7).
    RadiationFixture g;
    // Leaves out the reference field, the time scales and the speed outputs by passing null; the
    // boundary value is still computed.
    ComputeRadiationBoundaryValue(g.Field, g.Old, nullptr, g.Mask, 0, 9, 0, 9, 1, 0, 0, 5, 1, false, 1.0f, 3600.0f,
                                  nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  &g.Value);
    EXPECT_FLOAT_EQ(g.Value, static_cast<float>(2.0 / (1.0 + 3600.0 / 2.592e7)));
    const bool oldLevel = true;
    RadiationFixture h;
    ComputeRadiationBoundaryValue(h.Field, h.Old, nullptr, h.Mask, 0, 9, 0, 9, 1, 0, 0, 5, 1, false, 1.0f, 3600.0f,
                                  nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr, &oldLevel, nullptr, nullptr,
                                  &h.Value);
    // With this flag set the relaxation is expected as the factor 1 - DT / T, instead of the
    // division by 1 + DT / T used above.
    EXPECT_FLOAT_EQ(h.Value, static_cast<float>(2.0 * (1.0 - 3600.0 / 2.592e7)));
}

TEST(ModuleNumericTools, RadiationSpeedLimitAddedSpeedAndOutflowValue) {
    // gn = 1 - 2 = -1, gt = 1 - (-2) = 3, no tangential gradient: cn = 3.
    struct Case {
        float MaxSpeed;
        const float* Added;
        bool Prescribed;
        float ExpectedNormalOut;
    };
    const float half = 0.5f;
    // cn = 3 comes out as 4 x 3 = 12. Limited to 1 it gives 4; limited and then raised by 0.5 it
    // gives 4 x 1.5 = 6. Adding before limiting would give 4 again, so the third case fixes the
    // order.
    const Case cases[] = {
        {10.0f, nullptr, false, 12.0f},  // 4 cn on outflow
        {1.0f, nullptr, false, 4.0f},    // limited to MaxSpeed
        {1.0f, &half, false, 6.0f},      // limited first, then the added speed
        {1.0f, nullptr, true, 20.0f},    // prescribed 5 x 1: not limited
    };
    for (const auto& c : cases) {
        RadiationFixture f;
        // The same profile on all rows leaves nothing to differ along the boundary, so no
        // tangential gradient enters the speeds.
        for (int j = 0; j <= 9; ++j) f.Profile(j, 4.0f, 1.0f, 2.0f, 0.0f, -2.0f);
        const bool normalOnly = true;
        const bool prescribed = c.Prescribed;
        ComputeRadiationBoundaryValue(f.Field, f.Old, nullptr, f.Mask, 0, 9, 0, 9, 1, 0, 0, 5, 1, false, c.MaxSpeed,
                                      10.0f, nullptr, nullptr, c.Added, 5.0f, 1.0f, 0.25f, &prescribed,
                                      &normalOnly, nullptr, &f.Cn, &f.Ct, &f.Value);
        EXPECT_EQ(f.Cn, c.ExpectedNormalOut);
        if (c.Prescribed) {
            // The factor 5 applies to both prescribed speeds: 5 x 0.25 = 1.25. Unlike the normal
            // speed, this one is returned without the factor 4.
            EXPECT_EQ(f.Ct, 1.25f);
        }
        // Outflow: A = C (77 - 66 + 0) / 128, value (4 + A + 0) / (1 + 51/128 C + DT / Tout).
        const double C = c.ExpectedNormalOut;
        // For C = 12 the numerator is 4 + 132 / 128 = 5.03125 and the denominator 1 + 612 / 128 =
        // 5.78125 plus a tiny relaxation term, so the value is about 0.870.
        const double expected = (4.0 + C * 11.0 / 128.0) / (1.0 + 51.0 / 128.0 * C + 10.0 / 2.592e7);
        EXPECT_FLOAT_EQ(f.Value, static_cast<float>(expected)) << c.ExpectedNormalOut;
    }
}

TEST(ModuleNumericTools, RadiationTangentialGradientSide) {
    // Boundary across I at I = 0, cell J = 5: gt = 1 - (-2) = 3, gn = 1 - 2 = -1.
    // The sign of (old(P1 + t) - old(P1 - t)) gt picks the side of gs.
    struct Case {
        float OldPlus;     // old field at P1 + t; old field at P1 - t is -1
        bool MinusMasked;  // mask 0 at P1 - 2t: the -t side is not usable
        float C, Ct;
    };
    // The speeds are cn = -gt gn / d and ct = -gt gs / d with d = gn^2 + gs^2. First case: 3 / 2 =
    // 1.5, so C = 4 x 1.5 = 6 and ct = 1.5. Second: cn = 3 / 10, so C = 1.2, and ct = 9 / 10.
    // Third: d = 1, so C = 12 and ct = 0.
    const Case cases[] = {
        {5.0f, false, 6.0f, 1.5f},   // product > 0: gs = old(P1) - old(P1 - t) = -1, d = 2
        {-5.0f, false, 1.2f, 0.9f},  // product < 0: gs = old(P1 + t) - old(P1) = -3, d = 10
        {5.0f, true, 12.0f, 0.0f},   // product > 0 but the -t side is not usable: gs = 0
    };
    for (const auto& c : cases) {
        RadiationFixture f;
        f.Field(1, 5, 1) = 1.0f;
        f.Old(1, 5, 1) = -2.0f;
        // Only the old level varies along the boundary here, as the tangential gradient is taken
        // from it. Against -1 on the other side, 5 gives a difference of 6 and -5 one of -4; times
        // gt = 3 these have opposite signs.
        f.Old(1, 6, 1) = c.OldPlus;
        f.Old(1, 4, 1) = -1.0f;
        if (c.MinusMasked) f.Mask(1, 3, 1) = 0;
        const bool normalOnly = true;
        ComputeRadiationBoundaryValue(f.Field, f.Old, nullptr, f.Mask, 0, 9, 0, 9, 1, 0, 0, 5, 1, false, 10.0f,
                                      10.0f, nullptr, nullptr, nullptr, 0, 0, 0, nullptr, &normalOnly, nullptr,
                                      &f.Cn, &f.Ct, &f.Value);
        EXPECT_FLOAT_EQ(f.Cn, c.C) << c.OldPlus << " " << c.MinusMasked;
        EXPECT_FLOAT_EQ(f.Ct, c.Ct) << c.OldPlus << " " << c.MinusMasked;
    }
}

TEST(ModuleNumericTools, RadiationTangentialTermAndUpperSide) {
    // Boundary across J at J = 9 (interior towards decreasing J), cell I = 5.
    // Old field rising along I; prescribed speeds cn = 1, ct = 0.5 take the
    // tangential term from the -t side (I = 4, 3, 2).
    RadiationFixture f;
    // Both levels are constant along J, so the normal profile is flat at 5 and the tangential term
    // is what moves the result.
    for (int i = 0; i <= 9; ++i)
        for (int j = 0; j <= 9; ++j) {
            f.Old(i, j, 1) = static_cast<float>(i);
            f.Field(i, j, 1) = static_cast<float>(i);
        }
    const bool prescribed = true;
    ComputeRadiationBoundaryValue(f.Field, f.Old, nullptr, f.Mask, 0, 9, 0, 9, 0, 1, 5, 9, 1, true, 1.0f, 10.0f,
                                  nullptr, nullptr, nullptr, 1.0f, 1.0f, 0.5f, &prescribed, nullptr, nullptr, &f.Cn,
                                  &f.Ct, &f.Value);
    // S = (77*5 - 33*5 + 7*5)/128; tangential: b - (77 b + 77*4 - 33*3 + 7*2)/128.
    const double C = 4.0, ct = 0.5, b = 5.0;
    // The weights 77 - 33 + 7 add up to 51, the same 51 as in the denominator below, so a flat
    // profile alone would leave b unchanged but for the relaxation. Here S = 255 / 128.
    const double S = (77 * 5.0 - 33 * 5.0 + 7 * 5.0) / 128.0;
    // 5 - (385 + 308 - 99 + 14) / 128 = 5 - 4.75 = 0.25, so A = 7.96875 - 0.5 = 7.46875 and the
    // value is about 12.46875 / 2.59375 = 4.807.
    const double tang = b - (77 * b + 77 * 4.0 - 33 * 3.0 + 7 * 2.0) / 128.0;
    const double A = C * S - 4 * ct * tang;
    EXPECT_EQ(f.Cn, 4.0f);
    EXPECT_EQ(f.Ct, 0.5f);
    EXPECT_FLOAT_EQ(f.Value, static_cast<float>((b + A) / (1 + 51.0 / 128.0 * C + 10.0 / 2.592e7)));

    // A boundary cell at the corner: P1 - t lies outside the array; no neighbour
    // is read there and the computed speeds stay finite.
    RadiationFixture g;
    for (int j = 0; j <= 9; ++j) g.Profile(j, 4.0f, 1.0f, 2.0f, 0.0f, -2.0f);
    ComputeRadiationBoundaryValue(g.Field, g.Old, nullptr, g.Mask, 0, 9, 0, 9, 1, 0, 0, 0, 1, false, 10.0f, 10.0f,
                                  nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr, nullptr, &g.Cn, &g.Ct,
                                  &g.Value);
    // With no tangential gradient d = gn^2 = 1, so cn = 3 and C = 12 as away from the corner; the
    // limit of 10 does not apply to 3.
    EXPECT_EQ(g.Cn, 12.0f);
    EXPECT_TRUE(std::isfinite(g.Value));
}

TEST(ModuleNumericTools, RadiationBoundaryTooCloseToFarSideStops) {
    RadiationFixture f;
    EXPECT_STOP(ComputeRadiationBoundaryValue(f.Field, f.Old, nullptr, f.Mask, 0, 9, 0, 9, 1, 0, 8, 5, 1, false,
                                              1.0f, 10.0f, nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr),
                "ComputeRadiationBoundaryValue - ModuleNumericTools - ERR01");
}

TEST(ModuleNumericTools, RadiationStencilsStayInsideTheFields) {
    // The mask and the tangential bounds reach J -5 .. 14, the fields only 0 .. 9:
    // beyond the fields a tangential side is not usable, and nothing is read there.
    RadiationFixture f;
    Array3D<int> wideMask(0, 9, -5, 14, 1, 1);
    wideMask.Fill(1);
    for (int j = 0; j <= 9; ++j) f.Profile(j, 4.0f, 1.0f, 2.0f, 0.0f, -2.0f);
    // The boundary cell is at J = 8, so P1 + t is at 9, still inside the fields, but P1 + 2t is at
    // 10, where only the mask has a cell.
    for (int i = 0; i <= 9; ++i) f.Old(i, 9, 1) = 50.0f;  // would give a tangential gradient
    const bool oldLevel = true;
    ComputeRadiationBoundaryValue(f.Field, f.Old, nullptr, wideMask, 0, 9, -5, 14, 1, 0, 0, 8, 1, false, 10.0f,
                                  10.0f, nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr, &oldLevel, &f.Cn,
                                  &f.Ct, &f.Value);
    EXPECT_TRUE(std::isfinite(f.Value));

    // A reference field without the boundary cell stops.
    RadiationFixture g;
    // The reference ends at J = 4 and the boundary cell is at J = 5, while the field, its old
    // level and the mask all contain it.
    Array3D<float> smallRef(0, 9, 0, 4, 1, 1);
    EXPECT_STOP(ComputeRadiationBoundaryValue(g.Field, g.Old, &smallRef, g.Mask, 0, 9, 0, 9, 1, 0, 0, 5, 1, false,
                                              1.0f, 10.0f, nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr),
                "ComputeRadiationBoundaryValue - ModuleNumericTools - ERR02");
    // The stop has to come before the new value is stored, so the boundary cell keeps its initial
    // 2.
    EXPECT_EQ(g.Field(0, 5, 1), 2.0f);
}

TEST(ModuleNumericTools, OxygenSaturationValues) {
    // The tolerance is half a unit of the third decimal, so the results must round to the
    // tabulated figures. The three points vary one argument at a time.
    EXPECT_NEAR(OxygenSaturation(0.0f, 0.0f), 14.620f, 5e-4f);
    EXPECT_NEAR(OxygenSaturation(20.0f, 0.0f), 9.092f, 5e-4f);
    EXPECT_NEAR(OxygenSaturation(20.0f, 35.0f), 7.396f, 5e-4f);
}

TEST(ModuleNumericTools, RotateVector) {
    float x = 1.0f, y = 0.0f;
    // Turning (1, 0) by 90 degrees gives (0, 1), and the origin (10, 20) is added afterwards,
    // hence (10, 21). The angle is in degrees and x and y are overwritten with the result.
    RotateVector(10.0f, 20.0f, 90.0f, x, y);
    EXPECT_NEAR(x, 10.0f, 1e-6f);
    EXPECT_NEAR(y, 21.0f, 1e-6f);
    x = 1.0f;
    y = 2.0f;
    RotateVector(0.0f, 0.0f, 180.0f, x, y);  // X' and Y' both from the entry values
    EXPECT_NEAR(x, -1.0f, 1e-6f);
    EXPECT_NEAR(y, -2.0f, 1e-6f);
    // A general angle: X' = X0 + X cos a - Y sin a, Y' = Y0 + X sin a + Y cos a.
    x = 2.0f;
    y = 1.0f;
    RotateVector(0.5f, -1.0f, 30.0f, x, y);
    // The comparisons below are exact, so the angle is formed with this value of pi in double, and
    // the sums are rounded to float only at the end.
    const double a = 30.0 * 3.1415926536 / 180.0;
    EXPECT_EQ(x, static_cast<float>(0.5 + 2.0 * std::cos(a) - 1.0 * std::sin(a)));
    EXPECT_EQ(y, static_cast<float>(-1.0 + 2.0 * std::sin(a) + 1.0 * std::cos(a)));
    x = 0.1f;
    y = 0.2f;
    // With angle 0 the sine terms vanish and the result is the vector plus the origin, with no
    // error left over from the rotation.
    RotateVector(3.0f, 4.0f, 0.0f, x, y);
    EXPECT_EQ(x, 3.1f);
    EXPECT_EQ(y, 4.2f);
}

}  // namespace
