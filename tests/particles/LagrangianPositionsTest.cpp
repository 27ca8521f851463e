// Metres and cell coordinates, depth and layer coordinate, on the metric and
// the geographic particle grid.
#include "particles/ParticleOrigins.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace ModuleLagrangian;

// 3 rows, 4 columns, 3 layers of 10 m (the column (1, 1) 20 m deep: its
// bottom layer is 2); grid lines every 100 m along X, 50 m along Y, but the
// last column 300 m wide.
class ModuleLagrangianPositions : public ::testing::Test {
protected:
    void SetUp() override {
        Me.WorkSize = {1, 3, 1, 4, 1, 3};
        Me.Size = {0, 4, 0, 5, 0, 4};
        Me.GridType = 1;
        const std::vector<float> xx = {0, 100, 200, 300, 600};
        Me.ParticleGrid.XX.Allocate(Bounds<1>{{0}, {5}}, NullReal);
        Me.ParticleGrid.YY.Allocate(Bounds<1>{{0}, {4}}, NullReal);
        for (int j = 1; j <= 5; ++j) Me.ParticleGrid.XX(j) = xx[static_cast<std::size_t>(j - 1)];
        for (int i = 1; i <= 4; ++i) Me.ParticleGrid.YY(i) = 50.0f * static_cast<float>(i - 1);
        // The same grid as distances from the first grid line, cell by cell.
        Me.ParticleGrid.XX_IE.Allocate(Bounds<2>{{0, 0}, {4, 5}}, NullReal);
        Me.ParticleGrid.YY_IE.Allocate(Bounds<2>{{0, 0}, {4, 5}}, NullReal);
        for (int j = 1; j <= 5; ++j)
            for (int i = 1; i <= 4; ++i) {
                Me.ParticleGrid.XX_IE(i, j) = Me.ParticleGrid.XX(j);
                Me.ParticleGrid.YY_IE(i, j) = Me.ParticleGrid.YY(i);
            }
        ConstructColumnSpans(Me);
        const Bounds<3> b3{{0, 0, 0}, {4, 5, 4}};
        SZZ.Allocate(b3, 0.0f);
        DWZ.Allocate(b3, 10.0f);
        KFloor.Allocate(Bounds<2>{{0, 0}, {4, 5}}, 1);
        for (int k = 0; k <= 3; ++k)
            for (int j = 0; j <= 5; ++j)
                for (int i = 0; i <= 4; ++i) SZZ(i, j, k) = 10.0f * static_cast<float>(3 - k);
        KFloor(1, 1) = 2;
        Me.ExternalVar.SZZ = SZZ;
        Me.ExternalVar.DWZ = DWZ;
        Me.ExternalVar.KFloor = KFloor;
    }
    Position At(float x, float y) const {
        Position p;
        p.X = x;
        p.Y = y;
        PositionXYToCells(Me, p);
        PositionCellsToIJ(p);
        return p;
    }
    Position Depth(int i, int j, float z) const {
        Position p;
        p.I = i;
        p.J = j;
        p.Z = z;
        PositionZToCellK(Me, p);
        PositionCellKToK(p);
        return p;
    }
    LagrangianObject Me;
    Array3D<float> SZZ, DWZ;
    Array2D<int> KFloor;
};

TEST_F(ModuleLagrangianPositions, MetresToCells) {
    struct Case {
        float X, Y;
        float CellJ1, CellJ2;  // on the metric and on the geographic grid (0: in no cell)
        float CellI;
        int J1, I;
    };
    const Case cases[] = {
        {250, 75, 2.5f, 2.5f, 1.5f, 3, 2},
        {0, 0, 0.0f, 0.0f, 0.0f, 1, 1},
        // Before the first line: J is still 1.
        {-30, 10, -0.3f, 0, 0.2f, 1, 1},
        // The wide last column: the metric grid extrapolates the bracket before it.
        {450, 140, 4.5f, 3.5f, 2.8f, 5, 3},
        {900, 200, 9.0f, 0, 4.0f, 10, 5},
    };
    for (const Case& c : cases) {
        Me.GridType = 1;
        Position p = At(c.X, c.Y);
        EXPECT_FLOAT_EQ(p.CellJ, c.CellJ1) << c.X;
        EXPECT_FLOAT_EQ(p.CellI, c.CellI) << c.Y;
        EXPECT_EQ(p.J, c.J1) << c.X;
        EXPECT_EQ(p.I, c.I) << c.Y;
        if (c.CellJ2 == 0 && c.X != 0) continue;
        Me.GridType = 2;
        p = At(c.X, c.Y);
        EXPECT_FLOAT_EQ(p.CellJ, c.CellJ2) << c.X;
        EXPECT_FLOAT_EQ(p.CellI, c.CellI) << c.Y;
    }
}

TEST_F(ModuleLagrangianPositions, APointInNoCellOfTheGeographicGridLiesBeyondIt) {
    Me.GridType = 2;
    for (auto [x, y] : {std::pair{-30.0f, 10.0f}, std::pair{700.0f, 10.0f}, std::pair{50.0f, 160.0f}}) {
        const Position p = At(x, y);
        EXPECT_EQ(p.CellJ, 5.0f);
        EXPECT_EQ(p.CellI, 4.0f);
        EXPECT_GT(p.J, Me.WorkSize.JUB);
        EXPECT_GT(p.I, Me.WorkSize.IUB);
    }
}

TEST_F(ModuleLagrangianPositions, CellsToMetresAndBack) {
    for (int grid : {1, 2}) {
        Me.GridType = grid;
        for (auto [ci, cj] : {std::pair{0.25f, 0.5f}, std::pair{1.5f, 2.75f}, std::pair{2.9f, 1.1f}}) {
            Position p;
            p.CellI = ci;
            p.CellJ = cj;
            PositionCellsToXY(Me, p);
            const Position back = At(p.X, p.Y);
            EXPECT_FLOAT_EQ(back.CellI, ci) << grid;
            EXPECT_FLOAT_EQ(back.CellJ, cj) << grid;
        }
        // The last column: out at 450 m, back with the spacing of the column before.
        Position p;
        p.CellI = 0.5f;
        p.CellJ = 3.5f;
        PositionCellsToXY(Me, p);
        EXPECT_FLOAT_EQ(p.X, 450.0f);
        EXPECT_FLOAT_EQ(At(p.X, p.Y).CellJ, grid == 1 ? 4.5f : 3.5f);
    }
    Me.GridType = NullInt;  // nothing written on another grid type
    Position p;
    p.CellI = p.CellJ = 1.0f;
    PositionCellsToXY(Me, p);
    PositionXYToCells(Me, p);
    EXPECT_EQ(p.X, NullReal);
}

TEST_F(ModuleLagrangianPositions, DepthToLayerCoordinate) {
    struct Case {
        int I, J;
        float Z, ZAfter, CellK;
        int K;
    };
    const Case cases[] = {
        {2, 2, 5.0f, 5.0f, 2.5f, 3},
        {2, 2, -4.0f, 0.0f, 2.99f, 3},   // above the surface
        {2, 2, 0.0f, 0.0f, 2.99f, 3},
        {2, 2, 10.0f, 10.0f, 1.99f, 2},  // on an interface: the layer below, capped
        {2, 2, 45.0f, 29.0f, 0.1f, 1},   // below the bottom: 10 % of the layer above it
        {1, 1, 25.0f, 19.0f, 1.1f, 2},   // a column whose bottom layer is 2
    };
    for (const Case& c : cases) {
        const Position p = Depth(c.I, c.J, c.Z);
        EXPECT_FLOAT_EQ(p.Z, c.ZAfter) << c.Z;
        EXPECT_NEAR(p.CellK, c.CellK, 1e-5f) << c.Z;
        EXPECT_EQ(p.K, c.K) << c.Z;
    }
    Position p;
    p.I = 2;
    p.J = 2;
    p.CellK = 1.25f;
    PositionCellKToZ(Me, p);
    EXPECT_FLOAT_EQ(p.Z, 17.5f);
}


// Layers that collapse onto one depth (a fixed spacing too thin for 4-byte
// reals): every depth ends in the column's bottom layer, on its bottom face,
// and the search stays inside the column.
TEST_F(ModuleLagrangianPositions, ACollapsedColumnEndsInItsBottomLayer) {
    for (int k = 0; k <= 3; ++k) {
        SZZ(3, 3, k) = 12.0f;
        DWZ(3, 3, k) = 0.0f;
    }
    for (int k = 1; k <= 3; ++k) {
        SZZ(1, 1, k) = 20.0f;
        DWZ(1, 1, k) = 0.0f;
    }
    Me.ExternalVar.SZZ = SZZ;
    Me.ExternalVar.DWZ = DWZ;
    struct Case {
        int I, J;
        float Z, ZAfter, CellK;
        int K;
    };
    const Case cases[] = {
        {3, 3, 5.0f, 12.0f, 0.0f, 1},   // above the surface
        {3, 3, 12.0f, 12.0f, 0.0f, 1},  // on it
        {3, 3, 40.0f, 12.0f, 0.0f, 1},  // below the bottom
        {1, 1, 25.0f, 20.0f, 1.0f, 2},  // a column whose bottom layer is 2
    };
    for (const Case& c : cases) {
        const Position p = Depth(c.I, c.J, c.Z);
        EXPECT_FLOAT_EQ(p.Z, c.ZAfter) << c.Z;
        EXPECT_FLOAT_EQ(p.CellK, c.CellK) << c.Z;
        EXPECT_EQ(p.K, c.K) << c.Z;
    }
}


// A geographic grid whose cells narrow towards the north and whose rows
// shift: the located cell is the one the scan of every cell finds first.
TEST(ModuleLagrangianGeographicLocation, SameCellAsTheFullScan) {
    LagrangianObject Me;
    Me.WorkSize = {1, 12, 1, 15, 1, 1};
    Me.GridType = 2;
    ParticleGridArrays& g = Me.ParticleGrid;
    g.XX_IE.Allocate(Bounds<2>{{0, 0}, {13, 16}}, 0.0f);
    g.YY_IE.Allocate(Bounds<2>{{0, 0}, {13, 16}}, 0.0f);
    for (int i = 1; i <= 12; ++i) {
        g.XX_IE(i, 1) = 7.0f * static_cast<float>(i % 3);
        for (int j = 2; j <= 16; ++j)
            g.XX_IE(i, j) = g.XX_IE(i, j - 1) + 100.0f * (1.0f - 0.03f * static_cast<float>(i)) +
                            5.0f * static_cast<float>(j % 4);
    }
    for (int j = 1; j <= 15; ++j) {
        g.YY_IE(1, j) = 3.0f * static_cast<float>(j % 5);
        for (int i = 2; i <= 13; ++i) g.YY_IE(i, j) = g.YY_IE(i - 1, j) + 50.0f + static_cast<float>((i * j) % 7);
    }
    ConstructColumnSpans(Me);
    // The scan of every cell, columns outer.
    const auto scan = [&](float x, float y) {
        for (int j = 1; j <= 15; ++j)
            for (int i = 1; i <= 12; ++i)
                if (g.XX_IE(i, j) <= x && x < g.XX_IE(i, j + 1) && g.YY_IE(i, j) <= y && y < g.YY_IE(i + 1, j))
                    return std::pair<int, int>{i, j};
        return std::pair<int, int>{14, 17};  // beyond the last row and column
    };
    std::uint32_t state = 7u;
    const auto next = [&](float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(state >> 8) / 16777216.0f;
    };
    int inside = 0;
    for (int n = 0; n < 4000; ++n) {
        Position p;
        p.X = next(-200.0f, 1700.0f);
        p.Y = next(-100.0f, 800.0f);
        // Some points on faces.
        if (n % 10 == 0) p.X = g.XX_IE(1 + n % 12, 1 + n % 15);
        PositionXYToCells(Me, p);
        PositionCellsToIJ(p);
        const auto [i, j] = scan(p.X, p.Y);
        ASSERT_EQ(p.I, i) << p.X << " " << p.Y;
        ASSERT_EQ(p.J, j) << p.X << " " << p.Y;
        inside += i <= 12 ? 1 : 0;
    }
    EXPECT_GT(inside, 1000);
    EXPECT_LT(inside, 3900);
}

}  // namespace
