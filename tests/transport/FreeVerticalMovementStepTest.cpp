// The settling step: the settling velocity and its bottom reduction, the
// column system in both modes with the mass balance against the deposition,
// the land fill, the failures through the bottom, and a step that allocates
// nothing.
#include "FreeVerticalMovementFixture.h"

#include "support/AllocationCount.h"

#include <cmath>
#include <limits>

// Checks the settling step from the inside out: first the two velocity functions on plain numbers,
// then whole steps on the small basin of the fixture. A step turns the cohesive concentration into
// face velocities, reduces the bottom one by the shear stress, solves each open column in place
// and hands the deposit to the bottom fake. The tests then compare the concentrations, velocities
// and deposition with hand-derived values, with a mass balance or with a second basin. Since a
// step overwrites C, tests that compare against the initial state copy it first.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

// ---------------------------------------------------------------------------
// The velocity laws.

struct WSCase {
    const char* Name;
    float S;
    float Expected;  // NaN: stops
};

TEST(ModuleFreeVerticalMovementCalcWS, FlocculationHinderedSettlingAndStops) {
    // Calc_WS reads only its parameters from the object, so a bare one without modules is enough.
    FV::FreeVerticalMovementObject f;
    f.CHS = 4.0f;
    f.KL = 0.006f;
    f.KL1 = 0.1f;
    f.M = 1.0f;
    f.ML = 4.65f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The largest float under 4000, to reach the lower branch as close to its end as possible.
    const float below = std::nextafter(4000.0f, 0.0f);
    // S is divided by 1000 to give C. Up to CHS the velocity is KL * C^M. Above it, KL * CHS^M is
    // multiplied by (1 - t)^ML with t = KL1 * (C - CHS). For S = 9000, t = 0.1 * (9 - 4) = 0.5, so
    // the result is 0.024 * 0.5^4.65, about 0.00096. At S = 4000 both laws give 0.024. From t = 1
    // on the velocity is 0.
    const WSCase cases[] = {
        {"C just below CHS", below, 0.006f * (below / 1000.0f)},
        {"C at CHS (t = 0)", 4000.0f, 0.006f * 4.0f},
        {"0 < t < 1", 9000.0f, 0.006f * 4.0f * std::pow(0.5f, 4.65f)},
        {"t = 1 in 4 bytes", 14000.0f, 0.0f},
        {"t > 1, S below 100000", 20000.0f, 0.0f},
        {"t > 1, S of 100000", 100000.0f, nan},
        {"negative S", -1.0f, nan},
        {"NaN", nan, nan},
    };
    for (const WSCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // NaN compares unequal even to itself, so the cases that must stop are recognised with
        // isnan.
        if (std::isnan(c.Expected))
            EXPECT_STOP(FV::Calc_WS(f, c.S),
                        "Error computing the settling velocity - Function Calc_WS - Module ModuleFreeVerticalMovement");
        else
            EXPECT_FLOAT_EQ(FV::Calc_WS(f, c.S), c.Expected);
    }
}

TEST(ModuleFreeVerticalMovementCalcWSFundo, DepositionProbability) {
    EXPECT_FLOAT_EQ(FV::Calc_WS_fundo(-0.01f, 0.0f, 0.2f), -0.01f);
    // The velocity is scaled by 1 - stress / critical stress: 1 - 0.05 / 0.2 = 0.75, hence
    // -0.0075. Once the stress reaches the critical value the factor is 0 and does not turn
    // negative, which would lift material from the bottom.
    EXPECT_FLOAT_EQ(FV::Calc_WS_fundo(-0.01f, 0.05f, 0.2f), -0.0075f);
    EXPECT_EQ(FV::Calc_WS_fundo(-0.01f, 0.2f, 0.2f), 0.0f);
    EXPECT_EQ(FV::Calc_WS_fundo(-0.01f, 0.3f, 0.2f), 0.0f);
    EXPECT_EQ(FV::Calc_WS_fundo(-0.01f, 0.0f, 0.0f), 0.0f);  // no stress, no critical stress: nothing deposits
    // A negative stress is refused; the formula would otherwise give a factor above 1.
    EXPECT_STOP(FV::Calc_WS_fundo(-0.01f, -0.1f, 0.2f), "function Calc_WS_fundo - ModuleFreeVerticalMovement - ERR01");
}

// ---------------------------------------------------------------------------
// The step.

class ModuleFreeVerticalMovementStep : public SettlingBasin {
protected:
    // The base must run first, since it builds the instance, the sizes and the arrays filled here.
    // Its cohesive value of 20000 gives zero velocity; 3000 gives 0.006 * 3 = 0.018 m/s, and a
    // stress of 0.5 against 1.0 halves that at the bottom.
    void SetUp() override {
        SettlingBasin::SetUp();
        // Flocculation everywhere: 0.018 m/s, reduced to half at the bottom.
        for (int k = size.KLB; k <= size.KUB; ++k)
            for (int j = size.JLB; j <= size.JUB; ++j)
                for (int i = size.ILB; i <= size.IUB; ++i) Cohesive(i, j, k) = 3000.0f;
        for (int j = size.JLB; j <= size.JUB; ++j)
            for (int i = size.ILB; i <= size.IUB; ++i) {
                bottom->ShearStress(i, j) = 0.5f;
                bottom->CriticalShearDeposition(i, j) = 1.0f;
            }
        // In 30 s material falls 0.018 * 30 = 0.54 m, less than one layer of 1 m, which keeps the
        // explicit mode from taking more out of such a cell than it holds.
        args.DT = 30.0f;
    }

    SettlingArgs args;
};

struct BalanceCase {
    const char* Name;
    // 0 selects the implicit solution and 1 the explicit one; a value between them stops the step.
    float ImpExp;
    bool BottomFluxes;
    bool WSConstant;
};

// Runs one step per case from the same start and closes the mass balance column by column: what
// the water loses must be what the deposition array reports.
TEST_F(ModuleFreeVerticalMovementStep, ColumnsLoseWhatTheyDepositAndLandIsFilled) {
    const BalanceCase cases[] = {
        {"implicit, closed bottom", 0.0f, false, false}, {"explicit, closed bottom", 1.0f, false, false},
        {"implicit, deposition", 0.0f, true, false},     {"explicit, deposition", 1.0f, true, false},
        {"constant velocity, deposition", 0.0f, true, true},
    };
    const Array3D<float> start = C;
    for (const BalanceCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The previous case changed C in place, and the fake still holds its calls and deposits;
        // both are reset so that the cases stay independent.
        C = start;
        ModuleBottom::fake::Reset();
        args.ImpExp = c.ImpExp;
        args.BottomFluxes = c.BottomFluxes;
        args.WSConstant = c.WSConstant;
        // Set in every case but used only where WSConstant is true; it is given as positive and
        // appears as -0.01 in the velocity array, where downward is negative.
        args.WSValue = 0.01f;
        int stat = -1;
        Step(args, &stat);
        ASSERT_EQ(stat, 0);
        int columns = 0;
        for (int j = work.JLB; j <= work.JUB; ++j)
            for (int i = work.ILB; i <= work.IUB; ++i) {
                // A closed column is not solved: its land cells are filled with NullReal and its
                // other cells keep their concentration.
                if (!OpenColumn(i, j)) {
                    for (int k = work.KLB; k <= work.KUB; ++k)
                        EXPECT_EQ(C(i, j, k), map->LandPoints3D(i, j, k) == 1 ? NullReal : start(i, j, k));
                    continue;
                }
                ++columns;
                // The deposition is compared without a factor DT, so it is the amount for the
                // whole step in units of concentration times volume. The tolerance is relative to
                // the column's content because C is stored in 4 bytes.
                const double lost = Content(start, i, j) - Content(C, i, j);
                const float deposited = fv->DepositionFlux(i, j);
                EXPECT_NEAR(lost, deposited, 1e-4 * Content(start, i, j)) << i << "," << j;
                if (c.BottomFluxes)
                    EXPECT_GT(deposited, 0.0f);
                else
                    EXPECT_EQ(deposited, 0.0f);
                const int kb = KFloor(i, j);
                const float wb = fv->SettlingVelocity(i, j, kb);
                // The bottom face is 0 when the bottom is closed, the plain constant when the
                // velocity is prescribed, and the halved 0.009 only when it is computed: the shear
                // reduction does not apply to a constant velocity.
                EXPECT_FLOAT_EQ(wb, !c.BottomFluxes ? 0.0f : c.WSConstant ? -0.01f : -0.009f);
                for (int k = work.KLB; k <= work.KUB; ++k) {
                    EXPECT_TRUE(std::isfinite(C(i, j, k)));
                    // Cells under the bottom layer are filled like land, while the faces above the
                    // bottom keep the unreduced velocity.
                    if (k < kb) { EXPECT_EQ(C(i, j, k), NullReal); }
                    if (k > kb) { EXPECT_FLOAT_EQ(fv->SettlingVelocity(i, j, k), c.WSConstant ? -0.01f : -0.018f); }
                }
            }
        // Guards the loop above, whose checks would all pass silently if no column were open.
        EXPECT_EQ(columns, 4);
        const auto& calls = ModuleBottom::fake::Calls();
        // The stress is borrowed only when it is needed, that is, with deposition and a computed
        // velocity.
        const bool borrowed = std::find(calls.begin(), calls.end(), "GetBottomShearStress") != calls.end();
        EXPECT_EQ(borrowed, c.BottomFluxes && !c.WSConstant);
        const auto& deposits = ModuleBottom::fake::Depositions();
        if (c.BottomFluxes) {
            // One step reports one deposit for the whole grid, with the same values as the
            // instance's own array.
            ASSERT_EQ(deposits.size(), 1u);
            EXPECT_EQ(deposits[0].PropertyName, Settling);
            for (int j = work.JLB; j <= work.JUB; ++j)
                for (int i = work.ILB; i <= work.IUB; ++i)
                    EXPECT_EQ(deposits[0].DepositionFlux(i, j), fv->DepositionFlux(i, j));
        } else {
            EXPECT_TRUE(deposits.empty());
        }
        // Every view is back, the time is null, the instance idle.
        EXPECT_TRUE(fv->Concentration.IsNull());
        EXPECT_TRUE(fv->OpenPoints3D.IsNull());
        EXPECT_TRUE(fv->ShearStress.IsNull());
        EXPECT_TRUE(fv->CriticalShearDeposition.IsNull());
        EXPECT_EQ(fv->ActualTime[0], ModuleTime::NullTimeValue);
        EXPECT_EQ(ReadyOf(fv), IDLE_);
        EXPECT_EQ(map->Header.Readers, 0);
        EXPECT_EQ(bottom->Header.Readers, 0);
        EXPECT_EQ(map->ObjGeometry->Header.Readers, 0);
    }
}

// Puts the new concentrations back into the equation of each cell and expects the old ones. With
// the 0.018 m/s velocity and a cell 1 m thick, Q * r is -0.54, so an inner row reads 1.54 * C(k) -
// 0.54 * C(k + 1) = start(k): the cell loses through its lower face and gains from the cell above.
TEST_F(ModuleFreeVerticalMovementStep, ImplicitResultSolvesEachColumnsSystem) {
    const Array3D<float> start = C;
    args.BottomFluxes = true;
    Step(args);
    const auto& grid = *map->ObjHorizontalGrid;
    for (int j = work.JLB; j <= work.JUB; ++j)
        for (int i = work.ILB; i <= work.IUB; ++i) {
            if (!OpenColumn(i, j)) continue;
            const double A = static_cast<double>(grid.CellWidthX(i, j)) * grid.CellWidthY(i, j);
            for (int k = KFloor(i, j); k <= work.KUB; ++k) {
                const double Q = fv->SettlingVelocity(i, j, k) * A;
                // The surface has no face above it that lets material in, so its upper flow is 0.
                const double Qt = k < work.KUB ? fv->SettlingVelocity(i, j, k + 1) * A : 0.0;
                const double r = args.DT / Volume(i, j, k);
                double row = C(i, j, k) * (1 + (std::max(Qt, 0.0) - std::min(Q, 0.0)) * r);
                // The terms with a positive flow describe rising material. They vanish here but
                // keep the row valid for either sign.
                if (k > KFloor(i, j)) row -= std::max(Q, 0.0) * r * C(i, j, k - 1);
                if (k < work.KUB) row += std::min(Qt, 0.0) * r * C(i, j, k + 1);
                EXPECT_NEAR(row, start(i, j, k), 1e-4 * std::fabs(start(i, j, k))) << i << "," << j << "," << k;
            }
        }
}

// The 1.5 m columns have their bottom in layer 4, over three cells whose
// volume is set to 0. They settle as the same columns of a basin of two layers, whose bottom
// is layer 1: finite values, the same in every layer, the same deposition.
TEST_F(ModuleFreeVerticalMovementStep, CellsOfVolumeZeroBelowTheBottomChangeNothing) {
    // All wet columns become 1.5 m deep, so that in two layers their bottom is layer 1, as it is
    // layer 4 among five.
    std::vector<float> depths = SettlingDepths;
    for (float& d : depths)
        if (d > 0.0f) d = 1.5f;
    ModuleMap::MapHandle twoMap = SettlingMap(depths, 2);
    ModuleBottom::BottomHandle twoBottom = nullptr;
    ModuleHydrodynamic::HydrodynamicHandle twoHydro = nullptr;
    FV::FreeVerticalMovementHandle two = nullptr;
    // A failed ASSERT leaves the test early, and the fixture's TearDown does not know these four
    // handles; the guard releases those that were built, the settling instance before the modules
    // it uses.
    ScopeExit release([&] {
        if (two) FV::Kill_FreeVerticalMovement(two);
        if (twoBottom) ModuleBottom::KillBottom(twoBottom);
        if (twoHydro) ModuleHydrodynamic::KillHydrodynamic(twoHydro);
        if (twoMap) ModuleMap::KillMap(twoMap);
    });
    ASSERT_NE(twoMap, nullptr);
    ModuleBottom::Construct_Bottom(twoBottom, twoBottom, twoMap, twoMap->ObjBathymetry, twoMap->ObjHorizontalGrid,
                                   twoMap->ObjGeometry, twoMap->ObjTime, twoMap->ObjHorizontalMap);
    twoHydro = new ModuleHydrodynamic::HydrodynamicObject;
    twoHydro->Header.Users = 1;
    ConstructSettling(two, twoMap, twoBottom, twoHydro);
    ASSERT_NE(two, nullptr);
    twoBottom->Properties = {Settling};
    // Both basins must have the same stresses, or the bottom velocities and deposits would differ
    // for a reason that has nothing to do with the empty cells.
    twoBottom->ShearStress = bottom->ShearStress;
    twoBottom->CriticalShearDeposition = bottom->CriticalShearDeposition;
    const Bounds<3> b = BoundsOf(two->Size);
    Array3D<float> twoC(b, 0.0f), twoCohesive(b, 3000.0f), twoSalinity(b, 35.0f);

    // Layers 4 and 5 of the large basin match layers 1 and 2 of the small one.
    const int shift = 3;
    std::vector<std::pair<int, int>> columns;
    for (int j = work.JLB; j <= work.JUB; ++j)
        for (int i = work.ILB; i <= work.IUB; ++i) {
            if (!OpenColumn(i, j) || KFloor(i, j) != 4) continue;
            columns.emplace_back(i, j);
            ASSERT_EQ(twoMap->ObjGeometry->KFloorZ(i, j), 1);
            // Dividing by these volumes would give infinite or undefined values, which would
            // spread upwards if the solution began at layer 1 and not at the bottom layer.
            for (int k = work.KLB; k < 4; ++k) map->ObjGeometry->CellVolume(i, j, k) = 0.0;
            for (int k = 4; k <= work.KUB; ++k) {
                // The results are compared for exact equality further down, so the volumes must
                // already agree to the last bit.
                EXPECT_EQ(Volume(i, j, k), twoMap->ObjGeometry->CellVolume(i, j, k - shift));
                twoC(i, j, k - shift) = C(i, j, k);
            }
        }
    // Without at least one matching column the comparison below would check nothing.
    ASSERT_FALSE(columns.empty());
    const Array3D<float> start = C, twoStart = twoC;
    for (const float mode : {0.0f, 1.0f}) {
        SCOPED_TRACE(mode);
        C = start;
        twoC = twoStart;
        args.ImpExp = mode;
        args.BottomFluxes = true;
        int stat = -1, twoStat = -1;
        Step(args, &stat);
        StepOn(two, twoC, twoCohesive, twoSalinity, args, &twoStat);
        ASSERT_EQ(stat, 0);
        ASSERT_EQ(twoStat, 0);
        for (const auto& [i, j] : columns) {
            EXPECT_GT(fv->DepositionFlux(i, j), 0.0f);
            EXPECT_EQ(fv->DepositionFlux(i, j), two->DepositionFlux(i, j)) << i << "," << j;
            for (int k = 4; k <= work.KUB; ++k) {
                EXPECT_TRUE(std::isfinite(C(i, j, k)));
                // Shows that the step changed each cell, so the equality with the small basin is
                // not that of two steps that did nothing.
                EXPECT_NE(C(i, j, k), start(i, j, k));
                EXPECT_EQ(C(i, j, k), twoC(i, j, k - shift)) << i << "," << j << "," << k;
            }
        }
    }
}

TEST_F(ModuleFreeVerticalMovementStep, SalinityAtTheThresholdStopsSettling) {
    args.SaltInt = true;
    args.SaltIntValue = 30.0f;
    // The threshold itself still stops settling, and the next float above 30 allows it. The two
    // values sit in neighbouring layers of one column, so the choice is made cell by cell.
    Salinity(3, 2, 5) = 30.0f;
    Salinity(3, 2, 4) = std::nextafter(30.0f, 100.0f);
    Step(args);
    EXPECT_EQ(fv->SettlingVelocity(3, 2, 5), 0.0f);
    EXPECT_FLOAT_EQ(fv->SettlingVelocity(3, 2, 4), -0.018f);
}

TEST_F(ModuleFreeVerticalMovementStep, ZeroVelocityLeavesOpenCellsUnchanged) {
    for (float mode : {0.0f, 1.0f}) {
        // Taken anew for each mode. Only open cells are compared, since the step fills others with
        // NullReal.
        const Array3D<float> start = C;
        args.WSConstant = true;
        args.WSValue = 0.0f;
        args.ImpExp = mode;
        Step(args);
        for (int k = work.KLB; k <= work.KUB; ++k)
            for (int j = work.JLB; j <= work.JUB; ++j)
                for (int i = work.ILB; i <= work.IUB; ++i)
                    if (map->OpenPoints3D(i, j, k) == 1) { EXPECT_EQ(C(i, j, k), start(i, j, k)); }
    }
}

// A weight of 0.5 is neither mode. The velocities are computed before the weight is examined, so
// they are already in place, yet the borrowed map must be returned despite the stop.
TEST_F(ModuleFreeVerticalMovementStep, MixedWeightStopsAfterTheVelocities) {
    args.ImpExp = 0.5f;
    EXPECT_STOP(Step(args),
                " The module ModuleFreeVerticalMovement is not prepared to run this option - VerticalFreeConvection");
    EXPECT_FLOAT_EQ(fv->SettlingVelocity(3, 2, 5), -0.018f);
    EXPECT_EQ(map->Header.Readers, 0);
}

// Null, read-locked and write-locked instances must each report their state and return before any
// work.
TEST_F(ModuleFreeVerticalMovementStep, NotIdleLeavesEveryArrayAlone) {
    const Array3D<float> start = C;
    // Clears what the setup recorded, so that an empty call list at the end means the step did not
    // reach the bottom.
    ModuleBottom::fake::Reset();
    int stat = -1;
    FV::FreeVerticalMovementHandle none = nullptr;
    FV::FreeVerticalMovement_Effect(none, C, Cohesive, Salinity, Settling, 30, false, 0, false, 0, 4, 0.006f, 0.1f,
                                    1, 4.65f, 0, GeometryTime(), true, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    for (int locked : {READ_LOCKED_, WRITE_LOCKED_}) {
        if (locked == READ_LOCKED_) FV::Read_Lock(fv); else FV::Write_Lock(fv);
        Step(args, &stat);
        EXPECT_EQ(stat, locked);
        if (locked == READ_LOCKED_) FV::Read_Unlock(fv); else FV::Write_Unlock(fv);
    }
    // A comparison of bytes covers every cell, the halo included, and would notice even a changed
    // bit pattern of an equal value.
    EXPECT_EQ(std::memcmp(C.Data(), start.Data(), C.Size() * sizeof(float)), 0);
    // Still the fill value, so no earlier or refused step has written velocities or deposition.
    EXPECT_EQ(fv->SettlingVelocity(3, 2, 5), NullReal);
    EXPECT_EQ(fv->DepositionFlux(3, 2), NullReal);
    EXPECT_TRUE(ModuleBottom::fake::Calls().empty());
}

// Makes the three uses of the bottom fail one after another, in the order in which a step reaches
// them; each failure has to be lifted before the next can be seen.
TEST_F(ModuleFreeVerticalMovementStep, BottomFailuresStopWithTheirTexts) {
    args.BottomFluxes = true;
    ModuleBottom::fake::FailWith()["GetBottomShearStress"] = UNDEFINED_ERR_;
    EXPECT_STOP(Step(args), "Error calling Get_Tau_Bottom, Subroutine FreeVerticalMovement_Effect. ERR04.");
    ModuleBottom::fake::FailWith().clear();
    // The stop left the instance idle, which the following steps on the same instance depend on.
    EXPECT_EQ(ReadyOf(fv), IDLE_);

    // With no property registered, the critical stress for the settling one cannot be found, while
    // the stress itself is still delivered.
    bottom->Properties.clear();
    Output().Clear();
    EXPECT_STOP(Step(args), "Subroutine FreeVerticalMovement_Effect; Module ModuleFreeVerticalMovement. ERR05.");
    EXPECT_EQ(Output().Out(), " Error calling Get_Tau_Cr_Dep.\n");
    bottom->Properties = {Settling};

    // This failure comes last, when the deposit is handed over, and the map must have no reader
    // left then either.
    ModuleBottom::fake::FailWith()["Deposition"] = 5;
    EXPECT_STOP(Step(args), "Subroutine FreeVerticalMovement_Effect; Module ModuleFreeVerticalMovement. ERR10.");
    EXPECT_EQ(map->Header.Readers, 0);
}

TEST_F(ModuleFreeVerticalMovementStep, StepAllocatesNothing) {
    args.BottomFluxes = true;
    // Not counted: texts built on first use would otherwise show up as allocations of the step.
    Step(args);  // first use of the lazily built texts
    for (float mode : {0.0f, 1.0f}) {
        args.ImpExp = mode;
        // A new counter for each mode, declared after the arguments are set, so that only the step
        // lies between its start and Stop.
        AllocationCount count;
        Step(args);
        EXPECT_EQ(count.Stop(), 0);
    }
}

}  // namespace
