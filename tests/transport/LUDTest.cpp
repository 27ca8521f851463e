// The LU solver against a dense reference solve, its pivot choice, the layout
// of the factors it leaves, its work vectors and its status answers.
#include "transport/LUD.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace ModuleLUD;

// Gaussian elimination with partial pivoting in 8-byte reals on a copy.
std::vector<double> DenseSolve(const Array2D<double>& A, const Array1D<float>& b, int lo, int hi) {
    const int n = hi - lo + 1;
    std::vector<std::vector<double>> m(n, std::vector<double>(n + 1));
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) m[r][c] = A(lo + r, lo + c);
        m[r][n] = b(lo + r);
    }
    for (int k = 0; k < n; ++k) {
        int best = k;
        for (int r = k + 1; r < n; ++r)
            if (std::fabs(m[r][k]) > std::fabs(m[best][k])) best = r;
        std::swap(m[k], m[best]);
        for (int r = k + 1; r < n; ++r) {
            const double f = m[r][k] / m[k][k];
            for (int c = k; c <= n; ++c) m[r][c] -= f * m[k][c];
        }
    }
    std::vector<double> x(n);
    for (int r = n - 1; r >= 0; --r) {
        double s = m[r][n];
        for (int c = r + 1; c < n; ++c) s -= m[r][c] * x[c];
        x[r] = s / m[r][r];
    }
    return x;
}

class ModuleLUDSolve : public tidra::test::TempDirTest {
protected:
    void TearDown() override {
        int stat = -1;
        if (Lud) KillLUD(Lud, &stat);
        TempDirTest::TearDown();
    }
    LUDHandle Lud = nullptr;
};

// Systems of several sizes, placed at other bounds than 1 and inside wider
// work vectors, solve as the dense reference does; the factors left in the
// matrix rebuild it: row p(m) holds L in columns lo..m and U above.
TEST_F(ModuleLUDSolve, MatchesDenseReferenceAndLeavesTheFactors) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-10.0, 10.0);
    for (int n : {1, 2, 3, 5, 9}) {
        const int lo = 3, hi = lo + n - 1;
        LUDHandle lud = nullptr;
        StartLUD(lud, lud, lo - 2, hi + 1, lo, hi);
        Array2D<double> A(Bounds<2>{{lo - 1, lo - 1}, {hi + 1, hi + 1}}, 99.0);
        Array1D<float> b(lo - 1, hi + 1);
        for (int r = lo; r <= hi; ++r) {
            b(r) = static_cast<float>(value(random));
            for (int c = lo; c <= hi; ++c) A(r, c) = value(random) + (r == c ? 25.0 : 0.0);
        }
        const Array2D<double> original = A;
        const std::vector<double> expected = DenseSolve(A, b, lo, hi);
        Array1DView<const float> x;
        int stat = -1;
        LUD(lud, A, b, x, &stat);
        ASSERT_EQ(stat, SUCCESS_);
        ASSERT_FALSE(x.IsNull());
        EXPECT_EQ(x.LBound(), lo - 2);
        EXPECT_EQ(x.UBound(), hi + 1);
        for (int r = lo; r <= hi; ++r) EXPECT_NEAR(x(r), expected[r - lo], 1e-4 * (1 + std::fabs(expected[r - lo]))) << n;
        // Outside the system the work vectors hold 0 after a solve.
        for (int i : {lo - 2, lo - 1, hi + 1}) {
            EXPECT_EQ(x(i), 0.0f);
            EXPECT_EQ(lud->RowIndex(i), 0);
            EXPECT_EQ(lud->RowScale(i), 0.0f);
        }
        // The matrix outside the system is untouched.
        EXPECT_EQ(A(lo - 1, lo - 1), 99.0);
        EXPECT_EQ(A(hi + 1, hi), 99.0);
        const auto& p = lud->RowIndex;
        for (int m = lo; m <= hi; ++m)
            for (int c = lo; c <= hi; ++c) {
                double s = 0.0;
                for (int t = lo; t <= std::min(m, c); ++t) s += A(p(m), t) * (t == c ? 1.0 : A(p(t), c));
                EXPECT_NEAR(s, original(p(m), c), 1e-3) << n << " " << m << " " << c;
            }
        KillLUD(lud, &stat);
        EXPECT_EQ(stat, SUCCESS_);
    }
}

// Pivot choice: the largest scaled ratio wins, ties keep the earlier row;
// a 1x1 system is x = b / a; the identity keeps the order and gives x = b.
TEST_F(ModuleLUDSolve, PivotOrderAndSmallSystems) {
    struct Case {
        std::vector<double> A;  // row by row
        std::vector<float> b;
        std::vector<int> order;
        std::vector<float> x;
    };
    const std::vector<Case> cases{
        {{4.0}, {2.0f}, {1}, {0.5f}},
        {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {3, -2, 7}, {1, 2, 3}, {3, -2, 7}},
        // scales 2 and 3, ratios 0.5 and 1: the second row is the first pivot
        {{1, 2, 3, 1}, {5, 5}, {2, 1}, {1, 2}},
        // scales 2 and 2, ratios 1 and 1: the tie keeps the first row
        {{2, 1, 2, 2}, {4, 6}, {1, 2}, {1, 2}},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.b.size());
        StartLUD(Lud, Lud, 1, n, 1, n);
        Array2D<double> A(1, n, 1, n);
        Array1D<float> b(1, n);
        for (int r = 1; r <= n; ++r) {
            b(r) = c.b[r - 1];
            for (int col = 1; col <= n; ++col) A(r, col) = c.A[(r - 1) * n + col - 1];
        }
        Array1DView<const float> x;
        LUD(Lud, A, b, x);
        for (int m = 1; m <= n; ++m) {
            EXPECT_EQ(Lud->RowIndex(m), c.order[m - 1]) << n;
            EXPECT_FLOAT_EQ(x(m), c.x[m - 1]) << n;
            EXPECT_EQ(b(m), c.b[m - 1]);  // the right-hand side is unchanged
        }
        KillLUD(Lud);
    }
}

// A new instance's vectors hold their markers; the solution view of one
// solve shows the next; joining hands out the instance unchanged.
TEST_F(ModuleLUDSolve, InstanceLifecycle) {
    int stat = -1;
    StartLUD(Lud, Lud, 0, 3, 1, 2, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(Lud->Header.Users, 1);
    for (int i = 0; i <= 3; ++i) {
        EXPECT_EQ(Lud->RowIndex(i), -999999);
        EXPECT_EQ(Lud->Solution(i), -9.9e15f);
        EXPECT_EQ(Lud->RowScale(i), -9.9e15f);
    }
    LUDHandle other = nullptr;
    StartLUD(Lud, other, 5, 9, 5, 9, &stat);
    EXPECT_EQ(other, Lud);
    EXPECT_EQ(Lud->Header.Users, 2);
    EXPECT_EQ(Lud->LB, 0);
    EXPECT_EQ(Lud->SysUB, 2);

    Array2D<double> A(1, 2, 1, 2);
    A(1, 1) = 2;
    A(2, 2) = 4;
    Array1D<float> b(1, 2);
    b(1) = 2;
    b(2) = 2;
    Array1DView<const float> x;
    LUD(other, A, b, x, &stat);
    EXPECT_EQ(x(1), 1.0f);
    EXPECT_EQ(x(2), 0.5f);
    A(1, 1) = 1;
    A(2, 2) = 1;
    Array1DView<const float> again;
    LUD(Lud, A, b, again, &stat);
    EXPECT_EQ(x(1), 2.0f);  // the first view shows the new solution
    EXPECT_EQ(again.Data(), x.Data());
    EXPECT_FALSE(Lud->Matrix.Data());
    EXPECT_FALSE(Lud->RightHandSide.Data());

    KillLUD(other, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(Lud->Header.Users, 1);
    KillLUD(other, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    KillLUD(Lud, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(Lud, nullptr);
}

// A solve on an instance that is not idle answers its state and leaves the
// matrix alone; missing or too small arrays stop.
TEST_F(ModuleLUDSolve, StatusAnswersAndStops) {
    StartLUD(Lud, Lud, 1, 2, 1, 2);
    Array2D<double> A(Bounds<2>{{1, 1}, {2, 2}}, 3.0);
    Array1D<float> b(Bounds<1>{{1}, {2}}, 1.0f);
    Array1DView<const float> x;
    struct Case {
        bool write, read;
        int stat;
    };
    for (const Case& c : std::vector<Case>{{true, false, WRITE_LOCKED_}, {false, true, READ_LOCKED_},
                                           {true, true, UNDEFINED_ERR_}}) {
        Lud->Header.WriteLock = c.write;
        Lud->Header.ReadLock = c.read;
        int stat = 0;
        LUD(Lud, A, b, x, &stat);
        EXPECT_EQ(stat, c.stat);
        EXPECT_EQ(A(1, 2), 3.0);
        EXPECT_TRUE(x.IsNull());
    }
    Lud->Header = InstanceHeader{.Users = 1};
    LUDHandle none = nullptr;
    int stat = 0;
    LUD(none, A, b, x, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);

    EXPECT_STOP(LUD(Lud, Array2DView<double>(), b, x), "Subroutine LUD; Module ModuleLUD. ERR01");
    EXPECT_STOP(LUD(Lud, A, Array1DView<const float>(), x), "Subroutine LUD; Module ModuleLUD. ERR02");
    // Arrays that do not reach over the system cannot be read either.
    Array2D<double> narrow(1, 1, 1, 2);
    Array1D<float> shortB(2, 2);
    EXPECT_STOP(LUD(Lud, narrow, b, x), "Subroutine LUD; Module ModuleLUD. ERR01");
    EXPECT_STOP(LUD(Lud, A, shortB, x), "Subroutine LUD; Module ModuleLUD. ERR02");
    // The stop leaves no lock and no view behind.
    EXPECT_EQ(ReadyState(&Lud->Header), IDLE_);
    EXPECT_TRUE(Lud->Matrix.IsNull());
    // A system beyond the work vectors stops before it is touched.
    LUDHandle wide = nullptr;
    StartLUD(wide, wide, 1, 1, 1, 2);
    EXPECT_STOP(LUD(wide, A, b, x), "Subroutine LUD; Module ModuleLUD. ERR03");
    EXPECT_EQ(A(1, 2), 3.0);
    KillLUD(wide);

    bool exists = false, read = true, write = true;
    GetLUDStatus(Lud, &exists, &read, &write);
    EXPECT_TRUE(exists);
    EXPECT_FALSE(read);
    EXPECT_FALSE(write);
    GetLUDStatus(none, &exists, &read, &write);
    EXPECT_FALSE(exists);
    std::vector<int> codes(8, 55);
    GetLUDStatusCodes(&codes[0], &codes[1], &codes[2], &codes[3], &codes[4], &codes[5], &codes[6], &codes[7]);
    EXPECT_EQ(codes, (std::vector<int>{-99, 0, 1, 2, 7, 8, 9, 12}));
}

}  // namespace
