// The column-turbulence wrapper: construction, the step over the water
// columns against the closure run directly, the open-boundary copies, the
// accessors, the continuation file and the life cycle.
#include "turbulence/TurbGOTMFixture.h"

#include "bottom/Bottom.h"
#include "foundation/BinaryRecords.h"
#include "foundation/Parallel.h"
#include "platform/FileUnits.h"
#include "support/AllocationCount.h"
#include "support/InstanceContract.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace tidra::test {
// The helpers below have short names such as Step, State and Records. The inline namespace gives
// them a scope of their own, while code directly in tidra::test, such as the suite instantiation
// at the end, still uses them unqualified.
inline namespace TIDRA_FILE_ID {

namespace BO = ModuleBottom;
namespace SU = ModuleSurface;

using Field = Array3D<float>;

// The step inputs: NN and SS over Size, varied over i, j and k.
struct StepInputs {
    // Water at rest over a bottom of drag 0.0025, unless a test moves it.
    explicit StepInputs(const Size3D& s)
        : NN(BoundsOf(s), 0.0f), SS(BoundsOf(s), 0.0f), U(BoundsOf(s), 0.0f), V(BoundsOf(s), 0.0f),
          Chezy(Bounds<2>{{s.ILB, s.JLB}, {s.IUB, s.JUB}}, 0.0025f) {
        // The loops cover the whole of Size, not just the work area, because the production terms
        // are checked over the whole of Size too.
        for (int k = s.KLB; k <= s.KUB; ++k)
            for (int j = s.JLB; j <= s.JUB; ++j)
                for (int i = s.ILB; i <= s.IUB; ++i) {
                    // For i = 2 and k = 1 this gives 1.0e-4 * 1.1 + 2.0e-5 = 1.3e-4. Positive NN
                    // means stable water, and the dependence on i and k makes a shifted index show
                    // up as a different value.
                    NN(i, j, k) = 1.0e-4f * (1.0f + 0.1f * static_cast<float>(k)) + 1.0e-5f * static_cast<float>(i);
                    // For i = 2, j = 3 and k = 1 this gives 2.0e-3 * 1.25 + 1.0e-4 = 2.6e-3. The
                    // term in i + j is the one that tells rows along j apart, since NN does not
                    // depend on j.
                    SS(i, j, k) = 2.0e-3f * (1.0f + 0.05f * static_cast<float>(i + j)) + 1.0e-4f * static_cast<float>(k);
                }
    }
    // Unused is default-constructed and fills an argument of TurbGOTM for which no test supplies
    // values. U and V stay zero unless a test writes to them.
    Field NN, SS, U, V, Unused;
    Array2D<float> Chezy;
};

// Runs one step with the density fixed at 1025 and returns its status. The status starts at -1,
// which is not among the module's codes, so a step that left it unset could not pass for a success
// (0).
int Step(TG::TurbGOTMHandle t, const StepInputs& in) {
    int stat = -1;
    TG::TurbGOTM(t, in.U, in.V, in.Unused, in.Chezy, 1025.0f, in.NN, in.SS, &stat);
    return stat;
}

// The state of the fields that a step changes.
struct State {
    // The tests rely on these being copies of the values: a State taken before a step is compared
    // after it, and one taken before a kill is read once the instance has gone.
    explicit State(const TG::TurbGOTMRecord& t) : TKE(t.TKE), L(t.L), eps(t.eps), num(t.num), nuh(t.nuh) {}
    Field TKE, L, eps, num, nuh;
};

bool SameBits(const Field& a, const Field& b) {
    // The bounds are compared first, so memcmp runs over blocks of equal length. Comparing bytes
    // is stricter than == for zeros of opposite sign, and it lets NaNs with identical bits count
    // as equal.
    return a.GetBounds() == b.GetBounds() && std::memcmp(a.Data(), b.Data(), a.Size() * sizeof(float)) == 0;
}

// The wrapper's step done by the test: its own closure over the computed
// columns (j outer, i inner) from the state before the step.
State ClosureRunDirectly(const TurbGOTMBasin& b, const State& before, const StepInputs& in,
                         const Array2D<float>* wind) {
    // The parameters are read from the namelist text again instead of being taken from the
    // instance, so the reference run shares no closure state with the code it checks.
    auto parameters = ReadParameterText(TurbulenceNamelist(), "reference.inp");
    const Size3D& S = b.Size();
    const Size3D& W = b.WorkSize();
    ModuleGOTM::GOTMClosure closure;
    ModuleGOTM::InitTurbulence(closure, *parameters, S.KLB, S.KUB);
    const float alpha = static_cast<float>(parameters->ALPHA);
    const ModuleGeometry::GeometryInstance& g = *b.Geometry;
    // Starting from a copy leaves columns that the loop skips, and levels below a column's floor,
    // at their values from before the step.
    State after = before;
    const auto n = static_cast<std::size_t>(S.KUB + 1);
    // One set of work arrays serves the columns in turn, with indices 0 to Size.KUB. A column
    // fills entries up to its own nlev, so higher entries may still hold a deeper column's values.
    // h[0] keeps the null value, because thicknesses start at index 1.
    std::vector<double> h(n, -9.9e15), NN(n), SS(n), P(n), B(n);
    const ModuleGOTM::ColumnVariables& v = closure.Variables;
    for (int j = W.JLB + 1; j <= W.JUB - 1; ++j)
        for (int i = W.ILB + 1; i <= W.IUB - 1; ++i) {
            // A column is computed only if its top layer is open. The comparison loops in the
            // tests use the same condition, so both sides agree on which columns count.
            if (b.Map->OpenPoints3D(i, j, W.KUB) != 1) continue;
            const int kb = g.KFloorZ(i, j);
            // The closure numbers interfaces from 0 at the bottom to nlev at the surface, and
            // interface m lies at model index kb + m. With kb = 2 and KUB = 4, nlev is 3 and the
            // interfaces are k = 2 to 5, so the top one is at KUB + 1.
            const int nlev = W.KUB - kb + 1;
            for (int m = 0; m <= nlev; ++m) {
                const int k = kb + m;
                const auto u = static_cast<std::size_t>(m);
                NN[u] = in.NN(i, j, k);
                SS[u] = in.SS(i, j, k);
                // The viscosity comes from the state before the step, so production lags by one
                // step. The operands are floats and the result is widened to double only on
                // assignment; computing in double would round differently and break the exact
                // comparison with the module.
                P[u] = (alpha * in.NN(i, j, k) + in.SS(i, j, k)) * before.num(i, j, k);
                B[u] = -(in.NN(i, j, k) * before.nuh(i, j, k));
                // The closure object is reused from column to column, so the column's own state
                // has to be loaded before the call. Otherwise it would go on from the results of
                // the column before.
                v.tke(m) = before.TKE(i, j, k);
                v.L(m) = before.L(i, j, k);
                v.eps(m) = before.eps(i, j, k);
                v.num(m) = before.num(i, j, k);
                v.nuh(m) = before.nuh(i, j, k);
            }
            // Layer m lies between interfaces m - 1 and m, hence the shift by one: layer 1 is cell
            // kb and layer nlev is cell KUB. With kb = 2 and KUB = 4, h[1] to h[3] take cells 2 to
            // 4.
            for (int m = 1; m <= nlev; ++m) h[static_cast<std::size_t>(m)] = g.CellThickness(i, j, kb + m - 1);
            // The step is 60 seconds, the value at construction, even if the clock has since
            // changed. The rugosities are written as floats widened to double because 0.02f and
            // 0.02 are different doubles, and the results are compared exactly. A null wind
            // pointer stands for zero surface shear velocity.
            ModuleGOTM::DoTurbulenceColumn(closure, nlev, 60.0, g.WaterColumnCell(i, j), wind ? (*wind)(i, j) : 0.0,
                                           b.Bottom->ShearVelocity(i, j), static_cast<double>(0.02f),
                                           static_cast<double>(0.004f), h, NN, SS, P, B);
            for (int m = 0; m <= nlev; ++m) {
                const int k = kb + m;
                // The closure works in double while the model's fields are float. The results are
                // narrowed here, and the next step starts from the narrowed values.
                after.TKE(i, j, k) = static_cast<float>(v.tke(m));
                after.L(i, j, k) = static_cast<float>(v.L(m));
                after.eps(i, j, k) = static_cast<float>(v.eps(m));
                after.num(i, j, k) = static_cast<float>(v.num(m));
                after.nuh(i, j, k) = static_cast<float>(v.nuh(m));
            }
        }
    return after;
}

class ModuleTurbGOTMTest : public TempDirTest {
protected:
    // The base set-up comes first because the files are written and later opened by relative path,
    // so the current directory has to be settled before WriteFiles runs.
    void SetUp() override {
        TempDirTest::SetUp();
        TurbGOTMBasin::WriteFiles();
    }
};

// ---------------------------------------------------------------------------
// Construction.

TEST_F(ModuleTurbGOTMTest, ConstructionStartsTheFieldsAndJoinsEveryModule) {
    TurbGOTMBasin b;
    const std::vector<InstanceHeader*> joined{&b.Clock->Header,    &b.Bathymetry->Header, &b.HorizontalMap->Header,
                                              &b.Grid->Header,     &b.Geometry->Header,   &b.Map->Header,
                                              &b.Surface->Header,  &b.Bottom->Header};
    // The user counts are recorded before the start, so the checks look at the change and do not
    // depend on how many holds the basin already has on each module.
    std::vector<int> users;
    for (const InstanceHeader* h : joined) users.push_back(h->Users);

    ASSERT_EQ(b.Start(), 0);  // no TURB_INI in the list: not needed without continuing
    const TG::TurbGOTMRecord& t = *b.Turb;
    EXPECT_EQ(t.Header.Users, 1);
    int ready = 0;
    TG::Ready(b.Turb, ready);
    EXPECT_EQ(ready, IDLE_);
    for (std::size_t n = 0; n < joined.size(); ++n) EXPECT_EQ(joined[n]->Users, users[n] + 1) << "module " << n;

    EXPECT_EQ(t.Size, b.Size());
    EXPECT_EQ(t.WorkSize, b.WorkSize());
    EXPECT_EQ(t.DT, 60.0f);
    EXPECT_EQ(t.SurfaceRugosity, 0.02f);
    EXPECT_EQ(t.BottomRugosity, 0.004f);
    EXPECT_EQ(t.CurrentTime, Date(2003, 6, 1, 12));
    const ModuleGOTM::GOTMParameters& p = *t.OBJGOTMParameters;
    EXPECT_EQ(static_cast<float>(p.ALPHA), 0.3f);
    // The three turbulence quantities start at the closure's minima and the two viscosities at
    // zero. The production terms and mixing lengths start at the null value. The double parameters
    // are narrowed to float first, as an exact comparison with a float field needs.
    const std::vector<std::pair<const Field*, float>> starts{
        {&t.TKE, static_cast<float>(p.K_MIN)}, {&t.L, static_cast<float>(p.L_MIN)},
        {&t.eps, static_cast<float>(p.EPS_MIN)}, {&t.num, 0.0f}, {&t.nuh, 0.0f}, {&t.P, NullReal},
        {&t.B, NullReal}, {&t.MixingLength1, NullReal}, {&t.MixingLength2, NullReal}};
    for (const auto& [field, value] : starts) {
        EXPECT_EQ(field->GetBounds(), BoundsOf(b.Size()));
        for (float x : *field) ASSERT_EQ(x, value);
    }
    // One set of column arrays for each thread of the column loop.
    ASSERT_EQ(t.Columns.size(), static_cast<std::size_t>(ThreadCount()));
    for (const TG::ColumnArrays& c : t.Columns) {
        for (const Array1D<double>* column : {&c.P_1D, &c.B_1D, &c.NN_1D, &c.SS_1D, &c.h}) {
            EXPECT_EQ(column->LBound(), 0);
            // The upper bound is KUB + 1 of the work area: a column whose floor is cell 1 has KUB
            // layers and so needs interface indices 0 to KUB, and these arrays hold one more.
            EXPECT_EQ(column->UBound(), b.WorkSize().KUB + 1);
            for (double x : *column) ASSERT_EQ(x, static_cast<double>(NullReal));
        }
        ASSERT_NE(c.OBJGOTM, nullptr);
        // The closures of the threads point to the one parameter set that the record owns, so that
        // set must live as long as the column arrays do.
        EXPECT_EQ(c.OBJGOTM->Parameters, t.OBJGOTMParameters.get());
        EXPECT_EQ(c.OBJGOTM->Variables.tke.UBound(), b.WorkSize().KUB + 1);
    }

    // A second construction on the instance adds a user and builds nothing.
    TG::TurbGOTMHandle second = nullptr;
    // The instance to join is passed through a copy of the handle, and the call hands back the
    // same pointer in second. Both handles then refer to one record with two users.
    TG::TurbGOTMHandle existing = b.Turb;
    int stat = -1;
    // The continuing flag is true although the list has no TURB_INI, which stops a first
    // construction with ERR16. A status of 0 therefore shows that joining an existing instance
    // does not go through the file set-up again.
    TG::StartTurbGOTM(existing, second, b.Clock, b.Bathymetry, b.Map, b.HorizontalMap, b.Grid, b.Geometry, b.Surface,
                      b.Bottom, true, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, b.Turb);
    EXPECT_EQ(t.Header.Users, 2);
    // With two users the kill lowers the count and clears the handle it was given. b.Turb stays
    // valid, so the basin can still end the instance itself.
    TG::KillTurbGOTM(second, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, nullptr);
    EXPECT_FALSE(platform::FileExists("turb.fin"));  // only the last user writes
}

// Each case leaves out one thing the construction needs. In order: no TURB_FIN, no TURB_GOTM, no
// TURB_INI while continuing, a parameter file that does not exist, and a final file in a directory
// that does not exist.
TEST_F(ModuleTurbGOTMTest, ConstructionStopsOnAMissingKeyOrParameterFile) {
    struct Case {
        std::string List;
        bool Continuous;
        std::string Stop;
    };
    const std::vector<Case> cases{
        {"TURB_GOTM : gotmturb.inp\n", false, "Subroutine StartTurbGOTM; Module ModuleTurbGOTM. ERR17."},
        {"TURB_FIN : turb.fin\n", false, "Subroutine StartTurbGOTM; Module ModuleTurbGOTM. ERR15."},
        {"TURB_GOTM : gotmturb.inp\nTURB_FIN : turb.fin\n", true,
         "Subroutine StartTurbGOTM; Module ModuleTurbGOTM. ERR16."},
        {"TURB_GOTM : missing.inp\nTURB_FIN : turb.fin\n", false,
         "Subroutine StartTurbGOTM; Module ModuleTurbGOTM. ERR18."},
        // A final file no run could write, found before the run computes.
        {"TURB_GOTM : gotmturb.inp\nTURB_FIN : no/such/dir/turb.fin\n", false,
         "Cannot write " + (std::filesystem::current_path() / "no/such/dir/turb.fin").string() +
             ": No such file or directory. The run stops before it computes."},
    };
    // One basin serves all the cases, so a hold that one failed start kept would also upset the
    // counts of the cases after it.
    TurbGOTMBasin b;
    const int mapUsers = b.Map->Header.Users;
    for (const Case& c : cases) {
        WriteFile("nomfich.dat", c.List);
        EXPECT_STOP(b.Start(c.Continuous), c.Stop);
        // Nothing is left behind: no instance, every hold given up.
        EXPECT_EQ(b.Turb, nullptr);
        EXPECT_EQ(b.Map->Header.Users, mapUsers);
        // A count of 1 is the hold from before the start, so the failed construction has released
        // the one it may have taken.
        EXPECT_EQ(b.Surface->Header.Users, 1);
        EXPECT_EQ(b.Bottom->Header.Users, 1);
    }
}

// ---------------------------------------------------------------------------
// The step.

class ModuleTurbGOTMStep : public ModuleTurbGOTMTest, public ::testing::WithParamInterface<bool> {};

// Two steps are needed. Viscosity and diffusivity are zero after construction, so in the first
// step both production terms are zero whatever NN and SS are. The second step starts from non-zero
// values and so really tests the formulas.
TEST_P(ModuleTurbGOTMStep, ComputedColumnsEqualTheClosureRunDirectly) {
    const bool withWind = GetParam();
    TurbGOTMBasin b;
    ASSERT_EQ(b.Start(), 0);
    std::optional<Array2D<float>> wind;
    if (withWind) {
        Array2D<float>& w = SU::fake::SetWindShearVelocity(b.Surface, 0.0f);
        // The shear velocity varies in both directions, so a swapped or shifted index would be
        // noticed: (3, 3) gets 0.01 + 0.006 - 0.003 = 0.013, while (4, 3) gets 0.015.
        for (int j = w.LBound(2); j <= w.UBound(2); ++j)
            for (int i = w.LBound(1); i <= w.UBound(1); ++i)
                w(i, j) = 0.01f + 0.002f * static_cast<float>(i) - 0.001f * static_cast<float>(j);
        wind = w;
    }
    const StepInputs in(b.Size());
    ASSERT_EQ(Step(b.Turb, in), 0);
    // This copy sits between the two steps. It is both the input for the direct closure run and
    // the reference for the cells that the second step must leave alone.
    const State before(*b.Turb);
    // The closure keeps the clock's step of the construction.
    ModuleTime::ActualizeDT(b.Clock, 30.0f, 1.0f);
    float dt = 0.0f;
    ModuleTime::GetComputeTimeStep(b.Clock, dt);
    // Confirms that the clock really moved to 30 seconds. Without this, agreement with a closure
    // run at 60 seconds would not show that the step of the construction is kept.
    ASSERT_EQ(dt, 30.0f);
    ASSERT_EQ(Step(b.Turb, in), 0);
    const TG::TurbGOTMRecord& t = *b.Turb;

    // The production terms over all of Size, from the first step's values.
    const float alpha = 0.3f;
    for (int k = b.Size().KLB; k <= b.Size().KUB; ++k)
        for (int j = b.Size().JLB; j <= b.Size().JUB; ++j)
            for (int i = b.Size().ILB; i <= b.Size().IUB; ++i) {
                // The expression has the same float operands and the same order of operations as
                // the expected production, since ASSERT_EQ allows no rounding difference.
                ASSERT_EQ(t.P(i, j, k), (alpha * in.NN(i, j, k) + in.SS(i, j, k)) * before.num(i, j, k));
                ASSERT_EQ(t.B(i, j, k), -(in.NN(i, j, k) * before.nuh(i, j, k)));
            }

    const State expected = ClosureRunDirectly(b, before, in, wind ? &*wind : nullptr);
    const Size3D& W = b.WorkSize();
    const auto& g = *b.Geometry;
    int computed = 0;
    for (int j = W.JLB + 1; j <= W.JUB - 1; ++j)
        for (int i = W.ILB + 1; i <= W.IUB - 1; ++i) {
            if (b.Map->OpenPoints3D(i, j, W.KUB) != 1) continue;
            ++computed;
            // The range runs from the interface at the column's floor to the surface interface at
            // KUB + 1, the same nlev + 1 values that the direct run writes back.
            for (int k = g.KFloorZ(i, j); k <= W.KUB + 1; ++k) {
                SCOPED_TRACE(testing::Message() << "(" << i << ", " << j << ", " << k << ")");
                ASSERT_EQ(t.TKE(i, j, k), expected.TKE(i, j, k));
                ASSERT_EQ(t.L(i, j, k), expected.L(i, j, k));
                ASSERT_EQ(t.eps(i, j, k), expected.eps(i, j, k));
                ASSERT_EQ(t.num(i, j, k), expected.num(i, j, k));
                ASSERT_EQ(t.nuh(i, j, k), expected.nuh(i, j, k));
            }
        }
    EXPECT_EQ(computed, 8);  // the 3 x 3 inner columns but the closed one, (3, 3) with kb = KUB among them
    EXPECT_EQ(g.KFloorZ(3, 3), W.KUB);
    // A column with kb = KUB has nlev = 1, so it consists of a single layer between a bottom and a
    // surface interface. A value other than the starting zero shows that the first step did
    // compute it.
    EXPECT_NE(before.num(3, 3, W.KUB), 0.0f);  // computed since construction

    // The closed column and the ring keep their values, but the boundary
    // cells' num and nuh.
    for (int k = b.Size().KLB; k <= b.Size().KUB; ++k) {
        for (int j = W.JLB; j <= W.JUB; ++j)
            for (int i = W.ILB; i <= W.IUB; ++i) {
                const bool ring = i == W.ILB || i == W.IUB || j == W.JLB || j == W.JUB;
                // Lets through the outer ring of the work area and the closed column (2, 3), which
                // are the columns the closure loop does not visit.
                if (!ring && !(i == 2 && j == 3)) continue;
                SCOPED_TRACE(testing::Message() << "(" << i << ", " << j << ", " << k << ")");
                EXPECT_EQ(t.TKE(i, j, k), before.TKE(i, j, k));
                EXPECT_EQ(t.L(i, j, k), before.L(i, j, k));
                EXPECT_EQ(t.eps(i, j, k), before.eps(i, j, k));
                // Boundary cells take num and nuh from a neighbour in the step, so those two
                // fields are compared only for the others. TKE, L and eps were checked above for
                // boundary cells as well.
                if (b.HorizontalMap->BoundaryPoints2D(i, j) == 1) continue;
                EXPECT_EQ(t.num(i, j, k), before.num(i, j, k));
                EXPECT_EQ(t.nuh(i, j, k), before.nuh(i, j, k));
            }
    }
    for (float x : t.MixingLength1) ASSERT_EQ(x, NullReal);
    for (float x : t.MixingLength2) ASSERT_EQ(x, NullReal);
}

// Bool() supplies false and then true, so the suite runs once without wind and once with wind. The
// lambda turns the flag into the readable suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Wind, ModuleTurbGOTMStep, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "FromTheSurface" : "None"; });

// The model runs the turbulence before the hydrodynamics, whose step has the
// bottom compute its shear velocity: at a run's first step the bottom still
// holds the null value of its construction (never a friction velocity: one
// of -9.9e15 made the wall values of k near 1e32 and the run's levels NaN).
// There the closure takes the shear velocity of the bottom's formula from the
// step's velocities and drag, the forcing a run going on through that instant
// gives it: water at rest gives a bottom at rest, and moving water the same
// steps as a bottom that holds its shear velocity.
TEST_F(ModuleTurbGOTMTest, ABottomShearVelocityNotYetComputedComesFromTheStepsVelocities) {
    for (const bool moving : {false, true}) {
        SCOPED_TRACE(moving ? "moving water" : "water at rest");
        // Two basins run side by side on the same inputs. One keeps the null shear velocity in its
        // bottom module, the other is given the values worked out below, and their states must
        // agree.
        TurbGOTMBasin notComputed, computed;
        ASSERT_EQ(notComputed.Start(), 0);
        ASSERT_EQ(computed.Start(), 0);
        StepInputs in(notComputed.Size());
        const Size3D& W = notComputed.WorkSize();
        if (moving)
            for (int k = W.KLB; k <= W.KUB; ++k)
                for (int j = W.JLB; j <= W.JUB + 1; ++j)
                    for (int i = W.ILB; i <= W.IUB + 1; ++i) {
                        // At (3, 3, 1) this gives U = 0.3 + 0.06 - 0.04 = 0.32 and V = -0.1 + 0.09
                        // + 0.03 = 0.02. Both components vary in i, j and k, so reading a wrong
                        // cell or level changes the speed at the bottom.
                        in.U(i, j, k) = 0.3f + 0.02f * static_cast<float>(i) - 0.01f * static_cast<float>(j + k);
                        in.V(i, j, k) = -0.1f + 0.03f * static_cast<float>(j) + 0.01f * static_cast<float>(i * k);
                    }
        notComputed.Bottom->ShearVelocity.Fill(NullReal);
        // What the bottom's step computes from the same fields.
        computed.Bottom->ShearVelocity.Fill(NullReal);
        for (int j = W.JLB; j <= W.JUB; ++j)
            for (int i = W.ILB; i <= W.IUB; ++i) {
                if (computed.Map->OpenPoints3D(i, j, W.KUB) != 1) continue;
                const float s = ModuleBottom::BottomSpeedSquared(in.U, in.V, computed.Map->LandPoints3D, i, j,
                                                                 computed.Geometry->KFloorZ(i, j));
                // The shear velocity is the square root of drag times speed squared. With a speed
                // of 0.4 and the drag of 0.0025 it is sqrt(0.16 * 0.0025) = 0.02. Columns that are
                // not open keep the null value.
                computed.Bottom->ShearVelocity(i, j) = std::sqrt(s * in.Chezy(i, j));
            }
        if (!moving) {
            EXPECT_EQ(computed.Bottom->ShearVelocity(3, 3), 0.0f);
        }
        // No bottom step runs in between, so the first basin's bottom module holds the null value
        // before each of the three steps, and the agreement has to survive the state feeding back
        // into the next step.
        for (int step = 1; step <= 3; ++step) {
            ASSERT_EQ(Step(notComputed.Turb, in), 0);
            ASSERT_EQ(Step(computed.Turb, in), 0);
        }
        const TG::TurbGOTMRecord& t = *notComputed.Turb;
        const State expected(*computed.Turb);
        EXPECT_TRUE(SameBits(t.TKE, expected.TKE));
        EXPECT_TRUE(SameBits(t.L, expected.L));
        EXPECT_TRUE(SameBits(t.eps, expected.eps));
        EXPECT_TRUE(SameBits(t.num, expected.num));
        EXPECT_TRUE(SameBits(t.nuh, expected.nuh));

        // Every computed interface within the closure's bounds.
        const float kMin = static_cast<float>(t.OBJGOTMParameters->K_MIN);
        for (int j = W.JLB + 1; j <= W.JUB - 1; ++j)
            for (int i = W.ILB + 1; i <= W.IUB - 1; ++i) {
                if (notComputed.Map->OpenPoints3D(i, j, W.KUB) != 1) continue;
                for (int k = notComputed.Geometry->KFloorZ(i, j); k <= W.KUB + 1; ++k) {
                    SCOPED_TRACE(testing::Message() << "(" << i << ", " << j << ", " << k << ")");
                    // The range is written as two comparisons that must both hold, so a NaN fails
                    // the check. Testing that the value is not below the minimum would let a NaN
                    // through.
                    EXPECT_TRUE(t.TKE(i, j, k) >= kMin && t.TKE(i, j, k) < 1.0f) << t.TKE(i, j, k);
                    EXPECT_TRUE(t.num(i, j, k) >= 0.0f && t.num(i, j, k) < 1.0f) << t.num(i, j, k);
                    EXPECT_TRUE(t.nuh(i, j, k) >= 0.0f && t.nuh(i, j, k) < 1.0f) << t.nuh(i, j, k);
                }
                if (!moving) {
                    EXPECT_EQ(t.num(i, j, notComputed.Geometry->KFloorZ(i, j)), 0.0f);
                }
            }
    }
}

// Checks the copies after one step from a fresh start. The boundary cells began with zero
// viscosity, so a non-zero value in them can only come from the neighbour.
TEST_F(ModuleTurbGOTMTest, BoundaryColumnsTakeViscosityFromTheirInnerNeighbour) {
    TurbGOTMBasin b;
    ASSERT_EQ(b.Start(), 0);
    const StepInputs in(b.Size());
    ASSERT_EQ(Step(b.Turb, in), 0);
    const TG::TurbGOTMRecord& t = *b.Turb;
    const int KUB = b.WorkSize().KUB;
    const auto& kfloor = b.Geometry->KFloorZ;
    struct Copy {
        int I, J, FromI, FromJ;
    };
    // East (5,4), west (1,2), north (4,5), south (3,1); the corner (5,5)
    // ends with its north side's value, from (5,4), which holds (4,4)'s.
    for (const Copy& c : std::vector<Copy>{{5, 4, 4, 4}, {1, 2, 2, 2}, {4, 5, 4, 4}, {3, 1, 3, 2}, {5, 5, 4, 4}}) {
        // The case is meaningful only if the cell is an open-boundary point in the basin's map, so
        // a change to the basin fails here instead of in the comparisons below.
        ASSERT_EQ(b.HorizontalMap->BoundaryPoints2D(c.I, c.J), 1);
        for (int k = kfloor(c.I, c.J); k <= KUB + 1; ++k) {
            SCOPED_TRACE(testing::Message() << "(" << c.I << ", " << c.J << ", " << k << ")");
            // Rules out a match of two untouched zeros. The surface interface KUB + 1 is left out
            // of this condition, and there only equality with the neighbour is required.
            if (k <= KUB) { EXPECT_NE(t.num(c.FromI, c.FromJ, k), 0.0f); }
            EXPECT_EQ(t.num(c.I, c.J, k), t.num(c.FromI, c.FromJ, k));
            EXPECT_EQ(t.nuh(c.I, c.J, k), t.nuh(c.FromI, c.FromJ, k));
        }
        // Below the boundary cell's own bottom nothing is copied.
        for (int k = b.Size().KLB; k < kfloor(c.I, c.J); ++k) EXPECT_EQ(t.num(c.I, c.J, k), 0.0f);
        // TKE still has its starting minimum, so the copy concerns viscosity and diffusivity and
        // leaves the other turbulence quantities of the boundary column as they were.
        EXPECT_EQ(t.TKE(c.I, c.J, KUB), static_cast<float>(t.OBJGOTMParameters->K_MIN));
    }
}

// The failures fall at different points of the step: while the bottom's view is taken, while the
// surface's is taken, and while the surface's is given back. At each of them the views already
// borrowed have to be returned before the stop leaves the step.
TEST_F(ModuleTurbGOTMTest, AFailingViewStopsTheStepAndGivesEveryViewBack) {
    struct Case {
        std::string Module, Operation;
        std::string Stop;
    };
    const std::vector<Case> cases{
        {"bottom", "GetBottomShearVelocity", "Subroutine TurbGOTM; Module ModuleTurbGOTM. ERR07."},
        {"surface", "GetWindShearVelocity", "Subroutine TurbGOTM; Module ModuleTurbGOTM. ERR08."},
        {"surface", "UngetSurface2D", "Subroutine TurbGOTM; Module ModuleTurbGOTM. ERR15."},
    };
    TurbGOTMBasin b;
    ASSERT_EQ(b.Start(), 0);
    SU::fake::SetWindShearVelocity(b.Surface, 0.01f);
    const StepInputs in(b.Size());
    for (const Case& c : cases) {
        (c.Module == "bottom" ? BO::fake::FailWith() : SU::fake::FailWith())[c.Operation] = 8;
        EXPECT_STOP(Step(b.Turb, in), c.Stop);
        // Both maps are cleared whichever one was set, so the next case has just its own failure
        // and the last step of the test has none.
        BO::fake::FailWith().clear();
        SU::fake::FailWith().clear();
        int ready = 0;
        TG::Ready(b.Turb, ready);
        EXPECT_EQ(ready, IDLE_);
        for (const InstanceHeader* h : {&b.Map->Header, &b.HorizontalMap->Header, &b.Geometry->Header})
            EXPECT_EQ(h->Readers, 0);
        EXPECT_EQ(b.Bottom->Header.Readers, 0);
        // The failed release left its read lock: the test gives it back.
        if (c.Operation == "UngetSurface2D") SU::Read_Unlock(b.Surface);
        EXPECT_EQ(b.Surface->Header.Readers, 0);
        // The record's NN view refers to an array of the caller, so it must not outlast the failed
        // step; otherwise it could point to memory the caller has since freed.
        EXPECT_TRUE(b.Turb->NN.IsNull());
    }
    // The same instance then completes a normal step, so the stops left neither a lock nor a
    // half-finished state that blocks further use.
    EXPECT_EQ(Step(b.Turb, in), 0);
}

TEST_F(ModuleTurbGOTMTest, AStepAllocatesNothingWhileTheSurfaceLendsWind) {
    TurbGOTMBasin b;
    ASSERT_EQ(b.Start(), 0);
    SU::fake::SetWindShearVelocity(b.Surface, 0.01f);
    const StepInputs in(b.Size());
    // The first step runs outside the count, so allocations made on first use are not charged to
    // the second. The inputs are built beforehand for the same reason.
    ASSERT_EQ(Step(b.Turb, in), 0);
    AllocationCount count;
    // The status is kept in a plain int and checked after the count has stopped, so the test
    // framework's own work stays out of the measurement.
    const int stat = Step(b.Turb, in);
    EXPECT_EQ(count.Stop(), 0);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(b.Surface->Header.Readers, 0);
}

// ---------------------------------------------------------------------------
// Accessors.

TEST_F(ModuleTurbGOTMTest, LentViewsHoldOffTheStep) {
    TurbGOTMBasin b;
    ASSERT_EQ(b.Start(), 0);
    const StepInputs in(b.Size());
    ASSERT_EQ(Step(b.Turb, in), 0);
    TG::TurbGOTMRecord& t = *b.Turb;
    int stat = -1;

    TG::View3D TKE, eps, L, P, B;
    TG::GetTurbGOTM_Variables(b.Turb, TKE, eps, L, P, B, &stat);
    EXPECT_EQ(stat, 0);
    // The five views share one read lock, so the matching call gives them back together with a
    // single release. The getters further down take one lock for each view.
    EXPECT_EQ(t.Header.Readers, 1);
    EXPECT_EQ(TKE.Data(), t.TKE.Data());
    EXPECT_EQ(eps.Data(), t.eps.Data());
    EXPECT_EQ(L.Data(), t.L.Data());
    EXPECT_EQ(P.Data(), t.P.Data());
    EXPECT_EQ(B.Data(), t.B.Data());
    const State before(t);
    // A refused step reports the lock in its status instead of stopping the program, and the
    // comparisons after it show that viscosity and TKE were not touched.
    EXPECT_EQ(Step(b.Turb, in), READ_LOCKED_);
    EXPECT_TRUE(SameBits(t.num, before.num));
    EXPECT_TRUE(SameBits(t.TKE, before.TKE));
    TG::UngetTurbGOTM_Variables(b.Turb, TKE, eps, L, P, B, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_TRUE(TKE.IsNull() && eps.IsNull() && L.IsNull() && P.IsNull() && B.IsNull());

    // Both mixing lengths: two read locks, two releases before the next step.
    TG::View3D first, second;
    TG::GetTurbGOTM_MixingLength(b.Turb, &first, &second, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(t.Header.Readers, 2);
    EXPECT_EQ(first.Data(), t.MixingLength1.Data());
    EXPECT_EQ(second.Data(), t.MixingLength2.Data());
    TG::UngetTurbGOTM(b.Turb, first, &stat);
    // One of the two mixing-length locks is still held, so the step is refused again. Releasing
    // the first view alone is not enough.
    EXPECT_EQ(Step(b.Turb, in), READ_LOCKED_);
    TG::UngetTurbGOTM(b.Turb, second, &stat);
    EXPECT_EQ(stat, 0);

    // Viscosity and diffusivity, one lock each.
    TG::View3D num, nuh;
    TG::GetTurbGOTM_Viscosity(b.Turb, num, &stat);
    TG::GetTurbGOTM_Diffusivity(b.Turb, nuh, &stat);
    EXPECT_EQ(num.Data(), t.num.Data());
    EXPECT_EQ(nuh.Data(), t.nuh.Data());
    EXPECT_EQ(t.Header.Readers, 2);
    TG::UngetTurbGOTM(b.Turb, num, &stat);
    TG::UngetTurbGOTM(b.Turb, nuh, &stat);
    EXPECT_EQ(Step(b.Turb, in), 0);

    // A release on an idle instance, a getter on a write-locked one.
    TG::View3D kept = t.num;
    TG::UngetTurbGOTM(b.Turb, kept, &stat);
    EXPECT_EQ(stat, IDLE_);
    EXPECT_EQ(kept.Data(), t.num.Data());
    TG::Write_Lock(b.Turb);
    TG::GetTurbGOTM_Variables(b.Turb, TKE, eps, L, P, B, &stat);
    EXPECT_EQ(stat, WRITE_LOCKED_);
    // The views were cleared by the release above and the refused getter does not fill them, so a
    // caller that ignores the status gets no data from it.
    EXPECT_TRUE(TKE.IsNull());
    EXPECT_EQ(Step(b.Turb, in), WRITE_LOCKED_);
    TG::Write_Unlock(b.Turb);

    TG::TurbGOTMHandle none = nullptr;
    TG::GetTurbGOTM_Viscosity(none, num, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
}

TEST_F(ModuleTurbGOTMTest, StatusCodes) {
    int c[8] = {};
    TG::GetTurbGOTMStatusCodes(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]);
    // The codes arrive in argument order, so this list fixes both the values and their positions.
    // The numbers are not consecutive: 2 is followed by 7, and 9 by 12.
    EXPECT_EQ(std::vector<int>(c, c + 8), (std::vector<int>{-99, 0, 1, 2, 7, 8, 9, 12}));
}

// ---------------------------------------------------------------------------
// Continuation file and life cycle.

// The framed records of a file, each as its bytes.
std::vector<std::string> Records(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> records;
    std::int32_t lead = 0;
    // A record is a 4-byte length, the data and the same length again. A field of 294 floats takes
    // 1176 bytes, or 1184 with its frame. The loop ends when no further length can be read, so a
    // missing file gives an empty list.
    while (in.read(reinterpret_cast<char*>(&lead), 4)) {
        std::string bytes(static_cast<std::size_t>(lead), '\0');
        std::int32_t trail = -1;
        in.read(bytes.data(), lead);
        in.read(reinterpret_cast<char*>(&trail), 4);
        // The trailing length starts at -1, so a record cut off before its end fails here unless
        // the number really was read.
        EXPECT_EQ(trail, lead);
        records.push_back(bytes);
    }
    return records;
}

TEST_F(ModuleTurbGOTMTest, TheLastKillWritesTheStateAndReleasesEveryModule) {
    TurbGOTMBasin b;
    const std::vector<InstanceHeader*> joined{&b.Clock->Header,    &b.Bathymetry->Header, &b.HorizontalMap->Header,
                                              &b.Grid->Header,     &b.Geometry->Header,   &b.Map->Header,
                                              &b.Surface->Header,  &b.Bottom->Header};
    std::vector<int> users;
    for (const InstanceHeader* h : joined) users.push_back(h->Users);
    ASSERT_EQ(b.Start(), 0);
    ASSERT_EQ(Step(b.Turb, StepInputs(b.Size())), 0);
    // The state is copied before the kill because the record no longer exists by the time the file
    // is compared.
    const State last(*b.Turb);

    // Clears what construction and the step may have logged, so the sequence checked below holds
    // the calls of the kill alone.
    ClearCallSequence();
    int stat = -1;
    TG::KillTurbGOTM(b.Turb, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(b.Turb, nullptr);
    for (std::size_t n = 0; n < joined.size(); ++n) EXPECT_EQ(joined[n]->Users, users[n]) << "module " << n;
    EXPECT_EQ(CallSequence(), (std::vector<std::string>{"ModuleSurface.KillSurface", "ModuleBottom.KillBottom"}));

    // Six framed records: the time of writing, then num, nuh, TKE, L, eps.
    const std::vector<std::string> records = Records("turb.fin");
    ASSERT_EQ(records.size(), 6u);
    ASSERT_EQ(records[0].size(), 24u);
    float date[6];
    std::memcpy(date, records[0].data(), sizeof date);
    EXPECT_EQ(std::vector<float>(date, date + 6), (std::vector<float>{2003, 6, 1, 12, 0, 0}));
    // The file's order differs from that of State: num and nuh come first, then TKE, L and eps.
    // The reader depends on this order, since the five records have equal length and a swap would
    // not show in their sizes.
    const Field* fields[] = {&last.num, &last.nuh, &last.TKE, &last.L, &last.eps};
    for (int r = 1; r <= 5; ++r) {
        const Field& f = *fields[r - 1];
        ASSERT_EQ(records[static_cast<std::size_t>(r)].size(), f.Size() * 4);
        EXPECT_EQ(std::memcmp(records[static_cast<std::size_t>(r)].data(), f.Data(), f.Size() * 4), 0) << r;
    }

    stat = -1;
    TG::KillTurbGOTM(b.Turb, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
}

TEST_F(ModuleTurbGOTMTest, AContinuingRunStartsFromThePreviousRunsStateBitForBit) {
    // Declared outside the block so that the saved state outlives the first basin, which has to be
    // finished before the second one starts.
    std::optional<State> last;
    {
        TurbGOTMBasin first;
        ASSERT_EQ(first.Start(), 0);
        const StepInputs in(first.Size());
        ASSERT_EQ(Step(first.Turb, in), 0);
        // After two steps the fields are far from their starting values, so a second run that
        // ignored the file and used the usual start could not pass.
        ASSERT_EQ(Step(first.Turb, in), 0);
        last.emplace(*first.Turb);
        TG::KillTurbGOTM(first.Turb);
    }
    // The first run's final file becomes the initial file. The second run gets another name for
    // its own final file, so ending it does not overwrite the file it was started from.
    TurbGOTMBasin::WriteFiles("turb.fin", "turb2.fin");
    TurbGOTMBasin next;
    // The steps do not advance the clock, so the time in the file is still the default start time
    // of a new basin and the continuation is accepted.
    ASSERT_EQ(next.Start(true), 0);
    const State read(*next.Turb);
    EXPECT_TRUE(SameBits(read.num, last->num));
    EXPECT_TRUE(SameBits(read.nuh, last->nuh));
    EXPECT_TRUE(SameBits(read.TKE, last->TKE));
    EXPECT_TRUE(SameBits(read.L, last->L));
    EXPECT_TRUE(SameBits(read.eps, last->eps));
    EXPECT_EQ(next.Turb->P(2, 2, 2), NullReal);  // the rest as constructed
}

TEST_F(ModuleTurbGOTMTest, AContinuationFileIsReadOnlyAtItsOwnTime) {
    {
        TurbGOTMBasin first;  // begins, and so ends, at 12:00:00
        ASSERT_EQ(first.Start(), 0);
    }
    ASSERT_TRUE(platform::FileExists("turb.fin"));
    TurbGOTMBasin::WriteFiles("turb.fin", "turb2.fin");
    struct Case {
        float Second;
        bool Accepted;
    };
    // One second early and one second late are both refused, so the check is for equality and not
    // just for a file that is too old.
    for (const Case& c : std::vector<Case>{{-1.0f, false}, {0.0f, true}, {1.0f, false}}) {
        SCOPED_TRACE(c.Second);
        TurbGOTMBasin next(5, ModuleTime::TimePlusSeconds(Date(2003, 6, 1, 12), c.Second));
        // The output is cleared in each round because the accepted case expects silence and the
        // refused ones expect exactly one message.
        Output().Clear();
        if (c.Accepted) {
            EXPECT_EQ(next.Start(true), 0);
            EXPECT_EQ(Output().Out(), "");
        } else {
            EXPECT_STOP(next.Start(true), "Read_Final_Turbulence_File; ModuleTurbGOTM. ERR04.");
            EXPECT_EQ(Output().Out(),
                      " The end time of the previous run is different from the start time of this run\n");
        }
    }
}

TEST_F(ModuleTurbGOTMTest, AContinuationFileStopsOnAnotherGridOrWhenMissing) {
    {
        TurbGOTMBasin first;
        ASSERT_EQ(first.Start(), 0);
    }
    TurbGOTMBasin::WriteFiles("turb.fin", "turb2.fin");
    // The number of connected file units is taken before the failing starts and compared at the
    // end, so a stop that left the continuation file open would be noticed.
    const std::size_t units = platform::ConnectedUnits().size();
    // One grid is larger and one smaller than that of the file, so records that are too short and
    // too long are both refused. The default grid gives 7 x 7 x 6 = 294 values, six rows give 336
    // and four give 252.
    for (int rows : {6, 4}) {
        SCOPED_TRACE(rows);
        TurbGOTMBasin other(rows);
        Output().Clear();
        EXPECT_STOP(other.Start(true), "Read_Final_Turbulence_File; ModuleTurbGOTM. ERR05.");
        // The file and the run's grid named, with the key that named the file.
        EXPECT_NE(Output().Out().find(" Turbulence final file turb.fin, named by TURB_INI, is of another grid: its "
                                      "fields hold 294 values, this run's grid " +
                                      std::string(rows == 6 ? "8 x 7 x 6 = 336" : "6 x 7 x 6 = 252") +
                                      " (I x J x K)\n"),
                  std::string::npos)
            << Output().Out();
        EXPECT_EQ(other.Turb, nullptr);
    }
    TurbGOTMBasin::WriteFiles("absent.fin", "turb2.fin");
    TurbGOTMBasin same;
    EXPECT_STOP(same.Start(true), "Sub. Read_Final_Turbulence_File; ModuleTurbGOTM. ERR01.");
    EXPECT_EQ(platform::ConnectedUnits().size(), units);
}

// A final file the disk refuses (here a limit on the file size) stops the
// kill naming the file and the reason; the final file there before keeps its
// bytes and no part of the new one is left.
TEST_F(ModuleTurbGOTMTest, AFinalFileThatCannotBeWrittenStops) {
    // The final file gets a directory of its own, so that counting the entries later can reveal a
    // leftover temporary file.
    std::filesystem::create_directory("res");
    WriteFile("res/turb.fin", "old");
    TurbGOTMBasin::WriteFiles("", "res/turb.fin");
    TurbGOTMBasin b;
    ASSERT_EQ(b.Start(), 0);
    {
        // The whole file would take 32 bytes for the time and 5 * 1184 = 5920 for the fields, 5952
        // in all, so a limit of 4096 is reached part-way through the fields. The enclosing block
        // lifts the limit before the checks.
        FileSizeLimit limit(4096);
        EXPECT_STOP(TG::KillTurbGOTM(b.Turb), "Cannot write " + (std::filesystem::current_path() / "res/turb.fin").string() +
                                                   ": File too large. The final file there before is kept as it was; "
                                                   "the result files of this run are whole.");
    }
    EXPECT_EQ(ReadFile("res/turb.fin"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("res"), std::filesystem::directory_iterator()), 1);
    // A kill that fails leaves the instance and its handle in place, so the caller can still reach
    // the state and try again with another file.
    ASSERT_NE(b.Turb, nullptr);
    b.Turb->FinalFile = "turb.fin";  // the basin's end kills it
}

// ---------------------------------------------------------------------------
// The instance contract, on instances of one basin that the process keeps.

struct TurbGOTMContract
    : ModuleRoutines<TG::TurbGOTMHandle, TG::Ready, TG::KillTurbGOTM, TG::Write_Lock, TG::Write_Unlock, TG::Read_Lock,
                     TG::Read_Unlock, TG::TurbGOTMLocks> {
    // Returns a new instance on each call, as the handle passed for an existing one is null. The
    // files are written each time because the current directory can change between tests, while
    // the basin is built once and not deleted, so instances that outlast a test still have their
    // modules.
    static Handle Construct() {
        TurbGOTMBasin::WriteFiles();
        static TurbGOTMBasin* basin = new TurbGOTMBasin();
        Handle h = nullptr;
        int stat = -1;
        TG::StartTurbGOTM(h, h, basin->Clock, basin->Bathymetry, basin->Map, basin->HorizontalMap, basin->Grid,
                          basin->Geometry, basin->Surface, basin->Bottom, false, &stat);
        return h;
    }
    static void AssociateApp(Handle h, Handle& n) { TG::AssociateTurbGOTM(h, n); }
    static bool Deassociate(Handle& h) {
        TG::DeassociateObjTurbGOTM(h);
        return true;
    }
    // These texts are matched literally, so the spelling and the trailing spaces must stay as the
    // module prints them. The two read-unlock cases share one error number and have no second
    // message.
    static std::vector<QuotedLockText> Quoted() {
        return {{LockCheck::WriteLockReadLocked, "Subroutine Write_Lock; module ModuleTurbGOTM. ERR01.",
                 "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. "},
                {LockCheck::WriteUnlockReadLocked, "Subroutine Write_Unlock; module ModuleTurbGOTM. ERR01.",
                 "Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK.  "},
                {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock; module ModuleTurbGOTM. ERR02."},
                {LockCheck::ReadUnlockNegativeReaders, "Subroutine Read_Unlock; module ModuleTurbGOTM. ERR02."}};
    }
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(ModuleTurbGOTM, InstanceContract, TurbGOTMContract);

}  // namespace tidra::test
