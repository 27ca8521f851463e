// The imposed open-boundary level and the cyclic boundary of the level and
// the velocity.
#include "StepLevelFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;
namespace OB = ModuleOpenBoundary;

// Water reaching the right edge: open-boundary points in the last column.
const std::vector<std::string> OpenRight{"######", "#.....", "#.....", "######"};

class ModuleHydrodynamicLevelBoundary : public StepLevelTest {
protected:
    bool Boundary(int i, int j) { return H().ExternalHorizontalMap.BoundaryPoints(i, j) == 1; }
    // The rows of the level system after the interior assembly.
    void Assembled() {
        IdentityRows();
        WaterLevelPressureTerms(H());
        WaterLevelFluxTerms(H());
    }
    struct Rows {
        Array2D<float> D, F, TI;
        Array2D<double> E;
    };
    Rows Snapshot() {
        return {H().WaterLevelLowerDiagonal, H().WaterLevelUpperDiagonal, H().WaterLevelRightSide,
                H().WaterLevelDiagonal};
    }
    // Every row unchanged but those of the boundary points, which read level = L.
    void ExpectImposed(const Rows& before, const std::function<float(int, int)>& L) {
        HydrodynamicObject& h = H();
        const Size3D& w = h.WorkSize;
        int points = 0;
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                SCOPED_TRACE(testing::Message() << i << "," << j);
                if (Boundary(i, j)) {
                    ++points;
                    EXPECT_EQ(h.WaterLevelLowerDiagonal(i, j), 0.0f);
                    EXPECT_EQ(h.WaterLevelDiagonal(i, j), 1.0);
                    EXPECT_EQ(h.WaterLevelUpperDiagonal(i, j), 0.0f);
                    EXPECT_EQ(h.WaterLevelRightSide(i, j), L(i, j));
                } else {
                    EXPECT_EQ(h.WaterLevelLowerDiagonal(i, j), before.D(i, j));
                    EXPECT_EQ(h.WaterLevelDiagonal(i, j), before.E(i, j));
                    EXPECT_EQ(h.WaterLevelUpperDiagonal(i, j), before.F(i, j));
                    EXPECT_EQ(h.WaterLevelRightSide(i, j), before.TI(i, j));
                }
            }
        EXPECT_EQ(points, 2);
    }
};

// Without tide and father, a boundary point keeps the level it has (not the
// old one); a discharge there still adds to it.
TEST_F(ModuleHydrodynamicLevelBoundary, WithoutTideTheBoundaryKeepsItsLevel) {
    Prepare(OpenRight);
    HydrodynamicObject& h = H();
    Level([](int, int j) { return 0.02f * static_cast<float>(j); });
    h.WaterLevelOld(2, 6) = h.WaterLevelOld(3, 6) = -0.1f;
    h.WaterLevel(2, 6) = h.WaterLevel(3, 6) = 0.3f;
    Assembled();
    const Rows before = Snapshot();
    WaterLevel_ImposedWave(h);
    ExpectImposed(before, [](int, int) { return 0.3f; });

    Set(h.WATER_DISCHARGES, true);
    h.DischargeFlow(3, 6, 1) = 100.0;
    WaterLevelEquation(h);
    EXPECT_EQ(h.WaterLevel(2, 6), 0.3f);
    EXPECT_EQ(h.WaterLevel(3, 6),
              static_cast<float>(static_cast<double>(0.3f) + h.WaterLevelTimeIncrement / Area(3, 6) * 100.0f));
}

TEST_F(ModuleHydrodynamicLevelBoundary, TheTideGivesTheBoundaryLevel) {
    Prepare(OpenRight, "TIDE : 1\n");
    HydrodynamicObject& h = H();
    OB::fake::ScriptedLevel() = 0.7f;
    Level([](int, int) { return 0.0f; });
    Assembled();
    const Rows before = Snapshot();
    OB::fake::Calls().clear();
    WaterLevel_ImposedWave(h);
    ExpectImposed(before, [](int, int) { return 0.7f; });
    EXPECT_EQ(OB::fake::CallNames(), (std::vector<std::string>{"Modify_OpenBoundary", "GetImposedWaveOption",
                                                                "GetImposedElevation", "UngetOpenBoundary2D"}));
    EXPECT_EQ(h.OpenBoundaryID->Header.Readers, 0);
}

TEST_F(ModuleHydrodynamicLevelBoundary, TheFatherGivesTheBoundaryLevel) {
    Prepare(OpenRight);
    HydrodynamicObject& h = H();
    Set(h.SUBMODEL, true);
    Set(h.FatherValuesSet, false);
    h.SubWaterLevel = Array2D<float>(h.WaterLevel.GetBounds(), 0.4f);
    AtEnd([&h] { h.SubWaterLevel.Deallocate(); });
    Level([](int, int) { return 0.0f; });
    Assembled();
    const Rows before = Snapshot();
    h.FatherValuesSet = false;
    EXPECT_STOP(WaterLevel_ImposedWave(h), "Sub. WaterLevel_ImposedWave - ModuleHydrodynamic - ERR01a.");
    EXPECT_EQ(h.WaterLevelRightSide(2, 6), before.TI(2, 6));  // stopped before any change
    h.FatherValuesSet = true;
    WaterLevel_ImposedWave(h);
    ExpectImposed(before, [](int, int) { return 0.4f; });
}

TEST_F(ModuleHydrodynamicLevelBoundary, FailedOpenBoundaryCallsStop) {
    Prepare(OpenRight, "TIDE : 1\n");
    HydrodynamicObject& h = H();
    const std::string err = "Sub. WaterLevel_ImposedWave - ModuleHydrodynamic - ";
    for (const auto& [operation, code] : std::vector<std::pair<std::string, std::string>>{
             {"Modify_OpenBoundary", "ERR01."}, {"GetImposedWaveOption", "ERR02."},
             {"GetImposedElevation", "ERR03."}, {"UngetOpenBoundary2D", "ERR04."}}) {
        OB::fake::FailWith() = {{operation, 1}};
        EXPECT_STOP(WaterLevel_ImposedWave(h), err + code);
    }
    // The level view whose release failed still holds its read lock.
    EXPECT_EQ(h.OpenBoundaryID->Header.Readers, 1);
    OB::fake::FailWith().clear();
    OB::Read_Unlock(h.OpenBoundaryID);
}

// ---------------------------------------------------------------------------
// The cyclic boundary, on a crafted map of boundary points over a 5 x 6 window:
// column 2 open at both ends, column 3 at the top only, column 4 at the bottom
// only; row 2 open at both ends, row 3 at the left only, row 4 at the right
// only; the corners open (never touched).
class ModuleHydrodynamicCycleBoundary : public StepLevelTest {
protected:
    void PrepareCyclic(int direction, int layers = 1) {
        Prepare({"......", "......", "......", "......", "......"}, "CYCLE_BOUNDARY : 1\n", direction, layers);
        HydrodynamicObject& h = H();
        points = Array2D<int>(h.WaterLevel.GetBounds(), 0);
        for (auto [i, j] : std::vector<std::pair<int, int>>{
                 {1, 2}, {5, 2}, {1, 3}, {5, 4}, {2, 1}, {2, 6}, {3, 1}, {4, 6}, {1, 1}, {1, 6}, {5, 1}, {5, 6}})
            points(i, j) = 1;
        Craft(h.ExternalHorizontalMap.BoundaryPoints, points);
    }
    Array2D<int> points;
};

TEST_F(ModuleHydrodynamicCycleBoundary, LevelCopiesOfAnXSweep) {
    PrepareCyclic(1);
    HydrodynamicObject& h = H();
    auto start = [](int i, int j) { return static_cast<float>(10 * i + j); };
    Level(start);
    WaterLevel_CycleBoundary(h);
    struct Case {
        int i, j;
        float level;
    };
    const std::vector<Case> cases{
        {1, 2, start(4, 2)}, {5, 2, start(2, 2)}, {1, 3, 0.0f}, {5, 4, 0.0f}, {1, 5, start(1, 5)},
        {2, 1, start(2, 5)}, {2, 6, start(2, 2)}, {3, 1, 0.0f}, {4, 6, 0.0f}, {3, 6, start(3, 6)},
        {1, 1, start(1, 1)}, {1, 6, start(1, 6)}, {5, 1, start(5, 1)}, {5, 6, start(5, 6)}};
    for (const Case& c : cases) EXPECT_EQ(h.WaterLevel(c.i, c.j), c.level) << c.i << "," << c.j;
}

// In a Y sweep column 2 is solved as a periodic system: its end cells repeat
// the cells next to the other end, its inner rows hold, and the matrix and
// right side are left zero.
TEST_F(ModuleHydrodynamicCycleBoundary, PeriodicColumnOfAYSweep) {
    PrepareCyclic(2);
    HydrodynamicObject& h = H();
    Level([](int i, int j) { return static_cast<float>(10 * i + j); });
    const int j = 2;
    for (int i = h.WorkSize.ILB; i <= h.WorkSize.IUB; ++i) {
        h.WaterLevelLowerDiagonal(i, j) = -0.2f - 0.01f * static_cast<float>(i);
        h.WaterLevelDiagonal(i, j) = 1.5 + 0.1 * i;
        h.WaterLevelUpperDiagonal(i, j) = -0.3f;
        h.WaterLevelRightSide(i, j) = 0.1f * static_cast<float>(i);
    }
    WaterLevel_CycleBoundary(h);
    const int ILB = h.WorkSize.ILB, IUB = h.WorkSize.IUB;
    auto x = [&](int i) { return static_cast<double>(h.WaterLevel(i, j)); };
    EXPECT_NEAR(x(ILB), x(IUB - 1), 1e-6);
    EXPECT_NEAR(x(IUB), x(ILB + 1), 1e-6);
    for (int i = ILB + 1; i <= IUB - 1; ++i)
        EXPECT_NEAR(h.WaterLevelLowerDiagonal(i, j) * x(i - 1) + h.WaterLevelDiagonal(i, j) * x(i) +
                        h.WaterLevelUpperDiagonal(i, j) * x(i + 1),
                    h.WaterLevelRightSide(i, j), 1e-6);
    EXPECT_TRUE(std::all_of(h.CyclicMatrix.begin(), h.CyclicMatrix.end(), [](double v) { return v == 0.0; }));
    EXPECT_TRUE(std::all_of(h.CyclicRHS.begin(), h.CyclicRHS.end(), [](float v) { return v == 0.0f; }));
    // The other columns and the rows as in an X sweep.
    EXPECT_EQ(h.WaterLevel(1, 3), 0.0f);
    EXPECT_EQ(h.WaterLevel(2, 6), h.WaterLevel(2, 2));
    EXPECT_EQ(h.WaterLevel(1, 1), 11.0f);

    ModuleLUD::Write_Lock(h.CyclicLUDID);
    EXPECT_FATAL_REPORT(WaterLevel_CycleBoundary(h), "WaterLevel_CycleBoundary - Hydrodynamic - ERR01");
    ModuleLUD::Write_Unlock(h.CyclicLUDID);
}

// A window of one row has no periodic system: its columns stay as solved
// (rather than the matrix being read outside its rows).
TEST_F(ModuleHydrodynamicCycleBoundary, OneRowHasNoPeriodicSolve) {
    PrepareCyclic(2);
    HydrodynamicObject& h = H();
    Level([](int i, int j) { return static_cast<float>(10 * i + j); });
    Set(h.WorkSize.IUB, h.WorkSize.ILB);
    WaterLevel_CycleBoundary(h);
    // Both ends of a column are the same open cell.
    EXPECT_EQ(h.WaterLevel(1, 2), 12.0f);
    EXPECT_EQ(h.WaterLevel(1, 3), 13.0f);
}

// The velocity copies reach the outer face of the boundary cells: IUB + 1 for
// V, JUB + 1 for U; every layer of a face is set.
TEST_F(ModuleHydrodynamicCycleBoundary, VelocityCopiesOfBothSweeps) {
    for (int direction : {1, 2}) {
        SCOPED_TRACE(direction);
        if (direction == 2) {
            Restart();
        }
        PrepareCyclic(direction, 2);
        HydrodynamicObject& h = H();
        const Array3DView<float>& v = h.Velocity;
        auto start = [](int i, int j, int k) { return static_cast<float>(1000 * k + 10 * i + j); };
        for (int k = h.Size.KLB; k <= h.Size.KUB; ++k)
            for (int j = h.Size.JLB; j <= h.Size.JUB; ++j)
                for (int i = h.Size.ILB; i <= h.Size.IUB; ++i) v(i, j, k) = start(i, j, k);
        Velocity_CycleBoundary(h);
        const int lastI = direction == 1 ? 5 : 6, lastJ = direction == 1 ? 7 : 6;
        struct Case {
            int i, j;
            int fromI, fromJ;  // 0: zero
        };
        const std::vector<Case> cases{{1, 2, lastI - 1, 2}, {lastI, 2, 2, 2}, {1, 3, 0, 0},    {lastI, 4, 0, 0},
                                      {2, 1, 2, lastJ - 1}, {2, lastJ, 2, 2}, {3, 1, 0, 0},    {4, lastJ, 0, 0},
                                      {1, 1, 1, 1},         {lastI, 5, lastI, 5}, {3, lastJ, 3, lastJ}};
        for (const Case& c : cases)
            for (int k = 1; k <= 2; ++k)
                EXPECT_EQ(v(c.i, c.j, k), c.fromI == 0 ? 0.0f : start(c.fromI, c.fromJ, k))
                    << c.i << "," << c.j << "," << k;
    }
}

}  // namespace
