// Stability functions of every method.
#include "GOTMFixture.h"

#include <cmath>
#include <limits>

// Checks the stability functions cmue1 and cmue2 that each closure method gives for chosen shear
// and buoyancy numbers. Every test goes through Stabilities, which makes a column uniform, runs
// the closure and returns the pair at interface 1, while the full interface arrays stay readable
// in the column. Expected values are either absolute numbers or the result of a second run at
// equivalent inputs, such as the limit at which an input is held. STAB_METHOD is set before the
// column that uses it is built.
inline namespace TIDRA_FILE_ID {

using namespace ModuleGOTM;
using tidra::test::ClosureColumn;
using tidra::test::ReadParameters;
using ModuleGOTMStability = tidra::test::GOTMTest;

// NaN compares unequal even to itself, so the tests must ask std::isnan whether a value is None.
constexpr double None = std::numeric_limits<double>::quiet_NaN();
// The scaled numbers are tss = SA * as and tnn = SA * an, so dividing a scaled limit by SA gives
// the raw input that reaches it; -12.27 / SA is about -0.0657.
constexpr double SA = 186.7223480610171;   // scale of set A
constexpr double SB = 138.35708484916188;  // scale of set B

// With k = L = 1 at every interface the shear and buoyancy numbers are SS and NN.
struct Stability {
    double cmue1 = 0, cmue2 = 0;
};
// Overwrites NN, SS, tke and L at all interfaces 0 to nlev, so one column can serve several calls.
// The pair is returned by value and survives the next call, but the arrays in col.closure do not.
Stability Stabilities(ClosureColumn& col, double nn, double ss) {
    col.NN.assign(col.nlev + 1, nn);
    col.SS.assign(col.nlev + 1, ss);
    for (int i = 0; i <= col.nlev; ++i) col.v().tke(i) = col.v().L(i) = 1.0;
    ComputeStabilityFunctions(col.closure, col.nlev, col.NN, col.SS);
    return {col.closure.cmue1(1), col.closure.cmue2(1)};
}

TEST_F(ModuleGOTMStability, EveryMethod) {
    struct Case {
        const char* Name;
        int Method;
        double NN, SS;
        double cmue1, cmue2;     // expected (None: see the reference inputs)
        double RefNN, RefSS;     // the same results as at these inputs (None: not compared)
    };
    // About 139.29, or a raw shear of 0.746 after division by SA. The case with shear 10 lies far
    // above it and must give the result at 0.746.
    const double tssLimitA = 424.83000000000004 / 3.0498888704;  // at tnn = 0
    const Case cases[] = {
        {"flow A, neutral", 3, 0, 0, 0.73106, 0.76553, None, None},
        {"flow B, neutral", 4, 0, 0, 0.74692, 0.70015, None, None},
        {"equilibrium A, neutral", 7, 0, 0, 0.52714, 0.61719, None, None},
        {"equilibrium A ignores the shear", 7, 0, 5.0, 0.52714, 0.61719, None, None},
        {"equilibrium B, neutral", 8, 0, 0, 0.55391, 0.55726, None, None},
        {"flow A, shear held at its limit", 3, 0, 10.0, None, None, 0, tssLimitA / SA},
        {"flow A, buoyancy below its bound", 3, -1.0, 0.01, None, None, -12.27 / SA, 0.01},
        {"flow B, buoyancy below its bound", 4, -1.0, 0.01, None, None, -12.27 / SB, 0.01},
        {"equilibrium A, buoyancy below its bound", 7, -1.0, 0, None, None, -12.27 / SA, 0},
        {"equilibrium B, buoyancy below its bound", 8, -1.0, 0, None, None, -12.27 / SB, 0},
        {"Kantha-Clayson, neutral", 1, 0, 0, 0.98703, 1.04652, None, None},
        {"quasi-equilibrium, neutral", 5, 0, 0, 0.55439, 0.69852, None, None},
        {"constant", 9, 0.3, 0.1, 0.527, 0.73810, None, None},
        {"Munk-Anderson, unstable", 10, -1e-4, 1e-4, 0.527, 0.73810, None, None},
        {"Munk-Anderson, neutral", 10, 0, 1e-4, 0.527, 0.73810, None, None},
        {"Schumann-Gerz, unstable", 11, -1e-4, 1e-4, 0.527, 0.73810, None, None},
        {"flux Richardson, neutral", 12, 0, 1e-4, 0.527, 0.73810, None, None},
        {"flux Richardson, strongly unstable", 12, -1e3, 0, 0.527, 0.527 * 1.4142135 / 0.714, None, None},
    };
    const auto p = ReadParameters();
    GOTMParameters params = *p;
    for (const Case& c : cases) {
        params.STAB_METHOD = c.Method;
        ClosureColumn col(params, 4, 10.0);
        const Stability s = Stabilities(col, c.NN, c.SS);
        // Cases without absolute values must skip this, since EXPECT_NEAR against NaN fails.
        if (!std::isnan(c.cmue1)) {
            EXPECT_NEAR(s.cmue1, c.cmue1, 5e-5) << c.Name;
            EXPECT_NEAR(s.cmue2, c.cmue2, 5e-5) << c.Name;
        }
        // Every interface of the column, the boundaries copying their neighbours.
        for (int i = 0; i <= 4; ++i) {
            // Exact equality is right because the inputs are uniform. These checks have to precede
            // the reference run, which refills the same column.
            EXPECT_EQ(col.closure.cmue1(i), s.cmue1) << c.Name << " at " << i;
            EXPECT_EQ(col.closure.cmue2(i), s.cmue2) << c.Name << " at " << i;
            EXPECT_EQ(col.closure.as(i), c.SS) << c.Name;
            EXPECT_EQ(col.closure.an(i), c.NN) << c.Name;
        }
        // RefNN alone decides whether the comparison runs, so a case that sets it must set RefSS
        // too.
        if (!std::isnan(c.RefNN)) {
            const Stability r = Stabilities(col, c.RefNN, c.RefSS);
            EXPECT_NEAR(s.cmue1, r.cmue1, 1e-12) << c.Name;
            EXPECT_NEAR(s.cmue2, r.cmue2, 1e-12) << c.Name;
        }
    }
}

// Complements the held-shear case: at 0.99 of the limit, about 0.739 against 0.746, the result
// must still depend on the shear.
TEST_F(ModuleGOTMStability, ShearBelowTheLimitIsNotHeld) {
    const auto p = ReadParameters();
    ClosureColumn col(*p, 2, 10.0);
    const double limit = 424.83000000000004 / 3.0498888704 / SA;
    const Stability below = Stabilities(col, 0, 0.99 * limit);
    const Stability at = Stabilities(col, 0, limit);
    EXPECT_GT(std::abs(below.cmue1 - at.cmue1), 1e-6);
}

// In local equilibrium shear and buoyancy production balance dissipation:
// cmue1 as - cmue2 an = c^3, and the flow form at that shear agrees.
TEST_F(ModuleGOTMStability, EquilibriumFormsBalanceProductionAndDissipation) {
    const auto p = ReadParameters();
    GOTMParameters params = *p;
    const struct {
        int Equilibrium, Flow;
        double S, c;
    } sets[] = {{7, 3, SA, 0.527}, {8, 4, SB, 0.554}};
    for (const auto& set : sets)
        for (double tnn : {-12.0, -5.0, -0.5, 0.0, 3.0, 40.0}) {
            params.STAB_METHOD = set.Equilibrium;
            ClosureColumn eq(params, 3, 10.0);
            // The lowest tnn, -12, stays above the bound of -12.27, so the buoyancy is not held
            // and both forms see the same number.
            const double an = tnn / set.S;
            const Stability e = Stabilities(eq, an, 0);
            // The balance solved for the scaled shear. For set A at tnn = 0: 0.527^3 * 186.722 =
            // 27.329, divided by 0.52714 gives 51.8445.
            const double tss = (set.c * set.c * set.c * set.S + e.cmue2 * tnn) / e.cmue1;
            if (tnn == 0) { EXPECT_NEAR(tss, set.Equilibrium == 7 ? 51.8445 : 42.4711, 5e-4); }
            params.STAB_METHOD = set.Flow;
            ClosureColumn flow(params, 3, 10.0);
            const Stability f = Stabilities(flow, an, tss / set.S);
            EXPECT_NEAR(f.cmue1, e.cmue1, 1e-9 * e.cmue1) << set.Equilibrium << " tnn " << tnn;
            EXPECT_NEAR(f.cmue2, e.cmue2, 1e-9 * e.cmue2) << set.Equilibrium << " tnn " << tnn;
            EXPECT_NEAR(e.cmue1 * (tss / set.S) - e.cmue2 * an, set.c * set.c * set.c, 1e-12);
        }
}

TEST_F(ModuleGOTMStability, QuasiEquilibriumSmoothing) {
    const auto p = ReadParameters();
    GOTMParameters params = *p;
    params.STAB_METHOD = 5;
    ClosureColumn col(params, 2, 10.0);
    // Far above QEGHCRIT the smoothed Gh approaches Ghmax from below.
    const double Ghmax = 1.0 / (params.A2 * (3.0 * params.B2 * (1.0 - params.C3) + 12.0 * params.A1 + params.B1));
    EXPECT_NEAR(Ghmax, 0.026048, 5e-7);
    // With k = L = 1, Gh is -NN / 2, so this input means Gh = 1e6.
    const Stability smooth = Stabilities(col, -2.0e6, 0);
    // The column was built from params and must see this change; the later comparisons rely on
    // switching the flag without rebuilding it.
    params.QESMOOTH = false;
    const Stability cut = Stabilities(col, -2.0e6, 0);
    // Halving and doubling are exact in binary, so Gh equals Ghmax to the last bit and the two
    // results can be compared with EXPECT_EQ.
    const Stability atGhmax = Stabilities(col, -2.0 * Ghmax, 0);
    EXPECT_EQ(cut.cmue2, atGhmax.cmue2);
    EXPECT_EQ(cut.cmue1, atGhmax.cmue1);
    EXPECT_LT(smooth.cmue2, cut.cmue2);
    EXPECT_NEAR(smooth.cmue2, cut.cmue2, 1e-6);
    // At or below QEGHCRIT the smoothing changes nothing.
    const Stability plain = Stabilities(col, -0.02, 0);
    params.QESMOOTH = true;
    EXPECT_EQ(Stabilities(col, -0.02, 0).cmue2, plain.cmue2);
    params.QESMOOTH = false;
    // Between QEGHCRIT and Ghmax only the smoothing changes Gh.
    const Stability unchanged = Stabilities(col, -0.05, 0);
    params.QESMOOTH = true;
    EXPECT_LT(Stabilities(col, -0.05, 0).cmue2, unchanged.cmue2);
    // Below QEGHMIN, Gh is held there.
    const Stability low = Stabilities(col, 2.0, 0);
    // Gh = -1 and Gh = -0.28 must agree. The literal is single precision because the comparison is
    // exact.
    EXPECT_EQ(Stabilities(col, 2 * 0.28f, 0).cmue2, low.cmue2);
}

TEST_F(ModuleGOTMStability, RichardsonForms) {
    const auto p = ReadParameters();
    GOTMParameters params = *p;
    for (int method : {10, 11, 12}) {
        params.STAB_METHOD = method;
        ClosureColumn col(params, 3, 10.0);
        // Stable with no shear: the Richardson number is NN / 1e-8, large.
        if (method == 12)
            EXPECT_EQ(Stabilities(col, 1e-4, 0).cmue2, params.CM0 * static_cast<double>(0.18f));  // Y held at 0.18
        else
            EXPECT_LT(Stabilities(col, 1e-4, 0).cmue2, 1e-3) << method;
        // Shear cmue1 stays constant in all three methods, even at this strong stability; only
        // cmue2 responds.
        EXPECT_EQ(Stabilities(col, 1e-4, 0).cmue1, 0.527f);
    }
    params.STAB_METHOD = 12;
    ClosureColumn col(params, 3, 10.0);
    Stabilities(col, 0, 1e-4);
    // With three layers the interior interfaces are 1 and 2. A factor of 1 is neutral; the 2
    // expected below goes with the sqrt(2) in cmue2 of the strongly unstable case.
    EXPECT_EQ(col.closure.xRF(1), 1.0);
    Stabilities(col, -1e3, 0);
    EXPECT_EQ(col.closure.xRF(2), 2.0);
    // Interfaces 0 and nlev are not the method's: xRF keeps its null value there.
    EXPECT_EQ(col.closure.xRF(0), -9899999475269632.0);
    EXPECT_EQ(col.closure.xRF(3), -9899999475269632.0);
}

TEST_F(ModuleGOTMStability, ShortColumns) {
    const auto p = ReadParameters();
    GOTMParameters params = *p;
    // One layer: the method computes nothing; interface 0 takes what interface 1 held.
    ClosureColumn one(params, 1, 5.0);
    one.closure.cmue1(1) = 0.3;
    one.closure.cmue2(1) = 0.2;
    Stabilities(one, 0, 0);
    EXPECT_EQ(one.closure.cmue1(0), 0.3);
    EXPECT_EQ(one.closure.cmue2(0), 0.2);
    // Interface 0 must be filled before the top copies its lower neighbour; in the reverse order
    // interface 1 would lose its 0.3.
    EXPECT_EQ(one.closure.cmue1(1), 0.3);
    params.STAB_METHOD = 9;
    ClosureColumn constant(params, 1, 5.0);
    Stabilities(constant, 0, 0);
    // The constant method, unlike the one above, fills even a column with no interior interface.
    EXPECT_EQ(constant.closure.cmue1(0), params.CM0);
    EXPECT_EQ(constant.closure.cmue2(1), params.CM0 / params.PRANDTL0);
}

TEST_F(ModuleGOTMStability, MethodsTwoAndSixStopAfterTheNumbers) {
    const auto p = ReadParameters();
    GOTMParameters params = *p;
    for (int method : {2, 6}) {
        params.STAB_METHOD = method;
        ClosureColumn col(params, 3, 10.0);
        EXPECT_STOP(Stabilities(col, 0.25, 0.5), "This option not available");
        // The stop comes after as and an are filled from bottom to top but before cmue1 is
        // touched, so the column is read after the stop.
        EXPECT_EQ(col.closure.as(3), 0.5);
        EXPECT_EQ(col.closure.an(0), 0.25);
        EXPECT_EQ(col.closure.cmue1(1), -9899999475269632.0);
    }
}

}  // namespace
