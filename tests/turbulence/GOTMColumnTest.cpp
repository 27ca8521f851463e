// The column step: tridiagonal solver, eddy viscosities, internal waves,
// kinetic energy, length scales, the two length-scale equations, short
// columns and the allocations of a step.
#include "GOTMFixture.h"

#include "foundation/EnterDataErrors.h"

#include "support/AllocationCount.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

// Checks the turbulence closure of one water column, first routine by routine and then as whole
// steps. Interfaces run from 0 at the bottom to nlev at the surface; the routine tests fill a
// ClosureColumn with known energy, length and dissipation, call one routine and compare with
// formulas worked out here. Routines read what others leave in the closure, such as tkeo, cmue1
// and xRF, so a test that calls one alone sets what it needs first. The last tests run whole steps
// over many method combinations and look at finite values, independence from earlier columns and
// heap use.
inline namespace TIDRA_FILE_ID {

using namespace ModuleGOTM;
using tidra::test::ClosureColumn;
using tidra::test::ReadParameters;
using ModuleGOTMColumn = tidra::test::GOTMTest;

// Used in two ways: as a coefficient that the solver must not read, since it would spread into the
// solution, and as a mark in a case table for a value computed later.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// The float literal widened to double, about 0.400000006. With the double 0.4, a length such as
// Kappa * 0.1 would be off by 6e-10, far above the 1e-15 tolerances used below.
constexpr double Kappa = 0.4f;

// ---------------------------------------------------------------------------
// Solver.

// Dense Gaussian elimination with partial pivoting.
std::vector<double> DenseSolve(std::vector<std::vector<double>> a, std::vector<double> b) {
    // Both arguments are copies, so the elimination can overwrite them and the caller's system
    // stays as it was.
    const int n = static_cast<int>(b.size());
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        // The largest entry on or below the diagonal becomes the pivot, which avoids dividing by a
        // zero or tiny diagonal when a better row exists.
        for (int r = c + 1; r < n; ++r)
            if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
        std::swap(a[c], a[pivot]);
        // The right-hand side must follow its row, or the equations no longer match.
        std::swap(b[c], b[pivot]);
        for (int r = c + 1; r < n; ++r) {
            const double f = a[r][c] / a[c][c];
            // Columns left of c are already eliminated, so the update can start at c.
            for (int k = c; k < n; ++k) a[r][k] -= f * a[c][k];
            b[r] -= f * b[c];
        }
    }
    std::vector<double> x(n);
    // Runs from the last row upwards, because x[r] needs the unknowns after it.
    for (int r = n - 1; r >= 0; --r) {
        double s = b[r];
        for (int k = r + 1; k < n; ++k) s -= a[r][k] * x[k];
        x[r] = s / a[r][r];
    }
    return x;
}

TEST_F(ModuleGOTMColumn, SolverMatchesADenseSolve) {
    const auto p = ReadParameters();
    std::mt19937 random(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int rows : {1, 2, 3, 50}) {
        // A first row other than 0 or 1 shows whether the solver keeps to the range it is given.
        const int first = 2;
        const int last = first + rows - 1;
        // Two levels above the last row leave cells outside the system at both ends.
        ClosureColumn col(*p, last + 2, 10.0);
        TridiagonalArrays& t = col.closure.Tridiagonal;
        std::vector<std::vector<double>> a(rows, std::vector<double>(rows, 0.0));
        std::vector<double> b(rows);
        for (int i = first; i <= last; ++i) {
            // The first row has no lower neighbour and the last no upper one; a solver that read
            // these coefficients would return NaN.
            t.au(i) = i == first ? NaN : u(random);
            t.cu(i) = i == last ? NaN : u(random);
            // The diagonal lies between 1.5 and 3.5, the off-diagonals between -1 and 1.
            t.bu(i) = 2.5 + u(random);
            t.du(i) = 10 * u(random);
            const int r = i - first;
            // Dense row r is the equation au x(i-1) + bu x(i) + cu x(i+1) = du. The two conditions
            // keep the NaN coefficients out of the reference system.
            a[r][r] = t.bu(i);
            if (i > first) a[r][r - 1] = t.au(i);
            if (i < last) a[r][r + 1] = t.cu(i);
            b[r] = t.du(i);
        }
        tidra::Array1D<double> x(0, last + 2);
        // -7 marks the cells outside the rows; the checks after the solve expect it unchanged on
        // both sides.
        x.Fill(-7.0);
        SolveTridiagonal(col.closure, col.nlev, first, last, x);
        const std::vector<double> expected = DenseSolve(a, b);
        for (int i = first; i <= last; ++i)
            EXPECT_NEAR(x(i), expected[i - first], 1e-12 * std::abs(expected[i - first])) << rows << " rows, " << i;
        EXPECT_EQ(x(first - 1), -7.0);
        EXPECT_EQ(x(last + 1), -7.0);
    }
}

TEST_F(ModuleGOTMColumn, SolverWithNoRowsDoesNothing) {
    const auto p = ReadParameters();
    ClosureColumn col(*p, 2, 10.0);
    tidra::Array1D<double> x(0, 2);
    x.Fill(3.0);
    // First row 1 and last row 0 make an empty range, so x has to keep its 3.0 throughout.
    SolveTridiagonal(col.closure, col.nlev, 1, 0, x);
    for (double v : x) EXPECT_EQ(v, 3.0);
}

// ---------------------------------------------------------------------------
// Eddy viscosities and internal-wave mixing.

TEST_F(ModuleGOTMColumn, EddyViscositiesAndInternalWaves) {
    auto p = ReadParameters({{"iw", "IW_MODEL=2"}});
    const double tiny = 1.0e-10f;
    // Chosen so that ss + tiny is exactly 1, which the next line asserts. A Richardson number
    // formed as NN / (SS + tiny) is then NN itself, and the table can give it directly.
    const double ss = 1.0 - tiny;
    ASSERT_EQ(ss + tiny, 1.0);
    struct Case {
        const char* Name;
        int Model;
        double k, NN, SS;
        double num, nuh;  // NaN: those of the eddy viscosities
    };
    const double numiw = 1.0e-4f, nuhiw = 5.0e-5f, shear = 5.0e-3f, critical = 0.7f;
    const double x = 1.0 - 0.35 * 0.35 / (critical * critical);
    // Worked out for the "between" case: the Richardson number 0.35 is half the critical 0.7, so x
    // = 1 - 0.25 = 0.75, and m = 0.005 * 0.421875, about 0.00211.
    const double m = shear * x * x * x;
    const Case cases[] = {
        {"critical Richardson number", 2, 1e-7, critical, ss, numiw, nuhiw},
        {"neutral", 2, 1e-7, 0, ss, numiw + shear, nuhiw + shear},
        {"unstable", 2, 1e-7, -1, ss, numiw + shear, nuhiw + shear},
        {"between", 2, 1e-7, 0.35, ss, numiw + m, nuhiw + m},
        {"active turbulence", 2, 1e-5, 0.7f, ss, NaN, NaN},
        {"switched off", 1, 1e-7, 0.7f, ss, NaN, NaN},
        {"switched off", 0, 1e-7, 0.7f, ss, NaN, NaN},
    };
    // A copy, so the model code can change from case to case.
    GOTMParameters params = *p;
    for (const Case& c : cases) {
        params.IW_MODEL = c.Model;
        ClosureColumn col(params, 3, 10.0);
        for (int i = 0; i <= 3; ++i) {
            col.v().tke(i) = c.k;
            // The length differs per interface, 1.5 at 1 and 2.5 at 2, so a shifted index would
            // show.
            col.v().L(i) = 0.5 + i;
            col.closure.cmue1(i) = 0.5;
            col.closure.cmue2(i) = 0.25;
        }
        col.NN.assign(4, c.NN);
        col.SS.assign(4, c.SS);
        // The bottom friction velocity comes first here: 0.002 pairs with 0.05 at interface 0 and
        // 0.01 with 0.2 at interface 3. TurbulentKineticEnergy takes the surface value first.
        EddyViscosities(col.closure, 3, 0.002, 0.01, 0.05, 0.2);
        // Must follow EddyViscosities, whose interior values it replaces or leaves. The NaN cases
        // expect them left, either because k is 1e-5 or because the model code is not 2.
        InternalWaveMixing(col.closure, 3, col.NN, col.SS);
        EXPECT_EQ(col.v().num(0), params.KAPPA * 0.002 * 0.05);
        EXPECT_EQ(col.v().nuh(0), params.KAPPA * 0.002 * 0.05);
        EXPECT_EQ(col.v().num(3), params.KAPPA * 0.01 * 0.2);
        for (int i = 1; i <= 2; ++i) {
            // For k = 1e-5 at interface 1 this is 0.5 * 0.00316 * 1.5, about 0.00237.
            const double expectedNum = std::isnan(c.num) ? 0.5 * std::sqrt(c.k) * (0.5 + i) : c.num;
            const double expectedNuh = std::isnan(c.nuh) ? 0.25 * std::sqrt(c.k) * (0.5 + i) : c.nuh;
            EXPECT_NEAR(col.v().num(i), expectedNum, 1e-15) << c.Name << " " << c.Model;
            EXPECT_NEAR(col.v().nuh(i), expectedNuh, 1e-15) << c.Name << " " << c.Model;
        }
    }
    // Zero friction velocities give zero boundary values; one layer has only the surface value.
    ClosureColumn one(params, 1, 3.0);
    one.v().tke(1) = 1e-4;
    EddyViscosities(one.closure, 1, 0, 0, 0.05, 0.2);
    EXPECT_EQ(one.v().num(0), 0.0);
    EXPECT_EQ(one.v().num(1), 0.0);
    EXPECT_EQ(one.v().nuh(1), 0.0);
}

// ---------------------------------------------------------------------------
// Kinetic energy.

double WallTke(const GOTMParameters& p, double u) { return u * u / std::sqrt(p.CM0 * p.DissipationFactor); }

// Energy grows by a tenth of k per interface: with k = 1e-4, interface 2 holds 1.2e-4 and
// interface 5 holds 1.5e-4. Many expected values below rest on this. The other four fields are
// uniform, and tkeo is not set here.
void FillColumn(ClosureColumn& col, double k, double L, double eps, double num) {
    for (int i = 0; i <= col.nlev; ++i) {
        col.v().tke(i) = k * (1 + 0.1 * i);
        col.v().L(i) = L;
        col.v().eps(i) = eps;
        col.v().num(i) = num;
        col.v().nuh(i) = num;
    }
}

TEST_F(ModuleGOTMColumn, KineticEnergyMethods) {
    auto p = ReadParameters();
    GOTMParameters params = *p;
    const double us = 0.01, ub = 0.005;
    // Local equilibrium: where buoyancy beats shear k falls to K_MIN.
    params.TKE_METHOD = 1;
    {
        ClosureColumn col(params, 4, 20.0);
        FillColumn(col, 1e-4, 1.0, 1e-7, 1e-3);
        for (int i = 0; i <= 4; ++i) col.closure.cmue1(i) = col.closure.cmue2(i) = 0.5;
        col.SS = {0, 1e-4, 1e-4, 1e-4, 0};
        // Only interface 2 is stratified: 0.5 * 1e-4 of shear less 0.5 * 2e-4 of buoyancy is
        // negative, which sends k there to K_MIN.
        col.NN = {0, 0, 2e-4, 0, 0};
        TurbulentKineticEnergy(col.closure, 4, 10.0, us, ub, 0.1, col.h, col.NN, col.SS, col.P, col.B);
        // L is 1 here, so its square drops out of the formula.
        EXPECT_NEAR(col.v().tke(1), 1.0 / params.DissipationFactor * 0.5 * 1e-4, 1e-15);
        EXPECT_EQ(col.v().tke(2), params.K_MIN);
        EXPECT_EQ(col.v().tke(0), WallTke(params, ub));
        EXPECT_EQ(col.v().tke(4), WallTke(params, us));
        // tkeo keeps the energy from before the update, 1.2e-4 at interface 2, although tke there
        // is now K_MIN.
        EXPECT_EQ(col.closure.tkeo(2), 1e-4 * 1.2);
    }
    // Other codes leave k and tkeo alone.
    for (int method : {0, 4}) {
        params.TKE_METHOD = method;
        ClosureColumn col(params, 4, 20.0);
        FillColumn(col, 1e-4, 1.0, 1e-7, 1e-3);
        // A value unlike any energy in the column, so that a copy of tke into tkeo would be
        // noticed.
        col.closure.tkeo(2) = 0.5;
        TurbulentKineticEnergy(col.closure, 4, 10.0, us, ub, 0.1, col.h, col.NN, col.SS, col.P, col.B);
        EXPECT_EQ(col.v().tke(2), 1e-4 * 1.2);
        EXPECT_EQ(col.closure.tkeo(2), 0.5);
    }
}

TEST_F(ModuleGOTMColumn, KineticEnergyBoundaryConditions) {
    auto p = ReadParameters();
    GOTMParameters params = *p;
    const double us = 0.01, ub = 0.005;
    for (int method : {2, 3}) {
        params.TKE_METHOD = method;
        // Flux conditions: with no sources nothing enters or leaves, so the
        // energy of the interior is conserved; the boundaries take the wall values.
        params.FLUX_BDY = true;
        {
            ClosureColumn col(params, 6, 30.0);
            FillColumn(col, 1e-4, 1.0, 0.0, 1e-2);
            // A peak at one interface gives diffusion something to spread: it has to fall while
            // the interior sum stays the same.
            col.v().tke(3) = 1e-3;
            double before = 0;
            for (int i = 1; i <= 5; ++i) before += col.v().tke(i);
            TurbulentKineticEnergy(col.closure, 6, 100.0, us, ub, 0.1, col.h, col.NN, col.SS, col.P, col.B);
            double after = 0;
            for (int i = 1; i <= 5; ++i) after += col.v().tke(i);
            EXPECT_NEAR(after, before, 1e-15) << method;
            EXPECT_LT(col.v().tke(3), 1e-3);
            // Zero coefficients towards interfaces 0 and 6 mean that the interior rows exchange
            // nothing with the boundaries, which is why the sum is conserved.
            EXPECT_EQ(col.closure.Tridiagonal.au(1), 0.0);
            EXPECT_EQ(col.closure.Tridiagonal.cu(5), 0.0);
            EXPECT_EQ(col.v().tke(0), WallTke(params, ub));
            EXPECT_EQ(col.v().tke(6), WallTke(params, us));
        }
        // Value conditions: the first and last interior values are the wall
        // values, the boundary values stay; with two layers the surface wins.
        params.FLUX_BDY = false;
        // With two layers interface 1 is both the first and the last interior row.
        for (int nlev : {2, 5}) {
            ClosureColumn col(params, nlev, 10.0);
            FillColumn(col, 1e-4, 1.0, 1e-7, 1e-2);
            TurbulentKineticEnergy(col.closure, nlev, 10.0, us, ub, 0.1, col.h, col.NN, col.SS, col.P, col.B);
            // Skipped for two layers, where this is the same interface as nlev - 1 and holds the
            // surface value checked next.
            if (nlev > 2) { EXPECT_NEAR(col.v().tke(1), WallTke(params, ub), 1e-15) << method; }
            EXPECT_NEAR(col.v().tke(nlev - 1), WallTke(params, us), 1e-15) << method;
            // The starting values of FillColumn, 1e-4 at the bottom and, for five layers, 1.5e-4
            // at the surface.
            EXPECT_EQ(col.v().tke(0), 1e-4);
            EXPECT_EQ(col.v().tke(nlev), 1e-4 * (1 + 0.1 * nlev));
        }
    }
}

TEST_F(ModuleGOTMColumn, KineticEnergySources) {
    auto p = ReadParameters();
    ClosureColumn col(*p, 4, 20.0);
    FillColumn(col, 1e-4, 1.0, 1e-7, 1e-2);
    col.P = {0, 2e-7, 1e-6, 1e-6, 0};
    // P + B comes to 3e-7, 0 and -1e-6 at interfaces 1 to 3: one case for each branch and one on
    // the border, which belongs to the second branch.
    col.B = {0, 1e-7, -1e-6, -2e-6, 0};
    TurbulentKineticEnergy(col.closure, 4, 10.0, 0.01, 0.005, 0.1, col.h, col.NN, col.SS, col.P, col.B);
    const ColumnWork& w = col.closure.Work;
    // A positive sum is a source; otherwise production is the source and the buoyancy a sink.
    EXPECT_EQ(w.Qsour(1), 2e-7 + 1e-7);
    EXPECT_EQ(w.Lsour(1), 1e-7);
    EXPECT_EQ(w.Qsour(2), 1e-6);  // P + B = 0 exactly
    // The sink is the dissipation plus the size of the negative buoyancy term, 1e-7 + 1e-6.
    EXPECT_EQ(w.Lsour(2), 1e-7 + 1e-6);
    EXPECT_EQ(w.Qsour(3), 1e-6);
    EXPECT_EQ(w.Lsour(3), 1e-7 + 2e-6);
}

TEST_F(ModuleGOTMColumn, WaveBreakingWarningOnceForEveryInstance) {
    auto plain = ReadParameters({{"keps", "FLUX_BDY=T"}});
    auto breaking = ReadParameters({{"turbulence", "CRAIG_BANNER=T"}, {"keps", "FLUX_BDY=T"}});
    // Two breaking columns, to see that the second stays silent, and one without breaking for
    // comparison.
    ClosureColumn first(*breaking, 5, 10.0), second(*breaking, 5, 10.0), reference(*plain, 5, 10.0);
    // Drops earlier output so that the comparison below sees just what the steps write.
    Output().Clear();
    double topTke[3] = {};
    int n = 0;
    for (ClosureColumn* c : {&first, &second, &reference}) {
        FillColumn(*c, 1e-4, 0.5, 1e-7, 1e-3);
        c->SS.assign(6, 1e-4);
        c->Step(10.0, 0.02, 0.005, 0.1, 0.01);
        // Interface 4 is the last interior one of five layers; it is read after the first step,
        // while the second step gives the warning another chance to repeat.
        topTke[n++] = c->v().tke(4);
        c->Step(10.0, 0.02, 0.005, 0.1, 0.01);
    }
    EXPECT_EQ(Output().Err(),
              "WARNING: Surface roughness length smaller than\n"
              "         thickness of upper grid box. Calculations\n"
              "         might be inaccurate in this Craig and Banner\n"
              "         surface wave breaking parameterisation.\n"
              "         Computation is continued.\n");
    // Counted once with the run's warnings, and kept in the message log.
    EXPECT_EQ(ModuleEnterData::WarningCount(), 1);
    EXPECT_NE(tidra::test::ReadFile("Error_and_Messages_1.log")
                  .find("WARNING    INTERNAL   Surface roughness length smaller than thickness of upper grid box"),
              std::string::npos);
    // The breaking waves feed energy into the top of the column.
    EXPECT_GT(topTke[0], topTke[2]);
}

TEST_F(ModuleGOTMColumn, WaveBreakingNeedsFluxConditions) {
    // FLUX_BDY is not set here, unlike in the test above.
    auto p = ReadParameters({{"turbulence", "CRAIG_BANNER=T"}});
    ClosureColumn col(*p, 5, 10.0);
    Output().Clear();
    // The stop is expected with an empty text; its explanation goes to the error output, after the
    // roughness warning, and is compared as a whole below.
    EXPECT_STOP(col.Step(), "");
    EXPECT_EQ(Output().Err(),
              "WARNING: Surface roughness length smaller than\n"
              "         thickness of upper grid box. Calculations\n"
              "         might be inaccurate in this Craig and Banner\n"
              "         surface wave breaking parameterisation.\n"
              "         Computation is continued.\n"
              "For the Craig and Banner wave breaking condition,\n"
              "flux boundary conditions should be used.\n"
              "Please, change namelist gotmturb.inp !\n"
              "Program aborted ...\n");
}

// ---------------------------------------------------------------------------
// Algebraic length scales.

TEST_F(ModuleGOTMColumn, AlgebraicLengthScalesAtMidDepth) {
    auto p = ReadParameters();
    const double D = 20.0;
    // The outer length is 0.2 * 20 / 2 = 2, with the constant taken as a widened float.
    const double la = static_cast<double>(0.2f) * D / 2;
    // Interface 5 lies 10 from both walls, where kappa times the distance is 4. The expected
    // lengths are therefore about 2, 4, 4, 2.83 and, for method 5, 1 / (2/4 + 1/2) = 1.
    const struct {
        int Method;
        double L;
    } cases[] = {
        {1, Kappa * D / 4},
        {2, Kappa * D / 2},
        {3, Kappa * D / 2},  // e^(2d) dominates: the distance to the surface
        {4, Kappa * D / 2 * std::sqrt(0.5)},
        {5, 1.0 / (2.0 / (Kappa * D / 2) + 1.0 / la)},
    };
    for (const auto& c : cases) {
        ClosureColumn col(*p, 10, D);
        FillColumn(col, 1e-3, 1.0, 1e-7, 1e-3);
        for (int i = 0; i <= 10; ++i) col.closure.tkeo(i) = 1e-3;
        // Zero roughness at both walls makes the mid-depth distances exactly 10.
        AlgebraicLengthScale(col.closure, c.Method, 10, 0.0, 0.0, D, col.h, col.NN);
        EXPECT_NEAR(col.v().L(5), c.L, 1e-7 * c.L) << c.Method;
        EXPECT_EQ(col.v().L(0), p->L_MIN);  // kappa z0b = 0, raised to L_MIN
        // FillColumn left k = 1.5e-3 at interface 5, and the dissipation follows from that energy
        // and the new length.
        EXPECT_NEAR(col.v().eps(5), p->DissipationFactor * std::pow(1e-3 * 1.5, 1.5) / c.L, 1e-12) << c.Method;
    }
}

TEST_F(ModuleGOTMColumn, LengthLimitation) {
    auto p = ReadParameters();
    ClosureColumn col(*p, 4, 20.0);
    // Little energy makes the stratification limit bite: at interface 1 it is GALP times sqrt(2 *
    // 1.1e-6 / 1e-3), that is 0.047 GALP, against an unlimited kappa * 5.1 of about 2.
    FillColumn(col, 1e-6, 1.0, 1e-7, 1e-3);
    col.NN = {1e-3, 1e-3, -1e-3, 0, 1e-3};
    AlgebraicLengthScale(col.closure, 2, 4, 0.1, 0.1, 20.0, col.h, col.NN);
    const double k1 = 1e-6 * 1.1;
    EXPECT_NEAR(col.v().L(1), std::sqrt(2.0 * p->GALP * p->GALP * k1 / 1e-3), 1e-15);
    // Four layers of 5 put interface 2 at 10 from either wall, plus the roughness of 0.1;
    // interface 3 is 5 from the surface.
    EXPECT_NEAR(col.v().L(2), Kappa * 10.1, 1e-12);  // unstable: not limited
    EXPECT_NEAR(col.v().L(3), Kappa * 5.1, 1e-12);
    // Code 0: the interior keeps its length; eps follows the new k.
    ClosureColumn keep(*p, 4, 20.0);
    FillColumn(keep, 1e-4, 0.7, 1e-7, 1e-3);
    AlgebraicLengthScale(keep.closure, 0, 4, 0.1, 0.1, 20.0, keep.h, keep.NN);
    EXPECT_EQ(keep.v().L(2), 0.7);
    EXPECT_NEAR(keep.v().eps(2), p->DissipationFactor * std::pow(1.2e-4, 1.5) / 0.7, 1e-18);
    // The wall value is still set for code 0; just the interior is kept.
    EXPECT_NEAR(keep.v().L(4), Kappa * 0.1, 1e-12);
}

TEST_F(ModuleGOTMColumn, DeepColumnsStayFinite) {
    auto p = ReadParameters();
    const double D = 2000.0;
    ClosureColumn col(*p, 200, D);
    FillColumn(col, 1e-3, 1.0, 1e-7, 1e-3);
    // Method 3 weights with e^(2d), which exceeds the range of a double once 2d passes about 709.
    // At mid-depth 2d is already 2000, so a plain quotient of such terms would give no finite
    // number.
    AlgebraicLengthScale(col.closure, 3, 200, 0.01, 0.1, D, col.h, col.NN);
    for (int i = 0; i <= 200; ++i) ASSERT_TRUE(std::isfinite(col.v().L(i))) << i;
    for (int i : {100, 150, 199}) {
        const double d = col.Height(i);
        // In the upper half the length is kappa times the distance to the surface plus its
        // roughness, for example kappa * 1000.1 at interface 100.
        EXPECT_NEAR(col.v().L(i), Kappa * (0.1 + D - d), 1e-9) << i;
    }
}

TEST_F(ModuleGOTMColumn, MixedLayerLengthScale) {
    auto p = ReadParameters();
    GOTMParameters params = *p;
    const double D = 20.0;
    // Fully turbulent: split at nlev/2, both halves scaled on D/2.
    {
        ClosureColumn col(params, 10, D);
        FillColumn(col, 1e-3, 1.0, 1e-7, 1e-3);
        // xRF is set by hand, since MixedLayerLengthScale is called here without the rest of the
        // step; 1 stands for full turbulence.
        for (int i = 0; i <= 10; ++i) col.closure.xRF(i) = 1.0;
        MixedLayerLengthScale(col.closure, 10, col.NN, col.h, D);
        // About 0.065 * 10 = 0.65. At interface 1, z = 2 and kappa z = 0.8, so L = 0.8 / (1 + 0.8
        // / 0.65), about 0.36.
        const double scale = static_cast<double>(0.065f) * D / 2 + params.L_MIN;
        for (int i : {1, 3, 5}) {
            const double z = col.Height(i);
            EXPECT_NEAR(col.v().L(i), Kappa * z / (1 + Kappa * z / scale), 1e-12) << i;
        }
        for (int i : {6, 9}) {
            // The upper half measures from the interface below, so interface 6 takes z = 20 - 10 =
            // 10 rather than 8.
            const double z = D - col.Height(i - 1);
            EXPECT_NEAR(col.v().L(i), Kappa * z / (1 + Kappa * z / scale), 1e-12) << i;
        }
    }
    // Without the Richardson factor both layers end at L_MIN; the walls keep their values.
    params.LEN_SCALE_METHOD = 7;
    {
        ClosureColumn col(params, 10, D);
        FillColumn(col, 1e-3, 1.0, 1e-7, 1e-3);
        // xRF is not set in this column, in contrast to the block above.
        AlgebraicLengthScale(col.closure, 7, 10, 0.1, 0.2, D, col.h, col.NN);
        for (int i = 1; i <= 9; ++i) EXPECT_EQ(col.v().L(i), params.L_MIN) << i;
        EXPECT_NEAR(col.v().L(0), Kappa * 0.1, 1e-15);
        EXPECT_NEAR(col.v().L(10), Kappa * 0.2, 1e-15);
    }
    // Unstable edges of the two layers give a finite interior.
    {
        ClosureColumn col(params, 10, D);
        FillColumn(col, 1e-3, 1.0, 1e-7, 1e-3);
        // The drop in energy separates the two turbulent layers and leaves interface 5 between
        // their edges.
        for (int i = 4; i <= 6; ++i) col.v().tke(i) = 1e-6;
        for (int i = 0; i <= 10; ++i) col.closure.xRF(i) = 1.0;
        col.NN.assign(11, 1e-4);
        // The square root of a negative NN is NaN, so the finite checks below show whether the
        // edges are handled before such a root is taken.
        col.NN[4] = col.NN[6] = -1e-4;  // the edges
        MixedLayerLengthScale(col.closure, 10, col.NN, col.h, D);
        for (int i = 0; i <= 10; ++i) {
            EXPECT_TRUE(std::isfinite(col.v().L(i))) << i;
            EXPECT_GE(col.v().L(i), params.L_MIN) << i;
        }
        // Between the edges the length is the minimum itself, not a blend of the two layers.
        EXPECT_EQ(col.v().L(5), params.L_MIN);
    }
}

TEST_F(ModuleGOTMColumn, DisplacementLengthScale) {
    auto p = ReadParameters();
    ClosureColumn col(*p, 5, 10.0);
    FillColumn(col, 1e-4, 1.0, 1e-7, 1e-3);
    for (int i = 0; i <= 5; ++i) col.closure.tkeo(i) = 1e-4;
    col.NN.assign(6, 1e-2);
    DisplacementLengthScale(col.closure, 5, 0.1, 0.1, col.h, 10.0, col.NN);
    const ColumnWork& w = col.closure.Work;
    // Interface 1 has no layer below it; in a stable column the downward
    // integral never reaches the energy, so ld is the depth below.
    EXPECT_EQ(w.ld(1), 0.0);
    EXPECT_EQ(col.v().L(1), p->L_MIN);
    // Five layers of 2: interface 3 counts two of them, giving 4 and not its height of 6, in line
    // with the 0 at interface 1.
    EXPECT_EQ(w.ld(3), 4.0);
    // Upward the first layer already stops the parcel: its buoyancy length.
    EXPECT_NEAR(w.lu(2), static_cast<double>(1.41421356f) * std::sqrt(1e-4) / std::sqrt(1e-2), 1e-15);
}

// ---------------------------------------------------------------------------
// Length-scale equations.

TEST_F(ModuleGOTMColumn, DissipationEquation) {
    auto p = ReadParameters();
    GOTMParameters params = *p;
    const double z0b = 0.01, z0s = 0.1;
    // Value conditions: the first and last interior values come from the walls.
    {
        ClosureColumn col(params, 6, 12.0);
        FillColumn(col, 1e-4, 1.0, 1e-7, 1e-3);
        // The end values differ from anything the wall formula gives, so an overwrite would show
        // in the two equality checks.
        col.v().eps(0) = 3e-7;
        col.v().eps(6) = 4e-7;
        for (int i = 0; i <= 6; ++i) col.closure.tkeo(i) = 1e-4;
        DissipationEquation(col.closure, 6, 10.0, z0b, z0s, 0.01, 0.005, col.h, col.NN, col.P, col.B);
        const double DF = params.DissipationFactor;
        // Layers are 2 thick, so interface 1 is z0b + 2 = 2.01 from the wall origin; 1.1e-4 is the
        // energy that FillColumn left there.
        EXPECT_NEAR(col.v().eps(1), DF * std::pow(1.1e-4, 1.5) / (Kappa * (z0b + 2.0)), 1e-18);
        EXPECT_NEAR(col.v().eps(5), DF * std::pow(1.5e-4, 1.5) / (Kappa * (z0s + 2.0)), 1e-18);
        EXPECT_EQ(col.v().eps(0), 3e-7);
        EXPECT_EQ(col.v().eps(6), 4e-7);
    }
    // Flux conditions: the boundary values come from the walls.
    params.FLUX_BDY = true;
    {
        ClosureColumn col(params, 6, 12.0);
        FillColumn(col, 1e-4, 1.0, 1e-7, 1e-3);
        for (int i = 0; i <= 6; ++i) col.closure.tkeo(i) = 1e-4;
        DissipationEquation(col.closure, 6, 10.0, z0b, z0s, 0.01, 0.005, col.h, col.NN, col.P, col.B);
        // With k = 1e-4 the power is 1e-6 and kappa * z0b is 0.004, so the bottom value is 2.5e-4
        // times DissipationFactor.
        EXPECT_NEAR(col.v().eps(0), params.DissipationFactor * std::pow(1e-4, 1.5) / (Kappa * z0b), 1e-15);
        EXPECT_NEAR(col.v().eps(6), params.DissipationFactor * std::pow(1.6e-4, 1.5) / (Kappa * z0s), 1e-15);
        for (int i = 0; i <= 6; ++i) EXPECT_TRUE(std::isfinite(col.v().eps(i)));
    }
    // Wave breaking: the Schmidt number moves from SigmaEps towards SigmaEpsWave as P + B falls.
    params.CRAIG_BANNER = true;
    {
        // FLUX_BDY is still on from the block above, and wave breaking needs it: with value
        // conditions the step stops.
        ClosureColumn col(params, 4, 12.0);
        FillColumn(col, 1e-4, 1.0, 1e-7, 1e-3);
        for (int i = 0; i <= 4; ++i) col.closure.tkeo(i) = 1e-4;
        // With B below, P + B is 2e-7, 0 and -1e-7 at interfaces 1 to 3, against a dissipation of
        // 1e-7.
        col.P = {0, 2e-7, 1e-7, 0, 0};
        col.B = {0, 0, -1e-7, -1e-7, 0};
        DissipationEquation(col.closure, 4, 10.0, z0b, z0s, 0.01, 0.005, col.h, col.NN, col.P, col.B);
        const ColumnWork& w = col.closure.Work;
        EXPECT_EQ(w.sig(1), params.SigmaEps);
        EXPECT_NEAR(w.sig(2), params.SigmaEpsWave, 1e-15);
        // A negative sum goes past SigmaEpsWave, so the blend is not held at that end, while
        // interface 1 is held at SigmaEps.
        EXPECT_GT(w.sig(3), params.SigmaEpsWave);
        // Waves act from the surface: the bottom keeps the ordinary Schmidt number and the top
        // takes the wave value.
        EXPECT_EQ(w.sig(0), params.SigmaEps);
        EXPECT_EQ(w.sig(4), params.SigmaEpsWave);
    }
}

TEST_F(ModuleGOTMColumn, DissipationEquationLimitsTheLength) {
    auto p = ReadParameters();
    ClosureColumn col(*p, 6, 12.0);
    // Such a small dissipation implies a very long length, so the stratification limit has to take
    // over at all interfaces, the two ends included.
    FillColumn(col, 1e-4, 1.0, 1e-12, 1e-3);
    for (int i = 0; i <= 6; ++i) col.closure.tkeo(i) = 1e-4;
    col.NN.assign(7, 1e-2);
    DissipationEquation(col.closure, 6, 10.0, 0.01, 0.1, 0.01, 0.005, col.h, col.NN, col.P, col.B);
    for (int i = 0; i <= 6; ++i) {
        const double k = col.v().tke(i);
        const double sqrt2 = 1.41421356f;
        // The factor 0.1 is the square root of NN = 1e-2. This expression and the length below are
        // one limit: their product is CM0^3 k^1.5.
        EXPECT_NEAR(col.v().eps(i), std::pow(p->CM0, 3) * k * 0.1 / (sqrt2 * p->GALP), 1e-14 * col.v().eps(i));
        EXPECT_NEAR(col.v().L(i), sqrt2 * p->GALP * std::sqrt(k / 1e-2), 1e-14) << i;
    }
}

TEST_F(ModuleGOTMColumn, LengthScaleEquation) {
    auto p = ReadParameters({{"turbulence", "LEN_SCALE_METHOD=9"}});
    GOTMParameters params = *p;
    const double D = 12.0, z0b = 0.01, z0s = 0.1;
    for (int wall : {1, 2, 3}) {
        params.MY_LENGTH = wall;
        ClosureColumn col(params, 6, D);
        FillColumn(col, 1e-4, 1.0, 1e-7, 1e-3);
        // Marks for the ends, 0.3 and 0.4, that the equation must leave in place.
        col.v().L(0) = 0.3;
        col.v().eps(6) = 0.4;
        col.SS.assign(7, 1e-4);
        col.P.assign(7, 1e-7);
        LengthScale(col.closure, 6, 10.0, z0b, z0s, 0.01, 0.005, D, col.h, col.NN, col.P, col.B);
        // Interface 2 lies two layers of 2 above the bottom, so db is 4 and ds is 8.
        const double db = 4.0, ds = D - db;
        // In order these come to about 0.4 * 8.1 * 4.01 / 12.11 = 1.07, 0.4 * 4.01 = 1.60 and 0.4
        // * 8.1 = 3.24, far enough apart to tell the three codes from each other.
        const double Lz[] = {Kappa * (ds + z0s) * (db + z0b) / (ds + z0s + db + z0b),
                             Kappa * std::min(db + z0b, ds + z0s), Kappa * (ds + z0s)};
        EXPECT_NEAR(col.closure.Work.Lz(2), Lz[wall - 1], 1e-12) << wall;
        // The wall rows give L = kappa (z0 + h) at the first and last interior interfaces.
        EXPECT_NEAR(col.v().L(1), Kappa * (z0b + 2.0), 1e-12);
        EXPECT_NEAR(col.v().L(5), Kappa * (z0s + 2.0), 1e-12);
        // Interfaces 0 and nlev are not written.
        EXPECT_EQ(col.v().L(0), 0.3);
        EXPECT_EQ(col.v().eps(6), 0.4);
    }
    // Two layers: the single row takes the surface value.
    ClosureColumn two(params, 2, D);
    FillColumn(two, 1e-4, 1.0, 1e-7, 1e-3);
    LengthScale(two.closure, 2, 10.0, z0b, z0s, 0.01, 0.005, D, two.h, two.NN, two.P, two.B);
    // Layers of 6 give kappa * 6.1 = 2.44; the bottom condition would have given kappa * 6.01.
    EXPECT_NEAR(two.v().L(1), Kappa * (z0s + 6.0), 1e-12);
}

// ---------------------------------------------------------------------------
// Short columns and allocations.

// Body(params, stab, tke, len, flux, nlev) for every stability, energy and
// length-scale method, with value conditions (flux 0), flux conditions (1) and
// flux conditions with wave breaking (2), on columns of 1 to 3 levels; stops at
// the first fatal failure.
template <class Body>
void ForEveryMethod(GOTMParameters params, Body&& body) {
    // The lists make 10 * 3 * 10 * 3 * 3 = 2700 calls of the body.
    for (int stab : {1, 3, 4, 5, 7, 8, 9, 10, 11, 12})
        for (int tke : {1, 2, 3})
            for (int len = 0; len <= 9; ++len)
                for (int flux : {0, 1, 2})
                    for (int nlev : {1, 2, 3}) {
                        params.STAB_METHOD = stab;
                        params.TKE_METHOD = tke;
                        params.LEN_SCALE_METHOD = len;
                        // True for 2 as well, because wave breaking without flux conditions stops
                        // the program.
                        params.FLUX_BDY = flux > 0;
                        params.CRAIG_BANNER = flux == 2;
                        params.IW_MODEL = 2;
                        // The body gets a const view, since one params object is reused for all
                        // combinations.
                        body(static_cast<const GOTMParameters&>(params), stab, tke, len, flux, nlev);
                        // A failed ASSERT leaves just the body. Without this return the loops
                        // would go on and could report the same fault for the remaining
                        // combinations.
                        if (::testing::Test::HasFatalFailure()) return;
                    }
}

TEST_F(ModuleGOTMColumn, EveryMethodOnShortColumns) {
    const auto p = ReadParameters();
    ForEveryMethod(*p, [&](const GOTMParameters& params, int stab, int tke, int len, int flux, int nlev) {
        // Layers are 3 thick at each depth. With one level there is no interior interface, just
        // bottom and surface.
        ClosureColumn col(params, nlev, 3.0 * nlev);
        col.SS.assign(nlev + 1, 1e-4);
        col.NN.assign(nlev + 1, 1e-5);
        col.P.assign(nlev + 1, 1e-7);
        col.B.assign(nlev + 1, -1e-8);
        // Three steps, so that a bad value from one step can spread into the next before the
        // check.
        for (int n = 0; n < 3; ++n) col.Step(10.0, 0.01, 0.005, 0.1, 0.01);
        for (int i = 0; i <= nlev; ++i)
            for (double x : {col.v().tke(i), col.v().L(i), col.v().eps(i), col.v().num(i),
                             col.v().nuh(i)})
                ASSERT_TRUE(std::isfinite(x)) << stab << " " << tke << " " << len << " " << flux
                                              << " nlev " << nlev << " at " << i;
    });
}

// One closure steps the columns of many water columns in turn (one closure per
// thread): a column's result must not depend on the columns it stepped
// before. A closure that first stepped a deeper, stratified column gives a
// short column the bits of a fresh closure, for every method.
TEST_F(ModuleGOTMColumn, AColumnsResultDoesNotDependOnTheColumnsSteppedBefore) {
    const auto p = ReadParameters();
    constexpr int Deep = 6;
    // Compares the stored bits, which also separates 0.0 from -0.0 and lets two identical NaN
    // values match.
    const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
    ForEveryMethod(*p, [&](const GOTMParameters& params, int stab, int tke, int len, int flux, int nlev) {
        GOTMClosure fresh, used;
        // Both closures get room for the deep column, so they differ in history and not in size.
        InitTurbulence(fresh, params, 0, Deep);
        InitTurbulence(used, params, 0, Deep);
        // The deeper column: stratified, stable and unstable, with more energy.
        std::vector<double> h(Deep + 1, 1.5), NN(Deep + 1), SS(Deep + 1), P(Deep + 1), B(Deep + 1);
        for (int i = 0; i <= Deep; ++i) {
            // Odd interfaces are stable and even ones unstable, so the deep run meets both signs
            // of stratification.
            NN[i] = i % 2 ? 3e-4 : -2e-5;
            SS[i] = 1e-3 * (1 + i);
            P[i] = 2e-6 * (1 + i);
            B[i] = -1e-6;
            used.Variables.tke(i) = 1e-3 * (1 + i);
            used.Variables.L(i) = 0.3 + 0.1 * i;
        }
        // These steps leave values in the used closure's work arrays, also at levels above the
        // short column's nlev.
        for (int n = 0; n < 2; ++n)
            DoTurbulenceColumn(used, Deep, 10.0, 9.0, 0.02, 0.01, 0.1, 0.01, h, NN, SS, P, B);
        // The short column from the same start on both.
        for (GOTMClosure* c : {&fresh, &used})
            for (int i = 0; i <= nlev; ++i) {
                // The five column variables are reset alike on both closures from 0 to nlev.
                // Whatever else the used closure still carries is what the comparison tests.
                c->Variables.tke(i) = 2e-4 + 1e-5 * i;
                c->Variables.L(i) = 0.05 + 0.01 * i;
                c->Variables.eps(i) = 1e-7;
                c->Variables.num(i) = 1e-4;
                c->Variables.nuh(i) = 5e-5;
            }
        // Layers of 1 make the depth equal to nlev, which is the value passed as depth below.
        const std::vector<double> hs(nlev + 1, 1.0), NNs(nlev + 1, 1e-5), SSs(nlev + 1, 1e-4),
            Ps(nlev + 1, 1e-7), Bs(nlev + 1, -1e-8);
        for (GOTMClosure* c : {&fresh, &used})
            DoTurbulenceColumn(*c, nlev, 10.0, nlev, 0.01, 0.005, 0.1, 0.01, hs, NNs, SSs, Ps, Bs);
        for (int i = 0; i <= nlev; ++i) {
            const ColumnVariables &a = fresh.Variables, &b = used.Variables;
            ASSERT_TRUE(bits(a.tke(i)) == bits(b.tke(i)) && bits(a.L(i)) == bits(b.L(i)) &&
                        bits(a.eps(i)) == bits(b.eps(i)) && bits(a.num(i)) == bits(b.num(i)) &&
                        bits(a.nuh(i)) == bits(b.nuh(i)))
                << stab << " " << tke << " " << len << " " << flux << " nlev " << nlev << " at " << i;
        }
    });
}

TEST_F(ModuleGOTMColumn, StepsAllocateNothing) {
    const auto p = ReadParameters();
    GOTMParameters params = *p;
    for (int len : {6, 7, 8, 9}) {
        params.LEN_SCALE_METHOD = len;
        params.STAB_METHOD = len == 7 ? 12 : 3;
        // The column and its vectors allocate, so they are set up before the counter starts.
        ClosureColumn col(params, 40, 20.0);
        col.SS.assign(41, 1e-4);
        col.NN.assign(41, 1e-5);
        // Counting begins when this object is made, so nothing but the steps may stand between it
        // and Stop.
        tidra::test::AllocationCount count;
        for (int n = 0; n < 100; ++n) col.Step();
        EXPECT_EQ(count.Stop(), 0) << len;
    }
}

}  // namespace
